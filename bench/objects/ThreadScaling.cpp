// Throughput of many apartments converting at once: 1, 2, 4, 8 and 16
// threads, each in its own single-threaded apartment with its own resampler
// object (44100 -> 48000, blocks of 1024), all converting the same stream
// from one start signal. Outputs per second in total and per thread, through
// _DoBlock and through DoBlock by the function table; every thread's output
// digest is checked against the single-threaded one.
//
//   vq_bench_object_threads.exe [PASSES]
#include <windows.h>
#include <oleauto.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Digest.h"
#include "Lcg.h"
#include "ObjectCreators.h"
#include "doZororaviv.h"

namespace {

constexpr LONG kIn = 44100;
constexpr LONG kOut = 48000;
constexpr LONG kBlock = 1024;
constexpr int kStreamSamples = 1 << 20;

std::vector<float> Signal(int n) {
  std::vector<float> v(n);
  vqtest::CLcg lcg(7);
  float y = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float x = lcg.NextCentred();
    y = y + 0.1f * (x - y);
    v[i] = 2.0f * y;
  }
  return v;
}

double Now() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

class CStartLine {
 public:
  explicit CStartLine(int n) : waiting(n) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex);
    if (--waiting == 0) {
      go.notify_all();
      return;
    }
    go.wait(lock, [this] { return waiting == 0; });
  }

 private:
  std::mutex mutex;
  std::condition_variable go;
  int waiting;
};

struct Pass {
  uint64_t outputs = 0;
  uint64_t digest = vqtest::kFnvBasis;
  bool failed = false;
};

void Mix(Pass* p, const float* samples, LONG n) {
  p->digest = vqtest::Fnv1a(p->digest, samples, sizeof(float) * static_cast<size_t>(n));
  p->outputs += static_cast<uint64_t>(n);
}

// One thread's work: its own apartment and object, the stream converted
// `passes` times, each pass a new stream after Initialize.
Pass Convert(const std::vector<float>& signal, bool variants, int passes, CStartLine* start) {
  Pass result;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IVQAbitraryResampler* r = nullptr;
  if (FAILED(init) || FAILED(CreateVQAbitraryResampler(nullptr, IID_IVQAbitraryResampler,
                                                       reinterpret_cast<void**>(&r)))) {
    result.failed = true;
  }
  // Arrays made before the start, so that the timed part is the conversion.
  std::vector<SAFEARRAY*> arrays;
  if (variants && !result.failed) {
    for (int at = 0; at < kStreamSamples; at += kBlock) {
      SAFEARRAYBOUND b{static_cast<ULONG>(kBlock), 0};
      SAFEARRAY* a = SafeArrayCreate(VT_R4, 1, &b);
      if (!a) {
        result.failed = true;
        break;
      }
      std::memcpy(a->pvData, signal.data() + at, sizeof(float) * kBlock);
      arrays.push_back(a);
    }
  }
  start->ArriveAndWait();
  for (int p = 0; p < passes && !result.failed; ++p) {
    Pass pass;
    if (FAILED(r->Initialize(kIn, kOut, kBlock))) {
      result.failed = true;
      break;
    }
    for (int at = 0; at < kStreamSamples; at += kBlock) {
      if (variants) {
        VARIANT in, out;
        VariantInit(&in);
        VariantInit(&out);
        in.vt = VT_ARRAY | VT_R4;
        in.parray = arrays[at / kBlock];
        if (FAILED(r->DoBlock(in, &out))) {
          result.failed = true;
          break;
        }
        float* data = nullptr;
        SafeArrayAccessData(out.parray, reinterpret_cast<void**>(&data));
        Mix(&pass, data, static_cast<LONG>(out.parray->rgsabound[0].cElements));
        SafeArrayUnaccessData(out.parray);
        VariantClear(&out);
      } else {
        LONG count = 0;
        float* out = nullptr;
        r->_DoBlock(kBlock, const_cast<float*>(signal.data() + at), &count, &out);
        Mix(&pass, out, count);
      }
    }
    result.outputs += pass.outputs;
    result.digest = pass.digest;  // every pass is the same stream
  }
  for (SAFEARRAY* a : arrays) SafeArrayDestroy(a);
  if (r) r->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}

struct Run {
  double seconds;
  uint64_t outputs;
  bool identical;
};

Run Measure(const std::vector<float>& signal, bool variants, int threads, int passes,
            uint64_t reference) {
  std::vector<Pass> results(threads);
  CStartLine start(threads + 1);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] { results[t] = Convert(signal, variants, passes, &start); });
  start.ArriveAndWait();
  const double t0 = Now();
  for (std::thread& th : pool) th.join();
  const double seconds = Now() - t0;
  Run run{seconds, 0, true};
  for (const Pass& p : results) {
    run.outputs += p.outputs;
    if (p.failed || (reference && p.digest != reference)) run.identical = false;
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 3;
  if (passes < 1) {
    std::fprintf(stderr, "usage: vq_bench_object_threads.exe [PASSES]\n");
    return 2;
  }
  const std::vector<float> signal = Signal(kStreamSamples);
  std::printf(
      "resampler objects %ld -> %ld, blocks of %ld, %d passes of %d samples per thread, %u "
      "processors\n",
      static_cast<long>(kIn), static_cast<long>(kOut), static_cast<long>(kBlock), passes,
      kStreamSamples, std::thread::hardware_concurrency());
  bool allIdentical = true;
  for (bool variants : {false, true}) {
    // One pass on one thread: the reference digest, and a warm-up.
    CStartLine alone(1);
    const uint64_t reference = Convert(signal, variants, 1, &alone).digest;
    std::printf("\n%s\n%8s %16s %16s %10s %10s\n",
                variants ? "DoBlock (variants)" : "_DoBlock (raw buffers)", "threads", "outputs/s",
                "per thread", "scaling", "outputs");
    double base = 0.0;
    for (int threads : {1, 2, 4, 8, 16}) {
      const Run run = Measure(signal, variants, threads, passes, reference);
      const double rate = static_cast<double>(run.outputs) / run.seconds;
      if (threads == 1) base = rate;
      std::printf("%8d %16.0f %16.0f %10.2f %10s\n", threads, rate, rate / threads, rate / base,
                  run.identical ? "identical" : "DIFFER");
      allIdentical = allIdentical && run.identical;
    }
  }
  return allIdentical ? 0 : 1;
}
