/*
 * Generates the gnuplot data that compares a list of converters at one rate pair. Write runs the
 * five writers in turn; apart from the metadata, each builds its own test signal or frequency
 * list, drives the converters through it and writes numbers to a file under the directory.
 * Position in the contender list is the shared key: converter i is Names[i + 1], sweep_(i + 1).bin
 * and the i-th value column of each text file. A converter that fails a run still gets placeholder
 * values, so the columns and matrices keep their shape.
 */
#include "ReportWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Fourier.h"
#include "Harness.h"
#include "Metrics.h"
#include "Quality.h"
#include "Signals.h"

namespace {

constexpr int kBlock = 1024;
constexpr double kSweepSeconds = 6.0;
constexpr size_t kSweepFft = 2048;
constexpr size_t kSweepFrames = 480;
// One tone frame of 65536 samples has 32769 bins; at 8 bins per line the file gets 4096 lines.
constexpr size_t kToneFft = 65536;
constexpr size_t kToneBinsPerLine = 8;
constexpr int kImpulseHalfWidth = 48;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Returns null after reporting the path, so callers only test the pointer. A unique_ptr does not
// call its deleter on null, and on early exits the deleter closes the file.
FilePtr Open(const std::string& path, const char* how) {
  FilePtr f(std::fopen(path.c_str(), how), &std::fclose);
  if (!f) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return f;
}

// Closes the file; false when anything failed to reach it.
bool Close(FilePtr& f) {
  // Ownership is released first so that the deleter cannot close the file a second time. fclose
  // flushes what is still buffered, so a failure of that last write shows in its result.
  std::FILE* p = f.release();
  return p && std::fclose(p) == 0;
}

}  // namespace

CReportWriter::CReportWriter(std::string directory, int inRate, int outRate)
    : directory_(std::move(directory)), inRate_(inRate), outRate_(outRate) {}

std::string CReportWriter::Path(const std::string& name) const {
  return directory_ + "/" + name;
}

bool CReportWriter::Write(const std::vector<std::unique_ptr<IResampler>>& contenders) {
  bool ok = WriteMeta(contenders);
  // The call stands to the left of && so that an earlier failure does not skip it; the same holds
  // for the writers below. One bad file therefore leaves the others written, and ok stays false.
  for (size_t i = 0; i < contenders.size(); ++i) ok = WriteSweep(*contenders[i], i) && ok;
  ok = WriteResponse(contenders) && ok;
  ok = WriteImpulse(contenders) && ok;
  ok = WriteTone(contenders) && ok;
  return ok;
}

// A gnuplot file with the pair and the converter names.
bool CReportWriter::WriteMeta(const std::vector<std::unique_ptr<IResampler>>& contenders) const {
  FilePtr f = Open(Path("meta.gp"), "w");
  if (!f) return false;
  // gnuplot arrays count from 1, hence the i + 1 in the loop that fills Names.
  std::fprintf(
      f.get(),
      "inRate = %d\noutRate = %d\nsweepSeconds = %g\nnContenders = %zu\narray Names[%zu]\n",
      inRate_, outRate_, kSweepSeconds, contenders.size(), contenders.size());
  for (size_t i = 0; i < contenders.size(); ++i)
    std::fprintf(f.get(), "Names[%zu] = \"%s\"\n", i + 1, contenders[i]->Name().c_str());
  return Close(f);
}

