// Converts one audio file to another sampling rate: reads it in chunks, runs
// every channel through its own channel converter (channels in parallel; the
// result does not depend on it) and writes the result in the input's format
// unless told otherwise (see CSoundFileWriter for how the output is written).
//
// Timing. By default every output sample j stands for input instant
// j * in / out exactly (CExactChannelConverter); equal rates copy the
// samples. With `stream` the streaming engine converts, as the resampler
// object does (CChannelConverter).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class CProgressBar;

class CFileConverter {
 public:
  static constexpr int32_t kMinRate = 1;
  static constexpr int32_t kMaxRate = 10000000;
  // Largest ratio either way between the two rates.
  static constexpr int32_t kMaxRatio = 1024;
  static constexpr int64_t kChunkFrames = 16384;
  // Work is spread over up to this many threads.
  static constexpr int kMaxThreads = 16;

  enum class Progress { Auto, Off, On };
  // BadRequest: the command asked for something that cannot be done (rates,
  // formats, output names); Failed: the conversion itself failed.
  enum class Outcome { Ok, Failed, BadRequest };

  struct Options {
    std::string inputPath;   // "-": the standard input
    std::string outputPath;  // "-": the standard output
    int32_t outputRate = 0;
    int container = 0;  // libsndfile major format, 0 = as the input
    int subtype = 0;    // libsndfile subtype, 0 = as the input (or the nearest)
    Progress progress = Progress::Auto;
    bool stream = false;  // the streaming engine's timing
    bool dither = false;  // TPDF dither for integer outputs of 16 bits or fewer
  };

  struct Result {
    Outcome outcome = Outcome::Failed;
    int32_t inputRate = 0;
    int32_t outputRate = 0;
    int channels = 0;
    int format = 0;
    int64_t inputFrames = 0;
    int64_t outputFrames = 0;
    int64_t replacedSamples = 0;  // non-finite input samples read as 0
    int64_t clippedSamples = 0;   // output samples beyond full scale, clipped
    bool dithered = false;
    std::vector<std::string> droppedMetadata;  // what the output could not hold
  };

  // False with a message when the rates cannot be converted.
  static bool CheckRates(int64_t inputRate, int64_t outputRate, std::string* pError);
  static int DefaultThreads();

  // Converts; false with a message on any failure, leaving no output file.
  // A shared progress bar receives the input frames as they are read;
  // without one the file gets its own, as options.progress says. threads
  // bounds the threads for the channels (0: DefaultThreads()).
  static bool Convert(const Options& options, std::ostream& progressStream, Result* pResult,
                      std::string* pError, CProgressBar* shared = nullptr, int threads = 0);
};
