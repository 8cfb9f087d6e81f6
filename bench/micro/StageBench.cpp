// Throughput of every filter stage and of the octave chain, streaming and
// block-periodic, against the measured single-core peak.
//
// Counters: samples/s (input samples), MA/s (nominal multiply-adds: 61 per
// lowpass input, 24.5 per decimator input, 49 per interpolator input, summed
// over a chain's stages), peak (fraction of MeasurePeakMultiplyAddsPerSecond).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DownSampleMultiPrecision.h"
#include "Lcg.h"
#include "LowpassFirFilter.h"
#include "PeakFlops.h"
#include "UpDownSampleChain.h"
#include "UpSampleMultiPrecision.h"

namespace {

enum class Kind { Lowpass, Decimator, Interpolator, ChainDown, ChainUp };

struct StageConfig {
  const char* name;
  Kind kind;
  int stages;  // chain length
};

const StageConfig kConfigs[] = {
    {"Lowpass61", Kind::Lowpass, 1},         {"Decimator", Kind::Decimator, 1},
    {"Interpolator", Kind::Interpolator, 1}, {"ChainDown1", Kind::ChainDown, 1},
    {"ChainDown2", Kind::ChainDown, 2},      {"ChainDown3", Kind::ChainDown, 3},
    {"ChainUp1", Kind::ChainUp, 1},          {"ChainUp2", Kind::ChainUp, 2},
    {"ChainUp3", Kind::ChainUp, 3},
};

double MultiplyAddsPerInput(const StageConfig& s) {
  switch (s.kind) {
    case Kind::Lowpass: return 61.0;
    case Kind::Decimator: return 24.5;
    case Kind::Interpolator: return 49.0;
    case Kind::ChainDown: {
      // Stage i sees 2^-i of the input.
      double sum = 0.0, share = 1.0;
      for (int i = 0; i < s.stages; ++i, share *= 0.5) sum += 24.5 * share;
      return sum;
    }
    case Kind::ChainUp:
    default: {
      double sum = 0.0, share = 1.0;
      for (int i = 0; i < s.stages; ++i, share *= 2.0) sum += 49.0 * share;
      return sum;
    }
  }
}

using BlockFn = std::function<int32_t(int32_t, const float*, int32_t*, float*)>;

struct Prepared {
  std::shared_ptr<void> owner;
  BlockFn doBlock;
  int32_t outputCapacity = 0;
  int32_t firstBlock = 0;  // a streaming chain's first block may need more than `block`
};

template <class T>
std::shared_ptr<T> Own(Prepared& p) {
  auto object = std::make_shared<T>();
  p.owner = object;
  return object;
}

bool Prepare(const StageConfig& s, int32_t streaming, int32_t block, Prepared& p) {
  p.firstBlock = block;
  switch (s.kind) {
    case Kind::Lowpass: {
      auto stage = Own<CLowpassFirFilter>(p);
      p.doBlock = [stage](int32_t n, const float* x, int32_t* c, float* y) {
        return stage->DoBlock(n, x, c, y);
      };
      p.outputCapacity = block;
      return stage->Initialize(0.45f, streaming, 0) == 0;
    }
    case Kind::Decimator: {
      auto stage = Own<CDownSampleMultiPrecision>(p);
      p.doBlock = [stage](int32_t n, const float* x, int32_t* c, float* y) {
        return stage->DoBlock(n, x, c, y);
      };
      p.outputCapacity = (block + 1) / 2;
      return stage->Initialize(streaming, 0) == 0;
    }
    case Kind::Interpolator: {
      auto stage = Own<CUpSampleMultiPrecision>(p);
      p.doBlock = [stage](int32_t n, const float* x, int32_t* c, float* y) {
        return stage->DoBlock(n, x, c, y);
      };
      p.outputCapacity = 2 * block;
      return stage->Initialize(streaming, 0) == 0;
    }
    case Kind::ChainDown:
    case Kind::ChainUp:
    default: {
      auto chain = Own<CUpDownSampleChain>(p);
      p.doBlock = [chain](int32_t n, const float* x, int32_t* c, float* y) {
        return chain->DoBlock(n, x, c, y);
      };
      const bool down = s.kind == Kind::ChainDown;
      const int32_t up = down ? 0 : s.stages, dn = down ? s.stages : 0;
      CUpDownSampleChain probe;
      if (probe.Initialize(streaming, 0, up, dn, 1) != 0) return false;
      const int32_t minimum = probe.GetMinimumNofInputSamples(0);
      p.firstBlock = minimum > block ? minimum : block;
      if (chain->Initialize(streaming, 0, up, dn, p.firstBlock) != 0) return false;
      p.outputCapacity = chain->GetMaximumNofOutputSamples(p.firstBlock);
      return true;
    }
  }
}

void BM_Stage(benchmark::State& state, StageConfig config, int32_t streaming) {
  const int32_t block = static_cast<int32_t>(state.range(0));
  Prepared p;
  if (!Prepare(config, streaming, block, p)) {
    state.SkipWithError("initialisation failed");
    return;
  }
  std::vector<float> in(p.firstBlock);
  vqtest::CLcg lcg(12345u);
  for (float& v : in) v = lcg.NextCentred();
  std::vector<float> out(p.outputCapacity);
  int32_t count = 0;
  // Streaming: the first block fills the delay lines; time the steady state.
  if (p.doBlock(p.firstBlock, in.data(), &count, out.data()) != 0 ||
      p.doBlock(block, in.data(), &count, out.data()) != 0) {
    state.SkipWithError("block too short for every stage");
    return;
  }
  for (auto _ : state) {
    p.doBlock(block, in.data(), &count, out.data());
    benchmark::ClobberMemory();
  }
  const double inputs = static_cast<double>(state.iterations()) * block;
  const double multiplyAdds = inputs * MultiplyAddsPerInput(config);
  state.counters["samples/s"] = benchmark::Counter(inputs, benchmark::Counter::kIsRate);
  state.counters["MA/s"] = benchmark::Counter(multiplyAdds, benchmark::Counter::kIsRate);
  // A rate divided by a rate: scale the count, let the counter divide by time.
  state.counters["peak"] = benchmark::Counter(multiplyAdds / MeasurePeakMultiplyAddsPerSecond(),
                                              benchmark::Counter::kIsRate);
}

const int kRegistered = [] {
  for (const StageConfig& s : kConfigs) {
    for (int32_t streaming : {1, 0}) {
      const std::string name =
          std::string("Stage/") + s.name + (streaming ? "/streaming" : "/periodic");
      auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_Stage, s, streaming);
      for (int block : {64, 256, 1024, 4096, 8192}) {
        // A decimating chain needs 50 samples at its last stage.
        if (s.kind == Kind::ChainDown && block <= (50 << (s.stages - 1))) continue;
        b->Arg(block);
      }
    }
  }
  return 0;
}();

}  // namespace
