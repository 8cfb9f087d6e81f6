// Throughput of a stream that decays into denormals (noise whose envelope
// falls from 0.5 to a floor of 1e-40 within the first 20000 samples, so the
// stages' histories and the kernel then work on denormals) against the same
// noise at full level, through mode-3 engines of three kinds: one up stage,
// no chain, two down stages. Prints each ratio (denormal / normal throughput).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Lcg.h"
#include "ResampleEngine.h"
#include "SoakSupport.h"
#include "Status.h"

namespace soak {
namespace {

constexpr int32_t kBlock = 4096;

std::vector<float> Noise(int64_t n, bool decaying) {
  std::vector<float> v(static_cast<size_t>(n));
  vqtest::CLcg lcg(99);
  for (int64_t i = 0; i < n; ++i) {
    const float x = lcg.NextCentred();
    const double envelope =
        decaying ? std::max(0.5 * std::exp(-static_cast<double>(i) / 250.0), 1e-40) : 0.5;
    v[static_cast<size_t>(i)] = static_cast<float>(x * envelope);
  }
  return v;
}

// Best of three: seconds to stream the signal through a fresh engine.
double Time(int32_t in, int32_t out, const std::vector<float>& x, int64_t* pOutputs) {
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    CResampleEngine engine;
    if (engine.Initialize(in, out, 3, 0, kBlock) != VQStatus::kOk) std::exit(1);
    std::vector<float> y(static_cast<size_t>(engine.GetMaximumNofOutputSamples(kBlock)));
    int64_t outputs = 0;
    const double began = Seconds();
    for (size_t at = 0; at + kBlock <= x.size(); at += kBlock) {
      int32_t n = 0;
      engine.DoBlock(kBlock, x.data() + at, &n, y.data());
      outputs += n;
    }
    best = std::min(best, Seconds() - began);
    *pOutputs = outputs;
  }
  return best;
}

}  // namespace

int RunDenormalThroughput(int argc, char** argv) {
  const int64_t samples = argc >= 1 ? static_cast<int64_t>(std::strtod(argv[0], nullptr)) : 8000000;
  const std::vector<float> normal = Noise(samples, false);
  const std::vector<float> decaying = Noise(samples, true);
  struct Pair {
    const char* name;
    int32_t in, out;
  };
  const Pair pairs[] = {{"44.1k->48k (one up stage)", 44100, 48000},
                        {"48k->32k (lowpass only)", 48000, 32000},
                        {"48k->8k (two down stages)", 48000, 8000}};
  std::printf("denormal throughput, %lld samples per stream, best of 3\n",
              static_cast<long long>(samples));
  double worst = 1e30;
  for (const Pair& p : pairs) {
    int64_t a = 0, b = 0;
    const double tn = Time(p.in, p.out, normal, &a);
    const double td = Time(p.in, p.out, decaying, &b);
    const double ratio = tn / td;
    worst = std::min(worst, ratio);
    std::printf("  %-28s normal %7.1f M in/s, decaying %7.1f M in/s, ratio %.3f\n", p.name,
                static_cast<double>(samples) / tn / 1e6, static_cast<double>(samples) / td / 1e6,
                ratio);
  }
  std::printf("  lowest ratio %.3f\n", worst);
  return 0;
}

}  // namespace soak
