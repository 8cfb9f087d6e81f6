// A day of samples (4e9 at 48 kHz) through one mode-3 engine, 48 kHz to
// 44.1 kHz, in irregular blocks of up to 4096. The input is a 50 Hz tone
// (period 960 samples, so the phase tells offsets up to 480 samples apart); the outputs are not
// kept, only counted, checked for finite values and fitted against the tone
// near the start and at the end. Reports the total output count against the
// exact relation of the stages and the kernel, the memory at start and end,
// and the timing drift of the output against the ideal instants.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BlockSplitter.h"
#include "EngineProbe.h"
#include "ResampleEngine.h"
#include "SoakSupport.h"
#include "Status.h"

namespace soak {
namespace {

constexpr int32_t kInRate = 48000, kOutRate = 44100, kMaxBlock = 4096;
constexpr int kPeriod = 960;        // input samples per tone period (50 Hz)
constexpr int64_t kFit = 882 * 75;  // outputs per phase fit: 75 whole tone periods
const double kPi = 3.14159265358979323846;

// Phase fit of outputs against the tone at the ideal instants: output m
// stands for input instant t0 + m * 160 / 147. Returns the offset, in input
// samples, by which the outputs stand for later instants than the ideal.
struct PhaseFit {
  double start;  // t0
  double sumSin = 0.0, sumCos = 0.0;
  void Add(int64_t m, float y) {
    // (m * 160 / 147) mod kPeriod, exactly.
    const int64_t q = (m * 160) % (int64_t{147} * kPeriod);
    const double t = start + static_cast<double>(q) / 147.0;
    const double theta = 2.0 * kPi * t / kPeriod;
    sumSin += y * std::sin(theta);
    sumCos += y * std::cos(theta);
  }
  double Offset() const { return std::atan2(sumCos, sumSin) * kPeriod / (2.0 * kPi); }
};

}  // namespace

int RunDayStream(int argc, char** argv) {
  const int64_t total =
      argc >= 1 ? static_cast<int64_t>(std::strtod(argv[0], nullptr)) : 4000000000LL;
  CResampleEngine engine;
  CResampleEngineProbe probe(engine);
  if (engine.Initialize(kInRate, kOutRate, 3, 0, kMaxBlock) != VQStatus::kOk) {
    std::fprintf(stderr, "Initialize failed\n");
    return 1;
  }
  const int32_t shortest = engine.GetMinimumNofInputSamples(0);
  const double t0 = engine.GetStreamStartInstant();
  const float step = probe.step();
  std::vector<float> tone(kPeriod);
  for (int i = 0; i < kPeriod; ++i)
    tone[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * i / kPeriod));
  std::vector<float> block(kMaxBlock);
  std::vector<float> out(static_cast<size_t>(engine.GetMaximumNofOutputSamples(kMaxBlock)));
  // The last outputs, for the fit at the end (the flush's own are left out).
  std::vector<float> tail(static_cast<size_t>(kFit));
  PhaseFit first{t0};
  // Irregular block sizes in [shortest, kMaxBlock].
  vqtest::CBlockSplitter sizes(total, shortest, kMaxBlock, 12345);

  int64_t fed = 0, produced = 0, blocks = 0, nonFinite = 0;
  int64_t startPeak = 0, startRss = 0, midPeak = 0, midRss = 0;
  const double began = Seconds();
  while (fed < total) {
    const int64_t n = sizes.Next();
    for (int64_t i = 0; i < n; ++i)
      block[static_cast<size_t>(i)] = tone[static_cast<size_t>((fed + i) % kPeriod)];
    int32_t count = 0;
    if (engine.DoBlock(static_cast<int32_t>(n), block.data(), &count, out.data()) !=
        VQStatus::kOk) {
      std::fprintf(stderr, "block %" PRId64 " of %" PRId64 " samples refused\n", blocks, n);
      return 1;
    }
    for (int32_t i = 0; i < count; ++i) {
      const int64_t m = produced + i;
      const float y = out[static_cast<size_t>(i)];
      if (!std::isfinite(y)) ++nonFinite;
      // Past the stages' settling: outputs 1000 to 1000 + kFit.
      if (m >= 1000 && m < 1000 + kFit) first.Add(m, y);
      tail[static_cast<size_t>(m % kFit)] = y;
    }
    produced += count;
    fed += n;
    ++blocks;
    if (blocks == 1000) {
      startPeak = PeakRssKiB();
      startRss = CurrentRssKiB();
    }
    if (fed - n < total / 2 && fed >= total / 2) {
      midPeak = PeakRssKiB();
      midRss = CurrentRssKiB();
    }
  }
  const int64_t endPeak = PeakRssKiB(), endRss = CurrentRssKiB();
  const int64_t beforeFlush = produced;
  int32_t count = 0;
  if (engine.DoBlock(0, nullptr, &count, out.data()) != VQStatus::kOk) {
    std::fprintf(stderr, "flush refused\n");
    return 1;
  }
  // The zeros the flush fed: at least the shortest block, at most the largest.
  const int64_t flushZeros = std::min<int64_t>(probe.flushLength(), kMaxBlock);
  produced += count;
  const double elapsed = Seconds() - began;

