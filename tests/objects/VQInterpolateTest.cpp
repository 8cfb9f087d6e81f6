// The interpolator through its function table: positions in and out of
// reach, history carried between blocks, positions no window can serve, the
// buffer _DoBlock hands out and the checks of its arguments.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

struct Evaluation {
  HRESULT hr;
  LONG count;
  float* buffer;
  std::vector<float> values;
};

Evaluation Native(IVQInterpolate* p, const std::vector<float>& samples,
                  const std::vector<float>& positions) {
  Evaluation e{E_UNEXPECTED, -1, nullptr, {}};
  e.hr = p->_DoBlock(static_cast<LONG>(samples.size()), const_cast<float*>(samples.data()),
                     static_cast<LONG>(positions.size()), const_cast<float*>(positions.data()),
                     &e.count, &e.buffer);
  if (e.count > 0 && e.buffer) e.values.assign(e.buffer, e.buffer + e.count);
  return e;
}

std::vector<float> Automation(IVQInterpolate* p, const std::vector<float>& samples,
                              const std::vector<float>& positions) {
  TestArray s(samples), q(positions);
  Result out;
  EXPECT_EQ(p->DoBlock(s.ByValue(), q.ByValue(), out.Put()), S_OK);
  return out.Samples();
}

// A value at an integer position is that sample up to rounding.
void ExpectSample(float value, float sample) {
  EXPECT_NEAR(value, sample, 1e-5f * (1.0f + std::fabs(sample)));
}

using VQInterpolateTest = ObjectTest;

TEST_F(VQInterpolateTest, IntegerPositionsOfOneBlock) {
  const std::vector<float> a = RandomBlock(100, 1);
  ComPtr<IVQInterpolate> viaTable = NewInterpolator();
  ComPtr<IVQInterpolate> viaArrays = NewInterpolator();
  const Evaluation e = Native(viaTable.Get(), a, Ramp(100));
  EXPECT_EQ(e.hr, S_OK);
  ASSERT_EQ(e.count, 93);  // positions 0 to 92; 93 = n - 7 is out of reach
  const std::vector<float> all = Automation(viaArrays.Get(), a, Ramp(100));
  ASSERT_EQ(all.size(), 100u);
  for (int k = 0; k < 93; ++k) {
    ExpectSample(e.values[k], a[k]);
    EXPECT_EQ(Bits(&all[k], 1), Bits(&e.values[k], 1)) << k;
  }
  for (int k = 93; k < 100; ++k) EXPECT_EQ(Bits(&all[k], 1), Bits(std::vector<float>{0.0f})) << k;
}

TEST_F(VQInterpolateTest, HistoryCarriesTheEndOfABlock) {
  const std::vector<float> a = RandomBlock(100, 2);
  const std::vector<float> b = RandomBlock(40, 3);
  for (bool arrays : {false, true}) {
    SCOPED_TRACE(arrays ? "DoBlock" : "_DoBlock");
    ComPtr<IVQInterpolate> p = NewInterpolator();
    // A new object reads zeros before its first block.
    const Evaluation zero = Native(p.Get(), b, {-7.0f, -1.0f});
    ASSERT_EQ(zero.count, 2);
    for (float v : zero.values) EXPECT_NEAR(v, 0.0f, 1e-6f);
    // Position 93 is out of reach of A and stores A's last 13 samples.
    if (arrays) {
      Automation(p.Get(), a, {50.0f, 93.0f});
    } else {
      EXPECT_EQ(Native(p.Get(), a, {50.0f, 93.0f, 10.0f}).count, 1);
    }
    const Evaluation next = Native(p.Get(), b, {-1.0f, -6.5f, -7.0f, -6.0f, 0.0f});
    ASSERT_EQ(next.count, 5);
    ExpectSample(next.values[0], a[99]);
    EXPECT_GT(next.values[1], std::fmin(a[93], a[94]) - 0.05f);
    EXPECT_LT(next.values[1], std::fmax(a[93], a[94]) + 0.05f);
    ExpectSample(next.values[2], a[93]);
    ExpectSample(next.values[3], a[94]);
    ExpectSample(next.values[4], b[0]);
    // The same values as one joined block would give.
    std::vector<float> joined(a);
    joined.insert(joined.end(), b.begin(), b.end());
    ComPtr<IVQInterpolate> whole = NewInterpolator();
    const Evaluation ref = Native(whole.Get(), joined, {99.0f, 93.5f, 93.0f, 94.0f, 100.0f});
    ASSERT_EQ(ref.count, 5);
    EXPECT_EQ(Bits(next.values), Bits(ref.values));
  }
}

