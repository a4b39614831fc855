"""The final-energy figure: the distribution of the final energy of the
muons of a beam that survive a distance or a stack of layers, from a beam
propagated here or from tracks propagated before."""
import math
import numbers

import numpy as np

import kavramuon as km

from . import _common
from ._tracks import read_tracks

# Survivors whose energies span this factor or more share a logarithmic
# axis (with bins equal in log E); below it the axis is linear.
LOG_SPAN = 10.0
BINS = 100  # on a linear axis
BINS_PER_DECADE = 25  # on a logarithmic one, between 10 and BINS bins in all
# The axis reaches this share of the data's span beyond it at each end.
MARGIN = 0.02
# Defaults of a beam through one medium.
ENERGY = 1000.0
DISTANCE = 1000.0
MUONS = 10000
ENGINE = "mt64"


def final_energy(medium=None, *, composition=None, density=None, layers=None, tracks=None, energy=None,
                 distance=None, zenith=None, direction=None, muons=None, seed=None, engine=None, max_energy=None,
                 continuous_model=None, physics=None, output=None):
    """Distribution of the final energy of the muons of a beam that survive
    a distance (or a stack of layers), with its mean and median and the
    survival fraction; or of tracks propagated before.

    What the muons cross: medium, a preset name or a KavraMedium (water by
    default), or composition, a dict {nuclide code: mass fraction} used as
    given, with its density (g/cm3; with a preset it replaces the
    preset's); or layers, a KavraLayers or a list of layers as KavraLayers
    takes it ([("water", 200.0), ("standard-rock", 1000.0)], or the
    (medium, thickness) pairs of kavramuon.parse_layer), crossed whole.
    energy: the start energy (GeV) of every muon (default 1000) or a
    KavraSpectrum (KavraSpectrum.power_law(gamma, emin, emax); mt64 only);
    distance: m through a medium (default 1000), not with layers.
    zenith: degrees from the vertical (0 to below 90, towards +x), or
    direction: (ux, uy, uz) with uz > 0; the layers are then crossed along
    thickness / cos(zenith) while distance stays the path, as on the
    command line. muons: their number (default 10000); seed: of the beam (default 65539,
    as everywhere; below 2**31 for the basic engine); engine: "mt64" (the
    default) draws the production that `kavramuon propagate` draws with
    the same options, "basic" the one sequence of the basic generator of
    a propagator; max_energy: highest energy of the tables (default the
    highest start energy, at least 10 GeV); continuous_model: "frozen" or
    "integrated" (default: the physics set's); physics: the physics set
    ("spec", the default, "precise", ... as for KavraMuon).

    Or tracks: a result (the KavraTracks of produce or propagate_many, any
    dict of columns, a pandas DataFrame) or the name of a tracks file of
    `kavramuon propagate` (CSV, JSON lines or HDF5), drawn as it is; then
    no beam argument is given.

    The energy axis follows the survivors: logarithmic where their
    energies span a decade or more, linear otherwise, from the lowest to
    the highest; the statistics and the legend stand beside the axes.

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or
    .svg path, the format by the extension) only when given, replacing the
    file only once the picture is complete.
    """
    output = _common.check_output(output)
    if tracks is not None:
        given = {"medium": medium, "composition": composition, "density": density, "layers": layers,
                 "energy": energy, "distance": distance, "zenith": zenith, "direction": direction, "muons": muons,
                 "seed": seed, "engine": engine, "max_energy": max_energy, "continuous_model": continuous_model,
                 "physics": physics}
        clash = [name for name, value in given.items() if value is not None]
        if clash:
            raise ValueError(f"tracks are drawn as they are: give tracks or a beam ({', '.join(clash)}), not both")
        columns, source = read_tracks(tracks)
        return _common.finish(draw(columns["final_energy"], columns["survived"],
                                   _tracks_title(columns, source)), output)
    energy = ENERGY if energy is None else energy
    muons = MUONS if muons is None else muons
    engine = ENGINE if engine is None else engine
    if isinstance(energy, km.KavraSpectrum):
        highest, lowest = energy.highest, energy.lowest
    else:
        energy = highest = lowest = _common.check_number(energy, "energy")
    muons = _common.check_count(muons, "muons")
    _common.check_start_energies([lowest])
    u, angle = _common.flight_direction(zenith, direction)
    if layers is not None:
        if medium is not None or composition is not None or density is not None:
            raise ValueError("give layers or a medium (with composition and density), not both")
        if distance is not None:
            raise ValueError("layers are crossed whole: no distance with layers")
        stack = _common.build_layers(layers, highest, max_energy, seed, engine, continuous_model, physics)
        where = "through " + _common.layers_label(stack)
        if u is not None:
            stack = stack.at_zenith(angle)  # with fresh generators, seeded as the first
            _common.set_engine(stack, seed, engine)
        beam = _common.propagate_beam(stack, energy, None, muons, seed, engine, u)
    else:
        distance = DISTANCE if distance is None else _common.check_number(distance, "distance")
        place = _common.resolve_medium(medium, composition, density, need_density=True)
        muon = _common.build_propagator(place, highest, max_energy, seed, engine, continuous_model, physics)
        beam = _common.propagate_beam(muon, energy, distance, muons, seed, engine, u)
        where = "after %.4g m of %s (%.3g g/cm$^3$)" % (distance, place.label, place.density)
    if u is not None:
        where += ", zenith %.3g°" % math.degrees(angle) if zenith is not None else \
            ", along (%.3g, %.3g, %.3g)" % u
    return _common.finish(draw(beam["final_energy"], beam["survived"],
                               "%s muons %s" % (_beam_label(energy), where)), output)


