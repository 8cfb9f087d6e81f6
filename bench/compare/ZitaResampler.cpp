/*
 * Drives zita-resampler's fixed-ratio converter on one channel. Start sets it up and primes it
 * with silence; Process and Flush share Run, Flush sending silence to bring out the tail. Flush
 * then drops the converter, so Run fails until the next Start.
 */
#include "ZitaResampler.h"

#include <new>

#include <zita-resampler/resampler.h>

CZitaResampler::CZitaResampler(unsigned halfLength) : halfLength_(halfLength) {}

// Defined here, where Resampler is a complete type, as unique_ptr needs for deletion.
CZitaResampler::~CZitaResampler() = default;

std::string CZitaResampler::Name() const {
  return "zita h" + std::to_string(halfLength_);
}

bool CZitaResampler::Start(int inRate, int outRate, int maxBlock) {
  resampler_.reset(new (std::nothrow) Resampler());
  if (!resampler_) return false;
  if (resampler_->setup(static_cast<unsigned>(inRate), static_cast<unsigned>(outRate), 1,
                        halfLength_) != 0) {
    resampler_.reset();
    return false;
  }
  outRoom_ = static_cast<unsigned>(static_cast<double>(maxBlock) * outRate / inRate) + 64;
  // The library's documented start-up: without these zeros the first
  // inpsize()/2 input samples serve only as history and the output runs early.
  resampler_->inp_data = nullptr;
  resampler_->inp_count = static_cast<unsigned>(resampler_->inpsize() / 2 - 1);
  resampler_->out_data = nullptr;
  // The priming output has no buffer and is thrown away; the huge count makes the call stop for
  // lack of input, not of room.
  resampler_->out_count = 1u << 30;
  resampler_->process();
  return true;
}

// A null input pointer makes the library read silence.
bool CZitaResampler::Run(const float* in, unsigned n, COutput& out) {
  if (!resampler_) return false;
  resampler_->inp_data = const_cast<float*>(in);
  resampler_->inp_count = n;
  // Input left over means the output room filled up, so another buffer is offered.
  while (resampler_->inp_count > 0) {
    resampler_->out_data = out.Room(outRoom_);
    resampler_->out_count = outRoom_;
    if (resampler_->process() != 0) return false;
    // out_count counts down, so the difference is what was written.
    out.Commit(outRoom_ - resampler_->out_count);
  }
  return true;
}

bool CZitaResampler::Process(const float* in, int n, COutput& out) {
  return Run(in, static_cast<unsigned>(n), out);
}

bool CZitaResampler::Flush(COutput& out) {
  const bool ok = Run(nullptr, static_cast<unsigned>(resampler_ ? resampler_->inpsize() : 0), out);
  resampler_.reset();
  return ok;
}
