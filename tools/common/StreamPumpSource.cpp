#include "StreamPumpSource.h"

#include <algorithm>
#include <new>

#include "ChannelPump.h"
#include "Status.h"

int32_t CStreamPumpSource::Configure(int32_t inRate, int32_t outRate, int32_t maxBlock) {
  const int32_t status = stream.Initialize(inRate, outRate, channels, maxBlock);
  if (status != VQStatus::kOk) return status;
  // The last block may be padded up to the first block's minimum only.
  const int32_t maxOut =
      std::max(stream.GetMaximumNofOutputSamples(maxBlock),
               stream.GetMaximumNofOutputSamples(stream.GetMinimumNofInputSamples(0)));
  const auto n = static_cast<size_t>(channels);
  try {
    rows.assign(n, std::vector<float>(static_cast<size_t>(std::max(maxOut, 1)), 0.0f));
    outList.assign(n, nullptr);
  } catch (const std::bad_alloc&) {
    return CChannelPump::kOutOfMemory;
  }
  for (size_t c = 0; c < n; ++c) outList[c] = rows[c].data();
  return VQStatus::kOk;
}

int32_t CStreamPumpSource::Pass(int32_t n, const float* const* in, int32_t* pCount,
                                const float* const** ppOut) {
  const int32_t status = stream.DoBlock(n, in, pCount, outList.data());
  *ppOut = outList.data();
  return status;
}
