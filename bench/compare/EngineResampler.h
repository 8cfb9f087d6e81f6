// Our engine behind the comparison's interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IResampler.h"

class CResampleEngine;

class CEngineResampler final : public IResampler {
 public:
  // path: one of "scalar", "sse2", "avx2", "avx512" to run the kernel and the
  // FIR library on that path (rows of one run side by side), empty for the
  // machine's best.
  explicit CEngineResampler(int32_t mode = 3, std::string path = std::string());
  ~CEngineResampler() override;

  std::string Name() const override;
  bool Start(int inRate, int outRate, int maxBlock) override;
  bool Process(const float* in, int n, COutput& out) override;
  bool Flush(COutput& out) override;

  // Input instant that output 0 stands for, or negative when unknown.
  double StreamStartInstant() const;

 private:
  bool Run(const float* in, int32_t n, COutput& out);

  int32_t mode_;
  std::string path_;
  std::unique_ptr<CResampleEngine> engine_;
  int32_t minBlock_ = 0;
  int32_t maxBlock_ = 0;
  int32_t outRoom_ = 0;
  double startInstant_ = -1.0;
  bool primed_ = false;
  // Input shorter than the engine's shortest block waits here.
  std::vector<float> pending_;
};
