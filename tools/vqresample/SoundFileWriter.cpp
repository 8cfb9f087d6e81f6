#include "SoundFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

#include "RiffHeader.h"
#include "SoundFormat.h"
#include "TemporaryFiles.h"

namespace {

constexpr uint64_t kDitherSeed = 0x9E3779B97F4A7C15ull;
constexpr int kTemporaryAttempts = 100;
// Where a RIFF header's chunks before the samples lie.
constexpr size_t kHeaderBytes = 65536;

// Uniform in [0, 1) from a 64-bit state (splitmix64).
double Uniform(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits fit a double exactly and the factor is 2^-53, so the largest result is 1 -
  // 2^-53 and 1.0 is not reached.
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

// A short name no other file in the folder has yet: the target's own name
// may already use up the system's limit on a name's length.
std::string TemporaryName() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device()() ^ (static_cast<uint64_t>(getpid()) << 32);
  uint64_t state = seed + counter++ * 0x9E3779B97F4A7C15ull;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".vqresample-";
  for (int i = 0; i < 8; ++i) name += kDigits[static_cast<size_t>(Uniform(&state) * 36.0)];
  return name;
}

void SplitPath(const std::string& path, std::string* pFolder, std::string* pName) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *pFolder = ".";
    *pName = path;
  } else {
    *pFolder = slash == 0 ? "/" : path.substr(0, slash);
    *pName = path.substr(slash + 1);
  }
}

sf_count_t WriteFrames(SNDFILE* file, const float* p, sf_count_t n) {
  return sf_writef_float(file, p, n);
}
sf_count_t WriteFrames(SNDFILE* file, const double* p, sf_count_t n) {
  return sf_writef_double(file, p, n);
}

}  // namespace

CSoundFileWriter::~CSoundFileWriter() {
  Abandon();
}

// A standard output that cannot be examined counts as a pipe, the cautious answer; a path that
// does not exist does not, since it will become a regular file.
bool CSoundFileWriter::IsPipe(const std::string& path) {
  struct stat st = {};
  if (path == "-") {
    if (fstat(STDOUT_FILENO, &st) != 0) return true;
  } else if (stat(path.c_str(), &st) != 0) {
    return false;
  }
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

std::string CSoundFileWriter::DisplayName(const std::string& path) {
  return path == "-" ? std::string("the standard output") : "'" + path + "'";
}

bool CSoundFileWriter::OpenTarget(const std::string& path, bool noClobber, std::string* pError) {
  if (path == "-") {
    fd = STDOUT_FILENO;
    ownFd = false;
    stream = IsPipe(path);
    return true;
  }
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *pError = "cannot write " + DisplayName(path) + ": " + std::strerror(errno);
      return false;
    }
    return OpenTemporary(pError);
  }
  if (S_ISDIR(st.st_mode)) {
    *pError = "the output " + DisplayName(path) + " is a folder";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // A device, FIFO or socket: written in place, never replaced.
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      *pError = "cannot open the output " + DisplayName(path) + ": " + std::strerror(errno);
      return false;
    }
    ownFd = true;
    stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    return true;
  }
  if (noClobber) {
    *pError = "the output " + DisplayName(path) + " exists; it is left as it is (--no-clobber)";
    return false;
  }
  // Replacing a file the user may not write would be a way round its
  // permissions: refused, with the system's reason. Nothing is truncated.
  const int probe = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe < 0) {
    *pError = "cannot write " + DisplayName(path) + ": " + std::strerror(errno);
    return false;
  }
  close(probe);
  return OpenTemporary(pError);
}

bool CSoundFileWriter::OpenTemporary(std::string* pError) {
  std::string folder;
  SplitPath(finalPath, &folder, &finalName);
  folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    *pError = "cannot create a file in '" + folder + "': " + std::strerror(errno);
    return false;
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName();
    // 0666 less the umask: the mode a new file normally gets.
    fd = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ownFd = true;
      tempName = name;
      tempSlot = CTemporaryFiles::Add(folderFd, tempName);
      return true;
    }
    if (errno != EEXIST) break;
  }
  *pError = "cannot create a file in '" + folder + "': " + std::strerror(errno);
  return false;
}

