// Block FIR filtering: results against a double-precision model of the delay-line
// and multi-rate conventions, call-split invariance, identical bits on every
// kernel path, refusals and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "Digest.h"
#include "nsp.h"
#include "nspDispatch.h"

namespace {

// One iteration takes one input and gives one output in Single, takes two inputs in Down2, and
// gives two outputs in Up2. The counts passed to nspsbFir are iterations, so buffer offsets are
// scaled by InPer and OutPer.
enum class Mode { Single, Down2, Up2 };

int InPer(Mode m) {
  return m == Mode::Down2 ? 2 : 1;
}
int OutPer(Mode m) {
  return m == Mode::Up2 ? 2 : 1;
}
// Samples a delay line holds for n taps. With 49 taps that is 48 for Single, 49 for Down2 and 25
// for Up2, where only every other tap meets an input.
int HistoryLen(Mode m, int n) {
  return m == Mode::Single ? n - 1 : m == Mode::Down2 ? n : (n + 1) / 2;
}

// Builds a state with no initial delay line, so callers load one with nspsFirSetDlyl before
// filtering. The four integers after the null are up factor, up phase, down factor and down phase.
// The phase of 1 matches the slot choice in Reference.
int Init(Mode m, const std::vector<float>& taps, NSPFirState* st) {
  const int n = static_cast<int>(taps.size());
  switch (m) {
    case Mode::Single: return nspsFirInit(taps.data(), n, nullptr, st);
    case Mode::Down2: return nspsFirInitMr(taps.data(), n, nullptr, 1, 0, 2, 1, st);
    case Mode::Up2:
    default: return nspsFirInitMr(taps.data(), n, nullptr, 2, 1, 1, 0, st);
  }
}

// x holds the history (HistoryLen samples, oldest first) followed by the stream.
double Reference(Mode m, const std::vector<float>& h, const std::vector<float>& x, int hist,
                 int j) {
  // Accumulates in double so the model's own rounding is negligible beside the float tolerance it
  // is compared with.
  double acc = 0.0;
  for (int k = 0; k < static_cast<int>(h.size()); ++k) {
    long idx;  // stream index; negative reaches into the history
    if (m == Mode::Single) {
      idx = j - k;
    } else if (m == Mode::Down2) {
      // The newest tap lines up with the second sample of pair j: output 3 starts at input 7 and
      // walks back from there.
      idx = 2L * j + 1 - k;
    } else {
      const long s = static_cast<long>(j) - k;  // upsampled index: odd slots hold the inputs
      // Even slots are the zeros inserted by upsampling and add nothing. Comparing with 0 also
      // works for negative s, since -3 % 2 is -1 in C++.
      if (s % 2 == 0) continue;
      idx = (s - 1) / 2;
      // Negative slots map into the history: s = -1 gives -1, the newest history sample, and s =
      // -3 gives -2.
      if (s < 0) idx = -((-s + 1) / 2);
    }
    // Keeps hist + idx from going below zero, which would read before the start of x.
    if (idx < -hist) continue;
    acc += static_cast<double>(h[k]) * x[hist + idx];
  }
  return acc;
}

// The same seed repeats the same values within one build, but the standard leaves the
// distribution's algorithm to the library. The tests using it therefore compare results within a
// run, not with stored digests.
std::vector<float> RandomVector(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& s : v) s = dist(gen);
  return v;
}

// The stage filters: the 61-tap Kaiser lowpass and the 49-tap set with two zero taps.
std::vector<float> LowpassTaps(double cutoff) {
  // Designed and windowed in place in double, and narrowed to float only at the end. The order
  // matters: the window multiplies taps that the design call has already written.
  double t[61];
  nspdFirLowpass(cutoff, t, 61, 0, 1);
  nspdWinKaiser(t, 61, static_cast<double>(7.9f / 30.0f));
  return std::vector<float>(t, t + 61);
}

std::vector<float> HalfbandLikeTaps(float gain) {
  // 47 symmetric taps centred on tap 25, behind two exact zeros.
  std::vector<float> h(49, 0.0f);
  // j = -23 lands on h[2] and j = 23 on h[48], which leaves h[0] and h[1] at zero.
  for (int j = -23; j <= 23; ++j) {
    const double x = 0.478515625 * j;
    // A windowed sinc. At j = 0 the quotient would be 0 / 0, so its limit, 0.478515625, is used
    // instead.
    const double v =
        j == 0 ? 0.478515625 : std::sin(3.14159265358979323846 * x) / (3.14159265358979323846 * j);
    // Raised-cosine window: 1.0 at the centre, falling to about 0.084 at j = 23 and j = -23.
    const double w = 0.54 + 0.46 * std::cos(3.14159265358979323846 * j / 24.0);
    // The gain is applied after rounding to float, so a gain of 2 gives exactly twice the taps of
    // a gain of 1.
    h[25 + j] = static_cast<float>(v * w) * gain;
  }
  return h;
}

