#include "BatchConverter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChannelConverter.h"
#include "ResampleTool.h"
#include "TempFolder.h"
#include "TestSound.h"
#include "ToolRun.h"

namespace {

TEST(BatchConverter, OutputNames) {
  EXPECT_EQ(CBatchConverter::OutputPath("out", "a/b/song.wav", 0), "out/song.wav");
  EXPECT_EQ(CBatchConverter::OutputPath("out", "song.wav", SF_FORMAT_FLAC), "out/song.flac");
  EXPECT_EQ(CBatchConverter::OutputPath("out", "song", SF_FORMAT_WAVEX), "out/song.wav");
}

// Every file is converted as it would be alone; a broken file is reported,
// the others finish, and the status says that one failed.
TEST(BatchConverter, ConvertsEveryFileAndReportsFailures) {
  CTempFolder dir;
  std::filesystem::create_directory(dir.Path() / "out");
  std::vector<std::string> inputs;
  for (int i = 0; i < 5; ++i) {
    const std::string name = dir / ("in" + std::to_string(i) + ".wav");
    ASSERT_TRUE(WriteSound(name, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100 + 100 * i, 1 + i % 3,
                           Sine(3000 * (1 + i % 3), 500.0 + i, 44100, 0.5)));
    inputs.push_back(name);
  }
  std::ofstream(dir / "broken.wav") << "not audio\n";
  inputs.insert(inputs.begin() + 2, dir / "broken.wav");

  std::vector<std::string> args = {"-r", "48000", "-o", dir / "out"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const ToolRun r = Tool(args);
  EXPECT_EQ(r.status, CResampleTool::kExitFailure);
  EXPECT_NE(r.err.find("broken.wav: cannot open input"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("5 of 6 files converted"), std::string::npos) << r.out;

  std::set<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "in" + std::to_string(i) + ".wav";
    expected.insert(name);
    const std::string single = dir / ("single" + std::to_string(i) + ".wav");
    ASSERT_EQ(Tool({dir / name, single, "-r", "48000", "-q"}).status, 0);
    TestSound batch, alone;
    ASSERT_TRUE(ReadSound(dir / ("out/" + name), &batch));
    ASSERT_TRUE(ReadSound(single, &alone));
    EXPECT_EQ(batch.ints, alone.ints) << name;
    EXPECT_EQ(batch.Frames(), CChannelConverter::OutputLength(3000, 44100 + 100 * i, 48000));
  }
  std::set<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "out"))
    found.insert(e.path().filename().string());
  EXPECT_EQ(found, expected);  // no temporary file, nothing for the broken input
}

TEST(BatchConverter, AllGoodIsSuccessAndFormatChangesTheExtension) {
  CTempFolder dir;
  std::filesystem::create_directory(dir.Path() / "out");
  for (const char* name : {"a.wav", "b.wav"})
    ASSERT_TRUE(WriteSound(dir / name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 32000, 2,
                           Sine(4000, 300.0, 32000, 0.3)));
  const ToolRun r = Tool({"--rate", "16000", "--output-dir", dir / "out", "-f", "flac", "-q",
                          dir / "a.wav", dir / "b.wav"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty() && r.err.empty()) << r.out << r.err;
  for (const char* name : {"out/a.flac", "out/b.flac"}) {
    TestSound s;
    ASSERT_TRUE(ReadSound(dir / name, &s)) << name;
    EXPECT_EQ(s.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(s.Frames(), 1000);
  }
}

}  // namespace
