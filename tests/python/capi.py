"""The C library through ctypes, for bit comparisons with the module."""
import ctypes

import numpy as np

F = ctypes.POINTER(ctypes.c_float)
I64 = ctypes.c_int64
I32 = ctypes.c_int32


class CLibrary:
    def __init__(self, path):
        lib = ctypes.CDLL(str(path))
        lib.dzr_resampler_create_exact.argtypes = [I32, I32, I32, ctypes.POINTER(ctypes.c_void_p)]
        lib.dzr_resampler_create_stream.argtypes = [I32, I32, I32, I32,
                                                    ctypes.POINTER(ctypes.c_void_p)]
        lib.dzr_resampler_destroy.argtypes = [ctypes.c_void_p]
        lib.dzr_resampler_max_output.argtypes = [ctypes.c_void_p, I64]
        lib.dzr_resampler_max_output.restype = I64
        lib.dzr_resampler_process_interleaved.argtypes = [ctypes.c_void_p, F, I64, F, I64,
                                                          ctypes.POINTER(I64)]
        lib.dzr_resampler_flush_interleaved.argtypes = [ctypes.c_void_p, F, I64,
                                                        ctypes.POINTER(I64)]
        lib.dzr_upsampler_create.argtypes = [I32, ctypes.POINTER(ctypes.c_void_p)]
        lib.dzr_upsampler_destroy.argtypes = [ctypes.c_void_p]
        lib.dzr_upsampler_process_interleaved.argtypes = [ctypes.c_void_p, F, I64, F, I64,
                                                          ctypes.POINTER(I64)]
        lib.dzr_status_name.restype = ctypes.c_char_p
        self.lib = lib

    def _check(self, status):
        if status != 0:
            raise RuntimeError(self.lib.dzr_status_name(status).decode())

    def resample(self, x, in_rate, out_rate, blocks, exact=True, max_block=4096):
        """Interleaved (frames, channels) float32 through one handle, block by block."""
        x = np.ascontiguousarray(x, dtype=np.float32)
        if x.ndim == 1:
            x = x[:, None]
        frames, channels = x.shape
        handle = ctypes.c_void_p()
        if exact:
            self._check(self.lib.dzr_resampler_create_exact(in_rate, out_rate, channels,
                                                            ctypes.byref(handle)))
        else:
            self._check(self.lib.dzr_resampler_create_stream(in_rate, out_rate, channels,
                                                             max_block, ctypes.byref(handle)))
        pieces, at, k = [], 0, 0
        try:
            while at < frames:
                n = min(blocks[k % len(blocks)], frames - at)
                k += 1
                bound = self.lib.dzr_resampler_max_output(handle, n)
                out = np.empty((max(bound, 1), channels), dtype=np.float32)
                written = I64()
                self._check(self.lib.dzr_resampler_process_interleaved(
                    handle, x[at:].ctypes.data_as(F), n, out.ctypes.data_as(F), bound,
                    ctypes.byref(written)))
                pieces.append(out[:written.value].copy())
                at += n
            bound = self.lib.dzr_resampler_max_output(handle, 0)
            out = np.empty((max(bound, 1), channels), dtype=np.float32)
            written = I64()
            self._check(self.lib.dzr_resampler_flush_interleaved(
                handle, out.ctypes.data_as(F), bound, ctypes.byref(written)))
            pieces.append(out[:written.value].copy())
        finally:
            self.lib.dzr_resampler_destroy(handle)
        return np.concatenate(pieces)

    def upsample(self, x, blocks):
        x = np.ascontiguousarray(x, dtype=np.float32)
        handle = ctypes.c_void_p()
        self._check(self.lib.dzr_upsampler_create(1, ctypes.byref(handle)))
        pieces, at = [], 0
        try:
            for n in blocks:
                out = np.empty(2 * n, dtype=np.float32)
                written = I64()
                self._check(self.lib.dzr_upsampler_process_interleaved(
                    handle, x[at:].ctypes.data_as(F), n, out.ctypes.data_as(F), 2 * n,
                    ctypes.byref(written)))
                pieces.append(out[:written.value].copy())
                at += n
        finally:
            self.lib.dzr_upsampler_destroy(handle)
        return np.concatenate(pieces)
