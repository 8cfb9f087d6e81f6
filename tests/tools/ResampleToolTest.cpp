#include "ResampleTool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelConverter.h"
#include "Demo.h"
#include "ExactChannelConverter.h"
#include "TempFolder.h"
#include "TestSignals.h"
#include "TestSound.h"
#include "ToolRun.h"

namespace {

std::vector<float> Noise(size_t n, uint32_t seed, float amplitude) {
  return vqtest::WhiteNoise(static_cast<int64_t>(n), seed, amplitude);
}

// One row of the format table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct FormatCase {
  const char* name;
  int format;
  int channels;
};

class ResampleToolFormat : public ::testing::TestWithParam<FormatCase> {};

// The output keeps the input's container, sample format, byte order and
// channel count, takes the new rate and the implied length.
TEST_P(ResampleToolFormat, KeepsFormat) {
  const FormatCase fc = GetParam();
  CTempFolder dir;
  const int64_t frames = 2500;
  std::vector<float> x = Noise(static_cast<size_t>(frames) * fc.channels, 7, 0.5f);
  ASSERT_TRUE(WriteSound(dir / "in", fc.format, 44100, fc.channels, x));
  // The file names carry no extension, so the output container can only be taken from the input
  // itself.
  const ToolRun r = Tool({dir / "in", dir / "out", "--rate", "48000", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  TestSound in, out;
  ASSERT_TRUE(ReadSound(dir / "in", &in));
  ASSERT_TRUE(ReadSound(dir / "out", &out));
  // Float samples in WAV take the extensible header.
  const bool floatWav = (in.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                        (in.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
  EXPECT_EQ(out.info.format,
            floatWav ? (in.info.format & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_WAVEX : in.info.format);
  EXPECT_EQ(out.info.channels, fc.channels);
  EXPECT_EQ(out.info.samplerate, 48000);
  EXPECT_EQ(out.Frames(), CChannelConverter::OutputLength(frames, 44100, 48000));
  EXPECT_TRUE(r.out.empty() && r.err.empty());
}

const FormatCase kFormats[] = {
    {"wav_pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
    {"wav_float_stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
    {"flac_pcm24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
    {"aiff_pcm16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},
    {"aiff_little_endian_pcm24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE, 1},
    {"caf_pcm32", SF_FORMAT_CAF | SF_FORMAT_PCM_32, 3},
    {"w64_double", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 1},
    {"au_ulaw", SF_FORMAT_AU | SF_FORMAT_ULAW, 1},
    {"ogg_vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
};

INSTANTIATE_TEST_SUITE_P(Formats, ResampleToolFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the option spellings (separate value, = value, short form), both orders, and the sample
// format chosen when the input's does not suit the new container: float becomes 24-bit in FLAC,
// 16-bit PCM becomes Vorbis in Ogg. Float and double in WAV again expect the extensible header.
TEST(ResampleTool, FormatAndSubtypeOptions) {
  struct Case {
    int inFormat;
    std::vector<std::string> options;
    int outFormat;
  } cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       {"--format", "flac", "--subtype", "pcm16"},
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"--format=aiff"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-f", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"--format", "ogg"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       {"--subtype", "float", "--format", "wav"},
       SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       {"--subtype", "double"},
       SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE},
  };
  for (const Case& c : cases) {
    CTempFolder dir;
    ASSERT_TRUE(WriteSound(dir / "in", c.inFormat, 32000, 1, Noise(1000, 3, 0.5f)));
    std::vector<std::string> args = {dir / "in", dir / "out", "-r", "44100", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    TestSound out;
    ASSERT_TRUE(ReadSound(dir / "out", &out));
    EXPECT_EQ(out.info.format, c.outFormat) << args[5];
    EXPECT_EQ(out.Frames(), CChannelConverter::OutputLength(1000, 32000, 44100));
  }
}

// Each channel of a multi-channel file comes out exactly as it would alone.
TEST(ResampleTool, ChannelsAreIndependent) {
  CTempFolder dir;
  const int channels = 3;
  const size_t frames = 7000;
  // Noise, a sine and a single impulse share no pattern, so sound leaking between channels or a
  // swapped order would change the samples.
  std::vector<std::vector<float>> parts = {Noise(frames, 1, 0.4f), Sine(frames, 1000.0, 48000, 0.5),
                                           std::vector<float>(frames, 0.0f)};
  parts[2][frames / 2] = 1.0f;
  std::vector<float> x(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) x[i * channels + c] = parts[c][i];
  const int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  ASSERT_TRUE(WriteSound(dir / "all.wav", format, 48000, channels, x));
  ASSERT_EQ(Tool({dir / "all.wav", dir / "all-out.wav", "--rate", "44100", "-q"}).status, 0);
  TestSound all;
  ASSERT_TRUE(ReadSound(dir / "all-out.wav", &all));
  for (int c = 0; c < channels; ++c) {
    const std::string in = dir / ("ch" + std::to_string(c) + ".wav");
    const std::string out = dir / ("ch" + std::to_string(c) + "-out.wav");
    ASSERT_TRUE(WriteSound(in, format, 48000, 1, parts[c]));
    ASSERT_EQ(Tool({in, out, "--rate", "44100", "-q"}).status, 0);
    TestSound mono;
    ASSERT_TRUE(ReadSound(out, &mono));
    ASSERT_EQ(mono.Frames(), all.Frames());
    for (int64_t i = 0; i < mono.Frames(); ++i)
      ASSERT_EQ(mono.samples[i], all.At(i, c)) << "channel " << c << " frame " << i;
  }
}

// Integer outputs are the float result rounded and clipped to the code
// range: a 1.5 full-scale sine saturates, never wraps.
TEST(ResampleTool, IntegerOutputsClip) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "loud.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                         Sine(4000, 441.0, 44100, 1.5)));
  ASSERT_EQ(Tool({dir / "loud.wav", dir / "ref.wav", "--rate", "48000", "-q"}).status, 0);
  TestSound ref;
  ASSERT_TRUE(ReadSound(dir / "ref.wav", &ref));
  struct Case {
    const char* subtype;
    int bits;
  } cases[] = {{"pcm16", 16}, {"pcm24", 24}, {"pcmu8", 8}, {"pcm32", 32}};
  for (const Case& c : cases) {
    const std::string out = dir / (std::string(c.subtype) + ".wav");
    const ToolRun r =
        Tool({dir / "loud.wav", out, "--rate", "48000", "--subtype", c.subtype, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    TestSound s;
    ASSERT_TRUE(ReadSound(out, &s));
    ASSERT_EQ(s.Frames(), ref.Frames());
    const double scale = std::ldexp(1.0, c.bits - 1);
    int clipped = 0;
    for (int64_t i = 0; i < s.Frames(); ++i) {
      const double v = std::nearbyint(static_cast<double>(ref.samples[i]) * scale);
      const double code = std::min(std::max(v, -scale), scale - 1.0);
      clipped += code != v;
      ASSERT_EQ(static_cast<int64_t>(s.ints[i]),
                static_cast<int64_t>(code) * (int64_t{1} << (32 - c.bits)))
          << c.subtype << " frame " << i << " value " << ref.samples[i];
    }
    EXPECT_GT(clipped, 100) << c.subtype;
    EXPECT_NE(r.err.find(std::to_string(clipped) + " samples clipped"), std::string::npos) << r.err;
  }
  // Float output keeps them, and says how many inputs lay beyond full scale.
  const ToolRun f = Tool({dir / "loud.wav", dir / "f.wav", "--rate", "48000", "-q"});
  EXPECT_EQ(f.err.find("clipped"), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("input samples of '" + (dir / "loud.wav") + "' lie beyond full scale"),
            std::string::npos)
      << f.err;
}

TEST(ResampleTool, EmptyAndOneFrameFiles) {
  for (int64_t frames : {0, 1}) {
    CTempFolder dir;
    // 1 << 30 is half of the 32-bit full scale. With zero frames the vector is empty, and the tool
    // must still succeed and write a readable file.
    std::vector<int> x(static_cast<size_t>(frames), 1 << 30);
    ASSERT_TRUE(WriteSoundInts(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, x));
    const ToolRun r = Tool({dir / "in.wav", dir / "out.wav", "--rate", "96000", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    TestSound out;
    ASSERT_TRUE(ReadSound(dir / "out.wav", &out));
    EXPECT_EQ(out.Frames(), CChannelConverter::OutputLength(frames, 44100, 96000));
    if (frames == 1) {
      EXPECT_GT(out.samples[0], 0.2f);
    }
  }
}

// Failures exit non-zero with a message and leave the folder as it was: no
// output, no temporary file, an existing output untouched.
TEST(ResampleTool, FailuresLeaveNothingBehind) {
  struct Case {
    std::vector<std::string> args;  // "@" + name stands for a file in the folder
    int status;
    const char* message;
  } cases[] = {
      {{"@missing.wav", "@out.wav", "--rate", "48000"}, 1, "cannot open input"},
      {{"@text.txt", "@out.wav", "--rate", "48000"}, 1, "cannot open input"},
      {{"@in.wav", "@out.wav", "--rate", "0"}, 2, "unsupported rate"},
      {{"@in.wav", "@out.wav", "--rate", "20000000"}, 2, "unsupported rate"},
      {{"@in.wav", "@out.wav", "--rate", "-5"}, 2, "invalid rate"},
      {{"@in.wav", "@out.wav", "--rate", "48k"}, 2, "invalid rate"},
      {{"@in.wav", "@out.wav", "--rate", "99999999999999999999"}, 2, "invalid rate"},
      {{"@in.wav", "@out.wav", "--rate", "40"}, 2, "ratio"},
      {{"@in.wav", "@out.wav", "--rate", "1"}, 2, "ratio"},
      {{"@in.wav", "@out.wav", "--rate", "45158401"}, 2, "unsupported rate"},
      {{"@in.wav", "", "--rate", "48000"}, 2, "empty output"},
      {{"", "@out.wav", "--rate", "48000"}, 2, "empty input"},
      {{"@in.wav", "@out.wav"}, 2, "missing --rate"},
      {{"@in.wav", "@in.wav", "--rate", "48000"}, 2, "is the input"},
      {{"@in.wav", "@./in.wav", "--rate", "48000"}, 2, "is the input"},
      {{"@in.wav", "@sub/../in.wav", "--rate", "48000"}, 2, "is the input"},
      {{"@in.wav", "@nowhere/out.wav", "--rate", "48000"}, 1, "cannot create"},
      {{"@in.wav", "@sub", "--rate", "48000"}, 2, "is a folder"},
      {{"@in.wav", "@out.wav", "--rate", "48000", "--stream=yes"}, 2, "takes no value"},
      {{"@in.wav", "-r", "48000", "-o", "@nowhere", "@keep.wav"}, 2, "does not exist"},
      {{"-r", "48000", "-o", "@sub", "@in.wav", "@sub/../in.wav"}, 2, "both be written"},
      {{"-r", "48000", "-o", "@sub", "-"}, 2, "standard input"},
      {{"@in.wav", "@out.wav", "--rate", "48000", "--format", "mpeg4"}, 2, "unknown format"},
      {{"@in.wav", "@out.wav", "--rate", "48000", "--format", "flac", "--subtype", "float"},
       2,
       "cannot write float samples in a flac file"},
      {{"@in.wav", "@out.wav", "--rate", "48000", "--bogus"}, 2, "unknown option"},
      {{"@in.wav", "@out.wav", "@third.wav", "--rate", "48000"}, 2, "too many"},
      {{"@in.wav", "@keep.wav", "--rate", "40"}, 2, "ratio"},
  };
  for (const Case& c : cases) {
    CTempFolder dir;
    ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                           Noise(500, 5, 0.3f)));
    ASSERT_TRUE(WriteSound(dir / "keep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                           Noise(50, 6, 0.3f)));
    std::ofstream(dir / "text.txt") << "not audio\n";
    std::filesystem::create_directory(dir.Path() / "sub");
    const std::string before = Contents(dir / "keep.wav");
    const auto names = dir.Names();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(!a.empty() && a[0] == '@' ? dir / a.substr(1) : a);
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << " " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dir.Names(), names) << r.err;
    EXPECT_EQ(Contents(dir / "keep.wav"), before);
  }
}

TEST(ResampleTool, ProgressBarOnRequestOnly) {
  CTempFolder dir;
  ASSERT_TRUE(
      WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, Noise(20000, 9, 0.3f)));
  const ToolRun on = Tool({dir / "in.wav", dir / "a.wav", "--rate", "16000", "--progress"});
  ASSERT_EQ(on.status, 0);
  EXPECT_NE(on.err.find("100 %"), std::string::npos) << on.err;
  // Not a terminal: quiet without being asked.
  const ToolRun automatic = Tool({dir / "in.wav", dir / "b.wav", "--rate", "16000"});
  ASSERT_EQ(automatic.status, 0);
  EXPECT_TRUE(automatic.err.empty()) << automatic.err;
  EXPECT_NE(automatic.out.find("20000 frames"), std::string::npos) << automatic.out;
}

// The demo writes its three files and a summary whose figures are sane.
TEST(ResampleTool, Demo) {
  CTempFolder dir;
  const std::string folder = dir / "demo";
  const ToolRun r = Tool({"--demo", folder});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name :
       {"input-44100.wav", "output-48000.wav", "summary.txt", "sweep.png", "response.png"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / name)) << name << "\n"
                                                                               << r.out;
  EXPECT_NE(r.out.find("sweep.png (spectrogram of the converted sweep)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(folder), std::string::npos);
  TestSound in, out;
  ASSERT_TRUE(ReadSound(dir / "demo/input-44100.wav", &in));
  ASSERT_TRUE(ReadSound(dir / "demo/output-48000.wav", &out));
  EXPECT_EQ(in.info.samplerate, 44100);
  EXPECT_EQ(out.info.samplerate, 48000);
  EXPECT_EQ(out.Frames(), CChannelConverter::OutputLength(in.Frames(), 44100, 48000));
  // The figure starts right after the four characters of "SNR ", and stod stops at the first
  // character that is not part of the number. The position is checked first, since npos plus 4
  // would wrap to a small offset.
  const size_t at = r.out.find("SNR ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_GT(std::stod(r.out.substr(at + 4)), 80.0) << r.out;
  // Only the folder itself is created, never its parents.
  const ToolRun nested = Tool({"--demo", dir / "no/such/dir"});
  EXPECT_EQ(nested.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// No arguments: usage on stderr, pointing at the demo; nothing written.
TEST(ResampleTool, UsageVersionAndHelp) {
  // The default folder may already exist from an earlier demo run, so the test compares before and
  // after instead of demanding that it is absent.
  const bool demoFolderBefore = std::filesystem::exists(CDemo::kDefaultFolder);
  const ToolRun bare = Tool({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_TRUE(bare.out.empty());
  EXPECT_EQ(bare.err.rfind("usage: vqresample", 0), 0u) << bare.err;
  EXPECT_NE(bare.err.find("--demo"), std::string::npos);
  EXPECT_EQ(std::filesystem::exists(CDemo::kDefaultFolder), demoFolderBefore);
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vqresample ", 0), 0u) << version.out;
  const ToolRun help = Tool({"-h"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--stream", "--dither", "--output-dir", "--version", "--demo", "standard output"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// Equal rates copy the samples; only a format conversion, if asked, changes them.
TEST(ResampleTool, EqualRatesCopy) {
  CTempFolder dir;
  std::vector<float> x = Noise(5000, 11, 0.9f);
  // Full scale survives in the float copy, but as 16 bits 32768 is one above the largest code and
  // becomes 32767.
  x[100] = 1.0f;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, x));
  ASSERT_EQ(Tool({dir / "in.wav", dir / "same.wav", "-r", "44100", "-q"}).status, 0);
  ASSERT_EQ(Tool({dir / "in.wav", dir / "p16.wav", "-r", "44100", "-s", "pcm16", "-q"}).status, 0);
  TestSound same, p16;
  ASSERT_TRUE(ReadSound(dir / "same.wav", &same));
  ASSERT_TRUE(ReadSound(dir / "p16.wav", &p16));
  EXPECT_EQ(same.samples, x);
  ASSERT_EQ(p16.Frames(), 5000);
  // The expected code needs no lower clamp, as the noise stays within 0.9 of zero. The factor
  // 65536 aligns it to the top of 32 bits: 0.5 gives 16384, read back as 1073741824.
  for (size_t i = 0; i < x.size(); ++i)
    ASSERT_EQ(p16.ints[i],
              static_cast<int>(std::min(std::nearbyint(x[i] * 32768.0), 32767.0)) * 65536)
        << i;
}

// --stream gives the streaming engine's output; the default is the exact timing.
TEST(ResampleTool, StreamOptionKeepsTheEnginesPath) {
  CTempFolder dir;
  const std::vector<float> x = Noise(9000, 12, 0.5f);
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, x));
  ASSERT_EQ(Tool({dir / "in.wav", dir / "s.wav", "-r", "48000", "--stream", "-q"}).status, 0);
  ASSERT_EQ(Tool({dir / "in.wav", dir / "e.wav", "-r", "48000", "-q"}).status, 0);
  TestSound s, e;
  ASSERT_TRUE(ReadSound(dir / "s.wav", &s));
  ASSERT_TRUE(ReadSound(dir / "e.wav", &e));
  // Each output file is compared with its engine run directly on the same samples: Initialize, one
  // Process with the whole signal, then Finish on the same y. The match is exact, so the tool may
  // add no rounding or trimming of its own.
  for (auto* pair : {&s, &e}) {
    const bool stream = pair == &s;
    std::vector<float> y;
    std::unique_ptr<CChannelResampler> c;
    if (stream)
      c = std::make_unique<CChannelConverter>();
    else
      c = std::make_unique<CExactChannelConverter>();
    ASSERT_EQ(c->Initialize(44100, 48000), 0);
    ASSERT_EQ(c->Process(x.data(), static_cast<int64_t>(x.size()), y), 0);
    ASSERT_EQ(c->Finish(y), 0);
    EXPECT_EQ(pair->samples, y) << (stream ? "stream" : "exact");
  }
  // If both engines gave the same samples, the comparisons above could not tell which one --stream
  // had picked.
  EXPECT_NE(s.samples, e.samples);
}

// The installed command in a process of its own whose progress bar goes
// into a pipe that nobody reads until Resume: the pipe holds one page, the
// bar's lines fill it part of the way through, and the process then waits
// with its temporary file open. What the test does meanwhile (a signal, a
// renamed folder, a changed input) happens at a known point.
class BlockedRun {
 public:
  explicit BlockedRun(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETPIPE_SZ, 4096);
    pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      setenv("COLUMNS", "200", 1);
      std::vector<std::string> copy = args;
      copy.insert(copy.begin(), VQRESAMPLE_EXECUTABLE);
      copy.push_back("--progress");
      std::vector<char*> argv;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      // Signals the test runner ignores would be ignored by the child too.
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    err = fds[0];
  }
  ~BlockedRun() {
    if (err >= 0) close(err);
    if (pid > 0 && !waited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  BlockedRun(const BlockedRun&) = delete;
  BlockedRun& operator=(const BlockedRun&) = delete;

  // Whether the process came to wait on the full pipe.
  bool Blocked() {
    for (int i = 0; i < 2000; ++i) {
      int queued = 0;
      if (ioctl(err, FIONREAD, &queued) == 0 && queued >= 4096 - 256) return true;
      usleep(5000);
    }
    return false;
  }
  // Reads the pipe to its end and waits for the process: its wait status.
  int Resume() {
    char buffer[4096];
    while (read(err, buffer, sizeof buffer) > 0) continue;
    int status = 0;
    waitpid(pid, &status, 0);
    waited = true;
    return status;
  }
  pid_t Pid() const { return pid; }

 private:
  pid_t pid = -1;
  int err = -1;
  bool waited = false;
};

constexpr int64_t kLongFrames = 2'000'000;

// A long mono file: enough chunks for a hundred steps of the progress bar.
bool WriteLongInput(const std::string& path) {
  return WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                    Noise(static_cast<size_t>(kLongFrames), 3, 0.3f));
}

// INT, TERM and HUP remove the temporary file and end the process by that
// signal; an older output stays as it was.
TEST(ResampleTool, SignalsRemoveTheTemporaryFile) {
  CTempFolder dir;
  ASSERT_TRUE(WriteLongInput(dir / "in.wav"));
  std::ofstream(dir / "out.wav") << "older file\n";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    BlockedRun run({dir / "in.wav", dir / "out.wav", "-r", "48000"});
    ASSERT_TRUE(run.Blocked());
    EXPECT_EQ(dir.Names().size(), 3u) << "no temporary file";
    kill(run.Pid(), sig);
    const int status = run.Resume();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", "out.wav"})) << sig;
    EXPECT_EQ(Contents(dir / "out.wav"), "older file\n");
  }
}

// The temporary file is named relative to its folder: a folder renamed
// during the run still gets the result (or loses the temporary on a
// signal), and nothing is left behind.
TEST(ResampleTool, OutputFolderRenamedDuringTheRun) {
  for (bool interrupt : {false, true}) {
    CTempFolder dir;
    std::filesystem::create_directory(dir.Path() / "a");
    ASSERT_TRUE(WriteLongInput(dir / "in.wav"));
    BlockedRun run({dir / "in.wav", dir / "a/out.wav", "-r", "48000"});
    ASSERT_TRUE(run.Blocked());
    std::filesystem::rename(dir.Path() / "a", dir.Path() / "b");
    if (interrupt) kill(run.Pid(), SIGTERM);
    const int status = run.Resume();
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "b"))
      left.insert(e.path().filename().string());
    if (interrupt) {
      EXPECT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_TRUE(left.empty()) << *left.begin();
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(left, (std::set<std::string>{"out.wav"}));
      TestSound out;
      ASSERT_TRUE(ReadSound(dir / "b/out.wav", &out));
      EXPECT_EQ(out.Frames(), CChannelConverter::OutputLength(kLongFrames, 44100, 48000));
    }
  }
}

// An input that another process shortens, lengthens or rewrites while it is
// read: the run fails and OUT stays as it was.
TEST(ResampleTool, InputChangedWhileRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"truncated", [](const std::string& p) { EXPECT_EQ(truncate(p.c_str(), 1'000'000), 0); }},
      {"appended", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
      {"rewritten",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100000);
         f << "xxxx";
       }},
  };
  for (const Case& c : cases) {
    CTempFolder dir;
    ASSERT_TRUE(WriteLongInput(dir / "in.wav"));
    std::ofstream(dir / "out.wav") << "older file\n";
    BlockedRun run({dir / "in.wav", dir / "out.wav", "-r", "48000"});
    ASSERT_TRUE(run.Blocked());
    usleep(20000);  // a later modification time, whatever its granularity
    c.change(dir / "in.wav");
    const int status = run.Resume();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << " " << status;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"in.wav", "out.wav"})) << c.name;
    EXPECT_EQ(Contents(dir / "out.wav"), "older file\n") << c.name;
  }
}

// "-" reads the standard input and writes the standard output, there in the
// input's container unless one was asked for.
TEST(ResampleTool, StandardInputAndOutput) {
  CTempFolder dir;
  ASSERT_TRUE(
      WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Noise(6000, 3, 0.3f)));
  ASSERT_EQ(Tool({dir / "in.wav", dir / "ref.wav", "-r", "48000", "-q"}).status, 0);
  const std::string exe = VQRESAMPLE_EXECUTABLE;
  const std::string in = "'" + (dir / "in.wav") + "'";
  EXPECT_EQ(
      Shell("cat " + in + " | '" + exe + "' - - -r 48000 | cat > '" + (dir / "piped.au") + "'"), 0);
  EXPECT_EQ(
      Shell("'" + exe + "' " + in + " - -r 48000 -f flac | cat > '" + (dir / "piped.flac") + "'"),
      0);
  EXPECT_EQ(Shell("'" + exe + "' " + in + " - -r 48000 > '" + (dir / "redirected.wav") + "'"), 0);
  TestSound ref;
  ASSERT_TRUE(ReadSound(dir / "ref.wav", &ref));
  struct Case {
    const char* name;
    int container;
  } cases[] = {{"piped.au", SF_FORMAT_WAV},
               {"piped.flac", SF_FORMAT_FLAC},
               {"redirected.wav", SF_FORMAT_WAV}};
  for (const Case& c : cases) {
    TestSound s;
    ASSERT_TRUE(ReadSound(dir / c.name, &s)) << c.name;
    EXPECT_EQ(s.info.format & SF_FORMAT_TYPEMASK, c.container) << c.name;
    EXPECT_EQ(s.ints, ref.ints) << c.name;
  }
  // A container whose header holds the length goes down a pipe as well,
  // byte for byte as into a file.
  EXPECT_EQ(
      Shell("'" + exe + "' " + in + " - -r 48000 -f wav | cat > '" + (dir / "piped.wav") + "'"), 0);
  EXPECT_EQ(Contents(dir / "piped.wav"), Contents(dir / "ref.wav"));
}

// Existing devices are written in place, never replaced (as root, a
// temporary renamed over /dev/null would replace the device).
TEST(ResampleTool, DeviceOutput) {
  CTempFolder dir;
  ASSERT_TRUE(
      WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, Noise(3000, 3, 0.3f)));
  const ToolRun r = Tool({dir / "in.wav", "/dev/null", "-r", "48000", "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st = {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The installed command's exit status, through a real process.
TEST(ResampleTool, ExecutableExitStatus) {
  CTempFolder dir;
  ASSERT_TRUE(
      WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, Noise(2000, 4, 0.3f)));
  const std::string exe = VQRESAMPLE_EXECUTABLE;
  auto run = [&](const std::string& args) {
    const int s = std::system((exe + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  EXPECT_EQ(run("'" + (dir / "in.wav") + "' '" + (dir / "out.wav") + "' --rate 44100"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "out.wav"));
  EXPECT_EQ(run("'" + (dir / "none.wav") + "' '" + (dir / "x.wav") + "' --rate 44100"), 1);
  EXPECT_EQ(run("'" + (dir / "in.wav") + "' '" + (dir / "x.wav") + "' --rate fast"), 2);
  // Both failing runs named x.wav as their output, so one check covers them.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

// A write that fails half-way (the file size limit stands in for a full
// disk) ends with a failure, removes the partial file and leaves an older
// file of the output's name as it was.
TEST(ResampleTool, WriteFailureLeavesNoFile) {
  CTempFolder dir;
  // 88200 frames at 44100 become about 96000 at 48000, or 384,000 bytes of 16-bit stereo. That is
  // well past the limit of 100 blocks set below, whether the shell counts 512 or 1024 bytes to a
  // block.
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                         Noise(88200, 8, 0.3f)));
  std::ofstream(dir / "out.wav") << "older file\n";
  const auto names = dir.Names();
  // An ignored XFSZ stays ignored across exec, so passing the limit makes the write fail with an
  // error instead of killing the tool. exec puts the tool in the shell's place, so the status that
  // comes back is the tool's.
  const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 100; exec '" +
                              std::string(VQRESAMPLE_EXECUTABLE) + "' '" + (dir / "in.wav") +
                              "' '" + (dir / "out.wav") + "' --rate 48000\" >/dev/null 2>&1";
  const int s = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 1);
  EXPECT_EQ(dir.Names(), names);
  EXPECT_EQ(Contents(dir / "out.wav"), "older file\n");
}

}  // namespace
