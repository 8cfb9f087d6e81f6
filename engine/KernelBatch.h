// Output values for a run of consecutive outputs whose 14-sample windows all
// lie inside the block. For output m the read position is
// x = single(m * step + carry) (in double), the window starts at
// floor(x) - 6, and the coefficients are interpolated between two phase rows
// (w * difference + row, in double, rounded once); the value is their dot
// product with the window (each term's product and sum in double, the sum
// rounded to single after every term, in tap order). Every path gives the
// bits of the scalar reference; the SIMD paths put outputs, not taps, in the
// lanes of the sums.
//
// A run's positions (after the shift) are at least 6 and below 2^31, so the
// fraction x - n is a multiple of 2^-21. Below 6 only the scalar and SSE2
// paths form the coefficients in double for them (Job::fine). For every fraction a run meets, every
// row and tap, the single-precision multiply-add fma(w, difference, row) rounds to the same single
// as w * difference + row formed in double (the product is exact in double; the sum's two roundings
// never meet a tie): checked over all 2^21 fractions by the tests. The AVX2 and AVX-512 paths use
// it for runs; the scalar and SSE2 paths always form it in double.
//
// The term c * window of two singles is exact in double, so the sums' double
// multiply-add (AVX-512) rounds like the product followed by the add, and a
// sample widened to double once serves every term it meets (both checked by
// the tests).
#pragma once

#include <cstdint>

#include "nspDispatch.h"

namespace kernel_batch {

constexpr int kTaps = 14;
constexpr int kRows = 20;    // phase rows a weight interpolates from
constexpr int kStride = 16;  // table rows are padded to 16 entries, the pad zero
constexpr int kColumn = 32;  // column tables: rows 0 .. 19 of one tap, padded with zeros

struct Tables {
  const float* phase;       // rows 0 .. 19 of kStride singles
  const float* difference;  // rows 0 .. 19 of kStride singles
  const double* phaseWide;  // the same values as doubles
  const double* differenceWide;
  const float* phaseColumns;  // kTaps columns of kColumn singles, 64-byte aligned
  const float* differenceColumns;
};

// Fills the column tables from the row tables.
void BuildColumns(const float* phase, const float* difference, float* phaseColumns,
                  float* differenceColumns);

struct Job {
  const float* block;
  int32_t firstOutput;  // m of the first output of the run
  int32_t count;
  float step;
  float carry;
  float* out;  // count values
  // Added to every position in single precision before it is used: 14 turns
  // the positions -7 .. 0 at a block's start into a = single(x + 14), the
  // form the kernel's rules use for negative positions (block then points 14
  // samples earlier). Every path honours it.
  float shift = 0.0f;
  // The positions may have fractions finer than 2^-21 (positions below 6 at
  // a block's start): every path then forms the coefficients in double.
  bool fine = false;
  // Channels read at the same positions: with channels > 1, blocks[c] and
  // outs[c] are channel c's block and outputs, and block and out are not
  // read. Each output's position and coefficients are formed once for all
  // channels; every channel gets the bits a job of its own would give.
  int32_t channels = 1;
  const float* const* blocks = nullptr;
  float* const* outs = nullptr;
};

// The channels of a job (Job or PlacedJob): its one block and output, or its lists.
struct ChannelList {
  int32_t count;
  const float* const* blocks;
  float* const* outs;
};
template <class J>
inline ChannelList ChannelsOf(const J& job) {
  if (job.channels > 1) return ChannelList{job.channels, job.blocks, job.outs};
  return ChannelList{1, &job.block, &job.out};
}

using Fn = void (*)(const Tables&, const Job&);

// The paths are the FIR library's: one choice serves both (nspDispatch.h).
using Path = NspPath;

void RunScalar(const Tables& tables, const Job& job);
void RunSse2(const Tables& tables, const Job& job);
void RunAvx2(const Tables& tables, const Job& job);
void RunAvx512(const Tables& tables, const Job& job);
// The AVX-512 path's lanes and steps with plain arrays (KernelBatchWide.cpp),
// for tests on CPUs without AVX-512; needs AVX2 and FMA like the AVX2 path.
void RunWide(const Tables& tables, const Job& job);

// The function of a path this CPU supports (nspPathSupported); the scalar one otherwise.
Fn Function(Path path);

}  // namespace kernel_batch
