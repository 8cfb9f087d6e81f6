#include "SoundMetadata.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "IffChunks.h"
#include "SoundFileWriter.h"
#include "SoundFormat.h"

// libsndfile's broadcast record with room for the longest coding history it
// reads (its bext chunks hold at most 10 KiB).
typedef SF_BROADCAST_INFO_VAR(16384) BroadcastRecord;
struct CSoundMetadata::Broadcast : BroadcastRecord {};

namespace {

constexpr size_t kMaxChunk = size_t{64} << 20;  // larger chunks are not read

struct StringName {
  int type;
  const char* name;  // as libsndfile names it in FLAC and Ogg comments
};
constexpr StringName kStrings[] = {
    {SF_STR_TITLE, "title"},   {SF_STR_COPYRIGHT, "copyright"}, {SF_STR_SOFTWARE, "software"},
    {SF_STR_ARTIST, "artist"}, {SF_STR_COMMENT, "comment"},     {SF_STR_DATE, "date"},
    {SF_STR_ALBUM, "album"},   {SF_STR_LICENSE, "license"},     {SF_STR_TRACKNUMBER, "tracknumber"},
    {SF_STR_GENRE, "genre"},
};

// Whether the container keeps a string libsndfile accepts for it (some it
// accepts and leaves out).
bool Holds(int container, int type) {
  switch (container) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return type != SF_STR_LICENSE;
    case SF_FORMAT_AIFF:
      return type == SF_STR_TITLE || type == SF_STR_COPYRIGHT || type == SF_STR_SOFTWARE ||
             type == SF_STR_ARTIST || type == SF_STR_COMMENT;
    case SF_FORMAT_MPEG:
      return type != SF_STR_COPYRIGHT && type != SF_STR_LICENSE && type != SF_STR_SOFTWARE;
    default: return true;
  }
}

// INFO fields libsndfile turns into its strings.
bool MappedInfo(const uint8_t* id) {
  static const char* const kMapped[] = {"INAM", "ICOP", "ISFT", "IART", "ICMT",
                                        "ICRD", "IPRD", "ITRK", "IGNR"};
  for (const char* m : kMapped)
    if (std::memcmp(id, m, 4) == 0) return true;
  return false;
}

// The speaker of each bit of the extensible channel mask, in bit order.
constexpr int kMaskSpeakers[] = {
    SF_CHANNEL_MAP_LEFT,
    SF_CHANNEL_MAP_RIGHT,
    SF_CHANNEL_MAP_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};

// The extensible format knows no "front" left, right and centre apart from
// the plain ones.
int Plain(int speaker) {
  switch (speaker) {
    case SF_CHANNEL_MAP_FRONT_LEFT: return SF_CHANNEL_MAP_LEFT;
    case SF_CHANNEL_MAP_FRONT_RIGHT: return SF_CHANNEL_MAP_RIGHT;
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_MONO: return SF_CHANNEL_MAP_CENTER;
    default: return speaker;
  }
}

// The mask of a map, or 0 if the extensible format cannot say it.
uint32_t MaskOf(const std::vector<int>& map) {
  uint32_t m = 0;
  int last = -1;
  for (int speaker : map) {
    int bit = -1;
    for (int b = 0; b < static_cast<int>(std::size(kMaskSpeakers)); ++b)
      if (kMaskSpeakers[b] == Plain(speaker)) bit = b;
    if (bit <= last) return 0;  // the mask lists speakers in its own order
    m |= 1u << bit;
    last = bit;
  }
  return m;
}

// What readers assume when a file says nothing: mono in the centre, stereo.
bool Implied(uint32_t mask, int channels) {
  return (channels == 1 && mask == 0x4) || (channels == 2 && mask == 0x3);
}

// The layout FLAC decoders assume for each channel count.
bool FlacDefault(uint32_t mask, int channels) {
  static const uint32_t kDefaults[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};
  return channels >= 1 && channels <= 8 && mask == kDefaults[channels - 1];
}

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%X", v);
  return s;
}

