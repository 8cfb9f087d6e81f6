// A one-line progress bar, redrawn in place with a carriage return. Draws
// nothing unless enabled; redraws only when the shown percentage changes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class CProgressBar {
 public:
  CProgressBar(std::ostream& stream, bool enabled, int64_t total, std::string label);
  ~CProgressBar();
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  void Update(int64_t done);
  // Draws 100 % and ends the line (once).
  void Finish();

  // Whether a bar belongs on this stream: the standard error stream is a
  // terminal and the work is long enough to be worth watching.
  static bool Wanted(double seconds);

 private:
  void Draw(int percent);

  std::ostream& stream;
  bool enabled;
  int64_t total;
  std::string label;
  int shown = -1;
  bool finished = false;
};
