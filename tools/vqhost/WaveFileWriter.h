// Writes a RIFF WAVE file with the platform's multimedia file I/O (mmio),
// with the header vqresample writes through libsndfile, so that the two
// tools' files are equal byte for byte:
//   integer samples: a 16-byte PCM 'fmt ' chunk, then 'data'; for an
//     extensible input, WAVE_FORMAT_EXTENSIBLE (40 bytes) and a 'fact' chunk;
//   floating-point samples, always: WAVE_FORMAT_EXTENSIBLE with the IEEE
//     float sub-format, 'fact', and a 'PAD ' chunk of 8 + 8 x channels zero
//     bytes where libsndfile leaves room for a PEAK chunk it does not write.
// The extensible header's channel mask is libsndfile's default for the
// channel count (mono: front centre, stereo, quad, 5.1, 7.1; else none). The
// file goes to a temporary file beside the target that Commit moves into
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

  // extensible: the input's format chunk was WAVE_FORMAT_EXTENSIBLE.
  bool Open(const std::wstring& path, const CSampleCodec& codec, int channels, int32_t sampleRate,
            bool extensible, std::string* pError);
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
