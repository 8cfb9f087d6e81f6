#include "CommandLine.h"

#include "SoundFormat.h"

std::string CCommandLine::Usage() {
  return "usage: vqresample IN OUT --rate HZ [--format NAME] [--subtype NAME] [--quiet | --progress]\n"
         "       vqresample [--demo [FOLDER]]\n"
         "\n"
         "Converts the audio file IN to HZ samples per second and writes OUT in the same\n"
         "container and sample format unless told otherwise. Every channel is converted\n"
         "separately; the result starts at the input's time zero and holds\n"
         "ceil(frames * HZ / input rate) frames. Integer formats clip, never wrap.\n"
         "Without a file, or with --demo, converts a built-in tone and sweep from 44100 Hz\n"
         "to 48000 Hz into FOLDER (default ./vqresample-demo) with a quality summary.\n"
         "\n"
         "  -r, --rate HZ       output rate, " + std::to_string(CFileConverter::kMinRate) + " to " +
         std::to_string(CFileConverter::kMaxRate) + " Hz, at most " +
         std::to_string(CFileConverter::kMaxRatio) + " times the input rate either way\n"
         "  -f, --format NAME   container: " + CSoundFormat::ContainerNames() + "\n"
         "  -s, --subtype NAME  sample format: " + CSoundFormat::SubtypeNames() + "\n"
         "  -q, --quiet         no progress bar, no summary line\n"
         "      --progress      a progress bar even when stderr is no terminal or the file is short\n"
         "  -h, --help          this text\n"
         "\n"
         "Exit status: 0 success, 1 conversion failure, 2 bad command line.\n";
}

bool CCommandLine::ParseRate(const std::string& text, int32_t* pRate, std::string* pError) {
  long long value = 0;
  bool ok = !text.empty() && text.size() <= 12;
  for (char c : text) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    // Saturate: the range check below refuses it, and the sum never overflows.
    if (value <= CFileConverter::kMaxRate) value = value * 10 + (c - '0');
  }
  if (!ok) {
    *pError = "invalid rate '" + text + "': give a whole number of samples per second";
    return false;
  }
  if (value < CFileConverter::kMinRate || value > CFileConverter::kMaxRate) {
    *pError = "unsupported rate " + text + " Hz: the range is " +
              std::to_string(CFileConverter::kMinRate) + " to " +
              std::to_string(CFileConverter::kMaxRate) + " Hz";
    return false;
  }
  *pRate = static_cast<int32_t>(value);
  return true;
}

bool CCommandLine::Parse(const std::vector<std::string>& args, std::string* pError) {
  std::vector<std::string> files;
  bool demo = false;
  bool haveRate = false;
  bool progress = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inlineValue = true;
      }
    }
    auto takeValue = [&](const char* what) -> bool {
      if (inlineValue) return true;
      if (i + 1 >= args.size()) {
        *pError = std::string("missing ") + what + " after " + arg;
        return false;
      }
      value = args[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      action = Action::Help;
      return true;
    } else if (arg == "-r" || arg == "--rate") {
      if (!takeValue("rate") || !ParseRate(value, &options.outputRate, pError)) return false;
      haveRate = true;
    } else if (arg == "-f" || arg == "--format") {
      if (!takeValue("format name")) return false;
      options.container = CSoundFormat::ParseContainer(value);
      if (options.container == 0) {
        *pError = "unknown format '" + value + "' (known: " + CSoundFormat::ContainerNames() + ")";
        return false;
      }
    } else if (arg == "-s" || arg == "--subtype") {
      if (!takeValue("subtype name")) return false;
      options.subtype = CSoundFormat::ParseSubtype(value);
      if (options.subtype == 0) {
        *pError = "unknown subtype '" + value + "' (known: " + CSoundFormat::SubtypeNames() + ")";
        return false;
      }
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "--progress") {
      progress = true;
    } else if (arg == "--demo") {
      demo = true;
      if (inlineValue) {
        demoFolder = value;
      } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        demoFolder = args[++i];
      }
    } else if (inlineValue || (arg.size() > 1 && arg[0] == '-')) {
      *pError = "unknown option '" + args[i] + "'";
      return false;
    } else {
      files.push_back(arg);
    }
  }
  if (quiet && progress) {
    *pError = "--quiet and --progress exclude each other";
    return false;
  }
  options.progress = quiet ? CFileConverter::Progress::Off
                           : (progress ? CFileConverter::Progress::On : CFileConverter::Progress::Auto);
  if (demo || files.empty()) {
    if (!files.empty() || haveRate || options.container != 0 || options.subtype != 0) {
      *pError = demo ? "--demo takes only a folder" : "missing input and output file";
      return false;
    }
    action = Action::Demo;
    return true;
  }
  if (files.size() != 2) {
    *pError = files.size() == 1 ? "missing output file" : "too many file names";
    return false;
  }
  if (!haveRate) {
    *pError = "missing --rate";
    return false;
  }
  action = Action::Convert;
  options.inputPath = files[0];
  options.outputPath = files[1];
  return true;
}
