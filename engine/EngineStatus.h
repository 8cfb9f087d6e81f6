// Status codes returned by the engine and the filter stages. Count queries
// return either a count (never negative) or one of these; callers tell them
// apart by sign.
#pragma once

#include <cstdint>

namespace EngineStatus {

constexpr int32_t kOk = 0;               // success
constexpr int32_t kBuildFailed = -1;     // a configuration could not be built (stage refused it, no memory)
constexpr int32_t kBlockRejected = -2;   // block rejected; the engine has reset itself
constexpr int32_t kNotInitialised = -3;  // not configured
constexpr int32_t kStageTooShort = -4;   // a two-times stage got fewer than 50 samples
constexpr int32_t kBadArgument = -5;     // an argument is out of range

// A short English description of a status code, for logs and error messages.
inline const char* toString(int32_t status) {
  switch (status) {
    case kOk: return "success";
    case kBuildFailed: return "the configuration could not be built";
    case kBlockRejected: return "the block was rejected and the stream restarted";
    case kNotInitialised: return "the engine is not initialised";
    case kStageTooShort: return "a two-times stage received fewer than 50 samples";
    case kBadArgument: return "an argument is out of range";
    default: return status > 0 ? "a count, not a status" : "unknown status";
  }
}

}  // namespace EngineStatus
