// Output store of the comparison's converters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Growing output store. Room() hands out space without zero-filling it, so a
// buffer sized once before a timed run costs nothing per block.
class COutput {
 public:
  float* Room(size_t n) {
    if (count_ + n > data_.size()) data_.resize(std::max(data_.size() * 2, count_ + n));
    return data_.data() + count_;
  }
  void Commit(size_t n) { count_ += n; }
  void Clear() { count_ = 0; }
  void Reserve(size_t n) {
    if (data_.size() < n) data_.resize(n);
  }
  size_t Count() const { return count_; }
  const float* Data() const { return data_.data(); }

 private:
  std::vector<float> data_;
  size_t count_ = 0;
};
