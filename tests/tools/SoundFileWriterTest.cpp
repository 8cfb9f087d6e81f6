#include "SoundFileWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestSound.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, int format, const std::vector<float>& x, std::string* pError,
              bool dither = false, int64_t* pClipped = nullptr) {
  CSoundFileWriter w;
  if (!w.Open(path, format, 1, 48000, pError)) return false;
  if (dither && !w.EnableDither()) return false;
  if (!w.Write(x.data(), static_cast<int64_t>(x.size()), pError) || !w.Commit(pError)) return false;
  if (pClipped) *pClipped = w.ClippedSamples();
  return true;
}

// The same samples give the same bytes: no time stamp (PEAK chunk) in any
// float file, whenever it is written.
TEST(SoundFileWriter, FloatFilesAreReproducible) {
  CTempFolder dir;
  const std::vector<float> x = Sine(5000, 440.0, 48000, 0.5);
  const int formats[] = {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,  SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                         SF_FORMAT_AIFF | SF_FORMAT_FLOAT,   SF_FORMAT_CAF | SF_FORMAT_FLOAT,
                         SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, SF_FORMAT_RF64 | SF_FORMAT_FLOAT,
                         SF_FORMAT_RF64 | SF_FORMAT_DOUBLE};
  std::string error;
  for (int format : formats)
    ASSERT_TRUE(WriteAll(dir / ("a" + std::to_string(format)), format, x, &error)) << error;
  sleep(1);  // a time stamp would change
  for (int format : formats) {
    const std::string a = dir / ("a" + std::to_string(format)), b = dir / "b";
    ASSERT_TRUE(WriteAll(b, format, x, &error)) << error;
    EXPECT_EQ(Contents(a), Contents(b)) << std::hex << format;
    EXPECT_EQ(Contents(a).find("PEAK"), std::string::npos) << std::hex << format;
    TestSound s;
    ASSERT_TRUE(ReadSound(a, &s));
    EXPECT_EQ(s.samples, x);
  }
}

// Devices and FIFOs are written in place and stay what they are; nothing is
// renamed over them.
TEST(SoundFileWriter, WritesDevicesAndFifosInPlace) {
  CTempFolder dir;
  const std::vector<float> x = Sine(3000, 440.0, 48000, 0.5);
  std::string error;
  ASSERT_TRUE(WriteAll("/dev/null", SF_FORMAT_WAV | SF_FORMAT_PCM_16, x, &error)) << error;
  struct stat st = {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(CSoundFileWriter::IsPipe(fifo));
  EXPECT_FALSE(CSoundFileWriter::IsPipe(dir / "missing"));
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Copy the FIFO into a file, then end without running the test's cleanup.
    std::ifstream in(fifo, std::ios::binary);
    std::ofstream out(dir / "got.au", std::ios::binary);
    out << in.rdbuf();
    out.close();
    _exit(0);
  }
  const bool ok = WriteAll(fifo, SF_FORMAT_AU | SF_FORMAT_FLOAT, x, &error);
  int status = 0;
  waitpid(reader, &status, 0);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  TestSound s;
  ASSERT_TRUE(ReadSound(dir / "got.au", &s));
  EXPECT_EQ(s.samples, x);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"fifo", "got.au"}));
}

TEST(SoundFileWriter, RefusesFolders) {
  CTempFolder dir;
  std::string error;
  CSoundFileWriter w;
  EXPECT_FALSE(w.Open(dir.Path().string(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, &error));
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  EXPECT_TRUE(dir.Names().empty());
}

// Clipped samples are counted, whatever the integer width.
TEST(SoundFileWriter, CountsClippedSamples) {
  CTempFolder dir;
  const std::vector<float> x = {0.0f, 0.99999f, 1.0f, -1.0f, -1.00001f, 2.0f, -7.0f, 0.5f};
  struct Case {
    int format;
    int64_t clipped;
  } cases[] = {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4},
               {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 4},
               {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 4},
               {SF_FORMAT_WAV | SF_FORMAT_ULAW, 3},
               {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0}};
  for (const Case& c : cases) {
    std::string error;
    int64_t clipped = -1;
    ASSERT_TRUE(WriteAll(dir / "c.wav", c.format, x, &error, false, &clipped)) << error;
    EXPECT_EQ(clipped, c.clipped) << std::hex << c.format;
  }
}

// TPDF dither: the same bytes every run, an error within 1.5 steps of the
// code, no bias, and a quiet tone's distortion turned into noise.
TEST(SoundFileWriter, DitherIsReproducibleAndUnbiased) {
  CTempFolder dir;
  const int n = 48000;
  // A tone of a quarter of a 16-bit step: undithered it rounds to silence.
  const std::vector<float> x = Sine(n, 1000.0, 48000, 0.25 / 32768.0);
  std::string error;
  ASSERT_TRUE(WriteAll(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, x, &error, true)) << error;
  ASSERT_TRUE(WriteAll(dir / "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, x, &error, true)) << error;
  ASSERT_TRUE(WriteAll(dir / "plain.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, x, &error)) << error;
  EXPECT_EQ(Contents(dir / "a.wav"), Contents(dir / "b.wav"));
  TestSound d, plain;
  ASSERT_TRUE(ReadSound(dir / "a.wav", &d));
  ASSERT_TRUE(ReadSound(dir / "plain.wav", &plain));
  double sum = 0.0, correlation = 0.0, energy = 0.0;
  for (int i = 0; i < n; ++i) {
    const double code = d.ints[i] / 65536.0;
    const double e = code - x[i] * 32768.0;
    EXPECT_LT(std::fabs(e), 1.5) << i;
    sum += e;
    correlation += code * x[i] * 32768.0;
    energy += static_cast<double>(x[i]) * x[i] * 32768.0 * 32768.0;
    EXPECT_EQ(plain.ints[i], 0) << i;
  }
  EXPECT_LT(std::fabs(sum / n), 0.02);
  // The tone survives in the dithered codes: their projection on it is its energy.
  EXPECT_NEAR(correlation / energy, 1.0, 0.15);

  CSoundFileWriter wide;
  ASSERT_TRUE(wide.Open(dir / "c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, &error));
  EXPECT_FALSE(wide.EnableDither());
}

}  // namespace
