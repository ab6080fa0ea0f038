"""Builds the ferrow package against the library's C interface.

The extension includes ferrow/ferrow_c.h and links libferrow.so, and a copy of
the library goes into the package beside it (found through an RPATH of
$ORIGIN), so the installed package does not depend on the build tree.

Where the library is looked for, first match wins:
  FERROW_BUILD_DIR   a CMake build directory of this repository (its
                     src/libferrow.so), the headers from this checkout
  FERROW_LIBRARY_DIR and FERROW_INCLUDE_DIR, for an installed library
  build/ci, then any build/*/ of this checkout that holds src/libferrow.so
  pkg-config ferrow
"""

import glob
import os
import shutil
import subprocess

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = os.path.dirname(os.path.abspath(__file__))
checkout = os.path.dirname(os.path.dirname(here))


def _library_in_build(build):
    library = os.path.join(build, "src", "libferrow.so")
    return library if os.path.exists(library) else None


def _locate():
    """(include directory, directory of libferrow.so)."""
    checkout_include = os.path.join(checkout, "include")
    build = os.environ.get("FERROW_BUILD_DIR")
    if build:
        library = _library_in_build(os.path.abspath(build))
        if not library:
            raise SystemExit(f"FERROW_BUILD_DIR={build} holds no src/libferrow.so: build the library first")
        return checkout_include, os.path.dirname(library)
    if os.environ.get("FERROW_LIBRARY_DIR"):
        return os.environ.get("FERROW_INCLUDE_DIR", checkout_include), os.environ["FERROW_LIBRARY_DIR"]
    candidates = [os.path.join(checkout, "build", "ci")] + sorted(glob.glob(os.path.join(checkout, "build", "*")))
    for build in candidates:
        library = _library_in_build(build)
        if library and os.path.exists(os.path.join(checkout_include, "ferrow", "ferrow_c.h")):
            return checkout_include, os.path.dirname(library)
    try:
        include = subprocess.run(["pkg-config", "--variable=includedir", "ferrow"], check=True,
                                 capture_output=True, text=True).stdout.strip()
        libdir = subprocess.run(["pkg-config", "--variable=libdir", "ferrow"], check=True,
                                capture_output=True, text=True).stdout.strip()
        return include, libdir
    except (OSError, subprocess.CalledProcessError):
        raise SystemExit("libferrow.so not found: build it with script/build build/ci, or set FERROW_BUILD_DIR "
                         "(see bindings/python/README.md)") from None


include_dir, library_dir = _locate()


class BuildWithLibrary(build_ext):
    """Builds the extension and copies libferrow.so.0 into the package."""

    def run(self):
        super().run()
        # The SONAME the extension records; the real file behind it is copied.
        source = os.path.realpath(os.path.join(library_dir, "libferrow.so"))
        for destination in {os.path.join(self.build_lib, "ferrow")} | (
                {os.path.join(here, "ferrow")} if self.inplace else set()):
            os.makedirs(destination, exist_ok=True)
            shutil.copyfile(source, os.path.join(destination, "libferrow.so.0"))


setup(
    name="ferrow",
    version="0.3.0",
    description="Search directory trees on several threads",
    packages=["ferrow"],
    package_data={"ferrow": ["*.pyi", "py.typed"]},
    ext_modules=[
        Extension(
            "ferrow._ferrow",
            sources=["ferrow/_ferrow.c"],
            include_dirs=[include_dir],
            library_dirs=[library_dir],
            libraries=["ferrow"],
            runtime_library_dirs=["$ORIGIN"],
            extra_compile_args=["-std=c11", "-Wall", "-Wextra", "-Wno-missing-field-initializers"],
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
    python_requires=">=3.10",
    zip_safe=False,
)
