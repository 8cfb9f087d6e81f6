#include "DeclaredLength.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "IffChunks.h"

namespace {

constexpr int kMaxChunks = 4096;

class Bytes {
 public:
  Bytes(int descriptor, int64_t size) : fd(descriptor), length(size) {}
  int64_t Length() const { return length; }
  // count bytes at offset, or false when the file has fewer.
  bool At(int64_t offset, void* p, size_t count) const {
    if (offset < 0 || offset + static_cast<int64_t>(count) > length) return false;
    size_t done = 0;
    while (done < count) {
      const ssize_t n = pread(fd, static_cast<char*>(p) + done, count - done, offset + done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  uint64_t Unsigned(int64_t offset, int bytes, bool little, bool* ok) const {
    unsigned char b[8] = {};
    if (!At(offset, b, static_cast<size_t>(bytes))) {
      *ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{b[little ? i : bytes - 1 - i]} << (8 * i);
    return v;
  }
  bool Is(int64_t offset, const char* tag) const {
    char b[4];
    return At(offset, b, 4) && std::memcmp(b, tag, 4) == 0;
  }

 private:
  int fd;
  int64_t length;
};

using Header = CDeclaredLength::Header;
using Chunk = CIffChunks::Chunk;

// The RIFF-style chunks of the file from offset `from`, at most kMaxChunks
// of them, while ok and visit(chunk) say go on.
template <typename Visit>
void EachChunk(const Bytes& f, int64_t from, bool little, const bool& ok, const Visit& visit) {
  int n = 0;
  auto read = [&f](int64_t at, uint8_t* p, size_t count) { return f.At(at, p, count); };
  CIffChunks::WalkSource(read, from, f.Length(), little,
                         [&](const Chunk& c) { return ++n <= kMaxChunks && ok && visit(c); });
}

Header Riff(const Bytes& f, bool little, bool rf64) {
  Header h;
  bool ok = true;
  int64_t blockAlign = 0, factFrames = -1, ds64Data = -1, ds64Frames = -1;
  int format = 0;
  EachChunk(f, 12, little, ok, [&](const Chunk& c) {
    const int64_t at = c.at;
    if (c.Is("fmt ")) {
      format = static_cast<int>(f.Unsigned(at + 8, 2, little, &ok));
      blockAlign = static_cast<int64_t>(f.Unsigned(at + 20, 2, little, &ok));
      if (format == 0xFFFE) format = static_cast<int>(f.Unsigned(at + 32, 2, little, &ok));
    } else if (c.Is("fact")) {
      factFrames = static_cast<int64_t>(f.Unsigned(at + 8, 4, little, &ok));
    } else if (rf64 && c.Is("ds64")) {
      ds64Data = static_cast<int64_t>(f.Unsigned(at + 16, 8, little, &ok));
      ds64Frames = static_cast<int64_t>(f.Unsigned(at + 24, 8, little, &ok));
    } else if (c.Is("data")) {
      int64_t data = c.size;
      if (c.size == 0xFFFFFFFFu) data = rf64 ? ds64Data : -1;
      // 0 or all ones: written to a stream, the length left open.
      if (data <= 0 || !ok) return false;
      const bool linear = format == 1 || format == 3 || format == 6 || format == 7;
      if (linear && blockAlign > 0)
        h.frames = data / blockAlign;
      else if (rf64 && ds64Frames > 0)
        h.frames = ds64Frames;
      else if (factFrames > 0)
        h.frames = factFrames;
      return false;
    }
    return true;
  });
  return h;
}

Header Wave64(const Bytes& f) {
  Header h;
  bool ok = true;
  int64_t blockAlign = 0;
  int format = 0;
  int64_t at = 40;
  for (int n = 0; n < kMaxChunks && ok && at + 24 <= f.Length(); ++n) {
    const int64_t size = static_cast<int64_t>(f.Unsigned(at + 16, 8, true, &ok));
    if (size < 24) return h;
    if (f.Is(at, "fmt ")) {
      format = static_cast<int>(f.Unsigned(at + 24, 2, true, &ok));
      blockAlign = static_cast<int64_t>(f.Unsigned(at + 36, 2, true, &ok));
      if (format == 0xFFFE) format = static_cast<int>(f.Unsigned(at + 48, 2, true, &ok));
    } else if (f.Is(at, "data")) {
      const bool linear = format == 1 || format == 3 || format == 6 || format == 7;
      if (ok && linear && blockAlign > 0 && size > 24) h.frames = (size - 24) / blockAlign;
      return h;
    }
    at += (size + 7) / 8 * 8;
  }
  return h;
}

Header Aiff(const Bytes& f) {
  Header h;
  bool ok = true;
  EachChunk(f, 12, false, ok, [&](const Chunk& c) {
    if (!c.Is("COMM")) return true;
    const uint64_t frames = f.Unsigned(c.at + 10, 4, false, &ok);
    if (ok) h.frames = static_cast<int64_t>(frames);
    return false;
  });
  return h;
}

Header Au(const Bytes& f, bool little) {
  Header h;
  bool ok = true;
  const uint64_t offset = f.Unsigned(4, 4, little, &ok);
  const uint64_t data = f.Unsigned(8, 4, little, &ok);
  const uint64_t encoding = f.Unsigned(12, 4, little, &ok);
  const uint64_t channels = f.Unsigned(20, 4, little, &ok);
  if (!ok) return h;
  if (static_cast<int64_t>(offset) > f.Length()) {
    h.damage = "its samples would begin at byte " + std::to_string(offset) +
               ", past the file's end at byte " + std::to_string(f.Length());
    return h;
  }
  int bytes = 0;
  switch (encoding) {
    case 1:
    case 2:
    case 27: bytes = 1; break;
    case 3: bytes = 2; break;
    case 4: bytes = 3; break;
    case 5:
    case 6: bytes = 4; break;
    case 7: bytes = 8; break;
    default: return h;
  }
  if (data == 0xFFFFFFFFu || channels == 0 || channels > 4096) return h;
  h.frames = static_cast<int64_t>(data / (bytes * channels));
  return h;
}

Header Caf(const Bytes& f) {
  Header h;
  bool ok = true;
  int64_t bytesPerPacket = 0, framesPerPacket = 0, validFrames = -1;
  int64_t at = 8;
  for (int n = 0; n < kMaxChunks && ok && at + 12 <= f.Length(); ++n) {
    const int64_t size = static_cast<int64_t>(f.Unsigned(at + 4, 8, false, &ok));
    if (f.Is(at, "desc")) {
      bytesPerPacket = static_cast<int64_t>(f.Unsigned(at + 12 + 16, 4, false, &ok));
      framesPerPacket = static_cast<int64_t>(f.Unsigned(at + 12 + 20, 4, false, &ok));
    } else if (f.Is(at, "pakt")) {
      validFrames = static_cast<int64_t>(f.Unsigned(at + 12 + 8, 8, false, &ok));
    } else if (f.Is(at, "data")) {
      if (!ok) return h;
      if (validFrames >= 0)
        h.frames = validFrames;
      else if (size > 4 && bytesPerPacket > 0 && framesPerPacket > 0)
        h.frames = (size - 4) / bytesPerPacket * framesPerPacket;
      return h;  // size -1: to the end of the file
    }
    if (size < 0) return h;
    at += 12 + size;
  }
  return h;
}

Header Flac(const Bytes& f) {
  Header h;
  bool ok = true;
  int64_t at = 0;
  // An ID3v2 tag may come first: its size is a 28-bit "sync-safe" number.
  if (f.Is(0, "ID3\x03") || f.Is(0, "ID3\x04") || f.Is(0, "ID3\x02")) {
    unsigned char s[4];
    if (!f.At(6, s, 4)) return h;
    at = 10 + ((s[0] & 0x7F) << 21 | (s[1] & 0x7F) << 14 | (s[2] & 0x7F) << 7 | (s[3] & 0x7F));
  }
  if (!f.Is(at, "fLaC")) return h;
  const uint64_t block = f.Unsigned(at + 4, 1, false, &ok);
  if (!ok || (block & 0x7F) != 0) return h;
  // 20 bits of rate, 3 of channels, 5 of sample size, 36 of total samples.
  const uint64_t packed = f.Unsigned(at + 8 + 10, 8, false, &ok);
  const int64_t total = static_cast<int64_t>(packed & ((uint64_t{1} << 36) - 1));
  if (ok && total > 0) h.frames = total;  // 0: not known
  return h;
}

}  // namespace

CDeclaredLength::Header CDeclaredLength::Read(int fd) {
  struct stat st = {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Header();
  const Bytes f(fd, static_cast<int64_t>(st.st_size));
  if (f.Is(8, "WAVE") && (f.Is(0, "RIFF") || f.Is(0, "RIFX") || f.Is(0, "RF64")))
    return Riff(f, !f.Is(0, "RIFX"), f.Is(0, "RF64"));
  static const unsigned char kRiffGuid[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                              0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  unsigned char guid[16];
  if (f.At(0, guid, 16) && std::memcmp(guid, kRiffGuid, 16) == 0) return Wave64(f);
  if (f.Is(0, "FORM") && (f.Is(8, "AIFF") || f.Is(8, "AIFC"))) return Aiff(f);
  if (f.Is(0, ".snd")) return Au(f, false);
  if (f.Is(0, "dns.")) return Au(f, true);
  if (f.Is(0, "caff")) return Caf(f);
  return Flac(f);
}