// Linear sweep from 0 to the input Nyquist frequency; the spectrogram is a
// gnuplot binary matrix: first row the bin count and the bin frequencies,
// then per frame its time and the bin levels in dB.
bool CReportWriter::WriteSweep(IResampler& r, size_t index) const {
  // The amplitude 10^(-1/20) is about 0.891, which is 1 dB below full scale.
  const auto in = signals::Sweep(inRate_, 0.0, 0.5 * inRate_, std::pow(10.0, -1.0 / 20.0),
                                 static_cast<size_t>(kSweepSeconds * inRate_), false);
  COutput out;
  const bool ran = harness::RunStream(r, inRate_, outRate_, in, kBlock, out);
  FilePtr f = Open(Path("sweep_" + std::to_string(index + 1) + ".bin"), "wb");
  if (!f) return false;
  const auto window = fourier::Kaiser(kSweepFft, 20.0);
  const size_t bins = kSweepFft / 2 + 1;
  // One slot for the corner value or frame time, then 1025 levels: 1026 floats in each row of the
  // matrix.
  std::vector<float> row(bins + 1);
  // gnuplot's binary matrix format expects the column count in the corner of the first row.
  row[0] = static_cast<float>(bins);
  for (size_t k = 0; k < bins; ++k)
    row[k + 1] = static_cast<float>(static_cast<double>(k) * outRate_ / kSweepFft);
  std::fwrite(row.data(), sizeof(float), row.size(), f.get());
  const size_t usable = static_cast<size_t>(kSweepSeconds * outRate_);
  // Spreads 480 frames over the sweep so that the last one still ends inside it. At 44100 Hz out,
  // usable is 264600 and the hop is 546; the last frame starts at 261534 and ends at 263582. The
  // minimum of 1 keeps frames from all starting at the same sample.
  const size_t hop = std::max<size_t>(1, (usable - kSweepFft) / kSweepFrames);
  for (size_t frame = 0; frame < kSweepFrames; ++frame) {
    const size_t at = frame * hop;
    // A frame is dated by its centre: at 44100 Hz the first one stands at 1024 / 44100, about
    // 0.023 s.
    row[0] = static_cast<float>((static_cast<double>(at) + 0.5 * kSweepFft) / outRate_);
    if (ran) {
      // The copy relies on FrameDb giving no more than the 1025 levels that row has room for.
      const auto db = fourier::FrameDb(out.Data(), out.Count(), at, window);
      std::copy(db.begin(), db.end(), row.begin() + 1);
    } else {
      // A failed conversion becomes a matrix of the usual size filled with the -300 dB floor.
      std::fill(row.begin() + 1, row.end(), -300.0f);
    }
    std::fwrite(row.data(), sizeof(float), row.size(), f.get());
  }
  return Close(f);
}

// Level of sines across the band and, for down-conversions, above it.
bool CReportWriter::WriteResponse(
    const std::vector<std::unique_ptr<IResampler>>& contenders) const {
  const double lower = quality::LowerNyquist(inRate_, outRate_);
  std::vector<double> fractions;
  // Frequencies are fractions of the lower Nyquist frequency. The steps are coarse up to 0.6 and
  // then five times finer, where the response starts to fall at the band edge.
  for (double x = 0.02; x < 0.6; x += 0.02) fractions.push_back(x);
  for (double x = 0.6; x < 0.9995; x += 0.004) fractions.push_back(x);
  // The fine steps end near 0.996, so this point closes the band just below 1.
  fractions.push_back(0.999);
  if (outRate_ < inRate_) {
    // The points above the band stop at 98% of the input Nyquist frequency. For 96000 to 44100 top
    // is about 2.133, and 2.133 * 22050 Hz is about 47040 Hz, under the input's 48000 Hz.
    const double top = 0.98 * inRate_ / outRate_;
    for (double x = 1.01; x < top; x += 0.02) fractions.push_back(x);
  }
  FilePtr f = Open(Path("response.dat"), "w");
  if (!f) return false;
  std::fprintf(f.get(), "# frequency_hz fraction_of_lower_nyquist level_db_per_converter\n");
  // Levels are gathered converter by converter but printed frequency by frequency, so they are
  // held here and read out transposed.
  std::vector<std::vector<double>> levels(contenders.size());
  for (size_t i = 0; i < contenders.size(); ++i)
    for (double x : fractions)
      levels[i].push_back(quality::Level(*contenders[i], inRate_, outRate_, x * lower));
  for (size_t j = 0; j < fractions.size(); ++j) {
    std::fprintf(f.get(), "%.3f %.5f", fractions[j] * lower, fractions[j]);
    for (size_t i = 0; i < contenders.size(); ++i) {
      const double v = levels[i][j];
      // Infinite and NaN levels print as -300, and finite ones are floored there, so gnuplot gets
      // a plain number in each column.
      std::fprintf(f.get(), " %.4f", std::isfinite(v) ? std::max(v, -300.0) : -300.0);
    }
    std::fprintf(f.get(), "\n");
  }
  return Close(f);
}

