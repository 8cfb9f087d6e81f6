// Design arithmetic built from + - * / and sqrt only, so the designed taps are
// the same bits on every platform and with every C library.
#pragma once

namespace nspmath {

// Sine of x (radians), within about one ulp for |x| up to 1e5; NaN from 1e9 on.
double Sin(double x);
// Modified Bessel function of the first kind, order zero, by its power series.
double BesselI0(double x);

}  // namespace nspmath
