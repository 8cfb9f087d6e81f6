#include "RiffHeader.h"

#include <cstring>

namespace {

bool Little(const std::vector<unsigned char>& h) {
  return std::memcmp(h.data(), "RIFX", 4) != 0;
}

uint32_t Get(const std::vector<unsigned char>& h, size_t at, bool little) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{h[at + (little ? i : 3 - i)]} << (8 * i);
  return v;
}

void Put(std::vector<unsigned char>& h, size_t at, uint32_t value, bool little) {
  for (int i = 0; i < 4; ++i)
    h[at + (little ? i : 3 - i)] = static_cast<unsigned char>(value >> (8 * i));
}

// Calls visit(offset of the chunk, its size) for each chunk up to "data".
template <typename Visit>
void EachChunk(std::vector<unsigned char>& h, Visit visit) {
  const bool little = Little(h);
  for (size_t at = 12; at + 8 <= h.size();) {
    const uint32_t size = Get(h, at + 4, little);
    visit(at, size, little);
    if (std::memcmp(&h[at], "data", 4) == 0) return;
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
}

}  // namespace

bool CRiffHeader::Is(const std::vector<unsigned char>& h) {
  return h.size() >= 12 && std::memcmp(&h[8], "WAVE", 4) == 0 &&
         (std::memcmp(h.data(), "RIFF", 4) == 0 || std::memcmp(h.data(), "RIFX", 4) == 0 ||
          std::memcmp(h.data(), "RF64", 4) == 0);
}

void CRiffHeader::SetLengths(std::vector<unsigned char>& h, uint32_t dataBytes, uint32_t frames) {
  if (!Is(h) || std::memcmp(h.data(), "RF64", 4) == 0) return;
  EachChunk(h, [&](size_t at, uint32_t, bool little) {
    if (std::memcmp(&h[at], "fact", 4) == 0 && at + 12 <= h.size()) Put(h, at + 8, frames, little);
    if (std::memcmp(&h[at], "data", 4) == 0) Put(h, at + 4, dataBytes, little);
  });
}

bool CRiffHeader::RetirePeak(std::vector<unsigned char>& h) {
  if (!Is(h)) return false;
  bool found = false;
  EachChunk(h, [&](size_t at, uint32_t size, bool) {
    if (std::memcmp(&h[at], "PEAK", 4) != 0 || at + 8 + size > h.size()) return;
    std::memcpy(&h[at], "JUNK", 4);
    std::memset(&h[at + 8], 0, size);
    found = true;
  });
  return found;
}
