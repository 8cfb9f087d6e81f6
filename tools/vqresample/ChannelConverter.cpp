#include "ChannelConverter.h"

#include "Status.h"

int32_t CChannelConverter::Initialize(int32_t inRate, int32_t outRate, int32_t count) {
  pump.Close();
  if (count < 1) return VQStatus::kBadArgument;
  source.SetChannels(count);
  return pump.Initialize(&source, inRate, outRate);
}
