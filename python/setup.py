"""Builds the native module with CMake: the repository's core and C interface
plus python/src/Module.cpp, through pybind11. Needs cmake (3.25 or later), a
C++17 compiler, python3-dev and python3-pybind11."""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        import pybind11

        target_dir = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent
        # VQ_PYTHON_BUILD_DIR puts the CMake build elsewhere (the test script
        # keeps it under the repository's build/ folder).
        build_dir = pathlib.Path(os.environ.get("VQ_PYTHON_BUILD_DIR") or
                                 pathlib.Path(self.build_temp) / "cmake").resolve()
        build_dir.mkdir(parents=True, exist_ok=True)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir), *generator,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DVQ_BUILD_PYTHON=ON", "-DVQ_BUILD_CAPI=OFF", "-DVQ_BUILD_TESTS=OFF",
            "-DVQ_BUILD_BENCH=OFF", "-DVQ_BUILD_TOOLS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
            f"-DVQ_PYTHON_OUTPUT_DIR={target_dir}",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_dozororaviv",
                        "--parallel", jobs], check=True)


setup(
    ext_modules=[CMakeExtension("dozororaviv._dozororaviv")],
    cmdclass={"build_ext": CMakeBuild},
)
