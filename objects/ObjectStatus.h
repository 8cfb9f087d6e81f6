// Where the core's statuses become HRESULTs: the one mapping the three objects use.
#pragma once

#include <windows.h>

#include <cstdint>

// Initialize: a configuration the core refused is E_FAIL.
HRESULT ConfigurationResult(int32_t status) noexcept;
// DoBlock: a block the core refused is E_FAIL.
HRESULT BlockResult(int32_t status) noexcept;
// Interpolation: a count of values is S_OK, arguments the core refuses are
// E_INVALIDARG, any other status E_FAIL.
HRESULT EvaluationResult(int32_t countOrStatus) noexcept;