bool CSoundFileWriter::OpenFile(int fileFormat, int sampleRate, std::string* pError) {
  SF_INFO info = {};
  info.format = fileFormat;
  info.channels = channels;
  info.samplerate = sampleRate;
  struct stat st = {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A regular file of our own, or the standard output open for reading and
  // writing at the start of one: through the sink, which reports every
  // failure. Any other target (a device, a redirection that only writes)
  // gets libsndfile's own descriptor I/O.
  const int flags = fcntl(fd, F_GETFL);
  const bool seekable =
      regular && (ownFd || (lseek(fd, 0, SEEK_CUR) == 0 && (flags & O_APPEND) == 0 &&
                            (flags & O_ACCMODE) == O_RDWR));
  const bool header = stream && !CSoundFormat::StreamsNatively(fileFormat);
  if (header && (!CSoundFormat::Streamable(fileFormat) || options.frames < 0)) {
    *pError = "cannot write a " + CSoundFormat::ContainerName(fileFormat) + "/" +
              CSoundFormat::SubtypeName(fileFormat) + " file to a pipe";
    return false;
  }
  if (seekable || header) {
    sink = std::make_unique<COutputSink>(
        fd, header ? COutputSink::Kind::Pipe : COutputSink::Kind::File);
    sink->FilterHeaders([this](std::vector<unsigned char>& h) { MendHeader(h); });
    if (!header && ftruncate(fd, 0) != 0) {
      *pError = "cannot write " + DisplayName(finalPath) + ": " + std::strerror(errno);
      return false;
    }
    file = sf_open_virtual(COutputSink::Io(), SFM_WRITE, &info, sink.get());
  } else {
    // libsndfile closes the descriptor it is given when the open fails, even
    // when told not to: it gets a copy of its own, closed with the file.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    file = copy < 0 ? nullptr : sf_open_fd(copy, SFM_WRITE, &info, SF_TRUE);
  }
  if (file == nullptr) {
    if (sink && sink->Failed()) {
      *pError = "cannot write " + DisplayName(finalPath) + ": " + sink->Problem();
    } else {
      *pError = "cannot write a " + CSoundFormat::ContainerName(fileFormat) + "/" +
                CSoundFormat::SubtypeName(fileFormat) + " file with " + std::to_string(channels) +
                " channel(s) at " + std::to_string(sampleRate) + " Hz" +
                (stream ? " to a pipe" : "");
    }
    return false;
  }
  return true;
}

bool CSoundFileWriter::Open(const std::string& path, int fileFormat, int nofChannels,
                            int sampleRate, std::string* pError, const Options& openOptions) {
  Abandon();
  finalPath = path;
  format = fileFormat;
  channels = nofChannels;
  options = openOptions;
  integerBits = CSoundFormat::IntegerBits(format);
  clipFloats = integerBits == 0 && !CSoundFormat::IsFloatingPoint(format);
  dither = false;
  dithered = false;
  begun = false;
  hasChannelMask = false;
  channelMask = 0;
  ditherState = kDitherSeed;
  framesWritten = 0;
  clippedSamples = 0;
  limitedSamples = 0;
  stream = false;

  if (!OpenTarget(path, options.noClobber, pError) || !OpenFile(format, sampleRate, pError)) {
    Abandon();
    return false;
  }
  // A PEAK chunk carries a time stamp: the same samples would not give the same bytes.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (clipFloats) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (options.rf64Downgrade) sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  return true;
}

bool CSoundFileWriter::BeginData(std::string* pError) {
  begun = true;
  if (!sink) return true;
  if (CSoundFormat::RewritesHeader(format)) {
    // The header as the first sample will find it (metadata included), and
    // nothing after it: space libsndfile kept at the open for a PEAK chunk
    // would otherwise count as samples in a short file.
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sink->TruncateHere();
  }
  if (sink->GetKind() == COutputSink::Kind::Pipe) {
    // libsndfile takes the sizes in its header from the file's length.
    const int64_t data = options.frames * channels * CSoundFormat::BytesPerSample(format);
    sink->PretendLength(sink->Length() + data);
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sink->PretendLength(-1);
    // libsndfile's WAV header takes the data chunk's size and the fact
    // chunk's frame count from the frames written so far.
    const int64_t frames = options.frames;
    sink->EditHeader([frames, data](std::vector<unsigned char>& h) {
      CRiffHeader::SetLengths(h, static_cast<uint32_t>(data), static_cast<uint32_t>(frames));
    });
    sink->StartStream();
  }
  if (sink->Failed()) return WriteFailed(pError);
  return true;
}

void CSoundFileWriter::MendHeader(std::vector<unsigned char>& header) const {
  CRiffHeader::RetirePeak(header);  // no time stamp in any file
  if (hasChannelMask) CRiffHeader::SetChannelMask(header, channelMask);
}

bool CSoundFileWriter::SetChannelMask(uint32_t mask) {
  const int container = format & SF_FORMAT_TYPEMASK;
  // libsndfile's own I/O leaves no header to mend; only these write the
  // extensible format.
  if (!sink || begun || (container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64)) return false;
  hasChannelMask = true;
  channelMask = mask;
  return true;
}

bool CSoundFileWriter::EnableDither() {
  if (integerBits == 0 || integerBits > 16) return false;
  dither = true;
  return true;
}

// Samples as left-justified 32-bit integers of integerBits width: rounded
// to the nearest code of that width (after dither, if asked) and clipped to
// its range. libsndfile keeps the top bits exactly, and reads codes back as
// code / 2^(bits-1).
template <typename T>
void CSoundFileWriter::ToIntegers(const T* in, size_t n) {
  const double scale = static_cast<double>(int64_t{1} << (integerBits - 1));
  const double top = scale - 1.0;
  const int64_t unit = int64_t{1} << (32 - integerBits);
  if (dither) dithered = true;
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
    } else if (d != d) {
      code = 0.0;
      ++clippedSamples;
    } else {
      code = d;
    }
    intBuffer[i] = static_cast<int32_t>(static_cast<int64_t>(code) * unit);
  }
}

