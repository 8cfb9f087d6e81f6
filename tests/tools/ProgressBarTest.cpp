#include "ProgressBar.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The bar never fills the last column of any width, so it never wraps.
TEST(ProgressBar, LineFitsEveryWidth) {
  for (int width = 1; width <= 200; ++width) {
    for (int percent : {0, 7, 50, 100}) {
      const std::string line = CProgressBar::Line("resampling 12 files", percent, width);
      EXPECT_LE(static_cast<int>(line.size()), width - 1) << width << " columns, " << line;
    }
  }
  EXPECT_NE(CProgressBar::Line("resampling", 42, 80).find("[#"), std::string::npos);
  EXPECT_NE(CProgressBar::Line("resampling", 42, 40).find(" 42 %"), std::string::npos);
  EXPECT_EQ(CProgressBar::Line("resampling", 42, 12), " 42 %");  // the label does not fit
  EXPECT_EQ(CProgressBar::Line("x", 100, 20), "x [#########] 100 %");
  EXPECT_EQ(CProgressBar::Line("x", 100, 14), "x 100 %");
}

// Frames added from many threads add up; the bar ends at 100 % on its line.
TEST(ProgressBar, SharedBetweenThreads) {
  std::ostringstream s;
  {
    CProgressBar bar(s, true, 8000, "resampling", 40);
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
      pool.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) bar.Add(1);
      });
    for (auto& t : pool) t.join();
    std::ostringstream other;
    bar.Print(other, "a line\n");
    EXPECT_EQ(other.str(), "a line\n");
    bar.Finish();
  }
  const std::string text = s.str();
  EXPECT_NE(text.find("100 %\n"), std::string::npos) << text;
  for (size_t at = 0; (at = text.find('\r', at)) != std::string::npos; ++at) {
    const size_t end = text.find_first_of("\r\n", at + 1);
    EXPECT_LE(end - at - 1, 39u);
  }
}

// Without a terminal to ask, $COLUMNS gives the width.
TEST(ProgressBar, TakesTheWidthFromColumns) {
  if (isatty(STDERR_FILENO)) GTEST_SKIP() << "stderr is a terminal: its own width applies";
  const char* old = std::getenv("COLUMNS");
  const std::string saved = old ? old : "";
  setenv("COLUMNS", "40", 1);
  std::ostringstream s;
  {
    CProgressBar bar(s, true, 100, "resampling 3 files");
    for (int i = 0; i < 100; ++i) bar.Add(1);
    bar.Finish();
  }
  if (old)
    setenv("COLUMNS", saved.c_str(), 1);
  else
    unsetenv("COLUMNS");
  std::istringstream lines(s.str());
  std::string line;
  while (std::getline(lines, line, '\r')) {
    if (!line.empty()) {
      EXPECT_LE(line.size(), 40u) << line;  // 39 and the final newline
    }
  }
  EXPECT_NE(s.str().find("100 %"), std::string::npos);
}

TEST(ProgressBar, DisabledDrawsNothing) {
  std::ostringstream s;
  {
    CProgressBar bar(s, false, 100, "resampling", 80);
    bar.Add(50);
    bar.Finish();
  }
  EXPECT_TRUE(s.str().empty());
}

}  // namespace
