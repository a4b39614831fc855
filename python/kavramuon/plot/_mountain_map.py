"""A mountain's slant-depth map: the column density the muons cross from
each direction (zenith angle and azimuth) to an underground detector."""
import numpy as np

import kavramuon.flux as kf

from . import _common

# Points of the interpolated map along each axis.
POINTS = 181


def _mountain(mountain):
    if isinstance(mountain, kf.Mountain):
        return mountain
    if isinstance(mountain, str) and mountain.startswith("mountain:"):
        mountain = mountain[len("mountain:"):]
    if isinstance(mountain, str) or hasattr(mountain, "__fspath__"):
        return kf.Mountain.read_csv(mountain)
    raise TypeError(f"mountain must be a Mountain or the name of its CSV file, got {type(mountain).__name__}")


def mountain_map(mountain, *, medium=None, output=None):
    """The slant depth (m.w.e., logarithmic colours, with contour lines)
    over azimuth and zenith angle (degrees) of a mountain: a Mountain, or
    the name of its CSV file (columns zenith, azimuth and slant_depth in
    m.w.e. or rock_length in m). A map of rock lengths needs the rock:
    medium, a preset name, a KavraMedium or its density (g/cm3); the
    slant depth is then the length times the density. Between its points
    the map is interpolated as the flux interpolates it; the points are
    marked.

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or .svg
    path, the format by the extension) only when given, replacing the file only once the picture is complete.
    """
    output = _common.check_output(output)
    mountain = _mountain(mountain)
    scale, unit = 1.0, "slant depth (m.w.e.)"
    if mountain.quantity == "rock_length":
        if medium is None:
            raise ValueError("a map of rock lengths needs the rock's medium (a preset name, a KavraMedium or its "
                             "density) for its slant depths")
        scale = kf.medium_density(medium)
    elif medium is not None:
        raise ValueError("the map gives slant depths already; medium is for a map of rock lengths")
    return _common.finish(draw(mountain, scale, unit), output)


def draw(mountain, scale, unit):
    import matplotlib.colors

    zeniths = np.linspace(0.0, mountain.max_zenith, POINTS)
    azimuths = np.linspace(0.0, 360.0, 2 * POINTS - 1)
    values = scale * mountain.value_at(zeniths[:, None], azimuths[None, :])
    fig = _common.new_figure(figsize=(9, 5.5))
    ax = fig.subplots()
    positive = values[values > 0]
    norm = matplotlib.colors.LogNorm(vmin=positive.min(), vmax=positive.max()) if positive.max() > positive.min() \
        else None
    mesh = ax.pcolormesh(azimuths, zeniths, values, cmap="viridis", norm=norm, shading="gouraud")
    if positive.max() > 1.5 * positive.min():
        levels = np.unique(np.round(np.geomspace(positive.min(), positive.max(), 7)[1:-1], -1))
        lines = ax.contour(azimuths, zeniths, values, levels=levels, colors="white", linewidths=0.9)
        ax.clabel(lines, fmt="%g", fontsize=8)
    grid_a, grid_z = np.meshgrid(mountain.azimuths, mountain.zeniths)
    ax.plot(grid_a.ravel(), grid_z.ravel(), ls="none", marker="o", ms=3, mfc="none", mec="white", mew=0.8)
    ax.set_xlim(0, 360)
    ax.set_ylim(mountain.max_zenith, 0)
    ax.set_xticks(range(0, 361, 45))
    ax.set_xlabel("azimuth (degrees)")
    ax.set_ylabel("zenith angle (degrees)")
    ax.set_title("Slant depth of %s seen from the detector" % mountain.name, fontsize=10)
    fig.colorbar(mesh, ax=ax).set_label(unit)
    return fig
