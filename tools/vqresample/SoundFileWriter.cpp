#include "SoundFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "SoundFormat.h"

namespace {

// A sample as a left-justified 32-bit integer of `bits` width: rounded to
// the nearest code of that width and clipped to its range. libsndfile keeps
// the top bits exactly, and reads codes back as code / 2^(bits-1).
void ToLeftJustified(const float* in, size_t n, int bits, int32_t* out) {
  const double scale = static_cast<double>(int64_t{1} << (bits - 1));
  const double top = scale - 1.0;
  const int64_t unit = int64_t{1} << (32 - bits);
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(in[i]) * scale;
    // NaN fails every comparison and becomes 0.
    const double code = d >= top ? top : (d <= -scale ? -scale : (d == d ? std::nearbyint(d) : 0.0));
    out[i] = static_cast<int32_t>(static_cast<int64_t>(code) * unit);
  }
}

}  // namespace

CSoundFileWriter::~CSoundFileWriter() { Abandon(); }

bool CSoundFileWriter::Open(const std::string& path, int format, int nofChannels,
                            int sampleRate, std::string* pError) {
  Abandon();
  finalPath = path;
  channels = nofChannels;
  integerBits = CSoundFormat::IntegerBits(format);
  clipFloats = integerBits == 0 && !CSoundFormat::IsFloatingPoint(format);
  framesWritten = 0;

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
  tempPath = name.data();
  // mkstemp makes the file private; give it the mode a new file normally gets.
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);  // on failure the file just stays private

  SF_INFO info = {};
  info.format = format;
  info.channels = nofChannels;
  info.samplerate = sampleRate;
  file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    *pError = "cannot write a " + CSoundFormat::ContainerName(format) + "/" +
              CSoundFormat::SubtypeName(format) + " file at " + std::to_string(sampleRate) +
              " Hz: " + sf_strerror(nullptr);
    Abandon();
    return false;
  }
  if (clipFloats) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

void CSoundFileWriter::SetString(int type, const char* value) {
  if (file != nullptr && value != nullptr) sf_set_string(file, type, value);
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
    ToLeftJustified(pFrames, n, integerBits, intBuffer.data());
    written = sf_writef_int(file, intBuffer.data(), frames);
  } else if (clipFloats) {
    floatBuffer.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const float v = pFrames[i];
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

bool CSoundFileWriter::CloseFile(std::string* pError) {
  bool ok = true;
  if (file != nullptr) {
    const int status = sf_close(file);
    file = nullptr;
    if (status != 0) {
      *pError = std::string("cannot finish the output file: ") + sf_error_number(status);
      ok = false;
    }
  }
  if (fd >= 0) {
    if (ok && fsync(fd) != 0) {
      *pError = std::string("cannot write the output file: ") + std::strerror(errno);
      ok = false;
    }
    if (close(fd) != 0 && ok) {
      *pError = std::string("cannot write the output file: ") + std::strerror(errno);
      ok = false;
    }
    fd = -1;
  }
  return ok;
}

bool CSoundFileWriter::Commit(std::string* pError) {
  if (tempPath.empty()) {
    *pError = "output is not open";
    return false;
  }
  if (!CloseFile(pError)) {
    Abandon();
    return false;
  }
  if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
    *pError = "cannot move the result to '" + finalPath + "': " + std::strerror(errno);
    Abandon();
    return false;
  }
  tempPath.clear();
  return true;
}

void CSoundFileWriter::Abandon() {
  std::string ignored;
  CloseFile(&ignored);
  if (!tempPath.empty()) std::remove(tempPath.c_str());
  tempPath.clear();
}
