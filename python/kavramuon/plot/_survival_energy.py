"""The survival-versus-energy figure: the probability that a muon gets
through one thickness, against its start energy, with its binomial
uncertainty, from a survival table."""
import numpy as np

import kavramuon as km

from . import _common

# Default start energies, (MIN, MAX, COUNT) of a logarithmic grid in GeV,
# and thickness through one medium, m.
DISTANCE = 1000.0
# Start energies spanning this factor or more share a logarithmic axis.
LOG_SPAN = 10.0


def survival_energy(medium=None, *, composition=None, density=None, layers=None, energies=None, distance=None,
                    depth=None, muons=1000, seed=65539, threads=None, max_energy=None, continuous_model=None,
                    physics=None, output=None):
    """Survival probability of muons through one thickness against their
    start energy, each point with its binomial uncertainty sqrt(p (1 - p)
    / muons).

    What the muons cross: a medium (a preset name or a KavraMedium, water by
    default, or composition {nuclide code: mass fraction} with its density
    in g/cm3), or layers: a KavraLayers or a list of layers as KavraLayers
    takes it, e.g. [("water", 200.0), ("standard-rock", 1000.0)].
    energies: start energies (GeV), increasing, default log_grid(1e2, 1e6,
    21). distance: the thickness (m; default 1000 through a medium, the
    whole stack through layers), or depth (m water equivalent) in its
    place. muons: per energy; seed: the table's (see kavramuon.survival;
    default 65539, as everywhere); threads: None for all cores;
    max_energy: highest energy of the tables built here (default the
    highest start energy, at least 10 GeV); continuous_model: "frozen" or
    "integrated" (default: the physics set's); physics: the physics set of
    the tables built here ("spec", the default, "precise", ...).

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or
    .svg path, the format by the extension) only when given, replacing
    the file only once the picture is complete.
    """
    output = _common.check_output(output)
    energies, highest = _common.survival_energies(energies)
    muons = _common.check_count(muons, "muons")
    if distance is not None and depth is not None:
        raise ValueError("give distance or depth, not both")
    target, label, rho, tables = _common.survival_target(medium, composition, density, layers, highest, max_energy,
                                                         continuous_model, physics)
    if depth is not None:
        grid = dict(depths=[_common.check_number(depth, "depth")])
    elif distance is not None:
        grid = dict(distances=[_common.check_number(distance, "distance")])
    else:
        grid = dict(distances=[DISTANCE if rho is not None else target.total_thickness])
    table = km.survival(target, energies, muons=muons, seed=seed, threads=threads, **tables, **grid)
    if rho is None:
        whole = np.isclose(table["distance"][0], target.total_thickness, rtol=1e-12, atol=0)
        where = label if whole else "the first %.4g m of %s" % (table["distance"][0], label)
    else:
        where = "%.4g m of %s (%.3g g/cm$^3$)" % (table["distance"][0], label, rho)
    return _common.finish(draw(table, where), output)


def draw(table, where):
    """The figure of a survival table (kavramuon.survival's dict) of one
    thickness; where: what the muons cross, as the title names it."""
    energies = np.asarray(table["energy"], dtype=float)
    p, sigma = table["survival"][:, 0], table["survival_error"][:, 0]
    fig = _common.new_figure(figsize=(8, 5.5))
    ax = fig.subplots()
    ax.errorbar(energies, p, yerr=sigma, fmt="o-", color="tab:blue", ms=4, lw=1.2, capsize=2.5,
                label="survival, binomial error")
    logarithmic = energies[-1] >= LOG_SPAN * energies[0]
    if logarithmic:
        ax.set_xscale("log")
        pad = (energies[-1] / energies[0]) ** 0.03 if len(energies) > 1 else 1.3
        ax.set_xlim(energies[0] / pad, energies[-1] * pad)
    else:
        pad = 0.03 * (energies[-1] - energies[0]) if len(energies) > 1 else 0.1 * energies[0]
        ax.set_xlim(energies[0] - pad, energies[-1] + pad)
    ax.set_ylim(0, 1.04)
    ax.set_xlabel("start energy (GeV)")
    ax.set_ylabel("survival probability")
    ax.set_title("Muon survival through %s, %.4g m w.e., %d muons per energy"
                 % (where, table["depth"][0], table["muons"]), fontsize=10)
    ax.grid(True, which="major", color="0.9", lw=0.6)
    ax.legend(loc="best", fontsize=9)
    return fig
