// The batch kernel alone, per path: runs of outputs whose windows lie inside
// one block, at the steps of the comparison's conversions, the same
// outputs placed by the caller (KernelPlaced/), and both over several
// channels at once (KernelChannels/).
//
// Counters: outputs/s, ns/output, cycles/output (core cycles, see
// MeasureCoreClock: a chain of dependent multiplies), the clock in GHz, and
// the path and CPU as the label.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KernelBatch.h"
#include "KernelBatchPlaced.h"
#include "KernelConstants.h"
#include "PeakFlops.h"
#include "TestSignals.h"

namespace {

using kernel_batch::kStride;

struct KernelTables {
  alignas(64) float phase[kernel_batch::kRows + 1][kStride] = {};
  alignas(64) float difference[kernel_batch::kRows][kStride] = {};
  alignas(64) double phaseWide[kernel_batch::kRows][kStride] = {};
  alignas(64) double differenceWide[kernel_batch::kRows][kStride] = {};
  alignas(64) float phaseColumns[kernel_batch::kTaps * kernel_batch::kColumn] = {};
  alignas(64) float differenceColumns[kernel_batch::kTaps * kernel_batch::kColumn] = {};

  // Built as the engine builds its own.
  KernelTables() {
    for (int j = 0; j <= kernel_batch::kRows; ++j)
      for (int i = 0; i < kernel_batch::kTaps; ++i)
        phase[j][i] = static_cast<float>(KernelConstants::kTable[j][i]);
    for (int j = 0; j < kernel_batch::kRows; ++j)
      for (int i = 0; i < kStride; ++i) {
        difference[j][i] = phase[j + 1][i] - phase[j][i];
        phaseWide[j][i] = phase[j][i];
        differenceWide[j][i] = difference[j][i];
      }
    kernel_batch::BuildColumns(&phase[0][0], &difference[0][0], phaseColumns, differenceColumns);
  }
  kernel_batch::Tables View() const {
    return {&phase[0][0],          &difference[0][0], &phaseWide[0][0],
            &differenceWide[0][0], phaseColumns,      differenceColumns};
  }
};

// Path, CPU and clock beside every figure.
std::string ClockLabel(kernel_batch::Path path) {
  return std::string(nspPathName(path)) + " on " + CpuModelName();
}

struct Case {
  const char* name;
  float step;  // kernel-stage samples per output
};

// 44100 -> 48000 and 48000 -> 44100 after one up stage, 8000 -> 48000 after
// three, 96000 -> 44100 with none.
const Case kCases[] = {
    {"44100to48000", 1.8375f},
    {"48000to44100", 2.1768708f},
    {"8000to48000", 1.3333334f},
    {"96000to44100", 2.1768708f},
};

void BM_Kernel(benchmark::State& state, kernel_batch::Path path, Case c) {
  static const KernelTables tables;
  const kernel_batch::Tables view = tables.View();
  const kernel_batch::Fn fn = kernel_batch::Function(path);
  const int32_t outputs = static_cast<int32_t>(state.range(0));
  const int32_t length = static_cast<int32_t>(outputs * static_cast<double>(c.step)) + 32;
  const std::vector<float> block = vqtest::WhiteNoise(length, 12345, 0.5f);
  std::vector<float> out(outputs);
  // Positions from 6.5 on keep every window inside the block.
  const kernel_batch::Job job{block.data(), 4, outputs, c.step, -0.85f, out.data()};
  for (auto _ : state) {
    fn(view, job);
    benchmark::ClobberMemory();
  }
  const double n = static_cast<double>(state.iterations()) * outputs;
  state.counters["outputs/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["ns/output"] =
      benchmark::Counter(n / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const double hz = MeasureCoreCyclesPerSecond();
  if (hz > 0)
    state.counters["cycles/output"] =
        benchmark::Counter(n / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["GHz"] = hz / 1e9;
  state.SetLabel(ClockLabel(path));
}

// The same outputs placed by the caller (index + fraction each), as the exact
// timing path of vqresample hands them over.
void BM_KernelPlaced(benchmark::State& state, kernel_batch::Path path, Case c) {
  static const KernelTables tables;
  const kernel_batch::Tables view = tables.View();
  const kernel_batch::PlacedFn fn = kernel_batch::PlacedFunction(path);
  const int32_t outputs = static_cast<int32_t>(state.range(0));
  const int32_t length = static_cast<int32_t>(outputs * static_cast<double>(c.step)) + 32;
  const std::vector<float> block = vqtest::WhiteNoise(length, 12345, 0.5f);
  std::vector<int32_t> index(outputs);
  std::vector<float> fraction(outputs);
  for (int32_t k = 0; k < outputs; ++k) {
    const double x = 6.5 + k * static_cast<double>(c.step) + 1e-7 * k;
    index[k] = static_cast<int32_t>(x);
    fraction[k] = static_cast<float>(x - index[k]);
  }
  std::vector<float> out(outputs);
  const kernel_batch::PlacedJob job{block.data(), index.data(), fraction.data(), outputs,
                                    out.data()};
  for (auto _ : state) {
    fn(view, job);
    benchmark::ClobberMemory();
  }
  const double n = static_cast<double>(state.iterations()) * outputs;
  state.counters["outputs/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["ns/output"] =
      benchmark::Counter(n / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const double hz = MeasureCoreCyclesPerSecond();
  if (hz > 0)
    state.counters["cycles/output"] =
        benchmark::Counter(n / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["GHz"] = hz / 1e9;
  state.SetLabel(ClockLabel(path));
}

// Runs and placed outputs over C channels at once, one block each, at the
// positions of 44100 -> 48000: what a channel costs when the positions and
// coefficients are shared (KernelChannels/PATH/run|placed/C, ns/output per
// channel).
void BM_KernelChannels(benchmark::State& state, kernel_batch::Path path, bool placed) {
  static const KernelTables tables;
  const kernel_batch::Tables view = tables.View();
  const float step = kCases[0].step;
  const int32_t outputs = 4096;
  const auto channels = static_cast<int32_t>(state.range(0));
  const int32_t length = static_cast<int32_t>(outputs * static_cast<double>(step)) + 32;
  std::vector<std::vector<float>> blocks, outs;
  std::vector<const float*> in;
  std::vector<float*> out;
  for (int32_t c = 0; c < channels; ++c) {
    blocks.push_back(vqtest::WhiteNoise(length, 12345 + c, 0.5f));
    outs.emplace_back(outputs);
  }
  for (int32_t c = 0; c < channels; ++c) {
    in.push_back(blocks[c].data());
    out.push_back(outs[c].data());
  }
  std::vector<int32_t> index(outputs);
  std::vector<float> fraction(outputs);
  for (int32_t k = 0; k < outputs; ++k) {
    const double x = 6.5 + k * static_cast<double>(step) + 1e-7 * k;
    index[k] = static_cast<int32_t>(x);
    fraction[k] = static_cast<float>(x - index[k]);
  }
  kernel_batch::Job job{in[0], 4, outputs, step, -0.85f, out[0]};
  kernel_batch::PlacedJob placedJob{in[0], index.data(), fraction.data(), outputs, out[0]};
  job.channels = placedJob.channels = channels;
  job.blocks = placedJob.blocks = in.data();
  job.outs = placedJob.outs = out.data();
  const kernel_batch::Fn run = kernel_batch::Function(path);
  const kernel_batch::PlacedFn place = kernel_batch::PlacedFunction(path);
  for (auto _ : state) {
    if (placed)
      place(view, placedJob);
    else
      run(view, job);
    benchmark::ClobberMemory();
  }
  const double n = static_cast<double>(state.iterations()) * outputs * channels;
  state.counters["ns/output/channel"] =
      benchmark::Counter(n / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const double hz = MeasureCoreCyclesPerSecond();
  if (hz > 0)
    state.counters["cycles/output/channel"] =
        benchmark::Counter(n / hz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["GHz"] = hz / 1e9;
  state.SetLabel(ClockLabel(path));
}

const int kRegistered = [] {
  using kernel_batch::Path;
  for (Path p : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512}) {
    if (!nspPathSupported(p)) continue;
    for (const Case& c : kCases) {
      const std::string name = std::string("Kernel/") + nspPathName(p) + "/" + c.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_Kernel, p, c)->Arg(512)->Arg(4096);
    }
    const Case& c = kCases[0];
    const std::string name = std::string("KernelPlaced/") + nspPathName(p) + "/" + c.name;
    benchmark::RegisterBenchmark(name.c_str(), BM_KernelPlaced, p, c)->Arg(4096);
    for (bool placed : {false, true}) {
      const std::string channels =
          std::string("KernelChannels/") + nspPathName(p) + (placed ? "/placed" : "/run");
      benchmark::RegisterBenchmark(channels.c_str(), BM_KernelChannels, p, placed)
          ->Arg(1)
          ->Arg(2)
          ->Arg(6);
    }
  }
  return 0;
}();

}  // namespace
