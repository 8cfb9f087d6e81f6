// What users keep in their files survives a conversion: every class of
// metadata, made with libsndfile and libFLAC, converted through the tool and
// read back the same way, positions at the new rate exactly.
#include "SoundMetadata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "MetadataFixture.h"
#include "TempFolder.h"
#include "TestSound.h"
#include "ToolRun.h"

namespace {

using fixture::Bytes;

// The documented rule: the nearest output sample, halves up.
uint64_t Scaled(uint64_t p, uint64_t in, uint64_t out) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(p) * out * 2 + in) /
                               (static_cast<unsigned __int128>(in) * 2));
}

struct Opened {
  explicit Opened(const std::string& path) { file = sf_open(path.c_str(), SFM_READ, &info); }
  ~Opened() {
    if (file != nullptr) sf_close(file);
  }
  SNDFILE* file = nullptr;
  SF_INFO info = {};
};

std::vector<SF_CUE_POINT> Cues(SNDFILE* f) {
  SF_CUES cues = {};
  if (sf_command(f, SFC_GET_CUE, &cues, sizeof cues) != SF_TRUE) return {};
  return std::vector<SF_CUE_POINT>(cues.cue_points, cues.cue_points + cues.cue_count);
}

struct RiffCase {
  const char* name;
  int inFormat;
  std::string outFormat;  // --format
  int inRate, outRate;
};

class RiffMetadata : public ::testing::TestWithParam<RiffCase> {};

