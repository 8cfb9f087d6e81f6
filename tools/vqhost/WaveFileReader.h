// Reads a RIFF WAVE file with the platform's multimedia file I/O (mmio):
// descends into the WAVE form, its 'fmt ' and 'data' chunks, and hands out
// interleaved frames as singles (CSampleCodec's rules). PCM, IEEE float and
// their WAVE_FORMAT_EXTENSIBLE forms are accepted.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SampleCodec.h"

class CWaveFileReader {
 public:
  CWaveFileReader() = default;
  ~CWaveFileReader();
  CWaveFileReader(const CWaveFileReader&) = delete;
  CWaveFileReader& operator=(const CWaveFileReader&) = delete;

  // False with a message when the file cannot be opened or is no WAVE file
  // this tool reads.
  bool Open(const std::wstring& path, std::string* pError);
  void Close();

  int Channels() const { return channels; }
  int32_t SampleRate() const { return sampleRate; }
  int64_t Frames() const { return frames; }
  const CSampleCodec& Codec() const { return codec; }
  // Whether the format chunk is WAVE_FORMAT_EXTENSIBLE.
  bool Extensible() const { return extensible; }

  // Reads up to maxFrames interleaved frames; the frames read (0 at the end),
  // or -1 with a message on a read error.
  int64_t Read(float* pFrames, int64_t maxFrames, std::string* pError);

 private:
  HMMIO file = nullptr;
  CSampleCodec codec;
  int channels = 0;
  int32_t sampleRate = 0;
  int64_t frames = 0;
  int64_t framesLeft = 0;
  bool extensible = false;
  std::vector<unsigned char> bytes;
};
