// Every allocation an object makes may fail: creation, the output buffers
// and the temporary block of a converted array. Each failure gives its code,
// leaves the object in a state that is safe to use, and leaks nothing.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "ObjectTestKit.h"

namespace {
// Countdowns: the n-th allocation of the kind from now fails (-1: none).
int gFailArrayAfter = -1;    // new (std::nothrow) T[]: the objects' buffers
int gFailObjectAfter = -1;   // new (std::nothrow) T: the objects themselves
bool gFailThrowing = false;  // every throwing allocation

bool Fires(int& countdown) {
  return countdown >= 0 && countdown-- == 0;
}
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (Fires(gFailArrayAfter)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (Fires(gFailObjectAfter)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  if (Fires(gFailObjectAfter)) return nullptr;
  try {
    return ::operator new(size, al);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size) {
  if (gFailThrowing) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

namespace {

using namespace object_test;

struct Disarm {
  ~Disarm() {
    gFailArrayAfter = -1;
    gFailObjectAfter = -1;
    gFailThrowing = false;
  }
};

using ObjectAllocationTest = ObjectTest;

TEST_F(ObjectAllocationTest, CreationFails) {
  Disarm disarm;
  const ObjectCreator creators[] = {CreateVQAbitraryResampler, CreateVQInterpolate,
                                    CreateUpSampler};
  struct Outer final : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void** ppv) noexcept override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return 2; }
    STDMETHODIMP_(ULONG) Release() noexcept override { return 1; }
  } outer;
  for (ObjectCreator create : creators) {
    for (IUnknown* pOuter : {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(&outer)}) {
      void* p = &outer;
      gFailObjectAfter = 0;
      EXPECT_EQ(create(pOuter, IID_IUnknown, &p), E_OUTOFMEMORY);
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
      gFailObjectAfter = -1;
    }
  }
}

TEST_F(ObjectAllocationTest, ResamplerInitialize) {
  Disarm disarm;
  const std::vector<float> x = SmoothNoise(1024, 1);
  std::vector<uint32_t> expected;
  {
    ComPtr<IVQAbitraryResampler> r = NewResampler();
    ASSERT_EQ(r->Initialize(44100, 48000, 1024), S_OK);
    LONG n = 0;
    float* out = nullptr;
    ASSERT_EQ(r->_DoBlock(1024, const_cast<float*>(x.data()), &n, &out), S_OK);
    expected = Bits(out, n);
  }
  // Fail each array allocation Initialize makes in turn, from a new object
  // and from one configured for other settings.
  int outOfMemory = 0;
  for (bool configured : {false, true}) {
    for (int k = 0;; ++k) {
      SCOPED_TRACE(testing::Message()
                   << "allocation " << k << (configured ? " (reconfigured)" : ""));
      ComPtr<IVQAbitraryResampler> r = NewResampler();
      if (configured) {
        ASSERT_EQ(r->Initialize(8000, 11025, 4096), S_OK);
      }
      gFailArrayAfter = k;
      const HRESULT hr = r->Initialize(44100, 48000, 1024);
      const bool fired = gFailArrayAfter < 0;
      gFailArrayAfter = -1;
      if (!fired) {
        EXPECT_EQ(hr, S_OK);
        break;
      }
      ASSERT_TRUE(hr == E_OUTOFMEMORY || hr == E_FAIL) << std::hex << hr;
      if (hr == E_OUTOFMEMORY) ++outOfMemory;
      // Refuses blocks, Reset included, until an Initialize succeeds.
      LONG v = 0;
      EXPECT_EQ(r->Reset(&v), S_OK);
      TestArray in(x);
      Result result;
      EXPECT_EQ(r->DoBlock(in.ByValue(), result.Put()), E_FAIL);
      LONG n = -1;
      float* out = nullptr;
      EXPECT_EQ(r->_DoBlock(1024, const_cast<float*>(x.data()), &n, &out), S_OK);
      EXPECT_EQ(n, 0);
      ASSERT_EQ(r->Initialize(44100, 48000, 1024), S_OK);
      ASSERT_EQ(r->_DoBlock(1024, const_cast<float*>(x.data()), &n, &out), S_OK);
      EXPECT_EQ(Bits(out, n), expected);
    }
  }
  EXPECT_EQ(outOfMemory, 2) << "the output buffer's allocation was never reached";
}

TEST_F(ObjectAllocationTest, InterpolatorBufferGrowth) {
  Disarm disarm;
  const std::vector<float> a = RandomBlock(100, 2);
  ComPtr<IVQInterpolate> p = NewInterpolator();
  std::vector<float> positions = Ramp(50);
  LONG n = -1;
  float* first = nullptr;
  ASSERT_EQ(p->_DoBlock(100, const_cast<float*>(a.data()), 50, positions.data(), &n, &first), S_OK);
  ASSERT_EQ(n, 50);
  // Growing to 120 positions fails: nothing evaluated (history untouched
  // although position 93 is out of reach), the old buffer kept.
  std::vector<float> more = Ramp(120);
  float* out = nullptr;
  gFailArrayAfter = 0;
  EXPECT_EQ(p->_DoBlock(100, const_cast<float*>(a.data()), 120, more.data(), &n, &out),
            E_OUTOFMEMORY);
  gFailArrayAfter = -1;
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, first);
  std::vector<float> before = {-1.0f};
  const std::vector<float> b = RandomBlock(30, 3);
  ASSERT_EQ(p->_DoBlock(30, const_cast<float*>(b.data()), 1, before.data(), &n, &out), S_OK);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f) << "the failed call stored the block's tail";
  EXPECT_EQ(out, first);
  ASSERT_EQ(p->_DoBlock(100, const_cast<float*>(a.data()), 40, positions.data(), &n, &out), S_OK);
  EXPECT_EQ(n, 40);
  EXPECT_EQ(out, first);
}

