"""The module's bits against the COM objects' reference streams, the C
library and itself (block splits, threads), its lengths and its errors."""
import threading

import numpy as np
import pytest

import corestreams as cs
import dozororaviv as dz
from capi import CLibrary

RATES = [(48000, 44100), (44100, 48000), (44100, 16000), (8000, 48000), (96000, 44100),
         (48000, 48000), (22050, 96000), (48000, 8000), (1, 1024), (1000, 999)]
IRREGULAR = [1, 2, 3, 17, 100, 333, 1024, 7, 511, 4096, 9000, 1, 64]


def signal(frames, channels=None, seed=1):
    rng = np.random.default_rng(seed)
    shape = (frames,) if channels is None else (channels, frames)
    return rng.uniform(-1.0, 1.0, shape).astype(np.float32)


def bits(a):
    return np.ascontiguousarray(a, dtype=np.float32).view(np.uint32)


def feed(r, x, blocks, axis=-1):
    """x through r in blocks (cycled) along axis, then the flush."""
    n = x.shape[axis]
    pieces, at, k = [], 0, 0
    while at < n:
        step = min(blocks[k % len(blocks)], n - at)
        k += 1
        pieces.append(r.process(np.take(x, np.arange(at, at + step), axis=axis)))
        at += step
    pieces.append(r.process(np.take(x, np.arange(0), axis=axis), last=True))
    return np.concatenate(pieces, axis=axis)


class TestReferenceStreams:
    """The digests the COM objects give (their tests hold them against the core)."""

    def test_stream_resampler(self):
        x = cs.noise(cs.RESAMPLER_SIGNAL, 3)
        d = cs.Digest()
        for in_rate, out_rate, max_block in cs.RESAMPLER_STREAMS:
            r = dz.Resampler(in_rate, out_rate, exact=False, max_block=max_block)
            at = 0
            for n in cs.resampler_blocks(out_rate, max_block, r.min_input(0)):
                d.add(r.process(x[at:at + n]))
                at += n
            d.add(r.flush())
        assert d.h == cs.RESAMPLER_DIGEST, hex(d.h)

    def test_upsampler(self):
        x = cs.noise(cs.UPSAMPLER_SIGNAL, 4)
        u = dz.UpSampler()
        d = cs.Digest()
        at = 0
        for n in cs.upsampler_blocks():
            d.add(u.process(x[at:at + n]))
            at += n
        assert d.h == cs.UPSAMPLER_DIGEST, hex(d.h)

    def test_interpolator(self):
        x = cs.noise(cs.INTERPOLATOR_SIGNAL, 5)
        p = dz.Interpolator()
        d = cs.Digest()
        j = at = 0
        for n in cs.interpolator_blocks():
            owed = cs.owed_positions(j, at, n)
            values = p.process(x[at:at + n], owed)
            assert len(values) < len(owed)
            d.add(values)
            j += len(values)
            at += n
        assert d.h == cs.INTERPOLATOR_DIGEST, hex(d.h)


class TestCLibrary:
    @pytest.mark.parametrize("in_rate,out_rate", RATES[:6])
    def test_exact_bits(self, capi_lib, in_rate, out_rate):
        lib = CLibrary(capi_lib)
        x = signal(20011, 2, seed=in_rate)
        ours = dz.resample(x, in_rate, out_rate)
        theirs = lib.resample(x.T, in_rate, out_rate, [777, 1, 4096])
        np.testing.assert_array_equal(bits(ours), bits(theirs.T))

    def test_stream_bits(self, capi_lib):
        lib = CLibrary(capi_lib)
        x = signal(30000, seed=9)
        blocks = [1024, 600, 999]
        r = dz.Resampler(44100, 48000, exact=False, max_block=1024)
        ours = feed(r, x, blocks)
        theirs = lib.resample(x, 44100, 48000, blocks, exact=False, max_block=1024)[:, 0]
        np.testing.assert_array_equal(bits(ours), bits(theirs))

    def test_upsampler_bits(self, capi_lib):
        lib = CLibrary(capi_lib)
        x = signal(5000, seed=3)
        blocks = [50, 950, 4000]
        u = dz.UpSampler()
        ours = np.concatenate([u.process(b) for b in np.split(x, np.cumsum(blocks)[:-1])])
        np.testing.assert_array_equal(bits(ours), bits(lib.upsample(x, blocks)))