def _beam_label(energy):
    if isinstance(energy, numbers.Real):
        return _common.energy_label(energy)
    if energy.is_fixed:
        return _common.energy_label(energy.lowest)
    return "E$^{-%g}$ %s to %s" % (energy.gamma, _common.energy_label(energy.lowest),
                                   _common.energy_label(energy.highest))


def _tracks_title(columns, source):
    start = columns.get("start_energy")
    if start is None or not len(start):
        return "Muons of " + source
    if start.min() == start.max():
        return "%s muons of %s" % (_common.energy_label(start[0]), source)
    return "Muons of %s (start energies %s to %s)" % (source, _common.energy_label(start.min()),
                                                     _common.energy_label(start.max()))


def energy_axis(final):
    """(scale, bin edges, axis limits) for the final energies (GeV) of the
    survivors: logarithmic with bins equal in log E where they span
    LOG_SPAN or more, linear otherwise; the axis runs from the lowest to
    the highest with a margin of MARGIN of the span at each end."""
    low, high = float(np.min(final)), float(np.max(final))
    if low > 0 and high >= LOG_SPAN * low:
        bins = int(min(BINS, max(10, math.ceil(BINS_PER_DECADE * math.log10(high / low)))))
        pad = (high / low) ** MARGIN
        return "log", np.geomspace(low, high, bins + 1), (low / pad, high * pad)
    if high > low:
        edges = np.linspace(low, high, BINS + 1)
    else:  # every survivor at one energy: one narrow bin around it
        half = max(1e-3 * abs(low), 1e-9)
        edges = np.array([low - half, high + half])
    pad = MARGIN * (edges[-1] - edges[0])
    return "linear", edges, (edges[0] - pad, edges[-1] + pad)


def draw(final, survived, title):
    """The figure from the final energies (GeV) and survival flags of a
    beam, with that title."""
    survived = np.asarray(survived, dtype=bool)
    final = np.asarray(final, dtype=float)[survived]
    n = len(survived)
    k = len(final)

    fig = _common.new_figure(figsize=(10, 5.5))
    fig.subplots_adjust(left=0.08, right=0.72, top=0.9, bottom=0.11)
    ax = fig.subplots()
    if k:
        scale, edges, limits = energy_axis(final)
        ax.hist(final, bins=edges, color="tab:blue", alpha=0.75, edgecolor="tab:blue", lw=0.4,
                label="surviving muons")
        mean = final.mean()
        median = float(np.median(final))
        ax.axvline(mean, color="black", lw=1.4, label="mean %.4g GeV" % mean)
        ax.axvline(median, color="tab:orange", lw=1.4, ls="--", label="median %.4g GeV" % median)
        ax.set_xscale(scale)
        ax.set_xlim(*limits)
        ax.set_yscale("log")
        ax.set_ylim(bottom=0.7)
        if scale == "log":
            ax.set_ylabel("muons per bin (%d bins per decade)" % round((len(edges) - 1) / math.log10(
                edges[-1] / edges[0])))
        else:
            ax.set_ylabel("muons per %.3g GeV" % (edges[1] - edges[0]))
    else:
        ax.text(0.5, 0.5, "no muon survived", transform=ax.transAxes, ha="center", fontsize=14, color="0.4")
        ax.set_ylabel("muons")
    p = k / n if n else 0.0
    sigma = math.sqrt(p * (1 - p) / n) if n else 0.0
    # Beside the axes, where no bar can be.
    ax.text(1.03, 1.0, "%d muons\nsurvival %.4f $\\pm$ %.4f" % (n, p, sigma), transform=ax.transAxes, va="top",
            ha="left", fontsize=10, bbox={"boxstyle": "round", "fc": "white", "ec": "0.7"})
    ax.set_xlabel("final energy (GeV)")
    ax.set_title(title, fontsize=10)
    ax.grid(True, which="major", color="0.9", lw=0.6)
    if k:
        ax.legend(loc="lower left", bbox_to_anchor=(1.02, 0.0), borderaxespad=0.0, fontsize=9)
    return fig
