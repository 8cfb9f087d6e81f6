/*
 * Runs one mono channel through the speexdsp resampler. Start creates the state and prepares the
 * zeros that Flush later sends through Process to push out the tail. Flush also destroys the
 * state, so another Start is needed before more input.
 */
#include "SpeexResampler.h"

#include <speex/speex_resampler.h>

CSpeexResampler::CSpeexResampler(int quality) : quality_(quality) {}

CSpeexResampler::~CSpeexResampler() {
  Close();
}

std::string CSpeexResampler::Name() const {
  return "speex q" + std::to_string(quality_);
}

void CSpeexResampler::Close() {
  if (state_) speex_resampler_destroy(state_);
  state_ = nullptr;
}

bool CSpeexResampler::Start(int inRate, int outRate, int maxBlock) {
  Close();
  int error = 0;
  state_ = speex_resampler_init(1, static_cast<spx_uint32_t>(inRate),
                                static_cast<spx_uint32_t>(outRate), quality_, &error);
  if (!state_ || error != RESAMPLER_ERR_SUCCESS) {
    Close();
    return false;
  }
  outRoom_ = static_cast<unsigned>(static_cast<double>(maxBlock) * outRate / inRate) + 64;
  // The library keeps no end-of-stream call: its tail comes out with silence.
  zeros_.assign(static_cast<size_t>(speex_resampler_get_input_latency(state_)) + 1, 0.0f);
  return true;
}

bool CSpeexResampler::Process(const float* in, int n, COutput& out) {
  unsigned offset = 0;
  while (offset < static_cast<unsigned>(n)) {
    // Both counts go in as limits and come back as the samples actually read and written.
    spx_uint32_t used = static_cast<unsigned>(n) - offset;
    spx_uint32_t made = outRoom_;
    if (speex_resampler_process_float(state_, 0, in + offset, &used, out.Room(outRoom_), &made) !=
        RESAMPLER_ERR_SUCCESS)
      return false;
    out.Commit(made);
    offset += used;
    // Without progress the loop could not end, so this counts as failure.
    if (used == 0 && made == 0) return false;
  }
  return true;
}

bool CSpeexResampler::Flush(COutput& out) {
  // The zeros may outnumber a normal block; Process copes by looping whenever the output room
  // fills.
  const bool ok = Process(zeros_.data(), static_cast<int>(zeros_.size()), out);
  Close();
  return ok;
}
