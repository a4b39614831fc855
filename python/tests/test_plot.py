"""The figures: drawn from the module's own numbers, returned to a notebook,
written only when asked, and the shell's entry point with its errors."""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import warnings

import numpy as np

import kavramuon as km
import kavramuon.plot as kp
from kavramuon.plot import _shell

WATER_TABLE = os.path.join(os.path.dirname(km.__file__), "data", "pdg_muon_loss_water.txt")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
WATER_H2O = "1000010010:0.111894,1000080160:0.888106"


def is_png(path):
    with open(path, "rb") as stream:
        return stream.read(8) == PNG_SIGNATURE and os.path.getsize(path) > 1000


class InFolder(unittest.TestCase):
    """Each test runs in an empty folder of its own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kavramuon-plot-")
        self.addCleanup(shutil.rmtree, self.folder)
        previous = os.getcwd()
        os.chdir(self.folder)
        self.addCleanup(os.chdir, previous)


class Notebook(InFolder):
    def test_final_energy_draws_the_survivors_of_propagate_many(self):
        fig = kp.final_energy("water", energy=100.0, distance=300.0, muons=300, seed=11, max_energy=100.0,
                              engine="basic")
        self.assertEqual(os.listdir(self.folder), [], "nothing is written without output")
        mu = km.KavraMuon.from_preset("water", 100.0)
        mu.set_seed(11)
        beam = mu.propagate_many(100.0, 300.0, n=300)
        survivors = beam["energy"][beam["survived"]]
        self.assertTrue(0 < len(survivors) < 300, "some muons stop in 300 m, some cross")
        ax = fig.axes[0]
        self.assertEqual(sum(p.get_height() for p in ax.patches), len(survivors))
        mean_line = ax.lines[0].get_xdata()[0]
        self.assertAlmostEqual(mean_line, survivors.mean(), places=9)

    def test_survival_against_the_published_range(self):
        # The published CSDA range of liquid water at T = 100 GeV: 3.629e4
        # g/cm2, 362.9 m. Stochastic losses only shorten the path: no muon
        # passes the continuous range of the model, and half of them stop a
        # few percent short of the published range.
        energy, published = 1e5 / 1e3 + km.kMuonMass, 362.9
        mu = km.KavraMuon.from_preset("water", 1e3)
        data = kp.survival_data(mu, [energy], 400, points=400)
        d, p = data["distance"], data["survival"][0]
        self.assertEqual(data["scale"], "linear")
        self.assertTrue(np.all(np.diff(p) <= 0), "survival never rises with distance")
        self.assertEqual(p[0], 1.0)
        self.assertTrue(np.all(p[d >= mu.continuous_range(energy)] == 0))
        median = d[np.argmax(p < 0.5)]
        self.assertGreater(median, 0.9 * published)
        self.assertLess(median, published)

    def test_eloss_beside_the_published_table(self):
        fig = kp.eloss("water", emin=5.0, emax=2e5)
        main, ratio = fig.axes[:2]
        table = np.loadtxt(WATER_TABLE, comments="#")
        energies = table[:, 0] / 1e3 + km.kMuonMass  # kinetic MeV -> total GeV
        markers = [line for line in main.lines if line.get_marker() == "o" and line.get_color() != "0.3"
                   and line.get_markeredgecolor() == "black"]
        self.assertEqual(len(markers), 1)
        np.testing.assert_allclose(markers[0].get_xdata(), energies[::2], rtol=1e-12)
        np.testing.assert_allclose(markers[0].get_ydata(), table[::2, 7], rtol=1e-12)
        # The model's total loss stays within 5 % of the table from 10 GeV to 100 TeV.
        total = [line for line in ratio.lines if line.get_color() == "black" and len(line.get_xdata()) > 2]
        self.assertEqual(len(total), 1)
        self.assertTrue(np.all(np.abs(total[0].get_ydata() - 1) < 0.05), total[0].get_ydata())
        # Other media, or no reference, have no ratio panel.
        self.assertEqual(len(kp.eloss("ice", emax=100.0).axes), 1)
        self.assertEqual(len(kp.eloss("water", emax=100.0, reference=None).axes), 1)

    def test_survival_map_draws_the_survival_table(self):
        energies, distances = km.log_grid(1e2, 1e5, 7), km.log_grid(30.0, 3e3, 6)
        fig = kp.survival_map("standard-rock", energies=energies, distances=distances, muons=200, seed=4,
                              max_energy=1e5)
        table = km.survival("standard-rock", energies, distances=distances, n=200, seed=4, emax=1e5)
        ax = fig.axes[0]
        np.testing.assert_array_equal(ax.collections[0].get_array().reshape(6, 7), table["survival"].T)
        self.assertEqual((ax.get_xscale(), ax.get_yscale()), ("log", "log"))
        self.assertEqual(sorted(text.get_text() for text in ax.texts), ["0.1", "0.5", "0.9"])
        self.assertIn("standard-rock, 200 muons per energy", ax.get_title())
        # Through layers, and over depths.
        fig = kp.survival_map(layers=[("water", 200.0), ("standard-rock", 300.0)], energies=energies[:4],
                              depths=km.log_grid(100.0, 995.0, 5), muons=50)
        self.assertIn("water 200 m + standard-rock 300 m", fig.axes[0].get_title())
        self.assertEqual(fig.axes[0].get_ylabel(), "depth (m w.e.)")
        # Where the survival crosses no level (every muon through), no
        # contour is drawn and the title says so; matplotlib has nothing to
        # warn about.
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            fig = kp.survival_map("water", energies=[1e4, 1e5], distances=[1.0, 2.0], muons=20, max_energy=1e5)
        self.assertEqual(len(fig.axes[0].texts), 0)
        self.assertIn("no contour: the survival is 1 everywhere", fig.axes[0].get_title())

    def test_depth_intensity_beside_mei_and_hime(self):
        depths = [1000.0, 3000.0]
        fig = kp.depth_intensity("standard-rock", depths=depths, precision=0.1, seed=2, output="depth.png")
        self.assertTrue(is_png("depth.png"))
        table = km.flux.intensity("standard-rock", depths=depths, precision=0.1, seed=2)
        main, ratio = fig.axes
        self.assertEqual((main.get_xscale(), main.get_yscale()), ("linear", "log"))
        self.assertEqual(main.get_ylabel(), "vertical intensity (cm$^{-2}$ s$^{-1}$ sr$^{-1}$)")
        self.assertEqual(ratio.get_xlabel(), "vertical depth (km water equivalent)")
        self.assertEqual(ratio.get_ylabel(), "ratio to fit")
        self.assertIn("standard-rock", main.get_title())
        # The fit of Mei and Hime, Phys. Rev. D 73 (2006) 053004, over at least 1 to 6 km.w.e.
        fits = [line for line in main.lines if line.get_label().startswith("Mei & Hime")]
        self.assertEqual(len(fits), 1)
        h = fits[0].get_xdata()
        np.testing.assert_allclose(fits[0].get_ydata(), 8.60e-6 * np.exp(-h / 0.45) + 0.44e-6 * np.exp(-h / 0.87),
                                   rtol=1e-14)
        self.assertTrue(h.min() <= 1.0 and h.max() >= 6.0, (h.min(), h.max()))
        self.assertIn("Mei & Hime, PRD 73 (2006) 053004", [text.get_text() for text in main.get_legend().texts])
        # The points are the table's, and below them their ratios to the fit.
        points = main.containers[0].lines[0]
        np.testing.assert_array_equal(points.get_xdata(), table["depth"] / 1e3)
        np.testing.assert_array_equal(points.get_ydata(), table["vertical_intensity"])
        fit = 8.60e-6 * np.exp(-table["depth"] / 450.0) + 0.44e-6 * np.exp(-table["depth"] / 870.0)
        np.testing.assert_allclose(ratio.containers[0].lines[0].get_ydata(), table["vertical_intensity"] / fit,
                                   rtol=1e-12)

    def test_flux_figures_draw_their_tables(self):
        spectrum = km.flux.energy_spectrum("standard-rock", depths=2000.0, precision=0.1)
        ax = kp.spectrum_at_depth(table=spectrum).axes[0]
        self.assertEqual((ax.get_xscale(), ax.get_yscale(), ax.get_xlabel()),
                         ("log", "log", "muon energy at depth (GeV)"))
        vertical = spectrum["vertical_intensity"]
        drawn = ax.patches[0].get_data().values
        np.testing.assert_array_equal(drawn[vertical > 0], vertical[vertical > 0])
        self.assertTrue(np.isnan(drawn[vertical == 0]).all(), "empty bins are not drawn")
        # Surface muons up to 3 TeV (a range of about 4 km.w.e.): the bin
        # nearest the horizon, behind 10 km.w.e. of rock or more, stays empty.
        zenith = km.flux.zenith_distribution("standard-rock", depths=2000.0, precision=0.1, zenith_bins=5,
                                             max_energy=3e3)
        ax = kp.zenith_distribution(table=zenith).axes[0]
        self.assertEqual((ax.get_yscale(), ax.get_xlabel()), ("log", "cos(zenith) at the detector"))
        intensity = zenith["intensity"][::-1]  # cos(zenith) ascending
        self.assertEqual(intensity[0], 0.0)
        np.testing.assert_array_equal(ax.patches[0].get_data().values, np.where(intensity > 0, intensity, np.nan))
        np.testing.assert_allclose(ax.patches[0].get_data().edges, [0.0, 0.2, 0.4, 0.6, 0.8, 1.0], atol=1e-15)
        # A mountain's map, over azimuth and zenith angle, in m.w.e.; a map
        # of rock lengths through the rock's density.
        hill = km.flux.Mountain([0.0, 60.0], [0.0, 180.0], [[1000.0, 1000.0], [3000.0, 5000.0]], quantity="rock_length",
                                name="hill")
        fig = kp.mountain_map(hill, medium="standard-rock", output="hill.png")
        self.assertTrue(is_png("hill.png"))
        ax = fig.axes[0]
        self.assertEqual((ax.get_xlabel(), ax.get_ylabel()), ("azimuth (degrees)", "zenith angle (degrees)"))
        self.assertEqual(fig.axes[1].get_ylabel(), "slant depth (m.w.e.)")
        values = ax.collections[0].get_array().reshape(kp._mountain_map.POINTS, -1)
        self.assertAlmostEqual(values[0, 0], 2650.0, delta=1e-9)
        self.assertAlmostEqual(values[-1, 0], 3000.0 * 2.65, delta=1e-9)
        self.assertAlmostEqual(values[-1, kp._mountain_map.POINTS - 1], 5000.0 * 2.65, delta=1e-9)  # 180 degrees
        self.assertIn("hill", ax.get_title())

    def test_output_is_a_png_written_only_when_asked(self):
        fig = kp.eloss(composition={1000080160: 1.0}, emin=10.0, emax=100.0, output="oxygen.png")
        self.assertEqual(fig.axes[0].get_title(), "Muon energy loss in custom medium")
        self.assertEqual(os.listdir(self.folder), ["oxygen.png"])
        self.assertTrue(is_png("oxygen.png"))

    def test_bad_arguments(self):
        custom = {1000080160: 1.0}
        cases = [
            (kp.eloss, dict(output="figure.jpg"), ValueError, "must name a .png file \\(or a .pdf or .svg one\\)"),
            (kp.eloss, dict(emin="1"), TypeError, "emin must be a number, got str"),
            (kp.eloss, dict(emin=0.1), ValueError, "above the muon mass"),
            (kp.eloss, dict(medium=3), TypeError, "preset name or a KavraMedium"),
            (kp.eloss, dict(medium="water", composition=custom), ValueError, "not both"),
            (kp.eloss, dict(composition={1000080160: -1.0}), ValueError, "weight -1"),
            (kp.final_energy, dict(energy="1000"), TypeError, "energy must be a number, got str"),
            (kp.final_energy, dict(energy=True), TypeError, "energy must be a number, got bool"),
            (kp.final_energy, dict(composition=custom), ValueError, "needs a density"),
            (kp.final_energy, dict(density="1"), TypeError, "density must be a number"),
            (kp.final_energy, dict(muons=0), ValueError, "muons must lie between 1 and"),
            (kp.final_energy, dict(muons=10.0), TypeError, "muons must be an integer"),
            (kp.final_energy, dict(engine="mt19937"), ValueError, "engine must be one of basic, mt64"),
            (kp.final_energy, dict(energy=1e12), ValueError, "highest energy the tables are built for"),
            (kp.final_energy, dict(energy=100.0, max_energy=50.0), ValueError, "above the maximum energy 50"),
            (kp.final_energy, dict(energy=100.0, max_energy=100.0, seed=2**31, engine="basic"), ValueError,
             "at or above 2\\*\\*31"),
            (kp.final_energy, dict(max_energy=1000.0, continuous_model="exact"), ValueError, "got 'exact'"),
            (kp.survival, dict(energies="100"), TypeError, "energies must be numbers"),
            (kp.survival, dict(energies=[]), ValueError, "at least one start energy"),
            (kp.survival, dict(points=1), ValueError, "points must lie between 2 and 100000"),
            (kp.survival, dict(distance=-1.0), ValueError, "distance must be a finite positive number"),
            (kp.survival_map, dict(layers=[("water", 10.0)], medium="water"), ValueError, "not both"),
            (kp.survival_map, dict(layers=[("water", 0.0)]), ValueError, "thickness"),
            (kp.survival_map, dict(layers="water:200"), TypeError, "layers must be a KavraLayers or a list"),
            (kp.survival_map, dict(energies="100"), TypeError, "energies must be numbers"),
            (kp.survival_map, dict(energies=[100.0, 10.0]), ValueError, "increase strictly"),
            (kp.survival_map, dict(distances=[10.0], depths=[10.0]), ValueError, "not both"),
            (kp.survival_map, dict(muons=0), ValueError, "muons must lie between 1 and"),
            (kp.survival_map, dict(output="map.png.bak"), ValueError, "must name a .png file"),
            (kp.depth_intensity, dict(output=".svg"), ValueError, "must name a .png file"),
            (kp.depth_intensity, dict(depths=[-1.0]), ValueError, "not a finite positive number"),
            (kp.spectrum_at_depth, dict(depth="2000"), TypeError, "depth must be a number"),
            (kp.zenith_distribution, dict(zenith_max=100.0), ValueError, "zenith angle 100"),
            (kp.mountain_map, dict(mountain=3), TypeError, "must be a Mountain or the name of its CSV"),
            (kp.mountain_map, dict(mountain=km.flux.Mountain([0.0], [0.0], [[1.0]], quantity="rock_length")),
             ValueError, "needs the rock's medium"),
            (kp.mountain_map, dict(mountain=km.flux.Mountain([0.0], [0.0], [[1.0]]), medium="water"), ValueError,
             "slant depths already"),
        ]
        for figure, arguments, error, message in cases:
            with self.subTest(figure=figure.__name__, **{k: repr(v) for k, v in arguments.items()}):
                with self.assertRaisesRegex(error, message):
                    figure(**arguments)
        self.assertEqual(os.listdir(self.folder), [])


def run_shell(*argv):
    """(status, standard error) of the shell's entry point run in this process."""
    errors = io.StringIO()
    with contextlib.redirect_stderr(errors):
        status = _shell.main(list(argv))
    return status, errors.getvalue()


