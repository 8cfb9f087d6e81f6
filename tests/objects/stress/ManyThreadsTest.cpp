// Many apartments at once: sixteen threads, each in its own single-threaded
// apartment with its own resampler, interpolator and up-sampler, convert at
// the same time, through the function table and through IDispatch; every
// output equals a run on one thread. Also threads asking for type information
// at once while the cache is empty: it is filled once and every name resolves.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "StressSupport.h"
#include "TypeLibRegistration.h"
#include "com/ModuleLock.h"

namespace {

using namespace vqstress;

// Lets a group of threads go at the same moment.
class CStartLine {
 public:
  explicit CStartLine(int count) : waiting(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex);
    if (--waiting == 0) {
      released.notify_all();
      return;
    }
    released.wait(lock, [this] { return waiting == 0; });
  }

 private:
  std::mutex mutex;
  std::condition_variable released;
  int waiting;
};

struct Rates {
  LONG in, out;
};
// One conversion per thread; the threads share configurations in pairs.
constexpr Rates kRates[] = {{44100, 48000}, {48000, 44100}, {8000, 48000},   {96000, 22050},
                            {48000, 32000}, {11025, 8000},  {192000, 44100}, {22050, 96000}};
constexpr LONG kLargestBlock = 1024;
constexpr size_t kSamples = 96000;

std::vector<size_t> BlockLengths(size_t total, uint32_t seed) {
  // Irregular, between the shortest first block any rate above needs and the largest.
  std::vector<size_t> lengths;
  uint32_t state = seed;
  size_t used = 0;
  while (used < total) {
    state = state * 1103515245u + 12345u;
    size_t n = 400 + (state >> 16) % (kLargestBlock - 400 + 1);
    const size_t left = total - used;
    // No block shorter than 400, the last one included.
    if (left <= kLargestBlock && left - (n < left ? n : left) < 400)
      n = left;
    else if (left - n < 400)
      n = left - 400;
    lengths.push_back(n);
    used += n;
  }
  return lengths;
}

// Everything one thread produces.
struct Outputs {
  std::vector<uint32_t> resampled, interpolated, upsampled;
  HRESULT failure = S_OK;
};

HRESULT DispatchBlock(IDispatch* object, VARIANT in, VARIANT* out) {
  return CallByName(object, L"DoBlock", {in}, out);
}

