// The chunk walk behind the header editor, the declared-length reader and
// the metadata chunks: pad bytes, both byte orders, and sizes that lie.
#include "IffChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes* b, const char* id, uint32_t size, bool little, size_t dataBytes) {
  b->insert(b->end(), id, id + 4);
  for (int i = 0; i < 4; ++i)
    b->push_back(static_cast<uint8_t>(size >> (8 * (little ? i : 3 - i))));
  b->resize(b->size() + dataBytes, 0xAA);
}

struct Seen {
  std::string id;
  int64_t at;
  uint32_t size;
  bool fits;
};

std::vector<Seen> Walk(const Bytes& b, bool little) {
  std::vector<Seen> seen;
  CIffChunks::Walk(b.data(), b.size(), 0, little, [&](const CIffChunks::Chunk& c) {
    seen.push_back({std::string(c.id, 4), c.at, c.size, c.Fits(static_cast<int64_t>(b.size()))});
    return true;
  });
  return seen;
}

TEST(IffChunks, PadBytesAndByteOrder) {
  for (bool little : {true, false}) {
    Bytes b;
    Put(&b, "labl", 5, little, 6);  // five bytes and the pad byte
    Put(&b, "note", 4, little, 4);
    const auto seen = Walk(b, little);
    ASSERT_EQ(seen.size(), 2u) << little;
    EXPECT_EQ(seen[0].id, "labl");
    EXPECT_EQ(seen[0].size, 5u);
    EXPECT_EQ(seen[1].id, "note");
    EXPECT_EQ(seen[1].at, 14);
    EXPECT_TRUE(seen[0].fits && seen[1].fits);
  }
}

// A size past the end is reported as not fitting and ends the walk, even
// one that would wrap a 32-bit offset; a header cut short is never read.
TEST(IffChunks, SizesThatLie) {
  struct Case {
    const char* name;
    uint32_t size;
    size_t data;
    bool cutHeader;  // six bytes of a next header follow
  } cases[] = {
      {"past the end", 100, 10, false},
      {"wraps 32 bits", 0xFFFFFFFFu, 10, false},
      {"header cut short", 2, 2, true},
  };
  for (const Case& c : cases) {
    Bytes b;
    Put(&b, "fmt ", c.size, true, c.data);
    if (c.cutHeader) b.insert(b.end(), {'d', 'a', 't', 'a', 0, 0});
    const auto seen = Walk(b, true);
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].fits, c.size <= c.data) << c.name;
  }
}

// The visitor stops the walk; so does a read that fails.
TEST(IffChunks, StopsWhenTold) {
  Bytes b;
  for (const char* id : {"JUNK", "fmt ", "data", "LIST"}) Put(&b, id, 2, true, 2);
  int visited = 0;
  CIffChunks::Walk(b.data(), b.size(), 0, true, [&](const CIffChunks::Chunk& c) {
    ++visited;
    return !c.Is("data");
  });
  EXPECT_EQ(visited, 3);
  visited = 0;
  auto read = [&](int64_t at, uint8_t* p, size_t n) {
    if (at >= 10) return false;  // the second header cannot be read
    std::copy(b.begin() + at, b.begin() + at + static_cast<int64_t>(n), p);
    return true;
  };
  CIffChunks::WalkSource(read, 0, static_cast<int64_t>(b.size()), true,
                         [&](const CIffChunks::Chunk&) { return ++visited < 100; });
  EXPECT_EQ(visited, 1);
}

}  // namespace
