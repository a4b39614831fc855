"""Published muon energy-loss tables, drawn beside the model."""
import importlib.resources

import numpy as np

from kavramuon import constants as kc

WATER_TABLE = "pdg_muon_loss_water.txt"
WATER_LABEL = "published table, liquid water\n(PDG; Groom, Mokhov, Striganov 2001)"


def water_table():
    """The published table of liquid water shipped with the package, or
    None when it is missing."""
    path = importlib.resources.files("kavramuon").joinpath("data").joinpath(WATER_TABLE)
    return path if path.is_file() else None


def read_table(path):
    """A table in the columns of the published muon loss tables: kinetic
    energy T (MeV), momentum, then ionization, bremsstrahlung, pair,
    photonuclear, radiative and total loss (MeV cm2/g); lines starting with
    '#' and lines that are not rows of numbers are skipped. Returns total
    energies (GeV) and the losses, as arrays named as the model's."""
    rows = []
    with open(path) as stream:
        for line in stream:
            if line.lstrip().startswith("#"):
                continue
            try:
                values = [float(token) for token in line.split()]
            except ValueError:
                continue
            if len(values) >= 8:
                rows.append(values)
    if not rows:
        raise ValueError(f"no table rows in {path}")
    table = np.array(rows)
    return {
        "energy": table[:, 0] / 1e3 + kc.kMuonMass,  # kinetic MeV -> total GeV
        "ion": table[:, 2],
        "brem": table[:, 3],
        "pair": table[:, 4],
        "nucl": table[:, 5],
        "total": table[:, 7],
    }
