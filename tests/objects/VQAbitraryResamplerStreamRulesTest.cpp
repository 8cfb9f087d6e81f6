// The stream rules the README gives the resampler's users, each figure
// checked here through the object's DoBlock: the shortest blocks accepted
// (first and later) beside GetMinimumNofInputSamples(0); what a too-short
// last block costs and the two ways round it; and how the output depends on
// the block lengths at ratios whose step is not exact in single precision.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

constexpr LONG kMaxBlock = 8192;

ComPtr<IVQAbitraryResampler> Configured(LONG in, LONG out) {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  EXPECT_EQ(r->Initialize(in, out, kMaxBlock), S_OK);
  return r;
}

// One block through DoBlock: its HRESULT, and its outputs appended.
HRESULT Feed(IVQAbitraryResampler* r, const float* samples, int n, std::vector<float>* out) {
  TestArray block(std::vector<float>(samples, samples + n));
  Result result;
  const HRESULT hr = r->DoBlock(block.ByValue(), result.Put());
  if (SUCCEEDED(hr) && out) {
    const std::vector<float> got = result.Samples();
    out->insert(out->end(), got.begin(), got.end());
  }
  return hr;
}

HRESULT Flush(IVQAbitraryResampler* r, std::vector<float>* out) {
  return Feed(r, nullptr, 0, out);
}

// A whole stream in blocks of `block` (the last one shorter) and the flush;
// empty when a block is refused.
std::vector<float> Stream(LONG in, LONG out, const std::vector<float>& x, int block) {
  ComPtr<IVQAbitraryResampler> r = Configured(in, out);
  std::vector<float> y;
  for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - at));
    if (FAILED(Feed(r.Get(), x.data() + at, n, &y))) return {};
  }
  if (FAILED(Flush(r.Get(), &y))) return {};
  return y;
}

struct MinimumCase {
  LONG in, out;
  LONG minimumQuery;  // GetMinimumNofInputSamples(0)
  int first;          // the shortest first block accepted
  int later;          // the shortest later block accepted (after a first block of 4096)
};

// The README's table.
const MinimumCase kMinimums[] = {
    {44100, 48000, 125, 62, 50}, {48000, 44100, 125, 62, 50}, {22050, 48000, 88, 56, 50},
    {96000, 48000, 74, 74, 61},  {8000, 48000, 69, 53, 50},   {48000, 8000, 443, 443, 243},
};

TEST(StreamRules, ShortestBlocksBesideTheMinimumQuery) {
  const std::vector<float> x = RandomBlock(kMaxBlock, 3);
  for (const MinimumCase& c : kMinimums) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
    LONG query = 0;
    ComPtr<IVQAbitraryResampler> probe = Configured(c.in, c.out);
    ASSERT_EQ(probe->GetMinimumNofInputSamples(0, &query), S_OK);
    EXPECT_EQ(query, c.minimumQuery);
    for (int first : {c.first - 1, c.first, static_cast<int>(query)}) {
      ComPtr<IVQAbitraryResampler> r = Configured(c.in, c.out);
      EXPECT_EQ(Feed(r.Get(), x.data(), first, nullptr), first < c.first ? E_FAIL : S_OK)
          << "first block of " << first;
    }
    for (int later : {c.later - 1, c.later, static_cast<int>(query)}) {
      ComPtr<IVQAbitraryResampler> r = Configured(c.in, c.out);
      ASSERT_EQ(Feed(r.Get(), x.data(), 4096, nullptr), S_OK);
      EXPECT_EQ(Feed(r.Get(), x.data(), later, nullptr), later < c.later ? E_FAIL : S_OK)
          << "later block of " << later;
    }
  }
}

// Every block of at least GetMinimumNofInputSamples(0) samples is accepted,
// first or later, whatever came before.
TEST(StreamRules, BlocksOfTheQueriedMinimumAreAlwaysAccepted) {
  const std::vector<float> x = RandomBlock(kMaxBlock, 5);
  for (const MinimumCase& c : kMinimums) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
    ComPtr<IVQAbitraryResampler> r = Configured(c.in, c.out);
    const int q = static_cast<int>(c.minimumQuery);
    for (int n : {q, q + 1, q + 7, 4097, q, q + 2, 1000, q}) {
      EXPECT_EQ(Feed(r.Get(), x.data(), n, nullptr), S_OK) << n;
    }
  }
}

// 10,007 samples at 44100 -> 48000 in blocks of 1000: the last block of 7 is
// refused and restarts the stream, the flush after it is refused too, and
// the outputs the stream still owed are lost.
TEST(StreamRules, ATooShortLastBlockLosesTheEndOfTheStream) {
  const std::vector<float> x = RandomBlock(10007, 11);
  const std::vector<float> whole = Stream(44100, 48000, x, 4096);
  ASSERT_EQ(whole.size(), 10961u);
  ComPtr<IVQAbitraryResampler> r = Configured(44100, 48000);
  std::vector<float> y;
  for (int at = 0; at < 10000; at += 1000) ASSERT_EQ(Feed(r.Get(), x.data() + at, 1000, &y), S_OK);
  EXPECT_EQ(Feed(r.Get(), x.data() + 10000, 7, &y), E_FAIL);
  EXPECT_EQ(Flush(r.Get(), &y), E_FAIL);
  EXPECT_EQ(whole.size() - y.size(), 144u) << "outputs lost";
}

