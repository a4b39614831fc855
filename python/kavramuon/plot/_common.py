"""What the figures share: the medium, the propagator, labels, a new
figure and writing it as a PNG, PDF or SVG file."""
import collections.abc
import contextlib
import math
import numbers
import operator
import os
import tempfile
from typing import Mapping, NamedTuple, Optional

import numpy as np

import kavramuon as km
from kavramuon import constants as kc

DPI = 130
ENGINES = {"basic": km.KavraRandomEngine.kBasic, "mt64": km.KavraRandomEngine.kMersenne64}
# The file formats a figure is written in, by the output's extension.
FORMATS = {".png": "png", ".pdf": "pdf", ".svg": "svg"}


class Medium(NamedTuple):
    label: str  # the preset's name, or "custom medium"
    composition: Mapping[int, float]  # nuclide code -> mass fraction
    density: Optional[float]  # g/cm3; None where a figure needs none


def resolve_medium(medium, composition, density, need_density):
    """The medium of a figure: a preset (its name or a KavraMedium), or a
    composition {nuclide code: mass fraction} with its density; water by
    default. A density given with a preset replaces the preset's."""
    if composition is not None:
        if medium is not None:
            raise ValueError("give a medium or a composition, not both")
        if not isinstance(composition, collections.abc.Mapping):
            raise TypeError(f"composition must be a dict {{nuclide code: mass fraction}}, "
                            f"got {type(composition).__name__}")
        if need_density and density is None:
            raise ValueError("a composition needs a density (g/cm3)")
        label, weights, rho = "custom medium", dict(composition), density
        if rho is not None:
            rho = check_number(rho, "density")
    else:
        if medium is None:
            medium = "water"
        if isinstance(medium, str):
            medium = km.MediumPreset(medium)
        if not isinstance(medium, km.KavraMedium):
            raise TypeError(f"medium must be a preset name or a KavraMedium, got {type(medium).__name__}")
        label, weights = medium.name, medium.composition
        rho = medium.density if density is None else check_number(density, "density")
    if not need_density:
        # Losses per unit mass thickness do not depend on the density.
        km.CheckMedium(weights, 1.0)
        return Medium(label, weights, None)
    km.CheckMedium(weights, rho)
    return Medium(label, weights, float(rho))


def layers_label(layers):
    """A stack of layers (a KavraLayers) as a title names it: "water 200 m + standard-rock 300 m"."""
    names = []
    for i in range(len(layers)):
        layer = layers.layer(i)
        names.append("%s %g m" % (layer["name"] or "custom medium", layer["thickness"]))
    return " + ".join(names)


def target_label(medium, layers):
    """What the muons of a flux figure cross, as its title names it: a
    preset's name, "custom medium", or the layers (a KavraLayers or a list
    of (preset, thickness m) pairs)."""
    if layers is not None:
        if isinstance(layers, km.KavraLayers):
            return layers_label(layers)
        return " + ".join("%s %g m" % (layer[0], layer[1]) if isinstance(layer, tuple) and len(layer) == 2
                          and isinstance(layer[0], str) else "custom medium" for layer in layers)
    if isinstance(medium, str):
        return medium
    if isinstance(medium, km.KavraMedium) and medium.name:
        return medium.name
    return "custom medium"


def propagate_beam(muon, energy, distance, muons, seed, engine, direction=None):
    """The beam of a figure on the propagator `muon` (a KavraMuon, or a
    KavraLayers crossed whole, distance None): with "mt64" the production
    of `kavramuon propagate` (its block streams drawn from seed, by default
    the productions' kDefaultSeed), with "basic" the propagator's one
    sequence of the basic generator. energy: GeV, or a KavraSpectrum (mt64
    only); direction: the unit vector every muon starts along (default
    +z)."""
    along = {} if direction is None else {"direction": direction}
    if engine == "mt64":
        return km.produce(muon, energy, distance, muons=muons, seed=kc.kDefaultSeed if seed is None else seed,
                          **along)
    if isinstance(energy, km.KavraSpectrum):
        raise ValueError("a spectrum of start energies is drawn by the mt64 engine, not by basic")
    if isinstance(muon, km.KavraLayers):
        return muon.propagate_many(energy, muons=muons, **along)
    return muon.propagate_many(energy, distance, muons=muons, **along)


def build_propagator(medium, highest_energy, max_energy, seed, engine, continuous_model, physics=None):
    """A propagator for a beam figure. Its tables reach max_energy, by
    default the highest start energy but at least 10 GeV; start energies
    must lie above the muon mass and at most there. physics: the set of
    the tables (None: spec); continuous_model None takes the set's."""
    emax = _table_energy(highest_energy, max_energy)
    _check_engine(engine)
    muon = km.KavraMuon(medium.composition, medium.density, emax, continuous_model=continuous_model,
                        physics=physics)
    set_engine(muon, seed, engine)
    return muon