TEST_F(ObjectAllocationTest, UpSamplerBufferGrowth) {
  Disarm disarm;
  ComPtr<IUpSampler> u = NewUpSampler();
  ComPtr<IUpSampler> reference = NewUpSampler();
  {
    // The buffer is sized before the stage sees the block, configured or not.
    const std::vector<float> x = SmoothNoise(100, 3);
    LONG n = -7;
    float* out = nullptr;
    gFailArrayAfter = 0;
    EXPECT_EQ(u->_DoBlock(100, const_cast<float*>(x.data()), &n, &out), E_OUTOFMEMORY);
    gFailArrayAfter = -1;
    EXPECT_EQ(n, -7);
    EXPECT_EQ(u->_DoBlock(100, const_cast<float*>(x.data()), &n, &out), E_FAIL);
  }
  ASSERT_EQ(u->Initialize(), S_OK);
  ASSERT_EQ(reference->Initialize(), S_OK);
  const std::vector<float> x = SmoothNoise(100, 4);
  LONG n = -1, m = -1;
  float* out = nullptr;
  float* ref = nullptr;
  ASSERT_EQ(u->_DoBlock(100, const_cast<float*>(x.data()), &n, &out), S_OK);
  ASSERT_EQ(reference->_DoBlock(100, const_cast<float*>(x.data()), &m, &ref), S_OK);
  float* const first = out;
  const std::vector<float> y = SmoothNoise(300, 5);
  for (bool arrays : {false, true}) {
    SCOPED_TRACE(arrays ? "DoBlock" : "_DoBlock");
    gFailArrayAfter = 0;
    if (arrays) {
      TestArray in(y);
      Result result;
      EXPECT_EQ(u->DoBlock(in.ByValue(), result.Put()), E_OUTOFMEMORY);
      EXPECT_EQ(result.Type(), VT_EMPTY);
    } else {
      n = -7;
      EXPECT_EQ(u->_DoBlock(300, const_cast<float*>(y.data()), &n, &out), E_OUTOFMEMORY);
      EXPECT_EQ(n, -7);
    }
    gFailArrayAfter = -1;
  }
  // The stream did not see the refused blocks, and the buffer stayed.
  ASSERT_EQ(u->_DoBlock(100, const_cast<float*>(x.data()), &n, &out), S_OK);
  ASSERT_EQ(reference->_DoBlock(100, const_cast<float*>(x.data()), &m, &ref), S_OK);
  EXPECT_EQ(out, first);
  EXPECT_EQ(Bits(out, n), Bits(ref, m));
  ASSERT_EQ(u->_DoBlock(300, const_cast<float*>(y.data()), &n, &out), S_OK);
  EXPECT_EQ(n, 600);
}

TEST_F(ObjectAllocationTest, ConversionWithoutMemory) {
  Disarm disarm;
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  ComPtr<IVQAbitraryResampler> reference = NewResampler();
  ASSERT_EQ(r->Initialize(48000, 32000, 1024), S_OK);
  ASSERT_EQ(reference->Initialize(48000, 32000, 1024), S_OK);
  const std::vector<float> x = SmoothNoise(500, 6);
  TestArray doubles(VT_R8, 500);
  for (int i = 0; i < 500; ++i) doubles.Data<double>()[i] = x[i];
  {
    Result result;
    ScopedAutomationCalls calls;
    gFailThrowing = true;
    const HRESULT hr = r->DoBlock(doubles.ByValue(), result.Put());
    gFailThrowing = false;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(result.Type(), VT_EMPTY);
    EXPECT_EQ(calls.Created(), 0);
    EXPECT_EQ(doubles.Locks(), 0u);
  }
  Result a, b;
  ASSERT_EQ(r->DoBlock(doubles.ByValue(), a.Put()), S_OK);
  ASSERT_EQ(reference->DoBlock(doubles.ByValue(), b.Put()), S_OK);
  EXPECT_EQ(Bits(a.Samples()), Bits(b.Samples())) << "the refused block was processed";
}

}  // namespace
