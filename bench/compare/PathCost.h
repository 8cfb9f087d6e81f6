// Multiply-adds per input sample of our signal path, from its stage structure.
#pragma once

namespace pathcost {

struct SCost {
  int upStages = 0;
  int downStages = 0;
  double rateFactor = 1.0;  // kernel-stage rate over input rate
  double chain = 0.0;       // per engine input sample
  double lowpass = 0.0;
  double kernel = 0.0;
  double Total() const { return chain + lowpass + kernel; }
};

// Two-times stages: 49 taps, an interpolator doing 49 per input sample and a
// decimator 49 per output; lowpass: 61 per kernel-stage sample; kernel: 14
// coefficient and 14 dot-product multiply-adds per output.
// Mode 0 is the kernel alone; the other modes run the front end too.
SCost OurPath(int inRate, int outRate, int mode);

// The interpolation kernel's floor in core cycles per output on a path
// ("scalar", "sse2", "avx2", "avx512"; 0 for an unknown one): the busiest
// pipe's share of the path's instruction mix, from the instruction
// throughputs measured on AMD Zen 3 (scalar, SSE2, AVX2) and the port counts
// of an Intel core with two 512-bit pipes (AVX-512, not measured). See
// bench/README.md.
double KernelFloorCycles(const char* path);

// The floor of a whole conversion in seconds per input sample: the stages'
// multiply-adds per input sample at the non-fused multiply-add peak, plus the
// kernel's floor times outputs per input sample at the core clock.
struct SFloor {
  double stages = 0.0;
  double kernel = 0.0;
  double Total() const { return stages + kernel; }
};
SFloor ConversionFloor(const SCost& cost, int inRate, int outRate, double peakPerSecond,
                       double kernelFloorCycles, double clockHz);

}  // namespace pathcost
