"""Propagation of high-energy muons through matter: a medium, or layers of media.

The compiled part is kavramuon._core; every public name it defines is
available here. Figures are in kavramuon.plot (it needs matplotlib),
productions on a Dask cluster in kavramuon.distributed (it needs Dask's
distributed); both are imported on first use. Muons underground (the flux,
spectra and angles at depth, and muons sampled there) are in kavramuon.flux.
"""
from . import _core
from ._core import *  # noqa: F401,F403 -- the package's public names
from ._core import __version__  # noqa: F401
from . import flux  # noqa: E402 -- after the names it builds on

__doc__ = _core.__doc__
__all__ = sorted(name for name in vars(_core) if not name.startswith("_"))


def __getattr__(name):
    # kavramuon.plot and kavramuon.distributed without an explicit import,
    # and without importing matplotlib or Dask for users who never need them.
    if name in ("plot", "distributed"):
        import importlib

        return importlib.import_module("." + name, __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
