#include "ResampleTool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ChannelConverter.h"
#include "TempFolder.h"
#include "TestSound.h"

namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun Tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = CResampleTool::Run(args, out, err);
  return {status, out.str(), err.str()};
}

std::string Contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<float> Noise(size_t n, uint32_t seed, float amplitude) {
  std::vector<float> x(n);
  for (auto& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * static_cast<float>(static_cast<int32_t>(seed) / 2147483648.0);
  }
  return x;
}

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
  const ToolRun r = Tool({dir / "in", dir / "out", "--rate", "48000", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  TestSound in, out;
  ASSERT_TRUE(ReadSound(dir / "in", &in));
  ASSERT_TRUE(ReadSound(dir / "out", &out));
  // Float samples in WAV take the extensible header.
  const bool floatWav = (in.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                        (in.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
  EXPECT_EQ(out.info.format, floatWav ? (in.info.format & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_WAVEX
                                      : in.info.format);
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

TEST(ResampleTool, FormatAndSubtypeOptions) {
  struct Case {
    int inFormat;
    std::vector<std::string> options;
    int outFormat;
  } cases[] = {
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"--format", "flac", "--subtype", "pcm16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, {"--format=aiff"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"-f", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"--format", "ogg"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {"--subtype", "float", "--format", "wav"}, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, {"--subtype", "double"}, SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE},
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
    ASSERT_EQ(Tool({dir / "loud.wav", out, "--rate", "48000", "--subtype", c.subtype, "-q"}).status, 0);
    TestSound s;
    ASSERT_TRUE(ReadSound(out, &s));
    ASSERT_EQ(s.Frames(), ref.Frames());
    const double scale = std::ldexp(1.0, c.bits - 1);
    int clipped = 0;
    for (int64_t i = 0; i < s.Frames(); ++i) {
      const double v = std::nearbyint(static_cast<double>(ref.samples[i]) * scale);
      const double code = std::min(std::max(v, -scale), scale - 1.0);
      clipped += code != v;
      ASSERT_EQ(static_cast<int64_t>(s.ints[i]), static_cast<int64_t>(code) * (int64_t{1} << (32 - c.bits)))
          << c.subtype << " frame " << i << " value " << ref.samples[i];
    }
    EXPECT_GT(clipped, 100) << c.subtype;
  }
}

TEST(ResampleTool, EmptyAndOneFrameFiles) {
  for (int64_t frames : {0, 1}) {
    CTempFolder dir;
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
      {{"@in.wav", "@out.wav", "--rate", "48000", "--format", "flac", "--subtype", "float"}, 2, "cannot hold"},
      {{"@in.wav", "@out.wav", "--rate", "48000", "--bogus"}, 2, "unknown option"},
      {{"@in.wav", "@out.wav", "@third.wav", "--rate", "48000"}, 2, "too many"},
      {{"@in.wav", "@keep.wav", "--rate", "40"}, 2, "ratio"},
  };
  for (const Case& c : cases) {
    CTempFolder dir;
    ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, Noise(500, 5, 0.3f)));
    ASSERT_TRUE(WriteSound(dir / "keep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, Noise(50, 6, 0.3f)));
    std::ofstream(dir / "text.txt") << "not audio\n";
    std::filesystem::create_directory(dir.Path() / "sub");
    const std::string before = Contents(dir / "keep.wav");
    const auto names = dir.Names();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(!a.empty() && a[0] == '@' ? dir / a.substr(1) : a);
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << " " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dir.Names(), names) << r.err;
    EXPECT_EQ(Contents(dir / "keep.wav"), before);
  }
}

TEST(ResampleTool, ProgressBarOnRequestOnly) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, Noise(20000, 9, 0.3f)));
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
  for (const char* name : {"input-44100.wav", "output-48000.wav", "summary.txt"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / name)) << name;
  EXPECT_NE(r.out.find(folder), std::string::npos);
  TestSound in, out;
  ASSERT_TRUE(ReadSound(dir / "demo/input-44100.wav", &in));
  ASSERT_TRUE(ReadSound(dir / "demo/output-48000.wav", &out));
  EXPECT_EQ(in.info.samplerate, 44100);
  EXPECT_EQ(out.info.samplerate, 48000);
  EXPECT_EQ(out.Frames(), CChannelConverter::OutputLength(in.Frames(), 44100, 48000));
  const size_t at = r.out.find("SNR ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_GT(std::stod(r.out.substr(at + 4)), 60.0) << r.out;
}

// The installed command's exit status, through a real process.
TEST(ResampleTool, ExecutableExitStatus) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, Noise(2000, 4, 0.3f)));
  const std::string exe = VQRESAMPLE_EXECUTABLE;
  auto run = [&](const std::string& args) {
    const int s = std::system((exe + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  EXPECT_EQ(run("'" + (dir / "in.wav") + "' '" + (dir / "out.wav") + "' --rate 44100"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "out.wav"));
  EXPECT_EQ(run("'" + (dir / "none.wav") + "' '" + (dir / "x.wav") + "' --rate 44100"), 1);
  EXPECT_EQ(run("'" + (dir / "in.wav") + "' '" + (dir / "x.wav") + "' --rate fast"), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
}

// A write that fails half-way (the file size limit stands in for a full
// disk) ends with a failure, removes the partial file and leaves an older
// file of the output's name as it was.
TEST(ResampleTool, WriteFailureLeavesNoFile) {
  CTempFolder dir;
  ASSERT_TRUE(WriteSound(dir / "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Noise(88200, 8, 0.3f)));
  std::ofstream(dir / "out.wav") << "older file\n";
  const auto names = dir.Names();
  const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 100; exec '" + std::string(VQRESAMPLE_EXECUTABLE) +
                              "' '" + (dir / "in.wav") + "' '" + (dir / "out.wav") +
                              "' --rate 48000\" >/dev/null 2>&1";
  const int s = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 1);
  EXPECT_EQ(dir.Names(), names);
  EXPECT_EQ(Contents(dir / "out.wav"), "older file\n");
}

}  // namespace