std::string ChunkName(const std::string& id) {
  std::string name = id;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name)
    if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
  return "'" + name + "' chunk";
}

bool IsOneOf(const std::string& id, std::initializer_list<const char*> ids) {
  for (const char* i : ids)
    if (id == i) return true;
  return false;
}

// Chunks that describe the audio itself, are padding, or are read through
// libsndfile's own interface (tags, bext, cue points, loops, layout).
bool Structural(const std::string& id) {
  return IsOneOf(id,
                 {"RIFF", "RF64", "BW64", "WAVE", "fmt ", "fact", "data", "ds64", "JUNK", "junk",
                  "PAD ", "pad ", "FLLR", "filr", "PEAK", "bext", "cue ", "FORM", "AIFF", "AIFC",
                  "FVER", "COMM", "SSND", "MARK", "INST", "NAME", "AUTH", "(c) ", "ANNO", "APPL",
                  "CHAN", "desc", "free", "pakt", "kuki", "chan", "info", "peak"});
}

// Chunks without sample positions, carried at any rate within their family
// (AIFF comments have time stamps in seconds, and marker ids at most).
bool PositionFree(const std::string& id) {
  return IsOneOf(id, {"acid", "inst", "DISP", "id3 ", "ID3 ", "COMT"});
}

// Whether an adtl list holds more than labels (which go with the cue points).
bool HasNotes(const CSoundMetadata::Bytes* list) {
  bool notes = false;
  if (list != nullptr)
    CIffChunks::Walk(list->data(), list->size(), 4, true, [&](const CIffChunks::Chunk& c) {
      notes = !c.Is("labl");
      return !notes;
    });
  return notes;
}

std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

}  // namespace

CSoundMetadata::CSoundMetadata() = default;
CSoundMetadata::~CSoundMetadata() = default;

CSoundMetadata::Family CSoundMetadata::FamilyOf(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return Family::Riff;
    case SF_FORMAT_AIFF: return Family::Aiff;
    case SF_FORMAT_CAF: return Family::Caf;
    case SF_FORMAT_FLAC: return Family::Flac;
    default: return Family::Other;
  }
}

const CSoundMetadata::Chunk* CSoundMetadata::Find(const char* id) const {
  for (const Chunk& c : chunks)
    if (c.id == id) return &c;
  return nullptr;
}

const CSoundMetadata::Chunk* CSoundMetadata::FindList(const char* type) const {
  for (const Chunk& c : chunks)
    if (c.id == "LIST" && c.data.size() >= 4 && std::memcmp(c.data.data(), type, 4) == 0) return &c;
  return nullptr;
}

