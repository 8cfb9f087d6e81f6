"""Paths to the native build's products, from the environment that
scripts/test.sh sets: VQRESAMPLE (the vqresample binary) and DZR_CAPI_LIB
(the shared C library)."""
import os
import pathlib

import pytest


def _path(name):
    value = os.environ.get(name)
    if not value:
        pytest.skip(f"{name} is not set (scripts/test.sh sets it)")
    path = pathlib.Path(value)
    if not path.exists():
        pytest.fail(f"{name}={value} does not exist")
    return path


@pytest.fixture
def vqresample():
    return _path("VQRESAMPLE")


@pytest.fixture
def capi_lib():
    return _path("DZR_CAPI_LIB")
