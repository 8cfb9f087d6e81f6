// Drives a converter over a whole signal in fixed blocks, and times it.
#pragma once

#include <vector>

#include "IResampler.h"

namespace harness {

// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds();

// Start, all blocks, Flush. The output is cleared first.
bool RunStream(IResampler& r, int inRate, int outRate, const std::vector<float>& in, int block,
               COutput& out);

// Processing time of one stream (Start excluded), or a negative value when
// the converter fails.
double TimeStream(IResampler& r, int inRate, int outRate, const std::vector<float>& in, int block,
                  COutput& out);

double Median(std::vector<double> v);

}  // namespace harness
