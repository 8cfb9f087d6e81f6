"""Converts a corpus of audio files to one rate on a Dask cluster.

    python -m dozororaviv.batch IN... -o DIR -r HZ [--scheduler ADDRESS] [--workers N]

Each file is one task: read, converted with exact timing (the bits of
vqresample and of dozororaviv.resample), written into DIR under its own name
in the input's container and sample format, through a temporary file beside
the target that replaces it only when complete. A file that fails is
reported and leaves nothing behind; the others finish. Without --scheduler a
local cluster of worker processes (one thread each) runs on this machine; with
it, an existing cluster does the work, and its workers must have dozororaviv
and python-soundfile installed and see the same paths.

Exit status: 0 when every file was converted, 1 when any failed, 2 for a bad
command line.
"""
import argparse
import logging
import os
import sys

MIN_RATE, MAX_RATE = 1, 10_000_000


def convert_file(source, target, rate):
    """Converts one file; returns (input frames, output frames, input rate).
    Raises with a message on failure, leaving nothing at the target."""
    import numpy as np

    from . import Resampler, output_length, soundio

    if os.path.exists(target) and os.path.samefile(source, target):
        raise ValueError("the output is the input file")
    f, fmt = soundio.reader(source)
    with f:
        in_rate, channels = f.samplerate, f.channels
        if in_rate < MIN_RATE or in_rate > MAX_RATE:
            raise ValueError(f"unsupported input rate {in_rate} Hz")
        if rate > in_rate * 1024 or in_rate > rate * 1024:
            raise ValueError(f"cannot convert {in_rate} Hz to {rate} Hz: the ratio exceeds 1024:1")
        out_format = soundio.choose_format(fmt, channels, rate)
        strings = {k: getattr(f, k) for k in soundio.STRING_KEYS}
        resampler = Resampler(in_rate, rate, channels=channels, axis=0)
        writer = soundio.SafeWriter(target, out_format, channels, rate, strings)
        try:
            frames = 0
            while True:
                block = f.read(soundio.CHUNK_FRAMES, dtype="float32", always_2d=True)
                if len(block) == 0:
                    break
                block, _ = soundio.finite(block)
                frames += len(block)
                writer.write(resampler.process(block))
            writer.write(resampler.flush())
            expected = output_length(frames, in_rate, rate)
            if writer.frames != expected:
                raise RuntimeError(f"wrote {writer.frames} frames instead of {expected}")
            writer.commit()
        except BaseException:
            writer.abandon()
            raise
    return frames, expected, in_rate


def _task(source, target, rate):
    # Failures come back as values: a worker logs nothing of its own for them.
    try:
        return True, convert_file(source, target, rate)
    except Exception as e:  # noqa: BLE001 - every failure is reported per file
        return False, str(e) or type(e).__name__


def parse(argv):
    p = argparse.ArgumentParser(prog="python -m dozororaviv.batch",
                                description="Convert audio files to one rate on a Dask cluster.")
    p.add_argument("inputs", nargs="+", metavar="IN", help="input audio files")
    p.add_argument("-o", "--output-dir", required=True, metavar="DIR",
                   help="existing folder that receives the outputs under their own names")
    p.add_argument("-r", "--rate", required=True, metavar="HZ", help="output rate")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="address of an existing Dask scheduler (default: a local cluster)")
    p.add_argument("--workers", type=int, default=0, metavar="N",
                   help="worker processes of the local cluster (default: the CPU count, at most 8)")
    p.add_argument("-q", "--quiet", action="store_true", help="report failures only")
    args = p.parse_intermixed_args(argv)
    if not args.rate.isdigit() or not MIN_RATE <= int(args.rate) <= MAX_RATE:
        p.error(f"invalid rate '{args.rate}': give a whole number from {MIN_RATE} to {MAX_RATE}")
    args.rate = int(args.rate)
    if not os.path.isdir(args.output_dir):
        p.error(f"the output folder '{args.output_dir}' does not exist")
    names = {}
    for path in args.inputs:
        name = os.path.basename(path)
        if not name:
            p.error(f"'{path}' names no file")
        if name in names:
            p.error(f"'{names[name]}' and '{path}' would both be written as '{name}'")
        names[name] = path
    if args.workers < 0:
        p.error("--workers must be positive")
    return args


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    from distributed import Client, LocalCluster, as_completed

    jobs = [(path, os.path.join(args.output_dir, os.path.basename(path))) for path in args.inputs]
    cluster = None
    if args.scheduler:
        client = Client(args.scheduler, timeout="30s")
    else:
        workers = args.workers or max(1, min(os.cpu_count() or 1, 8))
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None,
                               silence_logs=logging.ERROR)
        client = Client(cluster, timeout="30s")
    failed = 0
    try:
        futures = {}
        for source, target in jobs:
            future = client.submit(_task, source, target, args.rate, pure=False)
            futures[future] = (source, target)
        for future in as_completed(futures):
            source, target = futures[future]
            try:
                ok, value = future.result()
            except Exception as e:  # noqa: BLE001 - a lost worker fails its file only
                ok, value = False, f"{type(e).__name__}: {e}"
            if ok:
                if not args.quiet:
                    frames, out_frames, in_rate = value
                    print(f"{source} -> {target}: {frames} frames at {in_rate} Hz -> "
                          f"{out_frames} at {args.rate} Hz", flush=True)
            else:
                failed += 1
                print(f"failed: {source}: {value}", file=sys.stderr, flush=True)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if not args.quiet or failed:
        print(f"{len(jobs) - failed} converted, {failed} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