// Tap sets that differ in the properties a kernel could exploit or trip over: symmetry, odd or
// even length, zero taps at the ends or inside, and a length shorter than a vector register.
enum class Shape {
  Lowpass61,
  Fixed49,
  Fixed49Doubled,
  Random61,
  Symmetric34,
  InteriorZero33,
  Short3
};

std::vector<float> MakeTaps(Shape s) {
  switch (s) {
    case Shape::Lowpass61: return LowpassTaps(0.366);
    case Shape::Fixed49: return HalfbandLikeTaps(1.0f);
    case Shape::Fixed49Doubled: return HalfbandLikeTaps(2.0f);
    case Shape::Random61: return RandomVector(61, 11);
    case Shape::Symmetric34: {
      std::vector<float> h = RandomVector(34, 12);
      // Mirrors the first half onto the second: h[33] = h[0] up to h[17] = h[16]. With an even
      // length there is no unpaired centre tap.
      for (int i = 0; i < 17; ++i) h[33 - i] = h[i];
      return h;
    }
    case Shape::InteriorZero33: {
      std::vector<float> h = RandomVector(33, 13);
      // Mirrors around h[16], which stays unpaired because the length is odd.
      for (int i = 0; i < 16; ++i) h[32 - i] = h[i];
      // 5 and 27 add up to 32, so the two zeros form a mirrored pair and the set stays symmetric.
      h[5] = h[27] = 0.0f;
      h[0] = h[32] = 0.0f;
      return h;
    }
    case Shape::Short3:
    default: return {0.25f, 0.5f, -0.125f};
  }
}

// The name becomes part of the generated test name, so Google Test needs it unique among the cases
// and free of spaces and punctuation.
struct FirCase {
  const char* name;
  Mode mode;
  Shape shape;
};

// Google Test finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const FirCase& c, std::ostream* os) {
  *os << c.name;
}

// Every tap shape below the first three rows runs in all three modes. The first three pair each
// stage filter with its own mode, and the interpolator gets doubled taps because half of its
// upsampled inputs are zero.
const FirCase kCases[] = {
    {"Lowpass61", Mode::Single, Shape::Lowpass61},
    {"Decimate49", Mode::Down2, Shape::Fixed49},
    {"Interpolate49", Mode::Up2, Shape::Fixed49Doubled},
    {"SingleRandom61", Mode::Single, Shape::Random61},
    {"DecimateRandom61", Mode::Down2, Shape::Random61},
    {"InterpolateRandom61", Mode::Up2, Shape::Random61},
    {"SingleSymmetricEven34", Mode::Single, Shape::Symmetric34},
    {"DecimateSymmetricEven34", Mode::Down2, Shape::Symmetric34},
    {"InterpolateSymmetricEven34", Mode::Up2, Shape::Symmetric34},
    {"SingleInteriorZero33", Mode::Single, Shape::InteriorZero33},
    {"DecimateInteriorZero33", Mode::Down2, Shape::InteriorZero33},
    {"InterpolateInteriorZero33", Mode::Up2, Shape::InteriorZero33},
    {"SingleShort3", Mode::Single, Shape::Short3},
    {"DecimateShort3", Mode::Down2, Shape::Short3},
    {"InterpolateShort3", Mode::Up2, Shape::Short3},
};

// Irregular call sizes: short calls, calls that end mid-register, and long calls
// that take the transposed and the chunked paths with a tail.
const int kSplits[] = {1, 2, 3, 17, 100, 333, 1024, 7, 511, 2500, 64, 777, 5};
// Must stay equal to the sum of kSplits, here 5344. RunCase sizes its output from it, so a split
// list adding up to more would write past the end.
constexpr int kTotalIters = 1 + 2 + 3 + 17 + 100 + 333 + 1024 + 7 + 511 + 2500 + 64 + 777 + 5;

