// CHostChannel against vqresample's streaming path (the pump over the
// engine's multi-channel stream), with a resampler
// object of our own in place of the server: the same engine behind
// _DoBlock gives the same samples, and a server that counts or delivers
// differently is caught.
#include "HostChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ChannelPump.h"
#include "Lcg.h"
#include "MultithreadedApartment.h"
#include "StreamPumpSource.h"

namespace {

// An IVQAbitraryResampler over a CResampleEngine in mode 3, as the server's
// object is, with ways to misbehave. Not reference counted beyond the test's
// stack object: Release never frees it.
class CFakeResampler final : public IVQAbitraryResampler {
 public:
  int32_t minimumBias = 0;     // added to GetMinimumNofInputSamples
  int32_t dropFromBlock = -1;  // this block (0 = first) reports no output
  bool refuseInitialize = false;
  bool answerAsProxy = false;  // answers IClientSecurity, as a proxy does
  int initializeCalls = 0;
  LONG refs = 1;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IVQAbitraryResampler)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    if (answerAsProxy && IsEqualIID(riid, IID_IClientSecurity)) {
      *ppv = this;  // never called
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    return E_NOTIMPL;
  }

  STDMETHODIMP Initialize(LONG in, LONG out, LONG maxBlock) override {
    ++initializeCalls;
    if (refuseInitialize || engine.Initialize(in, out, 3, 0, maxBlock) != 0) return E_FAIL;
    buffer.assign(static_cast<size_t>(engine.GetMaximumNofOutputSamples(maxBlock)), 0.0f);
    blocks = 0;
    return S_OK;
  }
  STDMETHODIMP GetMinimumNofInputSamples(LONG n, LONG* pVal) override {
    *pVal = engine.GetMinimumNofInputSamples(n) + minimumBias;
    return S_OK;
  }
  STDMETHODIMP GetMaximumNofOutputSamples(LONG n, LONG* pVal) override {
    *pVal = engine.GetMaximumNofOutputSamples(n);
    return S_OK;
  }
  STDMETHODIMP DoBlock(VARIANT, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP Reset(LONG* pVal) override {
    *pVal = engine.Reset();
    return S_OK;
  }
  STDMETHODIMP _DoBlock(LONG n, float* pIn, LONG* pCount, float** ppOut) override {
    *ppOut = buffer.empty() ? nullptr : buffer.data();
    int32_t count = 0;
    engine.DoBlock(n, pIn, &count, buffer.data());
    *pCount = blocks++ == dropFromBlock ? 0 : count;
    return S_OK;
  }

 private:
  CResampleEngine engine;
  std::vector<float> buffer;
  int32_t blocks = 0;
};

// A deterministic test signal.
std::vector<float> Signal(size_t n) {
  std::vector<float> x(n);
  vqtest::CLcg lcg(7);
  for (size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(static_cast<int32_t>(lcg.Next() >> 9) - (1 << 22)) /
           static_cast<float>(1 << 23);
  return x;
}

struct RatePair {
  int32_t in, out;
};

// vqresample's streaming converter of one channel.
struct CStreamReference {
  CStreamPumpSource source;
  CChannelPump pump;
  int32_t Initialize(int32_t in, int32_t out) { return pump.Initialize(&source, in, out); }
  int32_t Process(const float* pIn, int64_t n, std::vector<float>& out) {
    return pump.Process(&pIn, n, &out);
  }
  int32_t Finish(std::vector<float>& out) { return pump.Finish(&out); }
};

// Feeds the signal in the chunk lengths given (repeated) and finishes.
template <class Channel>
std::vector<float> Convert(Channel& channel, const std::vector<float>& x,
                           const std::vector<int64_t>& chunks) {
  std::vector<float> out;
  size_t at = 0;
  for (size_t k = 0; at < x.size(); ++k) {
    const auto n = std::min<size_t>(static_cast<size_t>(chunks[k % chunks.size()]), x.size() - at);
    EXPECT_EQ(channel.Process(x.data() + at, static_cast<int64_t>(n), out), 0);
    at += n;
  }
  EXPECT_EQ(channel.Finish(out), 0);
  return out;
}

TEST(HostChannel, GivesTheStreamingConverterBitsForEveryRatio) {
  const RatePair pairs[] = {{44100, 48000}, {48000, 44100}, {44100, 22050}, {8000, 96000},
                            {96000, 8000},  {44100, 44100}, {22050, 44100}, {48000, 7999}};
  const std::vector<float> x = Signal(20011);
  for (const RatePair& p : pairs) {
    CStreamReference reference;
    ASSERT_EQ(reference.Initialize(p.in, p.out), 0) << p.in << " -> " << p.out;
    const std::vector<float> expected = Convert(reference, x, {16384});

    CFakeResampler server;
    CHostChannel channel;
    ASSERT_EQ(channel.Initialize(&server, p.in, p.out), 0) << p.in << " -> " << p.out;
    EXPECT_EQ(channel.Pump().LeadingZeros(), reference.pump.LeadingZeros());
    const std::vector<float> got = Convert(channel, x, {1, 700, 4096, 333, 9000, 17});
    ASSERT_EQ(got.size(), static_cast<size_t>(CHostChannel::OutputLength(20011, p.in, p.out)));
    ASSERT_EQ(got.size(), expected.size()) << p.in << " -> " << p.out;
    EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)))
        << p.in << " -> " << p.out;
  }
}

