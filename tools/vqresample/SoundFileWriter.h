// Writes an audio file through libsndfile from interleaved single-precision
// frames.
//
// Targets. A regular file (or a name that does not exist yet) is written to a
// temporary file beside it, which Commit renames to the target name; a writer
// destroyed without Commit, or a process ended by INT, TERM or HUP, removes
// it, so a failed conversion leaves nothing under the target name. "-" is
// the standard output; an existing device, FIFO or socket is written in
// place; nothing is ever renamed over anything but a regular file. A folder
// is refused.
//
// Samples. Integer formats are written from our own rounding with clipping (a
// sample of 1.0 or more becomes the largest code, never wraps), optionally
// with TPDF dither for 16 bits or fewer; other non-float encodings get
// samples clipped to [-1, 1]. Clipped samples are counted. Float files carry
// no PEAK chunk, so the same samples always give the same bytes.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSoundFileWriter {
 public:
  CSoundFileWriter() = default;
  ~CSoundFileWriter();
  CSoundFileWriter(const CSoundFileWriter&) = delete;
  CSoundFileWriter& operator=(const CSoundFileWriter&) = delete;

  // Whether path is written as a stream that cannot seek (the standard
  // output or an existing FIFO or socket), where only some containers work.
  static bool IsPipe(const std::string& path);

  // Opens the target (see above). False with a message on failure.
  bool Open(const std::string& path, int format, int channels, int sampleRate, std::string* pError);
  // TPDF dither of one least significant bit for integer formats of 16 bits
  // or fewer, from a fixed seed; before the first Write. False when the
  // format takes no dither.
  bool EnableDither();
  // Metadata, before the first Write; formats without metadata ignore it.
  void SetString(int type, const char* value);
  // Writes interleaved frames. False with a message on a write error.
  bool Write(const float* pFrames, int64_t frames, std::string* pError);
  // Finishes the file and moves it to its name. False with a message on
  // failure (a temporary file is then removed).
  bool Commit(std::string* pError);
  // Closes and removes the temporary file.
  void Abandon();

  // The library's handle between Open and Commit, for the metadata.
  SNDFILE* Handle() const { return file; }
  // Whether the target is written to a temporary file (not a stream).
  bool WritesTemporary() const { return !tempPath.empty(); }
  // Runs in Commit on a temporary file once the library has finished it,
  // before it is synced and renamed, with a descriptor open for reading and
  // writing. Its failure fails the commit.
  void SetFinisher(std::function<bool(int fd, std::string* pError)> finish) {
    finisher = std::move(finish);
  }

  int64_t FramesWritten() const { return framesWritten; }
  int64_t ClippedSamples() const { return clippedSamples; }

 private:
  bool CloseFile(std::string* pError, bool finish = false);
  void ToIntegers(const float* in, size_t n);

  SNDFILE* file = nullptr;
  int fd = -1;
  bool ownFd = false;
  int channels = 0;
  int integerBits = 0;
  bool clipFloats = false;
  bool dither = false;
  uint64_t ditherState = 0;
  int64_t framesWritten = 0;
  int64_t clippedSamples = 0;
  std::string finalPath;
  std::string tempPath;
  int tempSlot = -1;
  std::vector<int32_t> intBuffer;
  std::vector<float> floatBuffer;
  std::function<bool(int, std::string*)> finisher;
};
