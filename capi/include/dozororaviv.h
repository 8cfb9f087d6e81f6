/* dozororaviv.h: sample-rate conversion of single-precision audio, the C
 * interface of libdozororaviv. Compiles as C99 and as C++.
 *
 * Conventions
 * -----------
 * Handles. Every object is an opaque handle made by its _create function and
 *   released by its _destroy function (NULL is accepted and ignored). A handle
 *   is used by one thread at a time; different handles are independent and
 *   may be used from different threads at once.
 * Status. Every function that can fail returns an int32_t status: DZR_OK (0)
 *   or one of the negative DZR_E_* codes; dzr_status_name and
 *   dzr_status_message name them. A function that fails writes nothing to the
 *   caller's buffers, and its out-counts read 0; unless said otherwise it
 *   changes no stream state either.
 * Frames. A frame is one sample of every channel. Counts are frames, given
 *   and returned as int64_t; a negative count is refused (DZR_E_ARGUMENT).
 *   Interleaved buffers hold frames one after another (channel 0, 1, ... of
 *   frame 0, then frame 1); planar buffers are an array of one pointer per
 *   channel, each to that channel's samples.
 * Capacity. Output functions take the capacity of the caller's buffer in
 *   frames and refuse to run (DZR_E_CAPACITY) unless it reaches the bound
 *   that the matching _max_output function gives for the call, so nothing is
 *   ever written beyond it.
 * Channels. All channels of a handle share one set of read positions and give
 *   the same bits as one-channel handles fed each channel alone.
 *
 * Timing
 * ------
 * Exact (dzr_resampler_create_exact): output j stands for input instant
 *   j * in_rate / out_rate exactly, from the stream's first frame; a stream of
 *   n frames gives ceil(n * out_rate / in_rate) frames in all, the last ones
 *   at dzr_resampler_flush. Blocks of any size give the same bits as one call.
 * Stream (dzr_resampler_create_stream): the streaming engine of the COM
 *   resampler object, with its block rules and counts: blocks of at most
 *   max_block frames, the first at least dzr_resampler_min_input(r, 0);
 *   output m stands for input instant start + m * in_rate / out_rate
 *   (dzr_resampler_start_instant); a flush releases the outputs still owed.
 */
#ifndef DOZORORAVIV_H
#define DOZORORAVIV_H

#include <stdint.h>

/* The library is built with every other symbol hidden. */
#if defined(__GNUC__) && defined(DZR_BUILDING)
#define DZR_API __attribute__((visibility("default")))
#else
#define DZR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define DZR_VERSION_MAJOR 0
#define DZR_VERSION_MINOR 1
#define DZR_VERSION_PATCH 0

/* Status codes. -1 to -5 have the values of the core's own statuses. */
#define DZR_OK 0
#define DZR_E_BUILD (-1)       /* the configuration could not be built */
#define DZR_E_REJECTED (-2)    /* the block was refused; the stream restarted */
#define DZR_E_STATE (-3)       /* not ready: nothing to flush, or a stream ended by a failure */
#define DZR_E_TOO_SHORT (-4)   /* the block is shorter than the shortest one accepted */
#define DZR_E_ARGUMENT (-5)    /* an argument is out of range */
#define DZR_E_NULL (-6)        /* a required pointer is NULL */
#define DZR_E_CAPACITY (-7)    /* the output buffer is too small for the call */
#define DZR_E_NO_MEMORY (-8)   /* memory could not be allocated */
#define DZR_E_UNSUPPORTED (-9) /* these rates cannot be converted */
#define DZR_E_INTERNAL (-10)   /* an internal check failed (a fault of the library) */

/* Limits of dzr_resampler_create_exact (the stream timing has the engine's own). */
#define DZR_MIN_RATE 1
#define DZR_MAX_RATE 10000000
#define DZR_MAX_RATIO 1024
#define DZR_MAX_CHANNELS 1024