void CSoundMetadata::Read(SNDFILE* input, int format, int fd) {
  inFamily = FamilyOf(format);
  SF_INFO info = {};
  sf_command(input, SFC_GET_CURRENT_SF_INFO, &info, sizeof info);
  channels = info.channels;

  strings.assign(SF_STR_LAST + 1, std::string());
  for (const StringName& s : kStrings) {
    const char* v = sf_get_string(input, s.type);
    if (v != nullptr) strings[s.type] = v;
  }

  auto b = std::make_unique<Broadcast>();
  std::memset(b.get(), 0, sizeof(Broadcast));
  if (sf_command(input, SFC_GET_BROADCAST_INFO, b.get(), sizeof(Broadcast)) == SF_TRUE)
    broadcast = std::move(b);

  uint32_t count = 0;
  if (sf_command(input, SFC_GET_CUE_COUNT, &count, sizeof count) == SF_TRUE && count > 0) {
    count = std::min<uint32_t>(count, 65536);
    std::vector<uint8_t> buffer(sizeof(uint32_t) + count * sizeof(SF_CUE_POINT));
    if (sf_command(input, SFC_GET_CUE, buffer.data(), static_cast<int>(buffer.size())) == SF_TRUE) {
      uint32_t got = 0;
      std::memcpy(&got, buffer.data(), sizeof got);
      for (uint32_t i = 0; i < std::min(got, count); ++i) {
        SF_CUE_POINT p;
        std::memcpy(&p, buffer.data() + sizeof(uint32_t) + i * sizeof(SF_CUE_POINT), sizeof p);
        MetadataCue c;
        c.id = static_cast<uint32_t>(p.indx);
        c.sampleOffset = p.sample_offset;
        // AIFF markers have a frame and no play-order position.
        c.position = inFamily == Family::Riff ? p.position : p.sample_offset;
        c.label.assign(p.name, strnlen(p.name, sizeof p.name));
        cues.push_back(c);
      }
    }
  }

  hasInstrument = sf_command(input, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;

  if (channels > 0) {
    std::vector<int> map(static_cast<size_t>(channels), 0);
    if (sf_command(input, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) == SF_TRUE &&
        std::all_of(map.begin(), map.end(),
                    [](int s) { return s > SF_CHANNEL_MAP_INVALID && s < SF_CHANNEL_MAP_MAX; }))
      channelMap = map;
  }
  if (inFamily == Family::Riff)
    ambisonic = sf_command(input, SFC_WAVEX_GET_AMBISONIC, nullptr, 0) == SF_AMBISONIC_B_FORMAT;

  // Chunk data is read by seeking: the reader gives a file even for a pipe.
  ReadChunks(input);
  if (inFamily == Family::Flac) hasFlac = flac.Read(fd);
}

bool CSoundMetadata::NeedsExtensible() const {
  return ambisonic || (hasMask && !Implied(mask, channels));
}

void CSoundMetadata::ReadChunks(SNDFILE* input) {
  for (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(input, nullptr); it != nullptr;
       it = sf_next_chunk_iterator(it)) {
    SF_CHUNK_INFO ci = {};
    if (sf_get_chunk_size(it, &ci) != SF_ERR_NO_ERROR) continue;
    // The id comes with the data: one byte first, then the whole if wanted.
    uint8_t first[4] = {};
    SF_CHUNK_INFO head = {};
    head.data = first;
    head.datalen = ci.datalen > 0 ? 1 : 0;
    if (sf_get_chunk_data(it, &head) != SF_ERR_NO_ERROR) continue;
    const std::string id(head.id, std::min<unsigned>(head.id_size, sizeof head.id));
    const bool mine = id == "fmt " || (id == "cue " && cues.empty()) || !Structural(id);
    if (!mine) continue;
    if (ci.datalen > kMaxChunk) {
      dropped.push_back(ChunkName(id) + " (too large to carry)");
      continue;
    }
    Bytes data(ci.datalen);
    SF_CHUNK_INFO got = {};
    got.data = data.data();
    got.datalen = ci.datalen;
    if (!data.empty() && sf_get_chunk_data(it, &got) != SF_ERR_NO_ERROR) continue;
    if (id == "fmt ") {
      if (data.size() >= 24 && data[0] == 0xFE && data[1] == 0xFF) {
        hasMask = true;
        mask = CMetadataChunks::Le32(&data[20]);
      }
    } else if (id == "cue ") {
      // RF64 cue points, which libsndfile reads in WAV only.
      cues = CMetadataChunks::ParseRiffCue(data);
      rawCues = true;
    } else {
      chunks.push_back({id, std::move(data)});
    }
  }
  if (rawCues)
    if (const Chunk* adtl = FindList("adtl")) CMetadataChunks::ParseLabels(adtl->data, &cues);
  if (!hasInstrument)
    if (const Chunk* smpl = Find("smpl"))
      hasInstrument = CMetadataChunks::ParseSmpl(smpl->data, &instrument);
  // AIFF and CAF layouts have a mask too, where the extensible format can say them.
  if (!channelMap.empty() && !hasMask) {
    mask = MaskOf(channelMap);
    hasMask = mask != 0;
  }
}

bool CSoundMetadata::AddChunk(SNDFILE* output, const std::string& id, std::vector<uint8_t> data) {
  if (data.empty()) return true;
  given.push_back(std::make_unique<std::vector<uint8_t>>(std::move(data)));
  SF_CHUNK_INFO ci = {};
  std::memcpy(ci.id, id.data(), std::min(id.size(), sizeof ci.id - 1));
  ci.id_size = static_cast<unsigned>(id.size());
  ci.data = given.back()->data();
  ci.datalen = static_cast<unsigned>(given.back()->size());
  return sf_set_chunk(output, &ci) == SF_ERR_NO_ERROR;
}

void CSoundMetadata::Apply(CSoundFileWriter& writer, int format, int inRate, int newRate) {
  SNDFILE* output = writer.Handle();
  outFamily = FamilyOf(format);
  scale = CPositionScale(inRate, newRate);
  outRate = newRate;

  ApplyStrings(output, format, writer.Finishes());

  if (broadcast) {
    Broadcast b = *broadcast;
    const uint64_t reference =
        (static_cast<uint64_t>(b.time_reference_high) << 32) | b.time_reference_low;
    const uint64_t moved = scale(reference);
    b.time_reference_low = static_cast<uint32_t>(moved);
    b.time_reference_high = static_cast<uint32_t>(moved >> 32);
    // libsndfile takes the record's length as it is, coding history and all.
    const size_t history = std::min<size_t>(b.coding_history_size, 8192);
    const int size = static_cast<int>(offsetof(BroadcastRecord, coding_history) + history);
    if (outFamily != Family::Riff ||
        sf_command(output, SFC_SET_BROADCAST_INFO, &b, size) != SF_TRUE)
      dropped.push_back("bext chunk (broadcast description and time reference)");
  }

  ApplyMarkers(output);
  ApplyChannels(writer, format);
  ApplyChunks(output);
  if (writeFlac)
    writer.SetFinisher([this](int fd, std::string* pError) { return flac.Write(fd, pError); });
}

void CSoundMetadata::ApplyStrings(SNDFILE* output, int format, bool finishes) {
  const int container = format & SF_FORMAT_TYPEMASK;
  const Chunk* info = FindList("INFO");
  if (inFamily == Family::Riff && outFamily == Family::Riff && info != nullptr) {
    // As it is: every field, not only those libsndfile knows.
    if (!AddChunk(output, "LIST", CMetadataChunks::AlignList(info->data)))
      dropped.push_back("INFO tags");
    return;
  }
  if (hasFlac && outFamily == Family::Flac && finishes && !flac.Empty()) {
    // A comment block with room for all of them, filled in once finished.
    if (sf_set_string(output, SF_STR_COMMENT, std::string(flac.ReserveBytes(), ' ').c_str()) == 0) {
      writeFlac = true;
      if (flac.PicturesCarried() < flac.Pictures())
        dropped.push_back(std::to_string(flac.Pictures() - flac.PicturesCarried()) +
                          " FLAC picture(s) (more than one metadata block holds)");
      return;
    }
  }

  std::vector<std::string> lost;
  for (const StringName& s : kStrings) {
    if (strings[s.type].empty()) continue;
    if (sf_set_string(output, s.type, strings[s.type].c_str()) != 0 || !Holds(container, s.type))
      lost.push_back(s.name);
  }
  // Fields of the input that libsndfile's strings do not cover.
  if (info != nullptr) {
    const std::vector<uint8_t>& d = info->data;
    CIffChunks::Walk(d.data(), d.size(), 4, true, [&](const CIffChunks::Chunk& c) {
      if (!MappedInfo(&d[c.at])) lost.push_back("INFO " + std::string(c.id, 4));
      return c.Fits(static_cast<int64_t>(d.size()));
    });
  }
  if (hasFlac) {
    std::vector<std::string> seen;
    for (const std::string& c : flac.Comments()) {
      std::string key = c.substr(0, c.find('='));
      std::string lower = key;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      int type = 0;
      for (const StringName& s : kStrings)
        if (lower == s.name) type = s.type;
      const bool repeated = std::find(seen.begin(), seen.end(), lower) != seen.end();
      seen.push_back(lower);
      if (type == 0 || repeated) lost.push_back(key + (repeated ? " (repeated)" : ""));
    }
    if (flac.Pictures() > 0) lost.push_back(std::to_string(flac.Pictures()) + " FLAC picture(s)");
  }
  if (!lost.empty()) {
    std::string reason = "the " + CSoundFormat::ContainerName(format) + " output cannot hold them";
    if (outFamily == Family::Flac && hasFlac && !finishes)
      reason = "they go into the finished file, which a pipe or a write-only output does not allow";
    dropped.push_back("tags " + Join(lost) + " (" + reason + ")");
  }
}

void CSoundMetadata::ApplyMarkers(SNDFILE* output) {
  const Chunk* adtl = inFamily == Family::Riff ? FindList("adtl") : nullptr;
  const Chunk* smpl = inFamily == Family::Riff ? Find("smpl") : nullptr;
  const bool loops = hasInstrument || smpl != nullptr;
  if (cues.empty() && !loops && adtl == nullptr) return;
  const char* kCues = "cue points";
  const char* kLoops = "sampler loops and base note";
  switch (outFamily) {
    case Family::Riff: {
      if (!cues.empty() && !AddChunk(output, "cue ", CMetadataChunks::RiffCue(cues, scale)))
        dropped.push_back(kCues);
      if (!cues.empty() || adtl != nullptr) {
        const CMetadataChunks::Bytes list =
            CMetadataChunks::RiffAdtl(adtl != nullptr ? &adtl->data : nullptr, cues, scale);
        if (!AddChunk(output, "LIST", list)) dropped.push_back("cue labels");
      }
      if (smpl != nullptr) {
        std::vector<uint8_t> data = smpl->data;
        if (!CMetadataChunks::RescaleSmpl(&data, scale, outRate) ||
            !AddChunk(output, "smpl", std::move(data)))
          dropped.push_back(kLoops);
      } else if (hasInstrument &&
                 !AddChunk(output, "smpl", CMetadataChunks::RiffSmpl(instrument, scale, outRate))) {
        dropped.push_back(kLoops);
      }
      break;
    }
    case Family::Aiff: {
      CMetadataChunks::Bytes mark, inst;
      CMetadataChunks::Aiff(cues, hasInstrument ? &instrument : nullptr, scale, &mark, &inst);
      if (!AddChunk(output, "MARK", std::move(mark))) dropped.push_back(kCues);
      if (!AddChunk(output, "INST", std::move(inst))) dropped.push_back(kLoops);
      int counted = 0;
      for (int i = 0; hasInstrument && i < instrument.loop_count && i < 16; ++i)
        if (instrument.loops[i].mode != SF_LOOP_NONE) ++counted;
      if (counted > 2) dropped.push_back("sampler loops beyond the sustain and release loops");
      if (HasNotes(adtl != nullptr ? &adtl->data : nullptr))
        dropped.push_back("cue notes and region lengths (adtl list)");
      break;
    }
    default:
      if (!cues.empty()) dropped.push_back(kCues);
      if (loops) dropped.push_back(kLoops);
      if (HasNotes(adtl != nullptr ? &adtl->data : nullptr))
        dropped.push_back("cue notes and region lengths (adtl list)");
      break;
  }
}

void CSoundMetadata::ApplyChannels(CSoundFileWriter& writer, int format) {
  SNDFILE* output = writer.Handle();
  const int container = format & SF_FORMAT_TYPEMASK;
  if (ambisonic) {
    const bool kept = (container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64) &&
                      sf_command(output, SFC_WAVEX_SET_AMBISONIC, nullptr, SF_AMBISONIC_B_FORMAT) ==
                          SF_AMBISONIC_B_FORMAT;
    if (!kept) dropped.push_back("Ambisonic B-format flag");
  }
  if (channelMap.empty() && !hasMask) return;
  const std::string layout = "channel layout" + (hasMask ? " (mask " + Hex(mask) + ")" : "");
  // The mask lists speakers in its own order: a layout in another order has none.
  const std::string unordered = layout + " (no channel mask says this order of speakers)";
  std::vector<int> plain = channelMap;
  for (int& s : plain) s = Plain(s);
  auto setMap = [&](const std::vector<int>& map) {
    return !map.empty() &&
           sf_command(output, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()),
                      static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
  };
  switch (container) {
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: {
      // libsndfile writes the mask of a map of one speaker per channel; the
      // writer mends the header with the mask itself, which also says what
      // no map can (none, fewer or more speakers than channels).
      const bool mapped = setMap(plain);
      if (!hasMask)
        dropped.push_back(unordered);
      else if (!writer.SetChannelMask(mask) && !(mapped && MaskOf(plain) == mask))
        dropped.push_back(layout + " (the output cannot be read back to mend its header)");
      break;
    }
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF: {
      // Layout tags are matched exactly; mono has a name of its own.
      std::vector<int> mono = plain;
      if (mono.size() == 1 && mono[0] == SF_CHANNEL_MAP_CENTER) mono[0] = SF_CHANNEL_MAP_MONO;
      if (!setMap(channelMap) && !setMap(plain) && !setMap(mono) &&
          !(hasMask && Implied(mask, channels)))
        dropped.push_back(layout + " (no " + CSoundFormat::ContainerName(format) +
                          " layout tag for it)");
      break;
    }
    case SF_FORMAT_FLAC:
      if (!(hasMask && FlacDefault(mask, channels))) dropped.push_back(layout);
      break;
    case SF_FORMAT_WAV:
      // The extensible header was chosen wherever it could be.
      if (!hasMask)
        dropped.push_back(unordered);
      else if (!Implied(mask, channels))
        dropped.push_back(layout + " (plain WAV has no channel mask, and the extensible header " +
                          "takes no " + CSoundFormat::SubtypeName(format) + " samples)");
      break;
    default:
      if (!(hasMask && Implied(mask, channels))) dropped.push_back(layout);
      break;
  }
}

void CSoundMetadata::ApplyChunks(SNDFILE* output) {
  const bool sameFamily = inFamily == outFamily && inFamily != Family::Other;
  for (const Chunk& c : chunks) {
    if (c.id == "LIST" && c.data.size() >= 4 &&
        (std::memcmp(c.data.data(), "INFO", 4) == 0 || std::memcmp(c.data.data(), "adtl", 4) == 0))
      continue;                                                // tags, cue labels
    if (c.id == "smpl" && inFamily == Family::Riff) continue;  // loops
    const std::string name = c.id == "LIST" && c.data.size() >= 4
                                 ? ChunkName("LIST") + " of type '" +
                                       std::string(c.data.begin(), c.data.begin() + 4) + "'"
                                 : ChunkName(c.id);
    if (c.id == "cart") {
      std::vector<uint8_t> data = c.data;
      if (outFamily != Family::Riff || !CMetadataChunks::RescaleCart(&data, scale) ||
          !AddChunk(output, c.id, std::move(data)))
        dropped.push_back("cart chunk");
      continue;
    }
    if (!sameFamily) {
      dropped.push_back(name + " (the output container cannot hold it)");
    } else if (!PositionFree(c.id) && !scale.Identity()) {
      dropped.push_back(name + " (it may hold sample positions that cannot be rescaled)");
    } else {
      std::vector<uint8_t> data = c.data;
      if (c.id == "LIST") data = CMetadataChunks::AlignList(data);
      if (!AddChunk(output, c.id, std::move(data)))
        dropped.push_back(name + " (the output container cannot hold it)");
    }
  }
  for (const std::string& other : flac.OtherBlocks())
    if (hasFlac) dropped.push_back(other);
}
