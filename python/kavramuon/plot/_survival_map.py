"""The survival map: the probability that a muon gets through, over its
start energy and the thickness it crosses, from a survival table."""
import numpy as np

import kavramuon as km

from . import _common

# Contour lines drawn over the map.
LEVELS = (0.1, 0.5, 0.9)
LABEL_FORMAT = "%.1f"
LABEL_SIZE = 9
# Where along a contour line its label may go, tried in this order.
PLACES = (0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8, 0.1, 0.9, 0.05, 0.95)
# Default grids, (MIN, MAX, COUNT) of logarithmic grids: start energies in
# GeV; thicknesses in m through a medium, or as fractions of the total
# thickness through layers.
DISTANCES = (1e2, 1e4, 21)
LAYER_FRACTIONS = (1e-2, 1.0, 21)


def _edges(values):
    """Cell edges around logarithmically spaced centres."""
    logs = np.log(values)
    if len(values) == 1:
        return np.exp(logs[0] + np.array([-0.5, 0.5]))
    middle = 0.5 * (logs[1:] + logs[:-1])
    return np.exp(np.concatenate([[2 * logs[0] - middle[0]], middle, [2 * logs[-1] - middle[-1]]]))


def survival_map(medium=None, *, composition=None, density=None, layers=None, energies=None, distances=None,
                 depths=None, muons=1000, seed=65539, threads=None, max_energy=None, continuous_model=None,
                 physics=None, output=None):
    """Survival probability of muons over start energy and thickness (log
    axes), with contour lines at 0.1, 0.5 and 0.9.

    What the muons cross: a medium (a preset name or a KavraMedium, water by
    default, or composition {nuclide code: mass fraction} with its density
    in g/cm3), or layers: a KavraLayers or a list of layers as KavraLayers
    takes it, e.g. [("water", 200.0), ("standard-rock", 1000.0)]; the
    boundaries between layers are marked on the map, with the layers' names.
    energies: start energies (GeV), default log_grid(1e2, 1e6, 21);
    distances: thicknesses (m), default log_grid(1e2, 1e4, 21) through a
    medium and from 1 % of the stack to all of it through layers; or
    depths (m water equivalent) in their place. muons: per energy; seed:
    the table's (see kavramuon.survival; default 65539, as everywhere); threads: None for all cores;
    max_energy: highest energy of the tables built here (default the
    highest start energy, at least 10 GeV); continuous_model: "frozen" or
    "integrated" (default: the physics set's); physics: the physics set
    of the tables built here ("spec", the default, "precise", ...).

    Returns the matplotlib Figure; writes it to output (a .png, .pdf or
    .svg path, the format by the extension) only when given, replacing
    the file only once the picture is complete.
    """
    output = _common.check_output(output)
    energies, highest = _common.survival_energies(energies)
    muons = _common.check_count(muons, "muons")
    target, label, rho, tables = _common.survival_target(medium, composition, density, layers, highest, max_energy,
                                                         continuous_model, physics)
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
    table = km.survival(target, energies, muons=muons, seed=seed, threads=threads, **tables, **grid)
    boundaries = _common.layer_boundaries(target) if rho is None else []
    return _common.finish(draw(table, label, by_depth=depths is not None, boundaries=boundaries), output)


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


def draw(table, label, by_depth=False, boundaries=()):
    """The map of a survival table (kavramuon.survival's dict), over its
    depths (m w.e.) or its distances (m), with the other beside; the
    boundaries between layers, (thickness m, depth m w.e.) pairs, as
    dashed lines (see _common.layer_boundaries)."""
    energies, survival = table["energy"], table["survival"]
    grid, other = (table["depth"], table["distance"]) if by_depth else (table["distance"], table["depth"])
    names = ("depth (m w.e.)", "thickness (m)") if by_depth else ("thickness (m)", "depth (m w.e.)")
    fig = _common.new_figure(figsize=(8.5, 6))
    ax = fig.subplots()
    mesh = ax.pcolormesh(_edges(energies), _edges(grid), survival.T, cmap="viridis", vmin=0, vmax=1,
                         shading="flat")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("start energy (GeV)")
    ax.set_ylabel(names[0])
    if len(grid) > 1:
        ax.secondary_yaxis("right", functions=(_log_line(grid, other), _log_line(other, grid))).set_ylabel(names[1])
    fig.colorbar(mesh, ax=ax, pad=0.13).set_label("survival probability")
    marks = _mark_boundaries(ax, boundaries, by_depth)
    # Contours at the levels the survival crosses; where it crosses none (all
    # muons through, say) the map is drawn without them and its title says so.
    levels = [level for level in LEVELS if survival.min() < level < survival.max()]
    note = ""
    if len(energies) > 1 and len(grid) > 1 and levels:
        lines = ax.contour(energies, grid, survival.T, levels=levels, colors="white", linewidths=1.2)
        _label_contours(ax, lines, marks)
    elif len(energies) > 1 and len(grid) > 1:
        low, high = survival.min(), survival.max()
        note = "\nno contour: the survival is %s everywhere" % (
            "%.3g" % low if low == high else "between %.3g and %.3g" % (low, high))
    ax.set_title("Muon survival through %s, %d muons per energy%s" % (label, table["muons"], note), fontsize=10)
    return fig


