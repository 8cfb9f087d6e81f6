// Side-by-side comparison of our engine with peer resamplers: speed relative
// to ours, quality figures, and the data behind the quality report.
//
//   vq_compare [--pair IN:OUT]... [--seconds S] [--reps N] [--block N]
//              [--mode M] [--paths P,P...] [--no-speed] [--no-quality]
//   vq_compare --report DIR [--report-pair IN:OUT]
//   vq_compare --only-ours [--baseline] [--seconds S] [--pair IN:OUT]...
//
// --only-ours converts a fixed signal with our engine only (for instruction
// counts under callgrind); --baseline does the same work, engine set-up
// included, except the conversion, so the difference of two counts is the
// streaming work alone. --paths adds a row of ours per named instruction-set
// path (scalar, sse2, avx2, avx512: kernel and FIR library both forced), so
// that one run compares the paths with each other and with the peers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Contenders.h"
#include "EngineResampler.h"
#include "Harness.h"
#include "KernelBatch.h"
#include "PathCost.h"
#include "Quality.h"
#include "ReportWriter.h"
#include "Signals.h"
#include "nspDispatch.h"

#if __has_include("PeakFlops.h")
#include "PeakFlops.h"
#define VQ_COMPARE_HAS_PEAK 1
#else
#define VQ_COMPARE_HAS_PEAK 0
#endif

namespace {

const char* PeakUnit() {
#if VQ_COMPARE_HAS_PEAK
  return PeakVectorUnit();
#else
  return "not measured";
#endif
}

struct SPair {
  int in, out;
};

struct SOptions {
  std::vector<SPair> pairs;
  double seconds = 10.0;
  int reps = 7;
  int block = 1024;
  int mode = 3;
  bool speed = true;
  bool quality = true;
  bool onlyOurs = false;
  bool baseline = false;
  std::vector<std::string> paths;
  std::string reportDir;
  SPair reportPair{96000, 44100};
};

constexpr uint32_t kSeed = 20240611u;

bool ParsePair(const char* s, SPair* p) {
  char* end = nullptr;
  const long a = std::strtol(s, &end, 10);
  if (!end || *end != ':') return false;
  const long b = std::strtol(end + 1, &end, 10);
  if (*end || a < 1 || b < 1 || a > 10000000 || b > 10000000) return false;
  *p = {static_cast<int>(a), static_cast<int>(b)};
  return true;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: vq_compare [--pair IN:OUT]... [--seconds S] [--reps N] [--block N] [--mode M]\n"
      "                  [--paths P,P...] [--no-speed] [--no-quality]\n"
      "       vq_compare --report DIR [--report-pair IN:OUT]\n"
      "       vq_compare --only-ours [--baseline] [--seconds S] [--pair IN:OUT]...\n");
  return 2;
}

bool Parse(int argc, char** argv, SOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--pair" && hasValue) {
      SPair p{};
      if (!ParsePair(argv[++i], &p)) return false;
      o->pairs.push_back(p);
    } else if (a == "--report-pair" && hasValue) {
      if (!ParsePair(argv[++i], &o->reportPair)) return false;
    } else if (a == "--seconds" && hasValue) {
      o->seconds = std::atof(argv[++i]);
      if (!(o->seconds > 0.0 && o->seconds < 3600.0)) return false;
    } else if (a == "--reps" && hasValue) {
      o->reps = std::atoi(argv[++i]);
      if (o->reps < 1 || o->reps > 1000) return false;
    } else if (a == "--block" && hasValue) {
      o->block = std::atoi(argv[++i]);
      if (o->block < 1 || o->block > 1 << 20) return false;
    } else if (a == "--mode" && hasValue) {
      o->mode = std::atoi(argv[++i]);
    } else if (a == "--paths" && hasValue) {
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, comma - at);
        if (name != "scalar" && name != "sse2" && name != "avx2" && name != "avx512") return false;
        o->paths.push_back(name);
        at = comma + 1;
      }
    } else if (a == "--report" && hasValue) {
      o->reportDir = argv[++i];
    } else if (a == "--no-speed") {
      o->speed = false;
    } else if (a == "--no-quality") {
      o->quality = false;
    } else if (a == "--only-ours") {
      o->onlyOurs = true;
    } else if (a == "--baseline") {
      o->baseline = true;
    } else {
      return false;
    }
  }
  if (o->pairs.empty())
    o->pairs = {{44100, 48000}, {48000, 44100}, {96000, 44100}, {48000, 8000}, {8000, 48000}};
  return true;
}

