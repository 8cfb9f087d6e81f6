// Random call sequences with random (often wrong) arguments: every call
// returns a known status, never writes past the capacity it was given, and
// a successful call stays within the bound announced for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ApiTestKit.h"

namespace {

using namespace api_test;

bool Known(int32_t status) {
  return status <= DZR_OK && status >= DZR_E_INTERNAL && status != DZR_E_INTERNAL;
}

struct Buffers {
  std::vector<float> in, out;
  std::vector<const float*> inRows;
  std::vector<float*> outRows;
  int64_t capacity = 0;

  // Room for `capacity` frames of `channels` plus a canary frame after them.
  void Prepare(int32_t channels, int64_t frames, int64_t cap, std::mt19937& rng) {
    capacity = cap;
    in.assign(static_cast<size_t>((frames > 0 ? frames : 1) * channels), 0.0f);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& v : in) v = u(rng);
    out.assign(static_cast<size_t>((cap + 1) * channels), kCanary);
    inRows.clear();
    outRows.clear();
    const int64_t frameCount = frames > 0 ? frames : 1;
    for (int32_t c = 0; c < channels; ++c) {
      inRows.push_back(in.data() + c * frameCount);
      outRows.push_back(out.data() + c * (cap + 1));
    }
  }
  void CheckCanary(int32_t channels, bool planar) const {
    if (planar) {
      for (int32_t c = 0; c < channels; ++c)
        ASSERT_EQ(out[static_cast<size_t>(c * (capacity + 1) + capacity)], kCanary);
    } else {
      for (int32_t c = 0; c < channels; ++c)
        ASSERT_EQ(out[static_cast<size_t>(capacity * channels + c)], kCanary);
    }
  }
};

int64_t RandomFrames(std::mt19937& rng) {
  switch (rng() % 8) {
    case 0: return 0;
    case 1: return -static_cast<int64_t>(rng() % 5) - 1;
    case 2: return int64_t{1} << (31 + rng() % 30);  // beyond any buffer: refused before use
    default: return static_cast<int64_t>(rng() % 3000);
  }
}

// A huge count only ever meets a small buffer: a call must refuse it for
// its count or for the capacity.
int64_t RandomCapacity(int64_t bound, int64_t frames, std::mt19937& rng) {
  if (bound < 0 || frames >= 100000) return static_cast<int64_t>(rng() % 100);
  switch (rng() % 5) {
    case 0: return bound > 0 ? bound - 1 : 0;
    case 1: return 0;
    default: return bound + static_cast<int64_t>(rng() % 3);
  }
}

TEST(CallSequence, ResamplersTakeAnyCallSafely) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 12; ++trial) {
    const int32_t channels = 1 + static_cast<int32_t>(rng() % 3);
    const bool exact = trial % 2 == 0;
    Resampler r = exact ? Exact(44100, 16000 + 8000 * (trial % 5), channels)
                        : Stream(48000, 22050 + 11025 * (trial % 4), 2048, channels);
    ASSERT_TRUE(r);
    Buffers b;
    int succeeded = 0;
    for (int op = 0; op < 400; ++op) {
      const bool planar = rng() % 2 == 0;
      const unsigned kind = rng() % 10;
      int64_t written = -1;
      int32_t status;
      if (kind < 7) {
        const int64_t frames = RandomFrames(rng);
        const int64_t bound = dzr_resampler_max_output(r.get(), frames);
        const int64_t cap = RandomCapacity(bound, frames, rng);
        const int64_t real = frames > 0 && frames < 100000 ? frames : 1;
        b.Prepare(channels, real, cap, rng);
        const bool nullIn = rng() % 20 == 0;
        status = planar ? dzr_resampler_process_planar(r.get(), nullIn ? nullptr : b.inRows.data(),
                                                       frames, b.outRows.data(), cap, &written)
                        : dzr_resampler_process_interleaved(r.get(), nullIn ? nullptr : b.in.data(),
                                                            frames, b.out.data(), cap, &written);
        // Huge counts never get as far as the buffers.
        if (frames >= 100000) {
          EXPECT_NE(status, DZR_OK);
        }
        if (status == DZR_OK) {
          EXPECT_LE(written, bound);
        }
      } else if (kind < 9) {
        const int64_t bound = dzr_resampler_max_output(r.get(), 0);
        const int64_t cap = RandomCapacity(bound, 0, rng);
        b.Prepare(channels, 1, cap, rng);
        status = planar ? dzr_resampler_flush_planar(r.get(), b.outRows.data(), cap, &written)
                        : dzr_resampler_flush_interleaved(r.get(), b.out.data(), cap, &written);
        if (status == DZR_OK) {
          EXPECT_LE(written, bound);
        }
      } else {
        status = dzr_resampler_reset(r.get());
        written = 0;
        b.Prepare(channels, 1, 0, rng);
      }
      ASSERT_TRUE(Known(status)) << status;
      if (status == DZR_OK) ++succeeded;
      ASSERT_LE(written, b.capacity);
      if (status != DZR_OK) {
        ASSERT_EQ(written, 0);
      }
      b.CheckCanary(channels, planar);
    }
    // The sequence reaches the conversions, not only the refusals.
    EXPECT_GT(succeeded, 100) << trial;
  }
}

