#include "SoundFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "SoundFormat.h"
#include "TemporaryFiles.h"

namespace {

constexpr uint64_t kDitherSeed = 0x9E3779B97F4A7C15ull;

// Uniform in [0, 1) from a 64-bit state (splitmix64).
double Uniform(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace

CSoundFileWriter::~CSoundFileWriter() {
  Abandon();
}

bool CSoundFileWriter::IsPipe(const std::string& path) {
  struct stat st = {};
  if (path == "-") {
    if (fstat(STDOUT_FILENO, &st) != 0) return true;
  } else if (stat(path.c_str(), &st) != 0) {
    return false;
  }
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool CSoundFileWriter::Open(const std::string& path, int format, int nofChannels, int sampleRate,
                            std::string* pError) {
  Abandon();
  finalPath = path;
  channels = nofChannels;
  integerBits = CSoundFormat::IntegerBits(format);
  clipFloats = integerBits == 0 && !CSoundFormat::IsFloatingPoint(format);
  dither = false;
  ditherState = kDitherSeed;
  framesWritten = 0;
  clippedSamples = 0;

  struct stat st = {};
  const bool exists = path != "-" && stat(path.c_str(), &st) == 0;
  if (path == "-") {
    fd = STDOUT_FILENO;
    ownFd = false;
  } else if (exists && S_ISDIR(st.st_mode)) {
    *pError = "the output '" + path + "' is a folder";
    return false;
  } else if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or socket: written in place, never replaced.
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      *pError = "cannot open the output '" + path + "': " + std::strerror(errno);
      return false;
    }
    ownFd = true;
  } else {
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".vqtmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) {
      *pError = "cannot create a file in '" + folder.string() + "': " + std::strerror(errno);
      return false;
    }
    ownFd = true;
    tempPath = name.data();
    tempSlot = CTemporaryFiles::Add(tempPath);
    // mkstemp makes the file private; give it the mode a new file normally gets.
    const mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);  // on failure the file just stays private
  }

  SF_INFO info = {};
  info.format = format;
  info.channels = nofChannels;
  info.samplerate = sampleRate;
  file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    const bool pipe = IsPipe(path);
    *pError = "cannot write a " + CSoundFormat::ContainerName(format) + "/" +
              CSoundFormat::SubtypeName(format) + " file at " + std::to_string(sampleRate) + " Hz" +
              (pipe ? " to a pipe" : "") + ": " + sf_strerror(nullptr);
    if (pipe) *pError += " (au, flac, ogg and raw can be streamed)";
    Abandon();
    return false;
  }
  // A PEAK chunk carries a time stamp: the same samples would not give the same bytes.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (clipFloats) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool CSoundFileWriter::EnableDither() {
  if (integerBits == 0 || integerBits > 16) return false;
  dither = true;
  return true;
}

void CSoundFileWriter::SetString(int type, const char* value) {
  if (file != nullptr && value != nullptr) sf_set_string(file, type, value);
}

// Samples as left-justified 32-bit integers of integerBits width: rounded
// to the nearest code of that width (after dither, if asked) and clipped to
// its range. libsndfile keeps the top bits exactly, and reads codes back as
// code / 2^(bits-1).
void CSoundFileWriter::ToIntegers(const float* in, size_t n) {
  const double scale = static_cast<double>(int64_t{1} << (integerBits - 1));
  const double top = scale - 1.0;
  const int64_t unit = int64_t{1} << (32 - integerBits);
  for (size_t i = 0; i < n; ++i) {
    double d = static_cast<double>(in[i]) * scale;
    if (dither) d += Uniform(&ditherState) + Uniform(&ditherState) - 1.0;
    d = std::nearbyint(d);
    double code;
    if (d > top) {
      code = top;
      ++clippedSamples;
    } else if (d < -scale) {
      code = -scale;
      ++clippedSamples;
    } else {
      code = d == d ? d : 0.0;  // NaN becomes 0
    }
    intBuffer[i] = static_cast<int32_t>(static_cast<int64_t>(code) * unit);
  }
}

bool CSoundFileWriter::Write(const float* pFrames, int64_t frames, std::string* pError) {
  if (file == nullptr) {
    *pError = "output is not open";
    return false;
  }
  if (frames <= 0) return true;
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  sf_count_t written;
  if (integerBits != 0) {
    intBuffer.resize(n);
    ToIntegers(pFrames, n);
    written = sf_writef_int(file, intBuffer.data(), frames);
  } else if (clipFloats) {
    floatBuffer.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const float v = pFrames[i];
      if (v > 1.0f || v < -1.0f) ++clippedSamples;
      floatBuffer[i] = !(v == v) ? 0.0f : (v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v));
    }
    written = sf_writef_float(file, floatBuffer.data(), frames);
  } else {
    written = sf_writef_float(file, pFrames, frames);
  }
  if (written != frames) {
    *pError = "write error in '" + finalPath + "': " + sf_strerror(file);
    return false;
  }
  framesWritten += frames;
  return true;
}

bool CSoundFileWriter::CloseFile(std::string* pError, bool finish) {
  bool ok = true;
  if (file != nullptr) {
    const int status = sf_close(file);
    file = nullptr;
    if (status != 0) {
      *pError = std::string("cannot finish the output file: ") + sf_error_number(status);
      ok = false;
    }
  }
  if (ok && finish && finisher && fd >= 0 && !tempPath.empty()) ok = finisher(fd, pError);
  if (fd >= 0) {
    // Only a file of our own is synced; devices and pipes may not support it.
    if (ok && !tempPath.empty() && fsync(fd) != 0) {
      *pError = std::string("cannot write the output file: ") + std::strerror(errno);
      ok = false;
    }
    if (ownFd && close(fd) != 0 && ok) {
      *pError = std::string("cannot write the output file: ") + std::strerror(errno);
      ok = false;
    }
    fd = -1;
    ownFd = false;
  }
  return ok;
}

bool CSoundFileWriter::Commit(std::string* pError) {
  if (file == nullptr) {
    *pError = "output is not open";
    return false;
  }
  if (!CloseFile(pError, true)) {
    Abandon();
    return false;
  }
  if (tempPath.empty()) return true;  // written in place
  struct stat st = {};
  if (stat(finalPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *pError = "the output '" + finalPath + "' is no longer a regular file; it is left as it is";
    Abandon();
    return false;
  }
  if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
    *pError = "cannot move the result to '" + finalPath + "': " + std::strerror(errno);
    Abandon();
    return false;
  }
  CTemporaryFiles::Remove(tempSlot);
  tempSlot = -1;
  tempPath.clear();
  return true;
}

void CSoundFileWriter::Abandon() {
  std::string ignored;
  CloseFile(&ignored);
  if (!tempPath.empty()) std::remove(tempPath.c_str());
  CTemporaryFiles::Remove(tempSlot);
  tempSlot = -1;
  tempPath.clear();
  finisher = nullptr;
}
