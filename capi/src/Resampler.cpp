// dzr_resampler: one multi-channel converter for all channels, which reads
// them at the same positions and forms each output's coefficients once.
// Exact timing runs the multi-channel exact converter, stream timing the
// multi-channel stream (the engine in mode 3, as the COM resampler runs it,
// for every channel).
#include <algorithm>
#include <memory>
#include <vector>

#include "ApiSupport.h"
#include "MultiChannelExactConverter.h"
#include "MultiChannelStream.h"
#include "Status.h"

using dzr_detail::AllPresent;
using dzr_detail::Barrier;
using dzr_detail::FromCore;
using dzr_detail::Gather;
using dzr_detail::Scatter;

namespace {

// Exact timing converts long calls in pieces of this many frames, which
// keeps its scratch small; the converter gives the same bits for any split.
constexpr int64_t kPiece = 65536;

// Where a call's samples are: interleaved or one pointer per channel.
struct Frames {
  const float* interleaved;
  const float* const* planar;
};
struct OutFrames {
  float* interleaved;
  float* const* planar;
};

}  // namespace

struct dzr_resampler {
  bool exact = true;
  int32_t inRate = 0;
  int32_t outRate = 0;
  int32_t channels = 0;
  int32_t maxBlock = 0;
  // A conversion failed midway: the channels no longer agree, and only a
  // reset starts them again.
  bool failed = false;
  bool primed = false;  // a block was accepted since the stream began
  int64_t framesIn = 0;
  int64_t framesOut = 0;

  CMultiChannelExactConverter converter;
  CMultiChannelStream stream;
  double startInstant = 0.0;
  int32_t shortest = 0;  // the shortest first block of the stream

  // Per channel: interleaved input gathered, stream outputs to scatter, the
  // exact converter's outputs; and the pointers handed to the converters.
  std::vector<std::vector<float>> channelIn;
  std::vector<std::vector<float>> channelOut;
  std::vector<std::vector<float>> produced;
  std::vector<const float*> inList;
  std::vector<float*> outList;

  // Points inList at frames from `at` on, gathered from interleaved input
  // where there are no channel pointers.
  void Inputs(const Frames& in, int64_t at, int64_t n);

  int32_t StartExact();
  void StartStream();
  int64_t MaxOutput(int64_t frames) const;
  int32_t Process(const Frames& in, int64_t frames, const OutFrames& out, int64_t capacity,
                  int64_t* written);
  int32_t Flush(const OutFrames& out, int64_t capacity, int64_t* written);
  int32_t ProcessExact(const Frames& in, int64_t frames, const OutFrames& out, int64_t* written);
  int32_t ProcessStream(const Frames& in, int32_t frames, const OutFrames& out, int64_t* written);
  // Writes each channel's `produced` outputs at frame `at` of out.
  void Deliver(const OutFrames& out, int64_t at, size_t count);
};

int32_t dzr_resampler::StartExact() {
  failed = true;
  primed = false;
  framesIn = framesOut = 0;
  const int32_t status = converter.Initialize(inRate, outRate, channels);
  if (status != VQStatus::kOk) return FromCore(status);
  failed = false;
  return DZR_OK;
}

void dzr_resampler::StartStream() {
  stream.Reset();
  primed = false;
  failed = false;
  framesIn = framesOut = 0;
}

int64_t dzr_resampler::MaxOutput(int64_t frames) const {
  if (frames < 0) return DZR_E_ARGUMENT;
  if (failed) return DZR_E_STATE;
  if (exact) {
    if (frames > INT64_MAX - framesIn) return DZR_E_ARGUMENT;
    const int64_t total = dzr_output_length(framesIn + frames, inRate, outRate);
    if (total < 0) return total;
    return total - framesOut;
  }
  // The flush is at most the largest block; so is every block the engine takes.
  if (frames > maxBlock) return DZR_E_ARGUMENT;
  const int32_t n = frames == 0 ? maxBlock : std::max(static_cast<int32_t>(frames), shortest);
  const int32_t bound = stream.GetMaximumNofOutputSamples(n);
  return bound < 0 ? FromCore(bound) : bound;
}

