"""Muons underground: the sea-level flux folded with the propagation through
an overburden, as the command `kavramuon flux` computes it.

    import kavramuon.flux as kf
    t = kf.intensity("standard-rock", depths="500:10000:20")   # the depth table
    import pandas; pandas.DataFrame(t)                         # one row per depth
    s = kf.energy_spectrum("standard-rock", depths=2000)
    z = kf.zenith_distribution("standard-rock", depths=2000)
    i = kf.intensity_at("standard-rock", depths=2000, cos_zenith=[1.0, 0.5])
    m = kf.sample("standard-rock", depths=2000, muons=10**4, surface_shape="disc:5")
    m.attrs["exposure_time"]                                   # s, of the 10**4 muons

Every table is a dict of flat 1-D numpy arrays named as the command's
columns (a Table: .attrs holds the settings' description and what belongs
to the whole table), with the same numbers, bit for bit, as the command
gives for the same settings and seed, on any number of threads.

The arguments mirror the command's options:
  medium: a preset name, a KavraMedium, a (composition, density) pair or a
    KavraMuon (its tables are used, up to its emax); or layers: a
    KavraLayers or a list of layers as KavraLayers takes it, from the
    ground down, e.g. [("water", 1000.0), ("standard-rock", 5000.0)];
  depths: vertical depths of the detector in m.w.e. (1 m.w.e. = 100 g/cm2),
    one number, an ascending array or "MIN:MAX:COUNT" (logarithmic, as
    kavramuon.log_grid); or distances: vertical thicknesses in m;
  overburden: "spherical" (flat layers on a spherical Earth, the default),
    "flat", "mountain:FILE" or a Mountain (one medium; depths then only name
    the row and may be left out);
  surface: "guan" (the default), "gaisser", a CSV table's file name or a
    SurfaceFlux;
  zenith_max: the largest zenith angle of the fluxes, degrees, in (0, 90];
  precision: the target relative error of each intensity, in (0, 1);
  seed (0 to 2**64 - 1), threads (None for all cores), physics (the
    physics set of the tables: "precise", the default, "spec", a set with
    single choices as kavramuon.KavraPhysics reads it, e.g.
    "precise,no-knock-on", or a KavraPhysics; a given KavraMuon or
    KavraLayers brings its tables' set, which must be this one),
    max_energy (the highest surface energy folded in, GeV; default 1e7 or
    a given propagator's emax if lower), zenith_bins, azimuth_bins,
    max_muons (per depth, at least two per cell: the vertical and each
    zenith (and azimuth) bin; a depth short of the precision stops at the
    limit, reported with a RuntimeWarning naming the precision reached and
    converged False), progress (None or a callable
    progress(blocks_done, blocks_scheduled)).

Units: intensities cm^-2 s^-1 sr^-1, fluxes cm^-2 s^-1 (total: through a
sphere of unit cross-section; horizontal: through a horizontal surface),
energies GeV, angles degrees. Bad values raise ValueError, values of the
wrong kind TypeError. The runs release the interpreter lock; Ctrl-C
interrupts them.
"""
import math
import warnings

import numpy as np

from . import _core
from ._core import _flux
from ._keywords import renamed as _renamed

SurfaceFlux = _flux.SurfaceFlux
Mountain = _flux.Mountain
cos_theta_star = _flux.cos_theta_star

DEFAULT_SEED = _flux.default_seed  # the command's, 65539
DEFAULT_MAX_MUONS = _flux.default_max_muons

# Mei and Hime, Phys. Rev. D 73 (2006) 053004, eq. (4): the vertical muon
# intensity against the vertical depth h in km.w.e., fitted to the world's
# underground data: I(h) = I1 exp(-h / h1) + I2 exp(-h / h2).
MEI_HIME = ((8.60e-6, 0.45), (0.44e-6, 0.87))  # (cm^-2 s^-1 sr^-1, km.w.e.)

__all__ = ["Table", "SurfaceFlux", "Mountain", "intensity", "intensity_at", "energy_spectrum", "zenith_distribution",
           "azimuth_distribution", "sample", "surface_flux", "slant_depth", "cos_theta_star", "mei_hime",
           "medium_density"]


