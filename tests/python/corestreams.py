"""The object digest streams in Python: the same signals, block lists and
digest as the native tests' CoreStreams.h, computed with numpy's float32
arithmetic (every operation rounded as in C, no contraction)."""
import numpy as np

FNV_START = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK = (1 << 64) - 1

RESAMPLER_DIGEST = 0xFCC240495AAA5725
UPSAMPLER_DIGEST = 0x91DA0F7DA1E9E1BC
INTERPOLATOR_DIGEST = 0x67F37C19F1B0BB04

RESAMPLER_STREAMS = [(44100, 48000, 1024), (48000, 44100, 1024), (8000, 48000, 700),
                     (48000, 8000, 2048), (48000, 32000, 300), (22050, 96000, 512)]
RESAMPLER_SIGNAL = 30000
UPSAMPLER_SIGNAL = 20000
INTERPOLATOR_SIGNAL = 20000
INTERPOLATOR_STEP = 0.7318


def _lcg(state):
    return (state * 1664525 + 1013904223) & 0xFFFFFFFF


def noise(n, seed):
    f = np.float32
    out = np.empty(n, dtype=np.float32)
    y1 = f(0.0)
    y2 = f(0.0)
    scale = f(1.0 / 8388608.0)
    a, four = f(0.05), f(4.0)
    state = seed
    for i in range(n):
        state = _lcg(state)
        x = f((state >> 8) - (1 << 23)) * scale
        y1 = y1 + a * (x - y1)
        y2 = y2 + a * (y1 - y2)
        out[i] = four * y2
    return out


def blocks(n, shortest, longest, seed):
    sizes, used, state = [], 0, seed
    while used < n:
        state = _lcg(state)
        rest = n - used
        size = shortest + (state >> 8) % (longest - shortest + 1)
        if rest <= longest:
            size = rest
        elif rest - size < shortest:
            size = rest - shortest
        sizes.append(size)
        used += size
    return sizes


def resampler_blocks(out_rate, max_block, shortest):
    return blocks(RESAMPLER_SIGNAL, shortest, max_block, 17 + out_rate)


def upsampler_blocks():
    return blocks(UPSAMPLER_SIGNAL, 50, 1500, 5)


def interpolator_blocks():
    return blocks(INTERPOLATOR_SIGNAL, 14, 900, 9)


def owed_positions(j, at, n):
    p = []
    k = j
    while True:
        x = float(k) * INTERPOLATOR_STEP - float(at)
        if x >= n + 8.0:
            break
        p.append(x)
        k += 1
    return np.array(p, dtype=np.float32)


class Digest:
    """FNV-1a over each block's count (int32) and samples (float32 bits)."""

    def __init__(self):
        self.h = FNV_START

    def _bytes(self, data):
        h = self.h
        for b in data:
            h = ((h ^ b) * FNV_PRIME) & MASK
        self.h = h

    def add(self, samples):
        samples = np.ascontiguousarray(samples, dtype=np.float32)
        self._bytes(np.int32(samples.size).tobytes())
        if samples.size:
            self._bytes(samples.tobytes())
