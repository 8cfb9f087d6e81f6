// Reports the single-core multiply-add peak of every vector unit this CPU has
// (the yardstick of the stage benchmarks) and the core clock the cycle
// figures are counted in.
#include <benchmark/benchmark.h>

#include <string>

#include "PeakFlops.h"

namespace {

void BM_PeakMultiplyAdds(benchmark::State& state, PeakUnit unit) {
  double peak = 0.0;
  for (auto _ : state) {
    peak = MeasurePeakMultiplyAddsPerSecond(unit);
    benchmark::DoNotOptimize(peak);
  }
  const double hz = MeasureCoreCyclesPerSecond();
  state.counters["MA/s"] = peak;
  if (hz > 0) state.counters["MA/cycle"] = peak / hz;
  state.counters["GHz"] = hz / 1e9;
  state.SetLabel(PeakUnitName(unit));
}

// The clock every cycle figure is counted in: the multiply chain by the
// steady clock, the counter's rate, and the chain by the counter (their
// product is the clock again when the two agree).
void BM_CoreClock(benchmark::State& state) {
  SCoreClock c;
  for (auto _ : state) {
    c = MeasureCoreClock();
    benchmark::DoNotOptimize(c.hz);
  }
  state.counters["cycles/s"] = c.hz;
  state.counters["tsc/s"] = c.tscHz;
  state.counters["cycles/tsc"] = c.tscCyclesPerTick;
  state.SetLabel(CpuModelName() +
                 (c.agree ? "; chain and counter agree" : "; chain and counter DISAGREE"));
}

int Register() {
  for (PeakUnit u : {PeakUnit::Scalar, PeakUnit::Sse2, PeakUnit::Avx, PeakUnit::Avx512}) {
    if (!PeakUnitAvailable(u)) continue;
    const std::string name = std::string("Peak/") + PeakUnitName(u);
    benchmark::RegisterBenchmark(name.c_str(), BM_PeakMultiplyAdds, u)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Peak/clock", BM_CoreClock)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return 0;
}

const int kRegistered = Register();

}  // namespace
