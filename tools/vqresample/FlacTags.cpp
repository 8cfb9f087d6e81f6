#include "FlacTags.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

struct ChainDeleter {
  void operator()(FLAC__Metadata_Chain* c) const { FLAC__metadata_chain_delete(c); }
};
struct IteratorDeleter {
  void operator()(FLAC__Metadata_Iterator* i) const { FLAC__metadata_iterator_delete(i); }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter>;
using Iterator = std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter>;

// libFLAC's I/O on a descriptor, by offset, so the descriptor's own position
// does not matter.
struct FdHandle {
  int fd;
  FLAC__int64 at;
  bool eof;
};

size_t FdRead(void* p, size_t size, size_t n, FLAC__IOHandle h) {
  auto* f = static_cast<FdHandle*>(h);
  if (size == 0 || n == 0) return 0;
  size_t want = size * n, done = 0;
  auto* b = static_cast<char*>(p);
  while (done < want) {
    const ssize_t got = pread(f->fd, b + done, want - done, static_cast<off_t>(f->at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      f->eof = got == 0;
      break;
    }
    done += static_cast<size_t>(got);
    f->at += got;
  }
  return done / size;
}

size_t FdWrite(const void* p, size_t size, size_t n, FLAC__IOHandle h) {
  auto* f = static_cast<FdHandle*>(h);
  if (size == 0 || n == 0) return 0;
  size_t want = size * n, done = 0;
  const auto* b = static_cast<const char*>(p);
  while (done < want) {
    const ssize_t put = pwrite(f->fd, b + done, want - done, static_cast<off_t>(f->at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
    f->at += put;
  }
  return done / size;
}

int FdSeek(FLAC__IOHandle h, FLAC__int64 offset, int whence) {
  auto* f = static_cast<FdHandle*>(h);
  FLAC__int64 base = 0;
  if (whence == SEEK_CUR) {
    base = f->at;
  } else if (whence == SEEK_END) {
    const off_t end = lseek(f->fd, 0, SEEK_END);
    if (end < 0) return -1;
    base = end;
  }
  if (base + offset < 0) return -1;
  f->at = base + offset;
  f->eof = false;
  return 0;
}

FLAC__int64 FdTell(FLAC__IOHandle h) {
  return static_cast<FdHandle*>(h)->at;
}

int FdEof(FLAC__IOHandle h) {
  return static_cast<FdHandle*>(h)->eof ? 1 : 0;
}

constexpr FLAC__IOCallbacks kFdCallbacks = {FdRead, FdWrite, FdSeek, FdTell, FdEof, nullptr};

// A comment block's length beyond its vendor string.
size_t CommentBytes(const std::vector<std::string>& comments) {
  size_t n = 4;  // the count
  for (const std::string& c : comments) n += 4 + c.size();
  return n;
}

}  // namespace

bool CFlacTags::Read(int fd) {
  comments.clear();
  pictures.clear();
  others.clear();
  Chain chain(FLAC__metadata_chain_new());
  Iterator it(FLAC__metadata_iterator_new());
  FdHandle handle = {fd, 0, false};
  if (!chain || !it ||
      !FLAC__metadata_chain_read_with_callbacks(chain.get(), &handle, kFdCallbacks))
    return false;
  FLAC__metadata_iterator_init(it.get(), chain.get());
  do {
    FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
    switch (block->type) {
      case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        const auto& vc = block->data.vorbis_comment;
        for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
          comments.emplace_back(reinterpret_cast<const char*>(vc.comments[i].entry),
                                vc.comments[i].length);
        break;
      }
      case FLAC__METADATA_TYPE_PICTURE:
        pictures.emplace_back(FLAC__metadata_object_clone(block));
        if (!pictures.back()) return false;
        break;
      case FLAC__METADATA_TYPE_APPLICATION: others.push_back("FLAC application block"); break;
      case FLAC__METADATA_TYPE_CUESHEET: others.push_back("FLAC cue sheet"); break;
      default: break;  // stream info, seek table, padding: the encoder's own
    }
  } while (FLAC__metadata_iterator_next(it.get()));
  return true;
}

size_t CFlacTags::PicturesCarried() const {
  size_t n = CommentBytes(comments) + 64, carried = 0;
  for (const auto& p : pictures) {
    n += 4 + p->length;
    if (n > kMaxBlock) break;
    ++carried;
  }
  return carried;
}

size_t CFlacTags::ReserveBytes() const {
  size_t n = CommentBytes(comments) + 8;  // and a padding block's header, with room to spare
  for (size_t i = 0; i < PicturesCarried(); ++i) n += 4 + pictures[i]->length;
  return n;
}

bool CFlacTags::Write(int fd, std::string* pError) const {
  auto fail = [&](const std::string& what) {
    *pError = "cannot write the FLAC tags of the output: " + what;
    return false;
  };
  Chain chain(FLAC__metadata_chain_new());
  Iterator it(FLAC__metadata_iterator_new());
  if (!chain || !it) return fail("out of memory");
  FdHandle handle = {fd, 0, false};
  if (!FLAC__metadata_chain_read_with_callbacks(chain.get(), &handle, kFdCallbacks))
    return fail(FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]);
  FLAC__metadata_iterator_init(it.get(), chain.get());
  FLAC__StreamMetadata* block = nullptr;
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      block = FLAC__metadata_iterator_get_block(it.get());
      break;
    }
  } while (FLAC__metadata_iterator_next(it.get()));
  if (block == nullptr) return fail("the output has no comment block");
  if (!FLAC__metadata_object_vorbiscomment_resize_comments(block, 0)) return fail("out of memory");
  for (const std::string& c : comments) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    entry.length = static_cast<FLAC__uint32>(c.size());
    entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.data()));
    if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true))
      return fail("out of memory");
  }
  // Each insertion moves the iterator to the new block: the order stays.
  for (size_t i = 0; i < PicturesCarried(); ++i) {
    FLAC__StreamMetadata* copy = FLAC__metadata_object_clone(pictures[i].get());
    if (copy == nullptr || !FLAC__metadata_iterator_insert_block_after(it.get(), copy)) {
      if (copy != nullptr) FLAC__metadata_object_delete(copy);
      return fail("out of memory");
    }
  }
  // The reserved room takes the new blocks; the audio never moves.
  if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true))
    return fail("the space reserved for them is too small");
  handle = {fd, 0, false};
  if (!FLAC__metadata_chain_write_with_callbacks(chain.get(), true, &handle, kFdCallbacks))
    return fail(FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]);
  return true;
}
