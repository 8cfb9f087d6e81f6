// Where a streaming converter's output must start so that the file's output 0
// stands for input instant 0: feed Z leading zeros and drop the first N
// outputs, with Z = T0 + N * in / out as nearly as whole samples allow (T0 is
// the input instant output 0 of a stream stands for). Shared by the hosts of
// the streaming engine, natively and through the COM server.
#pragma once

#include <cstdint>

struct StreamAlignment {
  int64_t leadingZeros = 0;    // Z
  int64_t droppedOutputs = 0;  // N
  double error = 0.0;          // Z - (T0 + N * in / out), in input samples
};

// The smallest N within 1/1024 of an input sample, else the best one with at
// most 2^18 leading zeros.
StreamAlignment AlignStream(double startInstant, int32_t inRate, int32_t outRate);