  PhaseFit last{t0};
  for (int64_t m = beforeFlush - kFit; m < beforeFlush; ++m)
    last.Add(m, tail[static_cast<size_t>(m % kFit)]);

  // The count the stages and the kernel allow for the input plus the flush's
  // zeros: one up stage (2 (n - 25)), the lowpass (- 60), the kernel.
  int64_t stage = total + flushZeros;
  for (int i = 0; i < probe.nofUpStages(); ++i) stage = 2 * (stage - 25);
  for (int i = 0; i < probe.nofDownStages(); ++i) stage = (stage - 49) / 2;
  stage -= 60;
  const int64_t reachable =
      static_cast<int64_t>(std::ceil((stage - 7) / static_cast<double>(step)));
  const int64_t skipped = static_cast<int64_t>(std::ceil(6.0 / static_cast<double>(step)));
  const int64_t expected = reachable - skipped;

  const double drift = last.Offset() - first.Offset();
  const double exactStep = static_cast<double>(kInRate) * probe.rateFactor() / kOutRate;
  const double predicted = (static_cast<double>(step) - exactStep) / exactStep *
                           static_cast<double>(beforeFlush) *
                           (static_cast<double>(kInRate) / kOutRate);
  const double perDay = 86400.0 * kInRate;

  std::printf("day-long stream: %" PRId64 " samples at %d Hz to %d Hz, mode 3, %" PRId64
              " blocks of %d to %d\n",
              total, kInRate, kOutRate, blocks, shortest, kMaxBlock);
  std::printf("  outputs          %" PRId64 " (exact relation %" PRId64 ", %s)\n", produced,
              expected, produced == expected ? "equal" : "DIFFERENT");
  std::printf("  non-finite       %" PRId64 "\n", nonFinite);
  std::printf("  peak RSS         %" PRId64 " KiB after 1000 blocks, %" PRId64
              " KiB half way, %" PRId64 " KiB before the flush, %" PRId64 " KiB after it\n",
              startPeak, midPeak, endPeak, PeakRssKiB());
  std::printf("  current RSS      %" PRId64 " KiB after 1000 blocks, %" PRId64
              " KiB half way, %" PRId64 " KiB before the flush, %" PRId64 " KiB after it\n",
              startRss, midRss, endRss, CurrentRssKiB());
  std::printf("  time             %.1f s, %.1f M input samples/s\n", elapsed,
              static_cast<double>(total) / elapsed / 1e6);
  std::printf("  phase offset     %.6f input samples near the start, %.6f at the end\n",
              first.Offset(), last.Offset());
  std::printf("  drift            %.6f input samples = %.5f ppm = %.2f samples per day\n", drift,
              drift / static_cast<double>(total) * 1e6,
              drift / static_cast<double>(total) * perDay);
  std::printf(
      "  single step      %.9g against %.12g: predicts %.6f samples = %.5f ppm = %.2f samples per "
      "day\n",
      static_cast<double>(step), exactStep, predicted, predicted / static_cast<double>(total) * 1e6,
      predicted / static_cast<double>(total) * perDay);
  return produced == expected && nonFinite == 0 ? 0 : 1;
}

}  // namespace soak
