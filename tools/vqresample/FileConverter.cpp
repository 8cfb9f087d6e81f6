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
#include "ExactChannelConverter.h"
#include "ProgressBar.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"
#include "SoundFormat.h"
#include "SoundMetadata.h"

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
                              std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) +
                              " Hz)");
  }
  if (out > in * kMaxRatio || in > out * kMaxRatio)
    return Fail(pError, "cannot convert " + std::to_string(in) + " Hz to " + std::to_string(out) +
                            " Hz: the ratio exceeds " + std::to_string(kMaxRatio) + ":1");
  return true;
}

int CFileConverter::DefaultThreads() {
  return std::max(1, std::min(static_cast<int>(std::thread::hardware_concurrency()), kMaxThreads));
}

bool CFileConverter::Convert(const Options& options, std::ostream& progressStream, Result* pResult,
                             std::string* pError, CProgressBar* shared, int threadLimit) {
  *pResult = Result{};
  std::string error;
  auto refuse = [&](const std::string& message) {
    pResult->outcome = Outcome::BadRequest;
    return Fail(pError, message);
  };
  if (options.outputPath.empty()) return refuse("no output file given");
  if (options.inputPath.empty()) return refuse("no input file given");
  if (options.inputPath != "-" && options.outputPath != "-" &&
      SameFile(options.inputPath, options.outputPath))
    return refuse("the output '" + options.outputPath + "' is the input file");
  {
    std::error_code ec;
    if (options.outputPath != "-" && std::filesystem::is_directory(options.outputPath, ec))
      return refuse("the output '" + options.outputPath + "' is a folder");
  }

  CSoundFileReader reader;
  if (!reader.Open(options.inputPath, &error)) return Fail(pError, error);
  const int channels = reader.Channels();
  const int32_t inRate = reader.SampleRate();
  if (!CheckRates(inRate, options.outputRate, &error)) return refuse(error);

  int format = 0;
  if (!CSoundFormat::ChooseOutput(reader.Format(), options.container, options.subtype, channels,
                                  options.outputRate, CSoundFileWriter::IsPipe(options.outputPath),
                                  &format, &error))
    return refuse(error);

  try {
    std::vector<std::unique_ptr<CChannelResampler>> converters;
    for (int c = 0; c < channels; ++c) {
      if (options.stream)
        converters.push_back(std::make_unique<CChannelConverter>());
      else
        converters.push_back(std::make_unique<CExactChannelConverter>());
      const int32_t status = converters.back()->Initialize(inRate, options.outputRate);
      if (status != 0)
        return refuse("cannot convert " + std::to_string(inRate) + " Hz to " +
                      std::to_string(options.outputRate) +
                      " Hz: " + CChannelConverter::toString(status));
    }

    CSoundMetadata metadata;  // outlives the writer: the library holds its chunks until closed
    CSoundFileWriter writer;
    if (!writer.Open(options.outputPath, format, channels, options.outputRate, &error))
      return Fail(pError, error);
    if (options.dither) pResult->dithered = writer.EnableDither();
    // Metadata: read, rescaled, given to the output before its first frame,
    // completed in the finished file before it is renamed.
    metadata.Read(reader.Handle(), reader.Format(), options.inputPath);
    metadata.Apply(writer.Handle(), format, inRate, options.outputRate, writer.WritesTemporary());
    writer.SetFinisher([&metadata](int fd, std::string* e) { return metadata.Finish(fd, e); });

    const bool known = reader.FramesKnown();
    const double seconds = known ? static_cast<double>(reader.Frames()) / inRate : 0.0;
    const bool showProgress =
        shared == nullptr && known &&
        (options.progress == Progress::On ||
         (options.progress == Progress::Auto && CProgressBar::Wanted(seconds)));
    CProgressBar own(progressStream, showProgress, known ? reader.Frames() : 0, "resampling");
    CProgressBar& progress = shared != nullptr ? *shared : own;

    // Steep upward ratios read smaller chunks, so a chunk's output stays modest.
    int64_t chunkFrames = kChunkFrames;
    while (chunkFrames > 256 &&
           static_cast<double>(chunkFrames) * options.outputRate / inRate > 262144.0)
      chunkFrames /= 2;
    const auto chunk = static_cast<size_t>(chunkFrames);
    const auto nofChannels = static_cast<size_t>(channels);
    const int threads =
        std::max(1, std::min(channels, threadLimit > 0 ? threadLimit : DefaultThreads()));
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
        if (o.size() != n)
          return Fail(pError, "internal error: channels produced different lengths");
      if (n == 0) return true;
      interleaved.resize(n * nofChannels);
      for (size_t c = 0; c < nofChannels; ++c)
        for (size_t i = 0; i < n; ++i) interleaved[i * nofChannels + c] = outputs[c][i];
      for (auto& o : outputs) o.clear();
      if (!writer.Write(interleaved.data(), static_cast<int64_t>(n), &error))
        return Fail(pError, error);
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
      if (status != 0)
        return Fail(pError,
                    std::string("conversion failed: ") + CChannelConverter::toString(status));
      if (!writeOutputs()) return false;
      framesRead += got;
      progress.Add(got);
    }
    const int32_t status =
        ForEachChannel(channels, threads, [&](int c) { return converters[c]->Finish(outputs[c]); });
    if (status != 0)
      return Fail(pError, std::string("conversion failed: ") + CChannelConverter::toString(status));
    if (!writeOutputs()) return false;
    if (shared == nullptr) progress.Finish();

    const int64_t expected =
        CChannelConverter::OutputLength(framesRead, inRate, options.outputRate);
    if (writer.FramesWritten() != expected)
      return Fail(pError, "internal error: wrote " + std::to_string(writer.FramesWritten()) +
                              " frames instead of " + std::to_string(expected));
    if (!writer.Commit(&error)) return Fail(pError, error);

    pResult->outcome = Outcome::Ok;
    pResult->droppedMetadata = metadata.Dropped();
    pResult->clippedSamples = writer.ClippedSamples();
    pResult->inputRate = inRate;
    pResult->outputRate = options.outputRate;
    pResult->channels = channels;
    pResult->format = format;
    pResult->inputFrames = framesRead;
    pResult->outputFrames = expected;
    for (int64_t n : replaced) pResult->replacedSamples += n;
    return true;
  } catch (const std::bad_alloc&) {
    return Fail(pError, "out of memory");
  }
}