template <typename T>
bool CSoundFileWriter::WriteSamples(const T* pFrames, int64_t frames, std::string* pError) {
  if (file == nullptr) {
    *pError = "output is not open";
    return false;
  }
  if (!begun && !BeginData(pError)) return false;
  if (frames <= 0) return true;
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  errno = 0;
  sf_count_t written;
  if (integerBits != 0) {
    intBuffer.resize(n);
    ToIntegers(pFrames, n);
    written = sf_writef_int(file, intBuffer.data(), frames);
  } else {
    const T limit = clipFloats ? T(1) : std::numeric_limits<T>::max();
    const T* p = pFrames;
    size_t first = 0;
    while (first < n && pFrames[first] <= limit && pFrames[first] >= -limit) ++first;
    if (first < n) {
      // Copy only when some sample needs to change.
      std::vector<T>& buffer = [&]() -> std::vector<T>& {
        if constexpr (std::is_same_v<T, float>)
          return floatBuffer;
        else
          return doubleBuffer;
      }();
      buffer.assign(pFrames, pFrames + n);
      for (size_t i = first; i < n; ++i) {
        const T v = buffer[i];
        if (v <= limit && v >= -limit) continue;
        int64_t& count = clipFloats ? clippedSamples : limitedSamples;
        ++count;
        buffer[i] = v != v ? T(0) : (v > 0 ? limit : -limit);
      }
      p = buffer.data();
    }
    written = WriteFrames(file, p, frames);
  }
  if (written != frames) return WriteFailed(pError);
  framesWritten += frames;
  return true;
}

bool CSoundFileWriter::Write(const float* pFrames, int64_t frames, std::string* pError) {
  return WriteSamples(pFrames, frames, pError);
}

bool CSoundFileWriter::Write(const double* pFrames, int64_t frames, std::string* pError) {
  return WriteSamples(pFrames, frames, pError);
}

bool CSoundFileWriter::WriteCodes(const int32_t* pFrames, int64_t frames, int sourceBits,
                                  std::string* pError) {
  if (integerBits == 0 || integerBits < sourceBits || sourceBits == 0) {
    const size_t n = static_cast<size_t>(std::max<int64_t>(frames, 0)) * channels;
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i) values[i] = pFrames[i] * (1.0 / 2147483648.0);
    return WriteSamples(values.data(), frames, pError);
  }
  if (file == nullptr) {
    *pError = "output is not open";
    return false;
  }
  if (!begun && !BeginData(pError)) return false;
  if (frames <= 0) return true;
  // At least as wide: the codes as they are.
  errno = 0;
  if (sf_writef_int(file, pFrames, frames) != frames) return WriteFailed(pError);
  framesWritten += frames;
  return true;
}

bool CSoundFileWriter::WriteFailed(std::string* pError) {
  std::string reason;
  if (sink && sink->Failed())
    reason = sink->Problem();
  else if (errno != 0)
    reason = std::strerror(errno);
  else
    reason = "the " + CSoundFormat::ContainerName(format) + " encoder failed";
  *pError = "cannot write " + DisplayName(finalPath) + ": " + reason;
  return false;
}

