#include "WaveHeaderPatch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "MetadataChunks.h"

namespace {

bool ReadAt(int fd, void* p, size_t n, off_t at) {
  auto* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    const ssize_t got = pread(fd, b, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    b += got;
    n -= static_cast<size_t>(got);
    at += got;
  }
  return true;
}

bool WriteAt(int fd, const void* p, size_t n, off_t at) {
  const auto* b = static_cast<const uint8_t*>(p);
  while (n > 0) {
    const ssize_t put = pwrite(fd, b, n, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    b += put;
    n -= static_cast<size_t>(put);
    at += put;
  }
  return true;
}

}  // namespace

bool CWaveHeaderPatch::Apply(int fd, bool setMask, uint32_t mask, bool removePeak,
                             std::string* pError) {
  auto fail = [&]() {
    *pError = std::string("cannot update the output's header: ") +
              (errno != 0 ? std::strerror(errno) : "short file");
    return false;
  };
  uint8_t riff[12];
  errno = 0;
  if (!ReadAt(fd, riff, sizeof riff, 0)) return fail();
  if ((std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return true;
  off_t at = 12;
  // libsndfile writes every other chunk before the audio data.
  for (int guard = 0; guard < 1024; ++guard) {
    uint8_t header[8];
    if (!ReadAt(fd, header, sizeof header, at)) return true;
    const uint32_t size = CMetadataChunks::Le32(header + 4);
    if (std::memcmp(header, "data", 4) == 0) return true;
    if (setMask && std::memcmp(header, "fmt ", 4) == 0 && size >= 24) {
      uint8_t fmt[24];
      if (!ReadAt(fd, fmt, sizeof fmt, at + 8)) return fail();
      if (fmt[0] == 0xFE && fmt[1] == 0xFF) {
        uint8_t bytes[4];
        CMetadataChunks::PutLe32(bytes, mask);
        if (!WriteAt(fd, bytes, 4, at + 8 + 20)) return fail();
      }
    } else if (removePeak && std::memcmp(header, "PEAK", 4) == 0) {
      const std::vector<uint8_t> zeros(size, 0);
      if (!WriteAt(fd, "JUNK", 4, at) || !WriteAt(fd, zeros.data(), zeros.size(), at + 8))
        return fail();
    }
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
  return true;
}
