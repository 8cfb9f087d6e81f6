// Jobs over several channels: every path gives each channel the bits a job
// of its own gives, for runs (in the block, at a block's start, with fine
// fractions) and for placed outputs, whatever the channel count and length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "KernelBatch.h"
#include "KernelBatchPlaced.h"
#include "ResampleKernel.h"

namespace {

using kernel_batch::Path;

struct Kernel {
  const char* name;
  kernel_batch::Fn run;
  kernel_batch::PlacedFn placed;
};

// Every path this machine has, and the portable model of the AVX-512 lanes.
std::vector<Kernel> Kernels() {
  std::vector<Kernel> all;
  for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512})
    if (nspPathSupported(path))
      all.push_back(
          {nspPathName(path), kernel_batch::Function(path), kernel_batch::PlacedFunction(path)});
  if (nspPathSupported(Path::Avx2))
    all.push_back({"avx512 model", kernel_batch::RunWide, kernel_batch::RunPlacedWide});
  return all;
}

kernel_batch::Tables BatchTables() {
  const CResampleKernel::Tables& t = CResampleKernel::SharedTables();
  return kernel_batch::Tables{&t.phase[0][0],        &t.difference[0][0],
                              &t.phaseWide[0][0],    &t.differenceWide[0][0],
                              &t.phaseColumns[0][0], &t.differenceColumns[0][0]};
}

constexpr int32_t kLength = 1500;
constexpr int kChannelCounts[] = {1, 2, 3, 6, 8};
constexpr int kMaxChannels = 8;
// Below one pass, one pass and its tails, several passes with tails.
constexpr int kLengths[] = {1, 3, 8, 9, 17, 31, 32, 33, 64, 95, 130, 257};

// Blocks that differ per channel: noise of several scales, tiny and huge
// samples, one channel of zeros.
std::vector<std::vector<float>> Blocks() {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<std::vector<float>> blocks(kMaxChannels, std::vector<float>(kLength));
  for (int c = 0; c < kMaxChannels; ++c)
    for (int32_t i = 0; i < kLength; ++i)
      blocks[c][i] = c == 5 ? 0.0f
                            : value(rng) * (i % (89 + c) == 0   ? 1e6f
                                            : i % (97 + c) == 0 ? 1e-30f
                                                                : 1.0f + c);
  return blocks;
}

// Outputs as the bits of their floats, -1 where nothing was written.
using Bits = std::vector<uint32_t>;
Bits BitsOf(const std::vector<float>& v) {
  Bits b(v.size());
  std::memcpy(b.data(), v.data(), sizeof(float) * v.size());
  return b;
}

struct RunCase {
  const char* name;
  float step, carry, shift;
  bool fine;
  int32_t first;  // m of the first output
};
// Runs inside a block at rising and falling ratios (windows near each other
// and far apart), a block-start run of negative positions through the shift,
// and one of positions 0 .. 6 with fine fractions.
const RunCase kRuns[] = {
    {"upward", 0.91875f, -6.3945541f, 0.0f, false, 14},
    {"near one", 1.0000227f, -6.5f, 0.0f, false, 13},
    {"downward", 2.1768708f, -1.0f, 0.0f, false, 4},
    {"steep", 6.0f, -4.0f, 0.0f, false, 2},
    {"block start", 0.0625f, -7.0f, 14.0f, false, 0},
    {"fine", 0.0625f, 0.0f, 0.0f, true, 0},
};

TEST(KernelBatchChannels, RunsGiveEachChannelItsOwnBits) {
  const kernel_batch::Tables tables = BatchTables();
  const auto blocks = Blocks();
  for (const Kernel& kernel : Kernels()) {
    for (const RunCase& r : kRuns) {
      for (int length : kLengths) {
        // Keep every window inside the block (a shifted run reads 14 back).
        if (static_cast<double>(r.first + length) * r.step + r.carry + r.shift > kLength - 8)
          continue;
        if (r.fine && (r.first + length) * r.step + r.carry >= 6.0f) continue;
        // Fine positions 0 .. 6 read up to 6 samples before the block.
        const int32_t offset = r.fine ? 14 : 0;
        std::vector<Bits> alone(kMaxChannels);
        for (int c = 0; c < kMaxChannels; ++c) {
          std::vector<float> out(length + 1, -1.0f);
          kernel_batch::Job job{
              blocks[c].data() + offset, r.first, length, r.step, r.carry, out.data()};
          job.shift = r.shift;
          job.fine = r.fine;
          kernel.run(tables, job);
          alone[c] = BitsOf(out);
        }
        for (int channels : kChannelCounts) {
          std::vector<std::vector<float>> outs(channels, std::vector<float>(length + 1, -1.0f));
          const float* in[kMaxChannels];
          float* out[kMaxChannels];
          for (int c = 0; c < channels; ++c) {
            in[c] = blocks[c].data() + offset;
            out[c] = outs[c].data();
          }
          kernel_batch::Job job{nullptr, r.first, length, r.step, r.carry, nullptr};
          job.shift = r.shift;
          job.fine = r.fine;
          job.channels = channels;
          job.blocks = in;
          job.outs = out;
          if (channels == 1) {
            job.block = in[0];
            job.out = out[0];
          }
          kernel.run(tables, job);
          for (int c = 0; c < channels; ++c)
            ASSERT_EQ(BitsOf(outs[c]), alone[c])
                << kernel.name << " " << r.name << " length " << length << ", channel " << c
                << " of " << channels;
        }
      }
    }
  }
}

TEST(KernelBatchChannels, PlacedOutputsGiveEachChannelItsOwnBits) {
  const kernel_batch::Tables tables = BatchTables();
  const auto blocks = Blocks();
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int32_t> anywhere(6, kLength - 9);
  const int total = 300;
  std::vector<int32_t> index(total);
  std::vector<float> fraction(total);
  for (int k = 0; k < total; ++k) {
    // Rising by about 1.1 samples, with jumps; fractions anywhere in [0, 1).
    index[k] = k % 9 == 8 ? anywhere(rng) : 6 + (k * 11) / 10;
    fraction[k] = k % 13 == 0 ? 0.0f : unit(rng);
  }
  for (const Kernel& kernel : Kernels()) {
    for (int length : kLengths) {
      std::vector<Bits> alone(kMaxChannels);
      for (int c = 0; c < kMaxChannels; ++c) {
        std::vector<float> out(length + 1, -1.0f);
        kernel.placed(tables, kernel_batch::PlacedJob{blocks[c].data(), index.data(),
                                                      fraction.data(), length, out.data()});
        alone[c] = BitsOf(out);
      }
      for (int channels : kChannelCounts) {
        std::vector<std::vector<float>> outs(channels, std::vector<float>(length + 1, -1.0f));
        const float* in[kMaxChannels];
        float* out[kMaxChannels];
        for (int c = 0; c < channels; ++c) {
          in[c] = blocks[c].data();
          out[c] = outs[c].data();
        }
        kernel_batch::PlacedJob job{nullptr, index.data(), fraction.data(), length, nullptr};
        job.channels = channels;
        job.blocks = in;
        job.outs = out;
        if (channels == 1) {
          job.block = in[0];
          job.out = out[0];
        }
        kernel.placed(tables, job);
        for (int c = 0; c < channels; ++c)
          ASSERT_EQ(BitsOf(outs[c]), alone[c])
              << kernel.name << " length " << length << ", channel " << c << " of " << channels;
      }
    }
  }
}

}  // namespace