// Every class a RIFF file holds, between WAV, WAVEX and RF64 at changed and
// equal rates: positions rescaled, the rest as it was.
TEST_P(RiffMetadata, CarriesEveryClass) {
  const RiffCase rc = GetParam();
  CTempFolder dir;
  const fixture::Tagged t;
  ASSERT_TRUE(fixture::WriteTagged(dir / "in", rc.inFormat, rc.inRate, 1, 4410, t));
  const ToolRun r =
      Tool({dir / "in", dir / "out", "-r", std::to_string(rc.outRate), "-q", "-f", rc.outFormat});
  ASSERT_EQ(r.status, 0) << r.err;
  const uint64_t in = rc.inRate, out = rc.outRate;
  auto at = [&](uint64_t p) { return Scaled(p, in, out); };

  Opened o(dir / "out");
  ASSERT_NE(o.file, nullptr);
  EXPECT_EQ(o.info.samplerate, rc.outRate);
  const auto chunks = fixture::Chunks(o.file);

  // Tags: the INFO list as it was, the field libsndfile does not know too.
  EXPECT_STREQ(sf_get_string(o.file, SF_STR_TITLE), t.title.c_str());
  EXPECT_STREQ(sf_get_string(o.file, SF_STR_ARTIST), t.artist.c_str());
  const fixture::Chunk* info = fixture::Find(chunks, "LIST", "INFO");
  ASSERT_NE(info, nullptr);
  EXPECT_NE(std::string(info->data.begin(), info->data.end()).find("ISBJ"), std::string::npos);
  EXPECT_EQ(info->data.size() % 4, 0u);

  SF_BROADCAST_INFO b = {};
  ASSERT_EQ(sf_command(o.file, SFC_GET_BROADCAST_INFO, &b, sizeof b), SF_TRUE);
  EXPECT_EQ((static_cast<uint64_t>(b.time_reference_high) << 32) | b.time_reference_low,
            at(t.timeReference));
  EXPECT_STREQ(b.description, t.description.c_str());
  EXPECT_EQ(std::string(b.coding_history).rfind(t.codingHistory, 0), 0u) << "kept, then added to";

  // Cue points with their labels: libsndfile reads them in WAV, not RF64.
  const fixture::Chunk* cue = fixture::Find(chunks, "cue ");
  ASSERT_NE(cue, nullptr);
  const auto points = fixture::RawCues(*cue);
  ASSERT_EQ(points.size(), t.cues.size());
  for (size_t i = 0; i < t.cues.size(); ++i) {
    EXPECT_EQ(points[i][0], t.cues[i].id);
    EXPECT_EQ(points[i][1], at(t.cues[i].frame));
    EXPECT_EQ(points[i][2], at(t.cues[i].frame));
  }
  const fixture::Chunk* adtl = fixture::Find(chunks, "LIST", "adtl");
  ASSERT_NE(adtl, nullptr);
  const std::string labels(adtl->data.begin(), adtl->data.end());
  EXPECT_NE(labels.find("verse"), std::string::npos);
  EXPECT_NE(labels.find("chorus"), std::string::npos);
  if ((o.info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64) {
    const auto read = Cues(o.file);
    ASSERT_EQ(read.size(), t.cues.size());
    for (size_t i = 0; i < t.cues.size(); ++i) {
      EXPECT_EQ(read[i].sample_offset, at(t.cues[i].frame));
      EXPECT_EQ(std::string(read[i].name), t.cues[i].label);
    }
    SF_INSTRUMENT inst = {};
    ASSERT_EQ(sf_command(o.file, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
    EXPECT_EQ(inst.basenote, t.basenote);
    EXPECT_EQ(inst.detune, t.detune);
    ASSERT_EQ(inst.loop_count, static_cast<int>(t.loops.size()));
    for (size_t i = 0; i < t.loops.size(); ++i) {
      EXPECT_EQ(inst.loops[i].mode, t.loops[i].mode);
      EXPECT_EQ(inst.loops[i].start, at(t.loops[i].start));
      EXPECT_EQ(inst.loops[i].end, at(t.loops[i].end));
      EXPECT_EQ(inst.loops[i].count, t.loops[i].count);
    }
  }
  const fixture::Chunk* smpl = fixture::Find(chunks, "smpl");
  ASSERT_NE(smpl, nullptr);
  const auto loops = fixture::RawLoops(*smpl);
  ASSERT_EQ(loops.size(), t.loops.size());
  for (size_t i = 0; i < t.loops.size(); ++i) {
    EXPECT_EQ(loops[i][0], at(t.loops[i].start));
    EXPECT_EQ(loops[i][1], at(t.loops[i].end) - 1) << "the last sample played";
  }
  EXPECT_EQ(fixture::Le32(&smpl->data[8]), (1000000000u + out / 2) / out) << "sample period";

  // The cart chunk, its timer rescaled (a WAVEX input has none: libsndfile
  // does not write one there).
  if ((rc.inFormat & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAVEX) {
    SF_CART_INFO c = {};
    ASSERT_EQ(sf_command(o.file, SFC_GET_CART_INFO, &c, sizeof c), SF_TRUE);
    EXPECT_STREQ(c.title, t.cartTitle.c_str());
    EXPECT_EQ(static_cast<uint64_t>(c.post_timers[0].value), at(t.cartTimer));
  }

  // acid holds no positions: always carried. iXML does: only at equal rates.
  const fixture::Chunk* acid = fixture::Find(chunks, "acid");
  ASSERT_NE(acid, nullptr);
  EXPECT_EQ(acid->data, t.acid);
  const fixture::Chunk* ixml = fixture::Find(chunks, "iXML");
  if (in == out) {
    ASSERT_NE(ixml, nullptr);
    EXPECT_EQ(std::string(ixml->data.begin(), ixml->data.begin() + t.ixml.size()), t.ixml);
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(ixml, nullptr);
    EXPECT_NE(r.err.find("dropped: 'iXML' chunk (it may hold sample positions"), std::string::npos)
        << r.err;
  }
  EXPECT_EQ(fixture::Find(chunks, "PEAK"), nullptr);
}

const RiffCase kRiffCases[] = {
    {"wav_up", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 44100, 48000},
    {"wav_down", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 48000, 44100},
    {"wav_steep", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav", 8000, 192000},
    {"wav_equal", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 44100, 44100},
    {"wav_to_float_equal", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wavex", 44100, 44100},
    {"wav_to_rf64", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "rf64", 44100, 48000},
    {"rf64_to_wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "wav", 48000, 44100},
    {"rf64_float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "rf64", 44100, 96000},
    {"rf64_equal", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "rf64", 48000, 48000},
    {"wavex_to_wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, "wavex", 44100, 48000},
};

INSTANTIATE_TEST_SUITE_P(Cases, RiffMetadata, ::testing::ValuesIn(kRiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ContainerCase {
  const char* format;
  bool tags, cues, loops;
  std::vector<std::string> dropped;  // named on stderr
};

class ContainerMetadata : public ::testing::TestWithParam<ContainerCase> {};

// Each container holds what it can and the rest is named, never lost silently.
TEST_P(ContainerMetadata, HoldsWhatItCanAndNamesTheRest) {
  const ContainerCase cc = GetParam();
  CTempFolder dir;
  const fixture::Tagged t;
  ASSERT_TRUE(
      fixture::WriteTagged(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 4410, t));
  const ToolRun r = Tool({dir / "in.wav", dir / "out", "-r", "48000", "-q", "-f", cc.format});
  ASSERT_EQ(r.status, 0) << r.err;
  Opened o(dir / "out");
  ASSERT_NE(o.file, nullptr);
  const char* title = sf_get_string(o.file, SF_STR_TITLE);
  EXPECT_EQ(title != nullptr && t.title == title, cc.tags);
  const auto cues = Cues(o.file);
  EXPECT_EQ(cues.size(), cc.cues ? t.cues.size() : 0u);
  for (size_t i = 0; cc.cues && i < cues.size() && i < t.cues.size(); ++i) {
    EXPECT_EQ(cues[i].sample_offset, Scaled(t.cues[i].frame, 44100, 48000));
    EXPECT_EQ(std::string(cues[i].name), t.cues[i].label);
  }
  SF_INSTRUMENT inst = {};
  const bool loops = sf_command(o.file, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE;
  EXPECT_EQ(loops, cc.loops);
  if (loops) {
    EXPECT_EQ(inst.basenote, t.basenote);
    ASSERT_EQ(inst.loop_count, 2);
    EXPECT_EQ(inst.loops[0].start, Scaled(t.loops[0].start, 44100, 48000));
    EXPECT_EQ(inst.loops[0].end, Scaled(t.loops[0].end, 44100, 48000));
  }
  for (const std::string& d : cc.dropped)
    EXPECT_NE(r.err.find("dropped: " + d), std::string::npos) << d << "\n" << r.err;
}

const ContainerCase kContainers[] = {
    {"aiff",
     true,
     true,
     true,
     {"tags INFO ISBJ", "bext chunk", "cart chunk", "'acid' chunk", "'iXML' chunk"}},
    {"caf",
     true,
     false,
     false,
     {"tags INFO ISBJ", "bext chunk", "cue points", "sampler loops", "cart chunk", "'acid' chunk"}},
    {"w64",
     false,
     false,
     false,
     {"tags title, artist, INFO ISBJ", "bext chunk", "cue points", "sampler loops", "cart chunk",
      "'acid' chunk", "'iXML' chunk"}},
    {"flac",
     true,
     false,
     false,
     {"tags INFO ISBJ", "bext chunk", "cue points", "sampler loops", "cart chunk", "'acid' chunk"}},
};

INSTANTIATE_TEST_SUITE_P(Formats, ContainerMetadata, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.format); });

// AIFF keeps loops in INST and MARK chunks, which libsndfile cannot write:
// WAV to AIFF to WAV and AIFF to AIFF keep them, the cues and their labels,
// without a marker more each time.
TEST(SoundMetadata, AiffLoopsRoundTrip) {
  CTempFolder dir;
  const fixture::Tagged t;
  ASSERT_TRUE(
      fixture::WriteTagged(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4410, t));
  ASSERT_EQ(Tool({dir / "in.wav", dir / "a.aiff", "-r", "96000", "-q", "-f", "aiff"}).status, 0);
  ASSERT_EQ(Tool({dir / "a.aiff", dir / "b.aiff", "-r", "96000", "-q"}).status, 0);
  ASSERT_EQ(Tool({dir / "b.aiff", dir / "c.wav", "-r", "44100", "-q", "-f", "wav"}).status, 0);
  for (const char* name : {"a.aiff", "b.aiff", "c.wav"}) {
    const uint64_t rate = std::string(name) == "c.wav" ? 44100 : 96000;
    Opened o(dir / name);
    ASSERT_NE(o.file, nullptr) << name;
    const auto cues = Cues(o.file);
    ASSERT_EQ(cues.size(), t.cues.size()) << name;
    for (size_t i = 0; i < cues.size(); ++i) {
      EXPECT_EQ(cues[i].sample_offset, Scaled(t.cues[i].frame, 44100, rate)) << name;
      EXPECT_EQ(std::string(cues[i].name), t.cues[i].label) << name;
    }
    SF_INSTRUMENT inst = {};
    ASSERT_EQ(sf_command(o.file, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE) << name;
    EXPECT_EQ(inst.basenote, t.basenote) << name;
    EXPECT_EQ(inst.detune, t.detune) << name;
    ASSERT_EQ(inst.loop_count, 2) << name;
    for (int i = 0; i < 2; ++i) {
      // There and back again: 96000 / 44100 rounds both ways to the same frames.
      EXPECT_EQ(inst.loops[i].start, Scaled(t.loops[i].start, 44100, rate)) << name;
      EXPECT_EQ(inst.loops[i].end, Scaled(t.loops[i].end, 44100, rate)) << name;
    }
  }
}

struct LayoutCase {
  const char* name;
  int channels;
  uint32_t mask;
};

// The extensible channel mask exactly, whatever it says: 3.1 stays 3.1 (not
// quad), 2.1 stays 2.1, 5.1 side stays 5.1 side (not 5.1 back), and masks no
// speaker map can say (none, fewer or more speakers than channels, reserved
// bits) stay as they were; in WAVEX and RF64, resampled and copied.
TEST(SoundMetadata, ChannelMaskExactly) {
  const LayoutCase cases[] = {
      {"3.1", 4, 0x0F},       {"2.1", 3, 0x0B},
      {"5.1 side", 6, 0x60F}, {"5.1 back", 6, 0x3F},
      {"quad", 4, 0x33},      {"7.1", 8, 0x63F},
      {"none", 4, 0x0},       {"stereo none", 2, 0x0},
      {"fewer", 8, 0x3F},     {"reserved", 3, 0x80000007},
      {"mono", 1, 0x4},       {"top", 2, 0x5000},
  };
  CTempFolder dir;
  for (const LayoutCase& c : cases) {
    ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, c.channels,
                           std::vector<float>(static_cast<size_t>(100 * c.channels), 0.0f)));
    ASSERT_TRUE(fixture::PatchMask(dir / "in.wav", c.mask));
    ASSERT_EQ(fixture::FileMask(dir / "in.wav"), c.mask) << c.name;
    for (const char* rate : {"48000", "44100"}) {
      for (const char* format : {"wavex", "rf64"}) {
        const ToolRun r =
            Tool({dir / "in.wav", dir / "out", "-r", rate, "-q", "-f", format, "-s", "float"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fixture::FileMask(dir / "out"), c.mask) << c.name << " " << format << " " << rate;
        EXPECT_EQ(r.err, "") << c.name << " " << format << " " << rate;
      }
    }
  }
}

// Other containers take the layout as their own tags, or say it is dropped;
// WAV takes the extensible header for it.
TEST(SoundMetadata, ChannelLayoutInOtherContainers) {
  struct Case {
    const char* name;
    int channels;
    uint32_t mask;
    const char* format;
    std::vector<int> map;  // read back; empty: dropped, named on stderr
  } cases[] = {
      {"3.1",
       4,
       0x0F,
       "caf",
       {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE}},
      {"2.1", 3, 0x0B, "aiff", {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_LFE}},
      {"5.1 back",
       6,
       0x3F,
       "aiff",
       {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
        SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT}},
      {"5.1 side", 6, 0x60F, "caf", {}},
      {"3.1", 4, 0x0F, "w64", {}},
      {"3.1", 4, 0x0F, "flac", {}},
      {"3.1",
       4,
       0x0F,
       "wav",
       {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE}},
  };
  CTempFolder dir;
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, c.channels,
                           std::vector<float>(static_cast<size_t>(100 * c.channels), 0.0f)));
    ASSERT_TRUE(fixture::PatchMask(dir / "in.wav", c.mask));
    const ToolRun r = Tool({dir / "in.wav", dir / "out", "-r", "48000", "-q", "-f", c.format});
    ASSERT_EQ(r.status, 0) << r.err;
    Opened o(dir / "out");
    std::vector<int> map(static_cast<size_t>(c.channels));
    const bool got = sf_command(o.file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
    if (c.map.empty()) {
      EXPECT_NE(r.err.find("dropped: channel layout"), std::string::npos)
          << c.name << " " << c.format << "\n"
          << r.err;
    } else {
      EXPECT_TRUE(got) << c.name << " " << c.format;
      EXPECT_EQ(map, c.map) << c.name << " " << c.format;
      EXPECT_EQ(r.err, "") << c.name << " " << c.format;
    }
  }
}

// Float outputs carry no PEAK chunk (its time stamp made RF64 runs differ):
// every container, two runs, the same bytes.
TEST(SoundMetadata, NoPeakChunk) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
                         Sine(4000, 1000.0, 44100.0, 0.5)));
  for (const char* format : {"wav", "rf64", "w64", "aiff", "caf"}) {
    for (const char* out : {"a", "b"})
      ASSERT_EQ(Tool({dir / "in.wav", dir / out, "-r", "48000", "-q", "-f", format, "-s", "float"})
                    .status,
                0)
          << format;
    EXPECT_EQ(Contents(dir / "a"), Contents(dir / "b")) << format;
    Opened o(dir / "a");
    ASSERT_NE(o.file, nullptr) << format;
    for (const auto& c : fixture::Chunks(o.file))
      EXPECT_TRUE(c.id != "PEAK" && c.id != "peak") << format;
    const std::string head = Contents(dir / "a").substr(0, 512);
    EXPECT_EQ(head.find("PEAK"), std::string::npos) << format;
  }
}

// FLAC to FLAC keeps every comment (ISRC, ReplayGain as they were, repeated
// keys, the vendor's own) and the pictures, and the audio decodes; FLAC to
// WAV names what the INFO list cannot hold.
TEST(SoundMetadata, FlacTags) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                         Sine(2 * 8000, 440.0, 44100.0, 0.25)));
  const std::vector<std::string> comments = {"TITLE=Song",
                                             "ARTIST=First",
                                             "ARTIST=Second",
                                             "ISRC=USRC17607839",
                                             "REPLAYGAIN_TRACK_GAIN=-6.20 dB",
                                             "REPLAYGAIN_TRACK_PEAK=0.988312",
                                             "REPLAYGAIN_ALBUM_GAIN=-5.10 dB",
                                             "CUSTOM FIELD=\xC3\xA9t\xC3\xA9"};
  Bytes small(100), large(300000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(fixture::AddFlacTags(dir / "in.flac", comments, {small, large}));
  for (const char* rate : {"48000", "44100"}) {
    const ToolRun r = Tool({dir / "in.flac", dir / "out.flac", "-r", rate, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    fixture::FlacMetadata tags;
    ASSERT_TRUE(fixture::ReadFlacTags(dir / "out.flac", &tags));
    EXPECT_EQ(tags.comments, comments) << rate;
    ASSERT_EQ(tags.pictures.size(), 2u);
    EXPECT_EQ(tags.pictures[0], small);
    EXPECT_EQ(tags.pictures[1], large);
    TestSound s;
    ASSERT_TRUE(ReadSound(dir / "out.flac", &s));
    EXPECT_EQ(s.Frames(), std::string(rate) == "48000" ? 8708 : 8000);
    EXPECT_STREQ(Opened(dir / "out.flac").file != nullptr ? "ok" : "", "ok");
  }
  const ToolRun r = Tool({dir / "in.flac", dir / "out.wav", "-r", "48000", "-q", "-f", "wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* lost :
       {"ARTIST (repeated)", "ISRC", "REPLAYGAIN_TRACK_GAIN", "CUSTOM FIELD", "2 FLAC picture(s)"})
    EXPECT_NE(r.err.find(lost), std::string::npos) << lost << "\n" << r.err;
  Opened o(dir / "out.wav");
  EXPECT_STREQ(sf_get_string(o.file, SF_STR_TITLE), "Song");
}

// A FLAC file without tags gets none added.
TEST(SoundMetadata, FlacWithoutTags) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                         Sine(4000, 440.0, 44100.0, 0.25)));
  const ToolRun r = Tool({dir / "in.flac", dir / "out.flac", "-r", "48000", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  fixture::FlacMetadata tags;
  ASSERT_TRUE(fixture::ReadFlacTags(dir / "out.flac", &tags));
  EXPECT_TRUE(tags.comments.empty());
  EXPECT_TRUE(tags.pictures.empty());
}

// Each "dropped:" line of a run's stderr.
std::vector<std::string> DroppedLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  dropped: ", 0) == 0) lines.push_back(line);
  return lines;
}

// A FLAC file with comments libsndfile's strings do not know, and a picture.
const std::vector<std::string> kFlacComments = {"TITLE=Song", "ARTIST=First", "ARTIST=Second",
                                                "ISRC=USRC17607839",
                                                "REPLAYGAIN_TRACK_GAIN=-6.20 dB"};
const Bytes kPicture = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};

bool WriteTaggedFlac(const std::string& path) {
  return WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                    Sine(2 * 4410, 440.0, 44100.0, 0.25)) &&
         fixture::AddFlacTags(path, kFlacComments, {kPicture});
}

// The standard input is spooled to a file first, so a pipe gives what the
// file gives, byte for byte and with the same words on stderr: the chunks
// libsndfile only lists, the channel mask, the FLAC comments and pictures;
// resampled and copied.
TEST(SoundMetadata, StandardInputCarriesWhatAFileDoes) {
  CTempFolder dir;
  const fixture::Tagged t;
  ASSERT_TRUE(
      fixture::WriteTagged(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 4410, t));
  ASSERT_TRUE(fixture::WriteTagged(dir / "mask.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 4,
                                   4410, t));
  ASSERT_TRUE(fixture::PatchMask(dir / "mask.wav", 0x80000007));
  ASSERT_TRUE(WriteTaggedFlac(dir / "in.flac"));
  for (const char* in : {"in.wav", "mask.wav", "in.flac"}) {
    for (const char* rate : {"48000", "44100"}) {
      const std::string what = std::string(in) + " " + rate;
      const ToolRun file = Tool({dir / in, dir / ("file-" + std::string(in)), "-r", rate, "-q"});
      ASSERT_EQ(file.status, 0) << what << file.err;
      ASSERT_EQ(Shell("cat " + Quote(dir / in) + " | " + Quote(kExe) + " - " +
                          Quote(dir / ("pipe-" + std::string(in))) + " -r " + rate + " -q",
                      dir / "err"),
                0)
          << what << Contents(dir / "err");
      EXPECT_TRUE(Contents(dir / ("pipe-" + std::string(in))) ==
                  Contents(dir / ("file-" + std::string(in))))
          << what;
      EXPECT_EQ(DroppedLines(Contents(dir / "err")), DroppedLines(file.err)) << what;
    }
  }
  // What the pipe gave, read back: the chunks libsndfile only lists among it.
  Opened o(dir / "pipe-in.wav");
  ASSERT_NE(o.file, nullptr);
  EXPECT_STREQ(sf_get_string(o.file, SF_STR_TITLE), t.title.c_str());
  const auto cues = Cues(o.file);
  ASSERT_EQ(cues.size(), t.cues.size());
  EXPECT_EQ(std::string(cues[1].name), t.cues[1].label);
  SF_CART_INFO c = {};
  ASSERT_EQ(sf_command(o.file, SFC_GET_CART_INFO, &c, sizeof c), SF_TRUE);
  EXPECT_STREQ(c.title, t.cartTitle.c_str());
  EXPECT_NE(fixture::Find(fixture::Chunks(o.file), "acid"), nullptr);
  EXPECT_EQ(fixture::FileMask(dir / "pipe-mask.wav"), 0x80000007);
  fixture::FlacMetadata tags;
  ASSERT_TRUE(fixture::ReadFlacTags(dir / "pipe-in.flac", &tags));
  EXPECT_EQ(tags.comments, kFlacComments);
  ASSERT_EQ(tags.pictures.size(), 1u);
  EXPECT_EQ(tags.pictures[0], kPicture);
}

// Down a pipe or a FIFO, WAVEX and RF64 carry what a file does, byte for
// byte: the header is held back until the first sample, so the tags, bext,
// cue points and labels, loops and a mask no speaker map can say go with
// it, and no PEAK chunk; resampled and copied.
TEST(SoundMetadata, PipesCarryWhatAFileDoes) {
  CTempFolder dir;
  const fixture::Tagged t;
  ASSERT_TRUE(
      fixture::WriteTagged(dir / "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 4, 4410, t));
  ASSERT_TRUE(fixture::PatchMask(dir / "in.wav", 0x0));  // four channels, no speakers
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* format;
    const char* subtype;
    uint64_t rate;
  } cases[] = {{"wavex", "pcm16", 48000},
               {"wavex", "pcm16", 44100},
               {"rf64", "float", 96000},
               {"rf64", "float", 44100}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.format) + " " + std::to_string(c.rate);
    const std::string tail =
        " -r " + std::to_string(c.rate) + " -q -f " + c.format + " -s " + c.subtype;
    const ToolRun file = Tool({dir / "in.wav", dir / "file", "-r", std::to_string(c.rate), "-q",
                               "-f", c.format, "-s", c.subtype});
    ASSERT_EQ(file.status, 0) << what << file.err;
    ASSERT_EQ(Shell(Quote(kExe) + " " + Quote(dir / "in.wav") + " -" + tail + " | cat > " +
                        Quote(dir / "pipe"),
                    dir / "err"),
              0)
        << what << Contents(dir / "err");
    EXPECT_EQ(DroppedLines(Contents(dir / "err")), DroppedLines(file.err)) << what;
    ASSERT_EQ(Shell("cat " + Quote(dir / "fifo") + " > " + Quote(dir / "from-fifo") + " & " +
                    Quote(kExe) + " " + Quote(dir / "in.wav") + " " + Quote(dir / "fifo") + tail +
                    "; wait"),
              0)
        << what;
    EXPECT_TRUE(Contents(dir / "pipe") == Contents(dir / "file")) << what;
    EXPECT_TRUE(Contents(dir / "from-fifo") == Contents(dir / "file")) << what;

    EXPECT_EQ(fixture::FileMask(dir / "pipe"), 0) << what;
    Opened o(dir / "pipe");
    ASSERT_NE(o.file, nullptr) << what;
    EXPECT_STREQ(sf_get_string(o.file, SF_STR_TITLE), t.title.c_str()) << what;
    SF_BROADCAST_INFO b = {};
    ASSERT_EQ(sf_command(o.file, SFC_GET_BROADCAST_INFO, &b, sizeof b), SF_TRUE) << what;
    EXPECT_EQ((static_cast<uint64_t>(b.time_reference_high) << 32) | b.time_reference_low,
              Scaled(t.timeReference, 44100, c.rate))
        << what;
    const auto chunks = fixture::Chunks(o.file);
    const fixture::Chunk* cue = fixture::Find(chunks, "cue ");
    ASSERT_NE(cue, nullptr) << what;
    const auto points = fixture::RawCues(*cue);
    ASSERT_EQ(points.size(), t.cues.size()) << what;
    for (size_t i = 0; i < t.cues.size(); ++i)
      EXPECT_EQ(points[i][2], Scaled(t.cues[i].frame, 44100, c.rate)) << what;
    const fixture::Chunk* adtl = fixture::Find(chunks, "LIST", "adtl");
    ASSERT_NE(adtl, nullptr) << what;
    EXPECT_NE(std::string(adtl->data.begin(), adtl->data.end()).find("chorus"), std::string::npos);
    EXPECT_NE(fixture::Find(chunks, "smpl"), nullptr) << what;
    EXPECT_EQ(fixture::Find(chunks, "PEAK"), nullptr) << what;
  }
}

// What only a finished file can take cannot reach a pipe or a write-only
// redirection: FLAC keeps libsndfile's ten strings there and names the
// comments and pictures it cannot carry, and an extensible mask no speaker
// map says is named; one that a map says is written by libsndfile itself.
// A standard output open for reading and writing is a file like any other.
TEST(SoundMetadata, OutputsThatCannotBeFinished) {
  CTempFolder dir;
  ASSERT_TRUE(WriteTaggedFlac(dir / "in.flac"));
  struct Case {
    const char* redirect;
    bool finished;
  } cases[] = {{"| cat >", false}, {">", false}, {"1<>", true}};
  for (const Case& c : cases) {
    std::remove((dir / "out.flac").c_str());
    ASSERT_EQ(Shell(Quote(kExe) + " " + Quote(dir / "in.flac") + " - -r 48000 -q -f flac " +
                        c.redirect + " " + Quote(dir / "out.flac"),
                    dir / "err"),
              0)
        << c.redirect;
    const std::string err = Contents(dir / "err");
    fixture::FlacMetadata tags;
    ASSERT_TRUE(fixture::ReadFlacTags(dir / "out.flac", &tags)) << c.redirect;
    if (c.finished) {
      EXPECT_EQ(tags.comments, kFlacComments);
      EXPECT_EQ(tags.pictures.size(), 1u);
      EXPECT_EQ(err, "");
    } else {
      Opened o(dir / "out.flac");
      EXPECT_STREQ(sf_get_string(o.file, SF_STR_TITLE), "Song") << c.redirect;
      EXPECT_TRUE(tags.pictures.empty()) << c.redirect;
      EXPECT_NE(err.find("dropped: tags ARTIST (repeated), ISRC, REPLAYGAIN_TRACK_GAIN, 1 FLAC "
                         "picture(s) (they go into the finished file"),
                std::string::npos)
          << c.redirect << "\n"
          << err;
    }
  }
  struct MaskCase {
    const char* name;
    int channels;
    uint32_t mask;
    bool exact;
  } masks[] = {{"none", 4, 0x0, false}, {"5.1 side", 6, 0x60F, true}};
  for (const MaskCase& m : masks) {
    ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, m.channels,
                           std::vector<float>(static_cast<size_t>(100 * m.channels), 0.0f)));
    ASSERT_TRUE(fixture::PatchMask(dir / "in.wav", m.mask));
    ASSERT_EQ(Shell(Quote(kExe) + " " + Quote(dir / "in.wav") + " - -r 48000 -q -f wavex > " +
                        Quote(dir / "out.wav"),
                    dir / "err"),
              0)
        << m.name;
    const std::string err = Contents(dir / "err");
    if (m.exact) {
      EXPECT_EQ(fixture::FileMask(dir / "out.wav"), m.mask) << m.name;
      EXPECT_EQ(err, "") << m.name;
    } else {
      EXPECT_NE(err.find("dropped: channel layout (mask 0x0) (the output cannot be read back"),
                std::string::npos)
          << err;
    }
  }
}

