// What the resampler object costs over the bare engine: one 44100 -> 48000
// stream through _DoBlock, through DoBlock by the function table and through
// IDispatch::Invoke by name, against CResampleEngine in mode 3, at several
// block sizes, in one run. Each figure is the median of repeated passes over
// the whole stream, the paths interleaved so that drift hits them alike.
//
//   vq_bench_objects.exe [REPETITIONS] [SECONDS]
//
// The type library beside the executable is registered for the Invoke path
// and unregistered at the end.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Digest.h"
#include "ObjectCreators.h"
#include "ResampleEngine.h"
#include "TestSignals.h"
#include "doZororaviv.h"

namespace {

constexpr int kIn = 44100;
constexpr int kOut = 48000;
const int kBlocks[] = {64, 1024, 8192};

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Folds output samples into a checksum, so the paths can be seen to agree
// and no work is optimised away.
using Checksum = vqtest::CDigest;

// The stream cut into blocks, each also held in its own VT_R4 array as a
// host would pass it. A stream's first block must be at least the shortest
// the engine accepts (125 samples here), so blocks shorter than kFirstBlock
// follow one first block of that length.
constexpr int kFirstBlock = 1024;

struct Stream {
  int block = 0;
  std::vector<float> samples;
  std::vector<int> sizes;
  std::vector<size_t> offsets;
  std::vector<SAFEARRAY*> arrays;
  Stream(const std::vector<float>& signal, int blockSize) : block(blockSize) {
    size_t at = 0;
    int size = std::max(block, kFirstBlock);
    while (at + size <= signal.size()) {
      SAFEARRAYBOUND bound{static_cast<ULONG>(size), 0};
      SAFEARRAY* psa = SafeArrayCreate(VT_R4, 1, &bound);
      std::memcpy(psa->pvData, signal.data() + at, 4 * static_cast<size_t>(size));
      arrays.push_back(psa);
      sizes.push_back(size);
      offsets.push_back(at);
      at += size;
      size = block;
    }
    samples.assign(signal.begin(), signal.begin() + at);
  }
  ~Stream() {
    for (SAFEARRAY* psa : arrays) SafeArrayDestroy(psa);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  size_t Count() const { return arrays.size(); }
  float* Block(size_t b) { return samples.data() + offsets[b]; }
  int Size(size_t b) const { return sizes[b]; }
  // The largest block, which the engine and the object are configured for.
  int Largest() const { return std::max(block, kFirstBlock); }
};

enum Path { kEngine, kNative, kVtable, kInvoke, kPaths };
const char* const kPathNames[kPaths] = {"engine", "_DoBlock", "DoBlock", "Invoke"};

class Runner {
 public:
  explicit Runner(int largest) {
    ok = engine.Initialize(kIn, kOut, 3, 0, largest) == 0;
    buffer.resize(ok ? engine.GetMaximumNofOutputSamples(largest) : 0);
    ok = ok && SUCCEEDED(CreateVQAbitraryResampler(nullptr, IID_IVQAbitraryResampler,
                                                   reinterpret_cast<void**>(&object)));
    ok = ok && SUCCEEDED(object->Initialize(kIn, kOut, largest));
    if (!ok) return;
    LPOLESTR name = const_cast<LPOLESTR>(L"DoBlock");
    canInvoke =
        SUCCEEDED(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &doBlockId));
  }
  ~Runner() {
    if (object) object->Release();
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  bool Ok() const { return ok; }
  bool CanInvoke() const { return canInvoke; }

  // One pass over the stream from its start; seconds, or -1 on a failure.
  double Run(Path path, Stream& s, Checksum* sum) {
    LONG v = 0;
    engine.Reset();
    object->Reset(&v);
    const double start = Now();
    for (size_t b = 0; b < s.Count(); ++b) {
      switch (path) {
        case kEngine: {
          int32_t n = 0;
          if (engine.DoBlock(s.Size(b), s.Block(b), &n, buffer.data()) != 0) return -1;
          if (sum) sum->AddSamples(buffer.data(), n);
          break;
        }
        case kNative: {
          LONG n = 0;
          float* out = nullptr;
          if (FAILED(object->_DoBlock(s.Size(b), s.Block(b), &n, &out))) return -1;
          if (sum) sum->AddSamples(out, n);
          break;
        }
        case kVtable: {
          VARIANT in, out;
          V_VT(&in) = VT_ARRAY | VT_R4;
          V_ARRAY(&in) = s.arrays[b];
          VariantInit(&out);
          if (FAILED(object->DoBlock(in, &out))) return -1;
          if (sum)
            sum->AddSamples(static_cast<float*>(V_ARRAY(&out)->pvData),
                            V_ARRAY(&out)->rgsabound[0].cElements);
          VariantClear(&out);
          break;
        }
        case kInvoke: {
          VARIANT in, out;
          V_VT(&in) = VT_ARRAY | VT_R4;
          V_ARRAY(&in) = s.arrays[b];
          VariantInit(&out);
          DISPPARAMS params{&in, nullptr, 1, 0};
          if (FAILED(object->Invoke(doBlockId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                    &params, &out, nullptr, nullptr)))
            return -1;
          if (sum)
            sum->AddSamples(static_cast<float*>(V_ARRAY(&out)->pvData),
                            V_ARRAY(&out)->rgsabound[0].cElements);
          VariantClear(&out);
          break;
        }
        default: return -1;
      }
    }
    return Now() - start;
  }

 private:
  bool ok = false;
  CResampleEngine engine;
  std::vector<float> buffer;
  IVQAbitraryResampler* object = nullptr;
  DISPID doBlockId = 0;
  bool canInvoke = false;
};

std::wstring TypeLibPath() {
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path(module);
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + L"doZororaviv.tlb";
}

bool RegisterLibrary() {
  const std::wstring path = TypeLibPath();
  ITypeLib* lib = nullptr;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib))) return false;
  const HRESULT hr = RegisterTypeLib(lib, const_cast<wchar_t*>(path.c_str()), nullptr);
  lib->Release();
  return SUCCEEDED(hr);
}

