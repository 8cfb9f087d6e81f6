// Converts a WAVE file to another sampling rate through the registered
// server, as vqresample's streaming path does natively: one resampler object
// per channel (created by ProgID), the file read in chunks, the result
// written in the input's sample format through a temporary file.
#pragma once

#include <cstdint>
#include <string>

#include "ConversionSteps.h"

class CHostConverter {
 public:
  static constexpr int32_t kMinRate = CConversionSteps::kMinRate;
  static constexpr int32_t kMaxRate = CConversionSteps::kMaxRate;
  static constexpr int32_t kMaxRatio = CConversionSteps::kMaxRatio;
  static constexpr int64_t kChunkFrames = CConversionSteps::kChunkFrames;
  static constexpr const wchar_t* kProgId = L"DOZororaviv.VQAbitraryResampler";

  struct Options {
    std::wstring inputPath;
    std::wstring outputPath;
    int32_t outputRate = 0;
  };

  struct Result {
    int32_t inputRate = 0;
    int32_t outputRate = 0;
    int channels = 0;
    int bits = 0;
    bool floatingPoint = false;
    int64_t inputFrames = 0;
    int64_t outputFrames = 0;
    int64_t leadingZeros = 0;
    double alignmentError = 0.0;
    int64_t replacedSamples = 0;
    int64_t clippedSamples = 0;
    // A failure that is the request's fault (rates that cannot be converted,
    // an output that is the input or a folder), reported like a bad command
    // line, as vqresample does.
    bool badRequest = false;
  };

  static bool CheckRates(int64_t inputRate, int64_t outputRate, std::string* pError);

  // COM must be initialised on the calling thread (an apartment: the objects
  // are apartment-threaded). False with a message on any failure, leaving no
  // output file.
  static bool Convert(const Options& options, Result* pResult, std::string* pError);
};
