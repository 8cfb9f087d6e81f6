#include "MetadataChunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = CMetadataChunks::Bytes;

Bytes List(const char* type, const std::vector<std::pair<std::string, Bytes>>& subchunks) {
  Bytes b(type, type + 4);
  for (const auto& [id, data] : subchunks) {
    b.insert(b.end(), id.begin(), id.end());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) b.push_back(0);
  }
  return b;
}

// libsndfile pads a chunk to four bytes outside its subchunks: lists are
// rebuilt so that no byte lies outside one, texts keep their words.
TEST(MetadataChunks, ListsAreAlignedInside) {
  const Bytes info = List("INFO", {{"INAM", {'a', 'b', 0}}, {"ISBJ", {'x', 0}}});
  ASSERT_NE(info.size() % 4, 0u);
  const Bytes aligned = CMetadataChunks::AlignList(info);
  ASSERT_EQ(aligned.size() % 4, 0u);
  size_t at = 4, fields = 0;
  while (at + 8 <= aligned.size()) {
    const uint32_t size = CMetadataChunks::Le32(&aligned[at + 4]);
    EXPECT_EQ(size % 4, 0u);
    const std::string text(reinterpret_cast<const char*>(&aligned[at + 8]));
    EXPECT_EQ(text, fields == 0 ? "ab" : "x");
    at += 8 + size;
    ++fields;
  }
  EXPECT_EQ(fields, 2u);
  EXPECT_EQ(at, aligned.size());
}

// Sizes that point past the data give nothing, never a read beyond it
// (AddressSanitizer watches this).
TEST(MetadataChunks, MalformedChunksAreRefused) {
  const CPositionScale scale(44100, 48000);
  Bytes list = List("adtl", {{"labl", {1, 0, 0, 0, 'a', 0}}});
  list[8] = 0xFF;  // the label's size
  EXPECT_TRUE(CMetadataChunks::AlignList(list).empty());
  std::vector<MetadataCue> cues(1);
  cues[0].id = 1;
  CMetadataChunks::ParseLabels(list, &cues);
  EXPECT_TRUE(cues[0].label.empty());
  EXPECT_TRUE(CMetadataChunks::RiffAdtl(&list, {}, scale).empty());

  Bytes smpl(36 + 24, 0);
  smpl[28] = 2;  // two loops, room for one
  EXPECT_FALSE(CMetadataChunks::RescaleSmpl(&smpl, scale, 48000));
  SF_INSTRUMENT inst;
  EXPECT_FALSE(CMetadataChunks::ParseSmpl(smpl, &inst));
  EXPECT_FALSE(CMetadataChunks::ParseSmpl(Bytes(35, 0), &inst));
  Bytes cart(747, 0);
  EXPECT_FALSE(CMetadataChunks::RescaleCart(&cart, scale));
  Bytes cue = {3, 0, 0, 0};
  cue.resize(4 + 24 * 2);
  EXPECT_TRUE(CMetadataChunks::ParseRiffCue(cue).empty());
}

// A loop never shrinks to nothing, however far the rate falls.
TEST(MetadataChunks, LoopsKeepASample) {
  SF_INSTRUMENT inst = {};
  inst.loop_count = 1;
  inst.loops[0].mode = SF_LOOP_FORWARD;
  inst.loops[0].start = 1000;
  inst.loops[0].end = 1001;
  const Bytes smpl = CMetadataChunks::RiffSmpl(inst, CPositionScale(192000, 8000), 8000);
  ASSERT_EQ(smpl.size(), 36u + 24u);
  EXPECT_EQ(CMetadataChunks::Le32(&smpl[36 + 8]), 42u);   // 41.67
  EXPECT_EQ(CMetadataChunks::Le32(&smpl[36 + 12]), 42u);  // the one sample it plays
}

}  // namespace