class TestStreaming:
    @pytest.mark.parametrize("in_rate,out_rate", RATES)
    def test_block_size_invariance(self, in_rate, out_rate):
        # Steep ratios make many outputs of few inputs.
        x = signal(25000 if out_rate < 64 * in_rate else 1500, 3, seed=out_rate)
        whole = dz.resample(x, in_rate, out_rate)
        for blocks in ([25000], IRREGULAR, [1], [4095, 4097]):
            if blocks == [1] and in_rate * 16 < out_rate:
                continue  # one frame at a time is slow for no more cover
            r = dz.Resampler(in_rate, out_rate, channels=3)
            np.testing.assert_array_equal(bits(feed(r, x, blocks)), bits(whole))
        # (frames, channels) blocks give the same, transposed.
        r = dz.Resampler(in_rate, out_rate, channels=3, axis=0)
        np.testing.assert_array_equal(bits(feed(r, x.T.copy(), IRREGULAR, axis=0)),
                                      bits(whole.T))

    def test_one_dimensional_stream_and_reset(self):
        x = signal(9000)
        r = dz.Resampler(48000, 44100)
        first = feed(r, x, [1000])
        r.process(x[:500])
        r.reset()
        assert r.latency == 0.0
        np.testing.assert_array_equal(bits(feed(r, x, [3000])), bits(first))
        np.testing.assert_array_equal(bits(first), bits(dz.resample(x, 48000, 44100)))

    def test_delay_and_latency(self):
        exact = dz.Resampler(48000, 44100)
        assert exact.delay == 0.0 and exact.start_instant == 0.0
        out = exact.process(signal(48000))
        assert exact.latency == pytest.approx(44100 - len(out))
        # The converter gathers its input in blocks of 4096 frames.
        assert 0 < exact.latency < 4096 * 44100 / 48000 + 200
        stream = dz.Resampler(48000, 44100, exact=False, max_block=4096)
        assert stream.delay == pytest.approx(-stream.start_instant * 44100 / 48000)
        assert stream.start_instant > 0


class TestLengths:
    @pytest.mark.parametrize("in_rate,out_rate", RATES)
    def test_ceiling(self, in_rate, out_rate):
        x = signal(48001)
        for n in (0, 1, 2, 13, 14, 100, 441, 4095, 4096, 4097, 44100, 48001):
            if n > 4097 and out_rate > 64 * in_rate:
                continue
            y = dz.resample(x[:n], in_rate, out_rate)
            assert len(y) == -(-n * out_rate // in_rate) == dz.output_length(n, in_rate, out_rate)


class TestThreads:
    def test_many_threads_give_single_thread_bits(self):
        jobs = [(signal(40000, 2, seed=s), rates) for s, rates in enumerate(RATES[:8])]
        expected = [dz.resample(x, *rates) for x, rates in jobs]
        results = [None] * (3 * len(jobs))
        barrier = threading.Barrier(len(results))

        def work(i):
            x, rates = jobs[i % len(jobs)]
            barrier.wait()
            if i % 3 == 2:
                r = dz.Resampler(*rates, channels=2)
                results[i] = feed(r, x, [3000, 7])
            else:
                results[i] = dz.resample(x, *rates)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=120)
        for i, y in enumerate(results):
            np.testing.assert_array_equal(bits(y), bits(expected[i % len(jobs)]))

    def test_one_object_from_many_threads(self):
        # One stream shared by threads is serialised: every block is whole.
        r = dz.UpSampler()
        x = signal(100)
        r.process(x)
        outs = []
        threads = [threading.Thread(target=lambda: outs.append(r.process(x))) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=60)
        assert [len(o) for o in outs] == [200] * 8


