#include "SoundFileReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "DeclaredLength.h"

namespace {

constexpr size_t kSpoolBlock = size_t{1} << 20;

template <typename T>
sf_count_t ReadFrames(SNDFILE* file, T* p, sf_count_t n) {
  if constexpr (std::is_same_v<T, float>)
    return sf_readf_float(file, p, n);
  else if constexpr (std::is_same_v<T, double>)
    return sf_readf_double(file, p, n);
  else
    return sf_readf_int(file, p, n);
}

// What libsndfile's refusal means, in the file's terms.
std::string OpenFailure(int error, bool raw) {
  switch (error) {
    case SF_ERR_MALFORMED_FILE: return "its header is damaged";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return "its samples are in an encoding that cannot be decoded";
    default:
      return raw ? "the samples do not fit the given --input-subtype, --input-channels and "
                   "--input-rate"
                 : "not a sound file of a known format (headerless samples need --input-format "
                   "raw with --input-subtype, --input-channels and --input-rate)";
  }
}

}  // namespace

CSoundFileReader::~CSoundFileReader() {
  Close();
}

void CSoundFileReader::Close() {
  if (file != nullptr) sf_close(file);
  file = nullptr;
  if (ownFd && fd >= 0) close(fd);
  fd = -1;
  ownFd = false;
  info = SF_INFO{};
  declared = -1;
  damage.clear();
  failure.clear();
}

// The standard input or a FIFO, copied to an unnamed file that vanishes
// with its descriptor.
bool CSoundFileReader::Spool(int from, std::string* pError) {
  const char* env = std::getenv("TMPDIR");
  const std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
  int to = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (to < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = folder + "/.vqresample-in-XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    to = mkostemp(path.data(), O_CLOEXEC);
    if (to >= 0) unlink(path.data());
  }
  if (to < 0) {
    *pError = "cannot keep " + name + " in a temporary file in '" + folder +
              "': " + std::strerror(errno) + " (TMPDIR names the folder)";
    return false;
  }
  std::vector<char> block(kSpoolBlock);
  for (;;) {
    const ssize_t n = read(from, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *pError = "cannot read " + name + ": " + std::strerror(errno);
      close(to);
      return false;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *pError = "cannot keep " + name + " in a temporary file in '" + folder +
                  "': " + std::strerror(w < 0 ? errno : ENOSPC) + " (TMPDIR names the folder)";
        close(to);
        return false;
      }
      done += w;
    }
  }
  if (lseek(to, 0, SEEK_SET) != 0) {
    *pError = "cannot read back " + name + ": " + std::strerror(errno);
    close(to);
    return false;
  }
  if (ownFd) close(fd);
  fd = to;
  ownFd = true;
  return true;
}

bool CSoundFileReader::OpenDescriptor(const std::string& path, std::string* pError) {
  if (path == "-") {
    fd = STDIN_FILENO;
    ownFd = false;
  } else {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      *pError = "cannot open input " + name + ": " + std::strerror(errno);
      return false;
    }
    ownFd = true;
  }
  struct stat st = {};
  if (fstat(fd, &st) != 0) {
    *pError = "cannot open input " + name + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *pError = "cannot open input " + name + ": it is a folder";
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && !Spool(fd, pError)) return false;
  return fstat(fd, &opened) == 0 || (*pError = "cannot open input " + name, false);
}

bool CSoundFileReader::Open(const std::string& path, std::string* pError, const Raw& raw) {
  Close();
  name = path == "-" ? std::string("the standard input") : "'" + path + "'";
  subject = path == "-" ? name : "input " + name;
  if (!OpenDescriptor(path, pError)) {
    Close();
    return false;
  }
  info = SF_INFO{};
  if (raw.subtype != 0) {
    info.format = SF_FORMAT_RAW | raw.subtype | raw.endian;
    info.channels = raw.channels;
    info.samplerate = raw.sampleRate;
  } else {
    const CDeclaredLength::Header header = CDeclaredLength::Read(fd);
    declared = header.frames;
    damage = header.damage;
  }
  // libsndfile closes the descriptor it is given when the open fails, even
  // when told not to: it gets a copy of its own, closed with the file.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  file = copy < 0 ? nullptr : sf_open_fd(copy, SFM_READ, &info, SF_TRUE);
  if (file == nullptr) {
    *pError = "cannot open input " + name + ": " + OpenFailure(sf_error(nullptr), raw.subtype != 0);
    Close();
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
    *pError = subject + " declares no usable channel count or sample rate";
    Close();
    return false;
  }
  if (!FramesKnown() && !CountFrames(pError)) {
    Close();
    return false;
  }
  return true;
}

// A stream whose header leaves the length open: decoded once to count.
bool CSoundFileReader::CountFrames(std::string* pError) {
  std::vector<float> block(4096 * static_cast<size_t>(info.channels));
  int64_t frames = 0;
  for (;;) {
    const int64_t n = Read(block.data(), 4096, pError);
    if (n < 0) return false;
    if (n == 0) break;
    frames += n;
  }
  if (sf_seek(file, 0, SEEK_SET) != 0) {
    *pError = "cannot read " + name + " a second time: its container does not allow it";
    return false;
  }
  info.frames = frames;
  return true;
}

bool CSoundFileReader::ReadFailed(std::string* pError) {
  const int error = sf_error(file);
  *pError = "cannot read " + name + ": " +
            (error == SF_ERR_SYSTEM && errno != 0 ? std::string(std::strerror(errno))
                                                  : std::string("its samples are damaged"));
  return false;
}

// Frames decoded before a failure are handed out first; the failure comes
// with the next read.
template <typename T>
int64_t CSoundFileReader::ReadSome(T* pFrames, int64_t maxFrames, std::string* pError) {
  if (file == nullptr) {
    *pError = "input is not open";
    return -1;
  }
  if (!failure.empty()) {
    *pError = failure;
    return -1;
  }
  errno = 0;
  const sf_count_t n = ReadFrames(file, pFrames, maxFrames);
  if (n < 0 || (n < maxFrames && sf_error(file) != SF_ERR_NO_ERROR)) {
    ReadFailed(&failure);
    if (n > 0) return n;
    *pError = failure;
    return -1;
  }
  return n;
}

int64_t CSoundFileReader::Read(float* pFrames, int64_t maxFrames, std::string* pError) {
  return ReadSome(pFrames, maxFrames, pError);
}

int64_t CSoundFileReader::Read(double* pFrames, int64_t maxFrames, std::string* pError) {
  return ReadSome(pFrames, maxFrames, pError);
}

int64_t CSoundFileReader::Read(int32_t* pFrames, int64_t maxFrames, std::string* pError) {
  return ReadSome(pFrames, maxFrames, pError);
}

bool CSoundFileReader::Unchanged(std::string* pError) const {
  struct stat now = {};
  if (fd < 0 || fstat(fd, &now) != 0) {
    *pError = "cannot check " + name + ": " + std::strerror(errno);
    return false;
  }
  if (now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec) {
    *pError = subject + " changed while it was read (now " +
              std::to_string(static_cast<long long>(now.st_size)) + " bytes, at the start " +
              std::to_string(static_cast<long long>(opened.st_size)) + ")";
    return false;
  }
  return true;
}
