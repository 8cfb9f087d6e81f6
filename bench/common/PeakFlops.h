// This CPU's single-core arithmetic peak, as the yardstick for kernel benchmarks.
#pragma once

// Multiply-adds per second one core sustains with separate single-precision
// multiply and add instructions (no FMA) on the widest vector unit available:
// independent chains of multiplies and of adds, one multiply plus one add counted
// as one multiply-add. Takes about 0.2 s; the result is measured once and cached.
double MeasurePeakMultiplyAddsPerSecond();

// Name of the vector unit the peak was measured on ("avx512", "avx", "sse2", "scalar").
const char* PeakVectorUnit();
