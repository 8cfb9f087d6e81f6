// CWaveFileWriter and CWaveFileReader through the platform's mmio: round
// trips of every handled encoding, the bytes of the header, and the inputs
// the reader must refuse or cut short.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WaveFileReader.h"
#include "WaveFileWriter.h"

namespace {

using Kind = CSampleCodec::Kind;

// Gives each test its own file in the temporary folder. SetUp creates it, Store and Bytes replace
// and fetch its whole content, and TearDown deletes it. A fatal failure in SetUp keeps the test
// body from running.
class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    wchar_t name[MAX_PATH];
    // With 0 as the number, Windows picks an unused name and also creates the empty file, so path
    // exists before a test writes to it.
    ASSERT_NE(GetTempFileNameW(folder, L"vqw", 0, name), 0u);
    path = name;
  }
  void TearDown() override { DeleteFileW(path.c_str()); }

  std::vector<unsigned char> Bytes() const {
    // Binary mode keeps the runtime from translating line ends or stopping at a 0x1A byte, either
    // of which would spoil comparisons of audio data.
    std::ifstream f(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  void Store(const std::vector<unsigned char>& bytes) const {
    // Truncation drops the previous content, so a shorter file leaves no tail of a longer one. An
    // empty vector leaves a file of zero bytes.
    std::ofstream f(path.c_str(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::wstring path;
};

struct Encoding {
  Kind kind;
  int bits;
};

// Writes and reads back 18 combinations of encoding and channel count. Exact equality is possible
// because the input values need no rounding in any of the encodings.
TEST_F(WaveFileTest, EveryEncodingRoundTrips) {
  const Encoding encodings[] = {{Kind::Integer, 8},  {Kind::Integer, 16}, {Kind::Integer, 24},
                                {Kind::Integer, 32}, {Kind::Float, 32},   {Kind::Float, 64}};
  for (const Encoding& e : encodings) {
    for (int channels : {1, 2, 3}) {
      // Values every encoding holds exactly: multiples of 1/64 inside [-1, 1).
      const int64_t frames = 1001;  // odd, so 8-bit mono data needs a pad byte
      std::vector<float> in(static_cast<size_t>(frames * channels));
      // k % 128 - 64 runs from -64 to 63, so the samples climb from -1.0 to 0.984375 in steps of
      // 1/64 and then start over. Neighbouring channels therefore differ, and swapped channels
      // would show.
      for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<float>(static_cast<int>(k % 128) - 64) / 64.0f;
      std::string error;
      {
        // The inner scope destroys the writer before the reader opens the same path.
        CWaveFileWriter writer;
        ASSERT_TRUE(writer.Open(path, CSampleCodec(e.kind, e.bits), channels, 22050, &error)) << error;
        ASSERT_TRUE(writer.Write(in.data(), 600, &error)) << error;
        // The pointer advances in samples and the count is in frames, hence the factor channels:
        // in stereo the second call starts at sample 1200 and writes the remaining 401 frames.
        ASSERT_TRUE(writer.Write(in.data() + 600 * channels, frames - 600, &error)) << error;
        EXPECT_EQ(writer.FramesWritten(), frames);
        ASSERT_TRUE(writer.Commit(&error)) << error;
      }
      CWaveFileReader reader;
      ASSERT_TRUE(reader.Open(path, &error)) << error;
      EXPECT_EQ(reader.Channels(), channels);
      EXPECT_EQ(reader.SampleRate(), 22050);
      // The pad byte must not count as audio: 8-bit mono has 1001 data bytes and one pad byte, and
      // still 1001 frames.
      EXPECT_EQ(reader.Frames(), frames);
      EXPECT_EQ(reader.Codec().GetKind(), e.kind);
      EXPECT_EQ(reader.Codec().Bits(), e.bits);
      // The 16 spare samples are cut off by the resize below, since vector equality also compares
      // sizes.
      std::vector<float> out(in.size() + 16);
      EXPECT_EQ(reader.Read(out.data(), 1000, &error), 1000);
      // Only one frame is left after the first 1000, so this request straddles the end and the
      // next one starts at it and must return 0.
      EXPECT_EQ(reader.Read(out.data() + 1000 * channels, 1000, &error), 1);
      EXPECT_EQ(reader.Read(out.data(), 1000, &error), 0);
      out.resize(in.size());
      EXPECT_EQ(out, in) << e.bits << " bits, " << channels << " channels";
    }
  }
}

// Fixes the written bytes themselves, which a round trip cannot do: a mistake shared by writer and
// reader would cancel out there.
TEST_F(WaveFileTest, HeaderIsThePlainRiffLayout) {
  std::string error;
  {
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CSampleCodec(Kind::Integer, 16), 2, 48000, &error));
    const float frame[2] = {0.5f, -0.5f};
    ASSERT_TRUE(writer.Write(frame, 1, &error));
    ASSERT_TRUE(writer.Commit(&error));
  }
  const std::vector<unsigned char> pcm = Bytes();
  // The file has 48 bytes, so the RIFF size is 40. 0xBB80 is 48000 and 0x2EE00 is 192000, the byte
  // rate at 4 bytes a frame. The samples 0.5 and -0.5 become 16384 (0x4000) and -16384 (0xC000),
  // low byte first.
  const unsigned char expected[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',
                                    'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                                    0x80, 0xBB, 0, 0, 0x00, 0xEE, 2, 0, 4, 0, 16, 0,
                                    'd', 'a', 't', 'a', 4, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0};
  ASSERT_EQ(pcm.size(), sizeof expected);
  EXPECT_EQ(0, std::memcmp(pcm.data(), expected, sizeof expected));

  {
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CSampleCodec(Kind::Float, 32), 1, 8000, &error));
    const float frames[3] = {0.25f, 0.5f, 1.0f};
    ASSERT_TRUE(writer.Write(frames, 3, &error));
    ASSERT_TRUE(writer.Commit(&error));
  }
  // Float: the extended 18-byte format, then 'fact' with the frame count.
  const std::vector<unsigned char> f = Bytes();
  // 70 bytes in all. This must be fatal, because the checks below index up to byte 57.
  ASSERT_EQ(f.size(), 12u + 8 + 18 + 8 + 4 + 8 + 12);
  // The 'fmt ' chunk starts after the 12-byte RIFF header and takes 8 + 18 bytes, which puts
  // 'fact' at 38; that one takes 8 + 4, which puts 'data' at 50. The lengths are given explicitly
  // because the strings contain zero bytes.
  EXPECT_EQ(0, std::memcmp(&f[12], "fmt \x12\0\0\0\x03\0\x01\0", 12));
  EXPECT_EQ(0, std::memcmp(&f[38], "fact\x04\0\0\0\x03\0\0\0", 12));
  EXPECT_EQ(0, std::memcmp(&f[50], "data\x0c\0\0\0", 8));
}

