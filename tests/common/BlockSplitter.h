// Block lists that cut a stream, from a fixed seed or a fixed pattern, so
// that every platform splits the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "Lcg.h"

namespace vqtest {

// Block sizes in [shortest, longest] drawn from CLcg (shortest +
// NextBelow(longest - shortest + 1)), one at a time, adding up to total. The
// last block is never shorter than shortest provided longest is at least
// twice shortest or total is a multiple of longest.
class CBlockSplitter {
 public:
  CBlockSplitter(int64_t total, int32_t shortest, int32_t longest, uint32_t seed);

  // The next block's size; 0 once the blocks add up to total.
  int32_t Next();

 private:
  CLcg lcg;
  int64_t rest;
  int32_t shortest;
  int32_t longest;
};

// Every block of a CBlockSplitter over n samples.
std::vector<int> RandomBlocks(int n, int shortest, int longest, uint32_t seed);

// The irregular sizes 1024, 14, 2000, 15, 333, ... in turn, adding up to n,
// none shorter than 14.
std::vector<int> IrregularBlocks(int n);

}  // namespace vqtest