bool CSoundFileWriter::CloseFile(std::string* pError) {
  bool ok = true;
  if (file != nullptr) {
    errno = 0;
    const int status = sf_close(file);
    file = nullptr;
    if ((sink && sink->Failed()) || status != 0) ok = WriteFailed(pError);
  }
  return ok;
}

bool CSoundFileWriter::MoveIntoPlace(std::string* pError) {
  struct stat st = {};
  const bool exists = fstatat(folderFd, finalName.c_str(), &st, 0) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    *pError = "the output " + DisplayName(finalPath) +
              " is no longer a regular file; it is left as it is";
    return false;
  }
  if (exists) {
    // The replaced file's owner and mode; a group or owner the process may
    // not give stays its own. The owner first: a change of owner clears
    // the set-user-ID bits.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)fchmod(fd, st.st_mode & 07777);
  }
  if (fsync(fd) != 0) {
    *pError = "cannot write " + DisplayName(finalPath) + ": " + std::strerror(errno);
    return false;
  }
  const int closed = close(fd);
  fd = -1;
  ownFd = false;
  if (closed != 0) {
    *pError = "cannot write " + DisplayName(finalPath) + ": " + std::strerror(errno);
    return false;
  }
  int moved;
  if (options.noClobber) {
    // Never over a file that appeared meanwhile.
    moved = renameat2(folderFd, tempName.c_str(), folderFd, finalName.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      moved = linkat(folderFd, tempName.c_str(), folderFd, finalName.c_str(), 0);
      if (moved == 0) unlinkat(folderFd, tempName.c_str(), 0);
    }
  } else {
    moved = renameat(folderFd, tempName.c_str(), folderFd, finalName.c_str());
  }
  if (moved != 0) {
    *pError = errno == EEXIST ? "the output " + DisplayName(finalPath) +
                                    " appeared meanwhile; it is left as it is (--no-clobber)"
                              : "cannot move the result to " + DisplayName(finalPath) + ": " +
                                    std::strerror(errno);
    return false;
  }
  CTemporaryFiles::Remove(tempSlot);
  tempSlot = -1;
  tempName.clear();
  fsync(folderFd);  // the rename itself, on file systems that need it
  return true;
}

bool CSoundFileWriter::Commit(std::string* pError) {
  if (file == nullptr) {
    *pError = "output is not open";
    return false;
  }
  if (!begun && !BeginData(pError)) {
    Abandon();
    return false;
  }
  // FLAC and MPEG write their header with the first sample: an empty file
  // still gets it, so that readers open the file.
  const int container = format & SF_FORMAT_TYPEMASK;
  if (framesWritten == 0 && (container == SF_FORMAT_FLAC || container == SF_FORMAT_MPEG))
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (options.frames >= 0 && framesWritten != options.frames) {
    *pError = "internal error: wrote " + std::to_string(framesWritten) + " frames instead of " +
              std::to_string(options.frames);
    Abandon();
    return false;
  }
  bool ok = CloseFile(pError);
  // libsndfile rewrote the header as it closed: mended once more.
  if (ok && Finishes() &&
      !sink->EditFile(kHeaderBytes, [this](std::vector<unsigned char>& h) { MendHeader(h); }))
    ok = WriteFailed(pError);
  if (ok && finisher && Finishes()) ok = finisher(fd, pError);
  if (ok && sink && sink->GetKind() == COutputSink::Kind::Pipe && !sink->HeaderKept()) {
    *pError = "cannot finish " + DisplayName(finalPath) +
              ": the header already sent down the pipe does not match the finished file";
    ok = false;
  }
  if (ok && !tempName.empty()) ok = MoveIntoPlace(pError);
  if (ok && ownFd && fd >= 0) {
    if (close(fd) != 0) ok = WriteFailed(pError);
    fd = -1;
    ownFd = false;
  }
  if (!ok) {
    Abandon();
    return false;
  }
  Abandon();  // closes the folder
  return true;
}

void CSoundFileWriter::Abandon() {
  if (file != nullptr) sf_close(file);
  file = nullptr;
  sink.reset();
  if (ownFd && fd >= 0) close(fd);
  fd = -1;
  ownFd = false;
  if (!tempName.empty() && folderFd >= 0) unlinkat(folderFd, tempName.c_str(), 0);
  CTemporaryFiles::Remove(tempSlot);
  tempSlot = -1;
  tempName.clear();
  if (folderFd >= 0) close(folderFd);
  folderFd = -1;
  finisher = nullptr;
}
