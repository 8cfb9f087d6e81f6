// FFmpeg's libswresample with its default options.
#pragma once

#include "IResampler.h"

// Keeps the FFmpeg headers out of this one.
struct SwrContext;

class CSwrResampler final : public IResampler {
 public:
  CSwrResampler() = default;
  ~CSwrResampler() override;

  std::string Name() const override;
  bool Start(int inRate, int outRate, int maxBlock) override;
  bool Process(const float* in, int n, COutput& out) override;
  bool Flush(COutput& out) override;

 private:
  void Close();

  // Owned; Start allocates it and Close frees it. Process and Flush need a successful Start first.
  struct SwrContext* context_ = nullptr;
};
