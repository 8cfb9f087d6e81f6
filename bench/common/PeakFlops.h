// This CPU's single-core arithmetic peak and clock, as the yardsticks for
// kernel benchmarks.
#pragma once

#include <string>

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

// The core clock while busy: a chain of dependent 64-bit integer multiplies
// (3 cycles each on every x86-64 core) timed by the steady clock, and the same
// chain timed by the time stamp counter as a cross-check. Measured once and
// cached; zeros on machines other than x86.
struct SCoreClock {
  double hz = 0.0;                // core cycles per second (the chain's)
  double chainHz = 0.0;           // the chain timed by the steady clock
  double tscHz = 0.0;             // time stamp counter ticks per second
  double tscCyclesPerTick = 0.0;  // core cycles per counter tick during the chain
  bool agree = false;             // the two timings agree within 3 %
};
const SCoreClock& MeasureCoreClock();
// MeasureCoreClock().hz.
double MeasureCoreCyclesPerSecond();

// The CPU's model name as the system reports it ("unknown" where it does not).
std::string CpuModelName();
