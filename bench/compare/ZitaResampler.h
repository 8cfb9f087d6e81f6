// zita-resampler (fixed-ratio Resampler) with a given filter half-length.
#pragma once

#include <memory>

#include "IResampler.h"

// Only declared, which is why the destructor is defined in the source file.
class Resampler;

class CZitaResampler final : public IResampler {
 public:
  explicit CZitaResampler(unsigned halfLength);
  ~CZitaResampler() override;

  std::string Name() const override;
  bool Start(int inRate, int outRate, int maxBlock) override;
  bool Process(const float* in, int n, COutput& out) override;
  bool Flush(COutput& out) override;

 private:
  // Shared by Process and Flush; returns false when no converter is set up.
  bool Run(const float* in, unsigned n, COutput& out);

  unsigned halfLength_;
  // Empty before a successful Start and again after Flush.
  std::unique_ptr<Resampler> resampler_;
  unsigned outRoom_ = 0;
};
