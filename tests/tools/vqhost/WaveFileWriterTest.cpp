// CWaveFileWriter through the platform's mmio: round trips of every handled
// encoding (read back with CWaveFileReader), the header's bytes, and a
// target left alone when the output is abandoned.
#include "WaveFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WaveFileReader.h"
#include "WaveFileTestFixture.h"

namespace {

using Kind = CSampleCodec::Kind;

struct Encoding {
  Kind kind;
  int bits;
};

TEST_F(WaveFileTest, EveryEncodingRoundTrips) {
  const Encoding encodings[] = {{Kind::Integer, 8},  {Kind::Integer, 16}, {Kind::Integer, 24},
                                {Kind::Integer, 32}, {Kind::Float, 32},   {Kind::Float, 64}};
  for (const Encoding& e : encodings) {
    for (int channels : {1, 2, 3}) {
      // Values every encoding holds exactly: multiples of 1/64 inside [-1, 1).
      const int64_t frames = 1001;  // odd, so 8-bit mono data needs a pad byte
      std::vector<float> in(static_cast<size_t>(frames * channels));
      for (size_t k = 0; k < in.size(); ++k)
        in[k] = static_cast<float>(static_cast<int>(k % 128) - 64) / 64.0f;
      std::string error;
      {
        CWaveFileWriter writer;
        ASSERT_TRUE(writer.Open(path, CSampleCodec(e.kind, e.bits), channels, 22050, false, &error))
            << error;
        ASSERT_TRUE(writer.Write(in.data(), 600, &error)) << error;
        ASSERT_TRUE(writer.Write(in.data() + 600 * channels, frames - 600, &error)) << error;
        EXPECT_EQ(writer.FramesWritten(), frames);
        ASSERT_TRUE(writer.Commit(&error)) << error;
      }
      CWaveFileReader reader;
      ASSERT_TRUE(reader.Open(path, &error)) << error;
      EXPECT_EQ(reader.Channels(), channels);
      EXPECT_EQ(reader.SampleRate(), 22050);
      EXPECT_EQ(reader.Frames(), frames);
      EXPECT_EQ(reader.Codec().GetKind(), e.kind);
      EXPECT_EQ(reader.Codec().Bits(), e.bits);
      std::vector<float> out(in.size() + 16);
      EXPECT_EQ(reader.Read(out.data(), 1000, &error), 1000);
      EXPECT_EQ(reader.Read(out.data() + 1000 * channels, 1000, &error), 1);
      EXPECT_EQ(reader.Read(out.data(), 1000, &error), 0);
      out.resize(in.size());
      EXPECT_EQ(out, in) << e.bits << " bits, " << channels << " channels";
    }
  }
}

// The headers libsndfile writes for vqresample's WAV output, byte for byte
// as vqresample's files show them.
TEST_F(WaveFileTest, HeadersAreLibsndfilesLayout) {
  std::string error;
  {
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CSampleCodec(Kind::Integer, 16), 2, 48000, false, &error));
    const float frame[2] = {0.5f, -0.5f};
    ASSERT_TRUE(writer.Write(frame, 1, &error));
    ASSERT_TRUE(writer.Commit(&error));
  }
  // Integer samples: the plain 16-byte PCM format.
  const std::vector<unsigned char> pcm = Bytes();
  const unsigned char expected[] = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W',  'A',  'V',  'E',
                                    'f',  'm',  't', ' ', 16,   0,    0, 0, 1,    0,    2,    0,
                                    0x80, 0xBB, 0,   0,   0x00, 0xEE, 2, 0, 4,    0,    16,   0,
                                    'd',  'a',  't', 'a', 4,    0,    0, 0, 0x00, 0x40, 0x00, 0xC0};
  ASSERT_EQ(pcm.size(), sizeof expected);
  EXPECT_EQ(0, std::memcmp(pcm.data(), expected, sizeof expected));

  {
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CSampleCodec(Kind::Float, 32), 1, 8000, false, &error));
    const float frames[3] = {0.25f, 0.5f, 1.0f};
    ASSERT_TRUE(writer.Write(frames, 3, &error));
    ASSERT_TRUE(writer.Commit(&error));
  }
  // Float samples: the extensible format (mono: front centre), 'fact' with
  // the frame count, 'PAD ' of 8 + 8 x 1 bytes, then the data.
  const std::vector<unsigned char> f = Bytes();
  const unsigned char floatHeader[] = {
      'R', 'I', 'F', 'F', 108, 0,    0,    0,    'W', 'A',  'V',  'E', 'f',  'm',  't',
      ' ', 40,  0,   0,   0,   0xFE, 0xFF, 1,    0,   0x40, 0x1F, 0,   0,    0x00, 0x7D,
      0,   0,   4,   0,   32,  0,    22,   0,    32,  0,    4,    0,   0,    0,    3,
      0,   0,   0,   0,   0,   0x10, 0,    0x80, 0,   0,    0xAA, 0,   0x38, 0x9B, 0x71,
      'f', 'a', 'c', 't', 4,   0,    0,    0,    3,   0,    0,    0,   'P',  'A',  'D',
      ' ', 16,  0,   0,   0,   0,    0,    0,    0,   0,    0,    0,   0,    0,    0,
      0,   0,   0,   0,   0,   0,    'd',  'a',  't', 'a',  12,   0,   0,    0};
  ASSERT_EQ(f.size(), sizeof floatHeader + 12);
  EXPECT_EQ(0, std::memcmp(f.data(), floatHeader, sizeof floatHeader));

  {
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CSampleCodec(Kind::Integer, 24), 3, 8000, true, &error));
    const float frame[3] = {0.0f, 0.5f, -0.5f};
    ASSERT_TRUE(writer.Write(frame, 1, &error));
    ASSERT_TRUE(writer.Commit(&error));
  }
  // Integer samples of an extensible input: the extensible format (three
  // channels: no mask) and 'fact', no padding; the odd data chunk is padded.
  const std::vector<unsigned char> x = Bytes();
  ASSERT_EQ(x.size(), 12u + 8 + 40 + 8 + 4 + 8 + 9 + 1);
  EXPECT_EQ(0, std::memcmp(&x[12], "fmt \x28\0\0\0\xfe\xff\x03\0", 12));
  EXPECT_EQ(0, std::memcmp(&x[34], "\x18\0\x16\0\x18\0\0\0\0\0\x01\0\0\0\0\0\x10\0", 18));
  EXPECT_EQ(0, std::memcmp(&x[60], "fact\x04\0\0\0\x01\0\0\0data\x09\0\0\0", 20));
  EXPECT_EQ(x.back(), 0);
}

TEST_F(WaveFileTest, AbandonedOutputLeavesTheTargetAlone) {
  Store({'o', 'l', 'd'});
  std::string error;
  {
    CWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CSampleCodec(Kind::Integer, 16), 1, 8000, false, &error));
    const float x = 0.1f;
    ASSERT_TRUE(writer.Write(&x, 1, &error));
  }  // destroyed without Commit
  EXPECT_EQ(Bytes(), (std::vector<unsigned char>{'o', 'l', 'd'}));
  EXPECT_EQ(GetFileAttributesW((path + L".vqtmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