// Runs the case over the irregular splits (or one call) after loading the history.
std::vector<float> RunCase(const FirCase& c, const std::vector<float>& x, bool split) {
  // The kernel path is whatever the caller has forced or dispatch has chosen; nothing here changes
  // it. x must hold the history plus kTotalIters iterations of input.
  const std::vector<float> h = MakeTaps(c.shape);
  NSPFirState st{};
  EXPECT_EQ(Init(c.mode, h, &st), NSP_StsOk);
  // Takes the first hist samples of x as the past, so the stream proper starts at x + hist in both
  // branches below.
  nspsFirSetDlyl(x.data(), &st);
  const int hist = HistoryLen(c.mode, static_cast<int>(h.size()));
  // Random input in [-1, 1) with these taps does not plausibly produce -99, so an output the
  // filter skipped shows up as a mismatch.
  std::vector<float> y(static_cast<std::size_t>(kTotalIters) * OutPer(c.mode), -99.0f);
  if (split) {
    int pos = 0;
    for (int s : kSplits) {
      nspsbFir(&st, x.data() + hist + pos * InPer(c.mode), y.data() + pos * OutPer(c.mode), s);
      nspsbFir(&st, x.data(), y.data(), 0);  // a count of 0 does nothing
      pos += s;
    }
  } else {
    nspsbFir(&st, x.data() + hist, y.data(), kTotalIters);
  }
  nspFirFree(&st);
  return y;
}

class NspFir : public ::testing::TestWithParam<FirCase> {
 protected:
  // Runs even when a fatal assertion ends the test early, so a forced path does not leak into the
  // next test.
  void TearDown() override { nspClearForcedPath(); }
};

// Forces no path, so it checks the kernel that dispatch picks on this machine. The other paths are
// tied to the model through the bit comparisons with the scalar path further down.
TEST_P(NspFir, MatchesDoublePrecisionModel) {
  const FirCase& c = GetParam();
  const std::vector<float> h = MakeTaps(c.shape);
  const int hist = HistoryLen(c.mode, static_cast<int>(h.size()));
  const std::vector<float> x = RandomVector(hist + kTotalIters * InPer(c.mode), 5);
  const std::vector<float> y = RunCase(c, x, true);
  double absSum = 0.0;
  for (float v : h) absSum += std::fabs(v);
  // Inputs lie within 1 in magnitude, so no output exceeds the sum of absolute taps, and the
  // allowed error scales with it. For the three short taps the sum is 0.875 and the tolerance
  // 8.75e-7.
  const double tol = 1e-6 * absSum;
  for (int j = 0; j < kTotalIters * OutPer(c.mode); ++j) {
    ASSERT_NEAR(y[j], Reference(c.mode, h, x, hist, j), tol) << "output " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NspFir, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FirCase>& i) { return i.param.name; });

class NspFirPath : public ::testing::TestWithParam<std::tuple<FirCase, NspPath>> {
 protected:
  void TearDown() override { nspClearForcedPath(); }
};

TEST_P(NspFirPath, GivesScalarBitsWhateverTheSplit) {
  const FirCase& c = std::get<0>(GetParam());
  const NspPath path = std::get<1>(GetParam());
  if (!nspPathSupported(path))
    GTEST_SKIP() << nspPathName(path) << " not supported on this machine";
  const std::vector<float> h = MakeTaps(c.shape);
  const int hist = HistoryLen(c.mode, static_cast<int>(h.size()));
  const std::vector<float> x = RandomVector(hist + kTotalIters * InPer(c.mode), 6);
  nspForcePath(NspPath::Scalar);
  // One unsplit scalar call is the reference, so a mismatch below comes from the path, the
  // splitting or both.
  const std::vector<float> ref = RunCase(c, x, false);
  nspForcePath(path);
  // Without this check a force request that had no effect would compare one path with itself and
  // pass.
  ASSERT_EQ(nspActivePath(), path);
  for (bool split : {false, true}) {
    const std::vector<float> y = RunCase(c, x, split);
    // Compares bits rather than values, so even 0.0 against -0.0 counts as a difference.
    ASSERT_EQ(std::memcmp(y.data(), ref.data(), y.size() * sizeof(float)), 0)
        << (split ? "split" : "whole");
  }
}

