// The Vorbis comments and pictures of a FLAC file, read from the input and
// put into the output with libFLAC's metadata interface. libsndfile's string
// interface knows ten of the comments (title, artist, ...); this carries all
// of them as they are: ISRC, REPLAYGAIN_*, repeated keys, any other field.
//
// libsndfile writes the output's comment block; Write replaces its comments
// and adds the pictures in place, without moving the audio, so the block
// must be written with at least ReserveBytes() of room (CSoundMetadata makes
// it hold one comment of that length), and what is left over becomes a
// padding block.
#pragma once

#include <FLAC/metadata.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CFlacTags {
 public:
  // A comment block holds less than 16 MiB; pictures beyond that stay behind.
  static constexpr size_t kMaxBlock = (1u << 24) - 1;

  CFlacTags() = default;
  CFlacTags(const CFlacTags&) = delete;
  CFlacTags& operator=(const CFlacTags&) = delete;

  // Reads the metadata of the file open at fd (from its start, whatever
  // the descriptor's position); false if it is no FLAC file libFLAC reads.
  bool Read(int fd);

  // "KEY=value", in the file's order.
  const std::vector<std::string>& Comments() const { return comments; }
  size_t Pictures() const { return pictures.size(); }
  // Pictures that fit beside the comments in the room one block can reserve.
  size_t PicturesCarried() const;
  // Blocks this does not carry: application data, cue sheets (their
  // positions belong to the old rate), as names for a message.
  const std::vector<std::string>& OtherBlocks() const { return others; }
  bool Empty() const { return comments.empty() && pictures.empty(); }

  // Room the output's comment block must have.
  size_t ReserveBytes() const;
  // Puts the comments (in place of the block's own) and the carried pictures
  // into the FLAC file open read/write at fd. False with a message.
  bool Write(int fd, std::string* pError) const;

 private:
  struct BlockDeleter {
    void operator()(FLAC__StreamMetadata* b) const { FLAC__metadata_object_delete(b); }
  };
  std::vector<std::string> comments;
  std::vector<std::unique_ptr<FLAC__StreamMetadata, BlockDeleter>> pictures;
  std::vector<std::string> others;
};
