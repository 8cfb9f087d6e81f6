#include "FileConverter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "ChannelConverter.h"
#include "ProgressBar.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"
#include "SoundFormat.h"

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool Fail(std::string* pError, const std::string& message) {
  *pError = message;
  return false;
}

// Runs task(c) for every channel, spread over up to `threads` threads (the
// channels are independent); returns the first channel's failure, or 0.
int32_t ForEachChannel(int channels, int threads, const std::function<int32_t(int)>& task) {
  std::vector<int32_t> status(static_cast<size_t>(channels), 0);
  auto run = [&](int worker) {
    for (int c = worker; c < channels; c += threads) status[c] = task(c);
  };
  std::vector<std::thread> pool;
  int started = 1;
  try {
    for (; started < threads; ++started) pool.emplace_back(run, started);
  } catch (const std::system_error&) {
    // No more threads: the rest run here.
  }
  for (int w = started; w < threads; ++w) run(w);
  run(0);
  for (auto& t : pool) t.join();
  for (int32_t s : status)
    if (s != 0) return s;
  return 0;
}

}  // namespace

bool CFileConverter::CheckRates(int64_t in, int64_t out, std::string* pError) {
  for (int64_t rate : {in, out}) {
    if (rate < kMinRate || rate > kMaxRate)
      return Fail(pError, "unsupported sample rate " + std::to_string(rate) + " Hz (the range is " +
                              std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz)");
  }
  if (out > in * kMaxRatio || in > out * kMaxRatio)
    return Fail(pError, "cannot convert " + std::to_string(in) + " Hz to " + std::to_string(out) +
                            " Hz: the ratio exceeds " + std::to_string(kMaxRatio) + ":1");
  return true;
}

bool CFileConverter::Convert(const Options& options, std::ostream& progressStream,
                             Result* pResult, std::string* pError) {
  *pResult = Result{};
  std::string error;
  if (options.outputPath.empty()) return Fail(pError, "no output file given");
  if (SameFile(options.inputPath, options.outputPath))
    return Fail(pError, "the output '" + options.outputPath + "' is the input file");
  {
    std::error_code ec;
    if (std::filesystem::is_directory(options.outputPath, ec))
      return Fail(pError, "the output '" + options.outputPath + "' is a folder");
  }

  CSoundFileReader reader;
  if (!reader.Open(options.inputPath, &error)) return Fail(pError, error);
  const int channels = reader.Channels();
  const int32_t inRate = reader.SampleRate();
  if (!CheckRates(inRate, options.outputRate, &error)) return Fail(pError, error);

  int format = 0;
  if (!CSoundFormat::ChooseOutput(reader.Format(), options.container, options.subtype, channels,
                                  options.outputRate, &format, &error))
    return Fail(pError, error);

  try {
    std::vector<std::unique_ptr<CChannelConverter>> converters;
    for (int c = 0; c < channels; ++c) {
      converters.push_back(std::make_unique<CChannelConverter>());
      const int32_t status = converters.back()->Initialize(inRate, options.outputRate);
      if (status != 0)
        return Fail(pError, "cannot convert " + std::to_string(inRate) + " Hz to " +
                                std::to_string(options.outputRate) +
                                " Hz: " + CChannelConverter::toString(status));
    }

    CSoundFileWriter writer;
    if (!writer.Open(options.outputPath, format, channels, options.outputRate, &error))
      return Fail(pError, error);
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type) writer.SetString(type, reader.String(type));

    const double seconds = static_cast<double>(reader.Frames()) / inRate;
    const bool showProgress = options.progress == Progress::On ||
                              (options.progress == Progress::Auto && CProgressBar::Wanted(seconds));
    CProgressBar progress(progressStream, showProgress, reader.Frames(), "resampling");

    // Steep upward ratios read smaller chunks, so a chunk's output stays modest.
    int64_t chunkFrames = kChunkFrames;
    while (chunkFrames > 256 && static_cast<double>(chunkFrames) * options.outputRate / inRate > 262144.0)
      chunkFrames /= 2;
    const auto chunk = static_cast<size_t>(chunkFrames);
    const auto nofChannels = static_cast<size_t>(channels);
    const int threads = std::max(1, std::min({channels, static_cast<int>(std::thread::hardware_concurrency()), kMaxThreads}));
    std::vector<float> frames(chunk * nofChannels);
    std::vector<std::vector<float>> inputs(nofChannels, std::vector<float>(chunk));
    std::vector<std::vector<float>> outputs(nofChannels);
    std::vector<int64_t> replaced(nofChannels, 0);
    std::vector<float> interleaved;
    int64_t framesRead = 0;

    // Writes what every channel has produced; all channels run the same block
    // sequence, so their counts agree.
    auto writeOutputs = [&]() -> bool {
      const size_t n = outputs[0].size();
      for (const auto& o : outputs)
        if (o.size() != n) return Fail(pError, "internal error: channels produced different lengths");
      if (n == 0) return true;
      interleaved.resize(n * nofChannels);
      for (size_t c = 0; c < nofChannels; ++c)
        for (size_t i = 0; i < n; ++i) interleaved[i * nofChannels + c] = outputs[c][i];
      for (auto& o : outputs) o.clear();
      if (!writer.Write(interleaved.data(), static_cast<int64_t>(n), &error)) return Fail(pError, error);
      return true;
    };

    for (;;) {
      const int64_t got = reader.Read(frames.data(), chunkFrames, &error);
      if (got < 0) return Fail(pError, error);
      if (got == 0) break;
      const int32_t status = ForEachChannel(channels, threads, [&](int c) {
        float* x = inputs[c].data();
        for (int64_t i = 0; i < got; ++i) {
          const float v = frames[static_cast<size_t>(i) * nofChannels + c];
          if (std::isfinite(v)) {
            x[i] = v;
          } else {
            x[i] = 0.0f;
            ++replaced[c];
          }
        }
        return converters[c]->Process(x, got, outputs[c]);
      });
      if (status != 0) return Fail(pError, std::string("conversion failed: ") + CChannelConverter::toString(status));
      if (!writeOutputs()) return false;
      framesRead += got;
      progress.Update(framesRead);
    }
    // The flush rebuilds each engine's stages: one channel at a time, since
    // the stages' allocator keeps shared bookkeeping.
    const int32_t status = ForEachChannel(channels, 1, [&](int c) { return converters[c]->Finish(outputs[c]); });
    if (status != 0) return Fail(pError, std::string("conversion failed: ") + CChannelConverter::toString(status));
    if (!writeOutputs()) return false;
    progress.Finish();

    const int64_t expected = CChannelConverter::OutputLength(framesRead, inRate, options.outputRate);
    if (writer.FramesWritten() != expected)
      return Fail(pError, "internal error: wrote " + std::to_string(writer.FramesWritten()) +
                              " frames instead of " + std::to_string(expected));
    if (!writer.Commit(&error)) return Fail(pError, error);

    pResult->inputRate = inRate;
    pResult->outputRate = options.outputRate;
    pResult->channels = channels;
    pResult->format = format;
    pResult->inputFrames = framesRead;
    pResult->outputFrames = expected;
    pResult->leadingZeros = converters[0]->LeadingZeros();
    pResult->alignmentError = converters[0]->AlignmentError();
    for (int64_t n : replaced) pResult->replacedSamples += n;
    return true;
  } catch (const std::bad_alloc&) {
    return Fail(pError, "out of memory");
  }
}
