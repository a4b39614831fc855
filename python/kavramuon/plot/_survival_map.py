"""The survival map: the probability that a muon gets through, over its
start energy and the thickness it crosses, from a survival table."""
import numpy as np

import kavramuon as km
from kavramuon import constants as kc

from . import _common

# Contour lines drawn over the map.
LEVELS = (0.1, 0.5, 0.9)
# Default grids, (MIN, MAX, COUNT) of logarithmic grids: start energies in
# GeV; thicknesses in m through a medium, or as fractions of the total
# thickness through layers.
ENERGIES = (1e2, 1e6, 21)
DISTANCES = (1e2, 1e4, 21)
LAYER_FRACTIONS = (1e-2, 1.0, 21)


def _target(medium, composition, density, layers, highest, max_energy, continuous_model):
    """(what the muons cross, its label, its density or None for layers)."""
    if layers is None:
        where = _common.resolve_medium(medium, composition, density, need_density=True)
        return (where.composition, where.density), where.label, where.density
    if medium is not None or composition is not None or density is not None:
        raise ValueError("give layers or a medium (with composition and density), not both")
    if not isinstance(layers, km.KavraLayers):
        if isinstance(layers, (str, bytes)) or not hasattr(layers, "__iter__"):
            raise TypeError(f"layers must be a KavraLayers or a list of layers, got {type(layers).__name__}")
        emax = max(10.0, highest) if max_energy is None else _common.check_number(max_energy, "max_energy")
        layers = km.KavraLayers(list(layers), max_energy=min(emax, kc.kTableEmax), continuous_model=continuous_model)
    return layers, _common.layers_label(layers), None


def _edges(values):
    """Cell edges around logarithmically spaced centres."""
    logs = np.log(values)
    if len(values) == 1:
        return np.exp(logs[0] + np.array([-0.5, 0.5]))
    middle = 0.5 * (logs[1:] + logs[:-1])
    return np.exp(np.concatenate([[2 * logs[0] - middle[0]], middle, [2 * logs[-1] - middle[-1]]]))


def survival_map(medium=None, *, composition=None, density=None, layers=None, energies=None, distances=None,
                 depths=None, muons=1000, seed=65539, threads=None, max_energy=None, continuous_model="frozen",
                 output=None):
    """Survival probability of muons over start energy and thickness (log
    axes), with contour lines at 0.1, 0.5 and 0.9.

    What the muons cross: a medium (a preset name or a KavraMedium, water by
    default, or composition {nuclide code: mass fraction} with its density
    in g/cm3), or layers: a KavraLayers or a list of layers as KavraLayers
    takes it, e.g. [("water", 200.0), ("standard-rock", 1000.0)].
    energies: start energies (GeV), default log_grid(1e2, 1e6, 21);
    distances: thicknesses (m), default log_grid(1e2, 1e4, 21) through a
    medium and from 1 % of the stack to all of it through layers; or
    depths (m water equivalent) in their place. muons: per energy; seed:
    the table's (see kavramuon.survival; default 65539, as everywhere); threads: None for all cores;
    max_energy: highest energy of the tables built here (default the
    highest start energy, at least 10 GeV); continuous_model: "frozen" or
    "integrated".

    Returns the matplotlib Figure; writes it to output (a .png path) only
    when given, replacing the file only once the picture is complete.
    """
    output = _common.check_output(output)
    energies = km.log_grid(*ENERGIES) if energies is None else energies
    if isinstance(energies, (str, bytes)):
        raise TypeError("energies must be numbers, got str")
    highest = float(np.max(energies)) if np.size(energies) else 0.0
    muons = _common.check_count(muons, "muons")
    target, label, rho = _target(medium, composition, density, layers, highest, max_energy, continuous_model)
    if distances is None and depths is None:
        if rho is None:
            fractions = km.log_grid(*LAYER_FRACTIONS)
            distances = fractions * target.total_thickness
            distances[-1] = target.total_thickness
        else:
            distances = km.log_grid(*DISTANCES)
    grid = dict(distances=distances) if depths is None else dict(depths=depths)
    if depths is not None and distances is not None:
        raise ValueError("give distances or depths, not both")
    emax = max_energy if rho is not None else None
    if emax is not None:
        emax = _common.check_number(emax, "max_energy")
    table = km.survival(target, energies, muons=muons, seed=seed, threads=threads, max_energy=emax,
                        continuous_model=continuous_model if rho is not None else None, **grid)
    return _common.finish(draw(table, label, by_depth=depths is not None), output)


def _log_line(xs, ys):
    """y(x) through the points, linear in log-log between them and beyond
    them (exact for one medium, where depth is thickness times density)."""
    lx, ly = np.log(xs), np.log(ys)

    def f(x):
        u = np.log(np.maximum(np.asarray(x, dtype=float), 1e-300))
        inside = np.interp(u, lx, ly)
        low = ly[0] + (u - lx[0]) * (ly[1] - ly[0]) / (lx[1] - lx[0])
        high = ly[-1] + (u - lx[-1]) * (ly[-1] - ly[-2]) / (lx[-1] - lx[-2])
        return np.exp(np.where(u < lx[0], low, np.where(u > lx[-1], high, inside)))

    return f


def draw(table, label, by_depth=False):
    """The map of a survival table (kavramuon.survival's dict), over its
    depths (m w.e.) or its distances (m), with the other beside."""
    energies, survival = table["energy"], table["survival"]
    grid, other = (table["depth"], table["distance"]) if by_depth else (table["distance"], table["depth"])
    names = ("depth (m w.e.)", "thickness (m)") if by_depth else ("thickness (m)", "depth (m w.e.)")
    fig = _common.new_figure(figsize=(8.5, 6))
    ax = fig.subplots()
    mesh = ax.pcolormesh(_edges(energies), _edges(grid), survival.T, cmap="viridis", vmin=0, vmax=1,
                         shading="flat")
    # Contours at the levels the survival crosses; where it crosses none (all
    # muons through, say) the map is drawn without them and its title says so.
    levels = [level for level in LEVELS if survival.min() < level < survival.max()]
    note = ""
    if len(energies) > 1 and len(grid) > 1 and levels:
        lines = ax.contour(energies, grid, survival.T, levels=levels, colors="white", linewidths=1.2)
        ax.clabel(lines, fmt="%.1f", fontsize=9)
    elif len(energies) > 1 and len(grid) > 1:
        low, high = survival.min(), survival.max()
        note = "\nno contour: the survival is %s everywhere" % (
            "%.3g" % low if low == high else "between %.3g and %.3g" % (low, high))
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("start energy (GeV)")
    ax.set_ylabel(names[0])
    ax.set_title("Muon survival through %s, %d muons per energy%s" % (label, table["muons"], note), fontsize=10)
    if len(grid) > 1:
        ax.secondary_yaxis("right", functions=(_log_line(grid, other), _log_line(other, grid))).set_ylabel(names[1])
    fig.colorbar(mesh, ax=ax, pad=0.13).set_label("survival probability")
    return fig