void UnregisterLibrary() {
  UnRegisterTypeLib(LIBID_DOZororaviv, 1, 0, LOCALE_NEUTRAL,
                    sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
  const double seconds = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 5.0;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool registered = RegisterLibrary();
  const std::vector<float> signal = vqtest::SmoothNoise(static_cast<int>(seconds * kIn), 1);

  std::printf("%d -> %d, %.1f s of signal, median of %d passes, %d-bit\n", kIn, kOut, seconds,
              repetitions, static_cast<int>(8 * sizeof(void*)));
  std::printf("%6s  %-9s %10s %12s %8s\n", "block", "path", "ms/pass", "Msamples/s", "ratio");
  int status = 0;
  double ratioAt1024[kPaths] = {};
  for (int block : kBlocks) {
    Stream stream(signal, block);
    Runner runner(stream.Largest());
    if (!runner.Ok()) {
      std::printf("%6d  cannot configure the engine or the object\n", block);
      return 1;
    }
    const int paths = runner.CanInvoke() ? kPaths : kInvoke;
    // The paths must agree bit for bit before their times mean anything.
    uint64_t sums[kPaths] = {};
    for (int p = 0; p < paths; ++p) {
      Checksum sum;
      if (runner.Run(static_cast<Path>(p), stream, &sum) < 0) {
        std::printf("%6d  %-9s failed\n", block, kPathNames[p]);
        return 1;
      }
      sums[p] = sum.Value();
    }
    for (int p = 1; p < paths; ++p) {
      if (sums[p] != sums[0]) {
        std::printf("%6d  %-9s gives other samples than the engine\n", block, kPathNames[p]);
        status = 1;
      }
    }
    std::vector<double> times[kPaths];
    for (int r = 0; r < repetitions; ++r) {
      for (int p = 0; p < paths; ++p) {
        // Rotate the order so that no path always runs first.
        const int q = (p + r) % paths;
        times[q].push_back(runner.Run(static_cast<Path>(q), stream, nullptr));
      }
    }
    const double base = Median(times[kEngine]);
    for (int p = 0; p < paths; ++p) {
      const double t = Median(times[p]);
      std::printf("%6d  %-9s %10.3f %12.2f %8.3f\n", block, kPathNames[p], 1e3 * t,
                  static_cast<double>(stream.samples.size()) / t * 1e-6, t / base);
      if (block == 1024) ratioAt1024[p] = t / base;
    }
  }
  if (!registered) std::printf("type library not registered: no Invoke figures\n");
  const double targets[kPaths] = {1.0, 1.02, 1.10, 1.25};
  std::printf("targets at 1024:");
  for (int p = 1; p < kPaths; ++p) {
    if (ratioAt1024[p] > 0)
      std::printf("  %s %.3f (<= %.2f %s)", kPathNames[p], ratioAt1024[p], targets[p],
                  ratioAt1024[p] <= targets[p] ? "met" : "missed");
  }
  std::printf("\n");
  if (registered) UnregisterLibrary();
  ReleaseCachedTypeInfo();
  CoUninitialize();
  return status;
}
