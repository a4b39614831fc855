"""The depth-intensity curve: the vertical muon intensity underground against
the vertical depth, with the fit of Mei and Hime to the world's data drawn
beside it and the ratio to the fit below."""
import numpy as np

import kavramuon as km
import kavramuon.flux as kf

from . import _common

# Default depths: m.w.e., a logarithmic grid (MIN, MAX, COUNT).
DEPTHS = (500.0, 10000.0, 12)
MEI_HIME_LABEL = "Mei & Hime, PRD 73 (2006) 053004"


def depth_intensity(medium="standard-rock", *, layers=None, depths=None, overburden="spherical", surface="guan",
                    precision=0.01, seed=kf.DEFAULT_SEED, threads=None, physics="precise", max_energy=None,
                    table=None, output=None):
    """The vertical intensity I(h) (cm^-2 s^-1 sr^-1, log axis) against the
    vertical depth h (km.w.e.) with its statistical errors, the fit of Mei
    and Hime, I(h) = 8.60e-6 exp(-h/0.45) + 0.44e-6 exp(-h/0.87), drawn for
    comparison, and the ratio of the intensity to the fit in a panel below.

    The table is kavramuon.flux.intensity's for the arguments (depths in
    m.w.e., default log_grid(500, 10000, 12); the others as there), or
    table= one computed before (its depth and vertical_intensity columns).

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or .svg
    path, the format by the extension) only when given, replacing the file only once the picture is complete.
    """
    output = _common.check_output(output)
    label = _common.target_label(medium, layers)
    if table is None:
        depths = km.log_grid(*DEPTHS) if depths is None else depths
        table = kf.intensity(None if layers is not None else medium, layers=layers, depths=depths,
                             overburden=overburden, surface=surface, precision=precision, seed=seed,
                             threads=threads, physics=physics, max_energy=max_energy, zenith_max=90.0)
        label += ", %s overburden, %s surface flux" % (overburden if isinstance(overburden, str) else "mountain",
                                                       surface if isinstance(surface, str) else surface.name)
    return _common.finish(draw(table, label), output)


def draw(table, label):
    """The curve of a depth table (kavramuon.flux.intensity's)."""
    h = np.asarray(table["depth"], dtype=float) / 1e3
    value = np.asarray(table["vertical_intensity"], dtype=float)
    error = np.asarray(table.get("vertical_intensity_error", np.zeros_like(value)), dtype=float)
    fig = _common.new_figure(figsize=(8, 7))
    main, ratio = fig.subplots(2, 1, sharex=True, gridspec_kw=dict(height_ratios=(3, 1), hspace=0.06))
    lo, hi = min(h.min(), 1.0) * 0.9, max(h.max(), 6.0) * 1.05
    curve = np.linspace(lo, hi, 400)
    fit = kf.mei_hime(curve * 1e3)
    main.plot(curve, fit, color="0.35", ls="--", lw=1.4, label=MEI_HIME_LABEL)
    main.errorbar(h, value, yerr=error, fmt="o", color="C0", ms=4, capsize=2, lw=1.2, label="this library")
    main.set_yscale("log")
    main.set_ylabel("vertical intensity (cm$^{-2}$ s$^{-1}$ sr$^{-1}$)")
    main.set_title("Vertical muon intensity underground: %s" % label, fontsize=10)
    main.grid(True, which="both", color="0.92", lw=0.6)
    main.legend(loc="upper right", fontsize=9)
    reference = kf.mei_hime(h * 1e3)
    ratio.axhline(1.0, color="0.35", ls="--", lw=1.0)
    ratio.errorbar(h, value / reference, yerr=error / reference, fmt="o", color="C0", ms=4, capsize=2, lw=1.2)
    ratio.set_ylabel("ratio to fit")
    ratio.set_xlabel("vertical depth (km water equivalent)")
    ratio.set_xlim(lo, hi)
    ratio.grid(True, color="0.92", lw=0.6)
    return fig
