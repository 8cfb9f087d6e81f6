// Reports the single-core multiply-add peak the kernel benchmarks compare against.
#include <benchmark/benchmark.h>

#include "PeakFlops.h"

namespace {

void BM_PeakMultiplyAdds(benchmark::State& state) {
  double peak = 0.0;
  for (auto _ : state) {
    peak = MeasurePeakMultiplyAddsPerSecond();
    benchmark::DoNotOptimize(peak);
  }
  state.counters["MA/s"] = peak;
  state.SetLabel(PeakVectorUnit());
}

BENCHMARK(BM_PeakMultiplyAdds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
