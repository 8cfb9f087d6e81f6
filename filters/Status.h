// Status codes of the engine and the filter stages. The values are fixed:
// count queries return either a count (never negative) or one of these, and
// callers tell them apart by sign. A stage's status reaches the engine's
// callers mapped to the engine's own (a too-short block becomes kBlockRejected).
#pragma once

#include <cstdint>

namespace VQStatus {

// Success.
constexpr int32_t kOk = 0;
// A configuration could not be built: an argument out of range for a stage,
// or no memory.
constexpr int32_t kBuildFailed = -1;
// A block was rejected; an engine has then reset itself.
constexpr int32_t kBlockRejected = -2;
// Not configured.
constexpr int32_t kNotInitialised = -3;
// A two-times stage got fewer than 50 samples; the engine returns -2 for it.
constexpr int32_t kStageTooShort = -4;
// An argument is out of range.
constexpr int32_t kBadArgument = -5;

// A short English description of a status code, for logs and error messages.
const char* toString(int32_t status);

}  // namespace VQStatus