// Output becomes visible under the target name only through Commit. A writer destroyed before that
// must leave the old content in place and remove its .vqtmp file next to the target.
TEST_F(WaveFileTest, AbandonedOutputLeavesTheTargetAlone) {
  Store({'o', 'l', 'd'});
  std::string error;
  {
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CSampleCodec(Kind::Integer, 16), 1, 8000, &error));
    const float x = 0.1f;
    ASSERT_TRUE(writer.Write(&x, 1, &error));
  }  // destroyed without Commit
  EXPECT_EQ(Bytes(), (std::vector<unsigned char>{'o', 'l', 'd'}));
  // INVALID_FILE_ATTRIBUTES is what Windows returns for a file that does not exist.
  EXPECT_EQ(GetFileAttributesW((path + L".vqtmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A valid 16-bit mono header declaring `dataBytes`, followed by `actual` bytes.
std::vector<unsigned char> Header(uint16_t tag, uint16_t bits, uint16_t channels, uint32_t dataBytes,
                                  size_t actual) {
  // Follows from the arguments even when they make no sense: zero channels give an alignment and a
  // byte rate of 0.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::vector<unsigned char> h = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                  'f', 'm', 't', ' ', 16, 0, 0, 0};
  auto put16 = [&](uint32_t v) { h.push_back(static_cast<unsigned char>(v)); h.push_back(static_cast<unsigned char>(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  put16(tag); put16(channels); put32(8000); put32(8000u * align); put16(align); put16(bits);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  h.resize(h.size() + actual, 0x11);
  // Computed after the resize, so it covers the bytes really stored; only the data chunk's own
  // size can overstate them.
  const uint32_t riff = static_cast<uint32_t>(h.size() - 8);
  for (int k = 0; k < 4; ++k) h[4 + static_cast<size_t>(k)] = static_cast<unsigned char>(riff >> (8 * k));
  return h;
}

TEST_F(WaveFileTest, UnusableInputsAreRefused) {
  const std::vector<std::vector<unsigned char>> cases = {
      {},                                               // empty file
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},  // another RIFF form
      Header(2, 16, 1, 8, 8),                           // ADPCM
      Header(1, 12, 1, 8, 8),                           // 12-bit PCM
      Header(3, 16, 1, 8, 8),                           // 16-bit float
      Header(1, 16, 0, 8, 8),                           // no channels
  };
  // Every case overwrites the same file and uses a new reader and error string, so nothing carries
  // over from the case before.
  for (size_t k = 0; k < cases.size(); ++k) {
    Store(cases[k]);
    CWaveFileReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(path, &error)) << "case " << k;
    EXPECT_FALSE(error.empty()) << "case " << k;
  }
}

TEST_F(WaveFileTest, DataChunkLongerThanTheFileIsReadAsFarAsItGoes) {
  Store(Header(1, 16, 1, 1000, 10));
  CWaveFileReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, &error)) << error;
  // The frame count comes from the 10 bytes present, 2 per frame, and not from the 1000 declared.
  EXPECT_EQ(reader.Frames(), 5);
  float out[8];
  EXPECT_EQ(reader.Read(out, 8, &error), 5);
  // The filler reads as 0x1111 = 4369, or about 0.133 after scaling by 1/32768.
  EXPECT_EQ(out[0], static_cast<float>(0x1111) / 32768.0f);
}

}  // namespace
