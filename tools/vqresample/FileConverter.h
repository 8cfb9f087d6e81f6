// Converts one audio file to another sampling rate: reads it in chunks, runs
// every channel through its own CChannelConverter (channels in parallel; the
// result does not depend on it) and writes the result (through a temporary
// file) in the input's format unless told otherwise.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class CFileConverter {
 public:
  static constexpr int32_t kMinRate = 1;
  static constexpr int32_t kMaxRate = 10000000;
  // Largest ratio either way between the two rates.
  static constexpr int32_t kMaxRatio = 1024;
  static constexpr int64_t kChunkFrames = 16384;
  // Channels are converted in parallel on up to this many threads.
  static constexpr int kMaxThreads = 16;

  enum class Progress { Auto, Off, On };

  struct Options {
    std::string inputPath;
    std::string outputPath;
    int32_t outputRate = 0;
    int container = 0;  // libsndfile major format, 0 = as the input
    int subtype = 0;    // libsndfile subtype, 0 = as the input (or the nearest)
    Progress progress = Progress::Auto;
  };

  struct Result {
    int32_t inputRate = 0;
    int32_t outputRate = 0;
    int channels = 0;
    int format = 0;
    int64_t inputFrames = 0;
    int64_t outputFrames = 0;
    int64_t leadingZeros = 0;
    double alignmentError = 0.0;   // input samples
    int64_t replacedSamples = 0;   // non-finite input samples read as 0
  };

  // False with a message when the rates cannot be converted.
  static bool CheckRates(int64_t inputRate, int64_t outputRate, std::string* pError);

  // Converts; false with a message on any failure, leaving no output file.
  static bool Convert(const Options& options, std::ostream& progressStream, Result* pResult,
                      std::string* pError);
};
