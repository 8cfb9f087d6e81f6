// libsamplerate with one of its sinc converters.
#pragma once

#include "IResampler.h"

// Repeats the library's own typedef so that users of this header do not need samplerate.h.
typedef struct SRC_STATE_tag SRC_STATE;

class CSampleRateResampler final : public IResampler {
 public:
  CSampleRateResampler(int converter, const char* label);
  ~CSampleRateResampler() override;

  std::string Name() const override;
  bool Start(int inRate, int outRate, int maxBlock) override;
  bool Process(const float* in, int n, COutput& out) override;
  bool Flush(COutput& out) override;

 private:
  bool Run(const float* in, long n, bool last, COutput& out);
  void Close();

  int converter_;
  std::string label_;
  // Owned; null until Start succeeds and after Close.
  SRC_STATE* state_ = nullptr;
  // Output rate over input rate, the direction libsamplerate expects.
  double ratio_ = 1.0;
  // Output samples offered per library call, set in Start.
  long outRoom_ = 0;
};
