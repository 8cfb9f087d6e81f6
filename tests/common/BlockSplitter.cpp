#include "BlockSplitter.h"

namespace vqtest {

CBlockSplitter::CBlockSplitter(int64_t total, int32_t shortest_, int32_t longest_, uint32_t seed)
    : lcg(seed), rest(total), shortest(shortest_), longest(longest_) {}

int32_t CBlockSplitter::Next() {
  if (rest <= 0) return 0;
  // A size is drawn for every block, the last one too.
  int64_t size =
      shortest + static_cast<int64_t>(lcg.NextBelow(static_cast<uint32_t>(longest - shortest + 1)));
  if (rest <= longest)
    size = rest;
  else if (rest - size < shortest)
    size = rest - shortest;
  rest -= size;
  return static_cast<int32_t>(size);
}

std::vector<int> RandomBlocks(int n, int shortest, int longest, uint32_t seed) {
  std::vector<int> sizes;
  CBlockSplitter blocks(n, shortest, longest, seed);
  for (int32_t size = blocks.Next(); size > 0; size = blocks.Next()) sizes.push_back(size);
  return sizes;
}

std::vector<int> IrregularBlocks(int n) {
  static constexpr int kIrregular[] = {1024, 14, 2000, 15, 333, 100,  3001,
                                       511,  64, 17,   29, 777, 2500, 48};
  std::vector<int> sizes;
  int used = 0;
  for (int i = 0; used < n; ++i) {
    int size = kIrregular[i % (sizeof kIrregular / sizeof kIrregular[0])];
    if (n - used - size < 14) size = n - used;
    sizes.push_back(size);
    used += size;
  }
  return sizes;
}

}  // namespace vqtest
