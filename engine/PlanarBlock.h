// The block being filled, one row per channel: input of any count is re-cut
// into blocks of one length. The caller hands a full block on and clears it;
// a last, shorter block is handed on as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPlanarBlock {
 public:
  // channels rows of length samples, empty. May throw std::bad_alloc.
  void Allocate(int32_t channels, int32_t length);

  // Copies min(Room(), count) samples of every channel, from sample `from` of
  // each row of pIn (zeros when pIn is null); returns that count.
  int32_t Fill(const float* const* pIn, int64_t from, int64_t count);

  int32_t Count() const { return count; }
  int32_t Room() const { return length - count; }
  bool Full() const { return count == length; }
  // The rows, valid until the next Allocate.
  const float* const* Rows() const { return rowList.data(); }
  const float* Row(int32_t c) const { return rowList[static_cast<size_t>(c)]; }
  void Clear() { count = 0; }

 private:
  std::vector<std::vector<float>> rows;
  std::vector<const float*> rowList;
  int32_t length = 0;
  int32_t count = 0;
};
