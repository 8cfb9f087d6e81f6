"""Sample-rate conversion of audio in numpy arrays, exact to its rules.

resample(x, in_rate, out_rate, axis=-1)
    Converts a whole signal along `axis` in one call with exact timing: output
    frame j stands for input instant j * in_rate / out_rate, and n frames give
    ceil(n * out_rate / in_rate) frames. The result is always float32 (the
    library computes in single precision), with the shape of x except along
    `axis`. float32 input is read in place, without a copy, when its time axis
    is contiguous (the last axis of a C-ordered array, or axis 0 of a C-ordered
    (frames, channels) array); float64, float16 and integer input is converted
    to float32 by value (integers are not scaled: int16 samples stay in
    -32768..32767). Booleans, complex numbers and objects raise TypeError.
    Rates are whole numbers of frames per second from 1 to 10,000,000 at most
    1024 times apart; anything else raises ValueError (TypeError for
    non-numbers). The interpreter lock is released while converting.

Resampler(in_rate, out_rate, channels=1, exact=True, max_block=4096, axis=-1)
    Streams: process(block, last=False) returns the frames the block completes
    (with last=True also the rest of the stream, after which a new stream
    begins); flush() ends the stream; reset() drops it. Blocks are 1-D for one
    channel or 2-D with time on `axis` (-1: (channels, frames); 0: (frames,
    channels)); results have the block's layout. exact=True gives resample()'s
    bits for any split of the signal into blocks; exact=False is the COM
    resampler's streaming engine, with its block rules (blocks of at most
    max_block frames, a first block of at least min_input() frames).
    A stream block the engine refuses (a first block too short) raises
    ValueError and restarts the stream, as the engine does; a block longer
    than max_block raises ValueError and changes nothing.
    delay: output frames by which the output is late (output m stands for
    input instant (m - delay) * in_rate / out_rate); 0 with exact timing.
    latency: output frames owed for the input so far and not yet returned
    (exact timing gathers its input in blocks of 4096 frames, so up to about
    that much input is held back until more arrives or the stream ends).

Interpolator(channels=1, axis=-1)
    process(block, positions, stop=True): values of the stream at fractional
    positions (float32, counted in frames from the block's first frame;
    positions from -7 reach back into the previous block). A position is in
    reach when -7 <= p < frames - 7. With stop=True the values up to the first
    position out of reach are returned (pass the rest, reduced by the block's
    length, with the next block); with stop=False every position gets a value,
    0.0 where out of reach.

UpSampler(channels=1, axis=-1)
    process(block): twice the rate; blocks of at least UpSampler.min_block (50)
    frames; the first block of a stream gives 2 * (frames - 25) frames, later
    ones 2 * frames.

output_length(frames, in_rate, out_rate): ceil(frames * out_rate / in_rate).

Every conversion gives the same bits as the C library (libdozororaviv) and, for
exact timing, as the vqresample tool; python -m dozororaviv.batch converts
files on a Dask cluster.
"""
from ._dozororaviv import (
    MAX_CHANNELS,
    MAX_RATE,
    MAX_RATIO,
    Interpolator,
    Resampler,
    UpSampler,
    __version__,
    output_length,
    resample,
)

__all__ = [
    "Interpolator",
    "MAX_CHANNELS",
    "MAX_RATE",
    "MAX_RATIO",
    "Resampler",
    "UpSampler",
    "output_length",
    "resample",
    "__version__",
]
