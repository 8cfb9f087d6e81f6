#include "Demo.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "DemoSignal.h"
#include "ExactChannelConverter.h"
#include "FileConverter.h"
#include "QualityMeter.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAliasFrequency = 20200.0;

double Wrap(double a) {
  while (a > kPi) a -= 2.0 * kPi;
  while (a < -kPi) a += 2.0 * kPi;
  return a;
}

std::string Fixed(double v, int digits) {
  if (std::fabs(v) < 0.5 * std::pow(10.0, -digits)) v = 0.0;  // no "-0.000"
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// The plots, drawn by gnuplot (pngcairo) from the data beside them, in the
// quality report's colours.
constexpr const char* kPlotScript = R"gp(# Draws the demo's plots: gnuplot plot.gp (in this folder).
set terminal pngcairo size 1000, 700 font 'DejaVu Sans,11'
set palette defined (-180 "black", -150 "#1a0a5e", -120 "#2a3fc0", -90 "#1aa0a0", \
                     -60 "#30c030", -30 "#e0e020", -10 "#e03010", 0 "white")
set output 'sweep.png'
set title 'vqresample demo: the converted sweep, 44100 -> 48000 Hz (Hann 2048)'
set xlabel 'time (s)'
set ylabel 'kHz'
set cblabel 'dB'
set cbrange [-180:0]
set xrange [*:*] noextend
set yrange [0:24]
plot 'sweep.bin' binary matrix using 2:($1 / 1000.0):3 with image notitle
reset
set terminal pngcairo size 1000, 700 font 'DejaVu Sans,11'
set output 'response.png'
set multiplot layout 2, 1 title 'vqresample demo: frequency response, 44100 -> 48000 Hz, from the impulse response (above 22.05 kHz: images)'
set grid
set xlabel 'kHz'
set ylabel 'dB'
set xrange [0:24]
set yrange [-200:10]
plot 'response.dat' using ($1 / 1000.0):2 with lines lw 2 lc rgb 'black' notitle
set xrange [15:22.05]
set yrange [-6:0.5]
plot 'response.dat' using ($1 / 1000.0):2 with lines lw 2 lc rgb 'black' notitle
unset multiplot
)gp";

constexpr int kSpectrogramSize = 2048;
constexpr int kSpectrogramHop = 512;
constexpr int kResponseSize = 16384;

bool WriteFile(const std::string& path, const void* data, size_t bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  return static_cast<bool>(f);
}

// Spectrogram of y[first, first + count) as a gnuplot binary matrix: a row
// of frequencies, then per frame its time and its levels.
bool WriteSpectrogram(const std::string& path, const std::vector<float>& y, int64_t first,
                      int64_t count, double rate) {
  const int bins = kSpectrogramSize / 2 + 1;
  std::vector<float> m;
  m.push_back(static_cast<float>(bins));
  for (int k = 0; k < bins; ++k) m.push_back(static_cast<float>(k * rate / kSpectrogramSize));
  for (int64_t at = first; at + kSpectrogramSize <= first + count; at += kSpectrogramHop) {
    m.push_back(static_cast<float>((at + kSpectrogramSize / 2) / rate));
    const std::vector<double> db = CQualityMeter::SpectrumDb(y.data(), at, kSpectrogramSize);
    for (double v : db) m.push_back(static_cast<float>(std::max(v, -200.0)));
  }
  return WriteFile(path, m.data(), m.size() * sizeof(float));
}

// The conversion's frequency response: the spectrum of its impulse response,
// scaled by the ratio of the rates (an impulse keeps its area, not its height).
bool WriteResponse(const std::string& path) {
  CExactChannelConverter converter;
  if (converter.Initialize(CDemoSignal::kRate, CDemo::kOutputRate) != 0) return false;
  std::vector<float> x(8192, 0.0f), y;
  x[4096] = 1.0f;
  if (converter.Process(x.data(), static_cast<int64_t>(x.size()), y) != 0 ||
      converter.Finish(y) != 0)
    return false;
  const auto centre = static_cast<int64_t>(4096.0 * CDemo::kOutputRate / CDemoSignal::kRate);
  std::vector<float> h(kResponseSize, 0.0f);
  for (int i = 0; i < kResponseSize; ++i) {
    const int64_t j = centre - kResponseSize / 2 + i;
    if (j >= 0 && j < static_cast<int64_t>(y.size())) h[i] = y[static_cast<size_t>(j)];
  }
  const std::vector<double> db = CQualityMeter::SpectrumDb(h.data(), 0, kResponseSize, false);
  const double scale =
      20.0 * std::log10(static_cast<double>(CDemoSignal::kRate) / CDemo::kOutputRate);
  std::ofstream f(path);
  f << "# frequency (Hz)  level (dB)\n";
  for (size_t k = 0; k < db.size(); ++k)
    f << static_cast<double>(k) * CDemo::kOutputRate / kResponseSize << ' ' << db[k] + scale
      << '\n';
  return static_cast<bool>(f);
}

