"""Tracks drawn after the fact: a result of the module (a KavraTracks or
any mapping of columns, a pandas DataFrame among them) or a tracks file of
`kavramuon propagate` (CSV, JSON lines or HDF5), as the columns a figure
needs."""
import json
import os

import numpy as np

import kavramuon as km

# The first bytes of every HDF5 file.
HDF5_SIGNATURE = b"\x89HDF\r\n\x1a\n"
# The columns a figure of final energies reads.
NEEDED = ("final_energy", "survived")


def read_tracks(tracks):
    """(columns, label): a dict of 1-D numpy arrays holding at least
    final_energy and survived (bool), and start_energy where the tracks
    have it, with what the title calls them (the file's name, or "the
    tracks given"). A file's format is read from its first bytes: HDF5, a
    JSON line, or CSV (its "#" lines, a shard's description, skipped).
    ValueError for a file or table without those columns, TypeError for
    anything else."""
    if isinstance(tracks, (str, bytes, os.PathLike)):
        path = os.fsdecode(tracks)
        return _columns(_read_file(path), path), os.path.basename(path)
    if hasattr(tracks, "columns") and hasattr(tracks, "to_numpy"):  # a pandas DataFrame
        table = {name: tracks[name].to_numpy() for name in tracks.columns}
    elif hasattr(tracks, "keys") and hasattr(tracks, "__getitem__"):
        table = tracks
    else:
        raise TypeError(f"tracks must be a result (a dict of columns or a pandas DataFrame) or the name of a tracks "
                        f"file, got {type(tracks).__name__}")
    return _columns(table, "the tracks given"), "the tracks given"


def _read_file(path):
    with open(path, "rb") as stream:
        head = stream.read(len(HDF5_SIGNATURE))
    if head == HDF5_SIGNATURE:
        return km.to_dataframe(path)
    with open(path, encoding="utf-8") as stream:
        for line in stream:
            if line.strip() and not line.startswith("#"):
                break
        else:
            raise ValueError(f"{path} holds no tracks")
    if line.lstrip().startswith("{"):
        return _read_json_lines(path)
    try:
        import pandas
    except ImportError as error:
        raise ImportError("reading a CSV file of tracks needs pandas (Debian: python3-pandas)") from error
    return pandas.read_csv(path, comment="#")


def _read_json_lines(path):
    # One object per muon; a line that is no muon's record (a shard's
    # description) is not a track.
    rows = []
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            if not line.strip():
                continue
            try:
                record = json.loads(line)
            except ValueError:
                raise ValueError(f"{path}:{number}: not a JSON line") from None
            if isinstance(record, dict) and "final_energy" in record:
                rows.append(record)
    names = rows[0].keys() if rows else NEEDED
    return {name: np.array([row.get(name, np.nan) for row in rows]) for name in names}


def _columns(table, where):
    missing = [name for name in NEEDED if name not in table]
    if missing:
        raise ValueError(f"{where} has no column {', '.join(missing)}: not the tracks of a propagation")
    columns = {"final_energy": np.asarray(table["final_energy"], dtype=float),
               "survived": np.asarray(table["survived"]).astype(bool)}
    if "start_energy" in table:
        columns["start_energy"] = np.asarray(table["start_energy"], dtype=float)
    if columns["final_energy"].ndim != 1 or columns["final_energy"].shape != columns["survived"].shape:
        raise ValueError(f"{where}: final_energy and survived must be 1-D columns of one length")
    if not np.all(np.isfinite(columns["final_energy"])):
        raise ValueError(f"{where}: final_energy holds a value that is not a finite number")
    return columns
