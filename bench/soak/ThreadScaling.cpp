// Outputs per second of independent mode-3 engines (44.1 kHz to 48 kHz,
// blocks of 4096), one per thread, at 1, 2, 4, 8 and 16 threads; each thread
// converts the same number of samples.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Lcg.h"
#include "ResampleEngine.h"
#include "SoakSupport.h"
#include "Status.h"

namespace soak {

int RunThreadScaling(int argc, char** argv) {
  const int64_t perThread =
      argc >= 1 ? static_cast<int64_t>(std::strtod(argv[0], nullptr)) : 16000000;
  constexpr int32_t kBlock = 4096;
  std::vector<float> x(kBlock);
  vqtest::CLcg lcg(5);
  for (float& v : x) v = 0.5f * lcg.NextCentred();
  std::printf(
      "thread scaling, 44.1k->48k mode 3, %lld input samples per thread (%u hardware threads)\n",
      static_cast<long long>(perThread), std::thread::hardware_concurrency());
  double single = 0.0;
  for (int threads : {1, 2, 4, 8, 16}) {
    std::atomic<int64_t> outputs{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    double began = 0.0;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        CResampleEngine engine;
        if (engine.Initialize(44100, 48000, 3, 0, kBlock) != VQStatus::kOk) std::exit(1);
        std::vector<float> y(static_cast<size_t>(engine.GetMaximumNofOutputSamples(kBlock)));
        ready.fetch_add(1);
        while (ready.load() < threads) std::this_thread::yield();
        int64_t mine = 0;
        for (int64_t done = 0; done < perThread; done += kBlock) {
          int32_t n = 0;
          engine.DoBlock(kBlock, x.data(), &n, y.data());
          mine += n;
        }
        outputs.fetch_add(mine);
      });
    while (ready.load() < threads) std::this_thread::yield();
    began = Seconds();
    for (std::thread& th : pool) th.join();
    const double elapsed = Seconds() - began;
    const double rate = static_cast<double>(outputs.load()) / elapsed;
    if (threads == 1) single = rate;
    std::printf("  %2d threads  %8.1f M outputs/s  (%.2f x one thread)\n", threads, rate / 1e6,
                rate / single);
  }
  return 0;
}

}  // namespace soak
