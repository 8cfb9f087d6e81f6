// Where the core's statuses become HRESULTs: the one mapping the three objects use.
#pragma once

#include <windows.h>

#include <cstdint>

// Initialize: a configuration the core refused is E_FAIL.
HRESULT ConfigurationResult(int32_t status) noexcept;
// DoBlock: a block the core refused is E_FAIL.
HRESULT BlockResult(int32_t status) noexcept;