// Every call length that ends inside a register, on every path, one call after
// another through one state (so the delay line also moves within its buffer at
// many positions), against one scalar call over the whole stream. Each call reads
// its own exactly sized input and writes in front of a guard that must stay
// untouched.
TEST_P(NspFirPath, EveryCallLengthGivesScalarBits) {
  const FirCase& c = std::get<0>(GetParam());
  const NspPath path = std::get<1>(GetParam());
  if (!nspPathSupported(path))
    GTEST_SKIP() << nspPathName(path) << " not supported on this machine";
  std::vector<int> counts;
  // 1 to 40 covers every remainder for registers of 4, 8 and 16 floats. The longer counts sit
  // mostly just beside powers of two. Together they make 8493 iterations.
  for (int n = 1; n <= 40; ++n) counts.push_back(n);
  for (int n : {63, 255, 257, 1023, 1025, 2049, 3001}) counts.push_back(n);
  int total = 0;
  for (int n : counts) total += n;
  const std::vector<float> h = MakeTaps(c.shape);
  const int hist = HistoryLen(c.mode, static_cast<int>(h.size()));
  const std::vector<float> x = RandomVector(hist + total * InPer(c.mode), 7);

  nspForcePath(NspPath::Scalar);
  NSPFirState ref{};
  ASSERT_EQ(Init(c.mode, h, &ref), NSP_StsOk);
  nspsFirSetDlyl(x.data(), &ref);
  std::vector<float> expect(static_cast<std::size_t>(total) * OutPer(c.mode));
  nspsbFir(&ref, x.data() + hist, expect.data(), total);
  // The scalar state is released before the path changes, so no state is used under a path other
  // than the one it was built under.
  nspFirFree(&ref);

  nspForcePath(path);
  NSPFirState st{};
  ASSERT_EQ(Init(c.mode, h, &st), NSP_StsOk);
  nspsFirSetDlyl(x.data(), &st);
  // 40 floats are 160 bytes, so a stray store of one or even two full 64-byte registers past the
  // outputs still lands inside the buffer and is seen.
  constexpr int kGuard = 40;
  constexpr float kSentinel = -12345.0f;
  int pos = 0;
  for (int n : counts) {
    const float* from = x.data() + hist + static_cast<std::size_t>(pos) * InPer(c.mode);
    const std::vector<float> in(from, from + static_cast<std::size_t>(n) * InPer(c.mode));
    const std::size_t outLen = static_cast<std::size_t>(n) * OutPer(c.mode);
    std::vector<float> out(outLen + kGuard, kSentinel);
    nspsbFir(&st, in.data(), out.data(), n);
    for (std::size_t g = outLen; g < out.size(); ++g)
      ASSERT_EQ(out[g], kSentinel) << "written past the outputs of a call of " << n;
    ASSERT_EQ(
        std::memcmp(out.data(), expect.data() + static_cast<std::size_t>(pos) * OutPer(c.mode),
                    outLen * sizeof(float)),
        0)
        << "call of " << n << " at iteration " << pos;
    pos += n;
  }
  nspFirFree(&st);
}