class Table(dict):
    """Columns by name, each a 1-D numpy array of one entry per row, so that
    pandas.DataFrame(table) has the command's table. attrs: the settings'
    description (as the command writes it before its rows) and the values
    that belong to the whole table."""

    def __init__(self, columns, attrs):
        super().__init__(columns)
        self.attrs = dict(attrs)

    def __repr__(self):
        rows = len(next(iter(self.values()))) if self else 0
        return f"<kavramuon.flux.Table of {rows} rows: {', '.join(self)}>"


def mei_hime(depth):
    """The vertical intensity (cm^-2 s^-1 sr^-1) of the fit of Mei and Hime
    (2006) at vertical depths in m.w.e. (the tables' depth column)."""
    h = np.asarray(depth, dtype=float) / 1e3
    return sum(i * np.exp(-h / scale) for i, scale in MEI_HIME)


def _grid(value, name):
    """Depths or distances: "MIN:MAX:COUNT" or one number as text, else as given."""
    if not isinstance(value, str):
        return value
    parts = value.split(":")
    try:
        if len(parts) == 1:
            return float(parts[0])
        if len(parts) == 3 and parts[2].strip().isdigit():
            return _core.log_grid(float(parts[0]), float(parts[1]), int(parts[2]))
    except ValueError as error:
        raise ValueError(f"{name}: {error}") from None
    raise ValueError(f"{name}: '{value}' is not MIN:MAX:COUNT or one number")


def _target(medium, layers, max_energy, physics):
    if layers is None:
        if medium is None:
            raise TypeError("the flux needs a medium (a preset name, a KavraMedium, a (composition, density) pair "
                            "or a KavraMuon) or layers=")
        return medium
    if medium is not None:
        raise ValueError("give a medium or layers, not both")
    if isinstance(layers, _core.KavraLayers):
        return layers
    if isinstance(layers, (str, bytes)) or not hasattr(layers, "__iter__"):
        raise TypeError(f"layers must be a KavraLayers or a list of layers, got {type(layers).__name__}")
    emax = _flux.default_max_energy if max_energy is None else max_energy
    return _core.KavraLayers(list(layers), max_energy=min(emax, _core.constants.kTableEmax), physics=physics)


def _is_mountain(overburden):
    return isinstance(overburden, Mountain) or (isinstance(overburden, str) and overburden.startswith("mountain:"))


def _run(medium, layers, depths, distances, overburden, surface, zenith_max, precision, seed, threads, physics,
         max_energy, zenith_bins, azimuth_bins, max_muons, progress):
    if layers is not None and _is_mountain(overburden):
        # Refused before the layers' tables are built.
        raise ValueError("a mountain is made of one medium, not of layers: its map gives whole paths through it")
    return dict(medium=_target(medium, layers, max_energy, physics), depths=_grid(depths, "depths"),
                distances=_grid(distances, "distances"), overburden=overburden, surface=surface,
                zenith_max=zenith_max, precision=precision, seed=seed, threads=threads, physics=physics,
                max_energy=max_energy, zenith_bins=zenith_bins, azimuth_bins=azimuth_bins, max_muons=max_muons,
                progress=progress)


def _table(mode, energy_edges=None, **run):
    columns, attrs = _flux.table(mode, energy_edges=energy_edges, **_run(**run))
    for depth, muons, converged, reached in zip(attrs["depth"], attrs["muons"], attrs["converged"],
                                                attrs["reached"]):
        if not converged:
            warnings.warn(f"depth {depth:g} m.w.e. stopped at {muons} muons (max_muons) short of the precision "
                          f"{attrs['precision']:g}, at {reached:.3g}", RuntimeWarning, stacklevel=3)
    return Table(columns, attrs)