def build_layers(layers, highest_energy, max_energy, seed, engine, continuous_model, physics=None):
    """The KavraLayers of a figure: one given (its tables and settings as
    they are, then max_energy, continuous_model and physics must be None),
    or a list of layers as KavraLayers takes it, built with tables up to
    max_energy as for build_propagator."""
    if engine is not None:
        _check_engine(engine)
    if isinstance(layers, km.KavraLayers):
        for name, value in (("max_energy", max_energy), ("continuous_model", continuous_model),
                            ("physics", physics)):
            if value is not None:
                raise ValueError(f"{name} is for layers built here; a KavraLayers has its tables already")
        stack = layers
    else:
        if isinstance(layers, (str, bytes)) or not hasattr(layers, "__iter__"):
            raise TypeError(f"layers must be a KavraLayers or a list of layers, got {type(layers).__name__}")
        emax = _table_energy(min(highest_energy, kc.kTableEmax), max_energy)
        stack = km.KavraLayers(list(layers), max_energy=emax, continuous_model=continuous_model, physics=physics)
    if engine is not None:
        set_engine(stack, seed, engine)
    return stack


def _table_energy(highest_energy, max_energy):
    if highest_energy > kc.kTableEmax:
        raise ValueError(f"the start energy {highest_energy:g} GeV lies above {kc.kTableEmax:g} GeV, the highest "
                         f"energy the tables are built for")
    emax = max(10.0, highest_energy) if max_energy is None else check_number(max_energy, "max_energy")
    if not 1 < emax <= kc.kTableEmax:
        raise ValueError(f"the maximum energy of the tables must lie above 1 GeV and at most {kc.kTableEmax:g} GeV, "
                         f"not {emax:g}")
    km.CheckMaximumEnergy(emax)
    if highest_energy > emax:
        raise ValueError(f"the start energy {highest_energy:g} GeV lies above the maximum energy {emax:g} GeV "
                         f"of the tables")
    return emax


def _check_engine(engine):
    if engine not in ENGINES:
        raise ValueError(f"engine must be one of {', '.join(ENGINES)}, got {engine!r}")


def set_engine(propagator, seed, engine):
    if ENGINES[engine] != propagator.get_random_engine():
        propagator.set_random_engine(ENGINES[engine])
    if seed is not None:
        propagator.set_seed(seed)


def flight_direction(zenith, direction):
    """(unit direction or None, zenith angle in radians) of a beam given a
    zenith angle in degrees (0 <= zenith < 90, towards +x) or a direction
    (three numbers with a positive z, scaled to unit length), or neither
    (+z)."""
    if zenith is not None and direction is not None:
        raise ValueError("give zenith or direction, not both")
    if zenith is not None:
        degrees = check_number(zenith, "zenith")
        if not 0 <= degrees < 90:
            raise ValueError(f"zenith must lie from 0 to below 90 degrees (the muons cross the slab downwards), "
                             f"not {degrees:g}")
        angle = math.radians(degrees)
        return (math.sin(angle), 0.0, math.cos(angle)), angle
    if direction is None:
        return None, 0.0
    if isinstance(direction, (str, bytes)) or not hasattr(direction, "__len__") or len(direction) != 3:
        raise TypeError("direction must be three numbers (ux, uy, uz)")
    u = [check_number(c, "each component of direction") for c in direction]
    length = math.sqrt(sum(c * c for c in u))
    if not (u[2] > 0 and math.isfinite(length)):
        raise ValueError("direction must have a positive z component, the muons crossing the slab downwards")
    u = tuple(c / length for c in u)
    return u, math.acos(min(u[2], 1.0))


def survival_target(medium, composition, density, layers, highest, max_energy, continuous_model, physics=None):
    """What the muons of a survival table cross, as kavramuon.survival
    takes it, with its label and the arguments of the table's own tables:
    (target, label, density or None for layers, table arguments)."""
    if layers is None:
        where = resolve_medium(medium, composition, density, need_density=True)
        if max_energy is not None:
            max_energy = check_number(max_energy, "max_energy")
        return ((where.composition, where.density), where.label, where.density,
                dict(max_energy=max_energy, continuous_model=continuous_model, physics=physics))
    if medium is not None or composition is not None or density is not None:
        raise ValueError("give layers or a medium (with composition and density), not both")
    stack = build_layers(layers, highest, max_energy, None, None, continuous_model, physics)
    return stack, layers_label(stack), None, {}


