#include "ServerPumpSource.h"

#include "Status.h"

namespace {
constexpr int32_t kStreamingMode = 3;
}  // namespace

CServerPumpSource::~CServerPumpSource() {
  if (server) server->Release();
}

bool CServerPumpSource::ReachedThroughProxy(IUnknown* object) {
  IClientSecurity* security = nullptr;
  if (FAILED(object->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security))) ||
      !security)
    return false;
  security->Release();
  return true;
}

int32_t CServerPumpSource::Attach(IVQAbitraryResampler* object) {
  if (server) server->Release();
  server = object;
  if (!server) return kServerFailed;
  server->AddRef();
  return ReachedThroughProxy(server) ? kServerNotDirect : VQStatus::kOk;
}

int32_t CServerPumpSource::Configure(int32_t inRate, int32_t outRate, int32_t maxBlock) {
  if (!server) return kServerFailed;
  const int32_t status = engine.Initialize(inRate, outRate, kStreamingMode, 0, maxBlock);
  if (status != VQStatus::kOk) return status;
  // The object, configured alike, must count alike.
  if (FAILED(server->Initialize(inRate, outRate, maxBlock))) return kServerFailed;
  long serverMinimum = 0, serverMaximum = 0;
  if (FAILED(server->GetMinimumNofInputSamples(0, &serverMinimum)) ||
      FAILED(server->GetMaximumNofOutputSamples(maxBlock, &serverMaximum)))
    return kServerFailed;
  if (serverMinimum != engine.GetMinimumNofInputSamples(0) ||
      serverMaximum != engine.GetMaximumNofOutputSamples(maxBlock))
    return kServerMismatch;
  return VQStatus::kOk;
}

int32_t CServerPumpSource::Pass(int32_t n, const float* const* in, int32_t* pCount,
                                const float* const** ppOut) {
  long count = 0;
  float* result = nullptr;
  // _DoBlock does not write its input; the flush passes none.
  float* samples = n > 0 ? const_cast<float*>(in[0]) : nullptr;
  const HRESULT hr = server->_DoBlock(n, samples, &count, &result);
  // A refused block reads as one without output; the pump's length check
  // at the end tells.
  if (FAILED(hr) || count < 0 || (count > 0 && !result)) return kServerFailed;
  row = result;
  *pCount = static_cast<int32_t>(count);
  *ppOut = &row;
  return VQStatus::kOk;
}
