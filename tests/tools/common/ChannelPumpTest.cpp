// CChannelPump over a source whose every count is known: each output m of
// the stream stands for stream instant T0 + m * r and holds the stream sample
// at floor of that instant, once the stream has reached it. So the pump's
// result must be file[floor(j * in / out)] for j < ceil(F * out / in) exactly
// when the leading zeros, the dropped outputs and the length are right.
#include "ChannelPump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Status.h"
#include "StreamPumpSource.h"

namespace {

class CFakeSource final : public IPumpSource {
 public:
  int32_t channels = 1;
  double startInstant = 1.25;
  int32_t minimumBlock = 5;
  int32_t shortestBlock = 1;      // Configure refuses a shorter maxBlock
  int64_t loseAfter = -1;         // outputs past this many are never delivered
  int32_t failBlock = -1;         // this Pass (0 = first) fails
  int32_t maximumOutputs = 1000;  // GetMaximumNofOutputSamples's answer
  std::vector<int32_t> blocks;    // n of every Pass
  int32_t largestAsked = 0;       // the longest maxBlock Configure saw

  int32_t Channels() const override { return channels; }
  int32_t Configure(int32_t in, int32_t out, int32_t maxBlock) override {
    largestAsked = std::max(largestAsked, maxBlock);
    if (maxBlock < shortestBlock) return VQStatus::kBadArgument;
    r = static_cast<double>(in) / out;
    stream.assign(static_cast<size_t>(channels), {});
    rows.assign(static_cast<size_t>(channels), {});
    produced = 0;
    blocks.clear();
    return VQStatus::kOk;
  }
  int32_t GetMinimumNofInputSamples(int32_t) const override { return minimumBlock; }
  int32_t GetMaximumNofOutputSamples(int32_t) const override { return maximumOutputs; }
  double GetStreamStartInstant() const override { return startInstant; }
  int32_t Pass(int32_t n, const float* const* in, int32_t* pCount,
               const float* const** ppOut) override {
    if (static_cast<int32_t>(blocks.size()) == failBlock || (n > 0 && n < minimumBlock))
      return VQStatus::kBlockRejected;
    blocks.push_back(n);
    for (int32_t c = 0; c < channels; ++c) {
      rows[c].clear();
      stream[c].insert(stream[c].end(), in ? in[c] : nullptr, in ? in[c] + n : nullptr);
    }
    const auto received = static_cast<double>(stream[0].size());
    int32_t count = 0;
    for (;; ++count, ++produced) {
      const double t = startInstant + static_cast<double>(produced) * r;
      if (t >= received || (loseAfter >= 0 && produced >= loseAfter)) break;
      for (int32_t c = 0; c < channels; ++c)
        rows[c].push_back(stream[c][static_cast<size_t>(std::floor(t))]);
    }
    list.clear();
    for (auto& row : rows) list.push_back(row.data());
    *pCount = count;
    *ppOut = list.data();
    return VQStatus::kOk;
  }