// One conversion per pair with our engine, nothing else.
int RunOnlyOurs(const SOptions& o) {
  double checksum = 0.0;
  size_t inputs = 0;
  for (const SPair& p : o.pairs) {
    const auto in = signals::Music(p.in, static_cast<size_t>(o.seconds * p.in), kSeed);
    COutput out;
    out.Reserve(static_cast<size_t>(static_cast<double>(in.size()) * p.out / p.in * 1.05) + 65536);
    // The baseline builds and configures the engine too, so that the
    // difference is the streaming work alone.
    CEngineResampler ours(o.mode);
    const bool ok = o.baseline ? ours.Start(p.in, p.out, o.block)
                               : harness::RunStream(ours, p.in, p.out, in, o.block, out);
    if (!ok) {
      std::fprintf(stderr, "our engine refused %d -> %d (mode %d)\n", p.in, p.out, o.mode);
      return 1;
    }
    for (size_t i = 0; i < out.Count(); i += 97) checksum += out.Data()[i];
    inputs += in.size();
    std::printf("%d:%d input_samples=%zu output_samples=%zu\n", p.in, p.out, in.size(),
                out.Count());
  }
  std::printf("total_input_samples=%zu checksum=%.6g\n", inputs, checksum);
  return 0;
}

// The CPU's model name as the system reports it.
std::string CpuModel() {
#if VQ_COMPARE_HAS_PEAK
  return CpuModelName();
#else
  return "unknown";
#endif
}

