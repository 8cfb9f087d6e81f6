#include "CommandLine.h"

#include <sndfile.h>

#include "SoundFormat.h"

#ifndef VQRESAMPLE_VERSION
#define VQRESAMPLE_VERSION "unknown"
#endif

namespace {

struct ValueOption {
  const char* shortName;
  const char* longName;
  const char* what;  // for "missing ... after"
};

constexpr ValueOption kValueOptions[] = {
    {"-r", "--rate", "rate"},
    {"-o", "--output-dir", "folder"},
    {"-f", "--format", "format name"},
    {"-s", "--subtype", "subtype name"},
    {"", "--input-format", "format name"},
    {"", "--input-rate", "rate"},
    {"", "--input-channels", "channel count"},
    {"", "--input-subtype", "subtype name"},
    {"", "--input-endian", "byte order"},
};

const ValueOption* FindValueOption(const std::string& arg) {
  for (const ValueOption& o : kValueOptions)
    if (arg == o.longName || (o.shortName[0] != '\0' && arg == o.shortName)) return &o;
  return nullptr;
}

constexpr int kMaxChannels = 1024;

}  // namespace

std::string CCommandLine::Version() {
  return std::string("vqresample ") + VQRESAMPLE_VERSION + "\n";
}

std::string CCommandLine::Usage() {
  return "usage: vqresample IN OUT --rate HZ [OPTION...]\n"
         "       vqresample --rate HZ --output-dir DIR [OPTION...] FILE...\n"
         "       vqresample --demo [DIR]\n"
         "\n"
         "Converts the audio file IN to HZ samples per second and writes OUT. Every\n"
         "channel is converted separately; output sample j stands for input instant\n"
         "j x (input rate) / HZ exactly, from the input's time zero, and the result holds\n"
         "ceil(frames x HZ / input rate) frames. Equal rates copy the samples bit for bit.\n"
         "Integer formats clip, never wrap; clipped samples are counted on stderr, and so\n"
         "are non-finite input samples (read as 0) and float samples beyond full scale.\n"
         "\n"
         "OUT's container is --format, else the one its extension names (.wav .flac\n"
         ".aiff .aif .aifc .caf .w64 .rf64 .ogg .oga .opus .au .snd .mp3), else IN's;\n"
         "the sample format is --subtype, else IN's or the nearest the container takes.\n"
         "WAV that would pass 4 GiB is written as RF64; other containers with 32-bit\n"
         "sizes refuse such a length before anything is written.\n"
         "\n"
         "IN may be - for the standard input (read to its end first, so every container\n"
         "works from a pipe); OUT may be - for the standard output. Down a pipe, au, flac,\n"
         "ogg, mp3 and raw stream, and wav, rf64, w64, aiff and caf with fixed-width\n"
         "samples are sent with their final length in the header.\n"
         "A regular OUT is written through a temporary file that replaces it only on\n"
         "success, with the replaced file's mode and owner; an OUT the user may not write\n"
         "is refused; an existing device or FIFO is written in place.\n"
         "IN must hold every frame its header declares, and must not change while read.\n"
         "With --output-dir, every FILE is converted into DIR under its own name, in\n"
         "parallel; a failed file does not stop the others.\n"
         "\n"
         "Metadata goes along on every path, positions moved to HZ (nearest sample,\n"
         "halves up): tags, bext, cue points and labels, loops, cart, acid, the channel\n"
         "mask exactly (a WAV OUT takes the extensible header for it), FLAC comments and\n"
         "pictures; other chunks (iXML, ...) only at equal rates. A pipe carries what a\n"
         "file does, but FLAC comments beyond the ten common tags and pictures go into the\n"
         "finished file, and a > redirection takes neither those nor a mask no speaker\n"
         "map says. What OUT cannot hold is named on stderr as dropped (a warning: the\n"
         "run still succeeds).\n"
         "\n"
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
         "                        whose positions advance in single precision; it converts\n"
         "                        equal rates too\n"
         "  -n, --no-clobber      never replace an existing OUT\n"
         "      --accept-short-input\n"
         "                        convert what a truncated or damaged IN holds, with a warning\n"
         "      --input-format raw --input-subtype NAME --input-channels N --input-rate HZ\n"
         "      [--input-endian little|big]\n"
         "                        IN holds headerless samples, as described (a file without\n"
         "                        a known header is refused otherwise)\n"
         "  -q, --quiet           no progress bar, no summary line\n"
         "      --progress        a progress bar even when stderr is no terminal or the file is "
         "short\n"
         "      --demo [DIR]      the demo (DIR itself is created, not its parents)\n"
         "  -h, --help            this text\n"
         "  -V, --version         the version\n"
         "\n"
         "Exit status: 0 success; 1 the conversion failed (an input that cannot be read, is\n"
         "truncated or changes, an output that cannot be written, a full disk, out of\n"
         "memory; in a batch: any file failed); 2 the request cannot be met, found before\n"
         "any sample is read (command line, rates, formats and subtypes that cannot be\n"
         "written, a container too small for the result). A failure leaves OUT as it was.\n"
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

bool CCommandLine::ParseInputOption(const std::string& arg, const std::string& value, Seen* pSeen,
                                    std::string* pError) {
  CSoundFileReader::Raw& raw = options.raw;
  pSeen->inputDetails = pSeen->inputDetails || arg != "--input-format";
  if (arg == "--input-format") {
    if (value != "raw") {
      *pError = "--input-format takes only 'raw': every other format is known by its header";
      return false;
    }
    pSeen->rawInput = true;
  } else if (arg == "--input-rate") {
    int32_t rate = 0;
    if (!ParseRate(value, &rate, pError)) return false;
    raw.sampleRate = rate;
  } else if (arg == "--input-channels") {
    int32_t n = 0;
    std::string ignored;
    if (!ParseRate(value, &n, &ignored) || n > kMaxChannels) {
      *pError = "invalid channel count '" + value + "': 1 to " + std::to_string(kMaxChannels);
      return false;
    }
    raw.channels = n;
  } else if (arg == "--input-subtype") {
    raw.subtype = CSoundFormat::ParseSubtype(value);
    if (raw.subtype == 0) {
      *pError = "unknown subtype '" + value + "' (known: " + CSoundFormat::SubtypeNames() + ")";
      return false;
    }
  } else if (value == "little" || value == "big") {  // --input-endian
    raw.endian = value == "little" ? SF_ENDIAN_LITTLE : SF_ENDIAN_BIG;
  } else {
    *pError = "invalid byte order '" + value + "': little or big";
    return false;
  }
  return true;
}

bool CCommandLine::ParseOption(const std::string& arg, const std::string& value, Seen* pSeen,
                               std::string* pError) {
  if (arg == "-r" || arg == "--rate") {
    if (!ParseRate(value, &options.outputRate, pError)) return false;
    pSeen->rate = true;
  } else if (arg == "-o" || arg == "--output-dir") {
    if (value.empty()) {
      *pError = "empty folder name after " + arg;
      return false;
    }
    outputFolder = value;
    pSeen->folder = true;
  } else if (arg == "-f" || arg == "--format") {
    options.container = CSoundFormat::ParseContainer(value);
    if (options.container == 0) {
      *pError = "unknown format '" + value + "' (known: " + CSoundFormat::ContainerNames() + ")";
      return false;
    }
  } else if (arg == "-s" || arg == "--subtype") {
    options.subtype = CSoundFormat::ParseSubtype(value);
    if (options.subtype == 0) {
      *pError = "unknown subtype '" + value + "' (known: " + CSoundFormat::SubtypeNames() + ")";
      return false;
    }
  } else if (arg.rfind("--input-", 0) == 0) {
    return ParseInputOption(arg, value, pSeen, pError);
  } else if (arg == "-h" || arg == "--help") {
    action = Action::Help;
    pSeen->done = true;
  } else if (arg == "-V" || arg == "--version") {
    action = Action::Version;
    pSeen->done = true;
  } else if (arg == "-d" || arg == "--dither") {
    options.dither = true;
  } else if (arg == "--stream") {
    options.stream = true;
  } else if (arg == "-n" || arg == "--no-clobber") {
    options.noClobber = true;
  } else if (arg == "--accept-short-input") {
    options.acceptShortInput = true;
  } else if (arg == "-q" || arg == "--quiet") {
    quiet = true;
  } else if (arg == "--progress") {
    pSeen->progress = true;
  } else {
    *pError = "unknown option '" + arg + "'";
    return false;
  }
  return true;
}

bool CCommandLine::ParseArgument(const std::vector<std::string>& args, size_t* pIndex, Seen* pSeen,
                                 std::string* pError) {
  size_t& i = *pIndex;
  std::string arg = args[i];
  if (pSeen->literal || arg == "-" || arg.empty() || arg[0] != '-') {
    pSeen->files.push_back(arg);
    return true;
  }
  if (arg == "--") {
    pSeen->literal = true;
    return true;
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
  if (arg == "--demo") {
    // Its folder is optional.
    pSeen->demo = true;
    if (inlineValue)
      demoFolder = value;
    else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-')
      demoFolder = args[++i];
    return true;
  }
  if (const ValueOption* o = FindValueOption(arg)) {
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        *pError = std::string("missing ") + o->what + " after " + arg;
        return false;
      }
      value = args[++i];
    }
  } else if (inlineValue) {
    *pError = "option " + arg + " takes no value";
    return false;
  }
  return ParseOption(arg, value, pSeen, pError);
}