// The two ways round it. Holding the last full block back and joining the
// short rest to it: the stream has the length of any other blocking.
// Padding the rest with zeros to GetMinimumNofInputSamples(0): the zeros are
// the start of the flush's, so the outputs are the same, with
// ceil or floor of P x out / in more at the end for P zeros; the outputs that
// stand for instants before the end of the data are the first
// ceil((F - T0) x out / in), T0 being the input instant output 0 stands for.
struct RecipeCase {
  LONG in, out;
  double startInstant;  // T0
  bool exactStep;       // the output does not depend on the blocking
};
const RecipeCase kRecipes[] = {
    {44100, 48000, 30.675, false},
    {48000, 44100, 30.265306, false},
    {96000, 48000, 36.0, true},
    {44100, 88200, 27.0, true},
};

TEST(StreamRules, HoldBackAndJoinOrPadAndTrim) {
  constexpr int F = 10007;
  const std::vector<float> x = RandomBlock(F, 13);
  for (const RecipeCase& c : kRecipes) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
    const std::vector<float> reference = Stream(c.in, c.out, x, 4096);
    ASSERT_FALSE(reference.empty());

    // Join: nine blocks of 1000, then 1007.
    ComPtr<IVQAbitraryResampler> joined = Configured(c.in, c.out);
    std::vector<float> j;
    for (int at = 0; at < 9000; at += 1000) ASSERT_EQ(Feed(joined.Get(), &x[at], 1000, &j), S_OK);
    ASSERT_EQ(Feed(joined.Get(), &x[9000], 1007, &j), S_OK);
    ASSERT_EQ(Flush(joined.Get(), &j), S_OK);
    EXPECT_EQ(j.size(), reference.size());

    // Pad: ten blocks of 1000, then the 7 samples padded to the minimum.
    ComPtr<IVQAbitraryResampler> padded = Configured(c.in, c.out);
    LONG minimum = 0;
    ASSERT_EQ(padded->GetMinimumNofInputSamples(0, &minimum), S_OK);
    std::vector<float> p;
    for (int at = 0; at < 10000; at += 1000) ASSERT_EQ(Feed(padded.Get(), &x[at], 1000, &p), S_OK);
    std::vector<float> last(x.begin() + 10000, x.end());
    last.resize(static_cast<size_t>(minimum), 0.0f);
    ASSERT_EQ(Feed(padded.Get(), last.data(), minimum, &p), S_OK);
    ASSERT_EQ(Flush(padded.Get(), &p), S_OK);
    const double extra = static_cast<double>(minimum - 7) * c.out / c.in;
    const size_t added = p.size() - reference.size();
    EXPECT_TRUE(added == static_cast<size_t>(std::ceil(extra)) ||
                added == static_cast<size_t>(std::floor(extra)))
        << added << " outputs for " << extra;

    const size_t inside = static_cast<size_t>(std::ceil((F - c.startInstant) * c.out / c.in));
    EXPECT_LT(inside, reference.size());
    if (c.exactStep) {
      EXPECT_EQ(Bits(j), Bits(reference));
      EXPECT_EQ(Bits(p.data(), reference.size()), Bits(reference));
    }
  }
}

// Output m of a block is read at position m x step + carry from the block's
// first sample, in single precision: the longer the block, the coarser the
// positions near its end, so at a ratio whose step is not exact the output
// depends on the blocking. 3 s of uniform noise in [-1, 1].
TEST(StreamRules, OutputDependsOnTheBlockingUnlessTheStepIsExact) {
  struct Case {
    LONG in, out;
    size_t outputs, equal;
  } const cases[] = {
      {44100, 48000, 144069, 7498},
      {96000, 48000, 144001, 144001},
      {44100, 88200, 264665, 264665},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
    const std::vector<float> x = RandomBlock(3 * c.in, 7);
    const std::vector<float> a = Stream(c.in, c.out, x, 1000), b = Stream(c.in, c.out, x, 4096);
    ASSERT_EQ(a.size(), c.outputs);
    ASSERT_EQ(b.size(), c.outputs);
    size_t equal = 0;
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) {
      equal += std::memcmp(&a[i], &b[i], 4) == 0;
      largest = std::max(largest, std::fabs(a[i] - b[i]));
    }
    EXPECT_EQ(equal, c.equal);
    if (c.equal != c.outputs) {
      EXPECT_GT(largest, 0.0018f);
      EXPECT_LT(largest, 0.0019f);
    }
  }
}

}  // namespace
