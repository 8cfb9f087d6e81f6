/*
 * Runs a whole signal through a converter, either just for its output or also for its processing
 * time. Both ways size the output store, call Start, then feed blocks and flush. The clock counts
 * the calling thread's CPU time, so waiting and work done on other threads are left out.
 */
#include "Harness.h"

#include <algorithm>
#include <ctime>

namespace harness {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

static bool Feed(IResampler& r, const std::vector<float>& in, int block, COutput& out) {
  for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
    // The last block may be short: 2500 samples in blocks of 1024 go in as 1024, 1024 and 452. The
    // block size must be positive or the loop would not advance.
    const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
    if (!r.Process(in.data() + at, n, out)) return false;
  }
  return r.Flush(out);
}

static void Prepare(COutput& out, int inRate, int outRate, size_t inCount) {
  out.Clear();
  // Room for the expected output plus 5 % and a fixed margin, so that the store need not grow
  // while the clock runs.
  out.Reserve(static_cast<size_t>(static_cast<double>(inCount) * outRate / inRate * 1.05) + 65536);
}

bool RunStream(IResampler& r, int inRate, int outRate, const std::vector<float>& in, int block,
               COutput& out) {
  Prepare(out, inRate, outRate, in.size());
  return r.Start(inRate, outRate, block) && Feed(r, in, block, out);
}

double TimeStream(IResampler& r, int inRate, int outRate, const std::vector<float>& in, int block,
                  COutput& out) {
  Prepare(out, inRate, outRate, in.size());
  if (!r.Start(inRate, outRate, block)) return -1.0;
  const double t0 = ThreadCpuSeconds();
  const bool ok = Feed(r, in, block, out);
  const double t1 = ThreadCpuSeconds();
  return ok ? t1 - t0 : -1.0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace harness
