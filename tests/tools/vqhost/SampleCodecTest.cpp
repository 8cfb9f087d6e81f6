#include "SampleCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Kind = CSampleCodec::Kind;

struct IntegerCase {
  int bits;
  float in;
  int64_t code;  // what the file must hold
  bool clipped;  // whether the sample counts as clipped
};

// Rounding to the nearest code (ties to even), clipping at both ends, NaN as
// 0, a code beyond the range counted as clipped: the rules vqresample's
// writer applies.
const IntegerCase kIntegerCases[] = {
    {16, 0.0f, 0, false},
    {16, 0.5f, 16384, false},
    {16, -1.0f, -32768, false},
    {16, 32767.4f / 32768.0f, 32767, false},  // rounds into the range: not clipped
    {16, 32767.5f / 32768.0f, 32767, true},   // rounds to 32768: clipped
    {16, 1.0f, 32767, true},
    {16, 1.7f, 32767, true},
    {16, -3.0f, -32768, true},
    {16, 1.5f / 32768.0f, 2, false},
    {16, 2.5f / 32768.0f, 2, false},
    {16, -2.5f / 32768.0f, -2, false},
    {16, std::numeric_limits<float>::quiet_NaN(), 0, false},
    {16, std::numeric_limits<float>::infinity(), 32767, true},
    {8, 0.0f, 0, false},
    {8, 1.0f, 127, true},
    {8, -1.0f, -128, false},
    {8, 0.25f, 32, false},
    {24, 1.0f, 8388607, true},
    {24, -0.5f, -4194304, false},
    {32, 1.0f, 2147483647, true},
    {32, -1.0f, -2147483647 - 1, false},
    {32, 0.25f, 536870912, false},
};

int64_t StoredCode(const std::vector<unsigned char>& b, int bits) {
  if (bits == 8) return static_cast<int64_t>(b[0]) - 128;
  uint32_t u = 0;
  for (int k = 0; k < bits / 8; ++k)
    u |= static_cast<uint32_t>(b[static_cast<size_t>(k)]) << (8 * k);
  const int shift = 32 - bits;
  return static_cast<int32_t>(u << shift) >> shift;
}

TEST(SampleCodec, IntegerEncodingRoundsAndClips) {
  for (const IntegerCase& c : kIntegerCases) {
    const CSampleCodec codec(Kind::Integer, c.bits);
    std::vector<unsigned char> bytes(static_cast<size_t>(c.bits / 8));
    EXPECT_EQ(codec.Encode(&c.in, 1, bytes.data()), c.clipped ? 1u : 0u)
        << c.bits << " bits, " << c.in;
    EXPECT_EQ(StoredCode(bytes, c.bits), c.code) << c.bits << " bits, " << c.in;
  }
}

TEST(SampleCodec, IntegerDecodingScalesByTheCodeRange) {
  for (int bits : {8, 16, 24, 32}) {
    const CSampleCodec codec(Kind::Integer, bits);
    const double scale = std::ldexp(1.0, bits - 1);
    for (int64_t code : {int64_t{0}, int64_t{1}, int64_t{-1}, static_cast<int64_t>(scale) - 1,
                         -static_cast<int64_t>(scale), static_cast<int64_t>(scale) / 3}) {
      std::vector<unsigned char> bytes(static_cast<size_t>(bits / 8));
      const uint32_t u = static_cast<uint32_t>(bits == 8 ? code + 128 : code);
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(u >> (8 * k));
      float value = -99.0f;
      codec.Decode(bytes.data(), 1, &value);
      EXPECT_EQ(value, static_cast<float>(code) * static_cast<float>(1.0 / scale))
          << bits << " bits, code " << code;
    }
  }
}

TEST(SampleCodec, IntegerCodesSurviveARoundTrip) {
  const CSampleCodec codec(Kind::Integer, 16);
  std::vector<unsigned char> bytes(2 * 65536), again(bytes.size());
  for (uint32_t k = 0; k < 65536; ++k) {
    bytes[2 * k] = static_cast<unsigned char>(k);
    bytes[2 * k + 1] = static_cast<unsigned char>(k >> 8);
  }
  std::vector<float> samples(65536);
  codec.Decode(bytes.data(), samples.size(), samples.data());
  codec.Encode(samples.data(), samples.size(), again.data());
  EXPECT_EQ(bytes, again);
}

TEST(SampleCodec, FloatDataPassesUnchanged) {
  const float values[] = {0.0f,      -0.0f,   1.5f,
                          -7.25e-3f, 3.0e38f, std::numeric_limits<float>::denorm_min()};
  for (int bits : {32, 64}) {
    const CSampleCodec codec(Kind::Float, bits);
    std::vector<unsigned char> bytes(sizeof values / sizeof values[0] *
                                     static_cast<size_t>(bits / 8));
    EXPECT_EQ(codec.Encode(values, 6, bytes.data()), 0u);
    float back[6];
    codec.Decode(bytes.data(), 6, back);
    EXPECT_EQ(0, std::memcmp(values, back, sizeof values)) << bits << " bits";
  }
}

TEST(SampleCodec, SupportedEncodings) {
  for (int bits : {8, 16, 24, 32}) EXPECT_TRUE(CSampleCodec::Supported(Kind::Integer, bits));
  for (int bits : {0, 4, 12, 20, 64}) EXPECT_FALSE(CSampleCodec::Supported(Kind::Integer, bits));
  for (int bits : {32, 64}) EXPECT_TRUE(CSampleCodec::Supported(Kind::Float, bits));
  for (int bits : {16, 24}) EXPECT_FALSE(CSampleCodec::Supported(Kind::Float, bits));
}

}  // namespace
