"""The survival figure: the probability that a muon of a beam still moves
after a distance, one curve per start energy."""
import math
import numbers

import numpy as np

from . import _common

# Automatic distance: this much beyond the continuous range of the highest
# energy (which no muon reaches), then the curves end this much beyond the
# farthest muon.
RANGE_MARGIN = 1.05
SHOWN_MARGIN = 1.1
# A logarithmic axis of distance starts this far below its end.
LOG_SPAN = 1e-3


def survival_data(muon, energies, muons, distance=None, points=200, seed=None, engine="basic"):
    """Survival curves of beams of `muons` muons at each start energy (GeV,
    in the order given, one after the other on the propagator `muon`, each
    beam drawn as _common.propagate_beam draws it).
    distance: the largest distance (m); by default just beyond the reach of
    the highest energy, with the curves ending a little beyond the farthest
    muon. Energies spanning a decade or more share a logarithmic axis.

    Returns a dict: "distance" (points,) m, "survival" (energies, points),
    the share of the muons that got at least that far, and "scale",
    "log" or "linear"."""
    automatic = distance is None
    limit = RANGE_MARGIN * muon.continuous_range(max(energies)) if automatic else float(distance)
    reached = []
    for energy in energies:
        beam = _common.propagate_beam(muon, energy, limit, muons, seed, engine)
        # How far each muon got: the whole distance for survivors.
        reached.append(np.sort(np.where(beam["survived"], limit, beam["range"])))
    farthest = max(r[-1] for r in reached)
    shown = min(limit, SHOWN_MARGIN * farthest) if automatic else limit
    logarithmic = max(energies) >= 10 * min(energies)
    f = np.arange(points) / (points - 1)
    d = shown * LOG_SPAN ** (1 - f) if logarithmic else shown * f
    curves = np.array([(len(r) - np.searchsorted(r, d, side="left")) / len(r) for r in reached])
    return {"distance": d, "survival": curves, "scale": "log" if logarithmic else "linear"}


def survival(medium=None, *, composition=None, density=None, energies=(100.0, 1000.0, 10000.0), distance=None,
             muons=2000, points=200, seed=None, engine="mt64", max_energy=None, continuous_model="frozen",
             output=None):
    """Survival probability of muon beams versus the distance travelled in
    a medium, one curve per start energy, with its binomial uncertainty.

    medium: a preset name or a KavraMedium (water by default), or give
    composition, a dict {nuclide code: mass fraction} used as given, with
    its density (g/cm3; with a preset it replaces the preset's). energies:
    start energies (GeV); distance: the largest distance, m (default: just
    beyond the reach of the highest energy); muons: per energy; points:
    distances on each curve (2 to 100000). seed: of the beams (default
    65539, as everywhere; below 2**31 for the basic engine); engine:
    "mt64" (the default) draws each energy's beam as the production of
    `kavramuon propagate` with that seed, "basic" the beams one after the
    other from a propagator's basic generator; max_energy: highest energy of the
    tables (default the highest start energy, at least 10 GeV);
    continuous_model: "frozen" or "integrated".

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or
    .svg path, the format by the extension) only when given, replacing
    the file only once the picture is complete.
    """
    output = _common.check_output(output)
    if isinstance(energies, (str, bytes)):
        raise TypeError("energies must be numbers, got str")
    energies = [energies] if isinstance(energies, numbers.Real) else list(energies)
    energies = sorted(set(_common.check_number(e, "each energy") for e in energies))
    if not energies:
        raise ValueError("survival needs at least one start energy")
    _common.check_start_energies(energies)
    muons = _common.check_count(muons, "muons")
    points = _common.check_count(points, "points", 2, 100000)
    if distance is not None:
        distance = _common.check_number(distance, "distance")
        if not (distance > 0 and math.isfinite(distance)):
            raise ValueError(f"distance must be a finite positive number, not {distance:g}")
    where = _common.resolve_medium(medium, composition, density, need_density=True)
    muon = _common.build_propagator(where, energies[-1], max_energy, seed, engine, continuous_model)
    data = survival_data(muon, energies, muons, distance, points, seed, engine)
    return _common.finish(draw(data, energies, muons, where), output)


def draw(data, energies, muons, medium):
    distance = data["distance"]
    fig = _common.new_figure(figsize=(8, 5.5))
    ax = fig.subplots()
    for colour, energy, p in zip(_common.colours(len(energies)), energies, data["survival"]):
        sigma = np.sqrt(p * (1 - p) / muons)
        ax.fill_between(distance, np.clip(p - sigma, 0, 1), np.clip(p + sigma, 0, 1), color=colour, alpha=0.25,
                        lw=0)
        ax.plot(distance, p, color=colour, lw=1.8, label="E$_0$ = %s" % _common.energy_label(energy))
    if data["scale"] == "log":
        ax.set_xscale("log")
        ax.set_xlim(distance[0], distance[-1])
    else:
        ax.set_xlim(0, distance[-1])
    ax.set_ylim(0, 1.04)
    ax.set_xlabel("distance travelled (m)")
    ax.set_ylabel("survival probability")
    ax.set_title("Muon survival in %s (%.3g g/cm$^3$), %d muons per energy" % (medium.label, medium.density, muons))
    ax.grid(True, color="0.9", lw=0.6)
    ax.legend(loc="lower left" if data["scale"] == "log" else "upper right", fontsize=9)
    density = medium.density
    top = ax.secondary_xaxis("top", functions=(lambda x: x * density / 1e3, lambda y: y * 1e3 / density))
    top.set_xlabel("depth (km water equivalent)")
    return fig
