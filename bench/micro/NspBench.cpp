// nspsbFir throughput for the three filters the stages run, on every kernel path
// this machine has, against the measured single-core peak.
//
// Nsp/...: block sizes are input samples per call. Counters: samples/s (input
// samples), MA/s (nominal multiply-adds: 61 per lowpass output, 49 per decimator
// output, 49 per interpolator input), peak (MA/s as a fraction of
// MeasurePeakMultiplyAddsPerSecond).
// NspCall/...: the argument is the iteration count of one call, so short calls and
// counts that end mid-register show their cost per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "PeakFlops.h"
#include "nsp.h"
#include "nspDispatch.h"

namespace {

enum class Filter { Lowpass61, Decimate49, Interpolate49 };

struct FilterInfo {
  Filter filter;
  const char* name;
  int taps;
  double maPerInput;
};

const FilterInfo kFilters[] = {
    {Filter::Lowpass61, "Lowpass61", 61, 61.0},
    {Filter::Decimate49, "Decimate49", 49, 24.5},
    {Filter::Interpolate49, "Interpolate49", 49, 49.0},
};

std::vector<float> Taps(const FilterInfo& f) {
  std::vector<float> h(f.taps);
  if (f.filter == Filter::Lowpass61) {
    double t[61];
    nspdFirLowpass(0.3, t, 61, 0, 1);
    nspdWinKaiser(t, 61, static_cast<double>(7.9f / 30.0f));
    for (int k = 0; k < 61; ++k) h[k] = static_cast<float>(t[k]);
  } else {
    // Same shape as the stages' set: two zero taps, then 47 symmetric ones.
    double t[49] = {};
    nspdFirLowpass(0.2392578125, t + 2, 47, 0, 1);
    nspdWinKaiser(t + 2, 47, 8.98 / 23.0);
    for (int k = 0; k < 49; ++k) h[k] = static_cast<float>(t[k]);
  }
  return h;
}

int InitFilter(const FilterInfo& f, NspPath path, NSPFirState* st) {
  nspForcePath(path);
  const std::vector<float> h = Taps(f);
  int r;
  switch (f.filter) {
    case Filter::Lowpass61: r = nspsFirInit(h.data(), f.taps, nullptr, st); break;
    case Filter::Decimate49: r = nspsFirInitMr(h.data(), f.taps, nullptr, 1, 0, 2, 1, st); break;
    case Filter::Interpolate49:
    default: r = nspsFirInitMr(h.data(), f.taps, nullptr, 2, 1, 1, 0, st); break;
  }
  nspClearForcedPath();
  return r;
}

void BM_Nsp(benchmark::State& state, FilterInfo f, NspPath path) {
  const int block = static_cast<int>(state.range(0));
  NSPFirState st{};
  if (InitFilter(f, path, &st) != NSP_StsOk) {
    state.SkipWithError("init failed");
    return;
  }
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> in(block);
  for (float& v : in) v = dist(gen);
  std::vector<float> out(2 * static_cast<std::size_t>(block));
  const int iters = f.filter == Filter::Decimate49 ? block / 2 : block;
  const double peak = MeasurePeakMultiplyAddsPerSecond();  // measured before the timed loop
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    nspsbFir(&st, in.data(), out.data(), iters);
    benchmark::ClobberMemory();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  nspFirFree(&st);
  const double inputs = static_cast<double>(state.iterations()) * block;
  state.counters["samples/s"] = benchmark::Counter(inputs, benchmark::Counter::kIsRate);
  state.counters["MA/s"] = benchmark::Counter(inputs * f.maPerInput, benchmark::Counter::kIsRate);
  state.counters["peak"] = seconds > 0 ? inputs * f.maPerInput / seconds / peak : 0.0;
}

// One call of count iterations: ns per call is the figure to read.
void BM_NspCall(benchmark::State& state, FilterInfo f, NspPath path) {
  const int count = static_cast<int>(state.range(0));
  NSPFirState st{};
  if (InitFilter(f, path, &st) != NSP_StsOk) {
    state.SkipWithError("init failed");
    return;
  }
  const int inPer = f.filter == Filter::Decimate49 ? 2 : 1;
  const int outPer = f.filter == Filter::Interpolate49 ? 2 : 1;
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> in(static_cast<std::size_t>(count) * inPer);
  for (float& v : in) v = dist(gen);
  std::vector<float> out(static_cast<std::size_t>(count) * outPer);
  for (auto _ : state) {
    nspsbFir(&st, in.data(), out.data(), count);
    benchmark::ClobberMemory();
  }
  nspFirFree(&st);
  state.counters["outputs/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * count * outPer, benchmark::Counter::kIsRate);
}

const int kRegistered = [] {
  for (const FilterInfo& f : kFilters) {
    for (NspPath p : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
      if (!nspPathSupported(p)) continue;
      const std::string name = std::string("Nsp/") + f.name + "/" + nspPathName(p);
      benchmark::RegisterBenchmark(name.c_str(), BM_Nsp, f, p)
          ->Arg(64)
          ->Arg(256)
          ->Arg(1024)
          ->Arg(4096)
          ->Arg(8192)
          // With --benchmark_repetitions: the best run, less disturbed by other load.
          ->ComputeStatistics("max", [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
          });
    }
  }
  for (const FilterInfo& f : kFilters) {
    for (NspPath p : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
      if (!nspPathSupported(p)) continue;
      const std::string name = std::string("NspCall/") + f.name + "/" + nspPathName(p);
      auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_NspCall, f, p);
      for (int count : {1, 12, 13, 15, 16, 30, 31, 32, 33, 1023, 1024}) b->Arg(count);
      // With --benchmark_repetitions: the fastest run, less disturbed by other load.
      b->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
    }
  }
  return 0;
}();

}  // namespace
