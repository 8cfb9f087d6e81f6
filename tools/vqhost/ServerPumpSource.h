// One resampler object of the registered server as a pump source of one
// channel, through its copy-free _DoBlock: each block's outputs are read from
// the object's own buffer. That buffer is valid only in the object's
// apartment (through a proxy the marshaler hands out a copy of one sample),
// so Attach refuses an object reached through a proxy. The automation
// interface does not report the stream's start instant: a local engine of
// the same core, configured alike, supplies it, and the object's own counts
// must agree with that engine's or Configure fails.
#pragma once

#include <windows.h>

#include <cstdint>

#include "IPumpSource.h"
#include "ResampleEngine.h"
#include "doZororaviv.h"

class CServerPumpSource : public IPumpSource {
 public:
  // Own statuses, below the pump's.
  static constexpr int32_t kServerFailed = -23;     // a method of the object failed
  static constexpr int32_t kServerMismatch = -24;   // the object's counts differ from the core's
  static constexpr int32_t kServerNotDirect = -25;  // the object is in another apartment

  CServerPumpSource() = default;
  ~CServerPumpSource() override;
  CServerPumpSource(const CServerPumpSource&) = delete;
  CServerPumpSource& operator=(const CServerPumpSource&) = delete;

  // Whether the object is reached through a proxy: COM's proxy manager
  // answers IClientSecurity on every proxy, the objects themselves never do.
  static bool ReachedThroughProxy(IUnknown* object);
  // Takes a reference to the object (dropping the one held before); 0,
  // kServerFailed for none, kServerNotDirect for a proxy.
  int32_t Attach(IVQAbitraryResampler* object);

  int32_t Channels() const override { return 1; }
  int32_t Configure(int32_t inputRate, int32_t outputRate, int32_t maxBlock) override;
  int32_t GetMinimumNofInputSamples(int32_t outputs) const override {
    return engine.GetMinimumNofInputSamples(outputs);
  }
  int32_t GetMaximumNofOutputSamples(int32_t samples) const override {
    return engine.GetMaximumNofOutputSamples(samples);
  }
  double GetStreamStartInstant() const override { return engine.GetStreamStartInstant(); }
  int32_t Pass(int32_t n, const float* const* in, int32_t* pCount,
               const float* const** ppOut) override;

 private:
  IVQAbitraryResampler* server = nullptr;
  CResampleEngine engine;  // the timing plan's counts
  const float* row = nullptr;
};
