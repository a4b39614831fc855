"""The shell's way to the figures: python3 -m kavramuon.plot FIGURE [options]
--output FILE.png (or .pdf, .svg). Every failure is one line on standard error starting
"kavramuon:", with exit status 2 for a mistake in the arguments and 1 for
anything else."""
import argparse
import contextlib
import logging
import math
import os
import sys
import warnings

import kavramuon as km
from kavramuon import constants as kc

from . import FIGURES

# The name the help shows; the kavramuon program sets it to its own.
PROG = os.environ.get("KAVRAMUON_PLOT_PROG", "python3 -m kavramuon.plot")

SUMMARIES = {
    "eloss": "Energy loss of a muon per unit mass thickness (MeV cm2/g) versus its total\n"
             "energy: ionization, bremsstrahlung, pair production, photonuclear and the\n"
             "total, each over the whole range of v, and the continuous part the\n"
             "propagator applies along a step (v below %g). For water the published\n"
             "muon energy-loss table of liquid water is drawn beside the model." % kc.kVcut,
    "final-energy": "Distribution of the final energy of the muons of a beam that survive a\n"
                    "distance or a stack of layers, with its mean and median and the survival\n"
                    "fraction: the beam of 'kavramuon propagate' with the same options, or the\n"
                    "tracks of a file it wrote (--tracks: CSV, JSON lines or HDF5). The energy\n"
                    "axis follows the survivors: logarithmic where they span a decade or more.",
    "survival": "Survival probability of muon beams versus the distance travelled in a\n"
                "medium, one curve per start energy, with its binomial uncertainty.",
    "survival-energy": "Survival probability of muons through one thickness (--distance, or\n"
                       "--depth) against their start energy, with its binomial uncertainty, from a\n"
                       "survival table. Through a medium or through layers (--layer, repeated,\n"
                       "crossed in order; the whole stack unless --distance or --depth says less).",
    "survival-map": "Survival probability of muons over start energy and thickness (log axes),\n"
                    "with contour lines at 0.1, 0.5 and 0.9, from a survival table: each muon\n"
                    "is propagated once and its energy read at every thickness. Through a\n"
                    "medium or through layers (--layer, repeated, crossed in order; the\n"
                    "boundaries between them marked); all cores by default, the same map for\n"
                    "any number of threads.",
    "depth-intensity": "Vertical muon intensity underground against the vertical depth (km.w.e.),\n"
                       "folded from the sea-level flux and the propagation through the overburden\n"
                       "(kavramuon flux), with the fit of Mei and Hime (Phys. Rev. D 73 (2006)\n"
                       "053004) drawn for comparison and the ratio to it below.",
    "spectrum-at-depth": "Energy spectrum of the muons at a depth: dI/dE of the vertical and dPhi/dE\n"
                         "through a sphere of unit cross-section, against the energy there.",
    "zenith-distribution": "Zenith distribution of the muons at a depth: the mean intensity in each bin\n"
                           "of cos(zenith), from the vertical to --zenith-max.",
    "mountain-map": "A mountain's slant depth (m.w.e.) over azimuth and zenith angle as the detector\n"
                    "sees it, from its map (CSV: zenith, azimuth and slant_depth in m.w.e. or\n"
                    "rock_length in m; a map of rock lengths needs --medium).",
}

TOP_HELP = f"""Usage: {PROG} FIGURE [options] --output FILE.png|FILE.pdf|FILE.svg

Figures:
  eloss                energy loss per process and in total versus energy (log-log),
                       with the published table of liquid water beside the model
  final-energy         distribution of the final energy of a muon beam after a distance
  survival             survival probability of muon beams versus distance
  survival-energy      survival probability through one thickness versus start energy
  survival-map         survival probability over start energy and thickness, contours
  depth-intensity      vertical intensity underground against depth, with the fit
                       of Mei and Hime (2006) for comparison
  spectrum-at-depth    energy spectrum of the muons at a depth
  zenith-distribution  zenith distribution of the muons at a depth
  mountain-map         a mountain's slant depth over azimuth and zenith angle

Run '{PROG} FIGURE --help' for the options of one figure. The output's
extension chooses the format: .png, .pdf or .svg.
The figures are drawn with matplotlib (Debian: python3-matplotlib); in Python
they are the functions of kavramuon.plot.

Example:
  {PROG} eloss --medium water --output eloss-water.png
"""


