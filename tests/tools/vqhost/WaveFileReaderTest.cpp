// CWaveFileReader through the platform's mmio: the inputs it must refuse and
// a data chunk that declares more than the file holds.
#include "WaveFileReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "WaveFileTestFixture.h"

namespace {

// A valid 16-bit mono header declaring `dataBytes`, followed by `actual` bytes.
std::vector<unsigned char> Header(uint16_t tag, uint16_t bits, uint16_t channels,
                                  uint32_t dataBytes, size_t actual) {
  // Integer division: 12-bit mono gives an alignment of 1 and zero channels give 0. The header is
  // built all the same, and refusing it is left to Open.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::vector<unsigned char> h = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                  'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
  // Low byte first, as RIFF stores numbers. The casts drop the higher bits, so 8000 (0x1F40)
  // written through put32 becomes 40 1F 00 00.
  auto put16 = [&](uint32_t v) {
    h.push_back(static_cast<unsigned char>(v));
    h.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(tag);
  put16(channels);
  put32(8000);
  put32(8000u * align);
  put16(align);
  put16(bits);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  h.resize(h.size() + actual, 0x11);
  // The RIFF size leaves out the first 8 bytes and follows the bytes really present, not
  // dataBytes. With dataBytes 1000 and actual 10 the file has 54 bytes and this field holds 46,
  // while the data chunk still claims 1000.
  const uint32_t riff = static_cast<uint32_t>(h.size() - 8);
  for (int k = 0; k < 4; ++k)
    h[4 + static_cast<size_t>(k)] = static_cast<unsigned char>(riff >> (8 * k));
  return h;
}

TEST_F(WaveFileTest, UnusableInputsAreRefused) {
  const std::vector<std::vector<unsigned char>> cases = {
      {},                                                    // empty file
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},  // another RIFF form
      Header(2, 16, 1, 8, 8),                                // ADPCM
      Header(1, 12, 1, 8, 8),                                // 12-bit PCM
      Header(3, 16, 1, 8, 8),                                // 16-bit float
      Header(1, 16, 0, 8, 8),                                // no channels
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    Store(cases[k]);
    CWaveFileReader reader;
    // A new string for each case, so a message from an earlier case cannot satisfy the check
    // below.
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
  // 10 bytes present at 2 bytes a frame give 5 frames; the declared 1000 bytes would give 500.
  EXPECT_EQ(reader.Frames(), 5);
  float out[8];
  // A request past the end returns the short count. Elements 5 to 7 of out are never set, so they
  // must not be compared.
  EXPECT_EQ(reader.Read(out, 8, &error), 5);
  // Two filler bytes 0x11 form the sample 0x1111 = 4369. Dividing by a power of two is exact in
  // float, so plain equality holds.
  EXPECT_EQ(out[0], static_cast<float>(0x1111) / 32768.0f);
}

// WAVE_FORMAT_EXTENSIBLE: the sub-format GUID's first two bytes name the
// encoding (here IEEE float, two channels).
TEST_F(WaveFileTest, ExtensibleFormatIsReadByItsSubFormat) {
  std::vector<unsigned char> h = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                  'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0,   0};
  auto put16 = [&](uint32_t v) {
    h.push_back(static_cast<unsigned char>(v));
    h.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(0xFFFE);
  put16(2);
  put32(96000);
  put32(96000u * 8);
  // Two channels of 4 bytes make an 8-byte frame, the same 8 as in the byte rate above.
  put16(8);
  put16(32);
  // 22 bytes follow this field: 2 for valid bits, 4 for the channel mask and 16 for the GUID. With
  // the 16 basic bytes and these 2 that makes the chunk size of 40 given above.
  put16(22);
  put16(32);
  put32(3);  // cbSize, valid bits, channel mask
  const unsigned char floatGuid[16] = {3,    0, 0, 0,    0, 0,    0x10, 0,
                                       0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  h.insert(h.end(), floatGuid, floatGuid + 16);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(16);
  // 1.5 and -2.0 lie outside [-1, 1), so a reader that clipped float samples would fail the byte
  // comparison at the end.
  const float frames[4] = {0.25f, -0.5f, 1.5f, -2.0f};
  const auto* bytes = reinterpret_cast<const unsigned char*>(frames);
  h.insert(h.end(), bytes, bytes + sizeof frames);
  const uint32_t riff = static_cast<uint32_t>(h.size() - 8);
  for (int k = 0; k < 4; ++k)
    h[4 + static_cast<size_t>(k)] = static_cast<unsigned char>(riff >> (8 * k));
  Store(h);

  CWaveFileReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, &error)) << error;
  EXPECT_EQ(reader.Channels(), 2);
  EXPECT_EQ(reader.SampleRate(), 96000);
  EXPECT_EQ(reader.Frames(), 2);
  EXPECT_EQ(reader.Codec().GetKind(), CSampleCodec::Kind::Float);
  float out[4] = {};
  // Fatal on a short read, so the comparison below runs only on a filled buffer.
  ASSERT_EQ(reader.Read(out, 2, &error), 2);
  EXPECT_EQ(0, std::memcmp(out, frames, sizeof frames));
}

}  // namespace
