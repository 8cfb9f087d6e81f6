// The chunk walk that the RIFF family shares: the headers of WAV, RIFX,
// RF64 and AIFF files and the subchunks of a RIFF LIST. A chunk is a
// four-byte id, a 32-bit size (little- or big-endian) and its data, padded
// to an even length. No size is trusted: the walk stops at the end, at a
// header it cannot read, or when the visitor says so, and a chunk's data may
// reach past the end (Fits says whether it does not).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CIffChunks {
 public:
  struct Chunk {
    int64_t at = 0;  // where its id begins
    char id[4] = {};
    uint32_t size = 0;  // of its data, without the pad byte

    bool Is(const char* tag) const { return std::memcmp(id, tag, 4) == 0; }
    int64_t Data() const { return at + 8; }
    int64_t Next() const { return Data() + size + (size & 1); }
    // Whether its data ends at or before end.
    bool Fits(int64_t end) const { return Data() + size <= end; }
  };

  static uint32_t Read32(const uint8_t* p, bool little) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{p[little ? i : 3 - i]} << (8 * i);
    return v;
  }
  static void Write32(uint8_t* p, uint32_t v, bool little) {
    for (int i = 0; i < 4; ++i) p[little ? i : 3 - i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // Calls visit(chunk) for every chunk whose header lies between from and
  // end, reading with read(offset, pBytes, count) (false when those bytes
  // cannot be read), until visit returns false.
  template <typename Read, typename Visit>
  static void WalkSource(const Read& read, int64_t from, int64_t end, bool little,
                         const Visit& visit) {
    for (int64_t at = from; at >= 0 && at + 8 <= end;) {
      uint8_t header[8];
      if (!read(at, header, sizeof header)) return;
      Chunk c;
      c.at = at;
      std::memcpy(c.id, header, 4);
      c.size = Read32(header + 4, little);
      if (!visit(c)) return;
      at = c.Next();
    }
  }

  // The same over count bytes in memory.
  template <typename Visit>
  static void Walk(const uint8_t* p, size_t count, size_t from, bool little, const Visit& visit) {
    const auto end = static_cast<int64_t>(count);
    auto read = [p, end](int64_t at, uint8_t* to, size_t n) {
      if (at < 0 || at + static_cast<int64_t>(n) > end) return false;
      std::memcpy(to, p + at, n);
      return true;
    };
    WalkSource(read, static_cast<int64_t>(from), end, little, visit);
  }
};