def flux_table_at_depth(compute, medium, layers, depth, **arguments):
    """The table of compute (a kavramuon.flux function) at one depth
    (vertical, m.w.e.) through medium or layers, with the other arguments,
    and the figure's label naming the target and the depth."""
    label = target_label(medium, layers)
    depth = check_number(depth, "depth")
    table = compute(None if layers is not None else medium, layers=layers, depths=depth, **arguments)
    return table, "%s at %g m.w.e." % (label, depth)


def layer_boundaries(layers):
    """[(thickness m, depth m w.e., the layer ending there, the layer
    starting there)] at every boundary between two layers of a KavraLayers,
    the layers by their names."""
    names = [layers.layer(i)["name"] or "custom medium" for i in range(len(layers))]
    starts = [layers.layer(i)["start"] for i in range(1, len(layers))]
    return [(start, layers.depth_at(start), names[i], names[i + 1]) for i, start in enumerate(starts)]


# The start energies of the survival figures when none are given (GeV):
# a logarithmic grid MIN:MAX:COUNT.
SURVIVAL_ENERGIES = (1e2, 1e6, 21)


def survival_energies(energies):
    """The start energies of a survival figure (SURVIVAL_ENERGIES when None)
    and the highest of them (0 for none)."""
    energies = km.log_grid(*SURVIVAL_ENERGIES) if energies is None else energies
    if isinstance(energies, (str, bytes)):
        raise TypeError("energies must be numbers, got str")
    return energies, (float(np.max(energies)) if np.size(energies) else 0.0)


def check_start_energies(energies):
    for energy in energies:
        if not energy > kc.kMuonMass:
            raise ValueError(f"start energies must lie above the muon mass ({kc.kMuonMass} GeV), not {energy:g}")


def check_number(value, name):
    """A real number as a float; TypeError for text, booleans and the rest."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, got {type(value).__name__}")
    return float(value)


def check_count(value, name, lowest=1, highest=2**31 - 1):
    """An integer in [lowest, highest]."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, got bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None
    if not lowest <= value <= highest:
        raise ValueError(f"{name} must lie between {lowest} and {highest}, not {value}")
    return value


def check_output(output):
    """None, or the name of a .png, .pdf or .svg file (the extension in any
    case), which chooses the format."""
    if output is None:
        return None
    path = os.fspath(output)
    stem, extension = os.path.splitext(path)
    if extension.lower() not in FORMATS or not os.path.basename(stem):
        raise ValueError(f"output must name a .png file (or a .pdf or .svg one), not {path!r}")
    return path


def energy_label(gev):
    for unit, scale in (("PeV", 1e6), ("TeV", 1e3), ("GeV", 1.0)):
        if gev >= scale:
            value = gev / scale
            text = ("%.0f" % value) if value == round(value) else ("%.3g" % value)
            return text + " " + unit
    return "%.3g GeV" % gev


def new_figure(**options):
    """A matplotlib Figure of its own, outside pyplot's state: a notebook
    shows the one returned, a script's figures are freed with it."""
    from matplotlib.figure import Figure

    return Figure(**options)


def colours(n):
    import matplotlib

    return matplotlib.colormaps["viridis"]([0.1 + 0.75 * i / max(n - 1, 1) for i in range(n)])


def _print(figure, stream, format):
    figure.savefig(stream, format=format, dpi=DPI, bbox_inches="tight")


def save(figure, path):
    """Writes the figure to path, in the format its extension names (see
    check_output), without ever leaving a half-written file: a regular
    file (or a new one) is replaced at once by a complete one written
    beside it, a symbolic link has its target replaced, and a device or a
    pipe is written in place. ValueError for another extension, a failure
    raises OSError naming path."""
    format = FORMATS[os.path.splitext(check_output(path))[1].lower()]
    try:
        _write(figure, os.path.realpath(path), format)
    except OSError as error:
        raise OSError(error.errno, error.strerror or str(error), path) from error


# The name of earlier versions, when every figure was a PNG.
save_png = save


def _write(figure, target, format):
    if os.path.exists(target) and not os.path.isfile(target):
        with open(target, "wb") as stream:
            _print(figure, stream, format)
        return
    if os.path.exists(target):
        mode = os.stat(target).st_mode & 0o7777
    else:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    descriptor, temporary = tempfile.mkstemp(prefix="." + os.path.basename(target) + ".", suffix=".part",
                                             dir=os.path.dirname(target))
    try:
        with os.fdopen(descriptor, "wb") as stream:
            _print(figure, stream, format)
            stream.flush()
            os.fsync(stream.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise


def finish(figure, output):
    if output is not None:
        save(figure, output)
    return figure
