#include "BlockSplits.h"

#include "Lcg.h"

namespace vqtest {

std::vector<int> RandomBlocks(int n, int shortest, int longest, uint32_t seed) {
  std::vector<int> sizes;
  CLcg lcg(seed);
  const auto range = static_cast<uint32_t>(longest - shortest + 1);
  int used = 0;
  while (used < n) {
    const int rest = n - used;
    int size = shortest + static_cast<int>(lcg.NextBelow(range));
    if (rest <= longest)
      size = rest;
    else if (rest - size < shortest)
      size = rest - shortest;
    sizes.push_back(size);
    used += size;
  }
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
