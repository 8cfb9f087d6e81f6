"""Audio files for the batch converter, through python-soundfile (libsndfile),
written as vqresample writes them, so that both give the same files.

Format. The input's container, sample format and byte order, unless
libsndfile cannot write them at the new rate; then the nearest sample format
the container takes (the order vqresample tries). Float samples in WAV take
the extensible header. Float files carry no PEAK chunk (it holds a time stamp,
and the same samples must give the same bytes).

Samples. Integer formats are written from our own rounding to the nearest
code with clipping (full scale becomes the largest code, never wraps); other
encodings that are not floating point get samples clipped to [-1, 1]; NaN is
written as 0. Non-finite input samples are read as 0.

Safety. The output is written to a temporary file beside the target and
renamed over it only when complete; on any failure the temporary file is
removed and the target is left as it was.
"""
import os
import tempfile

import numpy as np
import soundfile as sf

# libsndfile's own handle, as python-soundfile loads it: for the two calls the
# package does not wrap (PEAK chunk, format check with channels and rate).
from soundfile import _ffi, _snd

SFC_SET_ADD_PEAK_CHUNK = 0x1050
TYPEMASK = 0x0FFF0000
SUBMASK = 0x0000FFFF
ENDMASK = 0x30000000

_FORMAT_NAMES = {v: k for k, v in sf._formats.items()}
_SUBTYPE_NAMES = {v: k for k, v in sf._subtypes.items()}
_ENDIAN_NAMES = {v: k for k, v in sf._endians.items() if k != "CPU"}

_INTEGER_BITS = {0x0001: 8, 0x0005: 8, 0x0002: 16, 0x0003: 24, 0x0004: 32}
_FLOATS = {0x0006, 0x0007}
_WAV, _WAVEX = 0x010000, 0x130000
_PCM_16, _PCM_24, _FLOAT = 0x0002, 0x0003, 0x0006
_VORBIS, _OPUS, _MPEG3 = 0x0060, 0x0064, 0x0082

CHUNK_FRAMES = 65536


def _valid(fmt, channels, rate):
    info = _ffi.new("SF_INFO*")
    info.format = fmt
    info.channels = channels
    info.samplerate = rate
    return bool(_snd.sf_format_check(info))


def choose_format(input_format, channels, rate):
    """The output format for an input format (libsndfile's integer code)."""
    container = input_format & TYPEMASK
    subtype = input_format & SUBMASK
    endian = input_format & ENDMASK
    wide = _INTEGER_BITS.get(subtype, 0) > 16 or subtype in _FLOATS
    candidates = [subtype, _PCM_24 if wide else _PCM_16, _FLOAT if wide else _PCM_24, _PCM_16,
                  _FLOAT, _VORBIS, _OPUS, _MPEG3]
    for sub in candidates:
        for f in (container | sub | endian, container | sub):
            if _valid(f, channels, rate):
                extensible = (f & ~TYPEMASK) | _WAVEX
                if (f & TYPEMASK) == _WAV and (f & SUBMASK) in _FLOATS and \
                        _valid(extensible, channels, rate):
                    f = extensible
                return f
    raise ValueError(f"libsndfile cannot write this container with {channels} channel(s) "
                     f"at {rate} Hz")


def _names(fmt):
    return (_FORMAT_NAMES[fmt & TYPEMASK], _SUBTYPE_NAMES[fmt & SUBMASK],
            _ENDIAN_NAMES.get(fmt & ENDMASK, "FILE"))


def reader(path):
    """An open soundfile.SoundFile, its libsndfile format code."""
    f = sf.SoundFile(path)
    return f, f._info.format


def finite(block):
    """The block with non-finite samples as 0, and how many there were."""
    bad = ~np.isfinite(block)
    count = int(bad.sum())
    if count:
        block = np.where(bad, np.float32(0.0), block)
    return block, count


class SafeWriter:
    """Writes float32 (frames, channels) blocks as vqresample does (see above)."""

    def __init__(self, target, fmt, channels, rate, strings=None):
        self.target = os.fspath(target)
        folder = os.path.dirname(os.path.abspath(self.target))
        name = os.path.basename(self.target)
        self.fd, self.temp = tempfile.mkstemp(prefix=f".{name}.", suffix=".dztmp", dir=folder)
        self.file = None
        try:
            mask = os.umask(0)
            os.umask(mask)
            os.fchmod(self.fd, 0o666 & ~mask)
            container, subtype, endian = _names(fmt)
            self.file = sf.SoundFile(self.fd, "w", samplerate=rate, channels=channels,
                                     format=container, subtype=subtype, endian=endian,
                                     closefd=False)
            _snd.sf_command(self.file._file, SFC_SET_ADD_PEAK_CHUNK, _ffi.NULL, _snd.SF_FALSE)
            for key, value in (strings or {}).items():
                if value:
                    setattr(self.file, key, value)
        except BaseException:
            self.abandon()
            raise
        self.bits = _INTEGER_BITS.get(fmt & SUBMASK, 0)
        self.clip_floats = self.bits == 0 and (fmt & SUBMASK) not in _FLOATS
        self.frames = 0
        self.clipped = 0

    def write(self, block):
        block = np.asarray(block, dtype=np.float32)
        if self.bits:
            scale = float(1 << (self.bits - 1))
            d = np.rint(block.astype(np.float64) * scale)
            high, low = d > scale - 1.0, d < -scale
            self.clipped += int(high.sum() + low.sum())
            d = np.where(high, scale - 1.0, np.where(low, -scale, d))
            d = np.where(np.isnan(d), 0.0, d)
            data = (d.astype(np.int64) * (1 << (32 - self.bits))).astype(np.int32)
        elif self.clip_floats:
            self.clipped += int(((block > 1.0) | (block < -1.0)).sum())
            data = np.where(np.isnan(block), np.float32(0.0), np.clip(block, -1.0, 1.0))
            data = data.astype(np.float32)
        else:
            data = block
        self.file.write(np.ascontiguousarray(data))
        self.frames += len(block)

    def commit(self):
        """Finishes the file and moves it to the target name."""
        try:
            self.file.close()
            self.file = None
            os.fsync(self.fd)
            os.close(self.fd)
            self.fd = -1
            os.replace(self.temp, self.target)
            self.temp = None
        except BaseException:
            self.abandon()
            raise

    def abandon(self):
        if self.file is not None:
            try:
                self.file.close()
            except Exception:
                pass
            self.file = None
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
        if self.temp is not None:
            try:
                os.unlink(self.temp)
            except FileNotFoundError:
                pass
            self.temp = None


STRING_KEYS = ["title", "copyright", "software", "artist", "comment", "date", "album",
               "license", "tracknumber", "genre"]