bool CCommandLine::CompleteDemo(const Seen& seen, std::string* pError) {
  if (!seen.files.empty() || seen.rate || seen.folder || options.container != 0 ||
      options.subtype != 0 || options.dither || options.stream || options.noClobber ||
      options.acceptShortInput || seen.rawInput || seen.inputDetails) {
    *pError = "--demo takes only a folder";
    return false;
  }
  action = Action::Demo;
  return true;
}

bool CCommandLine::CompleteBatch(const Seen& seen, std::string* pError) {
  if (seen.files.empty()) {
    *pError = "no input files for --output-dir";
    return false;
  }
  for (const std::string& f : seen.files) {
    if (f == "-" || f.empty()) {
      *pError =
          f.empty() ? "empty input file name" : "the standard input cannot be part of a batch";
      return false;
    }
  }
  if (!seen.rate) {
    *pError = "missing --rate";
    return false;
  }
  action = Action::Batch;
  inputs = seen.files;
  return true;
}

bool CCommandLine::CompleteConvert(const Seen& seen, std::string* pError) {
  const auto& files = seen.files;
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
  if (!seen.rate) {
    *pError = "missing --rate";
    return false;
  }
  action = Action::Convert;
  options.inputPath = files[0];
  options.outputPath = files[1];
  return true;
}

