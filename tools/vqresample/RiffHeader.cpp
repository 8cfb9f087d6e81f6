#include "RiffHeader.h"

#include <cstring>

#include "IffChunks.h"

namespace {

bool Little(const std::vector<unsigned char>& h) {
  return std::memcmp(h.data(), "RIFX", 4) != 0;
}

// Calls visit(chunk, little) for each chunk up to "data".
template <typename Visit>
void EachChunk(std::vector<unsigned char>& h, Visit visit) {
  const bool little = Little(h);
  CIffChunks::Walk(h.data(), h.size(), 12, little, [&](const CIffChunks::Chunk& c) {
    visit(c, little);
    return !c.Is("data");
  });
}

}  // namespace

bool CRiffHeader::Is(const std::vector<unsigned char>& h) {
  return h.size() >= 12 && std::memcmp(&h[8], "WAVE", 4) == 0 &&
         (std::memcmp(h.data(), "RIFF", 4) == 0 || std::memcmp(h.data(), "RIFX", 4) == 0 ||
          std::memcmp(h.data(), "RF64", 4) == 0);
}

void CRiffHeader::SetLengths(std::vector<unsigned char>& h, uint32_t dataBytes, uint32_t frames) {
  if (!Is(h) || std::memcmp(h.data(), "RF64", 4) == 0) return;
  const auto end = static_cast<int64_t>(h.size());
  EachChunk(h, [&](const CIffChunks::Chunk& c, bool little) {
    if (c.Is("fact") && c.Data() + 4 <= end) CIffChunks::Write32(&h[c.Data()], frames, little);
    if (c.Is("data")) CIffChunks::Write32(&h[c.at + 4], dataBytes, little);
  });
}

bool CRiffHeader::RetirePeak(std::vector<unsigned char>& h) {
  if (!Is(h)) return false;
  bool found = false;
  EachChunk(h, [&](const CIffChunks::Chunk& c, bool) {
    if (!c.Is("PEAK") || !c.Fits(static_cast<int64_t>(h.size()))) return;
    std::memcpy(&h[c.at], "JUNK", 4);
    std::memset(&h[c.Data()], 0, c.size);
    found = true;
  });
  return found;
}

bool CRiffHeader::SetChannelMask(std::vector<unsigned char>& h, uint32_t mask) {
  if (!Is(h)) return false;
  bool set = false;
  EachChunk(h, [&](const CIffChunks::Chunk& c, bool little) {
    // The format tag 0xFFFE, then the mask at byte 20 of the chunk.
    if (!c.Is("fmt ") || c.size < 24 || !c.Fits(static_cast<int64_t>(h.size()))) return;
    unsigned char* fmt = &h[c.Data()];
    if ((little ? fmt[0] : fmt[1]) != 0xFE || (little ? fmt[1] : fmt[0]) != 0xFF) return;
    CIffChunks::Write32(fmt + 20, mask, little);
    set = true;
  });
  return set;
}
