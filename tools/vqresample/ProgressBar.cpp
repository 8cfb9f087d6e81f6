#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {
constexpr int kWidth = 40;
constexpr double kLongWork = 10.0;  // seconds of audio
}  // namespace

CProgressBar::CProgressBar(std::ostream& out, bool on, int64_t count, std::string text)
    : stream(out), enabled(on), total(count), label(std::move(text)) {}

CProgressBar::~CProgressBar() {
  // An interrupted bar still ends its line, so later messages start clean.
  if (enabled && shown >= 0 && !finished) stream << '\n' << std::flush;
}

bool CProgressBar::Wanted(double seconds) { return seconds > kLongWork && isatty(STDERR_FILENO) == 1; }

void CProgressBar::Update(int64_t done) {
  if (!enabled || finished) return;
  int percent = total > 0 ? static_cast<int>(std::clamp<int64_t>(done, 0, total) * 100 / total) : 0;
  if (percent != shown) Draw(percent);
}

void CProgressBar::Finish() {
  if (!enabled || finished) return;
  Draw(100);
  stream << '\n' << std::flush;
  finished = true;
}

void CProgressBar::Draw(int percent) {
  shown = percent;
  const int filled = percent * kWidth / 100;
  stream << '\r' << label << " [" << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(kWidth - filled), ' ') << "] " << percent << " %"
         << std::flush;
}
