"""Files: the same bits as vqresample, and the batch converter on a local
Dask cluster of two worker processes (loopback only)."""
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest
import soundfile as sf

import dozororaviv as dz
from dozororaviv import batch

TIMEOUT = 240


def noise(frames, channels, seed):
    rng = np.random.default_rng(seed)
    return (0.5 * rng.uniform(-1.0, 1.0, (frames, channels))).astype(np.float32)


# name, frames, channels, rate, container, subtype
CORPUS = [
    ("float-stereo.wav", 30011, 2, 44100, "WAV", "FLOAT"),
    ("pcm16.wav", 22050, 1, 22050, "WAV", "PCM_16"),
    ("pcm24.aiff", 9000, 3, 48000, "AIFF", "PCM_24"),
    ("pcm16.flac", 12000, 2, 32000, "FLAC", "PCM_16"),
    ("double.caf", 5000, 1, 96000, "CAF", "DOUBLE"),
]


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    folder = tmp_path_factory.mktemp("corpus")
    paths = []
    for i, (name, frames, channels, rate, container, subtype) in enumerate(CORPUS):
        path = folder / name
        sf.write(path, noise(frames, channels, i), rate, subtype=subtype, format=container)
        paths.append(path)
    return paths


def run_vqresample(vqresample, source, target, rate):
    subprocess.run([str(vqresample), str(source), str(target), "--rate", str(rate), "-q"],
                   check=True, timeout=TIMEOUT)


@pytest.mark.parametrize("in_rate,out_rate", [(44100, 48000), (48000, 44100), (44100, 16000),
                                              (22050, 96000), (48000, 8000)])
def test_resample_gives_the_bits_of_vqresample(vqresample, tmp_path, in_rate, out_rate):
    x = noise(24007, 2, in_rate)
    source, target = tmp_path / "in.wav", tmp_path / "out.wav"
    sf.write(source, x, in_rate, subtype="FLOAT")
    run_vqresample(vqresample, source, target, out_rate)
    theirs, rate = sf.read(target, dtype="float32", always_2d=True)
    assert rate == out_rate
    ours = dz.resample(x, in_rate, out_rate, axis=0)
    assert ours.shape == theirs.shape
    np.testing.assert_array_equal(ours.view(np.uint32), theirs.view(np.uint32))


def test_convert_file_writes_what_vqresample_writes(vqresample, corpus, tmp_path):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    ours.mkdir()
    theirs.mkdir()
    for path in corpus:
        batch.convert_file(str(path), str(ours / path.name), 48000)
        run_vqresample(vqresample, path, theirs / path.name, 48000)
        a, b = (ours / path.name).read_bytes(), (theirs / path.name).read_bytes()
        assert sf.info(ours / path.name).subtype == sf.info(path).subtype
        assert a == b, path.name


def test_convert_file_leaves_nothing_on_failure(tmp_path):
    bad = tmp_path / "bad.wav"
    bad.write_bytes(b"RIFF\x00\x00\x00\x00WAVEjunk" * 10)
    out = tmp_path / "out"
    out.mkdir()
    (out / "keep.wav").write_bytes(b"old")
    with pytest.raises(Exception):
        batch.convert_file(str(bad), str(out / "bad.wav"), 48000)
    good = tmp_path / "keep.wav"
    sf.write(good, noise(100, 1, 0), 1000)
    with pytest.raises(ValueError):
        batch.convert_file(str(good), str(out / "keep.wav"), 1025000)  # ratio beyond 1024
    assert sorted(os.listdir(out)) == ["keep.wav"]
    assert (out / "keep.wav").read_bytes() == b"old"


def run_batch(args):
    env = dict(os.environ, PYTHONUNBUFFERED="1")
    return subprocess.run([sys.executable, "-m", "dozororaviv.batch", *args], env=env,
                          capture_output=True, text=True, timeout=TIMEOUT)


def test_batch_on_a_local_cluster(corpus, tmp_path):
    bad = tmp_path / "broken.wav"
    bad.write_bytes(b"not audio at all")
    missing = tmp_path / "missing.wav"
    inputs = [str(p) for p in corpus] + [str(bad), str(missing)]
    outputs = []
    for run in ("a", "b"):
        out = tmp_path / run
        out.mkdir()
        result = run_batch([*inputs, "-o", str(out), "-r", "48000", "--workers", "2"])
        assert result.returncode == 1, result.stderr
        assert "failed: " + str(bad) in result.stderr
        assert "failed: " + str(missing) in result.stderr
        assert f"{len(corpus)} converted, 2 failed" in result.stderr
        # Every good file arrived; nothing else, no temporary file.
        assert sorted(os.listdir(out)) == sorted(p.name for p in corpus)
        outputs.append(out)
    reference = tmp_path / "reference"
    reference.mkdir()
    for path in corpus:
        batch.convert_file(str(path), str(reference / path.name), 48000)
        expected = (reference / path.name).read_bytes()
        # Whichever worker ran it, and in-process: the same bytes.
        for out in outputs:
            assert (out / path.name).read_bytes() == expected, path.name
        info = sf.info(outputs[0] / path.name)
        assert info.samplerate == 48000
        assert info.frames == dz.output_length(sf.info(path).frames, sf.info(path).samplerate,
                                               48000)


def test_batch_on_an_existing_scheduler(corpus, tmp_path):
    from distributed import LocalCluster

    out = tmp_path / "out"
    out.mkdir()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster:
        result = run_batch([str(p) for p in corpus[:2]] + ["-o", str(out), "-r", "16000",
                                                           "--scheduler", cluster.scheduler_address,
                                                           "-q"])
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""
    for path in corpus[:2]:
        x, rate = sf.read(path, dtype="float32", always_2d=True)
        y, out_rate = sf.read(out / path.name, dtype="float32", always_2d=True)
        assert out_rate == 16000
        assert len(y) == dz.output_length(len(x), rate, 16000)


@pytest.mark.parametrize("args,message", [
    (["-o", "{out}", "-r", "0"], "invalid rate"),
    (["-o", "{out}", "-r", "44.1"], "invalid rate"),
    (["-o", "{out}/none", "-r", "48000"], "does not exist"),
    (["-o", "{out}", "-r", "48000", "{in}"], "would both be written"),
])
def test_batch_refuses_a_bad_command_line(corpus, tmp_path, args, message):
    args = [a.format(out=tmp_path, **{"in": corpus[0]}) for a in args]
    result = run_batch([str(corpus[0]), *args])
    assert result.returncode == 2
    assert message in result.stderr
