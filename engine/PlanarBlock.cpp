#include "PlanarBlock.h"

#include <algorithm>

void CPlanarBlock::Allocate(int32_t channels, int32_t blockLength) {
  count = 0;
  length = 0;
  rows.assign(static_cast<size_t>(channels),
              std::vector<float>(static_cast<size_t>(blockLength), 0.0f));
  rowList.resize(rows.size());
  for (size_t c = 0; c < rows.size(); ++c) rowList[c] = rows[c].data();
  length = blockLength;
}

int32_t CPlanarBlock::Fill(const float* const* pIn, int64_t from, int64_t n) {
  const auto take = static_cast<int32_t>(std::min<int64_t>(Room(), n));
  for (size_t c = 0; c < rows.size(); ++c) {
    float* to = rows[c].data() + count;
    if (pIn != nullptr)
      std::copy(pIn[c] + from, pIn[c] + from + take, to);
    else
      std::fill(to, to + take, 0.0f);
  }
  count += take;
  return take;
}