/* "x.y.z" of the library that is running. */
DZR_API const char* dzr_version(void);
/* The code's name ("DZR_E_ARGUMENT"), or "DZR_E_UNKNOWN". */
DZR_API const char* dzr_status_name(int32_t status);
/* A short English description of the code. */
DZR_API const char* dzr_status_message(int32_t status);
/* ceil(frames * out_rate / in_rate) without overflow; 0 for any argument below 1. */
DZR_API int64_t dzr_output_length(int64_t frames, int32_t in_rate, int32_t out_rate);

/* ---- Resampler ---------------------------------------------------------- */

typedef struct dzr_resampler dzr_resampler;

/* Exact timing (see Timing). Rates DZR_MIN_RATE to DZR_MAX_RATE, at most
 * DZR_MAX_RATIO apart; 1 to DZR_MAX_CHANNELS channels. */
DZR_API int32_t dzr_resampler_create_exact(int32_t in_rate, int32_t out_rate, int32_t channels,
                                           dzr_resampler** out);
/* Stream timing (see Timing): the rates and the largest block as the COM
 * resampler's Initialize takes them; DZR_E_ARGUMENT for what its engine
 * refuses (a rate below 1, a largest block below the shortest first block). */
DZR_API int32_t dzr_resampler_create_stream(int32_t in_rate, int32_t out_rate, int32_t channels,
                                            int32_t max_block, dzr_resampler** out);
DZR_API void dzr_resampler_destroy(dzr_resampler* r);

DZR_API int32_t dzr_resampler_channels(const dzr_resampler* r);
DZR_API int32_t dzr_resampler_is_exact(const dzr_resampler* r); /* 1, 0, or DZR_E_NULL */

/* The capacity, in frames, that the next dzr_resampler_process of `frames`
 * frames needs (frames 0: dzr_resampler_flush); a negative status if such a
 * call would be refused for its count. */
DZR_API int64_t dzr_resampler_max_output(const dzr_resampler* r, int64_t frames);
/* Stream: the input frames a block needs to yield `outputs` frames, counting
 * what a first block needs (0 gives the shortest first block). Exact: 1 for 0
 * outputs (any block is accepted), else DZR_E_UNSUPPORTED: outputs follow the
 * timing, not the block. */
DZR_API int64_t dzr_resampler_min_input(const dzr_resampler* r, int64_t outputs);

/* Converts `frames` frames and writes the frames they complete. A refused
 * stream block (DZR_E_REJECTED) restarts the stream, as the engine does. */
DZR_API int32_t dzr_resampler_process_interleaved(dzr_resampler* r, const float* in, int64_t frames,
                                                  float* out, int64_t capacity, int64_t* written);
DZR_API int32_t dzr_resampler_process_planar(dzr_resampler* r, const float* const* in,
                                             int64_t frames, float* const* out, int64_t capacity,
                                             int64_t* written);
/* Ends the stream: writes the frames still owed, then the handle starts a new
 * stream. Exact: always succeeds (a stream with no input gives 0 frames).
 * Stream: DZR_E_REJECTED when no block was accepted since the stream began
 * (the engine's rule; it restarts either way). */
DZR_API int32_t dzr_resampler_flush_interleaved(dzr_resampler* r, float* out, int64_t capacity,
                                                int64_t* written);
DZR_API int32_t dzr_resampler_flush_planar(dzr_resampler* r, float* const* out, int64_t capacity,
                                           int64_t* written);
/* Drops the stream's state and starts a new stream with the same settings. */
DZR_API int32_t dzr_resampler_reset(dzr_resampler* r);

/* Input instant, in input frames from the stream's first frame, that output 0
 * stands for: 0 for exact timing. */
DZR_API int32_t dzr_resampler_start_instant(const dzr_resampler* r, double* instant);
/* Output frames by which the output is late against the input: output m
 * stands for input instant (m - delay) * in_rate / out_rate. 0 for exact
 * timing; for the stream, -start_instant * out_rate / in_rate (negative: the
 * stream's output begins start_instant frames into the input). */