// Output around each converter's own impulse peak, indexed from that peak.
bool CReportWriter::WriteImpulse(const std::vector<std::unique_ptr<IResampler>>& contenders) const {
  // The impulse sits 0.1 s into a 0.5 s signal, for example sample 4410 of 22050, which leaves
  // room for ringing on both sides.
  const size_t at = static_cast<size_t>(inRate_ / 10);
  const auto in = signals::Impulse(static_cast<size_t>(inRate_ / 2), at, 1.0f);
  std::vector<std::vector<float>> columns;
  for (auto& r : contenders) {
    COutput out;
    // Holds 97 values, for offsets -48 to 48. They start at zero, which is what a failed or empty
    // run leaves in the file.
    std::vector<float> column(2 * kImpulseHalfWidth + 1, 0.0f);
    if (harness::RunStream(*r, inRate_, outRate_, in, kBlock, out) && out.Count() > 0) {
      // Centring on the measured peak takes each converter's delay out, so the shapes can be laid
      // over each other.
      const long peak = std::lround(metrics::PeakPosition(out.Data(), out.Count()));
      for (int k = -kImpulseHalfWidth; k <= kImpulseHalfWidth; ++k) {
        const long n = peak + k;
        // Offsets outside the output keep their zero: with the peak at sample 20, those below -20
        // are skipped.
        if (n >= 0 && n < static_cast<long>(out.Count()))
          column[static_cast<size_t>(k + kImpulseHalfWidth)] = out.Data()[n];
      }
    }
    columns.push_back(column);
  }
  FilePtr f = Open(Path("impulse.dat"), "w");
  if (!f) return false;
  std::fprintf(f.get(), "# output_sample_from_peak value_per_converter\n");
  for (int k = -kImpulseHalfWidth; k <= kImpulseHalfWidth; ++k) {
    std::fprintf(f.get(), "%d", k);
    for (auto& c : columns)
      std::fprintf(f.get(), " %.9g", c[static_cast<size_t>(k + kImpulseHalfWidth)]);
    std::fprintf(f.get(), "\n");
  }
  return Close(f);
}

// Spectrum of a converted 997 Hz sine (-6 dBFS): noise floor, aliases and
// images. Each line holds the largest level of a few adjacent bins.
bool CReportWriter::WriteTone(const std::vector<std::unique_ptr<IResampler>>& contenders) const {
  // The frame is taken 0.2 s into the output, and another 0.2 s follows it, so start-up and end
  // effects stay outside the analysed part. At 48000 Hz out this makes about 1.77 s.
  const double seconds = 0.2 + static_cast<double>(kToneFft) / outRate_ + 0.2;
  const auto in = signals::Sine(inRate_, 997.0, 0.5, static_cast<size_t>(seconds * inRate_));
  const auto window = fourier::Kaiser(kToneFft, 26.0);
  std::vector<std::vector<float>> spectra;
  for (auto& r : contenders) {
    COutput out;
    if (harness::RunStream(*r, inRate_, outRate_, in, kBlock, out))
      spectra.push_back(
          fourier::FrameDb(out.Data(), out.Count(), static_cast<size_t>(0.2 * outRate_), window));
    else
      spectra.emplace_back(kToneFft / 2 + 1, -300.0f);
  }
  FilePtr f = Open(Path("tone.dat"), "w");
  if (!f) return false;
  std::fprintf(f.get(), "# frequency_hz level_db_per_converter\n");
  // The bound admits whole groups below bin 32768, so the Nyquist bin itself is not written.
  for (size_t k = 0; k + kToneBinsPerLine <= kToneFft / 2; k += kToneBinsPerLine) {
    std::fprintf(f.get(), "%.2f",
                 (static_cast<double>(k) + 0.5 * kToneBinsPerLine) * outRate_ / kToneFft);
    for (auto& s : spectra) {
      // The largest level, not the mean, is kept so that a narrow alias one bin wide still shows
      // at its full height.
      const float m = *std::max_element(s.begin() + static_cast<long>(k),
                                        s.begin() + static_cast<long>(k + kToneBinsPerLine));
      std::fprintf(f.get(), " %.2f", m);
    }
    std::fprintf(f.get(), "\n");
  }
  return Close(f);
}