void dzr_resampler::Deliver(const OutFrames& out, int64_t at, size_t count) {
  const auto nch = static_cast<size_t>(channels);
  if (out.planar) {
    for (size_t c = 0; c < nch; ++c) std::copy_n(produced[c].data(), count, out.planar[c] + at);
    return;
  }
  for (int32_t c = 0; c < channels; ++c)
    Scatter(produced[c].data(), static_cast<int64_t>(count), out.interleaved + at * channels,
            channels, c);
}

void dzr_resampler::Inputs(const Frames& in, int64_t at, int64_t n) {
  const auto nch = static_cast<size_t>(channels);
  inList.resize(nch);
  channelIn.resize(in.planar ? 0 : nch);
  for (int32_t c = 0; c < channels; ++c)
    inList[c] = in.planar ? in.planar[c] + at
                          : Gather(in.interleaved + at * channels, channels, c, n, channelIn[c]);
}

int32_t dzr_resampler::ProcessExact(const Frames& in, int64_t frames, const OutFrames& out,
                                    int64_t* written) {
  produced.resize(static_cast<size_t>(channels));
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(kPiece, frames - done);
    Inputs(in, done, n);
    for (auto& y : produced) y.clear();
    const int32_t status = converter.Process(inList.data(), n, produced.data());
    if (status != VQStatus::kOk) return FromCore(status);
    const size_t count = produced[0].size();
    for (const auto& y : produced)
      if (y.size() != count) return DZR_E_INTERNAL;
    // The outputs never run ahead of the input's length rule; a guard only.
    if (framesOut + static_cast<int64_t>(count) > dzr_output_length(framesIn + n, inRate, outRate))
      return DZR_E_INTERNAL;
    Deliver(out, *written, count);
    *written += static_cast<int64_t>(count);
    framesIn += n;
    framesOut += static_cast<int64_t>(count);
    done += n;
  }
  return DZR_OK;
}

int32_t dzr_resampler::ProcessStream(const Frames& in, int32_t frames, const OutFrames& out,
                                     int64_t* written) {
  const int32_t bound = static_cast<int32_t>(MaxOutput(frames));
  const auto nch = static_cast<size_t>(channels);
  if (frames > 0) Inputs(in, 0, frames);
  outList.resize(nch);
  channelOut.resize(out.planar ? 0 : nch);
  for (size_t c = 0; c < nch; ++c) {
    if (!out.planar) channelOut[c].resize(static_cast<size_t>(bound));
    outList[c] = out.planar ? out.planar[c] : channelOut[c].data();
  }
  int32_t count = 0;
  const int32_t status =
      stream.DoBlock(frames, frames > 0 ? inList.data() : nullptr, &count, outList.data());
  // A refusal restarts every channel's stream.
  if (status != VQStatus::kOk) {
    StartStream();
    return FromCore(status);
  }
  if (count > bound) {
    StartStream();
    return DZR_E_INTERNAL;
  }
  if (!out.planar)
    for (int32_t c = 0; c < channels; ++c)
      Scatter(channelOut[c].data(), count, out.interleaved, channels, c);
  *written = count;
  return DZR_OK;
}

int32_t dzr_resampler::Process(const Frames& in, int64_t frames, const OutFrames& out,
                               int64_t capacity, int64_t* written) {
  if (frames < 0 || capacity < 0) return DZR_E_ARGUMENT;
  if (frames > 0 && !in.interleaved && !in.planar) return DZR_E_NULL;
  if (in.planar && frames > 0 && !AllPresent(in.planar, channels)) return DZR_E_NULL;
  if (failed) return DZR_E_STATE;
  if (frames == 0) return DZR_OK;
  if (!exact && frames > maxBlock) {
    // Beyond the work buffers: the engine refuses such a block and restarts.
    StartStream();
    return DZR_E_REJECTED;
  }
  const int64_t bound = MaxOutput(frames);
  if (bound < 0) return static_cast<int32_t>(bound);
  if (capacity < bound) return DZR_E_CAPACITY;
  if (bound > 0) {
    if (!out.interleaved && !out.planar) return DZR_E_NULL;
    if (out.planar && !AllPresent(out.planar, channels)) return DZR_E_NULL;
  }
  if (exact) {
    const int32_t status = ProcessExact(in, frames, out, written);
    if (status != DZR_OK) {
      failed = true;
      *written = 0;
    } else {
      primed = true;
    }
    return status;
  }
  const int32_t status = ProcessStream(in, static_cast<int32_t>(frames), out, written);
  if (status == DZR_OK) {
    primed = true;
    framesIn += frames;
    framesOut += *written;
  }
  return status;
}

