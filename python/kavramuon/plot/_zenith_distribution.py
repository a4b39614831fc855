"""The zenith distribution of the muons at a depth: the mean intensity in
each bin of cos(zenith), from the vertical to the largest zenith angle."""
import numpy as np

import kavramuon.flux as kf

from . import _common


def zenith_distribution(medium="standard-rock", *, layers=None, depth=2000.0, overburden="spherical",
                        surface="guan", zenith_max=90.0, precision=0.01, seed=kf.DEFAULT_SEED, threads=None,
                        physics="precise", max_energy=None, zenith_bins=20, table=None, output=None):
    """The intensity (cm^-2 s^-1 sr^-1, log axis) in each bin of
    cos(zenith) with its error against cos(zenith) at the detector, the
    zenith angle in degrees on the top axis.

    The table is kavramuon.flux.zenith_distribution's at depth (vertical,
    m.w.e.) for the other arguments (as there), or table= one computed
    before.

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or .svg
    path, the format by the extension) only when given, replacing the file only once the picture is complete.
    """
    output = _common.check_output(output)
    if table is None:
        table, label = _common.flux_table_at_depth(kf.zenith_distribution, medium, layers, depth,
                                                   overburden=overburden, surface=surface, zenith_max=zenith_max,
                                                   precision=precision, seed=seed, threads=threads, physics=physics,
                                                   max_energy=max_energy, zenith_bins=zenith_bins)
    else:
        label = _common.target_label(medium, layers)
    return _common.finish(draw(table, label), output)


def draw(table, label):
    """The distribution of a zenith table (kavramuon.flux.zenith_distribution's)."""
    low, high = np.asarray(table["cos_zenith_low"]), np.asarray(table["cos_zenith_high"])
    value, error = np.asarray(table["intensity"]), np.asarray(table["intensity_error"])
    order = np.argsort(low)
    low, high, value, error = low[order], high[order], value[order], error[order]
    filled = value > 0
    fig = _common.new_figure(figsize=(8, 5.5))
    ax = fig.subplots()
    ax.stairs(np.where(filled, value, np.nan), np.append(low, high[-1]), color="C0", lw=1.6, baseline=None)
    middle = 0.5 * (low + high)
    ax.errorbar(middle[filled], value[filled], yerr=np.minimum(error[filled], 0.999 * value[filled]), fmt="none",
                ecolor="C0", lw=1.0)
    ax.set_yscale("log")
    ax.set_xlim(low[0], high[-1])
    ax.set_xlabel("cos(zenith) at the detector")
    ax.set_ylabel("intensity (cm$^{-2}$ s$^{-1}$ sr$^{-1}$)")
    ax.set_title("Muon zenith distribution underground: %s" % label, fontsize=10)
    ax.grid(True, which="both", color="0.92", lw=0.6)
    top = ax.secondary_xaxis("top", functions=(lambda c: np.degrees(np.arccos(np.clip(c, -1, 1))),
                                               lambda z: np.cos(np.radians(z))))
    top.set_xlabel("zenith angle (degrees)")
    return fig
