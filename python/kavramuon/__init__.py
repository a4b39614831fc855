"""Propagation of high-energy muons through matter: a medium, or layers of media.

The compiled part is kavramuon._core; every public name it defines is
available here. Results are KavraTracks and KavraLosses (dicts of 1-D
numpy columns named as the command line's files); to_dataframe turns
them into pandas DataFrames. Figures are in kavramuon.plot (it needs
matplotlib), productions on a Dask cluster in kavramuon.distributed (it
needs Dask's distributed); both are imported on first use. Muons
underground (the flux, spectra and angles at depth, and muons sampled
there) are in kavramuon.flux.
"""
from . import _core
from ._core import *  # noqa: F401,F403 -- the package's public names
from ._core import __version__  # noqa: F401
from ._columns import KavraLosses, KavraTracks  # noqa: F401
from . import _properties

_properties.install(_core)
import sys as _sys

# import kavramuon.constants and from kavramuon.constants import kMuonMass.
_sys.modules[__name__ + ".constants"] = _core.constants
from . import flux  # noqa: E402 -- after the names it builds on

__doc__ = _core.__doc__
# The compiled part's names; the tables' classes and to_dataframe, written
# in Python, are reached as kavramuon.X.
__all__ = sorted(name for name in vars(_core) if not name.startswith("_"))


def to_dataframe(table):
    """A pandas DataFrame of a result: one row per muon for a KavraTracks
    (the result of propagate_many, produce, KavraProduction.run), whose
    recorded losses, a table of their own, are left out; one row per
    interaction for a KavraLosses (result["losses"], get_loss_arrays()).
    The columns are those of the command line's CSV and HDF5 files.

    A path (str or os.PathLike) to an HDF5 file of the command line's
    (--format hdf5, tracks or losses) gives its columns in their order,
    text as str: h5py reads every HDF5 string as bytes, this does not.

    ImportError when pandas (or, for a file, h5py) is not installed;
    TypeError for anything but a mapping of names to 1-D columns or a path.
    """
    try:
        import pandas
    except ImportError as error:
        raise ImportError("kavramuon.to_dataframe needs pandas (Debian: apt install python3-pandas; "
                          "pip install pandas); without it a result is a dict of numpy arrays") from error
    import os

    if isinstance(table, (str, os.PathLike)):
        return _hdf5_dataframe(pandas, os.fspath(table))
    if not isinstance(table, dict):
        raise TypeError(f"to_dataframe takes a result (a dict of columns) or the path of an HDF5 file, got "
                        f"{type(table).__name__}")
    return pandas.DataFrame({name: column for name, column in table.items() if name != "losses"})


def _hdf5_dataframe(pandas, path):
    try:
        import h5py
    except ImportError as error:
        raise ImportError("kavramuon.to_dataframe needs h5py to read an HDF5 file (Debian: apt install "
                          "python3-h5py)") from error
    with h5py.File(path, "r") as f:
        if f.attrs.get("content") not in ("tracks", "losses"):
            raise ValueError(f"{path} is not a tracks or losses file of kavramuon (its attribute content is "
                             f"{f.attrs.get('content')!r})")
        columns = {}
        for name in f.attrs["columns"]:
            data = f[name]
            columns[name] = data.asstr()[:] if h5py.check_string_dtype(data.dtype) else data[:]
    return pandas.DataFrame(columns)


def __getattr__(name):
    # kavramuon.plot and kavramuon.distributed without an explicit import,
    # and without importing matplotlib or Dask for users who never need them.
    if name in ("plot", "distributed"):
        import importlib

        return importlib.import_module("." + name, __name__)
    # The constants' names of earlier versions (kavramuon.kMuonMass).
    if name in vars(_core.constants) and not name.startswith("_"):
        import warnings

        warnings.warn(f"kavramuon.{name} is deprecated; use kavramuon.constants.{name}", DeprecationWarning,
                      stacklevel=2)
        return getattr(_core.constants, name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
