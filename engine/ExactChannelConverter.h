// Converts one channel of a file with exact timing (CMultiChannelExactConverter
// with one channel): output j stands for input instant j * in / out exactly,
// at every ratio and over any length. Equal rates pass the samples through.
#pragma once

#include <cstdint>
#include <vector>

#include "ChannelResampler.h"
#include "MultiChannelExactConverter.h"

class CExactChannelConverter : public CChannelResampler {
 public:
  static constexpr int32_t kUnsupported = CMultiChannelExactConverter::kUnsupported;
  static constexpr int32_t kLengthMismatch = CMultiChannelExactConverter::kLengthMismatch;
  static constexpr int32_t kOutOfMemory = CMultiChannelExactConverter::kOutOfMemory;

  static constexpr int32_t kDefaultBlock = CMultiChannelExactConverter::kDefaultBlock;
  static constexpr int32_t kMaxBlock = CMultiChannelExactConverter::kMaxBlock;

  CExactChannelConverter() = default;
  CExactChannelConverter(const CExactChannelConverter&) = delete;
  CExactChannelConverter& operator=(const CExactChannelConverter&) = delete;

  int32_t Initialize(int32_t inputRate, int32_t outputRate) override {
    return converter.Initialize(inputRate, outputRate, 1);
  }
  int32_t Process(const float* pIn, int64_t count, std::vector<float>& out) override {
    return converter.Process(&pIn, count, &out);
  }
  int32_t Finish(std::vector<float>& out) override { return converter.Finish(&out); }

  // ceil(frames * outputRate / inputRate), without overflow: the outputs a
  // file of that many frames gives.
  static int64_t OutputLength(int64_t frames, int32_t inputRate, int32_t outputRate) {
    return CMultiChannelExactConverter::OutputLength(frames, inputRate, outputRate);
  }

  bool PassThrough() const { return converter.PassThrough(); }
  int64_t LeadingZeros() const { return converter.LeadingZeros(); }
  int32_t BlockSize() const { return converter.BlockSize(); }
  // The stages in use: the engine's plan for mode 3.
  const CResampleFrontEnd::Plan& FrontEnd() const { return converter.FrontEnd(); }

 private:
  CMultiChannelExactConverter converter;
};
