"""The final-energy figure: the distribution of the final energy of the
muons of a beam that survive a distance."""
import math

import numpy as np

from . import _common

BINS = 100


def final_energy(medium=None, *, composition=None, density=None, energy=1000.0, distance=1000.0, muons=10000,
                 seed=None, engine="mt64", max_energy=None, continuous_model="frozen", output=None):
    """Distribution of the final energy of the muons of a beam that survive
    a distance, with its mean and median and the survival fraction.

    medium: a preset name or a KavraMedium (water by default), or give
    composition, a dict {nuclide code: mass fraction} used as given, with
    its density (g/cm3; with a preset it replaces the preset's). energy:
    start energy (GeV) of every muon; distance: m; muons: their number.
    seed: of the beam (default 65539, as everywhere; below 2**31 for the
    basic engine); engine: "mt64" (the default) draws the production that
    `kavramuon propagate` draws with the same options, "basic" the one
    sequence of the basic generator of a propagator;
    max_energy: highest energy of the tables (default the start energy, at
    least 10 GeV); continuous_model: "frozen" or "integrated".

    Returns the matplotlib Figure; writes it to output (a .png path) only
    when given, replacing the file only once the picture is complete.
    """
    output = _common.check_output(output)
    energy = _common.check_number(energy, "energy")
    distance = _common.check_number(distance, "distance")
    muons = _common.check_count(muons, "muons")
    _common.check_start_energies([energy])
    where = _common.resolve_medium(medium, composition, density, need_density=True)
    muon = _common.build_propagator(where, energy, max_energy, seed, engine, continuous_model)
    beam = _common.propagate_beam(muon, energy, distance, muons, seed, engine)
    return _common.finish(draw(beam["final_energy"], beam["survived"], energy, distance, where), output)


def draw(final, survived, energy, distance, medium):
    """The figure from the final energies (GeV) and survival flags of a
    beam of that start energy (GeV) after that distance (m)."""
    final = np.asarray(final)[np.asarray(survived)]
    n = len(survived)
    k = len(final)

    fig = _common.new_figure(figsize=(8, 5.5))
    ax = fig.subplots()
    if k:
        bins = np.linspace(0, energy, BINS + 1)
        ax.hist(final, bins=bins, color="tab:blue", alpha=0.75, edgecolor="tab:blue", lw=0.4,
                label="surviving muons")
        mean = final.mean()
        median = float(np.median(final))
        ax.axvline(mean, color="black", lw=1.4, label="mean %.4g GeV" % mean)
        ax.axvline(median, color="tab:orange", lw=1.4, ls="--", label="median %.4g GeV" % median)
        ax.set_yscale("log")
        ax.set_ylim(bottom=0.7)
    else:
        ax.text(0.5, 0.5, "no muon survived", transform=ax.transAxes, ha="center", fontsize=14, color="0.4")
    p = k / n if n else 0.0
    sigma = math.sqrt(p * (1 - p) / n) if n else 0.0
    ax.text(0.03, 0.95, "%d muons\nsurvival %.4f $\\pm$ %.4f" % (n, p, sigma), transform=ax.transAxes, va="top",
            fontsize=10, bbox={"boxstyle": "round", "fc": "white", "ec": "0.7"})
    ax.set_xlim(0, energy)
    ax.set_xlabel("final energy (GeV)")
    ax.set_ylabel("muons per %.3g GeV" % (energy / BINS))
    ax.set_title("%s muons after %.4g m of %s (%.3g g/cm$^3$)"
                 % (_common.energy_label(energy), distance, medium.label, medium.density))
    ax.grid(True, which="major", color="0.9", lw=0.6)
    if k:
        ax.legend(loc="upper right", fontsize=9)
    return fig
