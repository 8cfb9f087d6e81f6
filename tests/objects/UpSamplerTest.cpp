// The up-sampler through its function table: output counts, refused blocks
// that leave the stream as it was, the growing buffer, and counts that would
// overflow it.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <vector>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

float* const kUnset = reinterpret_cast<float*>(static_cast<uintptr_t>(0x10));

struct Block {
  HRESULT hr;
  LONG count;
  float* buffer;
  std::vector<uint32_t> bits;
};

Block Native(IUpSampler* u, const std::vector<float>& x) {
  Block b{E_UNEXPECTED, -7, kUnset, {}};
  b.hr =
      u->_DoBlock(static_cast<LONG>(x.size()), const_cast<float*>(x.data()), &b.count, &b.buffer);
  if (SUCCEEDED(b.hr) && b.count > 0) b.bits = Bits(b.buffer, b.count);
  return b;
}

Block Automation(IUpSampler* u, const std::vector<float>& x) {
  TestArray in(x);
  Result out;
  Block b{u->DoBlock(in.ByValue(), out.Put()), 0, nullptr, {}};
  if (FAILED(b.hr)) {
    EXPECT_EQ(out.Type(), VT_EMPTY);
    return b;
  }
  EXPECT_EQ(out.LowerBound(), 1);
  b.bits = Bits(out.Samples());
  b.count = static_cast<LONG>(b.bits.size());
  return b;
}

ComPtr<IUpSampler> Ready() {
  ComPtr<IUpSampler> u = NewUpSampler();
  EXPECT_EQ(u->Initialize(), S_OK);
  return u;
}

using UpSamplerTest = ObjectTest;

TEST_F(UpSamplerTest, BeforeInitialize) {
  ComPtr<IUpSampler> u = NewUpSampler();
  LONG v = 0;
  EXPECT_EQ(u->GetMinimumNofInputSamples(&v), S_OK);
  EXPECT_EQ(v, -3);
  EXPECT_EQ(u->GetMinimumNofInputSamples(nullptr), E_INVALIDARG);
  const std::vector<float> x = SmoothNoise(100, 1);
  EXPECT_EQ(Automation(u.Get(), x).hr, E_FAIL);
  const Block b = Native(u.Get(), x);
  EXPECT_EQ(b.hr, E_FAIL);
  EXPECT_EQ(b.count, -7) << "a refused block wrote the count";
  EXPECT_EQ(b.buffer, kUnset) << "a refused block wrote the pointer";
  // The first block accepted after Initialize is a stream's first.
  ASSERT_EQ(u->Initialize(), S_OK);
  EXPECT_EQ(u->GetMinimumNofInputSamples(&v), S_OK);
  EXPECT_EQ(v, 49);
  EXPECT_EQ(Native(u.Get(), x).count, 150);
}

TEST_F(UpSamplerTest, OutputCounts) {
  // Outputs per block: 2 (n - 25) for a stream's first, 2n after; 49 samples
  // or fewer are refused and leave the stream as it was.
  struct Step {
    int n;
    HRESULT hr;
    LONG count;
  };
  const std::vector<Step> steps[] = {
      {{49, E_FAIL, 0}, {50, S_OK, 50}, {100, S_OK, 200}, {49, E_FAIL, 0}, {60, S_OK, 120}},
      {{0, E_FAIL, 0}, {1, E_FAIL, 0}, {75, S_OK, 100}, {0, E_FAIL, 0}, {50, S_OK, 100}},
      {{1000, S_OK, 1950}, {3000, S_OK, 6000}, {51, S_OK, 102}},
  };
  for (bool arrays : {false, true}) {
    for (const auto& list : steps) {
      ComPtr<IUpSampler> u = Ready();
      ComPtr<IUpSampler> reference = Ready();
      int seed = 0;
      for (const Step& s : list) {
        SCOPED_TRACE(testing::Message() << (arrays ? "DoBlock " : "_DoBlock ") << s.n);
        const std::vector<float> x = SmoothNoise(s.n, ++seed);
        const Block b = arrays ? Automation(u.Get(), x) : Native(u.Get(), x);
        EXPECT_EQ(b.hr, s.hr);
        if (s.hr != S_OK) continue;
        EXPECT_EQ(b.count, s.count);
        // A refused block changed nothing: the reference never saw it.
        EXPECT_EQ(b.bits, Native(reference.Get(), x).bits);
      }
    }
  }
}

