#include "CommandLine.h"

#include "SoundFormat.h"

#ifndef VQRESAMPLE_VERSION
#define VQRESAMPLE_VERSION "unknown"
#endif

std::string CCommandLine::Version() {
  return std::string("vqresample ") + VQRESAMPLE_VERSION + "\n";
}

std::string CCommandLine::Usage() {
  return "usage: vqresample IN OUT --rate HZ [OPTION...]\n"
         "       vqresample --rate HZ --output-dir DIR [OPTION...] FILE...\n"
         "       vqresample --demo [DIR]\n"
         "\n"
         "Converts the audio file IN to HZ samples per second and writes OUT in the same\n"
         "container and sample format unless told otherwise. Every channel is converted\n"
         "separately; output sample j stands for input instant j x (input rate) / HZ\n"
         "exactly, from the input's time zero, and the result holds\n"
         "ceil(frames x HZ / input rate) frames. Equal rates copy the samples. Integer\n"
         "formats clip, never wrap; clipped samples are counted on stderr.\n"
         "IN may be - for the standard input; OUT may be - for the standard output\n"
         "(au unless the format streams, or --format says otherwise). OUT is written\n"
         "through a temporary file that replaces it only on success; an existing device\n"
         "or FIFO is written in place. With --output-dir, every FILE is converted into\n"
         "DIR under its own name, in parallel; a failed file does not stop the others.\n"
         "Metadata goes along, positions moved to HZ (nearest sample, halves up): tags,\n"
         "bext, cue points and labels, loops, cart, acid, the channel mask exactly, FLAC\n"
         "comments and pictures; other chunks (iXML, ...) only at equal rates. What the\n"
         "output's container cannot hold is named on stderr as dropped.\n"
         "--demo converts a built-in tone and sweep from 44100 Hz to 48000 Hz into DIR\n"
         "(default ./vqresample-demo) with a quality summary and two PNG plots.\n"
         "\n"
         "  -r, --rate HZ         output rate, " +
         std::to_string(CFileConverter::kMinRate) + " to " +
         std::to_string(CFileConverter::kMaxRate) + " Hz, at most " +
         std::to_string(CFileConverter::kMaxRatio) +
         " times the input rate either way\n"
         "  -o, --output-dir DIR  batch: convert every FILE into the existing folder DIR\n"
         "  -f, --format NAME     container: " +
         CSoundFormat::ContainerNames() +
         "\n"
         "  -s, --subtype NAME    sample format: " +
         CSoundFormat::SubtypeNames() +
         "\n"
         "  -d, --dither          TPDF dither (fixed seed) for integer output of 16 bits or fewer\n"
         "      --stream          the streaming engine's timing (the COM resampler's output),\n"
         "                        whose positions advance in single precision\n"
         "  -q, --quiet           no progress bar, no summary line\n"
         "      --progress        a progress bar even when stderr is no terminal or the file is "
         "short\n"
         "      --demo [DIR]      the demo (DIR itself is created, not its parents)\n"
         "  -h, --help            this text\n"
         "  -V, --version         the version\n"
         "\n"
         "Exit status: 0 success, 1 conversion failure (in a batch: any file failed),\n"
         "2 bad command line (including rates and formats that cannot be converted).\n"
         "INT, TERM and HUP remove the temporary files before the process ends.\n";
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
  if (args.empty()) {
    action = Action::Usage;
    return true;
  }
  std::vector<std::string> files;
  bool demo = false;
  bool haveRate = false;
  bool progress = false;
  bool haveFolder = false;
  bool literal = false;  // after "--" every argument is a file name
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (literal || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      literal = true;
      continue;
    }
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
    auto noValue = [&]() -> bool {
      if (!inlineValue) return true;
      *pError = "option " + arg + " takes no value";
      return false;
    };
    if (arg == "-h" || arg == "--help") {
      action = Action::Help;
      return true;
    } else if (arg == "-V" || arg == "--version") {
      action = Action::Version;
      return true;
    } else if (arg == "-r" || arg == "--rate") {
      if (!takeValue("rate") || !ParseRate(value, &options.outputRate, pError)) return false;
      haveRate = true;
    } else if (arg == "-o" || arg == "--output-dir") {
      if (!takeValue("folder")) return false;
      if (value.empty()) {
        *pError = "empty folder name after " + arg;
        return false;
      }
      outputFolder = value;
      haveFolder = true;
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
    } else if (arg == "-d" || arg == "--dither") {
      if (!noValue()) return false;
      options.dither = true;
    } else if (arg == "--stream") {
      if (!noValue()) return false;
      options.stream = true;
    } else if (arg == "-q" || arg == "--quiet") {
      if (!noValue()) return false;
      quiet = true;
    } else if (arg == "--progress") {
      if (!noValue()) return false;
      progress = true;
    } else if (arg == "--demo") {
      demo = true;
      if (inlineValue) {
        demoFolder = value;
      } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        demoFolder = args[++i];
      }
    } else {
      *pError = "unknown option '" + args[i] + "'";
      return false;
    }
  }
  if (quiet && progress) {
    *pError = "--quiet and --progress exclude each other";
    return false;
  }
  options.progress =
      quiet ? CFileConverter::Progress::Off
            : (progress ? CFileConverter::Progress::On : CFileConverter::Progress::Auto);
  if (demo) {
    if (!files.empty() || haveRate || haveFolder || options.container != 0 ||
        options.subtype != 0 || options.dither || options.stream) {
      *pError = "--demo takes only a folder";
      return false;
    }
    action = Action::Demo;
    return true;
  }
  if (haveFolder) {
    if (files.empty()) {
      *pError = "no input files for --output-dir";
      return false;
    }
    for (const std::string& f : files) {
      if (f == "-" || f.empty()) {
        *pError =
            f.empty() ? "empty input file name" : "the standard input cannot be part of a batch";
        return false;
      }
    }
    if (!haveRate) {
      *pError = "missing --rate";
      return false;
    }
    action = Action::Batch;
    inputs = files;
    return true;
  }
  if (files.size() != 2) {
    *pError = files.empty() ? "missing input and output file"
                            : (files.size() == 1
                                   ? "missing output file"
                                   : "too many file names (use --output-dir for several files)");
    return false;
  }
  if (files[0].empty() || files[1].empty()) {
    *pError = files[0].empty() ? "empty input file name" : "empty output file name";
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