DZR_API int32_t dzr_resampler_delay(const dzr_resampler* r, double* delay);
/* Output frames owed for the input given so far and not yet written (what the
 * converter holds back until later input or the flush): for exact timing
 * frames_in * out_rate / in_rate - frames_out, for the stream
 * (frames_in - start_instant) * out_rate / in_rate - frames_out, and 0 before
 * the stream's first block. */
DZR_API int32_t dzr_resampler_latency(const dzr_resampler* r, double* latency);

/* ---- Interpolator ------------------------------------------------------- */
/* Values of a stream at fractional positions the caller chooses. A position p
 * counts input frames from the block's first frame; it is in reach when
 * -7 <= p < frames - 7 (positions between -7 and 0 read the previous block's
 * last frames). A position at or beyond frames - 7 (or not finite, or beyond
 * 32 bits) is out of reach and keeps the block's last 13 frames for the next
 * block; one below -7 is out of reach and keeps nothing. */

typedef struct dzr_interpolator dzr_interpolator;

/* What a call does at a position out of reach. */
#define DZR_STOP_AT_REACH 0     /* stop there; *written says how many were evaluated */
#define DZR_ZERO_OUT_OF_REACH 1 /* write 0.0 for it and go on; *written is npositions */

DZR_API int32_t dzr_interpolator_create(int32_t channels, dzr_interpolator** out);
DZR_API void dzr_interpolator_destroy(dzr_interpolator* p);
DZR_API int32_t dzr_interpolator_channels(const dzr_interpolator* p);
/* Evaluates the block (`frames` frames) at npositions positions; out holds
 * `capacity` frames and capacity must reach npositions. Blocks and position
 * counts up to INT32_MAX. */
DZR_API int32_t dzr_interpolator_process_interleaved(dzr_interpolator* p, const float* in,
                                                     int64_t frames, const float* positions,
                                                     int64_t npositions, int32_t rule, float* out,
                                                     int64_t capacity, int64_t* written);
DZR_API int32_t dzr_interpolator_process_planar(dzr_interpolator* p, const float* const* in,
                                                int64_t frames, const float* positions,
                                                int64_t npositions, int32_t rule, float* const* out,
                                                int64_t capacity, int64_t* written);
/* A new stream: the frames before the next block are zeros again. */
DZR_API int32_t dzr_interpolator_reset(dzr_interpolator* p);

/* ---- Two-times up-sampler ----------------------------------------------- */
/* Doubles the rate with a 49-tap lowpass. The first block of a stream yields
 * 2 * (frames - 25) frames, every later block 2 * frames; output 2t is
 * centred on input t + 12. Every block needs at least
 * dzr_upsampler_min_block() frames (DZR_E_TOO_SHORT otherwise, with no state
 * changed). */

typedef struct dzr_upsampler dzr_upsampler;

DZR_API int32_t dzr_upsampler_create(int32_t channels, dzr_upsampler** out);
DZR_API void dzr_upsampler_destroy(dzr_upsampler* u);
DZR_API int32_t dzr_upsampler_channels(const dzr_upsampler* u);
/* 50: the shortest block (the filter's 49 taps plus one). */
DZR_API int64_t dzr_upsampler_min_block(void);
/* 2 * frames, or a negative status for a count that cannot be converted. */
DZR_API int64_t dzr_upsampler_max_output(const dzr_upsampler* u, int64_t frames);
DZR_API int32_t dzr_upsampler_process_interleaved(dzr_upsampler* u, const float* in, int64_t frames,
                                                  float* out, int64_t capacity, int64_t* written);
DZR_API int32_t dzr_upsampler_process_planar(dzr_upsampler* u, const float* const* in,
                                             int64_t frames, float* const* out, int64_t capacity,
                                             int64_t* written);
DZR_API int32_t dzr_upsampler_reset(dzr_upsampler* u);

#ifdef __cplusplus
}
#endif

#endif /* DOZORORAVIV_H */
