/*
 * Resamples mono float audio with libswresample. Start allocates and initialises a context,
 * Process converts one block per call, and Flush drains what the context still holds. Close frees
 * the context on restart, on failure and on destruction.
 */
#include "SwrResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

CSwrResampler::~CSwrResampler() {
  Close();
}

std::string CSwrResampler::Name() const {
  return "swresample";
}

void CSwrResampler::Close() {
  if (context_) swr_free(&context_);
  context_ = nullptr;
}

// The block size is unused because room is asked of the library for each call.
bool CSwrResampler::Start(int inRate, int outRate, int) {
  Close();
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&context_, &mono, AV_SAMPLE_FMT_FLT, outRate, &mono, AV_SAMPLE_FMT_FLT,
                          inRate, 0, nullptr) < 0 ||
      !context_ || swr_init(context_) < 0) {
    Close();
    return false;
  }
  return true;
}

bool CSwrResampler::Process(const float* in, int n, COutput& out) {
  // An upper bound that includes samples the context has buffered, so a single convert call takes
  // the whole block.
  const int room = swr_get_out_samples(context_, n);
  if (room < 0) return false;
  uint8_t* outPlane = reinterpret_cast<uint8_t*>(out.Room(static_cast<size_t>(room)));
  const uint8_t* inPlane = reinterpret_cast<const uint8_t*>(in);
  const int made = swr_convert(context_, &outPlane, room, &inPlane, n);
  if (made < 0) return false;
  out.Commit(static_cast<size_t>(made));
  return true;
}

bool CSwrResampler::Flush(COutput& out) {
  for (;;) {
    // The extra 64 keep some room even when the estimate is 0.
    const int room = swr_get_out_samples(context_, 0) + 64;
    uint8_t* outPlane = reinterpret_cast<uint8_t*>(out.Room(static_cast<size_t>(room)));
    // A null input asks swresample for its buffered samples; zero returned means drained.
    const int made = swr_convert(context_, &outPlane, room, nullptr, 0);
    if (made < 0) return false;
    out.Commit(static_cast<size_t>(made));
    if (made == 0) return true;
  }
}