class TestTypes:
    def test_result_is_float32_and_inputs_convert_by_value(self):
        x16 = (signal(5000) * 30000).astype(np.int16)
        y = dz.resample(x16, 48000, 44100)
        assert y.dtype == np.float32
        np.testing.assert_array_equal(bits(y), bits(dz.resample(x16.astype(np.float32), 48000, 44100)))
        x64 = signal(5000).astype(np.float64) * 1.1
        np.testing.assert_array_equal(bits(dz.resample(x64, 48000, 44100)),
                                      bits(dz.resample(x64.astype(np.float32), 48000, 44100)))
        assert dz.resample([0.0, 1.0, 0.0], 2, 4).dtype == np.float32

    def test_any_layout_and_axis(self):
        x = signal(6000, 4, seed=5)
        ref = dz.resample(x, 44100, 16000)
        np.testing.assert_array_equal(bits(dz.resample(x.T, 44100, 16000, axis=0)), bits(ref.T))
        np.testing.assert_array_equal(bits(dz.resample(np.asfortranarray(x), 44100, 16000)), bits(ref))
        x3 = np.stack([x, -x])  # (2, 4, frames)
        y3 = dz.resample(x3, 44100, 16000, axis=2)
        np.testing.assert_array_equal(bits(y3[1]), bits(dz.resample(-x, 44100, 16000)))
        y3 = dz.resample(np.moveaxis(x3, 2, 1), 44100, 16000, axis=1)
        assert y3.shape == (2, len(ref[0]), 4)
        np.testing.assert_array_equal(bits(y3[0][:, 2]), bits(ref[2]))
        np.testing.assert_array_equal(bits(dz.resample(x[:, ::2], 44100, 16000)),
                                      bits(dz.resample(x[:, ::2].copy(), 44100, 16000)))
        many = signal(500, 150, seed=8)  # more channels than one handle takes at once
        np.testing.assert_array_equal(bits(dz.resample(many, 3, 7)[149]),
                                      bits(dz.resample(many[149], 3, 7)))

    def test_misaligned_and_byte_swapped_input(self):
        x = signal(3001)
        ref = dz.resample(x, 48000, 44100)
        raw = np.zeros(4 * len(x) + 1, dtype=np.uint8)
        misaligned = np.frombuffer(raw.data, dtype=np.float32, count=len(x), offset=1)
        misaligned[...] = x  # frombuffer of a writable buffer
        assert not misaligned.flags.aligned
        np.testing.assert_array_equal(bits(dz.resample(misaligned, 48000, 44100)), bits(ref))
        np.testing.assert_array_equal(bits(dz.resample(x.astype(">f4"), 48000, 44100)), bits(ref))

    def test_input_is_not_modified(self):
        x = signal(3000)
        keep = x.copy()
        dz.resample(x, 48000, 44100)
        np.testing.assert_array_equal(x, keep)


