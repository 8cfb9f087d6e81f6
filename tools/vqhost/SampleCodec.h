// Sample encodings of WAV data and their conversion to and from singles, with
// the rules vqresample follows through libsndfile, so that both tools write
// the same bytes: integer codes read as code / 2^(bits-1) (8-bit data is
// unsigned, offset 128); written rounded to the nearest code (ties to even)
// and clipped to the code range, NaN as 0; floating-point data passes
// unchanged. A sample whose rounded code lies outside the range counts as
// clipped.
#pragma once

#include <cstddef>
#include <cstdint>

class CSampleCodec {
 public:
  enum class Kind { Integer, Float };

  // False for an encoding this tool does not handle (integer 8, 16, 24 or 32
  // bits, float 32 or 64 bits are handled).
  static bool Supported(Kind kind, int bits);

  CSampleCodec() = default;
  CSampleCodec(Kind kind, int bits) : kind(kind), bits(bits) {}

  Kind GetKind() const { return kind; }
  int Bits() const { return bits; }
  int BytesPerSample() const { return bits / 8; }

  // n samples from little-endian bytes to singles, and back; Encode returns
  // the number of samples it clipped.
  void Decode(const unsigned char* bytes, size_t n, float* samples) const;
  size_t Encode(const float* samples, size_t n, unsigned char* bytes) const;

 private:
  Kind kind = Kind::Integer;
  int bits = 16;
};