bool CCommandLine::CheckRawInput(const Seen& seen, std::string* pError) const {
  const CSoundFileReader::Raw& raw = options.raw;
  if (!seen.rawInput && seen.inputDetails) {
    *pError =
        "--input-subtype, --input-channels, --input-rate and --input-endian describe "
        "headerless samples: add --input-format raw";
    return false;
  }
  if (seen.rawInput && (raw.subtype == 0 || raw.channels == 0 || raw.sampleRate == 0)) {
    *pError = "--input-format raw needs --input-subtype, --input-channels and --input-rate";
    return false;
  }
  return true;
}

bool CCommandLine::Complete(const Seen& seen, std::string* pError) {
  if (quiet && seen.progress) {
    *pError = "--quiet and --progress exclude each other";
    return false;
  }
  options.progress =
      quiet ? CFileConverter::Progress::Off
            : (seen.progress ? CFileConverter::Progress::On : CFileConverter::Progress::Auto);
  if (seen.demo) return CompleteDemo(seen, pError);
  if (!CheckRawInput(seen, pError)) return false;
  return seen.folder ? CompleteBatch(seen, pError) : CompleteConvert(seen, pError);
}

bool CCommandLine::Parse(const std::vector<std::string>& args, std::string* pError) {
  action = Action::Usage;
  if (args.empty()) return true;
  Seen seen;
  for (size_t i = 0; i < args.size() && !seen.done; ++i)
    if (!ParseArgument(args, &i, &seen, pError)) return false;
  return seen.done || Complete(seen, pError);
}
