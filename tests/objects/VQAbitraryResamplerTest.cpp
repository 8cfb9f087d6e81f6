// The resampler through its function table: configuration, count queries,
// refused blocks, the flush, the buffer _DoBlock hands out, and the state a
// failed call leaves.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <vector>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

// One call's outcome. The samples are held as bit patterns in a vector of their own, so they stay
// comparable for exact equality after a later call writes to the object's buffer again.
struct Block {
  HRESULT hr;
  std::vector<uint32_t> bits;
};

// Sends one block through _DoBlock. An empty vector goes in as count 0 with a null pointer, which
// is how the tests ask for the flush. A refused block also returns S_OK here, so callers tell it
// by the empty bits, not by hr. pOut receives the buffer address whether or not there was output.
Block Native(IVQAbitraryResampler* r, const std::vector<float>& x, float** pOut = nullptr) {
  LONG n = -1;
  // Starts as a non-null address that is no sample buffer, so a test expecting null or a
  // particular buffer fails if the call leaves the pointer unwritten.
  float* out = reinterpret_cast<float*>(&n);
  const HRESULT hr = r->_DoBlock(static_cast<LONG>(x.size()),
                                 x.empty() ? nullptr : const_cast<float*>(x.data()), &n, &out);
  if (pOut) *pOut = out;
  return {hr, n > 0 ? Bits(out, n) : std::vector<uint32_t>{}};
}

// Sends the same block through DoBlock, where a refusal is a failed HRESULT and the result must
// stay VT_EMPTY. A success must give an array whose lower bound is 1, even if it holds no samples.
Block Automation(IVQAbitraryResampler* r, const std::vector<float>& x) {
  TestArray in(x);
  Result out;
  const HRESULT hr = r->DoBlock(in.ByValue(), out.Put());
  if (FAILED(hr)) {
    EXPECT_EQ(out.Type(), VT_EMPTY);
    return {hr, {}};
  }
  EXPECT_EQ(out.LowerBound(), 1);
  return {hr, Bits(out.Samples())};
}

// Uses EXPECT_EQ because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one.
ComPtr<IVQAbitraryResampler> Configured(LONG in, LONG out, LONG maxBlock) {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  EXPECT_EQ(r->Initialize(in, out, maxBlock), S_OK);
  return r;
}

// The output of a fresh stream's first block, to tell whether earlier calls
// left any state behind.
std::vector<uint32_t> FirstBlockOf(LONG in, LONG out, LONG maxBlock, const std::vector<float>& x) {
  ComPtr<IVQAbitraryResampler> r = Configured(in, out, maxBlock);
  return Native(r.Get(), x).bits;
}

using VQAbitraryResamplerTest = ObjectTest;

TEST_F(VQAbitraryResamplerTest, BeforeInitialize) {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  LONG v = 0;
  EXPECT_EQ(r->GetMinimumNofInputSamples(100, &v), S_OK);
  EXPECT_EQ(v, -3);
  EXPECT_EQ(r->GetMaximumNofOutputSamples(100, &v), S_OK);
  EXPECT_EQ(v, -3);
  // The query methods and Reset report an unconfigured object as -3 in the out value while the
  // HRESULT stays S_OK, so both have to be checked.
  EXPECT_EQ(r->Reset(&v), S_OK);
  EXPECT_EQ(v, -3);
  const std::vector<float> x = SmoothNoise(200, 1);
  EXPECT_EQ(Automation(r.Get(), x).hr, E_FAIL);
  float* out = nullptr;
  const Block b = Native(r.Get(), x, &out);
  EXPECT_EQ(b.hr, S_OK);
  EXPECT_TRUE(b.bits.empty());
  // Before the first Initialize there is no buffer to hand out, so the pointer is overwritten with
  // null.
  EXPECT_EQ(out, nullptr);
}

