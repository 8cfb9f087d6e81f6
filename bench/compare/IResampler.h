// The common face of every converter in the comparison: ours and the peers.
#pragma once

#include <string>

#include "Output.h"

// One mono single-precision stream at a time: Start, any number of Process
// calls, Flush. Start may be called again to begin a new stream.
class IResampler {
 public:
  virtual ~IResampler() = default;
  virtual std::string Name() const = 0;
  // False when the library refuses the conversion.
  virtual bool Start(int inRate, int outRate, int maxBlock) = 0;
  // Appends the outputs this block completes.
  virtual bool Process(const float* in, int n, COutput& out) = 0;
  // Appends what the library still holds and ends the stream.
  virtual bool Flush(COutput& out) = 0;
};