def intensity(medium=None, *, layers=None, depths=None, distances=None, overburden="spherical", surface="guan",
              zenith_max=90.0, precision=0.01, seed=DEFAULT_SEED, threads=None, physics="precise", max_energy=None,
              zenith_bins=20, azimuth_bins=12, max_muons=DEFAULT_MAX_MUONS, progress=None):
    """The depth table: one row per depth, the columns of `kavramuon flux`:
    depth (vertical, m.w.e.), vertical_intensity (cm^-2 s^-1 sr^-1),
    total_flux (through a sphere of unit cross-section, cm^-2 s^-1),
    horizontal_flux (through a horizontal surface, cm^-2 s^-1), both over
    zenith angles up to zenith_max, mean_energy (GeV, of the muons through
    the unit sphere), each with its statistical error (_error); then muons
    (int64, propagated for the depth) and converged (bool, the precision
    reached). The arguments: see the module's help."""
    return _table("depths", medium=medium, layers=layers, depths=depths, distances=distances, overburden=overburden,
                  surface=surface, zenith_max=zenith_max, precision=precision, seed=seed, threads=threads,
                  physics=physics, max_energy=max_energy, zenith_bins=zenith_bins, azimuth_bins=azimuth_bins,
                  max_muons=max_muons, progress=progress)


def energy_spectrum(medium=None, *, layers=None, depths=None, distances=None, overburden="spherical",
                    surface="guan", zenith_max=90.0, precision=0.01, seed=DEFAULT_SEED, threads=None,
                    physics="precise", max_energy=None, zenith_bins=20, azimuth_bins=12,
                    max_muons=DEFAULT_MAX_MUONS, energy_edges=None, progress=None):
    """The energy spectrum at one depth against the energy there (the
    command's --energy-spectrum): energy_low, energy_high (GeV, the bins;
    by default 5 per decade from 0.1 GeV to max_energy, or energy_edges),
    vertical_intensity (dI/dE of the vertical, cm^-2 s^-1 sr^-1 GeV^-1) and
    total_flux (dPhi/dE through the unit sphere, cm^-2 s^-1 GeV^-1), each
    with its error. The arguments: see the module's help."""
    return _table("energy_spectrum", energy_edges=energy_edges, medium=medium, layers=layers, depths=depths,
                  distances=distances, overburden=overburden, surface=surface, zenith_max=zenith_max,
                  precision=precision, seed=seed, threads=threads, physics=physics, max_energy=max_energy,
                  zenith_bins=zenith_bins, azimuth_bins=azimuth_bins, max_muons=max_muons, progress=progress)


def zenith_distribution(medium=None, *, layers=None, depths=None, distances=None, overburden="spherical",
                        surface="guan", zenith_max=90.0, precision=0.01, seed=DEFAULT_SEED, threads=None,
                        physics="precise", max_energy=None, zenith_bins=20, azimuth_bins=12,
                        max_muons=DEFAULT_MAX_MUONS, progress=None):
    """The zenith distribution at one depth (the command's
    --zenith-distribution), from the vertical down, one row per bin
    uniform in cos(zenith): zenith_low, zenith_high (degrees),
    cos_zenith_low, cos_zenith_high, intensity (the mean intensity in the
    bin, cm^-2 s^-1 sr^-1) and total_flux (through the unit sphere in the
    bin, cm^-2 s^-1), each with its error. The arguments: see the module's
    help."""
    return _table("zenith_distribution", medium=medium, layers=layers, depths=depths, distances=distances,
                  overburden=overburden, surface=surface, zenith_max=zenith_max, precision=precision, seed=seed,
                  threads=threads, physics=physics, max_energy=max_energy, zenith_bins=zenith_bins,
                  azimuth_bins=azimuth_bins, max_muons=max_muons, progress=progress)


def azimuth_distribution(medium=None, *, overburden, depths=None, surface="guan", zenith_max=90.0, precision=0.01,
                         seed=DEFAULT_SEED, threads=None, physics="precise", max_energy=None, zenith_bins=20,
                         azimuth_bins=12, max_muons=DEFAULT_MAX_MUONS, progress=None):
    """The azimuth distribution under a mountain (the command's
    --azimuth-distribution): azimuth_low, azimuth_high (degrees) and
    total_flux (through the unit sphere in the bin, cm^-2 s^-1) with its
    error. overburden: "mountain:FILE" or a Mountain. The arguments: see the
    module's help."""
    return _table("azimuth_distribution", medium=medium, layers=None, depths=depths, distances=None,
                  overburden=overburden, surface=surface, zenith_max=zenith_max, precision=precision, seed=seed,
                  threads=threads, physics=physics, max_energy=max_energy, zenith_bins=zenith_bins,
                  azimuth_bins=azimuth_bins, max_muons=max_muons, progress=progress)


