// A channel converter run over a whole signal fed in chunks: what the
// converter tests of both timings share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "ChannelResampler.h"

struct RatePair {
  int32_t in;
  int32_t out;
};

inline std::ostream& operator<<(std::ostream& os, const RatePair& p) {
  return os << p.in << "_to_" << p.out;
}

// Converts x fed in the given chunk sizes (cycled); returns the status.
inline int32_t ConvertInChunks(CChannelResampler& c, RatePair p, const std::vector<float>& x,
                               const std::vector<int64_t>& chunks, std::vector<float>* pY) {
  pY->clear();
  int32_t status = c.Initialize(p.in, p.out);
  if (status != 0) return status;
  size_t at = 0;
  for (size_t k = 0; at < x.size(); ++k) {
    const int64_t n =
        std::min<int64_t>(chunks[k % chunks.size()], static_cast<int64_t>(x.size() - at));
    status = c.Process(x.data() + at, n, *pY);
    if (status != 0) return status;
    at += static_cast<size_t>(n);
  }
  return c.Finish(*pY);
}
