#include "HostConverter.h"

#include <windows.h>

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

// One conversion's state, passed from step to step.
struct Job : CConversionSteps::Job<CHostConverter::Options, CHostConverter::Result> {
  using CConversionSteps::Job<CHostConverter::Options, CHostConverter::Result>::Job;

  CWaveFileReader reader;
  CWaveFileWriter writer;
  int channels = 0;
  int32_t inRate = 0;
  std::vector<std::unique_ptr<CHostChannel>> converters;
  int64_t framesRead = 0;
  int64_t replaced = 0;
};

bool Fail(Job& job, const std::string& message) {
  return Fail(&job.error, message);
}

// A failure that is the request's fault.
bool Refuse(Job& job, const std::string& message) {
  job.result.badRequest = true;
  return Fail(&job.error, message);
}

// The names, the input's format and the rates.
bool CheckRequest(Job& job) {
  const auto& o = job.options;
  std::string error;
  if (!CConversionSteps::CheckNames(
          Narrow(o.inputPath), Narrow(o.outputPath), Narrow(o.outputPath),
          [&] { return SameFile(o.inputPath, o.outputPath); },
          [&] { return IsFolder(o.outputPath); }, &error))
    return Refuse(job, error);
  if (!job.reader.Open(o.inputPath, &error))
    return Fail(job, "'" + Narrow(o.inputPath) + "': " + error);
  job.channels = job.reader.Channels();
  job.inRate = job.reader.SampleRate();
  if (!CHostConverter::CheckRates(job.inRate, o.outputRate, &error)) return Refuse(job, error);
  return true;
}

// One resampler object of the server per channel.
bool MakeChannels(Job& job) {
  for (int c = 0; c < job.channels; ++c) {
    IVQAbitraryResampler* object = nullptr;
    const HRESULT hr = CreateResampler(&object);
    if (FAILED(hr))
      return Fail(job, "cannot create " + Narrow(CHostConverter::kProgId) + " (" + Hex(hr) +
                           "): is doZororaviv.dll registered (regsvr32 doZororaviv.dll)?");
    job.converters.push_back(std::make_unique<CHostChannel>());
    const int32_t status =
        job.converters.back()->Initialize(object, job.inRate, job.options.outputRate);
    object->Release();
    // The server's own failures are failures; rates the core refuses are the request's.
    if (status == CHostChannel::kServerFailed || status == CHostChannel::kServerMismatch ||
        status == CHostChannel::kServerNotDirect)
      return Fail(job, std::string("the server cannot convert: ") + CHostChannel::toString(status));
    if (status != 0)
      return Refuse(job, CConversionSteps::CannotConvert(job.inRate, job.options.outputRate,
                                                         CHostChannel::toString(status)));
  }
  return true;
}

bool ConversionFailed(Job& job, int32_t status) {
  return Fail(job, std::string("conversion failed: ") + CHostChannel::toString(status));
}

// Writes what every channel has produced, interleaved.
bool WriteOutputs(Job& job, std::vector<std::vector<float>>& outputs,
                  std::vector<float>& interleaved) {
  int64_t n = 0;
  if (!CConversionSteps::Interleave(outputs, &interleaved, &n, &job.error)) return false;
  return n == 0 || job.writer.Write(interleaved.data(), n, &job.error);
}

// Reads the file in chunks, each channel scrubbed and pumped through its
// object, and writes the outputs; then ends every channel.
bool Pump(Job& job) {
  const int64_t chunkFrames = CConversionSteps::ChunkFrames(job.inRate, job.options.outputRate);
  const auto chunk = static_cast<size_t>(chunkFrames);
  const auto channels = static_cast<size_t>(job.channels);
  std::vector<float> frames(chunk * channels);
  std::vector<float> input(chunk);
  std::vector<std::vector<float>> outputs(channels);
  std::vector<float> interleaved;
  std::string error;
  for (;;) {
    const int64_t got = job.reader.Read(frames.data(), chunkFrames, &error);
    if (got < 0) return Fail(job, error);
    if (got == 0) break;
    for (size_t c = 0; c < channels; ++c) {
      CConversionSteps::ScrubCounts counts;
      CConversionSteps::Scrub(frames.data() + c, channels, input.data(), static_cast<size_t>(got),
                              false, counts);
      job.replaced += counts.replaced;
      const int32_t status = job.converters[c]->Process(input.data(), got, outputs[c]);
      if (status != 0) return ConversionFailed(job, status);
    }
    if (!WriteOutputs(job, outputs, interleaved)) return false;
    job.framesRead += got;
  }
  for (size_t c = 0; c < channels; ++c) {
    const int32_t status = job.converters[c]->Finish(outputs[c]);
    if (status != 0) return ConversionFailed(job, status);
  }
  return WriteOutputs(job, outputs, interleaved);
}

// The output as long as the frames read imply, committed; the result.
bool Commit(Job& job) {
  std::string error;
  if (!CConversionSteps::CheckLength(job.writer.FramesWritten(), job.framesRead, job.inRate,
                                     job.options.outputRate, &error))
    return Fail(job, error);
  if (!job.writer.Commit(&error))
    return Fail(job, "'" + Narrow(job.options.outputPath) + "': " + error);
  CHostConverter::Result& r = job.result;
  r.inputRate = job.inRate;
  r.outputRate = job.options.outputRate;
  r.channels = job.channels;
  r.bits = job.reader.Codec().Bits();
  r.floatingPoint = job.reader.Codec().GetKind() == CSampleCodec::Kind::Float;
  r.inputFrames = job.framesRead;
  r.outputFrames = job.writer.FramesWritten();
  r.leadingZeros = job.converters[0]->Pump().LeadingZeros();
  r.alignmentError = job.converters[0]->Pump().AlignmentError();
  r.replacedSamples = job.replaced;
  r.clippedSamples = job.writer.ClippedSamples();
  return true;
}

}  // namespace

bool CHostConverter::CheckRates(int64_t in, int64_t out, std::string* pError) {
  return CConversionSteps::CheckRates(in, out, pError);
}

bool CHostConverter::Convert(const Options& options, Result* pResult, std::string* pError) {
  *pResult = Result{};
  Job job(options, *pResult, *pError);
  try {
    if (!CheckRequest(job) || !MakeChannels(job)) return false;
    std::string error;
    if (!job.writer.Open(options.outputPath, job.reader.Codec(), job.channels, options.outputRate,
                         job.reader.Extensible(), &error))
      return Fail(job, "'" + Narrow(options.outputPath) + "': " + error);
    return Pump(job) && Commit(job);
  } catch (const std::bad_alloc&) {
    return Fail(job, "out of memory");
  }
}
