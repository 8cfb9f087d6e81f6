// What a user relies on when a conversion meets a damaged, streamed, empty
// or extreme input, or an output it cannot or must not write: the exit
// status, and the file under OUT's name absent, old, or complete.
#include "FileConverter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelConverter.h"
#include "ResampleTool.h"
#include "SoundFormat.h"
#include "TempFolder.h"
#include "TestSignals.h"
#include "TestSound.h"
#include "ToolRun.h"

namespace {

std::vector<float> Ramp(size_t n, int channels) {
  std::vector<float> x(n * static_cast<size_t>(channels));
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(((i * 37) % 101) / 200.0 - 0.25);
  return x;
}

// An input cut short in each container that declares its length: refused
// with the counts (OUT left as it was), or converted as far as it goes with
// --accept-short-input and a warning.
TEST(FileConverter, ShortInputs) {
  struct Case {
    const char* name;
    int format;
    double keep;  // the part of the file kept
  } cases[] = {
      {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.6},
      {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0.6},
      {"cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 0.6},
      {"cut.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 0.6},
      {"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 0.6},
      {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.6},
  };
  for (const Case& c : cases) {
    CTempFolder dir;
    ASSERT_TRUE(WriteSound(dir / c.name, c.format, 44100, 2, Ramp(20000, 2))) << c.name;
    const auto size = std::filesystem::file_size(dir / c.name);
    std::filesystem::resize_file(dir / c.name, static_cast<uintmax_t>(size * c.keep));
    std::ofstream(dir / "out.wav") << "older file\n";
    const ToolRun refused = Tool({dir / c.name, dir / "out.wav", "-r", "48000", "-q"});
    EXPECT_EQ(refused.status, 1) << c.name << refused.err;
    EXPECT_NE(refused.err.find(" frames"), std::string::npos) << c.name << refused.err;
    EXPECT_NE(refused.err.find("--accept-short-input"), std::string::npos) << refused.err;
    EXPECT_EQ(Contents(dir / "out.wav"), "older file\n") << c.name;
    EXPECT_EQ(dir.Names().size(), 2u) << c.name;

    const ToolRun accepted =
        Tool({dir / c.name, dir / "out.wav", "-r", "48000", "-q", "--accept-short-input"});
    EXPECT_EQ(accepted.status, 0) << c.name << accepted.err;
    EXPECT_NE(accepted.err.find("warning"), std::string::npos) << c.name;
    TestSound out;
    ASSERT_TRUE(ReadSound(dir / "out.wav", &out)) << c.name;
    EXPECT_GT(out.Frames(), 0) << c.name;
    EXPECT_LT(out.Frames(), CChannelConverter::OutputLength(20000, 44100, 48000)) << c.name;
  }
}

// An AU file whose samples would begin past its end holds nothing it
// promises: refused, not converted to an empty file.
TEST(FileConverter, AuDataOffsetPastTheEnd) {
  CTempFolder dir;
  const unsigned char header[24] = {'.', 's', 'n', 'd', 0, 0, 0x10, 0,    0, 0, 0, 100,
                                    0,   0,   0,   3,   0, 0, 0x1F, 0x40, 0, 0, 0, 1};
  std::ofstream(dir / "in.au", std::ios::binary).write(reinterpret_cast<const char*>(header), 24);
  const ToolRun r = Tool({dir / "in.au", dir / "out.wav", "-r", "48000", "-q"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

// Every readable container gives the same samples from a pipe as from the
// file itself.
TEST(FileConverter, StandardInputInEveryContainer) {
  const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16,  SF_FORMAT_RF64 | SF_FORMAT_PCM_24,
                         SF_FORMAT_CAF | SF_FORMAT_PCM_16,  SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                         SF_FORMAT_W64 | SF_FORMAT_FLOAT,   SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                         SF_FORMAT_AU | SF_FORMAT_ULAW,     SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                         SF_FORMAT_NIST | SF_FORMAT_PCM_16, SF_FORMAT_IRCAM | SF_FORMAT_FLOAT,
                         SF_FORMAT_VOC | SF_FORMAT_PCM_16,  SF_FORMAT_PAF | SF_FORMAT_PCM_16};
  for (int format : formats) {
    CTempFolder dir;
    ASSERT_TRUE(WriteSound(dir / "in", format, 32000, 2, Ramp(7001, 2))) << std::hex << format;
    ASSERT_EQ(Tool({dir / "in", dir / "file.wav", "-r", "44100", "-q"}).status, 0);
    const std::string err = dir / "err";
    EXPECT_EQ(Shell("cat " + Quote(dir / "in") + " | " + Quote(kExe) + " - " +
                        Quote(dir / "pipe.wav") + " -r 44100 -q",
                    err),
              0)
        << std::hex << format << Contents(err);
    TestSound file, piped;
    ASSERT_TRUE(ReadSound(dir / "file.wav", &file));
    ASSERT_TRUE(ReadSound(dir / "pipe.wav", &piped)) << std::hex << format;
    EXPECT_GT(file.Frames(), 7000);
    EXPECT_EQ(piped.ints, file.ints) << std::hex << format;
  }
}

// Text named like headerless formats is not audio; headerless samples are
// read only as described.
TEST(FileConverter, HeaderlessInputOnlyWhenDescribed) {
  CTempFolder dir;
  for (const char* name : {"notes.au", "notes.snd", "notes.vox", "notes.gsm", "notes.raw"}) {
    std::ofstream(dir / name) << "This is a text file, not headerless audio.\n";
    const ToolRun r = Tool({dir / name, dir / "out.wav", "-r", "48000", "-q"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("--input-format raw"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav")) << name;
  }
  // 1000 16-bit big-endian samples at 8 kHz, described.
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += {static_cast<char>(i % 64), 0};
  std::ofstream(dir / "samples.raw", std::ios::binary) << bytes;
  const ToolRun r = Tool({dir / "samples.raw", dir / "out.wav", "-r", "16000", "-q",
                          "--input-format", "raw", "--input-subtype", "pcm16", "--input-channels",
                          "1", "--input-rate", "8000", "--input-endian", "big"});
  ASSERT_EQ(r.status, 0) << r.err;
  TestSound out;
  ASSERT_TRUE(ReadSound(dir / "out.wav", &out));
  EXPECT_EQ(out.Frames(), 2000);
  struct Bad {
    std::vector<std::string> options;
    const char* message;
  } bad[] = {
      {{"--input-format", "raw"}, "needs --input-subtype"},
      {{"--input-format", "wav"}, "only 'raw'"},
      {{"--input-rate", "8000"}, "add --input-format raw"},
      {{"--input-format", "raw", "--input-subtype", "pcm16", "--input-channels", "0",
        "--input-rate", "8000"},
       "invalid channel count"},
      {{"--input-format", "raw", "--input-subtype", "pcm16", "--input-channels", "1",
        "--input-rate", "8000", "--input-endian", "middle"},
       "invalid byte order"},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args = {dir / "samples.raw", dir / "x.wav", "-r", "16000"};
    args.insert(args.end(), b.options.begin(), b.options.end());
    const ToolRun e = Tool(args);
    EXPECT_EQ(e.status, 2) << b.message;
    EXPECT_NE(e.err.find(b.message), std::string::npos) << e.err;
  }
}

// OUT's extension names the container unless --format does (then a
// different extension is only a warning); an unknown one keeps the input's.
TEST(FileConverter, ContainerFromTheOutputName) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int format;  // container and subtype read back
    bool warning;
  } cases[] = {
      {"o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
      {"o.AIF", {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
      {"o.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
      {"o.caf", {}, SF_FORMAT_CAF | SF_FORMAT_PCM_16, false},
      {"o.w64", {}, SF_FORMAT_W64 | SF_FORMAT_PCM_16, false},
      {"o.rf64", {}, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false},
      {"o.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
      {"o.oga", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
      {"o.opus", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS, false},
      {"o.au", {}, SF_FORMAT_AU | SF_FORMAT_PCM_16, false},
      {"o.snd", {}, SF_FORMAT_AU | SF_FORMAT_PCM_16, false},
      {"o.mp3", {}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
      {"o.unknown", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
      {"noextension", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
      {"o.flac", {"-f", "wav"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"o.wav", {"-f", "wavex"}, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, false},
  };
  for (const Case& c : cases) {
    CTempFolder dir;
    ASSERT_TRUE(
        WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, Ramp(4800, 1)));
    std::vector<std::string> args = {dir / "in.wav", dir / c.name, "-r", "48000", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = Tool(args);
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.err.find("suggests") != std::string::npos, c.warning) << c.name << r.err;
    TestSound out;
    ASSERT_TRUE(ReadSound(dir / c.name, &out)) << c.name;
    EXPECT_EQ(out.info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format) << c.name;
  }
  // A pipe between two runs carries the first one's container.
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, Ramp(9000, 2)));
  ASSERT_EQ(Shell(Quote(kExe) + " " + Quote(dir / "a.wav") + " - -r 48000 -q | " + Quote(kExe) +
                  " - " + Quote(dir / "b.wav") + " -r 44100 -q"),
            0);
  TestSound b;
  ASSERT_TRUE(ReadSound(dir / "b.wav", &b));
  EXPECT_EQ(b.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  // A .wav name keeps an extensible input's header.
  ASSERT_TRUE(
      WriteSound(dir / "x.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2, Ramp(9000, 2)));
  ASSERT_EQ(Tool({dir / "x.wav", dir / "y.wav", "-r", "48000", "-q"}).status, 0);
  TestSound y;
  ASSERT_TRUE(ReadSound(dir / "y.wav", &y));
  EXPECT_EQ(y.info.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16);
}

// Down a pipe (and into a FIFO), the containers whose header holds the
// length carry the same bytes as a file of the same name would.
TEST(FileConverter, PipesCarryTheFinalHeader) {
  struct Case {
    const char* format;
    const char* subtype;
  } cases[] = {{"wav", "pcm16"},  {"wav", "pcmu8"}, {"wav", "pcm24"},   {"wav", "float"},
               {"wav", "double"}, {"wav", "ulaw"},  {"wavex", "pcm16"}, {"rf64", "pcm16"},
               {"rf64", "float"}, {"w64", "pcm24"}, {"aiff", "pcm16"},  {"aiff", "float"},
               {"caf", "pcm32"},  {"caf", "double"}};
  CTempFolder dir;
  // An odd count of mono 8-bit samples needs the RIFF pad byte.
  ASSERT_TRUE(
      WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, Ramp(4411, 1)));
  for (const Case& c : cases) {
    const std::string tail = std::string(" -r 48001 -q -f ") + c.format + " -s " + c.subtype;
    ASSERT_EQ(Shell(Quote(kExe) + " " + Quote(dir / "in.wav") + " " + Quote(dir / "file") + tail),
              0)
        << c.format << " " << c.subtype;
    const std::string err = dir / "err";
    EXPECT_EQ(Shell(Quote(kExe) + " " + Quote(dir / "in.wav") + " -" + tail + " | cat > " +
                        Quote(dir / "pipe"),
                    err),
              0)
        << c.format << " " << c.subtype << Contents(err);
    EXPECT_TRUE(Contents(dir / "pipe") == Contents(dir / "file")) << c.format << " " << c.subtype;
  }
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(
      Shell("cat " + Quote(dir / "fifo") + " > " + Quote(dir / "from-fifo") + " & " + Quote(kExe) +
            " " + Quote(dir / "in.wav") + " " + Quote(dir / "fifo") + " -r 48001 -q -f wav; wait"),
      0);
  ASSERT_EQ(Tool({dir / "in.wav", dir / "same.wav", "-r", "48001", "-q"}).status, 0);
  EXPECT_TRUE(Contents(dir / "from-fifo") == Contents(dir / "same.wav"));
}

// An empty input gives an empty file that readers open, in every container
// the tool writes; Opus, which libsndfile cannot read back empty, is
// refused before anything is written.
TEST(FileConverter, EmptyInputInEveryContainer) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, {}));
  for (const char* name :
       {"e.wav", "e.flac", "e.ogg", "e.mp3", "e.aiff", "e.caf", "e.au", "e.w64", "e.rf64"}) {
    const ToolRun r = Tool({dir / "in.wav", dir / name, "-r", "44100", "-q"});
    ASSERT_EQ(r.status, 0) << name << r.err;
    SF_INFO info = {};
    SNDFILE* f = sf_open((dir / name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << name;
    float sample;
    EXPECT_EQ(sf_readf_float(f, &sample, 1), 0) << name;
    sf_close(f);
  }
  const ToolRun opus = Tool({dir / "in.wav", dir / "e.opus", "-r", "48000", "-q"});
  EXPECT_EQ(opus.status, 2) << opus.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "e.opus"));
}

// Equal rates copy every subtype bit for bit, with no false clip warnings.
TEST(FileConverter, EqualRatesCopyEverySubtype) {
  struct Case {
    int format;
    const char* name;
  } cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "in.wav"},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "in.aiff"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "in.wav"},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "in.wav"},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "in.wav"},
      {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "in.wav"},
      {SF_FORMAT_WAV | SF_FORMAT_ULAW, "in.wav"},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "in.flac"},
  };
  for (const Case& c : cases) {
    CTempFolder dir;
    // Full-scale codes at both ends and a ramp of odd values between.
    std::vector<int> codes = {INT32_MAX, INT32_MIN, INT32_MAX - 1, 1};
    for (int i = 0; i < 3000; ++i) codes.push_back(static_cast<int>(i * 2654435761u));
    ASSERT_TRUE(WriteSoundInts(dir / c.name, c.format, 44100, 1, codes));
    const std::string out = dir / (std::string("out") + c.name);
    const ToolRun r = Tool({dir / c.name, out, "-r", "44100", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("clipped"), std::string::npos) << std::hex << c.format << r.err;
    SF_INFO ia = {}, ib = {};
    SNDFILE* a = sf_open((dir / c.name).c_str(), SFM_READ, &ia);
    SNDFILE* b = sf_open(out.c_str(), SFM_READ, &ib);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ia.format & SF_FORMAT_SUBMASK, ib.format & SF_FORMAT_SUBMASK);
    std::vector<double> da(codes.size()), db(codes.size());
    std::vector<int> ca(codes.size()), cb(codes.size());
    EXPECT_EQ(sf_readf_double(a, da.data(), ia.frames), sf_readf_double(b, db.data(), ib.frames));
    sf_seek(a, 0, SEEK_SET);
    sf_seek(b, 0, SEEK_SET);
    sf_readf_int(a, ca.data(), ia.frames);
    sf_readf_int(b, cb.data(), ib.frames);
    sf_close(a);
    sf_close(b);
    EXPECT_EQ(da, db) << std::hex << c.format;
    EXPECT_EQ(ca, cb) << std::hex << c.format;
  }
}

// NaN, infinities and samples beyond full scale are counted, never passed
// silently; finite huge ones that overflow the filters leave no infinity or
// NaN in a float output, and count as clipped in an integer one.
TEST(FileConverter, NonFiniteAndHugeSamples) {
  CTempFolder dir;
  std::vector<float> x(4000, 0.0f);
  x[100] = std::numeric_limits<float>::quiet_NaN();
  x[200] = std::numeric_limits<float>::infinity();
  x[300] = 1.5f;
  x[2000] = 3e38f;
  x[2001] = -3e38f;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, x));
  for (const char* rate : {"44100", "96000", "22050", "44101"}) {
    const ToolRun f = Tool({dir / "in.wav", dir / "f.wav", "-r", rate, "-q"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.err.find("2 non-finite input samples"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("3 input samples"), std::string::npos) << f.err;
    TestSound out;
    ASSERT_TRUE(ReadSound(dir / "f.wav", &out));
    int64_t nonFinite = 0;
    for (float v : out.samples) nonFinite += !std::isfinite(v);
    EXPECT_EQ(nonFinite, 0) << rate;
    const ToolRun i = Tool({dir / "in.wav", dir / "i.wav", "-r", rate, "-q", "-s", "pcm16"});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.err.find("samples clipped"), std::string::npos) << rate << i.err;
  }
}

// Requests that cannot be met are refused with status 2 before anything is
// written: formats that cannot be written, a rate no converter takes, a
// container too small for the result.
TEST(FileConverter, RequestsThatCannotBeMet) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, Ramp(100, 1)));
  ASSERT_TRUE(
      WriteSound(dir / "fast.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2147483647, 1, Ramp(100, 1)));
  // A sparse 5 GiB input: its header only is read.
  const std::string big = dir / "big.w64";
  {
    SF_INFO info = {};
    info.format = SF_FORMAT_W64 | SF_FORMAT_PCM_16;
    info.channels = 8;
    info.samplerate = 44100;
    SNDFILE* f = sf_open(big.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> silence(8 * 4096, 0);
    for (int i = 0; i < 4; ++i) sf_writef_short(f, silence.data(), 4096);
    sf_close(f);
    // Stretch the data chunk: its size field sits 16 bytes into the chunk.
    const int64_t frames = int64_t{340'000'000};
    std::fstream w(big, std::ios::in | std::ios::out | std::ios::binary);
    std::string head = Contents(big).substr(0, 200);
    const size_t at = head.find("data");
    ASSERT_NE(at, std::string::npos);
    const uint64_t chunk = 24 + static_cast<uint64_t>(frames) * 16;
    w.seekp(static_cast<std::streamoff>(at + 16));
    for (int i = 0; i < 8; ++i) w.put(static_cast<char>(chunk >> (8 * i)));
    w.seekp(16);
    const uint64_t riff = at + chunk;
    for (int i = 0; i < 8; ++i) w.put(static_cast<char>(riff >> (8 * i)));
    w.close();
    std::filesystem::resize_file(big, at + chunk);
  }
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"@in.wav", "@x.wav", "-r", "48000", "-f", "sd2"}, "cannot write a sd2"},
      {{"@in.wav", "@x.wav", "-r", "48000", "-s", "mp3"}, "cannot write mp3 samples"},
      {{"@fast.wav", "@x.wav", "-r", "48000"}, "unsupported sample rate 2147483647"},
      {{"@big.w64", "@x.aiff", "-r", "48000"}, "more than"},
      {{"@big.w64", "@x.au", "-r", "48000"}, "more than"},
      {{"@big.w64", "@x.wav", "-r", "48000", "-f", "wav"}, "rf64"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir / a.substr(1) : a);
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(args[1])) << c.args[1];
  }
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", "fast.wav", "big.w64"}));
  // --help offers only what can be written.
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.out.find("sd2"), std::string::npos);
  EXPECT_NE(help.out.find("rf64"), std::string::npos);
}

bool UnderSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

// A WAV output past 4 GiB is written as RF64 and holds every frame. 8-bit
// samples from a sparse input at equal rates keep this to seconds; skipped
// without room on the disk, or under a sanitizer.
TEST(FileConverter, LargeWavBecomesRf64) {
  constexpr int kChannels = 64;
  constexpr int64_t kFrames = int64_t{68'000'000};  // 4.05 GiB of samples
  CTempFolder dir;
  struct statvfs fs = {};
  const double room = statvfs(dir.Path().c_str(), &fs) == 0
                          ? static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize)
                          : 0.0;
  if (UnderSanitizer() || room < 12e9)
    GTEST_SKIP() << "needs 12 GB free in the temporary folder and no sanitizer (" << room / 1e9
                 << " GB free)";
  const std::string in = dir / "in.w64";
  {
    SF_INFO info = {};
    info.format = SF_FORMAT_W64 | SF_FORMAT_PCM_U8;
    info.channels = kChannels;
    info.samplerate = 8000;
    SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> one(kChannels, 0x4000);
    sf_writef_short(f, one.data(), 1);
    sf_close(f);
    const std::string head = Contents(in).substr(0, 200);
    const size_t at = head.find("data");
    ASSERT_NE(at, std::string::npos);
    const uint64_t chunk = 24 + static_cast<uint64_t>(kFrames) * kChannels;
    std::fstream w(in, std::ios::in | std::ios::out | std::ios::binary);
    w.seekp(static_cast<std::streamoff>(at + 16));
    for (int i = 0; i < 8; ++i) w.put(static_cast<char>(chunk >> (8 * i)));
    w.seekp(16);
    for (int i = 0; i < 8; ++i) w.put(static_cast<char>((at + chunk) >> (8 * i)));
    w.close();
    std::filesystem::resize_file(in, at + chunk);
  }
  const ToolRun r = Tool({in, dir / "out.wav", "-r", "8000", "-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("RF64"), std::string::npos) << r.err;
  SF_INFO info = {};
  SNDFILE* f = sf_open((dir / "out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  EXPECT_EQ(info.frames, kFrames);
  std::vector<int> first(kChannels), last(kChannels);
  EXPECT_EQ(sf_readf_int(f, first.data(), 1), 1);
  EXPECT_EQ(sf_seek(f, kFrames - 1, SEEK_SET), kFrames - 1);
  EXPECT_EQ(sf_readf_int(f, last.data(), 1), 1);
  sf_close(f);
  EXPECT_EQ(first[0], 0x40000000);
  EXPECT_EQ(last[0], INT32_MIN);  // the sparse part: unsigned zeros
}

}  // namespace

namespace {

// With the standard output and error closed, --progress has nowhere to go:
// it must not land in the audio.
TEST(FileConverter, ClosedStandardDescriptors) {
  CTempFolder dir;
  ASSERT_TRUE(
      WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, Ramp(200000, 1)));
  ASSERT_EQ(Tool({dir / "in.wav", dir / "ref.wav", "-r", "16000", "-q"}).status, 0);
  EXPECT_EQ(Shell(Quote(kExe) + " " + Quote(dir / "in.wav") + " " + Quote(dir / "out.wav") +
                  " -r 16000 --progress <&- >&- 2>&-"),
            0);
  EXPECT_TRUE(Contents(dir / "out.wav") == Contents(dir / "ref.wav"));

  // "-" for a closed stream names nothing: refused before anything is read or written.
  const std::string in = Quote(dir / "in.wav"), piped = Quote(dir / "piped.wav");
  const struct {
    std::string arguments;
    const char* message;
  } refused[] = {
      {" - " + piped + " -r 16000 <&-", "the standard input is closed"},
      {" " + in + " - -r 16000 >&-", "the standard output is closed"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Shell(Quote(kExe) + c.arguments, dir / "err"), 2) << c.arguments;
    EXPECT_NE(Contents(dir / "err").find(c.message), std::string::npos) << Contents(dir / "err");
    EXPECT_FALSE(std::filesystem::exists(dir / "piped.wav"));
  }
}

// -n keeps an existing OUT; a replaced OUT keeps its mode and owner; an OUT
// the user may not write is refused. As root (who may write anything) the
// refusal is checked in a process running as nobody.
TEST(FileConverter, ProtectedAndKeptOutputs) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, Ramp(800, 1)));
  std::ofstream(dir / "old.wav") << "older file\n";
  const ToolRun kept = Tool({dir / "in.wav", dir / "old.wav", "-r", "16000", "-q", "-n"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("--no-clobber"), std::string::npos) << kept.err;
  EXPECT_EQ(Contents(dir / "old.wav"), "older file\n");
  EXPECT_EQ(Tool({dir / "in.wav", dir / "new.wav", "-r", "16000", "-q", "-n"}).status, 0);

  ASSERT_EQ(chmod((dir / "old.wav").c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "old.wav").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(Tool({dir / "in.wav", dir / "old.wav", "-r", "16000", "-q"}).status, 0);
  struct stat st = {};
  ASSERT_EQ(stat((dir / "old.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
  }

  std::ofstream(dir / "locked.wav") << "read only\n";
  ASSERT_EQ(chmod((dir / "locked.wav").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir / "in.wav").c_str(), 0644), 0);
  const std::string as = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string err = dir / "err";
  EXPECT_EQ(Shell(as + Quote(kExe) + " " + Quote(dir / "in.wav") + " " + Quote(dir / "locked.wav") +
                      " -r 16000 -q",
                  err),
            1);
  EXPECT_NE(Contents(err).find("Permission denied"), std::string::npos) << Contents(err);
  EXPECT_EQ(Contents(dir / "locked.wav"), "read only\n");
  EXPECT_EQ(dir.Names(),
            (std::set<std::string>{"in.wav", "old.wav", "new.wav", "locked.wav", "err"}));
}

// A file size limit ends the run with a message, whatever the container,
// and leaves neither a temporary nor a partial file.
TEST(FileConverter, FileSizeLimit) {
  for (const char* name : {"out.wav", "out.ogg", "out.flac"}) {
    CTempFolder dir;
    ASSERT_TRUE(
        WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Ramp(200000, 2)));
    std::ofstream(dir / name) << "older file\n";
    const std::string err = dir / "err";
    // No trap: the signal's default would kill the process silently.
    EXPECT_EQ(Shell("ulimit -f 40; exec " + Quote(kExe) + " " + Quote(dir / "in.wav") + " " +
                        Quote(dir / name) + " -r 48000 -q",
                    err),
              1)
        << name;
    EXPECT_NE(Contents(err).find("File too large"), std::string::npos) << name << Contents(err);
    EXPECT_EQ(Contents(dir / name), "older file\n") << name;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", name, "err"})) << name;
  }
}

// Names up to the system's limits: a 255-byte output name, and paths past
// the 1023 bytes libsndfile's own open takes.
TEST(FileConverter, LongNames) {
  CTempFolder dir;
  std::filesystem::path deep = dir.Path();
  while (deep.string().size() < 1500) deep /= std::string(200, 'd');
  std::filesystem::create_directories(deep);
  const std::string in = (deep / "in.wav").string();
  // libsndfile's own open refuses such paths: the fixture is made nearby.
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, Ramp(800, 1)));
  std::filesystem::rename(dir / "in.wav", in);
  const std::string longName = std::string(251, 'n') + ".wav";
  for (const std::string& out : {(deep / longName).string(), (dir.Path() / longName).string()}) {
    const ToolRun r = Tool({in, out, "-r", "16000", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    const int fd = open(out.c_str(), O_RDONLY);
    SF_INFO info = {};
    SNDFILE* f = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    ASSERT_NE(f, nullptr) << out.size();
    EXPECT_EQ(info.frames, 1600);
    sf_close(f);
  }
  EXPECT_EQ(dir.Names().size(), 2u);
}

}  // namespace

namespace {

// Every channel of a file comes out with the bits it has converted alone, in
// both timings, for any channel count and however many threads share the
// channels out (the channels are grouped by the threads).
TEST(FileConverter, ChannelsGroupedOverThreadsKeepTheirOwnBits) {
  CTempFolder dir;
  const int64_t frames = 30000;
  const int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  std::vector<std::vector<float>> parts;
  for (int c = 0; c < 8; ++c)
    parts.push_back(vqtest::WhiteNoise(frames, 40u + static_cast<uint32_t>(c), 0.1f + 0.1f * c));
  for (bool stream : {false, true}) {
    CFileConverter::Options o;
    o.outputRate = 48000;
    o.progress = CFileConverter::Progress::Off;
    o.stream = stream;
    std::vector<std::vector<float>> alone;
    for (int c = 0; c < 8; ++c) {
      o.inputPath = dir / ("ch" + std::to_string(c) + ".wav");
      o.outputPath = dir / ("ch" + std::to_string(c) + "-out.wav");
      ASSERT_TRUE(WriteSound(o.inputPath, format, 44100, 1, parts[c]));
      CFileConverter::Result result;
      std::string error;
      std::ostringstream progress;
      ASSERT_TRUE(CFileConverter::Convert(o, progress, &result, &error)) << error;
      TestSound mono;
      ASSERT_TRUE(ReadSound(o.outputPath, &mono));
      alone.push_back(mono.samples);
    }
    for (int channels : {2, 3, 6, 8}) {
      std::vector<float> x(static_cast<size_t>(frames) * channels);
      for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) x[i * channels + c] = parts[c][i];
      o.inputPath = dir / "all.wav";
      o.outputPath = dir / "all-out.wav";
      ASSERT_TRUE(WriteSound(o.inputPath, format, 44100, channels, x));
      for (int threads : {1, 2, 3, 16}) {
        CFileConverter::Result result;
        std::string error;
        std::ostringstream progress;
        ASSERT_TRUE(CFileConverter::Convert(o, progress, &result, &error, nullptr, threads))
            << error;
        TestSound all;
        ASSERT_TRUE(ReadSound(o.outputPath, &all));
        ASSERT_EQ(all.info.channels, channels);
        for (int c = 0; c < channels; ++c) {
          ASSERT_EQ(all.Frames(), static_cast<int64_t>(alone[c].size()));
          for (int64_t i = 0; i < all.Frames(); ++i)
            ASSERT_EQ(all.At(i, c), alone[c][i])
                << (stream ? "stream" : "exact") << ", " << channels << " channels on " << threads
                << " threads: channel " << c << " frame " << i;
        }
      }
    }
  }
}

// Non-finite and loud samples are counted over every channel, whichever
// thread reads them.
TEST(FileConverter, SampleCountsCoverEveryChannel) {
  CTempFolder dir;
  const int channels = 6;
  std::vector<float> x(5000 * channels, 0.0f);
  for (int c = 0; c < channels; ++c) {
    x[(100 + c) * channels + c] = std::numeric_limits<float>::quiet_NaN();
    x[(200 + c) * channels + c] = 1.5f;
  }
  CFileConverter::Options o;
  o.inputPath = dir / "in.wav";
  o.outputPath = dir / "out.wav";
  o.outputRate = 48000;
  o.progress = CFileConverter::Progress::Off;
  ASSERT_TRUE(WriteSound(o.inputPath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, channels, x));
  for (bool stream : {false, true})
    for (int threads : {1, 16}) {
      o.stream = stream;
      CFileConverter::Result result;
      std::string error;
      std::ostringstream progress;
      ASSERT_TRUE(CFileConverter::Convert(o, progress, &result, &error, nullptr, threads)) << error;
      EXPECT_EQ(result.replacedSamples, channels);
      EXPECT_EQ(result.loudSamples, channels);
    }
}

}  // namespace