def _mark_boundaries(ax, boundaries, by_depth):
    """Dashed lines where a layer ends and the next begins, the names of the
    two written at the right, below and above the line; the texts."""
    low, high = ax.get_ylim()
    marks = []
    for thickness, depth, below, above in boundaries:
        height = depth if by_depth else thickness
        if not low < height < high:
            continue
        # Red reads on the dark and on the light end of the colour map alike.
        ax.axhline(height, color="tab:red", lw=1.2, ls=(0, (5, 3)))
        for name, va in ((below, "top"), (above, "bottom")):
            marks.append(ax.text(0.99, height, name, transform=ax.get_yaxis_transform(), color="black", fontsize=8,
                                 ha="right", va=va, bbox={"fc": "white", "alpha": 0.7, "ec": "none", "pad": 1.5}))
    return marks


def _label_contours(ax, lines, obstacles):
    """One label on every contour line long enough to carry one, none over
    another nor over the texts of obstacles: along each line the first
    free place, from its middle outwards, inside the axes (matplotlib
    turns a label along its line: its box is reckoned so turned); the
    lines are broken beneath the labels."""
    from matplotlib.transforms import Bbox

    probe = ax.text(0, 0, LABEL_FORMAT % 0.5, fontsize=LABEL_SIZE, transform=None)
    size = probe.get_window_extent()
    probe.remove()
    width, height = size.width, size.height
    taken = [text.get_window_extent().padded(2) for text in obstacles]
    inside = ax.get_window_extent()
    chosen = []
    for segments in lines.allsegs:
        for vertices in segments:
            points = ax.transData.transform(vertices)
            along = np.concatenate([[0.0], np.cumsum(np.hypot(*np.diff(points, axis=0).T))])
            if len(points) < 2 or along[-1] < 2 * width:
                continue
            for fraction in PLACES:
                s = fraction * along[-1]
                x, y = np.interp(s, along, points[:, 0]), np.interp(s, along, points[:, 1])
                ends = [np.clip(s + side * width / 2, 0, along[-1]) for side in (-1, 1)]
                dx, dy = (np.diff([np.interp(e, along, points[:, k]) for e in ends]) for k in (0, 1))
                angle = np.arctan2(dy[0], dx[0])
                c, n = abs(np.cos(angle)), abs(np.sin(angle))
                w, h = width * c + height * n, width * n + height * c
                box = Bbox.from_bounds(x - w / 2, y - h / 2, w, h).padded(3)
                if (inside.x0 <= box.x0 and box.x1 <= inside.x1 and inside.y0 <= box.y0 and box.y1 <= inside.y1
                        and not any(box.overlaps(other) for other in taken)):
                    taken.append(box)
                    chosen.append(ax.transData.inverted().transform((x, y)))
                    break
    if not chosen:
        return
    texts = ax.clabel(lines, fmt=LABEL_FORMAT, fontsize=LABEL_SIZE, inline=True, inline_spacing=2, manual=chosen)
    # Where matplotlib turned a label otherwise than reckoned, a label that
    # still meets another goes.
    boxes = [text.get_window_extent().padded(2) for text in obstacles]
    for text in list(texts):
        box = text.get_window_extent()
        if any(box.overlaps(other) for other in boxes):
            text.remove()
        else:
            boxes.append(box)
