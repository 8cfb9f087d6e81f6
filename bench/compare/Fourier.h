// FFT, Kaiser window and short-time spectra for the report.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace fourier {

// In-place radix-2 transform; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& x);

std::vector<double> Kaiser(size_t n, double beta);

// Magnitude in dB of one windowed frame starting at 'at' (zero beyond the
// end), scaled so that a full-scale sine on a bin reads 0 dB. size/2 + 1 bins.
std::vector<float> FrameDb(const float* y, size_t count, size_t at,
                           const std::vector<double>& window);

}  // namespace fourier
