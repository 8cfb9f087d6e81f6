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

}  // namespace pathcost
