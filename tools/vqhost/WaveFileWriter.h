// Writes a RIFF WAVE file with the platform's multimedia file I/O (mmio):
// a 'fmt ' chunk (PCM, or IEEE float with a 'fact' chunk), then the 'data'
// chunk, into a temporary file beside the target that Commit moves into
// place; until then (and on any failure) the target is not touched.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SampleCodec.h"

class CWaveFileWriter {
 public:
  CWaveFileWriter() = default;
  ~CWaveFileWriter();
  CWaveFileWriter(const CWaveFileWriter&) = delete;
  CWaveFileWriter& operator=(const CWaveFileWriter&) = delete;

  bool Open(const std::wstring& path, const CSampleCodec& codec, int channels, int32_t sampleRate,
            std::string* pError);
  // Interleaved frames.
  bool Write(const float* pFrames, int64_t frames, std::string* pError);
  // Finishes the chunks and moves the file into place.
  bool Commit(std::string* pError);
  // Drops the temporary file.
  void Abandon();

  int64_t FramesWritten() const { return framesWritten; }
  int64_t ClippedSamples() const { return clippedSamples; }

 private:
  bool Finish(std::string* pError);

  HMMIO file = nullptr;
  std::wstring finalPath;
  std::wstring tempPath;
  CSampleCodec codec;
  int channels = 0;
  MMCKINFO riff = {};
  MMCKINFO data = {};
  LONG factValueOffset = -1;
  int64_t framesWritten = 0;
  int64_t bytesWritten = 0;
  int64_t clippedSamples = 0;
  std::vector<unsigned char> bytes;
};
