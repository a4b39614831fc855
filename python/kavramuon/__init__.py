"""Propagation of high-energy muons through a homogeneous medium.

The compiled part is kavramuon._core; every public name it defines is
available here. Figures are in kavramuon.plot, imported on first use (it
needs matplotlib).
"""
from . import _core
from ._core import *  # noqa: F401,F403 -- the package's public names
from ._core import __version__  # noqa: F401

__doc__ = _core.__doc__
__all__ = sorted(name for name in vars(_core) if not name.startswith("_"))


def __getattr__(name):
    # kavramuon.plot without an explicit import, and without importing
    # matplotlib for users who never draw.
    if name == "plot":
        import importlib

        return importlib.import_module(".plot", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