// A call over two joined runs gives the outputs of one call over their
// concatenation, wherever the join falls: at a register or chunk boundary, inside
// a pair (down 2), with an empty run on either side. Each joined call is checked
// against a scalar stream through its own state, so the delay line runs on too.
TEST_P(NspFirPath, JoinedRunsGiveTheBitsOfOneRun) {
  const FirCase& c = std::get<0>(GetParam());
  const NspPath path = std::get<1>(GetParam());
  if (!nspPathSupported(path))
    GTEST_SKIP() << nspPathName(path) << " not supported on this machine";
  const int per = InPer(c.mode);
  struct Join {
    int lenA, lenB;  // samples
  };
  // Lengths are in samples, and each pair adds up to an even number so that it is a whole number
  // of iterations in every mode. With down 2, 1 + 255 gives 128 iterations and the join splits the
  // first pair.
  const Join joins[] = {{1, 2 * 127 + 1},     {24 * per, 232 * per}, {231 * per + 1, 25 * per - 1},
                        {0, 64 * per},        {48 * per, 0},         {1, 1},
                        {2047, 2 * 1024 + 1}, {13, 3000 * per - 13}, {2, 2}};
  int total = 0;
  for (const Join& j : joins) total += j.lenA + j.lenB;
  const std::vector<float> h = MakeTaps(c.shape);
  const int hist = HistoryLen(c.mode, static_cast<int>(h.size()));
  const std::vector<float> x = RandomVector(hist + total, 8);
  const int outPerIter = OutPer(c.mode);

  nspForcePath(NspPath::Scalar);
  NSPFirState ref{};
  ASSERT_EQ(Init(c.mode, h, &ref), NSP_StsOk);
  nspsFirSetDlyl(x.data(), &ref);
  std::vector<float> expect(static_cast<std::size_t>(total / per) * outPerIter);
  nspsbFir(&ref, x.data() + hist, expect.data(), total / per);
  nspFirFree(&ref);

  nspForcePath(path);
  NSPFirState st{};
  ASSERT_EQ(Init(c.mode, h, &st), NSP_StsOk);
  nspsFirSetDlyl(x.data(), &st);
  constexpr int kGuard = 40;
  constexpr float kSentinel = -12345.0f;
  int pos = 0;  // samples consumed
  for (const Join& j : joins) {
    // Guards the table: an odd total with down 2 would be refused by the call, and pos / per would
    // no longer point at the matching outputs.
    ASSERT_EQ((j.lenA + j.lenB) % per, 0);
    // Each run in its own exactly sized buffer, so reading past either is caught.
    const float* from = x.data() + hist + pos;
    const std::vector<float> a(from, from + j.lenA);
    const std::vector<float> b(from + j.lenA, from + j.lenA + j.lenB);
    const std::size_t outLen = static_cast<std::size_t>((j.lenA + j.lenB) / per) * outPerIter;
    std::vector<float> out(outLen + kGuard, kSentinel);
    // An empty run is passed as null with length 0, which must be accepted. Null with a nonzero
    // length is a refusal, tested separately.
    nspsbFirJoined(&st, a.empty() ? nullptr : a.data(), j.lenA, b.empty() ? nullptr : b.data(),
                   j.lenB, out.data());
    for (std::size_t g = outLen; g < out.size(); ++g)
      ASSERT_EQ(out[g], kSentinel) << "written past the outputs of " << j.lenA << " + " << j.lenB;
    ASSERT_EQ(
        std::memcmp(out.data(), expect.data() + static_cast<std::size_t>(pos / per) * outPerIter,
                    outLen * sizeof(float)),
        0)
        << "join " << j.lenA << " + " << j.lenB << " at sample " << pos;
    pos += j.lenA + j.lenB;
  }
  nspFirFree(&st);
}

// Lengths that are not a whole number of iterations, negative lengths and missing
// runs do nothing: no output, and the delay line is where it was.
TEST(NspFirJoined, RefusesBadLengthsWithoutSideEffects) {
  const std::vector<float> h = HalfbandLikeTaps(1.0f);
  const std::vector<float> x = RandomVector(200, 9);
  for (Mode m : {Mode::Single, Mode::Down2, Mode::Up2}) {
    NSPFirState a{}, b{};
    ASSERT_EQ(Init(m, h, &a), NSP_StsOk);
    ASSERT_EQ(Init(m, h, &b), NSP_StsOk);
    // Both states start from the same line, but only a receives the bad calls. Equal outputs
    // afterwards show that those calls left its delay line alone.
    nspsFirSetDlyl(x.data(), &a);
    nspsFirSetDlyl(x.data(), &b);
    std::vector<float> out(400, 7.0f);
    struct Bad {
      const float* pa;
      int lenA;
      const float* pb;
      int lenB;
    };
    // Lengths -2 and 4 add up to 2, a whole number of iterations in every mode, so a check on the
    // sum alone would let the negative length through.
    std::vector<Bad> bad = {{x.data(), -2, x.data(), 4},
                            {x.data(), 4, x.data(), -1},
                            {nullptr, 4, x.data(), 4},
                            {x.data(), 4, nullptr, 2},
                            {x.data(), 0, x.data(), 0}};
    // 3 + 4 = 7 samples is half a pair short with down 2, but a valid call in the other modes, so
    // it is added only here.
    if (m == Mode::Down2) bad.push_back({x.data(), 3, x.data(), 4});
    for (const Bad& c : bad) nspsbFirJoined(&a, c.pa, c.lenA, c.pb, c.lenB, out.data());
    nspsbFirJoined(&a, x.data(), 4, x.data(), 4, nullptr);
    for (float v : out) ASSERT_EQ(v, 7.0f);
    // 50 iterations write at most 100 floats. The rest stays zero in both vectors, so comparing
    // all 200 is sound. With down 2 the input read is 100 samples, which ends exactly at the end
    // of x.
    std::vector<float> ya(200), yb(200);
    nspsbFir(&a, x.data() + 100, ya.data(), 50);
    nspsbFir(&b, x.data() + 100, yb.data(), 50);
    EXPECT_EQ(std::memcmp(ya.data(), yb.data(), ya.size() * sizeof(float)), 0);
    nspFirFree(&a);
    nspFirFree(&b);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NspFirPath,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(NspPath::Scalar, NspPath::Sse2,
                                                              NspPath::Avx2, NspPath::Avx512)),
                         [](const ::testing::TestParamInfo<std::tuple<FirCase, NspPath>>& i) {
                           return std::string(std::get<0>(i.param).name) + "_" +
                                  nspPathName(std::get<1>(i.param));
                         });

