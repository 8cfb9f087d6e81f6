// The shared signals and block lists, and a block driver, for the engine's
// stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "BlockSplitter.h"
#include "Digest.h"
#include "ResampleEngine.h"
#include "Status.h"
#include "TestSignals.h"

namespace stream_test {

using vqtest::GridNoise;
using vqtest::IrregularBlocks;
using vqtest::RandomBlocks;
using vqtest::SmoothNoise;

struct StreamResult {
  std::vector<float> samples;
  std::vector<int32_t> counts;  // per block, the flush last
};

constexpr uint32_t kGuardBits = 0x7fc01234u;

// Streams the signal in the given blocks and flushes. Each call gets an output
// buffer of GetMaximumNofOutputSamples(roomFor) with a guard zone behind it,
// roomFor being the block (for the flush: flushRoomFor); nothing may be
// written past the count reported.
inline StreamResult Stream(CResampleEngine& engine, const std::vector<float>& signal,
                           const std::vector<int>& sizes, int32_t flushRoomFor) {
  StreamResult r;
  size_t at = 0;
  for (size_t b = 0; b <= sizes.size(); ++b) {
    const bool flush = b == sizes.size();
    const int32_t n = flush ? 0 : sizes[b];
    const int32_t room = engine.GetMaximumNofOutputSamples(flush ? flushRoomFor : n);
    EXPECT_GT(room, 0);
    if (room <= 0) return r;
    std::vector<float> out(room + 16);
    for (float& v : out) std::memcpy(&v, &kGuardBits, 4);
    int32_t produced = -1;
    const int32_t status =
        engine.DoBlock(n, flush ? nullptr : signal.data() + at, &produced, out.data());
    EXPECT_EQ(status, VQStatus::kOk) << "block " << b;
    if (status != VQStatus::kOk) return r;
    EXPECT_LE(produced, room) << "block " << b;
    for (size_t i = produced; i < out.size(); ++i) {
      uint32_t bits;
      std::memcpy(&bits, &out[i], 4);
      EXPECT_EQ(bits, kGuardBits) << "written past the count in block " << b;
      if (bits != kGuardBits) break;
    }
    r.counts.push_back(produced);
    r.samples.insert(r.samples.end(), out.begin(), out.begin() + produced);
    at += n;
  }
  return r;
}

using vqtest::Fnv1a;

}  // namespace stream_test