// The whole conversion of one thread, through the function table and, every
// third block, through IDispatch.
Outputs Convert(int index, const std::vector<float>& signal, CStartLine* start) {
  Outputs o;
  CApartment apartment;
  ComPtr<IVQAbitraryResampler> resampler = MakeResampler();
  ComPtr<IVQInterpolate> interpolator = MakeInterpolator();
  ComPtr<IUpSampler> upsampler = MakeUpSampler();
  const Rates rates = kRates[index % (sizeof kRates / sizeof kRates[0])];
  if (FAILED(apartment.Result()) || !resampler || !interpolator || !upsampler ||
      FAILED(resampler->Initialize(rates.in, rates.out, kLargestBlock)) ||
      FAILED(upsampler->Initialize())) {
    o.failure = E_FAIL;
  }
  const std::vector<size_t> lengths =
      BlockLengths(signal.size(), 1000u + static_cast<uint32_t>(index % 8));
  if (start) start->ArriveAndWait();
  if (FAILED(o.failure)) return o;

  const float step = 0.37f + 0.11f * static_cast<float>(index % 8);
  float position = 0.0f;
  size_t offset = 0;
  auto keep = [](std::vector<uint32_t>& into, const float* samples, size_t n) {
    const std::vector<uint32_t> bits = BitsOf(samples, n);
    into.insert(into.end(), bits.begin(), bits.end());
  };
  for (size_t b = 0; b < lengths.size(); ++b) {
    const size_t n = lengths[b];
    const float* block = signal.data() + offset;
    offset += n;
    const bool dispatch = b % 3 == 2;

    // Resampler and up-sampler: the variant path or the copy-free one.
    if (b % 2 == 0 || dispatch) {
      CVariant in, out, upOut;
      HoldArray(&in, SinglesArray(std::vector<float>(block, block + n)));
      HRESULT hr = dispatch ? DispatchBlock(resampler.Get(), in.Get(), &out)
                            : resampler->DoBlock(in.Get(), &out);
      const HRESULT up = dispatch ? DispatchBlock(upsampler.Get(), in.Get(), &upOut)
                                  : upsampler->DoBlock(in.Get(), &upOut);
      if (FAILED(hr) || FAILED(up)) o.failure = FAILED(hr) ? hr : up;
      const std::vector<float> r = SinglesOf(out.Get()), u = SinglesOf(upOut.Get());
      keep(o.resampled, r.data(), r.size());
      keep(o.upsampled, u.data(), u.size());
    } else {
      LONG count = 0;
      float* out = nullptr;
      resampler->_DoBlock(static_cast<LONG>(n), const_cast<float*>(block), &count, &out);
      keep(o.resampled, out, static_cast<size_t>(count));
      if (FAILED(
              upsampler->_DoBlock(static_cast<LONG>(n), const_cast<float*>(block), &count, &out)))
        o.failure = E_FAIL;
      keep(o.upsampled, out, static_cast<size_t>(count));
    }

    // Interpolator: ascending positions carried from block to block.
    std::vector<float> positions;
    for (float p = position; p < static_cast<float>(n) - 7.0f; p += step) positions.push_back(p);
    if (positions.empty()) continue;
    position = positions.back() + step - static_cast<float>(n);
    if (dispatch) {
      CVariant in, at, out;
      HoldArray(&in, SinglesArray(std::vector<float>(block, block + n)));
      HoldArray(&at, SinglesArray(positions));
      const HRESULT hr = CallByName(interpolator.Get(), L"DoBlock", {in.Get(), at.Get()}, &out);
      if (FAILED(hr)) o.failure = hr;
      const std::vector<float> v = SinglesOf(out.Get());
      keep(o.interpolated, v.data(), v.size());
      // The variant path evaluates every position: one more out of reach
      // stores the block's tail in history, as _DoBlock's stop does.
      CVariant tail;
      HoldArray(&at, SinglesArray({static_cast<float>(n)}));
      interpolator->DoBlock(in.Get(), at.Get(), &tail);
    } else {
      positions.push_back(static_cast<float>(n));  // out of reach: the stop
      LONG count = 0;
      float* out = nullptr;
      interpolator->_DoBlock(static_cast<LONG>(n), const_cast<float*>(block),
                             static_cast<LONG>(positions.size()), positions.data(), &count, &out);
      if (count != static_cast<LONG>(positions.size()) - 1) o.failure = E_FAIL;
      keep(o.interpolated, out, static_cast<size_t>(count));
    }
  }
  // The resampler's tail.
  LONG count = 0;
  float* out = nullptr;
  resampler->_DoBlock(0, nullptr, &count, &out);
  keep(o.resampled, out, static_cast<size_t>(count));
  return o;
}

class ManyThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    apartment = new CApartment;
    registered = object_test::RegisterBuiltTypeLib();
  }
  static void TearDownTestSuite() {
    object_test::UnregisterBuiltTypeLib();
    delete apartment;
  }
  void SetUp() override { ASSERT_EQ(S_OK, registered) << "library registration"; }
  void TearDown() override { EXPECT_EQ(0, GetModuleLock().GetLockCount()) << "objects left alive"; }

  static CApartment* apartment;
  static HRESULT registered;
};
CApartment* ManyThreads::apartment = nullptr;
HRESULT ManyThreads::registered = E_FAIL;