// The filtered bits are the same on every platform and path: a digest of the three
// stage filters' outputs over an irregularly split stream, with taps from our own
// design and samples from raw generator bits (no library-defined distributions).
TEST(NspFirDigest, SameBitsOnEveryPlatform) {
  // The standard fixes the output sequence of mt19937 for a given seed, unlike that of the
  // distributions.
  std::mt19937 gen(2024);
  std::vector<float> x(3 * kTotalIters);
  // The top 24 bits fit a float exactly, and so do the scaling and the subtraction: 0 becomes -1,
  // 8388608 becomes 0 and 16777215 becomes 1 - 2^-23.
  for (float& v : x) v = static_cast<float>(gen() >> 8) * (2.0f / 16777216.0f) - 1.0f;
  double d61[61];
  nspdFirLowpass(0.366, d61, 61, 0, 1);
  nspdWinKaiser(d61, 61, static_cast<double>(7.9f / 30.0f));
  double d47[47];
  nspdFirLowpass(0.2392578125, d47, 47, 0, 1);
  nspdWinKaiser(d47, 47, 8.98 / 23.0);
  std::vector<float> h61(d61, d61 + 61);
  std::vector<float> h49(49, 0.0f);
  std::vector<float> h49x2(49, 0.0f);
  for (int k = 0; k < 47; ++k) {
    // Shifts the 47 designed taps behind two zeros, the same layout HalfbandLikeTaps builds.
    // Doubling on the next line is exact in float.
    h49[k + 2] = static_cast<float>(d47[k]);
    h49x2[k + 2] = 2.0f * h49[k + 2];
  }
  std::uint64_t hash = vqtest::kFnvBasis;
  // Scalar has to come first: its digest replaces hash, and each later path is compared with it.
  for (NspPath p : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    if (!nspPathSupported(p)) continue;
    nspForcePath(p);
    std::uint64_t pathHash = vqtest::kFnvBasis;
    const struct {
      Mode mode;
      const std::vector<float>* taps;
    } filters[] = {{Mode::Single, &h61}, {Mode::Down2, &h49}, {Mode::Up2, &h49x2}};
    for (const auto& f : filters) {
      NSPFirState st{};
      ASSERT_EQ(Init(f.mode, *f.taps, &st), NSP_StsOk);
      nspsFirSetDlyl(x.data(), &st);
      const float* in = x.data() + HistoryLen(f.mode, static_cast<int>(f.taps->size()));
      // Sized for the interpolator's two outputs per iteration. Only the part up to out is hashed,
      // so the unused tail in the other modes does not matter.
      std::vector<float> y(2 * static_cast<std::size_t>(kTotalIters));
      float* out = y.data();
      for (int n : kSplits) {
        nspsbFir(&st, in, out, n);
        in += n * InPer(f.mode);
        out += n * OutPer(f.mode);
      }
      nspFirFree(&st);
      // One digest chains through the three filters, so changing their order changes the expected
      // constant as well.
      pathHash = vqtest::Fnv1a(pathHash, y.data(),
                               sizeof(float) * static_cast<std::size_t>(out - y.data()));
    }
    if (p == NspPath::Scalar) hash = pathHash;
    EXPECT_EQ(pathHash, hash) << nspPathName(p);
  }
  // A plain TEST has no fixture to undo the forced path, so it is cleared by hand.
  nspClearForcedPath();
  EXPECT_EQ(hash, 0x931fb35f4870253bull) << std::hex << hash;
}

