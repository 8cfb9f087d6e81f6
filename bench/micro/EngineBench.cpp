// Throughput of the whole engine, streaming: the kernel alone (mode 0) and the
// full signal path (mode 3), for the conversions the comparison uses.
//
// Counters: samples/s (input samples), outputs/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ResampleEngine.h"
#include "TestSignals.h"

namespace {

struct Conversion {
  int32_t in, out;
};

const Conversion kConversions[] = {
    {44100, 48000}, {48000, 44100}, {96000, 44100}, {48000, 8000}, {8000, 48000},
};

void EngineStream(benchmark::State& state, Conversion c, int32_t mode) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  CResampleEngine engine;
  if (engine.Initialize(c.in, c.out, mode, 0, block) != 0) {
    state.SkipWithError("refused: the block is below this conversion's shortest first block");
    return;
  }
  const std::vector<float> input = vqtest::WhiteNoise(block, 12345, 0.5f);
  std::vector<float> output(engine.GetMaximumNofOutputSamples(block));
  int32_t produced = 0;
  // Prime outside the timed loop so every timed block is a steady-state block.
  engine.DoBlock(block, input.data(), &produced, output.data());
  int64_t outputs = 0;
  for (auto _ : state) {
    if (engine.DoBlock(block, input.data(), &produced, output.data()) != 0) {
      state.SkipWithError("block refused");
      return;
    }
    outputs += produced;
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations() * block);
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                   benchmark::Counter::kIsRate);
  state.counters["outputs/s"] =
      benchmark::Counter(static_cast<double>(outputs), benchmark::Counter::kIsRate);
}

int Register() {
  for (int32_t mode : {0, 3}) {
    for (const Conversion& c : kConversions) {
      const std::string name = "Engine/mode" + std::to_string(mode) + "/" + std::to_string(c.in) +
                               "to" + std::to_string(c.out);
      benchmark::RegisterBenchmark(name.c_str(), EngineStream, c, mode)
          ->Arg(256)
          ->Arg(1024)
          ->Arg(4096);
    }
  }
  return 0;
}

const int kRegistered = Register();

}  // namespace
