// Streams through the objects give the core's bits: DoBlock, _DoBlock and
// the bare core agree on a digest of every output bit, and the digest is the
// committed one in both Windows builds. CoreStreams.h is plain C++ over the
// core: built natively it gives the same three values (checked when they were
// committed), and the engine's and the stages' own digest tests hold the
// core's bits on every platform.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <vector>

#include "CoreStreams.h"
#include "ObjectTestKit.h"

namespace {

using namespace object_test;
using namespace core_streams;

constexpr uint64_t kResamplerDigest = 0xfcc240495aaa5725ull;
constexpr uint64_t kUpSamplerDigest = 0x91da0f7da1e9e1bcull;
constexpr uint64_t kInterpolatorDigest = 0x67f37c19f1b0bb04ull;

enum class Path { Native, Arrays, Alternating };

bool UseArrays(Path path, size_t block) {
  return path == Path::Arrays || (path == Path::Alternating && block % 2 == 1);
}

// One block's outputs through DoBlock, added to the digest.
bool AddThroughArrays(HRESULT hr, const Result& out, Digest* d) {
  EXPECT_EQ(hr, S_OK);
  if (hr != S_OK) return false;
  EXPECT_EQ(out.LowerBound(), 1);
  const std::vector<float> v = out.Samples();
  d->AddBlock(v.data(), static_cast<int32_t>(v.size()));
  return true;
}

uint64_t ResamplerDigest(Path path) {
  Digest d;
  const std::vector<float> signal = SmoothNoise(kResamplerSignal, 3);
  for (const ResamplerStream& s : kResamplerStreams) {
    ComPtr<IVQAbitraryResampler> r = NewResampler();
    EXPECT_EQ(r->Initialize(s.in, s.out, s.maxBlock), S_OK);
    LONG shortest = 0;
    r->GetMinimumNofInputSamples(0, &shortest);
    const std::vector<int> sizes = ResamplerBlocks(s, shortest);
    size_t at = 0;
    for (size_t b = 0; b <= sizes.size(); ++b) {
      const int n = b < sizes.size() ? sizes[b] : 0;
      const std::vector<float> block(signal.begin() + at, signal.begin() + at + n);
      at += n;
      if (UseArrays(path, b)) {
        TestArray in(block);
        Result out;
        if (!AddThroughArrays(r->DoBlock(in.ByValue(), out.Put()), out, &d)) return 0;
      } else {
        LONG count = -1;
        float* out = nullptr;
        EXPECT_EQ(r->_DoBlock(n, n ? const_cast<float*>(block.data()) : nullptr, &count, &out),
                  S_OK);
        d.AddBlock(out, count);
      }
    }
  }
  return d.Value();
}

uint64_t UpSamplerDigest(Path path) {
  Digest d;
  const std::vector<float> signal = SmoothNoise(kUpSamplerSignal, 4);
  ComPtr<IUpSampler> u = NewUpSampler();
  EXPECT_EQ(u->Initialize(), S_OK);
  size_t at = 0, b = 0;
  for (int n : UpSamplerBlocks()) {
    const std::vector<float> block(signal.begin() + at, signal.begin() + at + n);
    at += n;
    if (UseArrays(path, b++)) {
      TestArray in(block);
      Result out;
      if (!AddThroughArrays(u->DoBlock(in.ByValue(), out.Put()), out, &d)) return 0;
    } else {
      LONG count = -1;
      float* out = nullptr;
      EXPECT_EQ(u->_DoBlock(n, const_cast<float*>(block.data()), &count, &out), S_OK);
      d.AddBlock(out, count);
    }
  }
  return d.Value();
}

uint64_t InterpolatorDigest(Path path) {
  Digest d;
  const std::vector<float> signal = SmoothNoise(kInterpolatorSignal, 5);
  ComPtr<IVQInterpolate> p = NewInterpolator();
  int64_t j = 0, at = 0;
  size_t b = 0;
  for (int n : InterpolatorBlocks()) {
    std::vector<float> owed = OwedPositions(j, at, n);
    const std::vector<float> block(signal.begin() + at, signal.begin() + at + n);
    at += n;
    // _DoBlock stops at the first position out of reach; DoBlock evaluates
    // every position, so it is handed those in reach and the first beyond,
    // whose 0.0 it drops, and history ends the same.
    LONG count = -1;
    float* out = nullptr;
    if (UseArrays(path, b++)) {
      std::vector<float> reach;
      for (float q : owed) {
        reach.push_back(q);
        if (q >= static_cast<float>(n - 7)) break;
      }
      TestArray in(block), positions(reach);
      Result result;
      EXPECT_EQ(p->DoBlock(in.ByValue(), positions.ByValue(), result.Put()), S_OK);
      std::vector<float> v = result.Samples();
      EXPECT_EQ(v.size(), reach.size());
      if (v.empty()) return 0;
      EXPECT_EQ(v.back(), 0.0f);
      d.AddBlock(v.data(), static_cast<int32_t>(v.size() - 1));
      j += static_cast<int64_t>(v.size() - 1);
    } else {
      EXPECT_EQ(p->_DoBlock(n, const_cast<float*>(block.data()), static_cast<LONG>(owed.size()),
                            owed.data(), &count, &out),
                S_OK);
      EXPECT_LT(count, static_cast<LONG>(owed.size()));
      d.AddBlock(out, count);
      j += count;
    }
  }
  return d.Value();
}

using ObjectDigestTest = ObjectTest;

TEST_F(ObjectDigestTest, ResamplerGivesTheEngineBits) {
  Digest core;
  const std::vector<float> signal = SmoothNoise(kResamplerSignal, 3);
  for (const ResamplerStream& s : kResamplerStreams) ASSERT_TRUE(EngineStream(s, signal, &core));
  EXPECT_EQ(core.Value(), kResamplerDigest) << std::hex << core.Value();
  EXPECT_EQ(ResamplerDigest(Path::Native), core.Value());
  EXPECT_EQ(ResamplerDigest(Path::Arrays), core.Value());
  EXPECT_EQ(ResamplerDigest(Path::Alternating), core.Value());
}

TEST_F(ObjectDigestTest, UpSamplerGivesTheStageBits) {
  Digest core;
  ASSERT_TRUE(StageStream(SmoothNoise(kUpSamplerSignal, 4), &core));
  EXPECT_EQ(core.Value(), kUpSamplerDigest) << std::hex << core.Value();
  EXPECT_EQ(UpSamplerDigest(Path::Native), core.Value());
  EXPECT_EQ(UpSamplerDigest(Path::Arrays), core.Value());
  EXPECT_EQ(UpSamplerDigest(Path::Alternating), core.Value());
}

TEST_F(ObjectDigestTest, InterpolatorGivesTheKernelBits) {
  Digest core;
  ASSERT_TRUE(KernelStream(SmoothNoise(kInterpolatorSignal, 5), &core));
  EXPECT_EQ(core.Value(), kInterpolatorDigest) << std::hex << core.Value();
  EXPECT_EQ(InterpolatorDigest(Path::Native), core.Value());
  EXPECT_EQ(InterpolatorDigest(Path::Arrays), core.Value());
  EXPECT_EQ(InterpolatorDigest(Path::Alternating), core.Value());
}

}  // namespace