TEST_F(VQAbitraryResamplerTest, Configurations) {
  struct Case {
    LONG in, out, maxBlock;
    HRESULT hr;
    LONG shortest, most;  // GetMinimumNofInputSamples(0), GetMaximumNofOutputSamples(maxBlock)
  };
  // In the last two columns -99 means the exact value is not compared, just that it is positive.
  // The shortest first block at 48000 -> 32000 is 74 samples, so a largest block of 50 is refused
  // and one of exactly 74 is accepted.
  const Case cases[] = {
      {0, 44100, 1024, E_FAIL, -3, -3},      {44100, 0, 1024, E_FAIL, -3, -3},
      {-44100, 48000, 1024, E_FAIL, -3, -3}, {48000, 32000, 50, E_FAIL, -3, -3},
      {48000, 32000, 0, E_FAIL, -3, -3},     {48000, 32000, -1, E_FAIL, -3, -3},
      {48000, 32000, 1024, S_OK, 74, 684},   {48000, 32000, 74, S_OK, 74, -99},
      {44100, 48000, 1024, S_OK, -99, -99},  {8000, 48000, 700, S_OK, -99, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " max " << c.maxBlock);
    ComPtr<IVQAbitraryResampler> r = NewResampler();
    EXPECT_EQ(r->Initialize(c.in, c.out, c.maxBlock), c.hr);
    // The starting values match no expected result: 7 is neither 0 nor -3, and 0 is neither -3 nor
    // positive. An out value left unwritten therefore fails the checks.
    LONG shortest = 0, most = 0, reset = 7;
    EXPECT_EQ(r->GetMinimumNofInputSamples(0, &shortest), S_OK);
    EXPECT_EQ(r->GetMaximumNofOutputSamples(c.maxBlock, &most), S_OK);
    EXPECT_EQ(r->Reset(&reset), S_OK);
    if (c.hr != S_OK) {
      EXPECT_EQ(shortest, -3);
      EXPECT_EQ(reset, -3);
      continue;
    }
    EXPECT_EQ(reset, 0);
    if (c.shortest != -99) {
      EXPECT_EQ(shortest, c.shortest);
    }
    if (c.most != -99) {
      EXPECT_EQ(most, c.most);
    }
    EXPECT_GT(shortest, 0);
    EXPECT_GT(most, 0);
    LONG v = 0;
    // A negative count on a configured object gives -5, distinct from the -3 of an unconfigured
    // one.
    EXPECT_EQ(r->GetMinimumNofInputSamples(-1, &v), S_OK);
    EXPECT_EQ(v, -5);
    EXPECT_EQ(r->GetMaximumNofOutputSamples(-1, &v), S_OK);
    EXPECT_LT(v, 0);
  }
}

TEST_F(VQAbitraryResamplerTest, NullOutPointersProcessNothing) {
  const std::vector<float> x = SmoothNoise(300, 2);
  const std::vector<uint32_t> fresh = FirstBlockOf(44100, 48000, 1024, x);
  ComPtr<IVQAbitraryResampler> r = Configured(44100, 48000, 1024);
  EXPECT_EQ(r->GetMinimumNofInputSamples(10, nullptr), E_POINTER);
  EXPECT_EQ(r->GetMaximumNofOutputSamples(10, nullptr), E_POINTER);
  EXPECT_EQ(r->Reset(nullptr), E_POINTER);
  // Both outputs start non-zero to show that a call with one null out-pointer still clears the
  // other: the pointer becomes null, the count 0.
  LONG n = 5;
  float* out = reinterpret_cast<float*>(&n);
  EXPECT_EQ(r->_DoBlock(300, const_cast<float*>(x.data()), nullptr, &out), E_POINTER);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(r->_DoBlock(300, const_cast<float*>(x.data()), &n, nullptr), E_POINTER);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Native(r.Get(), x).bits, fresh) << "a call with a null out-pointer processed the block";
}

// Each refused block is followed by x, whose output must equal that of a fresh object's first
// block. The sizes sit just outside the limits: 73 is one below the shortest first block of 74,
// and 401 one above the largest block of 400.
TEST_F(VQAbitraryResamplerTest, RefusedBlocksResetTheStream) {
  const std::vector<float> x = SmoothNoise(400, 3);
  const std::vector<uint32_t> fresh = FirstBlockOf(48000, 32000, 400, x);
  struct Refusal {
    const char* name;
    std::vector<float> block;
  };
  const Refusal refusals[] = {
      {"first block shorter than the shortest", SmoothNoise(73, 4)},
      {"block longer than the largest", SmoothNoise(401, 5)},
      {"flush before any block", {}},
  };
  for (bool automation : {false, true}) {
    for (const Refusal& f : refusals) {
      SCOPED_TRACE(testing::Message() << f.name << (automation ? " (DoBlock)" : " (_DoBlock)"));
      ComPtr<IVQAbitraryResampler> r = Configured(48000, 32000, 400);
      float* before = nullptr;
      // The other two refusals apply at the start of a stream; once a block has been accepted, an
      // empty one is a valid flush. That branch therefore runs x to learn the buffer address and
      // then calls Reset to get back to the start.
      if (f.block.size() > 400) {
        // A longer block is refused in the middle of a stream too.
        ASSERT_EQ(Native(r.Get(), x, &before).hr, S_OK);
      } else {
        Native(r.Get(), {}, &before);  // the flush is refused (S_OK, nothing)
        Native(r.Get(), x, &before);
        LONG reset = 1;
        ASSERT_EQ(r->Reset(&reset), S_OK);
        ASSERT_EQ(reset, 0);
      }
      if (automation) {
        EXPECT_EQ(Automation(r.Get(), f.block).hr, E_FAIL);
      } else {
        // _DoBlock reports the refusal as S_OK with no samples, and still hands out the buffer
        // address it gave before.
        float* out = nullptr;
        const Block b = Native(r.Get(), f.block, &out);
        EXPECT_EQ(b.hr, S_OK);
        EXPECT_TRUE(b.bits.empty());
        EXPECT_EQ(out, before) << "the buffer moved";
      }
      // The engine has reset itself: the next block starts a new stream.
      EXPECT_EQ(Native(r.Get(), x).bits, fresh);
    }
  }
}