def intensity_at(medium=None, *, cos_zenith, azimuth=0.0, layers=None, depths=None, distances=None,
                 overburden="spherical", surface="guan", precision=0.01, seed=DEFAULT_SEED, threads=None,
                 physics="precise", max_energy=None, max_muons=DEFAULT_MAX_MUONS, progress=None):
    """The intensity (cm^-2 s^-1 sr^-1) along directions at one depth:
    cos_zenith at the detector (one number or an array) and azimuth in
    degrees (one number or one per direction; it matters under a
    mountain), each direction folded on its own to precision. One row per
    direction: cos_zenith, azimuth, intensity, intensity_error, muons and
    converged. The other arguments: see the module's help."""
    run = _run(medium, layers, depths, distances, overburden, surface, 90.0, precision, seed, threads, physics,
               max_energy, 1, 1, max_muons, progress)
    for key in ("zenith_max", "zenith_bins", "azimuth_bins"):
        del run[key]
    run["depth"], run["distance"] = run.pop("depths"), run.pop("distances")
    columns, attrs = _flux.intensity_at(cos_zenith=cos_zenith, azimuth=azimuth, **run)
    for cosine, value, error, muons, converged in zip(columns["cos_zenith"], columns["intensity"],
                                                      columns["intensity_error"], columns["muons"],
                                                      columns["converged"]):
        if not converged:
            reached = error / value if value > 0 else math.inf
            warnings.warn(f"cos(zenith) {cosine:g} stopped at {muons} muons (max_muons) short of the precision "
                          f"{attrs['precision']:g}, at {reached:.3g}", RuntimeWarning, stacklevel=2)
    return Table(columns, attrs)


def _surface_shape(value):
    """("disc" or "sphere", radius m) from "disc:R", "sphere:R" or such a pair."""
    if isinstance(value, str):
        kind, colon, radius = value.partition(":")
        try:
            radius = float(radius) if colon else math.nan
        except ValueError:
            radius = math.nan
        if kind not in ("disc", "sphere") or not (radius > 0 and math.isfinite(radius)):
            raise ValueError(f"surface_shape: '{value}' is not disc:RADIUS or sphere:RADIUS (m, positive)")
        return kind, radius
    if isinstance(value, tuple) and len(value) == 2 and isinstance(value[0], str):
        return value
    raise TypeError(f"surface_shape must be \"disc:RADIUS\", \"sphere:RADIUS\" or a (shape, radius) pair, "
                    f"got {type(value).__name__}")


def sample(medium=None, *, muons=None, surface_shape, layers=None, depths=None, distances=None,
           overburden="spherical", surface="guan", zenith_max=90.0, precision=0.01, seed=DEFAULT_SEED, threads=None,
           physics="precise", max_energy=None, zenith_bins=20, azimuth_bins=12, max_muons=DEFAULT_MAX_MUONS,
           progress=None, n=None):
    """`muons` muons at one depth drawn from the underground flux (the command's
    `flux sample`), each an actually propagated surface muon, crossing the
    sampling surface surface_shape: "disc:R" (the horizontal disc of radius
    R m about the detector) or "sphere:R". One row per muon: index,
    energy (GeV, at the detector), x, y, z (m, on the surface), ux, uy, uz
    (its direction of motion), zenith, azimuth (degrees, where it came
    from), surface_energy (GeV) and surface_zenith (degrees, where its path
    left the ground). attrs: depth, surface_shape, radius (m), area (cm2),
    muons, flux and flux_error (cm^-2 s^-1 through the surface's kind),
    rate and rate_error (1/s), exposure_time and exposure_time_error (s, of
    the sample's muons), proposed, propagated and overweight (proposals
    above their bound: 0 for an unbiased sample, else a RuntimeWarning).
    The same muons for a seed on any number of threads. The flux at the
    depth is computed first, to precision; n= is the old name of muons=
    (DeprecationWarning). The other arguments: see the module's help."""
    muons = _renamed(muons, "muons", n, "n")
    if muons is None:
        raise TypeError("sample needs muons= (the number of muons to draw)")
    shape, radius = _surface_shape(surface_shape)
    run = _run(medium, layers, depths, distances, overburden, surface, zenith_max, precision, seed, threads, physics,
               max_energy, zenith_bins, azimuth_bins, max_muons, progress)
    run["depth"] = run.pop("depths")
    columns, attrs = _flux.sample(muons=muons, shape=shape, radius=radius, **run)
    if attrs["overweight"]:
        warnings.warn(f"{attrs['overweight']} proposals weighed more than their bound; the sample is biased",
                      RuntimeWarning, stacklevel=2)
    if not attrs["converged"]:
        warnings.warn(f"the flux at depth {attrs['depth']:g} m.w.e. stopped (max_muons) short of the precision "
                      f"{precision:g}, at {attrs['reached']:.3g}", RuntimeWarning, stacklevel=2)
    return Table(columns, attrs)


