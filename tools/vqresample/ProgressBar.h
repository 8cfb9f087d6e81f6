// A one-line progress bar on a terminal, redrawn in place with a carriage
// return, no wider than the terminal. Draws nothing unless enabled; redraws
// only when the shown percentage changes. Safe to share between threads:
// several conversions may add their frames to one bar.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

class CProgressBar {
 public:
  // width 0: the terminal's width (the standard error stream's, else
  // $COLUMNS, else 80).
  CProgressBar(std::ostream& stream, bool enabled, int64_t total, std::string label, int width = 0);
  ~CProgressBar();
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  void Add(int64_t frames);
  // Draws 100 % and ends the line (once).
  void Finish();
  // Writes a whole line of text to `to` without tearing the bar.
  void Print(std::ostream& to, const std::string& text);

  // Whether a bar belongs on this stream: the standard error stream is a
  // terminal and the work is long enough to be worth watching.
  static bool Wanted(double seconds);
  static int TerminalWidth();
  // The bar's text for a percentage, at most width - 1 characters.
  static std::string Line(const std::string& label, int percent, int width);

 private:
  void Draw(int percent);

  std::mutex lock;
  std::ostream& stream;
  bool enabled;
  int64_t total;
  int64_t done = 0;
  std::string label;
  int width;
  int shown = -1;
  bool finished = false;
};
