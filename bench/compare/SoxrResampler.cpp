/*
 * Streams mono float audio through libsoxr. Start builds a converter for the rate pair and sizes
 * the output room; Process pushes a block until it is used up, and Flush drains the tail. All
 * three work on the one handle, which Close deletes.
 */
#include "SoxrResampler.h"

#include <soxr.h>

CSoxrResampler::CSoxrResampler(unsigned long recipe, const char* label)
    : recipe_(recipe), label_(label) {}

CSoxrResampler::~CSoxrResampler() {
  Close();
}

std::string CSoxrResampler::Name() const {
  return label_;
}

void CSoxrResampler::Close() {
  if (soxr_) soxr_delete(soxr_);
  soxr_ = nullptr;
}

bool CSoxrResampler::Start(int inRate, int outRate, int maxBlock) {
  Close();
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(recipe_, 0);
  // One thread, so that thread CPU time is the whole cost.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_ = soxr_create(inRate, outRate, 1, &error, &io, &quality, &runtime);
  if (error || !soxr_) {
    // Leaves nothing for a later Close to delete.
    soxr_ = nullptr;
    return false;
  }
  outRoom_ = static_cast<size_t>(static_cast<double>(maxBlock) * outRate / inRate) + 64;
  return true;
}

bool CSoxrResampler::Process(const float* in, int n, COutput& out) {
  size_t offset = 0;
  // A call may take only part of the input when the output room fills, so the rest is offered
  // again.
  while (offset < static_cast<size_t>(n)) {
    size_t used = 0, made = 0;
    if (soxr_process(soxr_, in + offset, static_cast<size_t>(n) - offset, &used, out.Room(outRoom_),
                     outRoom_, &made))
      return false;
    out.Commit(made);
    offset += used;
    // No input taken and no output made would otherwise loop forever.
    if (used == 0 && made == 0) return false;
  }
  return true;
}

bool CSoxrResampler::Flush(COutput& out) {
  for (;;) {
    size_t made = 0;
    // A null input tells soxr that the stream has ended; the calls repeat until one yields
    // nothing.
    if (soxr_process(soxr_, nullptr, 0, nullptr, out.Room(outRoom_), outRoom_, &made)) return false;
    out.Commit(made);
    if (made == 0) return true;
  }
}
