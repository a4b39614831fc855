"""The energy spectrum of the muons at a depth: the vertical intensity and
the flux through a sphere of unit cross-section per unit energy there, with
their statistical errors."""
import numpy as np

import kavramuon.flux as kf

from . import _common


def spectrum_at_depth(medium="standard-rock", *, layers=None, depth=2000.0, overburden="spherical", surface="guan",
                      precision=0.01, seed=kf.DEFAULT_SEED, threads=None, physics="precise", max_energy=None,
                      energy_edges=None, table=None, output=None):
    """dI/dE of the vertical (cm^-2 s^-1 sr^-1 GeV^-1) and dPhi/dE through
    the unit sphere (cm^-2 s^-1 GeV^-1) against the energy at the depth
    (GeV), log-log, as steps over the bins with their errors.

    The table is kavramuon.flux.energy_spectrum's at depth (vertical,
    m.w.e.) for the other arguments (as there), or table= one computed
    before.

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or .svg
    path, the format by the extension) only when given, replacing the file only once the picture is complete.
    """
    output = _common.check_output(output)
    if table is None:
        table, label = _common.flux_table_at_depth(kf.energy_spectrum, medium, layers, depth, overburden=overburden,
                                                   surface=surface, precision=precision, seed=seed, threads=threads,
                                                   physics=physics, max_energy=max_energy,
                                                   energy_edges=energy_edges)
    else:
        label = _common.target_label(medium, layers)
    return _common.finish(draw(table, label), output)


def draw(table, label):
    """The spectra of an energy-spectrum table (kavramuon.flux.energy_spectrum's)."""
    low, high = np.asarray(table["energy_low"]), np.asarray(table["energy_high"])
    fig = _common.new_figure(figsize=(8, 5.5))
    ax = fig.subplots()
    shown = np.zeros(len(low), dtype=bool)
    for key, colour, name in (("vertical_intensity", "C0", "vertical, dI/dE (cm$^{-2}$ s$^{-1}$ sr$^{-1}$ GeV$^{-1}$)"),
                              ("total_flux", "C3", "unit sphere, d$\\Phi$/dE (cm$^{-2}$ s$^{-1}$ GeV$^{-1}$)")):
        value, error = np.asarray(table[key]), np.asarray(table[key + "_error"])
        filled = value > 0
        shown |= filled
        edges = np.append(low, high[-1])
        ax.stairs(np.where(filled, value, np.nan), edges, color=colour, lw=1.6, baseline=None, label=name)
        middle = np.sqrt(low * high)
        ax.errorbar(middle[filled], value[filled], yerr=np.minimum(error[filled], 0.999 * value[filled]), fmt="none",
                    ecolor=colour, lw=1.0)
    if shown.any():
        # The bins no muon reaches are left out of the range shown.
        ax.set_xlim(low[shown][0], high[shown][-1])
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("muon energy at depth (GeV)")
    ax.set_ylabel("differential intensity / flux")
    ax.set_title("Muon energy spectrum underground: %s" % label, fontsize=10)
    ax.grid(True, which="both", color="0.92", lw=0.6)
    ax.legend(loc="lower left", fontsize=9)
    return fig
