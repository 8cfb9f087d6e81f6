// The modified Bessel function of the first kind, order zero, by its power
// series in double precision: the reference the tests rebuild every Kaiser
// window from. Terms stop once they no longer change the sum.
#pragma once

namespace vqtest {

inline double BesselI0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 200 && term >= sum * 1e-20; ++k) {
    term = term * q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

}  // namespace vqtest
