"""The energy-loss figure: losses per process and in total versus energy,
with a published table beside the model and their ratio."""
import math
import os
import warnings

import numpy as np

import kavramuon as km
from kavramuon import constants as kc

from . import _common, _reference

POINTS_PER_DECADE = 20
MEV_PER_GEV = 1e3

PROCESSES = [  # column, label, colour
    ("ion", "ionization", "tab:blue"),
    ("brem", "bremsstrahlung", "tab:orange"),
    ("pair", "pair production", "tab:green"),
    ("nucl", "photonuclear", "tab:red"),
    ("total", "total", "black"),
]


def eloss_data(composition, emin, emax):
    """The model's losses (MeV cm2/g) of a composition {nuclide code: mass
    fraction} at energies from emin to emax (GeV), 20 per decade: "energy",
    each process over the whole range of v ("ion", "brem", "pair", "nucl"),
    "total", and "continuous", the part the propagator applies along a
    step (ionization and the radiative losses with v below kVcut)."""
    points = int(math.ceil(POINTS_PER_DECADE * math.log10(emax / emin))) + 1
    energy = np.minimum(emax, emin * 10.0 ** (np.arange(points) / POINTS_PER_DECADE))
    ion, brem, pair, nucl = km.KavraIon(), km.KavraBrem(2), km.KavraPair(), km.KavraNucl()
    columns = {name: np.empty(points) for name in ("ion", "brem", "pair", "nucl", "continuous")}
    for i, e in enumerate(energy):
        e = float(e)
        columns["ion"][i] = ion.ACoeff(e, composition)
        columns["brem"][i] = brem.dE_dx(e, composition)
        columns["pair"][i] = pair.dE_dx(e, composition)
        columns["nucl"][i] = nucl.dE_dx(e, composition)
        soft = sum(calc.BCoeff(e, composition, 0.0, kc.kVcut) for calc in (brem, pair, nucl)) * e
        columns["continuous"][i] = columns["ion"][i] + soft
    data = {name: values * MEV_PER_GEV for name, values in columns.items()}
    data["total"] = data["ion"] + data["brem"] + data["pair"] + data["nucl"]
    data["energy"] = energy
    return data


def loglog_interp(x, xp, fp):
    """Interpolation of positive values linear in log-log."""
    return np.exp(np.interp(np.log(x), np.log(xp), np.log(fp)))


def critical_energy(energy, ion, radiative):
    """Energy at which the radiative loss overtakes ionization, or None."""
    diff = np.log(radiative) - np.log(ion)
    for i in range(len(diff) - 1):
        if diff[i] < 0 <= diff[i + 1]:
            t = -diff[i] / (diff[i + 1] - diff[i])
            return math.exp(math.log(energy[i]) + t * (math.log(energy[i + 1]) - math.log(energy[i])))
    return None


def _reference_table(reference, reference_label, medium_label):
    """(path, label) of the table to draw, or (None, None)."""
    if reference is None or reference is False:
        return None, None
    if isinstance(reference, str) and reference == "auto":
        if medium_label != "water":
            return None, None
        path = _reference.water_table()
        if path is None:
            warnings.warn("the published water table is not installed; drawing the model alone", stacklevel=3)
            return None, None
        return path, reference_label or _reference.WATER_LABEL
    path = os.fspath(reference)
    return path, reference_label or "table " + os.path.basename(path)


def eloss(medium=None, *, composition=None, emin=1.0, emax=1e6, reference="auto", reference_label=None,
          output=None):
    """Energy loss of a muon per unit mass thickness (MeV cm2/g) versus its
    total energy: ionization, bremsstrahlung, pair production, photonuclear
    and the total, each over the whole range of v, and the continuous part
    the propagator applies along a step (v below kVcut).

    medium: a preset name or a KavraMedium (water by default), or give
    composition, a dict {nuclide code: mass fraction} used as given.
    emin, emax: the energy range, GeV, from above the muon mass to at most
    kTableEmax. reference: a published table drawn beside the model with
    the ratio model / table below it; "auto" (the default) draws the
    published table of liquid water for the water preset, None draws the
    model alone, a path names a table in the columns of the published muon
    loss tables (T in MeV, p, ionization, brems, pair, photonuclear,
    radiative, total in MeV cm2/g). reference_label: its legend entry.

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or
    .svg path, the format by the extension) only when given, replacing
    the file only once the picture is complete.
    """
    output = _common.check_output(output)
    emin, emax = _common.check_number(emin, "emin"), _common.check_number(emax, "emax")
    if not (emin > kc.kMuonMass and emin < emax and emax <= kc.kTableEmax):
        raise ValueError(f"the energies must rise from above the muon mass to at most {kc.kTableEmax:g} GeV, "
                         f"not from {emin:g} to {emax:g}")
    where = _common.resolve_medium(medium, composition, None, need_density=False)
    path, label = _reference_table(reference, reference_label, where.label)
    table = _reference.read_table(path) if path is not None else None
    return _common.finish(draw(eloss_data(where.composition, emin, emax), where.label, table, label), output)


