// The steps of a file conversion that both tools take alike, in this order:
// the request checked (the names, the rates), the chunk planned, the samples
// scrubbed as each channel is taken out of a chunk, the channels' outputs
// interleaved, the output's length checked before it is committed. What
// differs between the tools (how files are opened, read and written, how
// the channels are converted) stays with each tool.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CConversionSteps {
 public:
  // What every step of one conversion reaches: the request, the result and
  // the message of a failure; each tool adds its own state.
  template <class Options, class Result>
  struct Job {
    Job(const Options& o, Result& r, std::string& e) : options(o), result(r), error(e) {}

    const Options& options;
    Result& result;
    std::string& error;
  };

  static constexpr int32_t kMinRate = 1;
  static constexpr int32_t kMaxRate = 10000000;
  // Largest ratio either way between the two rates.
  static constexpr int32_t kMaxRatio = 1024;
  static constexpr int64_t kChunkFrames = 16384;

  // Both names given, the output neither the input nor a folder (the tool
  // answers those two, asked in that order and only when needed); false
  // with a message naming outputName.
  static bool CheckNames(const std::string& input, const std::string& output,
                         const std::string& outputName, const std::function<bool()>& sameFile,
                         const std::function<bool()>& outputIsFolder, std::string* pError);
  // False with a message when the rates cannot be converted.
  static bool CheckRates(int64_t inputRate, int64_t outputRate, std::string* pError);
  // The message for a converter that refuses the pair of rates.
  static std::string CannotConvert(int32_t inputRate, int32_t outputRate, const char* why);

  // Frames a chunk reads: kChunkFrames, fewer for steep upward ratios, so
  // that a chunk's output stays modest.
  static int64_t ChunkFrames(int32_t inputRate, int32_t outputRate);

  struct ScrubCounts {
    int64_t replaced = 0;  // non-finite samples read as 0
    int64_t loud = 0;      // samples beyond full scale
  };
  // Non-finite samples read as 0, samples beyond full scale counted: n
  // samples, every stride-th one from `from`, into `to` (which may be `from`
  // itself with a stride of 1).
  template <typename T>
  static void Scrub(const T* from, size_t stride, T* to, size_t n, bool countLoud,
                    ScrubCounts& counts) {
    for (size_t i = 0; i < n; ++i) {
      const T x = from[i * stride];
      if (!std::isfinite(x)) {
        to[i] = 0;
        ++counts.replaced;
      } else {
        if (countLoud && (x > 1 || x < -1)) ++counts.loud;
        to[i] = x;
      }
    }
  }

  // The channels' outputs, all of one length (they run one block sequence),
  // as *pCount frames into *pFrames; the rows are emptied. False with a
  // message when their lengths differ.
  static bool Interleave(std::vector<std::vector<float>>& rows, std::vector<float>* pFrames,
                         int64_t* pCount, std::string* pError);
  // The output as long as the frames read imply: ceil(framesRead * out / in).
  static bool CheckLength(int64_t framesWritten, int64_t framesRead, int32_t inputRate,
                          int32_t outputRate, std::string* pError);
};
