/*
 * Keeps one line of progress current by rewriting it after a carriage return. Add accumulates
 * frames and calls Draw when the whole percentage changes. Draw records that percentage in shown,
 * which Print and the destructor read to tell whether a bar is on the screen. Add, Finish and
 * Print take the same mutex, and Draw relies on its caller holding it.
 */
#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
constexpr int kBarWidth = 40;
constexpr int kDefaultWidth = 80;
constexpr double kLongWork = 10.0;  // seconds of audio
}  // namespace

CProgressBar::CProgressBar(std::ostream& out, bool on, int64_t count, std::string text, int columns)
    : stream(out),
      enabled(on),
      total(count),
      label(std::move(text)),
      width(columns > 0 ? columns : TerminalWidth()) {}

CProgressBar::~CProgressBar() {
  // An interrupted bar still ends its line, so later messages start clean.
  if (enabled && shown >= 0 && !finished) stream << '\n' << std::flush;
}

bool CProgressBar::Wanted(double seconds) {
  return seconds > kLongWork && isatty(STDERR_FILENO) == 1;
}

int CProgressBar::TerminalWidth() {
  struct winsize size = {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return kDefaultWidth;
}

std::string CProgressBar::Line(const std::string& label, int percent, int columns) {
  std::string number = std::to_string(std::clamp(percent, 0, 100));
  number = std::string(3 - number.size(), ' ') + number + " %";
  // One column stays free: a full line would make some terminals wrap.
  const int room = std::max(columns - 1, 0);
  // The 4 counts the brackets and their outer blanks. With 80 columns and a label of 10
  // characters, room is 79, the number takes 5 and 60 remain, so the bar gets its full 40; with 40
  // columns it gets 20.
  const int bar = std::min(
      kBarWidth, room - static_cast<int>(label.size()) - 4 - static_cast<int>(number.size()));
  if (bar >= 5) {
    const int filled = percent * bar / 100;
    return label + " [" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(bar - filled), ' ') + "] " + number;
  }
  std::string line = label + " " + number;
  // Too narrow even for the label: the number stands alone, cut to the room there is.
  if (static_cast<int>(line.size()) > room) line = number.substr(0, static_cast<size_t>(room));
  return line;
}

void CProgressBar::Add(int64_t frames) {
  if (!enabled) return;
  std::lock_guard<std::mutex> hold(lock);
  if (finished) return;
  done += frames;
  // Clamping first holds surplus frames at 100; 1500 of 4000 frames give 37, and a total of 0
  // stays at 0.
  const int percent =
      total > 0 ? static_cast<int>(std::clamp<int64_t>(done, 0, total) * 100 / total) : 0;
  if (percent != shown) Draw(percent);
}

void CProgressBar::Finish() {
  if (!enabled) return;
  std::lock_guard<std::mutex> hold(lock);
  if (finished) return;
  Draw(100);
  stream << '\n' << std::flush;
  finished = true;
}

void CProgressBar::Print(std::ostream& to, const std::string& text) {
  std::lock_guard<std::mutex> hold(lock);
  const bool drawn = enabled && shown >= 0 && !finished;
  // Line gives the same text for the same percentage, so this many blanks cover the old bar
  // exactly.
  if (drawn)
    stream << '\r' << std::string(Line(label, shown, width).size(), ' ') << '\r' << std::flush;
  to << text << std::flush;
  if (drawn) Draw(shown);
}

void CProgressBar::Draw(int percent) {
  shown = percent;
  stream << '\r' << Line(label, percent, width) << std::flush;
}
