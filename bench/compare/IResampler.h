// The common face of every converter in the comparison: ours and the peers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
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
  std::vector<float> Samples() const { return std::vector<float>(data_.begin(), data_.begin() + count_); }

 private:
  std::vector<float> data_;
  size_t count_ = 0;
};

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
