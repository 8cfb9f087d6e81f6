// The one choice of instruction-set path, for the FIR kernels and the engine's
// interpolation kernel alike. The best path the CPU and the operating system
// support is taken by default; tests and benchmarks may force one. A forced path
// applies to FIR states initialised and engines configured afterwards.
#pragma once

enum class NspPath { Scalar, Sse2, Avx2, Avx512 };

bool nspPathSupported(NspPath path);
// Forces path for later initialisations; an unsupported path falls back to the best one.
void nspForcePath(NspPath path);
// Returns to the automatic choice.
void nspClearForcedPath();
// The path later initialisations will use.
NspPath nspActivePath();
const char* nspPathName(NspPath path);

// Allocation accounting of the library, for tests: blocks currently held, and a
// countdown that makes the given allocation from now on fail (0 = the next one;
// negative disables).
int nspLiveAllocations();
void nspFailAllocationAfter(int count);
