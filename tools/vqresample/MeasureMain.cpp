// vqmeasure: the measurements behind the quality figures in the README, on
// files any converter wrote.
//
//   vqmeasure sine FILE RATE HZ AMPLITUDE SECONDS   writes a float WAV sine, phase 0 at frame 0
//   vqmeasure tone FILE HZ AMPLITUDE                SNR of a converted sine: fitted in short
//                                                   windows, and over the whole file against the
//                                                   ideal sine (known amplitude, phase 0 at t = 0)
//   vqmeasure level FILE HZ [REFERENCE]             level of the component at HZ (dB re REFERENCE,
//                                                   default 1 = dBFS), fitted over the file's
//                                                   middle
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QualityMeter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Read(const std::string& path, std::vector<float>* pX, int* pRate) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr || info.channels != 1) {
    std::fprintf(stderr, "vqmeasure: cannot read '%s' as a mono file\n", path.c_str());
    if (f) sf_close(f);
    return false;
  }
  std::vector<float> chunk(65536);
  sf_count_t n;
  while ((n = sf_readf_float(f, chunk.data(), 65536)) > 0)
    pX->insert(pX->end(), chunk.begin(), chunk.begin() + n);
  *pRate = info.samplerate;
  sf_close(f);
  return true;
}

double Db(double ratio) {
  return 10.0 * std::log10(ratio);
}

int Sine(const std::string& path, int rate, double hz, double amplitude, double seconds) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return 1;
  sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
  std::vector<float> chunk(65536);
  for (int64_t at = 0; at < frames; at += 65536) {
    const int64_t n = std::min<int64_t>(65536, frames - at);
    // The phase from an exact integer remainder, so a long file stays exact.
    for (int64_t i = 0; i < n; ++i) {
      const double cycles = std::fmod(static_cast<double>((at + i) % rate) * hz / rate, 1.0);
      const double whole = std::fmod(static_cast<double>((at + i) / rate) * hz, 1.0);
      chunk[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * (cycles + whole)));
    }
    sf_writef_float(f, chunk.data(), n);
  }
  return sf_close(f) == 0 ? 0 : 1;
}

int Tone(const std::string& path, double hz, double amplitude) {
  std::vector<float> y;
  int rate = 0;
  if (!Read(path, &y, &rate)) return 1;
  const auto n = static_cast<int64_t>(y.size());
  const int64_t edge = rate / 10;  // the file's own start and end transients
  if (n < 4 * edge) return 1;
  // Short windows of 0.1 s, each fitted freely: the worst of ten spread over the file.
  double worst = 1e9;
  for (int k = 0; k < 10; ++k) {
    const int64_t first = edge + (n - 3 * edge) * k / 9;
    worst = std::min(worst, CQualityMeter::FitTone(y.data(), first, edge, hz, rate).snrDb);
  }
  // The whole file against the ideal sine at the exact output instants.
  double signal = 0.0, noise = 0.0;
  for (int64_t j = edge; j < n - edge; ++j) {
    const double cycles = std::fmod(static_cast<double>(j % rate) * hz / rate, 1.0) +
                          std::fmod(static_cast<double>(j / rate) * hz, 1.0);
    const double ideal = amplitude * std::sin(2.0 * kPi * cycles);
    signal += ideal * ideal;
    noise += (y[j] - ideal) * (y[j] - ideal);
  }
  std::printf(
      "%s: short-window SNR %.1f dB (worst of 10 windows of 0.1 s), whole-file SNR against the "
      "ideal %.1f dB (%.1f s)\n",
      path.c_str(), worst, Db(signal / noise), static_cast<double>(n - 2 * edge) / rate);
  return 0;
}

int Level(const std::string& path, double hz, double reference) {
  std::vector<float> y;
  int rate = 0;
  if (!Read(path, &y, &rate)) return 1;
  const auto n = static_cast<int64_t>(y.size());
  const CQualityMeter::ToneFit fit = CQualityMeter::FitTone(y.data(), n / 4, n / 2, hz, rate);
  std::printf("%s: %.0f Hz at %.2f dB\n", path.c_str(), hz,
              20.0 * std::log10(fit.amplitude / reference));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "sine" && argc == 7)
    return Sine(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atof(argv[5]),
                std::atof(argv[6]));
  if (what == "tone" && argc == 5) return Tone(argv[2], std::atof(argv[3]), std::atof(argv[4]));
  if (what == "level" && (argc == 4 || argc == 5))
    return Level(argv[2], std::atof(argv[3]), argc == 5 ? std::atof(argv[4]) : 1.0);
  std::fprintf(stderr,
               "usage: vqmeasure sine FILE RATE HZ AMPLITUDE SECONDS\n"
               "       vqmeasure tone FILE HZ AMPLITUDE\n"
               "       vqmeasure level FILE HZ [REFERENCE]\n");
  return 2;
}
