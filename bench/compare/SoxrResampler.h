// libsoxr with one of its quality recipes (SOXR_LQ, SOXR_MQ, SOXR_HQ).
#pragma once

#include "IResampler.h"

// Declared here so that soxr.h stays out of the header.
struct soxr;

class CSoxrResampler final : public IResampler {
 public:
  CSoxrResampler(unsigned long recipe, const char* label);
  ~CSoxrResampler() override;

  std::string Name() const override;
  bool Start(int inRate, int outRate, int maxBlock) override;
  bool Process(const float* in, int n, COutput& out) override;
  bool Flush(COutput& out) override;

 private:
  void Close();

  unsigned long recipe_;
  std::string label_;
  // Owned handle; Start replaces it, and the destructor deletes it through Close.
  struct soxr* soxr_ = nullptr;
  // Output samples offered per call: one block's worth at the rate ratio plus 64.
  size_t outRoom_ = 0;
};