// One object goes through a good configuration, five refused ones in a row and a good one again.
// After each refusal both block methods must refuse x, although its 1000 samples fitted the first
// configuration.
TEST_F(VQAbitraryResamplerTest, FailedInitializeRefusesBlocksUntilOneSucceeds) {
  const std::vector<float> x = SmoothNoise(1000, 6);
  ComPtr<IVQAbitraryResampler> r = Configured(8000, 48000, 1000);
  float* bigBuffer = nullptr;
  ASSERT_FALSE(Native(r.Get(), x, &bigBuffer).bits.empty());
  // A refused configuration must not leave blocks running into a buffer
  // sized for the earlier one, Reset included.
  struct Bad {
    LONG in, out, maxBlock;
  };
  for (const Bad& bad : {Bad{48000, 32000, 50}, Bad{0, 8000, 1000}, Bad{48000, 8000, 0},
                         Bad{48000, -8000, 1000}, Bad{44100, 48000, 10}}) {
    SCOPED_TRACE(testing::Message() << bad.in << " -> " << bad.out << " max " << bad.maxBlock);
    EXPECT_EQ(r->Initialize(bad.in, bad.out, bad.maxBlock), E_FAIL);
    LONG v = 0;
    // Reset is called before the blocks to show that it does not bring the earlier configuration
    // back to life.
    EXPECT_EQ(r->Reset(&v), S_OK);
    EXPECT_EQ(Automation(r.Get(), x).hr, E_FAIL);
    const Block b = Native(r.Get(), x);
    EXPECT_EQ(b.hr, S_OK);
    EXPECT_TRUE(b.bits.empty());
  }
  EXPECT_EQ(r->Initialize(48000, 32000, 1000), S_OK);
  EXPECT_EQ(Native(r.Get(), x).bits, FirstBlockOf(48000, 32000, 1000, x));
}

TEST_F(VQAbitraryResamplerTest, BufferAddressIsStable) {
  ComPtr<IVQAbitraryResampler> r = Configured(44100, 48000, 1024);
  const std::vector<float> x = SmoothNoise(20000, 7);
  float* first = nullptr;
  ASSERT_EQ(Native(r.Get(), std::vector<float>(x.begin(), x.begin() + 1024), &first).hr, S_OK);
  ASSERT_NE(first, nullptr);
  // Index of the next unused sample. The loop takes 2341 samples through _DoBlock and 2500 through
  // DoBlock, ending at 5865, well inside the 20000 generated.
  size_t at = 1024;
  for (int size : {1, 1024, 17, 999, 300}) {
    float* out = nullptr;
    Native(r.Get(), std::vector<float>(x.begin() + at, x.begin() + at + size), &out);
    EXPECT_EQ(out, first) << size;
    at += size;
    // DoBlock calls come between the _DoBlock calls because they must not move the buffer that
    // _DoBlock hands out.
    EXPECT_EQ(Automation(r.Get(), std::vector<float>(x.begin() + at, x.begin() + at + 500)).hr,
              S_OK);
    at += 500;
  }
  LONG v = 1;
  ASSERT_EQ(r->Reset(&v), S_OK);
  EXPECT_EQ(v, 0);
  float* afterReset = nullptr;
  const Block b = Native(r.Get(), std::vector<float>(x.begin(), x.begin() + 1024), &afterReset);
  EXPECT_EQ(afterReset, first) << "Reset replaced the buffer";
  // Reset restarts the stream: the same output as a fresh object.
  EXPECT_EQ(b.bits,
            FirstBlockOf(44100, 48000, 1024, std::vector<float>(x.begin(), x.begin() + 1024)));
  float* flushed = nullptr;
  const Block tail = Native(r.Get(), {}, &flushed);
  EXPECT_EQ(flushed, first);
  EXPECT_FALSE(tail.bits.empty());
}