TEST_F(ManyThreads, SixteenApartmentsConvertAsOneThreadDoes) {
  const std::vector<float> signal = TestSignal(kSamples, 777);
  constexpr int kThreads = 16;
  // Single-threaded references, one per configuration.
  std::vector<Outputs> reference;
  for (int i = 0; i < 8; ++i) {
    reference.push_back(Convert(i, signal, nullptr));
    ASSERT_EQ(S_OK, reference.back().failure) << "reference " << i;
    ASSERT_FALSE(reference.back().resampled.empty());
    ASSERT_FALSE(reference.back().interpolated.empty());
    ASSERT_FALSE(reference.back().upsampled.empty());
  }
  ReleaseCachedTypeInfo();  // the threads race to fill it again

  std::vector<Outputs> results(kThreads);
  CStartLine start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { results[i] = Convert(i, signal, &start); });
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(::testing::Message() << "thread " << i);
    const Outputs& want = reference[i % 8];
    EXPECT_EQ(S_OK, results[i].failure);
    EXPECT_TRUE(want.resampled == results[i].resampled) << "resampler";
    EXPECT_TRUE(want.interpolated == results[i].interpolated) << "interpolator";
    EXPECT_TRUE(want.upsampled == results[i].upsampled) << "up-sampler";
  }
}

struct NameCase {
  const wchar_t* name;
  DISPID id;
};

// Several threads ask for the names of all three interfaces at once while no
// type information is cached; every one resolves, and each interface's
// information is loaded once (all threads see the same ITypeInfo).
TEST_F(ManyThreads, TypeInformationAskedForAtOnce) {
  const NameCase resamplerNames[] = {{L"Initialize", 1},
                                     {L"GetMinimumNofInputSamples", 2},
                                     {L"GetMaximumNofOutputSamples", 3},
                                     {L"DoBlock", 4},
                                     {L"Reset", 5}};
  const NameCase interpolatorNames[] = {{L"DoBlock", 1}};
  const NameCase upsamplerNames[] = {
      {L"Initialize", 1}, {L"GetMinimumNofInputSamples", 2}, {L"DoBlock", 3}};
  for (int threadsInRound : {2, 2, 2, 2, 4, 8, 16}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(::testing::Message() << threadsInRound << " threads, round " << round);
      ReleaseCachedTypeInfo();
      CStartLine start(threadsInRound);
      std::vector<int> failures(threadsInRound, 0);
      std::vector<ITypeInfo*> seen(threadsInRound * 3, nullptr);
      std::vector<std::thread> threads;
      for (int t = 0; t < threadsInRound; ++t) {
        threads.emplace_back([&, t] {
          CApartment apartment;
          ComPtr<IDispatch> objects[3] = {
              Make<IDispatch>(CreateVQAbitraryResampler, IID_IDispatch),
              Make<IDispatch>(CreateVQInterpolate, IID_IDispatch),
              Make<IDispatch>(CreateUpSampler, IID_IDispatch),
          };
          const NameCase* names[3] = {resamplerNames, interpolatorNames, upsamplerNames};
          const size_t counts[3] = {5, 1, 3};
          start.ArriveAndWait();
          // Each thread starts with a different interface, so that loads overlap.
          for (int k = 0; k < 3; ++k) {
            const int which = (k + t) % 3;
            if (!objects[which]) {
              ++failures[t];
              continue;
            }
            for (size_t j = 0; j < counts[which]; ++j) {
              LPOLESTR name = const_cast<LPOLESTR>(names[which][j].name);
              DISPID id = DISPID_UNKNOWN;
              if (objects[which]->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) !=
                      S_OK ||
                  id != names[which][j].id)
                ++failures[t];
            }
            ITypeInfo* info = nullptr;
            if (objects[which]->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info) != S_OK || !info) {
              ++failures[t];
            } else {
              seen[t * 3 + which] = info;
              info->Release();  // the cache keeps its own reference
            }
          }
        });
      }
      for (std::thread& th : threads) th.join();
      for (int t = 0; t < threadsInRound; ++t) {
        EXPECT_EQ(0, failures[t]) << "thread " << t;
        for (int which = 0; which < 3; ++which)
          EXPECT_EQ(seen[which], seen[t * 3 + which]) << "loaded twice";
      }
    }
  }
}

}  // namespace
