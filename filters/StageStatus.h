// Status codes of the filter stages. The values are fixed: callers tell a
// count from a status by its sign, and the engine passes them on unchanged.
#pragma once

#include <cstdint>

constexpr int32_t kStageOk = 0;
// A configuration cannot be built: argument out of range or allocation failure.
constexpr int32_t kStageBadConfiguration = -1;
// A block was rejected (too short for a single-rate stage, too long for the
// buffers it was configured for, or no memory for a temporary).
constexpr int32_t kStageBlockRejected = -2;
constexpr int32_t kStageNotConfigured = -3;
// A two-times stage received fewer than 50 samples.
constexpr int32_t kStageBlockTooShort = -4;

inline const char* StageStatusToString(int32_t status)
{
  switch (status) {
  case kStageOk: return "success";
  case kStageBadConfiguration: return "configuration cannot be built";
  case kStageBlockRejected: return "block rejected";
  case kStageNotConfigured: return "stage not configured";
  case kStageBlockTooShort: return "block shorter than 50 samples for a two-times stage";
  default: return "unknown status";
  }
}
