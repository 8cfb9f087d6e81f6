// The demo: converts the built-in signal from 44.1 kHz to 48 kHz and writes
// the input, the result, a short quality summary and two plots (the
// converted sweep's spectrogram and the frequency response, PNGs drawn by
// gnuplot when it is installed) into a folder.
#pragma once

#include <ostream>
#include <string>

class CDemo {
 public:
  static constexpr int kOutputRate = 48000;
  static constexpr const char* kDefaultFolder = "vqresample-demo";
  static constexpr const char* kInputName = "input-44100.wav";
  static constexpr const char* kOutputName = "output-48000.wav";
  static constexpr const char* kSummaryName = "summary.txt";
  static constexpr const char* kSweepPlotName = "sweep.png";
  static constexpr const char* kResponsePlotName = "response.png";
  static constexpr const char* kPlotName = "plot.gp";

  // Returns the process exit status: 0, or 1 with a message on err.
  static int Run(const std::string& folder, std::ostream& out, std::ostream& err);

  // The summary text for a converted demo signal.
  static std::string Summarise(const float* output, long long count);
};