TEST_F(UpSamplerTest, InitializeStartsANewStream) {
  ComPtr<IUpSampler> u = Ready();
  const std::vector<float> x = SmoothNoise(100, 2);
  const std::vector<uint32_t> first =
      Native(u.Get(), std::vector<float>(x.begin(), x.begin() + 50)).bits;
  EXPECT_EQ(first.size(), 50u);
  EXPECT_EQ(Native(u.Get(), x).count, 200);
  ASSERT_EQ(u->Initialize(), S_OK);
  EXPECT_EQ(Native(u.Get(), std::vector<float>(x.begin(), x.begin() + 50)).bits, first);
}

TEST_F(UpSamplerTest, BufferFollowsTheBlocks) {
  ComPtr<IUpSampler> u = Ready();
  const Block b100 = Native(u.Get(), SmoothNoise(100, 3));
  ASSERT_EQ(b100.hr, S_OK);
  EXPECT_EQ(Native(u.Get(), SmoothNoise(60, 4)).buffer, b100.buffer);
  EXPECT_EQ(Automation(u.Get(), SmoothNoise(100, 5)).hr, S_OK);
  EXPECT_EQ(Native(u.Get(), SmoothNoise(90, 6)).buffer, b100.buffer);
  // A refused block does not grow the buffer... nor move it.
  EXPECT_EQ(Native(u.Get(), SmoothNoise(10, 7)).hr, E_FAIL);
  EXPECT_EQ(Native(u.Get(), SmoothNoise(100, 8)).buffer, b100.buffer);
  const Block b5000 = Native(u.Get(), SmoothNoise(5000, 9));
  ASSERT_EQ(b5000.hr, S_OK);
  EXPECT_EQ(b5000.count, 10000);
  EXPECT_EQ(Native(u.Get(), SmoothNoise(4000, 10)).buffer, b5000.buffer);
}

// A host may feed the buffer an earlier block handed out back in as the next
// block; when that block needs a larger buffer, the old one is still read
// from, so it must live until the block is done. The buffer is large enough
// for the heap to give its pages back when it is freed, so that a read of it
// then faults.
TEST_F(UpSamplerTest, ItsOwnOutputBufferAsInputWhileItGrows) {
  ComPtr<IUpSampler> u = Ready();
  ComPtr<IUpSampler> twin = Ready();
  const std::vector<float> x = SmoothNoise(1 << 17, 21);
  const Block first = Native(u.Get(), x);
  ASSERT_EQ(Native(twin.Get(), x).bits, first.bits);
  ASSERT_EQ(first.count, 2 * ((1 << 17) - 25));
  const std::vector<float> copy(first.buffer, first.buffer + first.count);
  LONG count = 0;
  float* out = nullptr;
  ASSERT_EQ(u->_DoBlock(first.count, first.buffer, &count, &out), S_OK);
  EXPECT_NE(out, first.buffer);
  const Block expected = Native(twin.Get(), copy);
  ASSERT_EQ(count, expected.count);
  EXPECT_EQ(Bits(out, count), expected.bits);
}

TEST_F(UpSamplerTest, CountsThatOverflowAreRefused) {
  ComPtr<IUpSampler> u = Ready();
  ComPtr<IUpSampler> reference = Ready();
  const std::vector<float> x = SmoothNoise(200, 11);
  ASSERT_EQ(Native(u.Get(), x).hr, S_OK);
  ASSERT_EQ(Native(reference.Get(), x).hr, S_OK);
  // The data pointer is never read: 2n does not fit 32 bits.
  float one = 1.0f;
  for (LONG n : {LONG(0x40000000), LONG(0x7fffffff), LONG(0x40000001)}) {
    LONG count = -7;
    float* out = nullptr;
    EXPECT_EQ(u->_DoBlock(n, &one, &count, &out), E_FAIL) << n;
    EXPECT_EQ(count, -7);
  }
  const std::vector<float> y = SmoothNoise(80, 12);
  EXPECT_EQ(Native(u.Get(), y).bits, Native(reference.Get(), y).bits);
}

TEST_F(UpSamplerTest, NullPointersProcessNothing) {
  ComPtr<IUpSampler> u = Ready();
  ComPtr<IUpSampler> reference = Ready();
  const std::vector<float> x = SmoothNoise(100, 13);
  LONG count = -7;
  float* out = nullptr;
  EXPECT_EQ(u->_DoBlock(100, const_cast<float*>(x.data()), nullptr, &out), E_POINTER);
  EXPECT_EQ(u->_DoBlock(100, const_cast<float*>(x.data()), &count, nullptr), E_POINTER);
  EXPECT_EQ(u->_DoBlock(100, nullptr, &count, &out), E_POINTER);
  EXPECT_EQ(Native(u.Get(), x).bits, Native(reference.Get(), x).bits);
}

}  // namespace
