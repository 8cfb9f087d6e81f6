#include "HostConverter.h"

#include <windows.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "HostChannel.h"
#include "WaveFileReader.h"
#include "WaveFileWriter.h"
#include "doZororaviv.h"

namespace {

bool Fail(std::string* pError, const std::string& message) {
  *pError = message;
  return false;
}

std::string Hex(HRESULT hr) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// True when both names reach one existing file.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::wstring* names[2] = {&a, &b};
  for (int k = 0; k < 2; ++k) {
    HANDLE h =
        CreateFileW(names[k]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileInformationByHandle(h, &info[k]);
    CloseHandle(h);
    if (!ok) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr,
                        nullptr);
  return s;
}

HRESULT CreateResampler(IVQAbitraryResampler** pp) {
  *pp = nullptr;
  CLSID clsid;
  const HRESULT hr = CLSIDFromProgID(CHostConverter::kProgId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVQAbitraryResampler,
                          reinterpret_cast<void**>(pp));
}

}  // namespace

bool CHostConverter::CheckRates(int64_t in, int64_t out, std::string* pError) {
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

bool CHostConverter::Convert(const Options& options, Result* pResult, std::string* pError) {
  *pResult = Result{};
  std::string error;
  auto refuse = [&](const std::string& message) {
    pResult->badRequest = true;
    return Fail(pError, message);
  };
  if (options.outputPath.empty()) return refuse("no output file given");
  if (options.inputPath.empty()) return refuse("no input file given");
  if (SameFile(options.inputPath, options.outputPath))
    return refuse("the output '" + Narrow(options.outputPath) + "' is the input file");
  if (IsFolder(options.outputPath))
    return refuse("the output '" + Narrow(options.outputPath) + "' is a folder");

  CWaveFileReader reader;
  if (!reader.Open(options.inputPath, &error))
    return Fail(pError, "'" + Narrow(options.inputPath) + "': " + error);
  const int channels = reader.Channels();
  const int32_t inRate = reader.SampleRate();
  if (!CheckRates(inRate, options.outputRate, &error)) return refuse(error);

  try {
    std::vector<std::unique_ptr<CHostChannel>> converters;
    for (int c = 0; c < channels; ++c) {
      IVQAbitraryResampler* object = nullptr;
      const HRESULT hr = CreateResampler(&object);
      if (FAILED(hr))
        return Fail(pError, "cannot create " + Narrow(kProgId) + " (" + Hex(hr) +
                                "): is doZororaviv.dll registered (regsvr32 doZororaviv.dll)?");
      converters.push_back(std::make_unique<CHostChannel>());
      const int32_t status = converters.back()->Initialize(object, inRate, options.outputRate);
      object->Release();
      // The server's own failures are failures; rates the core refuses are the request's.
      if (status == CHostChannel::kServerFailed || status == CHostChannel::kServerMismatch ||
          status == CHostChannel::kServerNotDirect)
        return Fail(pError,
                    std::string("the server cannot convert: ") + CHostChannel::toString(status));
      if (status != 0)
        return refuse("cannot convert " + std::to_string(inRate) + " Hz to " +
                      std::to_string(options.outputRate) +
                      " Hz: " + CHostChannel::toString(status));
    }

    CWaveFileWriter writer;
    if (!writer.Open(options.outputPath, reader.Codec(), channels, options.outputRate,
                     reader.Extensible(), &error))
      return Fail(pError, "'" + Narrow(options.outputPath) + "': " + error);

    int64_t chunkFrames = kChunkFrames;
    while (chunkFrames > 256 &&
           static_cast<double>(chunkFrames) * options.outputRate / inRate > 262144.0)
      chunkFrames /= 2;
    const auto chunk = static_cast<size_t>(chunkFrames);
    const auto nofChannels = static_cast<size_t>(channels);
    std::vector<float> frames(chunk * nofChannels);
    std::vector<float> input(chunk);
    std::vector<std::vector<float>> outputs(nofChannels);
    std::vector<float> interleaved;
    int64_t framesRead = 0;
    int64_t replaced = 0;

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
      return writer.Write(interleaved.data(), static_cast<int64_t>(n), pError);
    };

    for (;;) {
      const int64_t got = reader.Read(frames.data(), chunkFrames, &error);
      if (got < 0) return Fail(pError, error);
      if (got == 0) break;
      for (size_t c = 0; c < nofChannels; ++c) {
        for (int64_t i = 0; i < got; ++i) {
          const float v = frames[static_cast<size_t>(i) * nofChannels + c];
          if (std::isfinite(v)) {
            input[static_cast<size_t>(i)] = v;
          } else {
            input[static_cast<size_t>(i)] = 0.0f;
            ++replaced;
          }
        }
        const int32_t status = converters[c]->Process(input.data(), got, outputs[c]);
        if (status != 0)
          return Fail(pError, std::string("conversion failed: ") + CHostChannel::toString(status));
      }
      if (!writeOutputs()) return false;
      framesRead += got;
    }
    for (size_t c = 0; c < nofChannels; ++c) {
      const int32_t status = converters[c]->Finish(outputs[c]);
      if (status != 0)
        return Fail(pError, std::string("conversion failed: ") + CHostChannel::toString(status));
    }
    if (!writeOutputs()) return false;

    const int64_t expected = CHostChannel::OutputLength(framesRead, inRate, options.outputRate);
    if (writer.FramesWritten() != expected)
      return Fail(pError, "internal error: wrote " + std::to_string(writer.FramesWritten()) +
                              " frames instead of " + std::to_string(expected));
    if (!writer.Commit(&error))
      return Fail(pError, "'" + Narrow(options.outputPath) + "': " + error);

    pResult->inputRate = inRate;
    pResult->outputRate = options.outputRate;
    pResult->channels = channels;
    pResult->bits = reader.Codec().Bits();
    pResult->floatingPoint = reader.Codec().GetKind() == CSampleCodec::Kind::Float;
    pResult->inputFrames = framesRead;
    pResult->outputFrames = expected;
    pResult->leadingZeros = converters[0]->LeadingZeros();
    pResult->alignmentError = converters[0]->AlignmentError();
    pResult->replacedSamples = replaced;
    pResult->clippedSamples = writer.ClippedSamples();
    return true;
  } catch (const std::bad_alloc&) {
    return Fail(pError, "out of memory");
  }
}
