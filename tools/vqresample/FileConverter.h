// Converts one audio file to another sampling rate: reads it in chunks, runs
// the channels through multi-channel converters, which read every channel at
// the same positions and share each output's kernel coefficients (groups of
// channels on threads of their own, while this thread reads the next chunk
// and writes the last; the result does not depend on either), and writes the
// result (see CSoundFileWriter for how the output is written).
//
// Timing. By default every output sample j stands for input instant
// j * in / out exactly (CMultiChannelExactConverter); equal rates copy the
// samples bit for bit (integer codes as codes, others in double precision).
// With `stream` the streaming engine converts, as the resampler object
// does (CChannelConverter), at equal rates too.
//
// Checks. Before the first byte is written: the names, the rates, the
// output format (from --format, else OUT's extension, else the input's
// container), whether the container can hold the result (WAV past 4 GiB
// becomes RF64 unless --format asked for WAV; other containers with 32-bit
// sizes refuse), and whether the input holds every frame its header
// declares. After the last: every frame read, the input unchanged, and the
// output as long as the frames read imply.
//
// Samples. Non-finite input samples are read as 0; samples beyond full
// scale in a float input are converted as they are; both are counted.
//
// Metadata (CSoundMetadata) goes along on every path, resampled or copied,
// from a file or the standard input, into a file or down a pipe; a channel
// layout that plain WAV cannot say gives a WAV output the extensible
// header. What the output cannot hold is named in Result::droppedMetadata.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ConversionSteps.h"
#include "SoundFileReader.h"

class CProgressBar;

class CFileConverter {
 public:
  static constexpr int32_t kMinRate = CConversionSteps::kMinRate;
  static constexpr int32_t kMaxRate = CConversionSteps::kMaxRate;
  // Largest ratio either way between the two rates.
  static constexpr int32_t kMaxRatio = CConversionSteps::kMaxRatio;
  static constexpr int64_t kChunkFrames = CConversionSteps::kChunkFrames;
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
    int container = 0;  // libsndfile major format, 0 = from OUT's name, else as the input
    int subtype = 0;    // libsndfile subtype, 0 = as the input (or the nearest)
    Progress progress = Progress::Auto;
    bool stream = false;            // the streaming engine's timing
    bool dither = false;            // TPDF dither for integer outputs of 16 bits or fewer
    bool noClobber = false;         // never replace an existing OUT
    bool acceptShortInput = false;  // convert what a truncated input holds, with a warning
    CSoundFileReader::Raw raw;      // headerless input, as described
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
    int64_t loudSamples = 0;      // input samples beyond full scale
    int64_t clippedSamples = 0;   // output samples beyond full scale, clipped
    int64_t limitedSamples = 0;   // non-finite results written as the nearest finite value
    bool dithered = false;
    std::vector<std::string> warnings;  // said on stderr whether or not the conversion succeeds
    std::vector<std::string> droppedMetadata;  // what the output could not hold
  };

  // False with a message when the rates cannot be converted.
  static bool CheckRates(int64_t inputRate, int64_t outputRate, std::string* pError);
  // The cores this process may run on, at most kMaxThreads.
  static int DefaultThreads();

  // Converts; false with a message on any failure, leaving no output file.
  // A shared progress bar receives the input frames as they are read;
  // without one the file gets its own, as options.progress says. threads
  // bounds the threads for the channel groups (0: DefaultThreads()); with
  // one, or a mono file, everything runs on the calling thread.
  static bool Convert(const Options& options, std::ostream& progressStream, Result* pResult,
                      std::string* pError, CProgressBar* shared = nullptr, int threads = 0);
};