// The README's table of vqhost's timing, and its recipe for matching
// vqhost's output with the object: blocks of B samples, Z zeros before the
// file, zeros after it until the stream holds
// ceil((T0 + (N + K - 1) x in / out) x (1 + 2^-21)) + 32 samples, the last
// shorter block padded to GetMinimumNofInputSamples(0), the flush; then the
// first N outputs dropped and K = ceil(F x out / in) kept.
struct PlanCase {
  int32_t in, out;
  int32_t block;
  int64_t zeros, dropped;
  double startInstant;  // T0, the input instant output 0 of a stream stands for
};
const PlanCase kPlans[] = {
    {44100, 48000, 4096, 174, 156, 30.675}, {48000, 44100, 4096, 187, 144, 30.265306},
    {22050, 48000, 4096, 99, 156, 27.3375}, {96000, 48000, 4096, 36, 0, 36.0},
    {44100, 88200, 4096, 27, 0, 27.0},
};

std::vector<float> Recipe(const PlanCase& c, const std::vector<float>& file) {
  CResampleEngine engine;
  EXPECT_EQ(engine.Initialize(c.in, c.out, 3, 0, c.block), 0);
  const double t0 = engine.GetStreamStartInstant();
  EXPECT_NEAR(t0, c.startInstant, 1e-6);
  const int64_t f = static_cast<int64_t>(file.size());
  const int64_t k = (f * c.out + c.in - 1) / c.in;
  const double last = t0 + static_cast<double>(c.dropped + k - 1) * c.in / c.out;
  const int64_t length = static_cast<int64_t>(std::ceil(last * (1.0 + 1.0 / (1 << 21)))) + 32;
  std::vector<float> stream(static_cast<size_t>(c.zeros), 0.0f);
  stream.insert(stream.end(), file.begin(), file.end());
  if (static_cast<int64_t>(stream.size()) < length)
    stream.resize(static_cast<size_t>(length), 0.0f);
  const int32_t minimum = engine.GetMinimumNofInputSamples(0);
  std::vector<float> buffer(static_cast<size_t>(engine.GetMaximumNofOutputSamples(c.block))), out;
  for (size_t at = 0; at < stream.size(); at += static_cast<size_t>(c.block)) {
    std::vector<float> block(
        stream.begin() + static_cast<std::ptrdiff_t>(at),
        stream.begin() + static_cast<std::ptrdiff_t>(
                             std::min(stream.size(), at + static_cast<size_t>(c.block))));
    if (static_cast<int32_t>(block.size()) < minimum)
      block.resize(static_cast<size_t>(minimum), 0.0f);
    int32_t n = 0;
    EXPECT_EQ(engine.DoBlock(static_cast<int32_t>(block.size()), block.data(), &n, buffer.data()),
              0);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  int32_t n = 0;
  EXPECT_EQ(engine.DoBlock(0, nullptr, &n, buffer.data()), 0);
  out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  out.erase(out.begin(), out.begin() + c.dropped);
  out.resize(static_cast<size_t>(k));
  return out;
}

TEST(HostChannel, TheReadmesRecipeGivesVqhostsSamples) {
  const std::vector<float> file = Signal(30011);
  for (const PlanCase& c : kPlans) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
    CFakeResampler server;
    CHostChannel channel;
    ASSERT_EQ(channel.Initialize(&server, c.in, c.out), 0);
    EXPECT_EQ(channel.Pump().BlockSize(), c.block);
    EXPECT_EQ(channel.Pump().LeadingZeros(), c.zeros);
    EXPECT_EQ(channel.Pump().DroppedOutputs(), c.dropped);
    std::vector<float> host;
    ASSERT_EQ(channel.Process(file.data(), static_cast<int64_t>(file.size()), host), 0);
    ASSERT_EQ(channel.Finish(host), 0);
    const std::vector<float> recipe = Recipe(c, file);
    ASSERT_EQ(host.size(), recipe.size());
    EXPECT_EQ(0, std::memcmp(host.data(), recipe.data(), 4 * host.size()));
  }
}