def _surface(model):
    if isinstance(model, SurfaceFlux):
        return model
    if model == "guan":
        return SurfaceFlux.guan()
    if model == "gaisser":
        return SurfaceFlux.gaisser()
    if isinstance(model, str) or hasattr(model, "__fspath__"):
        return SurfaceFlux.read_csv(model)
    raise TypeError(f"model must be \"guan\", \"gaisser\", a CSV table's name or a SurfaceFlux, "
                    f"got {type(model).__name__}")


def surface_flux(energy, cos_zenith, model="guan"):
    """The sea-level flux of muons of both charges, cm^-2 s^-1 sr^-1 GeV^-1,
    at total energies (GeV) and cos(zenith) at the surface (broadcast as
    numpy does). model: "guan", "gaisser", a CSV table's file name or a
    SurfaceFlux. ValueError outside the model's ranges."""
    return _surface(model).intensity(energy, cos_zenith)


def medium_density(medium):
    """The density (g/cm3) of a preset name, a KavraMedium, or a density given as a number."""
    if isinstance(medium, str):
        return _core.MediumPreset(medium).density
    if isinstance(medium, _core.KavraMedium):
        return medium.density
    if isinstance(medium, (int, float)) and not isinstance(medium, bool):
        return float(medium)
    raise TypeError(f"medium must be a preset name, a KavraMedium or a density (g/cm3), got {type(medium).__name__}")


def slant_depth(cos_zenith, depth=None, *, distance=None, azimuth=0.0, overburden="spherical",
                medium="standard-rock"):
    """What the muons arriving from each direction cross: cos_zenith at the
    detector (one number or an array), azimuth in degrees (one number or
    one per direction), under depth (vertical, m.w.e.) or distance
    (vertical thickness, m) of one medium (a preset name, a KavraMedium or
    its density in g/cm3), with overburden "spherical" (R = 6371 km),
    "flat" or a mountain ("mountain:FILE" or a Mountain, whose map gives
    every path; depth is then not needed).

    Returns a Table: cos_zenith, azimuth (degrees), length (the slant
    thickness, m), slant_depth (m.w.e.) and surface_cos_zenith (the cosine
    of the zenith angle where the path leaves the ground, where the
    sea-level flux is taken)."""
    cosines = np.atleast_1d(np.asarray(cos_zenith, dtype=float))
    azimuths = np.broadcast_to(np.asarray(azimuth, dtype=float), cosines.shape)
    if cosines.ndim != 1:
        raise ValueError("cos_zenith must be one number or a 1-D array")
    mountain = _is_mountain(overburden)
    if depth is not None and distance is not None:
        raise ValueError("give depth (m.w.e.) or distance (m), not both")
    if depth is None and distance is None:
        if not mountain:
            raise TypeError("slant_depth needs depth= (vertical, m.w.e.) or distance= (vertical thickness, m)")
        depth = 1.0  # a mountain's map gives the paths
    metres = distance is not None
    length, slant, surface_cos = _flux.paths(medium_density(medium), distance if metres else depth, metres, cosines,
                                             np.radians(azimuths), overburden)
    return Table(dict(cos_zenith=cosines.copy(), azimuth=np.array(azimuths), length=length, slant_depth=slant,
                      surface_cos_zenith=surface_cos), {})
