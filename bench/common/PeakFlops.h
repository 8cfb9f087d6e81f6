// This CPU's single-core arithmetic peak and clock, as the yardsticks for
// kernel benchmarks.
#pragma once

// Vector units the peak can be measured on, narrowest first.
enum class PeakUnit { Scalar, Sse2, Avx, Avx512 };

// Multiply-adds per second one core sustains with separate single-precision
// multiply and add instructions (no FMA) on the given unit: independent chains
// of multiplies and of adds, one multiply plus one add counted as one
// multiply-add. The chains and their two constants fit the unit's registers
// (16 on x86-64, 8 on x86, 32 with AVX-512), so nothing is spilled. Takes about
// 0.2 s; each result is measured once and cached. 0 for a unit this CPU lacks.
double MeasurePeakMultiplyAddsPerSecond(PeakUnit unit);
// The same on the widest unit available.
double MeasurePeakMultiplyAddsPerSecond();

// Name of the widest vector unit ("avx512", "avx", "sse2", "scalar") and of a given one.
const char* PeakVectorUnit();
const char* PeakUnitName(PeakUnit unit);
PeakUnit WidestPeakUnit();
bool PeakUnitAvailable(PeakUnit unit);

// Core cycles per second while busy, from a chain of dependent integer adds
// (one cycle each on every x86 core); measured once and cached. On other
// machines 0.
double MeasureCoreCyclesPerSecond();
