// speexdsp's resampler at one quality level (0 to 10).
#pragma once

#include <vector>

#include "IResampler.h"

// The library's struct tag, declared so that its header is needed only in the source file.
struct SpeexResamplerState_;

class CSpeexResampler final : public IResampler {
 public:
  explicit CSpeexResampler(int quality);
  ~CSpeexResampler() override;

  std::string Name() const override;
  bool Start(int inRate, int outRate, int maxBlock) override;
  bool Process(const float* in, int n, COutput& out) override;
  bool Flush(COutput& out) override;

 private:
  void Close();

  int quality_;
  // Owned; null before Start and after Flush.
  struct SpeexResamplerState_* state_ = nullptr;
  unsigned outRoom_ = 0;
  // Silence as long as the input latency plus one sample, so never empty after Start.
  std::vector<float> zeros_;
};