class Shell(InFolder):
    def test_bad_arguments_are_one_line_and_status_2(self):
        beam = ["--medium", "water", "-o", "x.png"]
        cases = [
            ([], "plot needs a figure"),
            (["histogram", "--output", "OUT"], "unknown figure 'histogram'"),
            (["eloss", "--medium", "water", "--output", "OUT"], "must name a .png file"),
            (["eloss", "--medium", "lava", "-o", "x.png"], 'unknown medium preset "lava"'),
            (["eloss", "-o", "x.png"], "--medium --composition is required"),
            (["eloss", "--medium", "water", "--composition", "1000080160:1", "-o", "x.png"], "not allowed with"),
            (["eloss", "--medium", "water", "--medium", "ice", "-o", "x.png"], "given more than once"),
            (["eloss", "--medium", "water", "--emin", "-1", "-o", "x.png"], "--emin: must be positive, not -1"),
            (["eloss", "--medium", "water", "--emin", "nan", "-o", "x.png"], "'nan' is not a finite number"),
            (["eloss", "--medium", "water", "--emin", "0.1", "-o", "x.png"], "from above the muon mass"),
            (["eloss", "--medium", "water", "--emax", "1e12", "-o", "x.png"], "at most 1e\\+11 GeV"),
            (["eloss", "--medium", "water", "--reference", "/no/table", "-o", "x.png"], "cannot read /no/table"),
            (["eloss", "--medium", "water", "--reference", WATER_TABLE, "--no-reference", "-o", "x.png"],
             "not allowed with"),
            (["eloss", "--medium", "water", "--density", "1", "-o", "x.png"], "unrecognized arguments: --density"),
            (["eloss", "--medium", "water", "-o", "x.png", "stray"], "unrecognized arguments: stray"),
            (["eloss", "--medium", "water"], "required: -o/--output"),
            (["final-energy", "--composition", WATER_H2O, "-o", "x.png"], "--composition needs --density"),
            (["final-energy", "--composition", "1000080040:1", "--density", "1", "-o", "x.png"],
             "'1000080040' is not a nuclear code"),
            (["final-energy", "--composition", "1000010010:0.5,1000080160:0.4", "--density", "1", "-o", "x.png"],
             "the mass fractions sum to 0.9, not 1"),
            (["final-energy", "--composition", "1000852100:1", "--density", "6.4", "-o", "x.png"], "Z=85"),
            (["final-energy", "--energy", "1000", "--max-energy", "100"] + beam, "above the maximum energy 100"),
            (["final-energy", "--energy", "1e12"] + beam, "highest energy the tables are built for"),
            (["final-energy", "--energy", "0.1"] + beam, "above the muon mass"),
            (["final-energy", "--seed", "2147483648", "--engine", "basic"] + beam,
             "from 0 to 2147483647 for the basic engine"),
            (["final-energy", "--seed", "-1"] + beam, "--seed: must be a whole number from 0 to 4294967295"),
            (["final-energy", "--engine", "mt19937"] + beam, "--engine: invalid choice"),
            (["final-energy", "-n", "2.5"] + beam, "must be a whole number of at least 1, not 2.5"),
            (["final-energy", "--continuous", "exact"] + beam, "--continuous: invalid choice"),
            (["survival", "--points", "1"] + beam, "--points must lie between 2 and 100000"),
            (["survival", "--energy", "100,abc"] + beam, "'abc' is not a positive number"),
            (["survival", "--distance", "0"] + beam, "--distance: must be positive"),
            (["survival-map", "--energies", "1e2:1e6"] + beam, "'1e2:1e6' is not MIN:MAX:COUNT"),
            (["survival-map", "--energies", "1e3:1e2:5"] + beam, "lower bound must lie below the upper one"),
            (["survival-map", "--distances", "0:10:3"] + beam, "bounds must be finite positive numbers"),
            (["survival-map", "--depths", "10:100:2.5"] + beam, "must be a whole number of at least 1"),
            (["survival-map", "--distances", "1:10:2", "--depths", "1:10:2"] + beam, "not allowed with"),
            (["survival-map", "--layer", "water:200", "--medium", "water", "-o", "x.png"], "not allowed with"),
            (["survival-map", "--layer", "water", "-o", "x.png"], "'water' is not PRESET:THICKNESS"),
            (["survival-map", "--layer", "lava:10", "-o", "x.png"], 'unknown medium preset "lava"'),
            (["survival-map", "--layer", "water:-5", "-o", "x.png"], "must be positive, not -5"),
            (["survival-map", "--layer", "water:100", "--distances", "1:200:3", "-o", "x.png"], "beyond"),
            (["survival-map", "--layer", "water:100", "--density", "1", "-o", "x.png"], "--density is for"),
            (["survival-map", "--threads", "0"] + beam, "--threads: must be a whole number"),
            (["survival-map", "--energies", "1e2:2e5:3", "--max-energy", "1e5"] + beam, "maximum energy"),
        ]
        for argv, message in cases:
            with self.subTest(argv=" ".join(argv)):
                status, errors = run_shell(*argv)
                self.assertEqual(status, 2, errors)
                self.assertEqual(len(errors.splitlines()), 1, errors)
                self.assertTrue(errors.startswith("kavramuon: "), errors)
                self.assertRegex(errors, message)
        self.assertEqual(os.listdir(self.folder), [])

    def test_flux_figures_from_the_shell(self):
        with open("hill.csv", "w") as stream:
            stream.write("zenith,azimuth,slant_depth\n0,0,1500\n90,0,9000\n")
        figures = [
            (["depth-intensity", "--medium", "standard-rock", "--depths", "1000:3000:2", "--precision", "0.1"],
             "depth.png"),
            (["spectrum-at-depth", "--layer", "water:500", "--layer", "standard-rock:2000", "--depth", "1500",
              "--precision", "0.1", "--threads", "2"], "spectrum.png"),
            (["zenith-distribution", "--composition", "1000110220:1", "--density", "2.65", "--zenith-max", "60",
              "--zenith-bins", "4", "--precision", "0.1", "--physics", "spec", "--seed", str(2**64 - 1), "-q"],
             "zenith.png"),
            (["mountain-map", "--mountain", "hill.csv"], "map.png"),
        ]
        for argv, name in figures:
            with self.subTest(figure=argv[0]):
                self.assertEqual(run_shell(*argv, "--output", name), (0, ""))
                self.assertTrue(is_png(name))
        cases = [
            (["depth-intensity", "--medium", "standard-rock", "--precision", "1", "-o", "x.png"],
             "--precision: must lie between 0 and 1"),
            (["depth-intensity", "--medium", "standard-rock", "--depths", "0:3:2", "-o", "x.png"], "finite positive"),
            (["spectrum-at-depth", "--medium", "standard-rock", "--depth", "-5", "-o", "x.png"], "must be positive"),
            (["spectrum-at-depth", "--medium", "standard-rock", "--layer", "water:10", "-o", "x.png"],
             "not allowed with"),
            (["zenith-distribution", "--medium", "standard-rock", "--seed", "-1", "-o", "x.png"], "--seed: must be"),
            (["zenith-distribution", "--medium", "standard-rock", "--physics", "exact", "-o", "x.png"],
             "invalid choice"),
            (["mountain-map", "--mountain", "/no/map.csv", "-o", "x.png"], "cannot read /no/map.csv"),
            (["mountain-map", "--mountain", "hill.csv", "--medium", "water", "-o", "x.png"], "slant depths already"),
        ]
        for argv, message in cases:
            with self.subTest(argv=" ".join(argv)):
                status, errors = run_shell(*argv)
                self.assertEqual((status, len(errors.splitlines())), (2, 1), errors)
                self.assertRegex(errors, "^kavramuon: .*" + message)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["depth.png", "hill.csv", "map.png", "spectrum.png", "zenith.png"])
        out = io.StringIO()
        for argv, words in ((["--help"], ["depth-intensity", "spectrum-at-depth", "zenith-distribution",
                                          "mountain-map"]),
                            (["depth-intensity", "--help"], ["--layer", "--depths", "--overburden", "--surface",
                                                             "--precision", "--physics", "Mei and Hime"]),
                            (["zenith-distribution", "-h"], ["--depth", "--zenith-max", "--zenith-bins"]),
                            (["mountain-map", "-h"], ["--mountain", "--medium", "rock_length"])):
            with self.subTest(argv=argv), contextlib.redirect_stdout(out):
                self.assertEqual(run_shell(*argv), (0, ""))
            for word in words:
                self.assertIn(word, out.getvalue())

    def test_help(self):
        out = io.StringIO()
        for argv, words in ((["--help"], ["eloss", "final-energy", "survival"]),
                            (["eloss", "--help"], ["--medium", "--reference", "--output"]),
                            (["survival", "-h"], ["--energy", "--distance", "--points", "--continuous"]),
                            (["survival-map", "-h"], ["--layer", "--energies", "--distances", "--depths",
                                                      "--threads", "MIN:MAX:COUNT"])):
            with self.subTest(argv=argv), contextlib.redirect_stdout(out):
                self.assertEqual(run_shell(*argv), (0, ""))
            for word in words:
                self.assertIn(word, out.getvalue())

    def test_a_failed_figure_leaves_the_file_alone(self):
        with open("keep.png", "w") as stream:
            stream.write("an earlier figure")
        status, errors = run_shell("final-energy", "--medium", "water", "--energy", "200", "--max-energy", "100",
                                   "-o", "keep.png")
        self.assertEqual(status, 2, errors)
        os.symlink("/dev/full", "full.png")
        status, errors = run_shell("eloss", "--medium", "water", "--emax", "20", "-o", "full.png")
        self.assertEqual((status, errors.count("\n")), (1, 1), errors)
        self.assertIn("cannot write full.png: No space left on device", errors)
        with open("keep.png") as stream:
            self.assertEqual(stream.read(), "an earlier figure")
        self.assertEqual(sorted(os.listdir(self.folder)), ["full.png", "keep.png"])

    def test_library_warnings_are_the_shells_lines_and_quiet_drops_them(self):
        mu = km.KavraMuon(km.MediumPreset("water").composition, 1.0, 100.0)
        for quiet, expected in ((False, "kavramuon: WARNING KavraMuon: Muon energy greater than maximum value, "
                                        "muon not propagated...\n"), (True, "")):
            errors = io.StringIO()
            with self.subTest(quiet=quiet), contextlib.redirect_stderr(errors):
                with _shell._library_messages(quiet):
                    mu.propagate(km.KavraTrack(energy=200.0), 10.0)
                self.assertEqual(errors.getvalue(), expected)
        status, errors = run_shell("eloss", "--medium", "water", "--emax", "20", "-o", "quiet.png", "--quiet")
        self.assertEqual((status, errors), (0, ""))
        self.assertTrue(is_png("quiet.png"))

    def test_figures_from_the_module_entry_point(self):
        figures = [
            (["eloss", "--medium", "water", "--emax", "1e3"], "eloss.png"),
            (["final-energy", "--medium", "water", "--energy", "100", "--distance", "100", "-n", "100"], "final.png"),
            (["survival", "--composition", WATER_H2O, "--density", "1", "--energies", "30,60", "-n", "50", "--points",
              "20", "--continuous", "integrated"], "survival.png"),
            (["survival-map", "--layer", "water:100", "--layer", "standard-rock:50", "--energies", "30:3e3:5",
              "-n", "50", "--threads", "2"], "map.png"),
        ]
        for argv, name in figures:
            with self.subTest(figure=argv[0]):
                done = subprocess.run([sys.executable, "-m", "kavramuon.plot", *argv, "--output", name],
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
                self.assertTrue(is_png(name))
        self.assertEqual(sorted(os.listdir(self.folder)), ["eloss.png", "final.png", "map.png", "survival.png"])

    def test_the_launcher_names_itself_in_the_help(self):
        # The kavramuon program runs the figures with KAVRAMUON_PLOT_PROG set to its own name.
        env = dict(os.environ, KAVRAMUON_PLOT_PROG="kavramuon plot")
        for argv, usage in ((["--help"], "Usage: kavramuon plot FIGURE"),
                            (["survival-map", "--help"], "usage: kavramuon plot survival-map [options]")):
            with self.subTest(argv=argv):
                done = subprocess.run([sys.executable, "-m", "kavramuon.plot", *argv], env=env, capture_output=True,
                                      text=True, timeout=120)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertTrue(done.stdout.startswith(usage), done.stdout[:200])
                self.assertNotIn("python3 -m", done.stdout)


if __name__ == "__main__":
    unittest.main()
