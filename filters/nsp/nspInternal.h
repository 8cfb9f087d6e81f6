// Pieces shared by the library's own files.
#pragma once

#include <cstddef>

#include "FirKernel.h"

// Aligned, counted allocation behind nspsMalloc and every state.
void* nspAllocBytes(std::size_t bytes);
void nspFreeBytes(void* p);

// Kernels of the active path for the given term tables.
FirKernelSet nspSelectKernels(const FirJob& job);