// Multi-rate phases on impulses: the decimator keeps the second sample of each pair,
// the interpolator puts each input in the second slot of its pair.
TEST(NspFirConventions, PhasesOnImpulses) {
  const std::vector<float> h = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  // Serves as the silent delay line for the first two blocks and as the input of the third.
  const float zeros[8] = {};
  {
    NSPFirState st{};
    ASSERT_EQ(Init(Mode::Down2, h, &st), NSP_StsOk);
    nspsFirSetDlyl(zeros, &st);
    const float x[8] = {0, 1, 0, 0, 0, 0, 0, 0};  // impulse at input 1
    float y[4];
    nspsbFir(&st, x, y, 4);
    // y[j] = h[2j + 1 - 1] = h[2j]
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_EQ(y[1], 3.0f);
    EXPECT_EQ(y[2], 5.0f);
    EXPECT_EQ(y[3], 0.0f);
    nspFirFree(&st);
  }
  {
    NSPFirState st{};
    ASSERT_EQ(Init(Mode::Up2, h, &st), NSP_StsOk);
    nspsFirSetDlyl(zeros, &st);
    // Output i is h[i - 1], so the taps appear in order from output 1, after a leading zero.
    const float x[4] = {1, 0, 0, 0};  // lands on upsampled slot 1
    float y[8];
    nspsbFir(&st, x, y, 4);
    const float expect[8] = {0, 1, 2, 3, 4, 5, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(y[i], expect[i]) << i;
    nspFirFree(&st);
  }
  {
    // The last history sample is the one right before the next input.
    NSPFirState st{};
    ASSERT_EQ(Init(Mode::Single, h, &st), NSP_StsOk);
    // The 1 sits at stream index -1, so y[j] = h[j + 1] and the first tap does not appear.
    const float dly[4] = {0, 0, 0, 1};
    nspsFirSetDlyl(dly, &st);
    float y[4];
    nspsbFir(&st, zeros, y, 4);
    const float expect[4] = {2, 3, 4, 5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(y[i], expect[i]) << i;
    nspFirFree(&st);
  }
}

// Loading a delay line mid-stream starts over from it, wherever the previous
// calls left the history: the result matches a fresh state given the same line.
TEST(NspFirDelayLine, ReloadMidStreamMatchesFreshState) {
  // The three stage filters, one per mode, since each mode has its own history length and step.
  const struct {
    Mode mode;
    Shape shape;
  } filters[] = {{Mode::Single, Shape::Lowpass61},
                 {Mode::Down2, Shape::Fixed49},
                 {Mode::Up2, Shape::Fixed49Doubled}};
  for (NspPath p : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    if (!nspPathSupported(p)) continue;
    nspForcePath(p);
    for (const auto& f : filters) {
      const std::vector<float> h = MakeTaps(f.shape);
      const int hist = HistoryLen(f.mode, static_cast<int>(h.size()));
      const std::vector<float> first = RandomVector(2000 * InPer(f.mode), 21);
      const std::vector<float> line = RandomVector(hist, 22);
      const std::vector<float> block = RandomVector(100 * InPer(f.mode), 23);
      // Outputs before the reload are thrown away, and each call overwrites the buffer from its
      // start.
      std::vector<float> scratch(2000 * OutPer(f.mode));
      std::vector<float> reloaded(100 * OutPer(f.mode));
      std::vector<float> fresh(100 * OutPer(f.mode));
      // Stops after 13, 13 + 700 and 13 + 700 + 1287 iterations.
      for (int stop : {13, 713, 2000}) {
        NSPFirState st{};
        ASSERT_EQ(Init(f.mode, h, &st), NSP_StsOk);
        nspsFirSetDlyl(first.data(), &st);
        int done = 0;
        for (int n : {13, 700, 1287}) {
          // For a stop of 713 this runs the calls of 13 and 700 and leaves before 1287, so the
          // history sits at a different place in each round.
          if (done >= stop) break;
          nspsbFir(&st, first.data() + done * InPer(f.mode), scratch.data(), n);
          done += n;
        }
        nspsFirSetDlyl(line.data(), &st);
        nspsbFir(&st, block.data(), reloaded.data(), 100);
        nspFirFree(&st);

        NSPFirState st2{};
        ASSERT_EQ(Init(f.mode, h, &st2), NSP_StsOk);
        nspsFirSetDlyl(line.data(), &st2);
        nspsbFir(&st2, block.data(), fresh.data(), 100);
        nspFirFree(&st2);
        ASSERT_EQ(std::memcmp(reloaded.data(), fresh.data(), fresh.size() * sizeof(float)), 0)
            << nspPathName(p) << " mode " << static_cast<int>(f.mode) << " after " << stop;
      }
    }
  }
  nspClearForcedPath();
}

TEST(NspFirInit, InitialDelayLineValuesAreLoaded) {
  const std::vector<float> h = {1.0f, 10.0f, 100.0f};
  const float dly[2] = {3.0f, 7.0f};
  NSPFirState st{};
  ASSERT_EQ(nspsFirInit(h.data(), 3, dly, &st), NSP_StsOk);
  const float x[2] = {0.0f, 0.0f};
  float y[2];
  nspsbFir(&st, x, y, 2);
  // The delay line is given oldest first, so 7 is the newest: 10 * 7 + 100 * 3 = 370. One step
  // later only the third tap still reaches it, giving 700. These values are exact in float, so
  // equality is a fair test.
  EXPECT_EQ(y[0], 10.0f * 7.0f + 100.0f * 3.0f);
  EXPECT_EQ(y[1], 100.0f * 7.0f);
  nspFirFree(&st);
}

TEST(NspFirInit, RefusesUnsupportedArguments) {
  const std::vector<float> h(49, 0.01f);
  struct Bad {
    int up, upPhase, down, downPhase;
  };
  // Each row departs from the two accepted combinations, 1, 0, 2, 1 and 2, 1, 1, 0: the other
  // phase, a 1:1 ratio, both factors at once, or a factor of 3.
  const Bad bad[] = {{1, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 1, 0},
                     {2, 1, 2, 1}, {3, 1, 1, 0}, {1, 0, 3, 1}};
  const int live = nspLiveAllocations();
  for (const Bad& b : bad) {
    NSPFirState st{};
    EXPECT_LT(nspsFirInitMr(h.data(), 49, nullptr, b.up, b.upPhase, b.down, b.downPhase, &st), 0);
    EXPECT_EQ(st.plan, nullptr);
  }
  NSPFirState st{};
  EXPECT_LT(nspsFirInit(h.data(), 0, nullptr, &st), 0);
  EXPECT_LT(nspsFirInit(nullptr, 49, nullptr, &st), 0);
  EXPECT_LT(nspsFirInit(h.data(), 49, nullptr, nullptr), 0);
  EXPECT_EQ(st.plan, nullptr);
  // Taken after all refusals, so it catches memory that any of them allocated and kept.
  EXPECT_EQ(nspLiveAllocations(), live);
  // Calls on an empty state do nothing.
  float y[4] = {5, 5, 5, 5};
  nspsFirSetDlyl(h.data(), &st);
  nspsbFir(&st, h.data(), y, 4);
  nspFirFree(&st);
  EXPECT_EQ(y[0], 5.0f);
}

TEST(NspFirInit, AllocationFailureLeavesNothingBehind) {
  const std::vector<float> h = HalfbandLikeTaps(1.0f);
  for (Mode m : {Mode::Single, Mode::Down2, Mode::Up2}) {
    const int live = nspLiveAllocations();
    int failAt = 0;
    // Makes the first allocation fail, then the second, and so on until Init succeeds, so each
    // allocation Init makes has failed once.
    for (;; ++failAt) {
      NSPFirState st{};
      nspFailAllocationAfter(failAt);
      const int r = Init(m, h, &st);
      // Turns the injected failure off before anything else runs, so it reaches only Init.
      nspFailAllocationAfter(-1);
      if (r == NSP_StsOk) {
        nspFirFree(&st);
        break;
      }
      EXPECT_EQ(r, NSP_StsNoMem);
      EXPECT_EQ(st.plan, nullptr);
      EXPECT_EQ(nspLiveAllocations(), live) << "failing allocation " << failAt;
      // Ends the loop if Init keeps failing for some other reason.
      ASSERT_LT(failAt, 20);
    }
    // A success at 0 would mean that Init allocated nothing through the hook, and the loop would
    // have tested nothing.
    EXPECT_GT(failAt, 0);
    EXPECT_EQ(nspLiveAllocations(), live);
  }
}

TEST(NspMalloc, AlignedAndRefusesBadLengths) {
  const int live = nspLiveAllocations();
  for (int len : {1, 3, 61, 4096}) {
    float* p = nspsMalloc(len);
    ASSERT_NE(p, nullptr);
    // 64 bytes is the width of a 512-bit register, so aligned loads work on every path.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    for (int i = 0; i < len; ++i) p[i] = static_cast<float>(i);
    nspFree(p);
  }
  EXPECT_EQ(nspsMalloc(0), nullptr);
  EXPECT_EQ(nspsMalloc(-7), nullptr);
  nspFailAllocationAfter(0);
  EXPECT_EQ(nspsMalloc(16), nullptr);
  nspFree(nullptr);
  // The refused lengths, the injected failure and the release of null must leave the count where
  // it started.
  EXPECT_EQ(nspLiveAllocations(), live);
}

}  // namespace
