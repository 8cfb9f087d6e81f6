#include "SampleCodec.h"

#include <cmath>
#include <cstring>

namespace {

int32_t ReadInt(const unsigned char* p, int bytes) {
  uint32_t u = 0;
  for (int k = 0; k < bytes; ++k) u |= static_cast<uint32_t>(p[k]) << (8 * k);
  // Sign-extend from the top bit of the code.
  const int shift = 32 - 8 * bytes;
  return static_cast<int32_t>(u << shift) >> shift;
}

void WriteInt(int32_t code, unsigned char* p, int bytes) {
  const auto u = static_cast<uint32_t>(code);
  for (int k = 0; k < bytes; ++k) p[k] = static_cast<unsigned char>(u >> (8 * k));
}

}  // namespace

bool CSampleCodec::Supported(Kind kind, int bits) {
  if (kind == Kind::Float) return bits == 32 || bits == 64;
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

void CSampleCodec::Decode(const unsigned char* bytes, size_t n, float* samples) const {
  const int size = BytesPerSample();
  if (kind == Kind::Float) {
    for (size_t i = 0; i < n; ++i, bytes += size) {
      if (bits == 32) {
        std::memcpy(&samples[i], bytes, sizeof(float));
      } else {
        double d;
        std::memcpy(&d, bytes, sizeof d);
        samples[i] = static_cast<float>(d);
      }
    }
    return;
  }
  // The code to single first, then the exact power-of-two scale.
  const float scale = 1.0f / static_cast<float>(int64_t{1} << (bits - 1));
  for (size_t i = 0; i < n; ++i, bytes += size) {
    const int32_t code = bits == 8 ? static_cast<int32_t>(bytes[0]) - 128 : ReadInt(bytes, size);
    samples[i] = static_cast<float>(code) * scale;
  }
}

size_t CSampleCodec::Encode(const float* samples, size_t n, unsigned char* bytes) const {
  const int size = BytesPerSample();
  if (kind == Kind::Float) {
    for (size_t i = 0; i < n; ++i, bytes += size) {
      if (bits == 32) {
        std::memcpy(bytes, &samples[i], sizeof(float));
      } else {
        const double d = samples[i];
        std::memcpy(bytes, &d, sizeof d);
      }
    }
    return 0;
  }
  size_t clipped = 0;
  const double scale = static_cast<double>(int64_t{1} << (bits - 1));
  const double top = scale - 1.0;
  for (size_t i = 0; i < n; ++i, bytes += size) {
    const double d = std::nearbyint(static_cast<double>(samples[i]) * scale);
    double code;
    if (d > top) {
      code = top;
      ++clipped;
    } else if (d < -scale) {
      code = -scale;
      ++clipped;
    } else {
      code = d == d ? d : 0.0;  // NaN becomes 0
    }
    const auto c = static_cast<int32_t>(code);
    if (bits == 8)
      bytes[0] = static_cast<unsigned char>(c + 128);
    else
      WriteInt(c, bytes, size);
  }
  return clipped;
}
