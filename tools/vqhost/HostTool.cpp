#include "HostTool.h"

#include <windows.h>
#include <objbase.h>

#include <new>
#include <utility>

#include "HostConverter.h"
#include "vqVersion.h"

namespace {

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// As vqresample: decimal digits only, within the converter's range.
bool ParseRate(const std::wstring& text, int32_t* pRate, std::string* pError) {
  long long value = 0;
  bool ok = !text.empty() && text.size() <= 12;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      ok = false;
      break;
    }
    if (value <= CHostConverter::kMaxRate) value = value * 10 + (c - L'0');
  }
  if (!ok) {
    *pError = "invalid rate '" + Narrow(text) + "': give a whole number of samples per second";
    return false;
  }
  if (value < CHostConverter::kMinRate || value > CHostConverter::kMaxRate) {
    *pError = "unsupported rate " + Narrow(text) + " Hz: the range is " +
              std::to_string(CHostConverter::kMinRate) + " to " +
              std::to_string(CHostConverter::kMaxRate) + " Hz";
    return false;
  }
  *pRate = static_cast<int32_t>(value);
  return true;
}

class CComApartment {
 public:
  CComApartment() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~CComApartment() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  HRESULT hr;
};

}  // namespace

std::string CHostTool::Usage() {
  return "usage: vqhost IN.wav OUT.wav --rate HZ [--quiet]\n"
         "\n"
         "Converts the WAVE file IN to HZ samples per second through the registered\n"
         "doZororaviv server (one DOZororaviv.VQAbitraryResampler per channel, fed\n"
         "through its _DoBlock method) and writes OUT in the same sample format. The\n"
         "result starts at the input's time zero and holds ceil(frames * HZ / input\n"
         "rate) frames, exactly as 'vqresample --stream' computes it. Integer formats\n"
         "clip, never wrap; clipped samples are counted on stderr. Reads and writes PCM\n"
         "of 8, 16, 24 or 32 bits and 32- or 64-bit float.\n"
         "\n"
         "  -r, --rate HZ   output rate, 1 to 10000000 Hz, at most 1024 times the input rate "
         "either way\n"
         "  -q, --quiet     no summary line\n"
         "  -h, --help      this text\n"
         "  -V, --version   the version\n"
         "\n"
         "Exit status: 0 success, 1 conversion failure, 2 bad command line (including\n"
         "rates that cannot be converted).\n";
}

namespace {

// What the command line asks for: a conversion, or an answer printed at once.
struct Request {
  enum class Action { Convert, Help, Version, Usage } action = Action::Convert;
  std::string error;  // for Usage
  CHostConverter::Options options;
  bool quiet = false;
};

Request Refused(std::string message) {
  Request r;
  r.action = Request::Action::Usage;
  r.error = std::move(message);
  return r;
}

Request ParseArguments(const std::vector<std::wstring>& args) {
  Request request;
  std::vector<std::wstring> files;
  bool haveRate = false;
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    std::wstring arg = args[i], value;
    bool inlineValue = false;
    if (arg.rfind(L"--", 0) == 0) {
      const size_t eq = arg.find(L'=');
      if (eq != std::wstring::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inlineValue = true;
      }
    }
    if (arg == L"-h" || arg == L"--help") {
      request.action = Request::Action::Help;
      return request;
    } else if (arg == L"-V" || arg == L"--version") {
      if (inlineValue) return Refused("option " + Narrow(arg) + " takes no value");
      request.action = Request::Action::Version;
      return request;
    } else if (arg == L"-r" || arg == L"--rate") {
      if (!inlineValue) {
        if (i + 1 >= args.size()) return Refused("missing rate after " + Narrow(arg));
        value = args[++i];
      }
      if (!ParseRate(value, &request.options.outputRate, &error)) return Refused(error);
      haveRate = true;
    } else if (arg == L"-q" || arg == L"--quiet") {
      if (inlineValue) return Refused("option " + Narrow(arg) + " takes no value");
      request.quiet = true;
    } else if (inlineValue || (arg.size() > 1 && arg[0] == L'-')) {
      return Refused("unknown option '" + Narrow(args[i]) + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2)
    return Refused(files.empty()
                       ? "missing input and output file"
                       : (files.size() == 1 ? "missing output file" : "too many file names"));
  if (!haveRate) return Refused("missing --rate");
  request.options.inputPath = files[0];
  request.options.outputPath = files[1];
  return request;
}

// The warnings on stderr, and the summary line unless quiet.
void Report(const Request& request, const CHostConverter::Result& result, std::ostream& out,
            std::ostream& err) {
  const CHostConverter::Options& options = request.options;
  if (result.replacedSamples > 0)
    err << "vqhost: warning: " << result.replacedSamples << " non-finite input samples of '"
        << Narrow(options.inputPath) << "' were read as 0\n";
  if (result.clippedSamples > 0)
    err << "vqhost: warning: " << result.clippedSamples << " samples clipped in '"
        << Narrow(options.outputPath) << "'\n";
  if (request.quiet) return;
  out << Narrow(options.inputPath) << " (" << result.inputRate << " Hz, " << result.inputFrames
      << " frames) -> " << Narrow(options.outputPath) << " (" << result.outputRate << " Hz, "
      << result.outputFrames << " frames, " << result.channels << " channel"
      << (result.channels == 1 ? "" : "s") << ", " << (result.floatingPoint ? "float" : "pcm")
      << result.bits << ")\n";
}

}  // namespace

int CHostTool::Run(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
  try {
    const Request request = ParseArguments(args);
    switch (request.action) {
      case Request::Action::Help: out << Usage(); return kExitOk;
      case Request::Action::Version: out << "vqhost " << VQ_VERSION_STRING << "\n"; return kExitOk;
      case Request::Action::Usage:
        err << "vqhost: " << request.error << "\nTry 'vqhost --help'.\n";
        return kExitUsage;
      case Request::Action::Convert: break;
    }
    CComApartment apartment;
    if (FAILED(apartment.hr)) {
      err << "vqhost: cannot initialise COM\n";
      return kExitFailure;
    }
    CHostConverter::Result result;
    std::string error;
    if (!CHostConverter::Convert(request.options, &result, &error)) {
      err << "vqhost: " << error << "\n";
      return result.badRequest ? kExitUsage : kExitFailure;
    }
    Report(request, result, out, err);
    return kExitOk;
  } catch (const std::bad_alloc&) {
    err << "vqhost: out of memory\n";
    return kExitFailure;
  }
}
