// Test signals, computed in double precision and stored as singles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace signals {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(int rate, double frequency, double amplitude, size_t count);
// Phase-continuous sweep from f0 to f1 hertz; logarithmic when requested (f0 > 0).
std::vector<float> Sweep(int rate, double f0, double f1, double amplitude, size_t count,
                         bool logarithmic);
std::vector<float> Impulse(size_t count, size_t position, float amplitude);
// Program-like material for the speed runs: a few tones over white noise, fixed seed.
std::vector<float> Music(int rate, size_t count, uint32_t seed);

}  // namespace signals
