// What a user keeps in an audio file besides the samples, carried from the
// input to the output of a conversion, every sample position in it moved to
// the new rate by CPositionScale (nearest output sample, halves up):
//
// - tags: RIFF INFO lists are copied as they are between RIFF containers;
//   otherwise libsndfile's ten strings (title, artist, ...) in every
//   container that takes them; FLAC to FLAC, every Vorbis comment and
//   picture (CFlacTags).
// - bext (its TimeReference rescaled), cue points with their labels and
//   region lengths, sampler loops (smpl; INST and MARK in AIFF), the cart
//   chunk (its timers rescaled), acid, inst, DISP, ID3 and AIFF COMT chunks (no
//   positions in them) within the RIFF containers (WAV, WAVEX, RF64), the
//   channel layout (WAVE_FORMAT_EXTENSIBLE mask exactly, AIFF and CAF layout
//   tags), the Ambisonic B-format flag.
// - any other chunk libsndfile lists, between containers of one family, at
//   equal rates only: it may hold sample positions that cannot be rescaled.
//
// Whatever the output cannot hold is named by Dropped(), so the tool can say
// so. A pipe takes what a file takes wherever the writer holds the header
// back until the first sample (WAV, RF64, W64, AIFF, CAF), the exact channel
// mask included. What only a finished file can take (FLAC comments beyond
// libsndfile's ten, pictures), or only a header the writer holds (a mask no
// speaker map says), is named for outputs that allow neither: FLAC down a
// pipe, write-only redirections, devices.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FlacTags.h"
#include "MetadataChunks.h"
#include "PositionScale.h"

class CSoundFileWriter;

class CSoundMetadata {
 public:
  using Bytes = std::vector<uint8_t>;

  CSoundMetadata();
  ~CSoundMetadata();
  CSoundMetadata(const CSoundMetadata&) = delete;
  CSoundMetadata& operator=(const CSoundMetadata&) = delete;

  // Reads what the open input holds; fd is the input's descriptor (a file,
  // or the standard input spooled to one), from which libFLAC reads the
  // FLAC tags.
  void Read(SNDFILE* input, int format, int fd);
  // Whether plain WAV would lose the input's channel layout (a mask other
  // than the one its channel count implies, or the Ambisonic flag), so a
  // WAV output should take the extensible header.
  bool NeedsExtensible() const;
  // Gives the output (open for writing, no frame written yet) all that its
  // container holds, positions carried from inRate to outRate; what only
  // the finished file can take goes to the writer's finisher.
  void Apply(CSoundFileWriter& writer, int format, int inRate, int outRate);

  // What the output does not hold, each with its reason, for a message.
  const std::vector<std::string>& Dropped() const { return dropped; }

 private:
  enum class Family { Riff, Aiff, Caf, Flac, Other };
  struct Chunk {
    std::string id;
    std::vector<uint8_t> data;
  };
  struct Broadcast;

  static Family FamilyOf(int format);
  const Chunk* FindList(const char* type) const;
  const Chunk* Find(const char* id) const;
  bool AddChunk(SNDFILE* output, const std::string& id, std::vector<uint8_t> data);

  void ReadChunks(SNDFILE* input);
  void ApplyStrings(SNDFILE* output, int format, bool finishes);
  void ApplyMarkers(SNDFILE* output);
  void ApplyChannels(CSoundFileWriter& writer, int format);
  void ApplyChunks(SNDFILE* output);

  // The input.
  Family inFamily = Family::Other;
  int channels = 0;
  std::vector<std::string> strings;  // by SF_STR_* type
  std::unique_ptr<Broadcast> broadcast;
  std::vector<MetadataCue> cues;
  bool rawCues = false;  // read from the chunk, not by libsndfile
  bool hasInstrument = false;
  SF_INSTRUMENT instrument = {};
  std::vector<int> channelMap;  // empty: none, or not one speaker per channel
  bool hasMask = false;
  uint32_t mask = 0;
  bool ambisonic = false;
  std::vector<Chunk> chunks;  // the input's other chunks, in its order
  CFlacTags flac;
  bool hasFlac = false;

  // The output.
  Family outFamily = Family::Other;
  CPositionScale scale;
  int outRate = 0;
  bool writeFlac = false;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> given;  // chunk data the library holds on to
  std::vector<std::string> dropped;
};