// Two objects get the same three full blocks, one through each method, and must agree bit for bit
// up to and including the flush. The tail may not exceed the count reported for a largest block.
// With a largest block of 74 at 48000 -> 32000, the first block is also the shortest one accepted.
TEST_F(VQAbitraryResamplerTest, FlushReturnsTheTailAndFitsTheBuffer) {
  struct Case {
    LONG in, out, maxBlock;
  };
  const Case cases[] = {{44100, 48000, 1024}, {8000, 48000, 100}, {48000, 8000, 1024},
                        {22050, 96000, 256},  {48000, 32000, 74}, {44100, 44100, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " max " << c.maxBlock);
    ComPtr<IVQAbitraryResampler> viaTable = Configured(c.in, c.out, c.maxBlock);
    ComPtr<IVQAbitraryResampler> viaArrays = Configured(c.in, c.out, c.maxBlock);
    LONG capacity = 0;
    ASSERT_EQ(viaTable->GetMaximumNofOutputSamples(c.maxBlock, &capacity), S_OK);
    const std::vector<float> x = SmoothNoise(3 * c.maxBlock, 8);
    for (int b = 0; b < 3; ++b) {
      const std::vector<float> block(x.begin() + b * c.maxBlock, x.begin() + (b + 1) * c.maxBlock);
      EXPECT_EQ(Native(viaTable.Get(), block).bits, Automation(viaArrays.Get(), block).bits);
    }
    // An empty array through DoBlock is the flush.
    const Block tail = Native(viaTable.Get(), {});
    EXPECT_EQ(tail.hr, S_OK);
    EXPECT_FALSE(tail.bits.empty());
    EXPECT_LE(static_cast<LONG>(tail.bits.size()), capacity);
    EXPECT_EQ(Automation(viaArrays.Get(), {}).bits, tail.bits);
    // A flush ends the stream: a second one is refused.
    EXPECT_EQ(Automation(viaArrays.Get(), {}).hr, E_FAIL);
  }
}

// An accepted block with no output must be distinguishable from a refused one: DoBlock returns
// S_OK and a float array without elements, where a refusal leaves VT_EMPTY.
TEST_F(VQAbitraryResamplerTest, BlockWithoutOutputGivesAnEmptyArray) {
  // At 16000 -> 11025 the shortest first block primes the stream and
  // completes no output.
  ComPtr<IVQAbitraryResampler> r = Configured(16000, 11025, 1024);
  LONG shortest = 0;
  // Passing 0 asks for the shortest first block, so the test does not depend on a fixed length.
  ASSERT_EQ(r->GetMinimumNofInputSamples(0, &shortest), S_OK);
  TestArray in(SmoothNoise(shortest, 9));
  Result out;
  ASSERT_EQ(r->DoBlock(in.ByValue(), out.Put()), S_OK);
  ASSERT_EQ(out.Type(), VT_ARRAY | VT_R4);
  EXPECT_EQ(out.LowerBound(), 1);
  EXPECT_TRUE(out.Samples().empty());
}

// Alternates the two methods on one object, starting with _DoBlock, and compares the joined output
// with an object that uses _DoBlock throughout. A difference would mean that the methods do not
// share one stream state.
TEST_F(VQAbitraryResamplerTest, MethodsMixInOneStream) {
  const std::vector<float> x = SmoothNoise(6000, 10);
  // The sizes add up to 5900 of the 6000 samples, and none exceeds the configured largest block of
  // 1024.
  const int sizes[] = {1024, 100, 150, 700, 1024, 333, 900, 512, 1000, 157};
  ComPtr<IVQAbitraryResampler> mixed = Configured(44100, 22050, 1024);
  ComPtr<IVQAbitraryResampler> native = Configured(44100, 22050, 1024);
  std::vector<uint32_t> a, b;
  size_t at = 0;
  bool useArrays = false;
  for (int size : sizes) {
    const std::vector<float> block(x.begin() + at, x.begin() + at + size);
    at += size;
    const Block m = useArrays ? Automation(mixed.Get(), block) : Native(mixed.Get(), block);
    const Block n = Native(native.Get(), block);
    ASSERT_EQ(m.hr, S_OK);
    a.insert(a.end(), m.bits.begin(), m.bits.end());
    b.insert(b.end(), n.bits.begin(), n.bits.end());
    useArrays = !useArrays;
  }
  EXPECT_EQ(a, b);
  // Two empty outputs would also compare equal. At half the rate 5900 samples give roughly 2950,
  // less what the stream still holds back, so more than 2500 shows that the blocks were really
  // processed.
  EXPECT_GT(a.size(), 2500u);
}

}  // namespace