TEST_F(VQInterpolateTest, OutOfReachWithinOneDoBlock) {
  // An out-of-reach position stores the block's tail, which a later
  // negative position of the same call then reads.
  const std::vector<float> a = RandomBlock(100, 4);
  ComPtr<IVQInterpolate> p = NewInterpolator();
  const std::vector<float> r = Automation(p.Get(), a, {-1.0f, 200.0f, -1.0f, -13.0f / 2.0f});
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(r[0], 0.0f, 1e-6f);
  EXPECT_EQ(r[1], 0.0f);
  ExpectSample(r[2], a[99]);
  EXPECT_NE(r[3], 0.0f);
}

TEST_F(VQInterpolateTest, PositionsNoWindowCanServe) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float position;
    bool storesTail;  // the block's tail goes into history
  };
  const Case cases[] = {
      {"just below -7", -7.0001f, false},
      {"-8", -8.0f, false},
      {"-1e30", -1e30f, false},
      {"minus infinity", -inf, false},
      {"n - 7", 33.0f, true},
      {"2^31", 2147483648.0f, true},
      {"1e30", 1e30f, true},
      {"infinity", inf, true},
      {"NaN", nan, true},
      {"-2^31 - 2^8", -2147483904.0f, false},
  };
  const std::vector<float> a = RandomBlock(100, 5);
  const std::vector<float> b = RandomBlock(40, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool arrays : {false, true}) {
      ComPtr<IVQInterpolate> p = NewInterpolator();
      ASSERT_EQ(Native(p.Get(), a, {93.0f}).count, 0);  // history: A's tail
      if (arrays) {
        const std::vector<float> r = Automation(p.Get(), b, {c.position, 1.0f});
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], 0.0f);
        ExpectSample(r[1], b[1]);
      } else {
        const Evaluation e = Native(p.Get(), b, {c.position, 1.0f});
        EXPECT_EQ(e.hr, S_OK);
        EXPECT_EQ(e.count, 0);
      }
      // Position -1 on the next block reads the newest sample history holds.
      const Evaluation e = Native(p.Get(), RandomBlock(30, 7), {-1.0f});
      ASSERT_EQ(e.count, 1);
      ExpectSample(e.values[0], c.storesTail ? b[39] : a[99]);
    }
  }
}

TEST_F(VQInterpolateTest, ShortBlockKeepsTheNewestSamples) {
  const std::vector<float> a = RandomBlock(100, 8);
  const std::vector<float> s = RandomBlock(5, 9);
  ComPtr<IVQInterpolate> p = NewInterpolator();
  ASSERT_EQ(Native(p.Get(), a, {93.0f}).count, 0);
  // Every position is out of reach of 5 samples; history becomes the stream's
  // newest 13: A[92..99] then S[0..4].
  ASSERT_EQ(Native(p.Get(), s, {0.0f}).count, 0);
  const Evaluation e = Native(p.Get(), RandomBlock(30, 10), {-1.0f, -5.0f, -6.0f, -7.0f});
  ASSERT_EQ(e.count, 4);
  ExpectSample(e.values[0], s[4]);
  ExpectSample(e.values[1], s[0]);
  ExpectSample(e.values[2], a[99]);
  ExpectSample(e.values[3], a[98]);
  // An empty block leaves history as it was.
  ASSERT_EQ(Native(p.Get(), {}, {0.0f}).count, 0);
  const Evaluation again = Native(p.Get(), RandomBlock(30, 10), {-1.0f, -7.0f});
  ASSERT_EQ(again.count, 2);
  ExpectSample(again.values[0], s[4]);
  ExpectSample(again.values[1], a[98]);
}

TEST_F(VQInterpolateTest, BufferGrowsOnlyForMorePositions) {
  ComPtr<IVQInterpolate> p = NewInterpolator();
  const std::vector<float> x = RandomBlock(1000, 11);
  const Evaluation none = Native(p.Get(), x, {});
  EXPECT_EQ(none.hr, S_OK);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.buffer, nullptr);
  const Evaluation e100 = Native(p.Get(), x, Ramp(100, 10.0f, 0.5f));
  EXPECT_EQ(e100.count, 100);
  ASSERT_NE(e100.buffer, nullptr);
  const Evaluation e10 = Native(p.Get(), x, Ramp(10));
  EXPECT_EQ(e10.buffer, e100.buffer);
  // DoBlock neither uses nor replaces the buffer.
  EXPECT_EQ(Automation(p.Get(), x, Ramp(500)).size(), 500u);
  EXPECT_EQ(Native(p.Get(), x, Ramp(100)).buffer, e100.buffer);
  EXPECT_EQ(Native(p.Get(), x, {}).buffer, e100.buffer);
  const Evaluation e200 = Native(p.Get(), x, Ramp(200, 7.0f, 0.25f));
  EXPECT_EQ(e200.count, 200);
  EXPECT_NE(e200.buffer, nullptr);
  EXPECT_NE(e200.buffer, e100.buffer) << "200 positions written into a buffer of 100";
  EXPECT_EQ(Native(p.Get(), x, Ramp(150)).buffer, e200.buffer);
}