// A channel layout that plain WAV cannot say gives a WAV output the
// extensible header: the same container and samples, the bytes of an
// output asked for as wavex, whether WAV comes from OUT's name, --format
// wav or the input's container down a pipe, and from an AIFF's layout too.
// An extensible input keeps its header whatever its layout. A subtype the
// extensible header cannot take, or a speaker order no mask says, keeps the
// plain header, and the layout is named as dropped.
TEST(SoundMetadata, WavTakesTheExtensibleHeaderForALayout) {
  struct Case {
    const char* name;
    int inFormat;
    int channels;
    uint32_t mask;         // of a WAVEX input
    std::vector<int> map;  // of an AIFF or CAF input
    std::vector<std::string> options;
    bool extensible;
    const char* dropped;
  } cases[] = {
      {"3.1", SF_FORMAT_WAVEX, 4, 0x0F, {}, {}, true, nullptr},
      {"3.1, --format wav", SF_FORMAT_WAVEX, 4, 0x0F, {}, {"-f", "wav"}, true, nullptr},
      {"none", SF_FORMAT_WAVEX, 4, 0x0, {}, {}, true, nullptr},
      {"side pair", SF_FORMAT_WAVEX, 2, 0x600, {}, {}, true, nullptr},
      {"aiff 2.1",
       SF_FORMAT_AIFF,
       3,
       0x0B,
       {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_LFE},
       {},
       true,
       nullptr},
      {"stereo", SF_FORMAT_WAVEX, 2, 0x3, {}, {}, true, nullptr},
      {"mono", SF_FORMAT_WAVEX, 1, 0x4, {}, {}, true, nullptr},
      {"ima-adpcm",
       SF_FORMAT_WAVEX,
       2,
       0x600,
       {},
       {"-s", "ima-adpcm"},
       false,
       "dropped: channel layout (mask 0x600) (plain WAV has no channel mask, and the extensible "
       "header takes no ima-adpcm samples)"},
      {"caf C L R",
       SF_FORMAT_CAF,
       3,
       0,
       {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT},
       {},
       false,
       "dropped: channel layout (no channel mask says this order of speakers)"},
  };
  CTempFolder dir;
  for (const Case& c : cases) {
    std::vector<float> x(static_cast<size_t>(4410 * c.channels));
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(((i * 37) % 101) / 200.0 - 0.25);
    const std::string in = dir / "in";
    if (!c.map.empty()) {
      SNDFILE* f = CreateSound(in, c.inFormat | SF_FORMAT_PCM_16, 44100, c.channels);
      ASSERT_NE(f, nullptr);
      std::vector<int> map = c.map;
      ASSERT_EQ(sf_command(f, SFC_SET_CHANNEL_MAP_INFO, map.data(),
                           static_cast<int>(map.size() * sizeof(int))),
                SF_TRUE);
      ASSERT_EQ(sf_writef_float(f, x.data(), 4410), 4410);
      ASSERT_EQ(sf_close(f), 0);
    } else {
      ASSERT_TRUE(WriteSound(in, c.inFormat | SF_FORMAT_PCM_16, 44100, c.channels, x));
      ASSERT_TRUE(fixture::PatchMask(in, c.mask));
    }
    std::vector<std::string> args = {in, dir / "out.wav", "-r", "48000", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = Tool(args);
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    Opened o(dir / "out.wav");
    ASSERT_NE(o.file, nullptr) << c.name;
    EXPECT_EQ(o.info.format & SF_FORMAT_TYPEMASK, c.extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV)
        << c.name;
    if (c.dropped != nullptr) {
      EXPECT_NE(r.err.find(c.dropped), std::string::npos) << c.name << "\n" << r.err;
      continue;
    }
    EXPECT_EQ(r.err, "") << c.name;
    if (!c.extensible) continue;
    EXPECT_EQ(fixture::FileMask(dir / "out.wav"), c.mask) << c.name;
    ASSERT_EQ(Tool({in, dir / "asked.wav", "-r", "48000", "-q", "-f", "wavex"}).status, 0);
    EXPECT_TRUE(Contents(dir / "out.wav") == Contents(dir / "asked.wav")) << c.name;
    ASSERT_EQ(Shell(Quote(kExe) + " " + Quote(in) + " - -r 48000 -q -f wav | cat > " +
                    Quote(dir / "pipe.wav")),
              0);
    EXPECT_TRUE(Contents(dir / "pipe.wav") == Contents(dir / "out.wav")) << c.name;
  }
}

// Chunks that lie about their sizes are not trusted: the conversion still
// succeeds and says what it could not carry.
TEST(SoundMetadata, MalformedChunks) {
  CTempFolder dir;
  SNDFILE* f = CreateSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1);
  ASSERT_NE(f, nullptr);
  Bytes smpl(36, 0), cart(100, 0x41);
  smpl[28] = 200;  // loops that are not there
  ASSERT_TRUE(fixture::SetChunk(f, "smpl", smpl));
  ASSERT_TRUE(fixture::SetChunk(f, "cart", cart));
  std::vector<short> silence(1000, 0);
  ASSERT_EQ(sf_writef_short(f, silence.data(), 1000), 1000);
  ASSERT_EQ(sf_close(f), 0);
  const ToolRun r = Tool({dir / "in.wav", dir / "out.wav", "-r", "48000", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cart chunk"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sampler loops"), std::string::npos) << r.err;
  TestSound s;
  ASSERT_TRUE(ReadSound(dir / "out.wav", &s));
  EXPECT_EQ(s.Frames(), 1089);
}

}  // namespace