// Runs gnuplot on the script in folder; false when it is missing or fails.
bool RunGnuplot(const std::string& folder) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execlp("gnuplot", "gnuplot", "plot.gp", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string CDemo::Summarise(const float* y, long long count) {
  const double rate = kOutputRate;
  // The steady part of the tone, clear of its fades.
  const double margin = CDemoSignal::kFadeSeconds + 0.01;
  const auto toneFirst =
      static_cast<long long>(std::ceil((CDemoSignal::ToneStart() + margin) * rate));
  const auto toneLast = static_cast<long long>(
      (CDemoSignal::ToneStart() + CDemoSignal::kToneSeconds - margin) * rate);
  const auto sweepFirst = static_cast<long long>(CDemoSignal::SweepStart() * rate);
  const auto sweepCount = static_cast<long long>(CDemoSignal::kSweepSeconds * rate);
  std::ostringstream s;
  s << "vqresample demo: " << CDemoSignal::kRate << " Hz -> " << kOutputRate << " Hz, "
    << Fixed(CDemoSignal::Seconds(), 2) << " s\n";
  if (toneLast >= count || sweepFirst + sweepCount > count) {
    s << "the output is too short to measure\n";
    return s.str();
  }
  const double f = CDemoSignal::kToneFrequency;
  const CQualityMeter::ToneFit fit =
      CQualityMeter::FitTone(y, toneFirst, toneLast - toneFirst, f, rate);
  // The input tone is A sin(2 pi f (t - start)): its phase at t = 0.
  const double expectedPhase = -2.0 * kPi * f * CDemoSignal::ToneStart();
  const double offsetSeconds = Wrap(fit.phase - expectedPhase) / (2.0 * kPi * f);
  const double inputLevel = 20.0 * std::log10(CDemoSignal::kAmplitude);
  const double level = 20.0 * std::log10(fit.amplitude);
  const double alias =
      CQualityMeter::EnergyAboveDb(y, sweepFirst, sweepCount, kAliasFrequency, rate);

  s << "tone " << Fixed(f, 0) << " Hz at " << Fixed(inputLevel, 2) << " dBFS: level "
    << Fixed(level, 3) << " dBFS (gain " << Fixed(level - inputLevel, 3) << " dB), SNR "
    << Fixed(fit.snrDb, 1) << " dB, timing offset " << Fixed(offsetSeconds * 1e6, 3) << " us ("
    << Fixed(offsetSeconds * rate, 4) << " output samples)\n";
  s << "sweep " << Fixed(CDemoSignal::kSweepStartFrequency, 0) << " Hz to "
    << Fixed(CDemoSignal::kSweepEndFrequency, 0) << " Hz: energy above "
    << Fixed(kAliasFrequency, 0) << " Hz (images and aliases) " << Fixed(alias, 1)
    << " dB relative to the sweep\n";
  return s.str();
}

int CDemo::Run(const std::string& folderName, std::ostream& out, std::ostream& err) {
  namespace fs = std::filesystem;
  const fs::path folder = folderName.empty() ? fs::path(kDefaultFolder) : fs::path(folderName);
  // Only the folder itself: a mistyped path must not grow a tree of folders.
  std::error_code ec;
  fs::create_directory(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    err << "vqresample: cannot create the demo folder '" << folder.string() << "'"
        << (ec ? ": " + ec.message() : std::string()) << "\n";
    return 1;
  }
  const std::string inputPath = (folder / kInputName).string();
  const std::string outputPath = (folder / kOutputName).string();
  const std::string summaryPath = (folder / kSummaryName).string();
  std::string error;

  const std::vector<float> signal = CDemoSignal::Generate(CDemoSignal::kRate);
  {
    CSoundFileWriter writer;
    if (!writer.Open(inputPath, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, CDemoSignal::kRate, &error) ||
        !writer.Write(signal.data(), static_cast<int64_t>(signal.size()), &error) ||
        !writer.Commit(&error)) {
      err << "vqresample: " << error << "\n";
      return 1;
    }
  }

  CFileConverter::Options options;
  options.inputPath = inputPath;
  options.outputPath = outputPath;
  options.outputRate = kOutputRate;
  options.progress = CFileConverter::Progress::Off;
  CFileConverter::Result result;
  if (!CFileConverter::Convert(options, err, &result, &error)) {
    err << "vqresample: " << error << "\n";
    return 1;
  }

  // Measure what was written, read back from the file.
  CSoundFileReader reader;
  if (!reader.Open(outputPath, &error)) {
    err << "vqresample: " << error << "\n";
    return 1;
  }
  std::vector<float> y(static_cast<size_t>(reader.Frames()));
  if (reader.Read(y.data(), reader.Frames(), &error) != reader.Frames()) {
    err << "vqresample: cannot read back '" << outputPath << "'\n";
    return 1;
  }
  const std::string summary = Summarise(y.data(), static_cast<long long>(y.size()));
  std::ofstream file(summaryPath);
  file << summary;
  file.close();
  if (!file) {
    err << "vqresample: cannot write '" << summaryPath << "'\n";
    return 1;
  }
  const auto sweepFirst = static_cast<int64_t>(CDemoSignal::SweepStart() * kOutputRate);
  const auto sweepCount = static_cast<int64_t>(CDemoSignal::kSweepSeconds * kOutputRate);
  std::ofstream(folder / kPlotName) << kPlotScript;
  if (!WriteSpectrogram((folder / "sweep.bin").string(), y, sweepFirst,
                        std::min<int64_t>(sweepCount, static_cast<int64_t>(y.size()) - sweepFirst),
                        kOutputRate) ||
      !WriteResponse((folder / "response.dat").string())) {
    err << "vqresample: cannot write the plot data into '" << folder.string() << "'\n";
    return 1;
  }
  const bool drawn = RunGnuplot(folder.string());
  out << summary << "demo written to " << folder.string() << "/: " << kInputName << ", "
      << kOutputName << ", " << kSummaryName;
  if (drawn)
    out << ", " << kSweepPlotName << " (spectrogram of the converted sweep), " << kResponsePlotName
        << " (frequency response)\n";
  else
    out << "\nno PNG plots: gnuplot is not installed or failed; " << kPlotName
        << " draws them from the data beside it\n";
  return 0;
}