std::string Cell(double v, const char* fmt) {
  if (!std::isfinite(v)) return v < 0 ? "-inf" : "n/a";
  char b[32];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

struct SSpeed {
  double seconds = -1.0;  // median processing time, negative when the converter failed
};

std::vector<SSpeed> MeasureSpeed(const std::vector<std::unique_ptr<IResampler>>& all,
                                 const SPair& p, const SOptions& o) {
  const auto in = signals::Music(p.in, static_cast<size_t>(o.seconds * p.in), kSeed);
  std::vector<std::vector<double>> times(all.size());
  std::vector<bool> failed(all.size(), false);
  std::vector<COutput> outs(all.size());
  // One untimed run each warms caches and sizes the output stores; then the
  // converters take turns, so slow drifts of the machine hit all alike.
  for (size_t i = 0; i < all.size(); ++i)
    failed[i] = harness::TimeStream(*all[i], p.in, p.out, in, o.block, outs[i]) < 0;
  for (int rep = 0; rep < o.reps; ++rep)
    for (size_t i = 0; i < all.size(); ++i) {
      if (failed[i]) continue;
      const double t = harness::TimeStream(*all[i], p.in, p.out, in, o.block, outs[i]);
      if (t < 0)
        failed[i] = true;
      else
        times[i].push_back(t);
    }
  std::vector<SSpeed> s(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    if (!failed[i]) s[i].seconds = harness::Median(times[i]);
  return s;
}

#if VQ_COMPARE_HAS_PEAK
::PeakUnit PeakUnitOfPath(NspPath path) {
  switch (path) {
    case NspPath::Scalar: return ::PeakUnit::Scalar;
    case NspPath::Sse2: return ::PeakUnit::Sse2;
    case NspPath::Avx2: return ::PeakUnit::Avx;
    case NspPath::Avx512: return ::PeakUnit::Avx512;
  }
  return ::PeakUnit::Scalar;
}
#endif

// For our default row and each forced path's row: the floor of the whole
// conversion (the stages' multiply-adds at the path's non-fused peak, the
// kernel's floor times outputs per input at the measured clock) beside the
// measured throughput.
void PrintFloors(const std::vector<std::unique_ptr<IResampler>>& all,
                 const std::vector<SSpeed>& speed, const SPair& p, const SOptions& o,
                 const pathcost::SCost& c, double inputs) {
#if VQ_COMPARE_HAS_PEAK
  const double hz = MeasureCoreCyclesPerSecond();
  for (size_t i = 0; i <= o.paths.size() && i < all.size(); ++i) {
    NspPath path = nspActivePath();
    if (i > 0) {
      for (NspPath k : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512})
        if (o.paths[i - 1] == nspPathName(k)) path = k;
      if (!nspPathSupported(path)) continue;
    }
    const double peak = MeasurePeakMultiplyAddsPerSecond(PeakUnitOfPath(path));
    const double kernelCycles = pathcost::KernelFloorCycles(nspPathName(path));
    const pathcost::SFloor f = pathcost::ConversionFloor(c, p.in, p.out, peak, kernelCycles, hz);
    if (!(f.Total() > 0.0)) continue;
    std::printf(
        "  floor (%s): stages %.2f ns + kernel %.2f ns (%.1f cycles x %.3f outputs) = %.2f ns "
        "per input sample, %.1f Msample/s",
        nspPathName(path), f.stages * 1e9, f.kernel * 1e9, kernelCycles,
        static_cast<double>(p.out) / p.in, f.Total() * 1e9, 1e-6 / f.Total());
    if (speed[i].seconds > 0) {
      const double perSample = speed[i].seconds / inputs;
      std::printf("; measured %.2f ns (%.1f Msample/s) = %.2f x the floor", perSample * 1e9,
                  1e-6 / perSample, perSample / f.Total());
    }
    std::printf("\n");
  }
#else
  (void)all, (void)speed, (void)p, (void)o, (void)c, (void)inputs;
#endif
}

void PrintPair(const std::vector<std::unique_ptr<IResampler>>& all, const SPair& p,
               const SOptions& o, double peak) {
  const double inputs = std::floor(o.seconds * p.in);
  std::printf("\n== %d -> %d Hz: mono float, blocks of %d", p.in, p.out, o.block);
  if (o.speed)
    std::printf(", %.3g s of input, median of %d runs (thread CPU time)", o.seconds, o.reps);
  std::printf(" ==\n");
  std::vector<SSpeed> speed(all.size());
  if (o.speed) speed = MeasureSpeed(all, p, o);

  const double rejHz = quality::RejectionFrequency(p.in, p.out);
  std::printf("%-12s %10s %7s", "converter", "Msample/s", "vs ours");
  if (o.quality) {
    std::printf(" %8s %8s %7s %7s %7s %7s", "SNR997", "SNR0.7N", "g0.5N", "g0.8N", "g0.9N",
                "-3dB/N");
    if (rejHz > 0) std::printf(" %9s", "reject");
    std::printf(" %8s", "latency");
  }
  std::printf("\n");
  const double ours = speed[0].seconds;
  for (size_t i = 0; i < all.size(); ++i) {
    const double t = speed[i].seconds;
    const double rate = t > 0 ? inputs / t : NAN;
    const double ratio = (t > 0 && ours > 0) ? ours / t : NAN;
    std::printf("%-12s %10s %7s", all[i]->Name().c_str(),
                o.speed ? Cell(rate / 1e6, "%.2f").c_str() : "-",
                o.speed ? Cell(ratio, "%.3f").c_str() : "-");
    if (o.quality) {
      const quality::SFigures q = quality::Measure(*all[i], p.in, p.out);
      if (!q.ok) {
        std::printf("  (conversion refused)\n");
        continue;
      }
      std::printf(" %8s %8s %7s %7s %7s %7s", Cell(q.snr997, "%.1f").c_str(),
                  Cell(q.snrHigh, "%.1f").c_str(), Cell(q.gain05, "%.3f").c_str(),
                  Cell(q.gain08, "%.3f").c_str(), Cell(q.gain09, "%.2f").c_str(),
                  q.edge3dB >= 0.999 ? ">0.999" : Cell(q.edge3dB, "%.4f").c_str());
      if (rejHz > 0) std::printf(" %9s", Cell(q.rejection, "%.1f").c_str());
      std::printf(" %8s", Cell(q.latency, "%.2f").c_str());
    }
    std::printf("\n");
  }
  if (o.speed) std::printf("  vs ours: throughput relative to ours (above 1: faster than ours)\n");
  if (o.quality) {
    std::printf(
        "  N = lower Nyquist frequency %.0f Hz; SNR and gains in dB; latency: impulse peak minus "
        "its ideal position,\n"
        "  output samples (negative: the output runs early, the stream's first instants are not "
        "output)\n",
        quality::LowerNyquist(p.in, p.out));
    if (rejHz > 0)
      std::printf("  reject: output rms over input rms of a sine at %.0f Hz, dB\n", rejHz);
  }

  {
    // The engine's own account of its alignment, beside the measured latency.
    CEngineResampler ours(o.mode);
    COutput out;
    const auto probe = signals::Sine(p.in, 997.0, 0.5, static_cast<size_t>(p.in / 4));
    if (harness::RunStream(ours, p.in, p.out, probe, o.block, out) &&
        ours.StreamStartInstant() >= 0)
      std::printf(
          "  ours: output 0 stands for input instant %.3f (engine's report): latency %.2f output "
          "samples\n",
          ours.StreamStartInstant(), -ours.StreamStartInstant() * p.out / p.in);
  }
  const pathcost::SCost c = pathcost::OurPath(p.in, p.out, o.mode);
  std::printf(
      "  ours: %.1f multiply-adds per input sample (%d up, %d down stages: %.1f; lowpass %.1f; "
      "kernel %.1f)\n",
      c.Total(), c.upStages, c.downStages, c.chain, c.lowpass, c.kernel);
  if (o.speed && ours > 0) {
    const double macs = c.Total() * inputs / ours;
    std::printf("  ours: %.2f G multiply-adds/s", macs / 1e9);
    if (peak > 0)
      std::printf(" = %.1f%% of the measured single-core peak (%.2f G/s, %s, no FMA)",
                  100.0 * macs / peak, peak / 1e9, PeakUnit());
    std::printf("\n");
    PrintFloors(all, speed, p, o, c, inputs);
    // Throughput targets between 44.1 and 48 kHz, for the path our default
    // row runs: AVX-512 machines and the AVX2 ones most users have.
    if ((p.in == 44100 && p.out == 48000) || (p.in == 48000 && p.out == 44100)) {
      const bool wide = nspActivePath() == kernel_batch::Path::Avx512;
      const struct {
        const char* name;
        double target;
      } targets[] = {{"soxr MQ", wide ? 1.0 : 0.8}, {"zita h16", wide ? 2.0 : 1.6}};
      for (const auto& tg : targets)
        for (size_t i = 0; i < all.size(); ++i)
          if (all[i]->Name() == tg.name && speed[i].seconds > 0)
            std::printf(
                "  target (%s): ours / %s throughput = %.2f (want >= %.1f, i.e. %.1f Msample/s): "
                "%s\n",
                nspPathName(nspActivePath()), tg.name, speed[i].seconds / ours, tg.target,
                tg.target * inputs / speed[i].seconds / 1e6,
                speed[i].seconds / ours >= tg.target ? "met" : "NOT met");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  SOptions o;
  if (!Parse(argc, argv, &o)) return Usage();
  if (o.onlyOurs) return RunOnlyOurs(o);

  auto all = MakeContenders(o.mode);
  // Rows per forced path right after our default row.
  for (size_t i = 0; i < o.paths.size(); ++i)
    all.emplace(all.begin() + 1 + static_cast<std::ptrdiff_t>(i),
                new CEngineResampler(o.mode, o.paths[i]));
  if (!o.reportDir.empty()) {
    CReportWriter writer(o.reportDir, o.reportPair.in, o.reportPair.out);
    if (!writer.Write(all)) return 1;
    std::printf("report data for %d -> %d written to %s\n", o.reportPair.in, o.reportPair.out,
                o.reportDir.c_str());
    return 0;
  }

  std::printf("CPU: %s; ours runs the %s path (kernel and FIR library)", CpuModel().c_str(),
              nspPathName(nspActivePath()));
#if VQ_COMPARE_HAS_PEAK
  if (o.speed) {
    const SCoreClock& clock = MeasureCoreClock();
    std::printf(
        "\nclock: %.3f GHz (dependent 64-bit multiplies, 3 cycles each; the time stamp "
        "counter, %.3f GHz, gives %.3f GHz: %s)",
        clock.hz / 1e9, clock.tscHz / 1e9, clock.tscHz * clock.tscCyclesPerTick / 1e9,
        clock.agree ? "agree" : "DISAGREE, cycle figures unreliable");
  }
#endif
  for (const std::string& p : o.paths) {
    kernel_batch::Path k = kernel_batch::Path::Scalar;
    for (kernel_batch::Path c :
         {kernel_batch::Path::Sse2, kernel_batch::Path::Avx2, kernel_batch::Path::Avx512})
      if (p == nspPathName(c)) k = c;
    if (!nspPathSupported(k))
      std::printf("; %s is not supported here (its row runs the best path)", p.c_str());
  }
  std::printf("\n");
  double peak = 0.0;
#if VQ_COMPARE_HAS_PEAK
  if (o.speed) peak = MeasurePeakMultiplyAddsPerSecond();
#endif
  {
    CEngineResampler probe(o.mode);
    if (!probe.Start(o.pairs[0].in, o.pairs[0].out, o.block))
      std::printf("note: our engine refuses %d -> %d in mode %d\n", o.pairs[0].in, o.pairs[0].out,
                  o.mode);
  }
  for (const SPair& p : o.pairs) PrintPair(all, p, o, peak);
  return 0;
}
