#include "HostChannel.h"

#include "Status.h"

const char* CHostChannel::toString(int32_t status) {
  switch (status) {
    case CChannelPump::kLengthMismatch:
      return "the server's output count does not match the file's length";
    case kServerFailed: return "a call into the server failed";
    case kServerMismatch: return "the registered server does not compute like this vqhost's engine";
    case kServerNotDirect:
      return "the resampler object is reached through a proxy (another apartment), where "
             "_DoBlock's raw buffers are not valid";
    default: return CChannelPump::toString(status);
  }
}

int32_t CHostChannel::Initialize(IVQAbitraryResampler* object, int32_t inRate, int32_t outRate) {
  pump.Close();
  const int32_t status = source.Attach(object);
  if (status != VQStatus::kOk) return status;
  return pump.Initialize(&source, inRate, outRate);
}
