/*
 * Converts a mono float stream with libsamplerate. Start creates the state and fixes the ratio and
 * output room; Process and Flush then both go through Run, which differs only in its end-of-input
 * flag. Start has to succeed before either is called.
 */
#include "SampleRateResampler.h"

#include <samplerate.h>

CSampleRateResampler::CSampleRateResampler(int converter, const char* label)
    : converter_(converter), label_(label) {}

CSampleRateResampler::~CSampleRateResampler() {
  Close();
}

std::string CSampleRateResampler::Name() const {
  return label_;
}

void CSampleRateResampler::Close() {
  if (state_) src_delete(state_);
  state_ = nullptr;
}

bool CSampleRateResampler::Start(int inRate, int outRate, int maxBlock) {
  Close();
  int error = 0;
  state_ = src_new(converter_, 1, &error);
  if (!state_ || error) {
    Close();
    return false;
  }
  ratio_ = static_cast<double>(outRate) / inRate;
  // Room for one block plus a margin: 1024 samples from 44100 to 48000 give 1114 + 64 = 1178.
  outRoom_ = static_cast<long>(maxBlock * ratio_) + 64;
  return true;
}

bool CSampleRateResampler::Run(const float* in, long n, bool last, COutput& out) {
  // Flush passes a null input; this keeps data_in a real pointer while input_frames is 0.
  static const float kNothing[1] = {0.0f};
  long offset = 0;
  for (;;) {
    SRC_DATA data{};
    data.data_in = n > 0 ? in + offset : kNothing;
    data.input_frames = n - offset;
    data.data_out = out.Room(static_cast<size_t>(outRoom_));
    data.output_frames = outRoom_;
    data.end_of_input = last ? 1 : 0;
    data.src_ratio = ratio_;
    if (src_process(state_, &data)) return false;
    out.Commit(static_cast<size_t>(data.output_frames_gen));
    offset += data.input_frames_used;
    if (!last && offset >= n) return true;
    // At the end, spent input is not enough: the tail is out only once a call produces nothing.
    if (last && offset >= n && data.output_frames_gen == 0) return true;
    // No progress: the converter is done (at the end) or stuck (mid-stream).
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) return last;
  }
}

bool CSampleRateResampler::Process(const float* in, int n, COutput& out) {
  return Run(in, n, false, out);
}

bool CSampleRateResampler::Flush(COutput& out) {
  return Run(nullptr, 0, true, out);
}
