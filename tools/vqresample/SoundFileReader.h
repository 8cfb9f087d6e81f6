// Reads an audio file through libsndfile as interleaved single-precision
// frames (integer formats scaled to [-1, 1)). Owns the SNDFILE handle.
// "-" reads the standard input, which may be a pipe.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

class CSoundFileReader {
 public:
  CSoundFileReader() = default;
  ~CSoundFileReader();
  CSoundFileReader(const CSoundFileReader&) = delete;
  CSoundFileReader& operator=(const CSoundFileReader&) = delete;

  // False with a message when the file cannot be opened or read as audio.
  bool Open(const std::string& path, std::string* pError);
  void Close();

  int Format() const { return info.format; }
  int Channels() const { return info.channels; }
  int SampleRate() const { return info.samplerate; }
  // Frames the file declares; some formats only estimate it.
  int64_t Frames() const { return info.frames; }
  // Whether Frames() means anything (not so for a stream from a pipe).
  bool FramesKnown() const { return info.seekable != 0 && info.frames < SF_COUNT_MAX; }
  // The library's handle while open, for the metadata.
  SNDFILE* Handle() const { return file; }
  // Metadata string of type SF_STR_*, or nullptr.
  const char* String(int type) const;

  // Reads up to maxFrames interleaved frames; returns the frames read (0 at
  // the end) or -1 with a message on a read error.
  int64_t Read(float* pFrames, int64_t maxFrames, std::string* pError);

 private:
  SNDFILE* file = nullptr;
  SF_INFO info = {};
  std::string path;
};