// A host may pass the buffer an earlier _DoBlock handed out back in: as the
// samples of a call that replaces it (the old buffer is read until the call is
// done), or as the positions of a call that writes over them in place (each
// position is read before its value is written). The buffers are large enough
// for the heap to give their pages back when they are freed, so that a read
// of a freed buffer faults.
TEST_F(VQInterpolateTest, ItsOwnOutputBufferAsInput) {
  constexpr int kFirst = 1 << 18, kGrown = 3 << 17;
  ComPtr<IVQInterpolate> p = NewInterpolator();
  ComPtr<IVQInterpolate> twin = NewInterpolator();
  const std::vector<float> x = RandomBlock(kFirst + 100, 14);
  const Evaluation first = Native(p.Get(), x, Ramp(kFirst, 10.0f));
  ASSERT_EQ(first.count, kFirst);
  ASSERT_EQ(Native(twin.Get(), x, Ramp(kFirst, 10.0f)).values, first.values);
  // Positions 0 to kGrown / 2, all in reach of the first call's values.
  const std::vector<float> positions = Ramp(kGrown, 0.0f, 0.5f);
  LONG count = 0;
  float* grown = nullptr;
  ASSERT_EQ(p->_DoBlock(first.count, first.buffer, kGrown, const_cast<float*>(positions.data()),
                        &count, &grown),
            S_OK);
  EXPECT_NE(grown, first.buffer);
  const Evaluation expected = Native(twin.Get(), first.values, positions);
  ASSERT_EQ(count, kGrown);
  ASSERT_EQ(expected.count, kGrown);
  EXPECT_EQ(Bits(grown, count), Bits(expected.values));

  // Those values, all within [-7, kFirst), as the positions of the next call.
  const std::vector<float> asPositions(grown, grown + count);
  float* same = nullptr;
  ASSERT_EQ(p->_DoBlock(static_cast<LONG>(x.size()), const_cast<float*>(x.data()), count, grown,
                        &count, &same),
            S_OK);
  EXPECT_EQ(same, grown);
  const Evaluation reference = Native(twin.Get(), x, asPositions);
  ASSERT_EQ(count, kGrown);
  ASSERT_EQ(reference.count, kGrown);
  EXPECT_EQ(Bits(same, count), Bits(reference.values));
}

TEST_F(VQInterpolateTest, ArgumentChecksComeFirst) {
  const std::vector<float> a = RandomBlock(100, 12);
  ComPtr<IVQInterpolate> p = NewInterpolator();
  ASSERT_EQ(Native(p.Get(), a, Ramp(20)).count, 20);  // makes the buffer
  std::vector<float> positions = {95.0f};             // would store A's tail
  LONG n = 9;
  float* out = reinterpret_cast<float*>(&n);
  struct Call {
    const char* name;
    LONG nIn;
    float* in;
    LONG nPos;
    float* pos;
    LONG* pn;
    float** pout;
    HRESULT hr;
  };
  float* data = const_cast<float*>(a.data());
  const Call calls[] = {
      {"null count", 100, data, 1, positions.data(), nullptr, &out, E_POINTER},
      {"null buffer pointer", 100, data, 1, positions.data(), &n, nullptr, E_POINTER},
      {"null samples", 100, nullptr, 1, positions.data(), &n, &out, E_POINTER},
      {"null positions", 100, data, 1, nullptr, &n, &out, E_POINTER},
      {"negative sample count", -1, data, 1, positions.data(), &n, &out, E_INVALIDARG},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    n = 9;
    out = reinterpret_cast<float*>(&n);
    EXPECT_EQ(p->_DoBlock(c.nIn, c.in, c.nPos, c.pos, c.pn, c.pout), c.hr);
    if (c.pn) {
      EXPECT_EQ(n, 0);
    }
    if (c.pout) {
      EXPECT_NE(out, reinterpret_cast<float*>(&n)) << "the buffer pointer was not set";
    }
  }
  // Null pointers are fine where the count is zero or less.
  EXPECT_EQ(p->_DoBlock(0, nullptr, 0, nullptr, &n, &out), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(p->_DoBlock(100, data, -5, nullptr, &n, &out), S_OK);
  EXPECT_EQ(n, 0);
  // None of them touched history: position -1 still reads zero.
  const Evaluation e = Native(p.Get(), RandomBlock(30, 13), {-1.0f});
  ASSERT_EQ(e.count, 1);
  EXPECT_NEAR(e.values[0], 0.0f, 1e-6f);
}

}  // namespace
