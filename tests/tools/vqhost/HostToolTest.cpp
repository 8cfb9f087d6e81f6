// vqhost's command line: what it refuses before any file or COM call, with
// vqresample's exit statuses.
#include "HostTool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vqVersion.h"

namespace {

struct Case {
  std::vector<std::wstring> args;
  int status;
  const char* message;  // part of stderr, or of stdout for --help and --version
};

TEST(HostTool, CommandLines) {
  const Case cases[] = {
      {{}, 2, "missing input and output file"},
      {{L"in.wav"}, 2, "missing output file"},
      {{L"a.wav", L"b.wav", L"c.wav", L"--rate", L"48000"}, 2, "too many file names"},
      {{L"in.wav", L"out.wav"}, 2, "missing --rate"},
      {{L"in.wav", L"out.wav", L"--rate"}, 2, "missing rate after --rate"},
      {{L"in.wav", L"out.wav", L"--rate", L"4x4"}, 2, "invalid rate '4x4'"},
      {{L"in.wav", L"out.wav", L"--rate=-5"}, 2, "invalid rate '-5'"},
      {{L"in.wav", L"out.wav", L"-r", L"0"}, 2, "unsupported rate 0 Hz"},
      {{L"in.wav", L"out.wav", L"--rate", L"99999999999"}, 2, "unsupported rate 99999999999 Hz"},
      {{L"in.wav", L"out.wav", L"--rate", L"1234567890123"}, 2, "invalid rate"},
      {{L"in.wav", L"out.wav", L"--rate", L"48000", L"--format", L"wav"},
       2,
       "unknown option '--format'"},
      {{L"in.wav", L"out.wav", L"--quiet=yes", L"--rate", L"48000"},
       2,
       "option --quiet takes no value"},
      {{L"in.wav", L"out.wav", L"--speed=2", L"--rate", L"48000"}, 2, "unknown option '--speed=2'"},
      {{L"--help"}, 0, "usage: vqhost IN.wav OUT.wav --rate HZ"},
      {{L"in.wav", L"-h"}, 0, "Exit status: 0 success"},
      {{L"--version"}, 0, "vqhost " VQ_VERSION_STRING "\n"},
      {{L"in.wav", L"-V"}, 0, "vqhost " VQ_VERSION_STRING "\n"},
      {{L"--version=2"}, 2, "option --version takes no value"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(CHostTool::Run(c.args, out, err), c.status) << c.message;
    const std::string text = c.status == 0 ? out.str() : err.str();
    EXPECT_NE(text.find(c.message), std::string::npos) << "got: " << text;
  }
}

TEST(HostTool, MissingInputIsAConversionFailure) {
  std::ostringstream out, err;
  EXPECT_EQ(CHostTool::Run({L"no-such-input.wav", L"out.wav", L"--rate", L"48000"}, out, err), 1);
  EXPECT_NE(err.str().find("cannot open the input file"), std::string::npos) << err.str();
}

}  // namespace