 private:
  double r = 1.0;
  std::vector<std::vector<float>> stream, rows;
  std::vector<const float*> list;
  int64_t produced = 0;
};

// Channel c, frame i: distinct and never 0, so a misplaced zero shows.
float Sample(int32_t c, int64_t i) {
  return static_cast<float>(1 + i + 100000 * c);
}

// Feeds frames frames of every channel in chunks of chunk; the status of
// the first failure, else Finish's.
int32_t Pump(CChannelPump& pump, int32_t channels, int64_t frames, int64_t chunk,
             std::vector<std::vector<float>>* pOut) {
  pOut->assign(static_cast<size_t>(channels), {});
  std::vector<std::vector<float>> x(static_cast<size_t>(channels));
  std::vector<const float*> rows;
  for (int32_t c = 0; c < channels; ++c)
    for (int64_t i = 0; i < frames; ++i) x[c].push_back(Sample(c, i));
  for (int64_t at = 0; at < frames; at += chunk) {
    rows.clear();
    for (auto& row : x) rows.push_back(row.data() + at);
    const int32_t status = pump.Process(rows.data(), std::min(chunk, frames - at), pOut->data());
    if (status != 0) return status;
  }
  return pump.Finish(pOut->data());
}

struct TimingCase {
  const char* name;
  int32_t in, out, channels;
  double startInstant;
  int32_t minimumBlock;
  int64_t frames, chunk;
  int64_t zeros, dropped;  // the plan the instant and ratio give
};

// 1.25 + N * 0.75 is whole first at N = 1; 2.25 + N * 2 never is (the best
// is N = 0, a quarter sample off); equal rates keep N = 0. A minimum block
// longer than the tail makes the pump pad the last block.
const TimingCase kTimings[] = {
    {"up_4_over_3", 3, 4, 1, 1.25, 5, 1000, 1000, 2, 1},
    {"up_in_one_frame_chunks_padded_tail", 3, 4, 2, 1.25, 1000, 777, 1, 2, 1},
    {"one_frame_file", 3, 4, 1, 1.25, 5, 1, 1, 2, 1},
    {"empty_file", 3, 4, 1, 1.25, 5, 0, 1, 2, 1},
    {"down_2_to_1", 2, 1, 3, 2.25, 5, 20001, 4095, 2, 0},
    {"equal_rates_whole_delay", 5, 5, 2, 7.0, 5, 9000, 4097, 7, 0},
    {"file_shorter_than_the_minimum_block", 3, 4, 1, 1.25, 200, 3, 3, 2, 1},
};

TEST(ChannelPump, KeepsLeadingZerosDroppedOutputsAndLength) {
  for (const TimingCase& t : kTimings) {
    SCOPED_TRACE(t.name);
    CFakeSource source;
    source.channels = t.channels;
    source.startInstant = t.startInstant;
    source.minimumBlock = t.minimumBlock;
    CChannelPump pump;
    ASSERT_EQ(pump.Initialize(&source, t.in, t.out), 0);
    EXPECT_EQ(pump.LeadingZeros(), t.zeros);
    EXPECT_EQ(pump.DroppedOutputs(), t.dropped);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(Pump(pump, t.channels, t.frames, t.chunk, &out), 0);
    const int64_t length = CChannelPump::OutputLength(t.frames, t.in, t.out);
    for (int32_t c = 0; c < t.channels; ++c) {
      ASSERT_EQ(static_cast<int64_t>(out[c].size()), length) << "channel " << c;
      for (int64_t j = 0; j < length; ++j) {
        // Output j stands for file instant j * in / out (less the alignment error).
        const double at = static_cast<double>(j * t.in) / t.out - pump.AlignmentError();
        ASSERT_EQ(out[c][j], Sample(c, static_cast<int64_t>(std::floor(at))))
            << "channel " << c << " output " << j;
      }
    }
    // An empty file owes nothing: the source is never run. Else every block
    // but the flush is of BlockSize(), the last at least the minimum.
    if (t.frames == 0) {
      EXPECT_TRUE(source.blocks.empty());
      continue;
    }
    ASSERT_GE(source.blocks.size(), 2u);
    EXPECT_EQ(source.blocks.back(), 0);
    const int32_t last = source.blocks[source.blocks.size() - 2];
    EXPECT_GE(last, source.GetMinimumNofInputSamples(0));
    EXPECT_LE(last, pump.BlockSize());
    for (size_t k = 0; k + 2 < source.blocks.size(); ++k)
      EXPECT_EQ(source.blocks[k], pump.BlockSize()) << "block " << k;
  }
}

struct FaultCase {
  const char* name;
  int64_t loseAfter;
  int32_t failBlock;
  int32_t status;  // what the run ends with
};

const FaultCase kFaults[] = {
    // Outputs lost in the middle, or at the tail: the count owed is not reached.
    {"loses_outputs_mid_file", 3000, -1, CChannelPump::kLengthMismatch},
    {"loses_the_last_output", 13334, -1, CChannelPump::kLengthMismatch},
    {"refuses_a_block", -1, 1, VQStatus::kBlockRejected},
    {"refuses_the_tail", -1, 2, VQStatus::kBlockRejected},
    {"refuses_the_flush", -1, 3, VQStatus::kBlockRejected},
};

TEST(ChannelPump, SourceFaultsFailTheRun) {
  for (const FaultCase& f : kFaults) {
    SCOPED_TRACE(f.name);
    CFakeSource source;
    source.loseAfter = f.loseAfter;
    source.failBlock = f.failBlock;
    CChannelPump pump;
    ASSERT_EQ(pump.Initialize(&source, 3, 4), 0);
    ASSERT_EQ(pump.BlockSize(), CChannelPump::kDefaultBlock);
    std::vector<std::vector<float>> out;
    // 10000 frames: 13334 outputs owed (after N = 1 dropped); two full
    // blocks in Process, the tail and the flush in Finish.
    EXPECT_EQ(Pump(pump, 1, 10000, 10000, &out), f.status);
    // A failed pump takes nothing more until it is configured again.
    const float x = 0.0f;
    const float* rows[] = {&x};
    EXPECT_EQ(pump.Process(rows, 1, out.data()), VQStatus::kNotInitialised);
  }
}

struct PlanCase {
  const char* name;
  int32_t in, out;
  int32_t shortestBlock, minimumBlock, maximumOutputs;
  double startInstant;
  int32_t status, block;
};

const PlanCase kPlans[] = {
    {"default_block", 44100, 48000, 1, 5, 1000, 1.0, 0, 4096},
    {"steep_upward_ratio_shortens_the_block", 1, 64, 1, 5, 1000, 1.0, 0, 1024},
    {"long_first_block_grows_it", 64, 1, 10000, 5, 1000, 1.0, 0, 16384},
    {"no_block_is_long_enough", 64, 1, CChannelPump::kMaxBlock + 1, 5, 1000, 1.0,
     CChannelPump::kUnsupported, 0},
    {"minimum_longer_than_the_block", 3, 4, 1, 4097, 1000, 1.0, CChannelPump::kUnsupported, 0},
    {"no_outputs", 3, 4, 1, 5, 0, 1.0, CChannelPump::kUnsupported, 0},
    {"negative_start_instant", 3, 4, 1, 5, 1000, -0.5, CChannelPump::kUnsupported, 0},
    {"no_input_rate", 0, 4, 1, 5, 1000, 1.0, VQStatus::kBadArgument, 0},
};

TEST(ChannelPump, PlansTheBlockOrRefuses) {
  for (const PlanCase& p : kPlans) {
    SCOPED_TRACE(p.name);
    CFakeSource source;
    source.shortestBlock = p.shortestBlock;
    source.minimumBlock = p.minimumBlock;
    source.maximumOutputs = p.maximumOutputs;
    source.startInstant = p.startInstant;
    CChannelPump pump;
    ASSERT_EQ(pump.Initialize(&source, p.in, p.out), p.status);
    if (p.status == 0) {
      EXPECT_EQ(pump.BlockSize(), p.block);
    } else {
      std::vector<float> out;
      EXPECT_EQ(pump.Finish(&out), VQStatus::kNotInitialised);
    }
    if (p.shortestBlock > CChannelPump::kMaxBlock) {
      EXPECT_EQ(source.largestAsked, CChannelPump::kMaxBlock);
    }
  }
}

// Over the engine's stream the result does not depend on how the caller
// splits the file, down to chunks of one frame through the tail.
TEST(ChannelPump, EngineStreamResultDoesNotDependOnTheChunks) {
  for (int64_t chunk : {int64_t{1}, int64_t{37}, int64_t{5000}}) {
    SCOPED_TRACE(chunk);
    std::vector<std::vector<float>> outs[2];
    for (int k = 0; k < 2; ++k) {
      CStreamPumpSource source(2);
      CChannelPump pump;
      ASSERT_EQ(pump.Initialize(&source, 44100, 48000), 0);
      ASSERT_EQ(Pump(pump, 2, 5003, k == 0 ? 5003 : chunk, &outs[k]), 0);
    }
    ASSERT_EQ(outs[1][0].size(),
              static_cast<size_t>(CChannelPump::OutputLength(5003, 44100, 48000)));
    EXPECT_EQ(outs[0], outs[1]);
  }
}

}  // namespace