namespace {

// Within one family, chunks without positions go at any rate, others at
// equal rates only; across families they are named.
TEST(SoundMetadata, OtherChunksByFamilyAndRate) {
  CTempFolder dir;
  SNDFILE* f = CreateSound(dir / "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1);
  ASSERT_NE(f, nullptr);
  const Bytes comt = {0, 1, 0xD0, 0, 0, 0, 0, 0, 0, 5, 'n', 'o', 't', 'e', '!', 0};
  const Bytes other = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(fixture::SetChunk(f, "COMT", comt));
  ASSERT_TRUE(fixture::SetChunk(f, "XYZW", other));
  std::vector<short> silence(1000, 0);
  ASSERT_EQ(sf_writef_short(f, silence.data(), 1000), 1000);
  ASSERT_EQ(sf_close(f), 0);
  struct Case {
    const char* rate;
    const char* format;
    bool comt, other;
  } cases[] = {{"48000", "aiff", true, false},
               {"44100", "aiff", true, true},
               {"44100", "wav", false, false}};
  for (const Case& c : cases) {
    const ToolRun r = Tool({dir / "in.aiff", dir / "out", "-r", c.rate, "-q", "-f", c.format});
    ASSERT_EQ(r.status, 0) << r.err;
    Opened o(dir / "out");
    const auto chunks = fixture::Chunks(o.file);
    const fixture::Chunk* got = fixture::Find(chunks, "COMT");
    EXPECT_EQ(got != nullptr, c.comt) << c.rate << " " << c.format;
    if (got != nullptr) {
      EXPECT_EQ(got->data, comt);
    }
    EXPECT_EQ(fixture::Find(chunks, "XYZW") != nullptr, c.other) << c.rate << " " << c.format;
    EXPECT_EQ(r.err.find("'XYZW' chunk") != std::string::npos, !c.other) << r.err;
  }
}

}  // namespace
