#include "MetadataChunks.h"

#include <algorithm>
#include <cstring>

namespace {

using Bytes = CMetadataChunks::Bytes;
using Chunk = CIffChunks::Chunk;

// The subchunks of a LIST (after its type); false if one reaches past its end.
template <typename Visit>
bool EachSubchunk(const Bytes& list, const Visit& visit) {
  bool whole = true;
  CIffChunks::Walk(list.data(), list.size(), 4, true, [&](const Chunk& c) {
    whole = c.Fits(static_cast<int64_t>(list.size()));
    if (whole) visit(c);
    return whole;
  });
  return whole;
}

void Append(Bytes* b, const char* fourcc) {
  b->insert(b->end(), fourcc, fourcc + 4);
}
void AppendLe32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendBe16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
void AppendBe32(Bytes* b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A subchunk whose size is a multiple of four; text is padded with NULs that
// the size counts, other data keeps its size and gets the usual pad byte.
void AppendSubchunk(Bytes* b, const uint8_t* id, const uint8_t* data, uint32_t size, bool text) {
  uint32_t padded = size;
  if (text)
    while (padded % 4 != 0) ++padded;
  b->insert(b->end(), id, id + 4);
  AppendLe32(b, padded);
  b->insert(b->end(), data, data + size);
  b->resize(b->size() + (padded - size) + (padded & 1), 0);
}

// The RIFF loop type of a libsndfile loop mode, or -1 for no loop.
int RiffLoopType(int mode) {
  switch (mode) {
    case SF_LOOP_FORWARD: return 0;
    case SF_LOOP_ALTERNATING: return 1;
    case SF_LOOP_BACKWARD: return 2;
    default: return -1;
  }
}

uint32_t SamplePeriod(int rate) {
  return rate > 0 ? static_cast<uint32_t>((1000000000ull + rate / 2) / rate) : 0;
}

// A loop [start, end) at the new rate, never shorter than one sample.
void ScaleLoop(const CPositionScale& scale, uint32_t start, uint32_t end, uint32_t* pStart,
               uint32_t* pEnd) {
  *pStart = scale.Scale32(start);
  *pEnd = std::max(scale.Scale32(end), *pStart + 1);
}

}  // namespace

Bytes CMetadataChunks::RiffCue(const std::vector<MetadataCue>& cues, const CPositionScale& scale) {
  Bytes b;
  AppendLe32(&b, static_cast<uint32_t>(cues.size()));
  for (const MetadataCue& c : cues) {
    AppendLe32(&b, c.id);
    AppendLe32(&b, scale.Scale32(c.position));
    Append(&b, "data");
    AppendLe32(&b, 0);  // chunk start: the one data chunk
    AppendLe32(&b, 0);  // block start
    AppendLe32(&b, scale.Scale32(c.sampleOffset));
  }
  return b;
}

Bytes CMetadataChunks::AlignList(const Bytes& list) {
  if (list.size() < 4) return {};
  Bytes b(list.begin(), list.begin() + 4);
  const bool whole = EachSubchunk(list, [&](const Chunk& c) {
    // INFO strings and adtl labels and notes are text after a cue id.
    const bool text = c.id[0] == 'I' || c.Is("labl") || c.Is("note") || c.Is("ltxt");
    AppendSubchunk(&b, reinterpret_cast<const uint8_t*>(c.id), &list[c.Data()], c.size, text);
  });
  return whole ? b : Bytes{};
}

Bytes CMetadataChunks::RiffAdtl(const Bytes* inputAdtl, const std::vector<MetadataCue>& cues,
                                const CPositionScale& scale) {
  Bytes list;
  if (inputAdtl != nullptr && inputAdtl->size() >= 4) {
    list = AlignList(*inputAdtl);
    // ltxt: cue id, then the region's length in samples.
    EachSubchunk(list, [&](const Chunk& c) {
      uint8_t* length = &list[c.Data() + 4];
      if (c.Is("ltxt") && c.size >= 8) PutLe32(length, scale.Scale32(Le32(length)));
    });
    if (list.size() > 4) return list;
  }
  list.clear();
  Append(&list, "adtl");
  for (const MetadataCue& c : cues) {
    if (c.label.empty()) continue;
    Bytes data;
    AppendLe32(&data, c.id);
    data.insert(data.end(), c.label.begin(), c.label.end());
    data.push_back(0);
    AppendSubchunk(&list, reinterpret_cast<const uint8_t*>("labl"), data.data(),
                   static_cast<uint32_t>(data.size()), true);
  }
  return list.size() > 4 ? list : Bytes{};
}

bool CMetadataChunks::RescaleSmpl(Bytes* smpl, const CPositionScale& scale, int outRate) {
  Bytes& b = *smpl;
  if (b.size() < 36) return false;
  const uint32_t loops = Le32(&b[28]);
  if (loops > (b.size() - 36) / 24) return false;
  PutLe32(&b[8], SamplePeriod(outRate));
  for (uint32_t i = 0; i < loops; ++i) {
    uint8_t* loop = &b[36 + 24 * i];
    const uint32_t start = Le32(loop + 8);
    const uint32_t last = Le32(loop + 12);
    uint32_t newStart = 0, newEnd = 0;
    ScaleLoop(scale, start, last < start ? start + 1 : last + 1, &newStart, &newEnd);
    PutLe32(loop + 8, newStart);
    PutLe32(loop + 12, newEnd - 1);
    // The fraction of a sample past the end means nothing at another rate.
    if (!scale.Identity()) PutLe32(loop + 16, 0);
  }
  return true;
}

Bytes CMetadataChunks::RiffSmpl(const SF_INSTRUMENT& instrument, const CPositionScale& scale,
                                int outRate) {
  // The pitch fraction raises the unity note by part of a semitone.
  int note = instrument.basenote;
  int cents = instrument.detune;
  if (cents < 0) {
    note -= 1;
    cents += 100;
  }
  Bytes loops;
  uint32_t count = 0;
  for (int i = 0; i < instrument.loop_count && i < 16; ++i) {
    const auto& l = instrument.loops[i];
    const int type = RiffLoopType(l.mode);
    if (type < 0) continue;
    uint32_t start = 0, end = 0;
    ScaleLoop(scale, l.start, std::max(l.end, l.start + 1), &start, &end);
    AppendLe32(&loops, count++);
    AppendLe32(&loops, static_cast<uint32_t>(type));
    AppendLe32(&loops, start);
    AppendLe32(&loops, end - 1);
    AppendLe32(&loops, 0);
    AppendLe32(&loops, l.count);
  }
  Bytes b;
  AppendLe32(&b, 0);  // manufacturer
  AppendLe32(&b, 0);  // product
  AppendLe32(&b, SamplePeriod(outRate));
  AppendLe32(&b, static_cast<uint32_t>(std::max(0, note)));
  AppendLe32(&b, static_cast<uint32_t>((static_cast<uint64_t>(cents) << 32) / 100));
  AppendLe32(&b, 0);  // SMPTE format
  AppendLe32(&b, 0);  // SMPTE offset
  AppendLe32(&b, count);
  AppendLe32(&b, 0);  // sampler data
  b.insert(b.end(), loops.begin(), loops.end());
  return b;
}

bool CMetadataChunks::RescaleCart(Bytes* cart, const CPositionScale& scale) {
  constexpr size_t kTimers = 684;  // eight pairs of usage code and sample position
  if (cart->size() < kTimers + 64) return false;
  for (size_t t = 0; t < 8; ++t) {
    uint8_t* timer = &(*cart)[kTimers + 8 * t];
    if (Le32(timer) != 0) PutLe32(timer + 4, scale.Scale32(Le32(timer + 4)));
  }
  return true;
}

void CMetadataChunks::Aiff(const std::vector<MetadataCue>& cues, const SF_INSTRUMENT* instrument,
                           const CPositionScale& scale, Bytes* mark, Bytes* inst) {
  struct Marker {
    uint32_t at;  // input frame
    std::string name;
  };
  std::vector<Marker> markers;
  int16_t loopIds[2][2] = {{0, 0}, {0, 0}};
  int16_t loopModes[2] = {0, 0};
  if (instrument != nullptr) {
    // AIFF has a sustain and a release loop; their markers come first.
    int n = 0;
    for (int i = 0; i < instrument->loop_count && i < 16 && n < 2; ++i) {
      const auto& l = instrument->loops[i];
      if (RiffLoopType(l.mode) < 0) continue;
      loopModes[n] = l.mode == SF_LOOP_FORWARD ? 1 : 2;
      markers.push_back({l.start, std::string()});
      loopIds[n][0] = static_cast<int16_t>(markers.size());
      markers.push_back({std::max(l.end, l.start + 1), std::string()});
      loopIds[n][1] = static_cast<int16_t>(markers.size());
      ++n;
    }
  }
  for (const MetadataCue& c : cues) markers.push_back({c.sampleOffset, c.label});
  mark->clear();
  if (!markers.empty() && markers.size() <= 32767) {
    AppendBe16(mark, static_cast<uint16_t>(markers.size()));
    for (size_t i = 0; i < markers.size(); ++i) {
      AppendBe16(mark, static_cast<uint16_t>(i + 1));
      AppendBe32(mark, scale.Scale32(markers[i].at));
      const std::string name = markers[i].name.substr(0, 255);
      mark->push_back(static_cast<uint8_t>(name.size()));
      mark->insert(mark->end(), name.begin(), name.end());
      if (name.size() % 2 == 0) mark->push_back(0);  // a Pascal string fills an even count
    }
  }
  inst->clear();
  if (instrument != nullptr) {
    const int8_t header[6] = {instrument->basenote,    instrument->detune,
                              instrument->key_lo,      instrument->key_hi,
                              instrument->velocity_lo, instrument->velocity_hi};
    inst->insert(inst->end(), header, header + 6);
    AppendBe16(inst, static_cast<uint16_t>(instrument->gain));
    for (int n = 0; n < 2; ++n) {
      AppendBe16(inst, static_cast<uint16_t>(loopModes[n]));
      AppendBe16(inst, static_cast<uint16_t>(loopIds[n][0]));
      AppendBe16(inst, static_cast<uint16_t>(loopIds[n][1]));
    }
  }
}

std::vector<MetadataCue> CMetadataChunks::ParseRiffCue(const Bytes& cue) {
  std::vector<MetadataCue> cues;
  if (cue.size() < 4) return cues;
  const uint32_t count = Le32(&cue[0]);
  if (count > (cue.size() - 4) / 24) return cues;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = &cue[4 + 24 * i];
    MetadataCue c;
    c.id = Le32(p);
    c.position = Le32(p + 4);
    c.sampleOffset = Le32(p + 20);
    cues.push_back(c);
  }
  return cues;
}