TEST(CallSequence, InterpolatorsAndUpSamplersTakeAnyCallSafely) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 6; ++trial) {
    const int32_t channels = 1 + static_cast<int32_t>(rng() % 3);
    dzr_interpolator* ph = nullptr;
    dzr_upsampler* uh = nullptr;
    ASSERT_EQ(dzr_interpolator_create(channels, &ph), DZR_OK);
    ASSERT_EQ(dzr_upsampler_create(channels, &uh), DZR_OK);
    Interpolator p(ph);
    UpSampler u(uh);
    Buffers b;
    std::uniform_real_distribution<float> where(-30.0f, 3100.0f);
    int succeeded = 0;
    for (int op = 0; op < 400; ++op) {
      const bool planar = rng() % 2 == 0;
      const int64_t frames = RandomFrames(rng);
      const int64_t real = frames > 0 && frames < 100000 ? frames : 1;
      int64_t written = -1;
      int32_t status;
      if (rng() % 2 == 0) {
        std::vector<float> positions(rng() % 300);
        for (float& q : positions) q = where(rng);
        if (!positions.empty() && rng() % 10 == 0) positions[0] = std::nanf("");
        const int64_t cap = RandomCapacity(static_cast<int64_t>(positions.size()), frames, rng);
        b.Prepare(channels, real, cap, rng);
        const int32_t rule = static_cast<int32_t>(rng() % 3);  // 2 is no rule
        status =
            planar
                ? dzr_interpolator_process_planar(
                      p.get(), b.inRows.data(), frames, positions.data(),
                      static_cast<int64_t>(positions.size()), rule, b.outRows.data(), cap, &written)
                : dzr_interpolator_process_interleaved(
                      p.get(), b.in.data(), frames, positions.data(),
                      static_cast<int64_t>(positions.size()), rule, b.out.data(), cap, &written);
        if (status == DZR_OK) {
          EXPECT_LE(written, static_cast<int64_t>(positions.size()));
        }
      } else {
        const int64_t bound = dzr_upsampler_max_output(u.get(), frames);
        const int64_t cap = RandomCapacity(bound, frames, rng);
        b.Prepare(channels, real, cap, rng);
        status = planar ? dzr_upsampler_process_planar(u.get(), b.inRows.data(), frames,
                                                       b.outRows.data(), cap, &written)
                        : dzr_upsampler_process_interleaved(u.get(), b.in.data(), frames,
                                                            b.out.data(), cap, &written);
        if (status == DZR_OK) {
          EXPECT_LE(written, bound);
        }
      }
      if (frames >= 100000) {
        ASSERT_NE(status, DZR_OK);
      }
      ASSERT_TRUE(Known(status)) << status;
      if (status == DZR_OK) ++succeeded;
      ASSERT_LE(written, b.capacity);
      if (status != DZR_OK) {
        ASSERT_EQ(written, 0);
      }
      b.CheckCanary(channels, planar);
    }
    // The sequence reaches the conversions, not only the refusals.
    EXPECT_GT(succeeded, 100) << trial;
  }
}

}  // namespace