def draw(model, medium_label, reference=None, reference_label=None):
    energy = model["energy"]
    if reference is not None:
        keep = (reference["energy"] >= energy[0] * 0.999) & (reference["energy"] <= energy[-1] * 1.001)
        reference = {key: value[keep] for key, value in reference.items()}
        if len(reference["energy"]) < 2:
            reference = None

    if reference is not None:
        fig = _common.new_figure(figsize=(8, 7.5))
        ax, ratio = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 1], "hspace": 0.06})
    else:
        fig = _common.new_figure(figsize=(8, 6))
        ax, ratio = fig.subplots(), None

    for column, label, colour in PROCESSES:
        width = 2.2 if column == "total" else 1.6
        ax.plot(energy, model[column], color=colour, lw=width, label=label)
    ax.plot(energy, model["continuous"], color="0.45", lw=1.4, ls="--", label="continuous part (v < %g)" % kc.kVcut)

    if reference is not None:
        # A dense table keeps every second row, so the markers stay apart.
        step = 2 if len(reference["energy"]) > 40 else 1
        for column, _, colour in PROCESSES:
            e = reference["energy"][::step]
            y = reference[column][::step]
            positive = y > 0
            ax.plot(e[positive], y[positive], ls="none", marker="o", ms=4.5, mfc="none", mec=colour, mew=1.0)
        ax.plot([], [], ls="none", marker="o", ms=4.5, mfc="none", mec="0.3", label=reference_label)

    radiative = model["brem"] + model["pair"] + model["nucl"]
    critical = critical_energy(energy, model["ion"], radiative)
    if critical is not None:
        ax.axvline(critical, color="0.6", lw=0.8, ls=":")
        ax.annotate("critical energy\n%s" % _common.energy_label(critical), xy=(critical, 0.02),
                    xycoords=("data", "axes fraction"), xytext=(4, 0), textcoords="offset points", fontsize=8.5,
                    color="0.35", va="bottom")

    ax.set_xscale("log")
    ax.set_yscale("log")
    top = max(model["total"].max(), reference["total"].max() if reference is not None else 0)
    positive = np.concatenate([model[c][model[c] > 0] for c, _, _ in PROCESSES])
    ax.set_ylim(max(positive.min() * 0.5, top * 1e-7), top * 2.5)
    ax.set_xlim(energy[0], energy[-1])
    ax.set_ylabel(r"energy loss $-\langle dE/dX \rangle$  (MeV cm$^2$/g)")
    ax.set_title("Muon energy loss in %s" % medium_label)
    ax.grid(True, which="major", color="0.88", lw=0.6)
    ax.legend(loc="upper left", fontsize=8.5, frameon=True, framealpha=0.9)

    if ratio is not None:
        for column, _, colour in PROCESSES:
            e = reference["energy"]
            y = reference[column]
            ok = (y > 0) & (e >= energy[0]) & (e <= energy[-1])
            if ok.sum() < 2:
                continue
            model_at = loglog_interp(e[ok], energy, model[column])
            ratio.plot(e[ok], model_at / y[ok], color=colour, lw=1.8 if column == "total" else 1.2, marker="o",
                       ms=2.5)
        ratio.axhline(1.0, color="0.3", lw=0.8)
        ratio.set_ylim(0.7, 1.3)
        ratio.set_ylabel("model / table")
        ratio.grid(True, which="major", color="0.88", lw=0.6)
        ratio.set_xlabel("muon energy E (GeV)")
    else:
        ax.set_xlabel("muon energy E (GeV)")
    return fig
