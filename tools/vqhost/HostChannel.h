// Converts one channel of a file through one resampler object of the
// registered server (CServerPumpSource), with the timing rules of
// vqresample's streaming path (CChannelPump): Z leading zeros before the
// file, the first N outputs dropped so that the first kept one stands for the
// file's first frame, ceil(F * outRate / inRate) outputs in all, input re-cut
// into blocks of one size. An object reached through a proxy, or one that
// counts unlike this vqhost's core, is refused.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ChannelPump.h"
#include "ServerPumpSource.h"
#include "doZororaviv.h"

class CHostChannel {
 public:
  // The server's statuses, below the pump's (CChannelPump's).
  static constexpr int32_t kServerFailed = CServerPumpSource::kServerFailed;
  static constexpr int32_t kServerMismatch = CServerPumpSource::kServerMismatch;
  static constexpr int32_t kServerNotDirect = CServerPumpSource::kServerNotDirect;

  CHostChannel() = default;
  CHostChannel(const CHostChannel&) = delete;
  CHostChannel& operator=(const CHostChannel&) = delete;

  static bool ReachedThroughProxy(IUnknown* object) {
    return CServerPumpSource::ReachedThroughProxy(object);
  }
  // Takes a reference to the object and configures it; 0 or a status.
  int32_t Initialize(IVQAbitraryResampler* object, int32_t inputRate, int32_t outputRate);
  int32_t Process(const float* pIn, int64_t count, std::vector<float>& out) {
    return pump.Process(&pIn, count, &out);
  }
  int32_t Finish(std::vector<float>& out) { return pump.Finish(&out); }

  static int64_t OutputLength(int64_t frames, int32_t inputRate, int32_t outputRate) {
    return CChannelPump::OutputLength(frames, inputRate, outputRate);
  }
  static const char* toString(int32_t status);

  // The timing plan: the block size, the leading zeros, the dropped outputs.
  const CChannelPump& Pump() const { return pump; }

 private:
  CServerPumpSource source;
  CChannelPump pump;
};
