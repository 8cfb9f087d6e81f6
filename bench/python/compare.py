"""dozororaviv beside what Python users pick instead, on the same machine in
one run: scipy.signal.resample_poly and resampy, 10 s of mono float32 at
48000 -> 44100 and 44100 -> 16000.

For each converter: time per call (the best of --repeat runs, after one
warm-up call, which also compiles resampy's kernels), output length against
ceil(n * out / in), and three quality figures measured the same way for all:
  SNR      a 1 kHz sine (amplitude 0.5) against the ideal sine at the output
           instants j * in / out, the first and last 0.5 s left out;
  passband the worst gain error in dB over 24 sines from 20 Hz to 0.8 of the
           output Nyquist frequency (amplitude by least squares at the
           sine's own frequency);
  stopband the weakest rejection in dB of 24 sines from 1.02 times the
           output Nyquist frequency up to 0.98 of the input's (downward
           conversions only): the output's RMS against the sine's, since
           nothing of such a sine belongs in the output;
  aliasing the same for the sines among those whose alias lands in the
           band up to 0.8 of the output Nyquist frequency (n/a when none does).

    python3 bench/python/compare.py [--repeat N] [--seconds S]
"""
import argparse
import math
import platform
import time

import numpy as np


def converters():
    import dozororaviv
    import resampy
    import scipy.signal

    def poly(x, a, b):
        g = math.gcd(a, b)
        return scipy.signal.resample_poly(x, b // g, a // g)

    return [
        ("dozororaviv.resample", lambda x, a, b: dozororaviv.resample(x, a, b)),
        ("scipy resample_poly", poly),
        ("resampy kaiser_best", lambda x, a, b: resampy.resample(x, a, b, filter="kaiser_best")),
        ("resampy kaiser_fast", lambda x, a, b: resampy.resample(x, a, b, filter="kaiser_fast")),
    ]


def sine(freq, rate, frames, amplitude=0.5):
    t = np.arange(frames, dtype=np.float64) / rate
    return (amplitude * np.sin(2.0 * np.pi * freq * t)).astype(np.float32)


def trimmed(y, rate):
    edge = rate // 2
    return np.asarray(y[edge:len(y) - edge], dtype=np.float64), edge


def amplitude_at(y, freq, rate):
    core, edge = trimmed(y, rate)
    t = (np.arange(len(core)) + edge) / rate
    basis = np.stack([np.sin(2 * np.pi * freq * t), np.cos(2 * np.pi * freq * t)], axis=1)
    coef, *_ = np.linalg.lstsq(basis, core, rcond=None)
    return float(np.hypot(*coef))


def snr(fn, a, b, frames):
    y = fn(sine(1000.0, a, frames), a, b)
    core, edge = trimmed(y, b)
    t = (np.arange(len(core)) + edge) / b
    ideal = 0.5 * np.sin(2 * np.pi * 1000.0 * t)
    return 10 * math.log10(np.sum(ideal ** 2) / np.sum((core - ideal) ** 2))


def passband(fn, a, b, frames):
    worst = 0.0
    for f in np.linspace(20.0, 0.8 * 0.5 * b, 24):
        gain = amplitude_at(fn(sine(f, a, frames), a, b), f, b) / 0.5
        worst = max(worst, abs(20 * math.log10(gain)))
    return worst


def stopband(fn, a, b, frames, into_passband=False):
    if b >= a:
        return None
    freqs = np.linspace(1.02 * 0.5 * b, 0.98 * 0.5 * a, 24)
    if into_passband:
        grid = np.linspace(1.02 * 0.5 * b, 0.98 * 0.5 * a, 2400)
        alias = np.abs((grid + 0.5 * b) % b - 0.5 * b)
        grid = grid[alias <= 0.8 * 0.5 * b]
        if len(grid) == 0:
            return None
        freqs = grid[np.linspace(0, len(grid) - 1, 24).astype(int)]
    weakest = math.inf
    for f in freqs:
        core, _ = trimmed(fn(sine(f, a, frames), a, b), b)
        rms = math.sqrt(float(np.mean(core ** 2)))
        weakest = min(weakest, 20 * math.log10((0.5 / math.sqrt(2)) / max(rms, 1e-30)))
    return weakest


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--seconds", type=float, default=10.0)
    args = p.parse_args()
    cases = [(48000, 44100), (44100, 16000)]
    print(f"machine: {platform.processor() or platform.machine()}, python {platform.python_version()}")
    print(f"{args.seconds:g} s of mono float32 noise for the timings, best of {args.repeat}\n")
    print("| conversion | converter | time (ms) | output length | expected | SNR 1 kHz (dB) "
          "| passband error (dB) | stopband rejection (dB) | aliasing into passband (dB) |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    rng = np.random.default_rng(1)
    for a, b in cases:
        frames = int(args.seconds * a)
        x = rng.uniform(-0.5, 0.5, frames).astype(np.float32)
        expected = -(-frames * b // a)
        quality_frames = 2 * a  # 2 s per quality signal
        for name, fn in converters():
            fn(x, a, b)  # warm-up (resampy compiles its kernels here)
            best = math.inf
            for _ in range(args.repeat):
                start = time.perf_counter()
                y = fn(x, a, b)
                best = min(best, time.perf_counter() - start)
            s = snr(fn, a, b, quality_frames)
            pb = passband(fn, a, b, quality_frames)
            sb = stopband(fn, a, b, quality_frames)
            al = stopband(fn, a, b, quality_frames, into_passband=True)
            text = ["n/a" if v is None else f"{v:.1f}" for v in (sb, al)]
            print(f"| {a} -> {b} | {name} | {best * 1000:.1f} | {len(y)} | {expected} | {s:.1f} "
                  f"| {pb:.4f} | {text[0]} | {text[1]} |", flush=True)


if __name__ == "__main__":
    main()
