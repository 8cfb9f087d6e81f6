// Block lists that cut a stream of n samples, from a fixed seed or a fixed
// pattern, so that every platform splits the same way.
#pragma once

#include <cstdint>
#include <vector>

namespace vqtest {

// Block sizes in [shortest, longest] drawn from CLcg (shortest +
// NextBelow(longest - shortest + 1)), adding up to n. The last block is never
// shorter than shortest provided longest is at least twice shortest or n is a
// multiple of longest.
std::vector<int> RandomBlocks(int n, int shortest, int longest, uint32_t seed);

// The irregular sizes 1024, 14, 2000, 15, 333, ... in turn, adding up to n,
// none shorter than 14.
std::vector<int> IrregularBlocks(int n);

}  // namespace vqtest