int32_t dzr_resampler::Flush(const OutFrames& out, int64_t capacity, int64_t* written) {
  if (capacity < 0) return DZR_E_ARGUMENT;
  if (failed) return DZR_E_STATE;
  const int64_t bound = MaxOutput(0);
  if (bound < 0) return static_cast<int32_t>(bound);
  if (capacity < bound) return DZR_E_CAPACITY;
  if (bound > 0) {
    if (!out.interleaved && !out.planar) return DZR_E_NULL;
    if (out.planar && !AllPresent(out.planar, channels)) return DZR_E_NULL;
  }
  if (!exact) {
    const int32_t status = ProcessStream(Frames{nullptr, nullptr}, 0, out, written);
    // The engine restarts after its flush, whatever the outcome.
    StartStream();
    return status;
  }
  produced.resize(static_cast<size_t>(channels));
  for (auto& y : produced) y.clear();
  const int32_t status = converter.Finish(produced.data());
  if (status != VQStatus::kOk) {
    failed = true;
    return FromCore(status);
  }
  const size_t count = produced[0].size();
  for (const auto& y : produced)
    if (y.size() != count || static_cast<int64_t>(count) != bound) {
      failed = true;
      return DZR_E_INTERNAL;
    }
  Deliver(out, 0, count);
  *written = static_cast<int64_t>(count);
  // A failed restart shows at the next call.
  StartExact();
  return DZR_OK;
}

namespace {

int32_t Create(bool exact, int32_t in_rate, int32_t out_rate, int32_t channels, int32_t max_block,
               dzr_resampler** out) {
  if (!out) return DZR_E_NULL;
  *out = nullptr;
  if (!dzr_detail::ValidChannels(channels)) return DZR_E_ARGUMENT;
  auto r = std::make_unique<dzr_resampler>();
  r->exact = exact;
  r->inRate = in_rate;
  r->outRate = out_rate;
  r->channels = channels;
  r->maxBlock = max_block;
  if (exact) {
    for (int32_t rate : {in_rate, out_rate})
      if (rate < DZR_MIN_RATE || rate > DZR_MAX_RATE) return DZR_E_ARGUMENT;
    if (static_cast<int64_t>(out_rate) > static_cast<int64_t>(in_rate) * DZR_MAX_RATIO ||
        static_cast<int64_t>(in_rate) > static_cast<int64_t>(out_rate) * DZR_MAX_RATIO)
      return DZR_E_ARGUMENT;
    const int32_t status = r->StartExact();
    if (status != DZR_OK) return status;
  } else {
    const int32_t status = r->stream.Initialize(in_rate, out_rate, channels, max_block);
    if (status != VQStatus::kOk) return FromCore(status);
    r->shortest = r->stream.GetMinimumNofInputSamples(0);
    r->startInstant = r->stream.GetStreamStartInstant();
    if (r->shortest < 0) return FromCore(r->shortest);
  }
  *out = r.release();
  return DZR_OK;
}

}  // namespace