class UsageError(Exception):
    """A mistake in the command line: exit status 2."""


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(f"{message} (see '{self.prog} --help')")


class _Once(argparse.Action):
    """Stores the option's value, refusing a second one."""

    def __call__(self, parser, namespace, values, option_string=None):
        if getattr(namespace, "_given_" + self.dest, False):
            raise argparse.ArgumentError(self, "given more than once")
        setattr(namespace, "_given_" + self.dest, True)
        setattr(namespace, self.dest, True if self.nargs == 0 else values)


class _OnceUnderTwoNames(_Once):
    """_Once for an option with its old name as a second spelling: the old
    one still works, with a one-line note on standard error."""

    def __call__(self, parser, namespace, values, option_string=None):
        if option_string != self.option_strings[0]:
            _fail(0, f"{option_string} is deprecated; use {self.option_strings[0]}")
        super().__call__(parser, namespace, values, option_string)


def _flag(group, name, help):
    group.add_argument(name, action=_Once, nargs=0, default=False, help=help)


# ---- values --------------------------------------------------------------


def _number(text):
    # float() would also take "nan", "1_000" and surrounding blanks.
    try:
        if text != text.strip() or "_" in text:
            raise ValueError
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a finite number") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"'{text}' is not a finite number")
    return value


def _positive(text):
    value = _number(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be positive, not {text}")
    return value


def _positive_list(text):
    values = []
    for item in text.split(","):
        try:
            values.append(_positive(item))
        except argparse.ArgumentTypeError:
            raise argparse.ArgumentTypeError(f"'{item}' is not a positive number") from None
    return values


def _count(text):
    # Counts may be written as 1e4; they must still be whole and at least 1.
    value = _number(text)
    if not (value >= 1 and value == math.floor(value) and value <= 2**53):
        raise argparse.ArgumentTypeError(f"must be a whole number of at least 1, not {text}")
    return int(value)


def _seed(text):
    if not (text.isascii() and text.isdigit() and len(text) <= 20 and int(text) <= 2**32 - 1):
        raise argparse.ArgumentTypeError(f"must be a whole number from 0 to {2**32 - 1}, not '{text}'")
    return int(text)


def _parsed(parse, text):
    # The library's own reading of the text, with its message.
    try:
        return parse(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def _preset(text):
    return _parsed(km.MediumPreset, text)


def _composition(text):
    return _parsed(km.parse_composition, text)


def _layer(text):
    return _parsed(km.parse_layer, text)


def _physics(text):
    return _parsed(km.KavraPhysics, text)


def _direction(text):
    items = text.split(",")
    try:
        if len(items) != 3:
            raise argparse.ArgumentTypeError("")
        return [_number(item) for item in items]
    except argparse.ArgumentTypeError:
        raise argparse.ArgumentTypeError(f"'{text}' is not UX,UY,UZ (three numbers, e.g. 0.6,0,0.8)") from None


def _grid(text):
    # As the command line reads a grid: MIN:MAX:COUNT (logarithmic), lin:MIN:MAX:COUNT or one value.
    return _parsed(km.parse_grid, text)


def _threads(text):
    value = _count(text)
    if value > kc.kMaxThreads:
        raise argparse.ArgumentTypeError(f"must be a whole number from 1 to {kc.kMaxThreads}, not {text}")
    return value


def _readable_file(text):
    if not (os.path.isfile(text) and os.access(text, os.R_OK)):
        raise argparse.ArgumentTypeError(f"cannot read {text}")
    return text


# ---- options -------------------------------------------------------------


def _parser(figure, layers=False, tracks=False):
    parser = _Parser(prog=f"{PROG} {figure}", usage=f"{PROG} {figure} [options] --output FILE.png",
                     description=SUMMARIES[figure], formatter_class=argparse.RawDescriptionHelpFormatter,
                     allow_abbrev=False)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--medium", metavar="PRESET", type=_preset, action=_Once,
                       help="medium preset: " + ", ".join(km.MediumPresetNames()))
    where.add_argument("--composition", metavar="CODE:FRACTION,...", type=_composition, action=_Once,
                       help="nuclide codes (100ZZZAAA0) with their mass fractions, e.g. "
                            "1000010010:0.111894,1000080160:0.888106")
    if layers:
        where.add_argument("--layer", metavar="PRESET:THICKNESS", type=_layer, action="append",
                           help="a layer of a preset medium, thickness in m (e.g. water:200), or "
                                "CODE:FRACTION,...@DENSITY:THICKNESS; repeat it for the layers in the order the "
                                "muons cross them")
    if tracks:
        where.add_argument("--tracks", metavar="FILE", type=_readable_file, action=_Once,
                           help="draw the tracks of a file of 'kavramuon propagate' (CSV, JSON lines or HDF5) "
                                "in place of a beam")
    return parser


def _add_output(parser):
    parser.add_argument("-o", "--output", metavar="FILE.png", required=True, action=_Once,
                        help="write the figure to FILE, its format by the extension: .png, .pdf or .svg")
    parser.add_argument("-q", "--quiet", action=_Once, nargs=0, default=False,
                        help="no messages of the library on standard error")


def _add_beam(parser, energy_help, distance_help, muons_help, energy_type, energy_names=("--energy",),
              physics=False):
    parser.add_argument("--density", metavar="G_PER_CM3", type=_positive, action=_Once,
                        help="density of the medium; needed with --composition, overrides a preset's")
    parser.add_argument(*energy_names, dest="energy", metavar="GEV", type=energy_type,
                        action=_OnceUnderTwoNames if len(energy_names) > 1 else _Once, help=energy_help)
    parser.add_argument("--distance", metavar="M", type=_positive, action=_Once, help=distance_help)
    parser.add_argument("-n", "--muons", metavar="N", type=_count, action=_Once, help=muons_help)
    parser.add_argument("--seed", metavar="S", type=_seed, action=_Once,
                        help="seed (default 65539, as everywhere); below 2^31 for the basic engine")
    parser.add_argument("--engine", choices=["basic", "mt64"], default="mt64", action=_Once,
                        help="generator: mt64 (the default) draws the production 'kavramuon propagate' draws "
                             "with the same options (64-bit Mersenne Twister block streams); basic the one "
                             "sequence of the 31-bit basic generator of one propagator")
    parser.add_argument("--max-energy", metavar="GEV", type=_positive, action=_Once,
                        help="highest energy of the tables (default: the highest start energy, at least 10 GeV; "
                             "lower is faster to build)")
    parser.add_argument("--continuous", choices=["frozen", "integrated"], default="frozen", action=_Once,
                        help="continuous step: frozen (coefficients at the start of a step, the default%s) or "
                             "integrated (the energy followed along the step)"
                             % (" unless the --physics set integrates it" if physics else ""))


def _beam_arguments(options):
    if options.composition is not None and options.density is None:
        raise UsageError("--composition needs --density (g/cm3)")
    basic = km.KavraRandomEngine.kBasic
    if options.engine == "basic" and options.seed is not None and not km.seed_fits(options.seed, basic):
        raise UsageError(f"--seed must be a whole number from 0 to {2**31 - 1} for the basic engine, "
                         f"not '{options.seed}'")
    return dict(medium=options.medium, composition=options.composition, density=options.density,
                seed=options.seed, engine=options.engine, max_energy=options.max_energy,
                continuous_model=options.continuous, output=options.output, quiet=options.quiet)


def _eloss(argv):
    parser = _parser("eloss")
    parser.add_argument("--emin", metavar="GEV", type=_positive, default=1.0, action=_Once,
                        help="lowest energy (default 1)")
    parser.add_argument("--emax", metavar="GEV", type=_positive, default=1e6, action=_Once,
                        help="highest energy (default 1e6)")
    table = parser.add_mutually_exclusive_group()
    table.add_argument("--reference", metavar="FILE", type=_readable_file, action=_Once,
                       help="a table in the columns of the published muon loss tables (T in MeV, p, ionization, "
                            "brems, pair, photonuclear, radiative, total in MeV cm2/g) to draw beside the model")
    _flag(table, "--no-reference", "draw the model alone")
    _add_output(parser)
    options = parser.parse_args(argv)
    reference = None if options.no_reference else (options.reference or "auto")
    return dict(medium=options.medium, composition=options.composition, emin=options.emin, emax=options.emax,
                reference=reference, output=options.output, quiet=options.quiet)


# The options of final-energy that describe a beam, not with --tracks.
_BEAM_OPTIONS = ("density", "energy", "spectrum", "gamma", "emin", "emax", "distance", "zenith", "direction",
                 "muons", "seed", "engine", "max_energy", "continuous", "physics")


def _add_direction(parser):
    way = parser.add_mutually_exclusive_group()
    way.add_argument("--zenith", metavar="DEG", type=_number, action=_Once,
                     help="zenith angle of the muons' flight, degrees, 0 <= DEG < 90 (towards +x): layers are "
                          "crossed along thickness / cos(zenith), --distance stays the path")
    way.add_argument("--direction", metavar="UX,UY,UZ", type=_direction, action=_Once,
                     help="direction of flight instead of --zenith (scaled to unit length, UZ > 0)")


def _add_physics(parser):
    parser.add_argument("--physics", metavar="SET", type=_physics, action=_Once,
                        help="physics of the tables, as for 'kavramuon propagate': spec (the default), precise, or "
                             "comma-separated choices such as precise,no-knock-on")


def _final_energy(argv):
    parser = _parser("final-energy", layers=True, tracks=True)
    _add_beam(parser, "start energy of every muon (default 1000)", "distance, m (default 1000; not with --layer)",
              "number of muons (default 10000)", _positive, physics=True)
    parser.add_argument("--spectrum", choices=["powerlaw"], action=_Once,
                        help="draw start energies from dN/dE ~ E^-gamma (--gamma, --emin, --emax) instead of "
                             "--energy; with the mt64 engine")
    parser.add_argument("--gamma", metavar="G", type=_number, action=_Once, help="spectral index of the power law")
    parser.add_argument("--emin", metavar="GEV", type=_positive, action=_Once, help="lowest energy of the power law")
    parser.add_argument("--emax", metavar="GEV", type=_positive, action=_Once, help="highest energy of the power law")
    _add_direction(parser)
    _add_physics(parser)
    _add_output(parser)
    options = parser.parse_args(argv)
    given = [name for name in _BEAM_OPTIONS if getattr(options, "_given_" + name, False)]
    if options.tracks is not None:
        if given:
            raise UsageError(f"--tracks draws the tracks of the file as they are: not with "
                             f"--{given[0].replace('_', '-')}")
        return dict(tracks=options.tracks, output=options.output, quiet=options.quiet)
    if options.layer is not None and options.density is not None:
        raise UsageError("--density is for --medium or --composition, not --layer")
    if options.layer is not None and options.distance is not None:
        raise UsageError("--distance is for --medium or --composition: layers are crossed whole")
    power_law = [name for name in ("gamma", "emin", "emax") if getattr(options, name) is not None]
    if options.spectrum is None and power_law:
        raise UsageError(f"--{power_law[0]} is for --spectrum powerlaw")
    if options.spectrum is not None:
        if len(power_law) < 3:
            raise UsageError("--spectrum powerlaw needs --gamma, --emin and --emax")
        if options.energy is not None:
            raise UsageError("--energy and --spectrum: give one")
    arguments = _beam_arguments(options)
    arguments.update(layers=options.layer, zenith=options.zenith, direction=options.direction,
                     physics=options.physics, continuous_model=options.continuous if "continuous" in given else None)
    if options.spectrum is not None:
        arguments["energy"] = km.KavraSpectrum.power_law(options.gamma, options.emin, options.emax)
    for name, value in (("energy", options.energy), ("distance", options.distance), ("muons", options.muons)):
        if value is not None:
            arguments[name] = value
    return arguments


def _add_table_run(parser, seed_type, seed_help, figure):
    """The options of a survival table's run shared by the figures drawn
    from one (muons, seed, threads, tables, continuous step, physics) and
    the output."""
    parser.add_argument("-n", "--muons", metavar="N", type=_count, default=1000, action=_Once,
                        help="muons per energy (default 1000)")
    parser.add_argument("--seed", metavar="S", type=seed_type, default=65539, action=_Once, help=seed_help)
    parser.add_argument("--threads", metavar="N", type=_threads, action=_Once,
                        help="worker threads (default: one per available CPU; the %s is the same for any "
                             "number)" % figure)
    parser.add_argument("--max-energy", metavar="GEV", type=_positive, action=_Once,
                        help="highest energy of the tables (default: the highest start energy, at least 10 GeV)")
    parser.add_argument("--continuous", choices=["frozen", "integrated"], action=_Once,
                        help="continuous step: frozen or integrated (default: the physics set's, frozen for spec)")
    _add_physics(parser)
    _add_output(parser)


def _survival_energy(argv):
    parser = _parser("survival-energy", layers=True)
    parser.add_argument("--density", metavar="G_PER_CM3", type=_positive, action=_Once,
                        help="density of the medium; needed with --composition, overrides a preset's")
    parser.add_argument("--energies", metavar="MIN:MAX:COUNT", type=_grid, action=_Once,
                        help="start energies in GeV: a logarithmic grid, lin:MIN:MAX:COUNT or one value "
                             "(default 1e2:1e6:21)")
    thickness = parser.add_mutually_exclusive_group()
    thickness.add_argument("--distance", metavar="M", type=_positive, action=_Once,
                           help="thickness, m (default 1000 through a medium, the whole stack through layers)")
    thickness.add_argument("--depth", metavar="MWE", type=_positive, action=_Once,
                           help="depth in m water equivalent (1 m w.e. = 100 g/cm2) in place of --distance")
    _add_table_run(parser, _seed64, "seed of the table (default 65539, as everywhere), 0 to 2^64-1", "figure")
    options = parser.parse_args(argv)
    _check_target(options)
    return dict(medium=options.medium, composition=options.composition, density=options.density,
                layers=options.layer, energies=options.energies, distance=options.distance, depth=options.depth,
                muons=options.muons, seed=options.seed, threads=options.threads, max_energy=options.max_energy,
                continuous_model=options.continuous, physics=options.physics, output=options.output,
                quiet=options.quiet)


def _check_target(options):
    if options.composition is not None and options.density is None:
        raise UsageError("--composition needs --density (g/cm3)")
    if options.layer is not None and options.density is not None:
        raise UsageError("--density is for --medium or --composition, not --layer")


def _survival(argv):
    parser = _parser("survival")
    _add_beam(parser, "start energies, comma-separated (default 100,1000,10000); --energy is its old name "
              "(deprecated)", "largest distance, m (default: just beyond the reach of the highest energy)",
              "muons per energy (default 2000)", _positive_list, ("--energies", "--energy"))
    parser.add_argument("--points", metavar="N", type=_count, default=200, action=_Once,
                        help="distances on the curve (default 200)")
    _add_output(parser)
    options = parser.parse_args(argv)
    if not 2 <= options.points <= 100000:
        raise UsageError("--points must lie between 2 and 100000")
    arguments = _beam_arguments(options)
    arguments.update(distance=options.distance, points=options.points)
    if options.energy is not None:
        arguments["energies"] = options.energy
    if options.muons is not None:
        arguments["muons"] = options.muons
    return arguments


def _survival_map(argv):
    parser = _parser("survival-map", layers=True)
    parser.add_argument("--density", metavar="G_PER_CM3", type=_positive, action=_Once,
                        help="density of the medium; needed with --composition, overrides a preset's")
    parser.add_argument("--energies", metavar="MIN:MAX:COUNT", type=_grid, action=_Once,
                        help="start energies in GeV, a logarithmic grid (default 1e2:1e6:21)")
    thickness = parser.add_mutually_exclusive_group()
    thickness.add_argument("--distances", metavar="MIN:MAX:COUNT", type=_grid, action=_Once,
                           help="thicknesses in m, a logarithmic grid (default 1e2:1e4:21 through a medium, "
                                "1 %% of the layers to all of them through layers)")
    thickness.add_argument("--depths", metavar="MIN:MAX:COUNT", type=_grid, action=_Once,
                           help="depths in m water equivalent (1 m w.e. = 100 g/cm2) in place of --distances")
    _add_table_run(parser, _seed, "seed of the table (default 65539, as everywhere)", "map")
    options = parser.parse_args(argv)
    _check_target(options)
    return dict(medium=options.medium, composition=options.composition, density=options.density,
                layers=options.layer, energies=options.energies, distances=options.distances,
                depths=options.depths, muons=options.muons, seed=options.seed, threads=options.threads,
                max_energy=options.max_energy, continuous_model=options.continuous, physics=options.physics,
                output=options.output, quiet=options.quiet)


def _seed64(text):
    if not (text.isascii() and text.isdigit() and len(text) <= 20 and int(text) <= 2**64 - 1):
        raise argparse.ArgumentTypeError(f"must be a whole number from 0 to {2**64 - 1}, not '{text}'")
    return int(text)


def _depths(text):
    # One depth, or MIN:MAX:COUNT.
    return _grid(text) if ":" in text else [_positive(text)]


def _precision(text):
    value = _number(text)
    if not 0 < value < 1:
        raise argparse.ArgumentTypeError(f"must lie between 0 and 1, not {text}")
    return value


def _flux_arguments(argv, figure, depth_option):
    """The options of the flux figures: what the muons cross, the depth(s) and
    the settings of kavramuon flux, with the figure's own."""
    parser = _parser(figure, layers=True)
    parser.add_argument("--density", metavar="G_PER_CM3", type=_positive, action=_Once,
                        help="density of the medium; needed with --composition, overrides a preset's")
    if depth_option:
        parser.add_argument("--depth", metavar="MWE", type=_positive, default=2000.0, action=_Once,
                            help="vertical depth of the detector, m.w.e. (default 2000)")
    else:
        parser.add_argument("--depths", metavar="MIN:MAX:COUNT|H", type=_depths, action=_Once,
                            help="vertical depths, m.w.e., logarithmic (default 500:10000:12)")
    parser.add_argument("--overburden", choices=["spherical", "flat"], default="spherical", action=_Once,
                        help="flat layers on a spherical Earth (default) or on a flat one")
    parser.add_argument("--surface", metavar="guan|gaisser|FILE", default="guan", action=_Once,
                        help="sea-level flux: Guan et al. 2015 (default), Gaisser (PDG), or a CSV table "
                             "energy,cos_zenith,flux")
    if figure == "zenith-distribution":
        parser.add_argument("--zenith-max", metavar="DEG", type=_positive, default=90.0, action=_Once,
                            help="largest zenith angle (default 90)")
        parser.add_argument("--zenith-bins", metavar="N", type=_count, default=20, action=_Once,
                            help="bins in cos(zenith) (default 20)")
    parser.add_argument("--precision", metavar="REL", type=_precision, default=0.01, action=_Once,
                        help="target relative error of each intensity (default 0.01)")
    parser.add_argument("--seed", metavar="S", type=_seed64, default=65539, action=_Once,
                        help="seed (default 65539), 0 to 2^64-1; the same figure for any number of threads")
    parser.add_argument("--threads", metavar="N", type=_threads, action=_Once,
                        help="worker threads (default: one per hardware thread)")
    parser.add_argument("--physics", choices=["precise", "spec"], default="precise", action=_Once,
                        help="physics of the propagation (default precise)")
    parser.add_argument("--max-energy", metavar="GEV", type=_positive, action=_Once,
                        help="highest surface energy folded in (default 1e7)")
    _add_output(parser)
    options = parser.parse_args(argv)
    if options.composition is not None and options.density is None:
        raise UsageError("--composition needs --density (g/cm3)")
    if options.layer is not None and options.density is not None:
        raise UsageError("--density is for --medium or --composition, not --layer")
    if options.composition is not None:
        medium = (options.composition, options.density)
    elif options.medium is not None and options.density is not None:
        medium = (options.medium.composition, options.density)
    else:
        medium = None if options.medium is None else options.medium.name
    arguments = dict(medium=medium, layers=options.layer, overburden=options.overburden, surface=options.surface,
                     precision=options.precision, seed=options.seed, threads=options.threads,
                     physics=options.physics, max_energy=options.max_energy, output=options.output,
                     quiet=options.quiet)
    if depth_option:
        arguments["depth"] = options.depth
    else:
        arguments["depths"] = options.depths
    if figure == "zenith-distribution":
        arguments.update(zenith_max=options.zenith_max, zenith_bins=options.zenith_bins)
    return arguments


def _mountain_map(argv):
    parser = _Parser(prog=f"{PROG} mountain-map", usage=f"{PROG} mountain-map --mountain FILE [options] "
                     "--output FILE.png", description=SUMMARIES["mountain-map"],
                     formatter_class=argparse.RawDescriptionHelpFormatter, allow_abbrev=False)
    parser.add_argument("--mountain", metavar="FILE", type=_readable_file, required=True, action=_Once,
                        help="the map: CSV with the columns zenith, azimuth (degrees) and slant_depth (m.w.e.) "
                             "or rock_length (m)")
    parser.add_argument("--medium", metavar="PRESET", type=_preset, action=_Once,
                        help="the rock of a map of rock lengths: " + ", ".join(km.MediumPresetNames()))
    parser.add_argument("--density", metavar="G_PER_CM3", type=_positive, action=_Once,
                        help="the rock's density in place of --medium")
    _add_output(parser)
    options = parser.parse_args(argv)
    if options.medium is not None and options.density is not None:
        raise UsageError("give --medium or --density, not both")
    medium = options.density if options.density is not None else options.medium
    return dict(mountain=options.mountain, medium=medium, output=options.output, quiet=options.quiet)


ARGUMENTS = {"eloss": _eloss, "final-energy": _final_energy, "survival": _survival,
             "survival-energy": _survival_energy, "survival-map": _survival_map,
             "depth-intensity": lambda argv: _flux_arguments(argv, "depth-intensity", False),
             "spectrum-at-depth": lambda argv: _flux_arguments(argv, "spectrum-at-depth", True),
             "zenith-distribution": lambda argv: _flux_arguments(argv, "zenith-distribution", True),
             "mountain-map": _mountain_map}

# ---- running -------------------------------------------------------------


@contextlib.contextmanager
def _library_messages(quiet):
    """The library's warnings and errors (logger "kavramuon") as the shell's
    own lines on standard error; none with --quiet. A figure's only output
    is its file."""
    logger = logging.getLogger("kavramuon")
    handler = logging.NullHandler() if quiet else logging.StreamHandler(sys.stderr)
    handler.setLevel(logging.WARNING)
    handler.setFormatter(logging.Formatter("kavramuon: %(message)s"))
    saved = logger.propagate
    logger.addHandler(handler)
    logger.propagate = False
    try:
        yield
    finally:
        logger.removeHandler(handler)
        logger.propagate = saved


def _fail(status, message):
    print("kavramuon: " + " ".join(str(message).split()), file=sys.stderr)
    return status


def _warn(message, category, filename, lineno, file=None, line=None):
    _fail(0, message)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else list(argv)
    figure = argv[0] if argv else ""
    arguments = {}
    try:
        if figure in ("--help", "-h", "help"):
            print(TOP_HELP, end="")
            return 0
        if not figure or figure.startswith("-"):
            raise UsageError("plot needs a figure: " + ", ".join(FIGURES))
        if figure not in FIGURES:
            raise UsageError(f"plot: unknown figure '{figure}' (choose one of {', '.join(FIGURES)})")
        arguments = ARGUMENTS[figure](argv[1:])
        quiet = arguments.pop("quiet")
        with warnings.catch_warnings():
            warnings.showwarning = _warn
            with _library_messages(quiet):
                FIGURES[figure](**arguments)
        return 0
    except SystemExit as done:  # --help
        return done.code
    except UsageError as error:
        return _fail(2, error)
    except (ValueError, TypeError) as error:  # the module's word on a value it cannot take
        return _fail(2, error)
    except KeyboardInterrupt:
        return _fail(130, "interrupted")
    except ImportError as error:
        return _fail(1, f"plots need matplotlib (Debian: python3-matplotlib): {error}")
    except OSError as error:
        where = error.filename or arguments.get("output", "")
        return _fail(1, f"cannot write {where}: {error.strerror or error}")
    except Exception as error:  # noqa: BLE001 -- one line, whatever went wrong
        return _fail(1, error)