TEST(HostChannel, EmptyAndShortFilesGiveTheirLength) {
  for (int64_t frames : {0, 1, 5, 200}) {
    CFakeResampler server;
    CHostChannel channel;
    ASSERT_EQ(channel.Initialize(&server, 44100, 48000), 0);
    const std::vector<float> x = Signal(static_cast<size_t>(frames));
    std::vector<float> out;
    if (frames > 0) {
      ASSERT_EQ(channel.Process(x.data(), frames, out), 0);
    }
    ASSERT_EQ(channel.Finish(out), 0) << frames << " frames";
    EXPECT_EQ(static_cast<int64_t>(out.size()), CHostChannel::OutputLength(frames, 44100, 48000));
  }
}

TEST(HostChannel, ServerThatCountsDifferentlyIsRefused) {
  CFakeResampler server;
  server.minimumBias = 1;
  CHostChannel channel;
  EXPECT_EQ(channel.Initialize(&server, 44100, 48000), CHostChannel::kServerMismatch);
  std::vector<float> out;
  const float x[4] = {};
  EXPECT_NE(channel.Process(x, 4, out), 0);
}

TEST(HostChannel, ServerThatLosesOutputsFailsTheLengthCheck) {
  CFakeResampler server;
  server.dropFromBlock = 2;
  CHostChannel channel;
  ASSERT_EQ(channel.Initialize(&server, 44100, 48000), 0);
  const std::vector<float> x = Signal(30000);
  std::vector<float> out;
  ASSERT_EQ(channel.Process(x.data(), 30000, out), 0);
  EXPECT_EQ(channel.Finish(out), CChannelPump::kLengthMismatch);
}

TEST(HostChannel, ServerFailuresAndUnconvertibleRates) {
  {
    CFakeResampler server;
    server.refuseInitialize = true;
    CHostChannel channel;
    EXPECT_EQ(channel.Initialize(&server, 44100, 48000), CHostChannel::kServerFailed);
  }
  {
    CHostChannel channel;
    EXPECT_EQ(channel.Initialize(nullptr, 44100, 48000), CHostChannel::kServerFailed);
  }
  {
    // The core refuses the pair before the server is asked.
    CFakeResampler server;
    CHostChannel channel;
    EXPECT_NE(channel.Initialize(&server, 0, 48000), 0);
    EXPECT_EQ(server.initializeCalls, 0);
  }
}

// _DoBlock's buffer is valid only in the object's apartment: an object
// reached through a proxy is refused before it is configured.
TEST(HostChannel, ObjectThroughAProxyIsRefused) {
  CFakeResampler server;
  server.answerAsProxy = true;
  CHostChannel channel;
  EXPECT_EQ(channel.Initialize(&server, 44100, 48000), CHostChannel::kServerNotDirect);
  EXPECT_EQ(server.initializeCalls, 0);
}

// The check against COM itself: an object of this apartment is direct, the
// proxy another apartment gets for it is not.
TEST(HostChannel, ProxiesAreToldFromObjects) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    CFakeResampler server;
    EXPECT_FALSE(CHostChannel::ReachedThroughProxy(&server));
    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, &server, &stream), S_OK);
    bool proxy = false;
    HRESULT unmarshalled = E_FAIL;
    // The proxy's calls come back to this apartment, which keeps answering.
    EXPECT_TRUE(vqtest::RunInMultithreadedApartment([&] {
      IUnknown* p = nullptr;
      unmarshalled =
          CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, reinterpret_cast<void**>(&p));
      if (p) {
        proxy = CHostChannel::ReachedThroughProxy(p);
        p->Release();
      }
    }));
    EXPECT_EQ(unmarshalled, S_OK);
    EXPECT_TRUE(proxy);
  }
  CoUninitialize();
}

TEST(HostChannel, HoldsOneReferenceToTheServerWhileItLives) {
  CFakeResampler server;
  {
    CHostChannel channel;
    ASSERT_EQ(channel.Initialize(&server, 44100, 48000), 0);
    EXPECT_EQ(server.refs, 2);
    ASSERT_EQ(channel.Initialize(&server, 48000, 44100), 0);
    EXPECT_EQ(server.refs, 2);
  }
  EXPECT_EQ(server.refs, 1);
}

}  // namespace
