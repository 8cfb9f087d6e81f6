// Writes an audio file through libsndfile from interleaved single-precision
// frames. The data goes to a temporary file beside the target, which Commit
// renames to the target name; a writer destroyed without Commit removes it,
// so a failed conversion leaves nothing under the target name.
//
// Integer formats are written from our own rounding with clipping (a sample
// of 1.0 or more becomes the largest code, never wraps); other non-float
// encodings get samples clipped to [-1, 1].
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

class CSoundFileWriter {
 public:
  CSoundFileWriter() = default;
  ~CSoundFileWriter();
  CSoundFileWriter(const CSoundFileWriter&) = delete;
  CSoundFileWriter& operator=(const CSoundFileWriter&) = delete;

  // Creates the temporary file beside path. False with a message on failure.
  bool Open(const std::string& path, int format, int channels, int sampleRate,
            std::string* pError);
  // Metadata, before the first Write; formats without metadata ignore it.
  void SetString(int type, const char* value);
  // Writes interleaved frames. False with a message on a write error.
  bool Write(const float* pFrames, int64_t frames, std::string* pError);
  // Closes the file and moves it to its name. False with a message on failure
  // (the temporary file is then removed).
  bool Commit(std::string* pError);
  // Closes and removes the temporary file.
  void Abandon();

  int64_t FramesWritten() const { return framesWritten; }

 private:
  bool CloseFile(std::string* pError);

  SNDFILE* file = nullptr;
  int fd = -1;
  int channels = 0;
  int integerBits = 0;
  bool clipFloats = false;
  int64_t framesWritten = 0;
  std::string finalPath;
  std::string tempPath;
  std::vector<int32_t> intBuffer;
  std::vector<float> floatBuffer;
};
