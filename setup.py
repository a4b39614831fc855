"""Builds the wheel of the Python module kavramuon with the project's own
CMake: the library, the compiled part kavramuon._core, the command-line
program (kavramuon/bin/kavramuon, run by the console script kavramuon) and
the package files are built and installed (CMake's "python" component, with the library's
files inside the package) into a staging folder, and the package is taken
from there. Nothing is compiled here that CMake does not compile.

    /usr/bin/python3 -m pip install --no-build-isolation .

needs cmake, a C++17 compiler, the library's Debian packages
(scripts/install-deps) and pybind11-dev; CMAKE_BUILD_PARALLEL_LEVEL sets the
number of compile jobs (default: one per processor).
"""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
# Where setuptools builds: beside the usual CMake build folder, not in it.
BUILD_BASE = "build-python"


def project_version():
    """The version of the CMake project, the one home of the number."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as stream:
        match = re.search(r"project\(\s*KavraMuon\s+VERSION\s+([0-9][0-9.]*)", stream.read())
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


def copy_package(source, destination):
    """Copies the staged package. A shared library installed as a file and
    a link to it by its loader name is copied once, under the link's name."""
    shutil.rmtree(destination, ignore_errors=True)
    linked = set()
    for folder, _, files in os.walk(source):
        linked.update(os.path.realpath(os.path.join(folder, name)) for name in files
                      if os.path.islink(os.path.join(folder, name)))
    for folder, _, files in os.walk(source):
        for name in files:
            path = os.path.join(folder, name)
            if not os.path.islink(path) and os.path.realpath(path) in linked:
                continue
            target = os.path.join(destination, os.path.relpath(path, source))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(path, target)
            shutil.copymode(path, target)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = os.environ.get("CMAKE", "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        work = os.path.abspath(self.build_temp)
        build, stage = os.path.join(work, "cmake"), os.path.join(work, "stage")
        subprocess.run([cmake, "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DKAVRAMUON_BUILD_TESTS=OFF", "-DKAVRAMUON_BUILD_BENCHMARKS=OFF",
                        "-DKAVRAMUON_BUILD_TOOLS=ON", "-DKAVRAMUON_BUILD_PYTHON=ON", "-DKAVRAMUON_PYTHON_WHEEL=ON",
                        "-DKAVRAMUON_PYTHON_INSTALL_DIR=python", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        subprocess.run([cmake, "--build", build, "--target", "kavramuon_python", "kavramuon",
                        "--parallel", jobs], check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run([cmake, "--install", build, "--component", "python", "--prefix", stage], check=True)
        package = os.path.join(os.path.abspath(self.build_lib), "kavramuon")
        copy_package(os.path.join(stage, "python", "kavramuon"), package)


os.makedirs(os.path.join(ROOT, BUILD_BASE), exist_ok=True)
setup(
    version=project_version(),
    packages=[],  # the package comes whole from CMake's install
    py_modules=[],
    ext_modules=[Extension("kavramuon._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    zip_safe=False,
)