void CMetadataChunks::ParseLabels(const Bytes& adtl, std::vector<MetadataCue>* pCues) {
  EachSubchunk(adtl, [&](const Chunk& c) {
    if (!c.Is("labl") || c.size < 4) return;
    const uint32_t id = Le32(&adtl[c.Data()]);
    const char* text = reinterpret_cast<const char*>(&adtl[c.Data() + 4]);
    const std::string label(text, strnlen(text, c.size - 4));
    for (MetadataCue& cue : *pCues)
      if (cue.id == id) cue.label = label;
  });
}

bool CMetadataChunks::ParseSmpl(const Bytes& smpl, SF_INSTRUMENT* pInstrument) {
  if (smpl.size() < 36) return false;
  const uint32_t loops = Le32(&smpl[28]);
  if (loops > (smpl.size() - 36) / 24) return false;
  SF_INSTRUMENT inst = {};
  inst.gain = 1;
  const uint32_t note = Le32(&smpl[12]);
  const uint64_t cents = (static_cast<uint64_t>(Le32(&smpl[16])) * 100 + (1ull << 31)) >> 32;
  inst.basenote = static_cast<char>(note > 127 ? 127 : note);
  inst.detune = static_cast<char>(cents > 50 ? static_cast<int>(cents) - 100 : cents);
  if (cents > 50 && inst.basenote < 127) ++inst.basenote;
  inst.velocity_hi = 127;
  inst.key_hi = 127;
  for (uint32_t i = 0; i < loops && inst.loop_count < 16; ++i) {
    const uint8_t* l = &smpl[36 + 24 * i];
    auto& loop = inst.loops[inst.loop_count++];
    const uint32_t type = Le32(l + 4);
    loop.mode = type == 1 ? SF_LOOP_ALTERNATING : type == 2 ? SF_LOOP_BACKWARD : SF_LOOP_FORWARD;
    loop.start = Le32(l + 8);
    loop.end = Le32(l + 12) + 1;
    loop.count = Le32(l + 20);
  }
  inst.loop_count = std::min(inst.loop_count, 16);
  *pInstrument = inst;
  return true;
}
