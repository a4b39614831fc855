"""The tables a propagation returns: one flat 1-D numpy column per name.

The names are those of the command line's CSV, JSON-lines and HDF5 files,
so that pandas.DataFrame(result) (or kavramuon.to_dataframe) reads a
result as it reads a stored file. The names of earlier versions of the
module still work, with a DeprecationWarning: "energy" (final_energy),
"tot_path" (path_length), "position" and "direction" as (n, 3) arrays of
x, y, z and ux, uy, uz, and in a table of losses "muon" (index).
"""
import warnings

import numpy as np

# Old name -> the column it was renamed to.
_TRACK_RENAMED = {"energy": "final_energy", "tot_path": "path_length"}
_LOSS_RENAMED = {"muon": "index"}
# Old name -> the columns it stacks into an (n, 3) array.
_TRACK_STACKED = {"position": ("x", "y", "z"), "direction": ("ux", "uy", "uz")}
_LOSS_STACKED = {"position": ("x", "y", "z")}


def _warn(old, new):
    # Three frames up: the caller of dict access, past __missing__/get.
    warnings.warn(f'the result key "{old}" is deprecated; use {new}', DeprecationWarning, stacklevel=4)


class _Table(dict):
    _renamed = {}
    _stacked = {}

    def _alias(self, key):
        """The value of an old name, with its warning; KeyError otherwise."""
        if isinstance(key, str):
            new = self._renamed.get(key)
            if new is not None and dict.__contains__(self, new):
                _warn(key, f'"{new}"')
                return dict.__getitem__(self, new)
            parts = self._stacked.get(key)
            if parts is not None and all(dict.__contains__(self, p) for p in parts):
                _warn(key, ", ".join(f'"{p}"' for p in parts) + " (one column each)")
                return np.column_stack([dict.__getitem__(self, p) for p in parts])
        raise KeyError(key)

    def __missing__(self, key):
        return self._alias(key)

    def get(self, key, default=None):
        if dict.__contains__(self, key):
            return dict.__getitem__(self, key)
        try:
            return self._alias(key)
        except KeyError:
            return default

    def __contains__(self, key):
        if dict.__contains__(self, key):
            return True
        return isinstance(key, str) and (
            (key in self._renamed and dict.__contains__(self, self._renamed[key])) or
            (key in self._stacked and all(dict.__contains__(self, p) for p in self._stacked[key])))


class KavraTracks(_Table):
    """One row per muon: index, start_energy, final_energy (GeV), x, y, z (m),
    ux, uy, uz, time (ns), range, path_length (m), survived, through layers
    layer; with recorded losses also "losses", a KavraLosses (not a column:
    to_dataframe(result) leaves it out, to_dataframe(result["losses"]) reads
    it). A dict of numpy arrays; the old names (energy, tot_path, position,
    direction) still work, with a DeprecationWarning."""
    _renamed = _TRACK_RENAMED
    _stacked = _TRACK_STACKED


class KavraLosses(_Table):
    """One row per recorded stochastic interaction: index (of its muon, when
    the muons are several), process, x, y, z (m), time (ns), energy (of the
    muon before it, GeV), lost (GeV), pdg. The old names (muon, position)
    still work, with a DeprecationWarning."""
    _renamed = _LOSS_RENAMED
    _stacked = _LOSS_STACKED
