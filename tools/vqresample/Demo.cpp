#include "Demo.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "DemoSignal.h"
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

}  // namespace

std::string CDemo::Summarise(const float* y, long long count) {
  const double rate = kOutputRate;
  // The steady part of the tone, clear of its fades.
  const double margin = CDemoSignal::kFadeSeconds + 0.01;
  const auto toneFirst = static_cast<long long>(std::ceil((CDemoSignal::ToneStart() + margin) * rate));
  const auto toneLast = static_cast<long long>((CDemoSignal::ToneStart() + CDemoSignal::kToneSeconds - margin) * rate);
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
  const double alias = CQualityMeter::EnergyAboveDb(y, sweepFirst, sweepCount, kAliasFrequency, rate);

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
  out << summary << "demo written to " << folder.string() << "/: " << kInputName << ", "
      << kOutputName << ", " << kSummaryName << "\n";
  return 0;
}