extern "C" {

DZR_API int32_t dzr_resampler_create_exact(int32_t in_rate, int32_t out_rate, int32_t channels,
                                           dzr_resampler** out) {
  return Barrier([&] { return Create(true, in_rate, out_rate, channels, 0, out); });
}

DZR_API int32_t dzr_resampler_create_stream(int32_t in_rate, int32_t out_rate, int32_t channels,
                                            int32_t max_block, dzr_resampler** out) {
  return Barrier([&] { return Create(false, in_rate, out_rate, channels, max_block, out); });
}

DZR_API void dzr_resampler_destroy(dzr_resampler* r) {
  delete r;
}

DZR_API int32_t dzr_resampler_channels(const dzr_resampler* r) {
  return r ? r->channels : DZR_E_NULL;
}

DZR_API int32_t dzr_resampler_is_exact(const dzr_resampler* r) {
  return r ? (r->exact ? 1 : 0) : DZR_E_NULL;
}

DZR_API int64_t dzr_resampler_max_output(const dzr_resampler* r, int64_t frames) {
  if (!r) return DZR_E_NULL;
  return r->MaxOutput(frames);
}

DZR_API int64_t dzr_resampler_min_input(const dzr_resampler* r, int64_t outputs) {
  if (!r) return DZR_E_NULL;
  if (outputs < 0) return DZR_E_ARGUMENT;
  if (r->exact) return outputs == 0 ? 1 : DZR_E_UNSUPPORTED;
  if (outputs > INT32_MAX) return DZR_E_ARGUMENT;
  const int32_t n = r->stream.GetMinimumNofInputSamples(static_cast<int32_t>(outputs));
  return n < 0 ? FromCore(n) : n;
}

DZR_API int32_t dzr_resampler_process_interleaved(dzr_resampler* r, const float* in, int64_t frames,
                                                  float* out, int64_t capacity, int64_t* written) {
  if (written) *written = 0;
  if (!r || !written) return DZR_E_NULL;
  return Barrier([&] {
    return r->Process(Frames{in, nullptr}, frames, OutFrames{out, nullptr}, capacity, written);
  });
}

DZR_API int32_t dzr_resampler_process_planar(dzr_resampler* r, const float* const* in,
                                             int64_t frames, float* const* out, int64_t capacity,
                                             int64_t* written) {
  if (written) *written = 0;
  if (!r || !written) return DZR_E_NULL;
  if ((frames > 0 && !in)) return DZR_E_NULL;
  return Barrier([&] {
    return r->Process(Frames{nullptr, in}, frames, OutFrames{nullptr, out}, capacity, written);
  });
}

DZR_API int32_t dzr_resampler_flush_interleaved(dzr_resampler* r, float* out, int64_t capacity,
                                                int64_t* written) {
  if (written) *written = 0;
  if (!r || !written) return DZR_E_NULL;
  return Barrier([&] { return r->Flush(OutFrames{out, nullptr}, capacity, written); });
}

DZR_API int32_t dzr_resampler_flush_planar(dzr_resampler* r, float* const* out, int64_t capacity,
                                           int64_t* written) {
  if (written) *written = 0;
  if (!r || !written) return DZR_E_NULL;
  return Barrier([&] { return r->Flush(OutFrames{nullptr, out}, capacity, written); });
}

DZR_API int32_t dzr_resampler_reset(dzr_resampler* r) {
  if (!r) return DZR_E_NULL;
  return Barrier([&] {
    if (r->exact) return r->StartExact();
    r->StartStream();
    return DZR_OK;
  });
}

DZR_API int32_t dzr_resampler_start_instant(const dzr_resampler* r, double* instant) {
  if (instant) *instant = 0.0;
  if (!r || !instant) return DZR_E_NULL;
  *instant = r->exact ? 0.0 : r->startInstant;
  return DZR_OK;
}

DZR_API int32_t dzr_resampler_delay(const dzr_resampler* r, double* delay) {
  if (delay) *delay = 0.0;
  if (!r || !delay) return DZR_E_NULL;
  *delay = r->exact ? 0.0 : -r->startInstant * r->outRate / r->inRate;
  return DZR_OK;
}

DZR_API int32_t dzr_resampler_latency(const dzr_resampler* r, double* latency) {
  if (latency) *latency = 0.0;
  if (!r || !latency) return DZR_E_NULL;
  if (!r->primed) return DZR_OK;
  const double start = r->exact ? 0.0 : r->startInstant;
  *latency = (static_cast<double>(r->framesIn) - start) * r->outRate / r->inRate -
             static_cast<double>(r->framesOut);
  return DZR_OK;
}

}  // extern "C"