BAD_CALLS = [
    ("rate zero", ValueError, lambda: dz.resample(signal(10), 0, 44100)),
    ("rate negative", ValueError, lambda: dz.resample(signal(10), 48000, -1)),
    ("rate too high", ValueError, lambda: dz.resample(signal(10), 10_000_001, 44100)),
    ("rate huge", ValueError, lambda: dz.resample(signal(10), 10**400, 44100)),
    ("ratio", ValueError, lambda: dz.resample(signal(10), 1, 1025)),
    ("nan rate", ValueError, lambda: dz.resample(signal(10), float("nan"), 44100)),
    ("inf rate", ValueError, lambda: dz.resample(signal(10), 48000, float("inf"))),
    ("fractional rate", ValueError, lambda: dz.resample(signal(10), 48000.5, 44100)),
    ("string rate", TypeError, lambda: dz.resample(signal(10), "48000", 44100)),
    ("bool rate", TypeError, lambda: dz.resample(signal(10), True, 44100)),
    ("none rate", TypeError, lambda: dz.resample(signal(10), None, 44100)),
    ("scalar", ValueError, lambda: dz.resample(np.float32(1), 48000, 44100)),
    ("axis", ValueError, lambda: dz.resample(signal(10), 48000, 44100, axis=1)),
    ("complex", TypeError, lambda: dz.resample(np.zeros(10, complex), 48000, 44100)),
    ("bool data", TypeError, lambda: dz.resample(np.zeros(10, bool), 48000, 44100)),
    ("objects", TypeError, lambda: dz.resample(np.array(["a", "b"]), 48000, 44100)),
    ("channels 0", ValueError, lambda: dz.Resampler(48000, 44100, channels=0)),
    ("channels many", ValueError, lambda: dz.Resampler(48000, 44100, channels=5000)),
    ("1-D for 2", ValueError, lambda: dz.Resampler(48000, 44100, channels=2).process(signal(10))),
    ("3-D block", ValueError, lambda: dz.Resampler(48000, 44100).process(np.zeros((1, 1, 5)))),
    ("wrong channels", ValueError,
     lambda: dz.Resampler(48000, 44100, channels=2).process(signal(10, 3))),
    ("stream block too long", ValueError,
     lambda: dz.Resampler(48000, 44100, exact=False, max_block=512).process(signal(513))),
    ("stream first block short", ValueError,
     lambda: dz.Resampler(48000, 44100, exact=False, max_block=512).process(signal(5))),
    ("stream max block small", ValueError,
     lambda: dz.Resampler(48000, 32000, exact=False, max_block=50)),
    ("stream nan rate", ValueError, lambda: dz.Resampler(float("nan"), 1, exact=False)),
    ("upsampler short", ValueError, lambda: dz.UpSampler().process(signal(49))),
    ("upsampler 2-D for 1", ValueError, lambda: dz.UpSampler(channels=2).process(signal(100))),
    ("positions 2-D", ValueError, lambda: dz.Interpolator().process(signal(100), np.zeros((2, 2)))),
    ("positions complex", TypeError,
     lambda: dz.Interpolator().process(signal(100), np.zeros(2, complex))),
]


@pytest.mark.parametrize("what,error,call", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_arguments_raise_clearly(what, error, call):
    with pytest.raises(error):
        call()


def test_refused_block_leaves_the_stream_as_it_was():
    x = signal(2000)
    r = dz.Resampler(48000, 44100, exact=False, max_block=1024)
    a = r.process(x[:1024])
    with pytest.raises(ValueError):
        r.process(x[:1025])
    b = r.process(x[1024:2000], last=True)
    fresh = dz.Resampler(48000, 44100, exact=False, max_block=1024)
    np.testing.assert_array_equal(bits(np.concatenate([a, b])),
                                  bits(np.concatenate([fresh.process(x[:1024]),
                                                       fresh.process(x[1024:], last=True)])))


def test_interpolator_rules():
    x = np.arange(1, 101, dtype=np.float32)
    p = dz.Interpolator()
    positions = np.arange(100, dtype=np.float32)
    stopped = p.process(x, positions)
    assert len(stopped) == 93
    np.testing.assert_allclose(stopped, x[:93], atol=1e-4)
    p.reset()
    every = p.process(x, positions, stop=False)
    assert len(every) == 100 and np.all(every[93:] == 0)
    stereo = dz.Interpolator(channels=2).process(np.stack([x, -x]), positions, stop=False)
    np.testing.assert_array_equal(bits(stereo[0]), bits(every))
    mono = dz.Interpolator().process(-x, positions, stop=False)
    np.testing.assert_array_equal(bits(stereo[1]), bits(mono))
