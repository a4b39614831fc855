"""The figures of what users run: final energies of any beam propagate
takes or of its stored tracks, on an axis that follows the data; survival
against start energy; the layers and the contour labels of the survival
map; the file format by the output's extension, never a half-written
file."""
import contextlib
import io
import itertools
import math
import os
import subprocess
import unittest
from unittest import mock

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg

import kavramuon as km
import kavramuon.plot as kp
from kavramuon.plot import _common, _shell
from test_plot import InFolder

PROGRAM = os.path.join(os.environ.get("KAVRAMUON_BUILD_DIR", ""), "apps", "kavramuon")
MAGIC = {".png": b"\x89PNG\r\n\x1a\n", ".pdf": b"%PDF-", ".svg": b"<?xml"}
LEVEL_TEXTS = ("0.1", "0.5", "0.9")


def drawn(fig):
    """The figure laid out on an Agg canvas, so that its artists have their
    places on the page."""
    FigureCanvasAgg(fig)
    fig.canvas.draw()
    return fig


def run_shell(*argv):
    errors = io.StringIO()
    with contextlib.redirect_stderr(errors):
        status = _shell.main(list(argv))
    return status, errors.getvalue()


def shell_figure(*argv):
    """The figure the shell draws for argv, without writing it."""
    arguments = _shell.ARGUMENTS[argv[0]](list(argv[1:]) + ["-o", "unused.png"])
    arguments.pop("quiet")
    arguments["output"] = None
    return kp.FIGURES[argv[0]](**arguments)


def bars(ax):
    return np.array([patch.get_height() for patch in ax.patches])


def mean_line(ax):
    return ax.lines[0].get_xdata()[0]


class FinalEnergy(InFolder):
    def test_the_axis_follows_the_survivors(self):
        # 10 TeV through 2 km of rock: survivors from about a GeV to a few
        # TeV, a logarithmic axis ending near the highest survivor, not at
        # 10 TeV; 100 GeV through 100 m of water keeps between about 30
        # and 72 GeV, a linear axis over that, not from 0 to 100 GeV.
        cases = [("standard-rock", 1e4, 2000.0, "log"), ("water", 100.0, 100.0, "linear")]
        for medium, energy, distance, scale in cases:
            with self.subTest(medium=medium, energy=energy):
                r = km.produce(medium, energy, distance, muons=400, seed=5)
                survivors = r["final_energy"][r["survived"]]
                ax = kp.final_energy(medium, energy=energy, distance=distance, muons=400, seed=5).axes[0]
                self.assertEqual(ax.get_xscale(), scale)
                self.assertEqual(ax.get_xlabel(), "final energy (GeV)")
                self.assertEqual(bars(ax).sum(), len(survivors))
                low, high = ax.get_xlim()
                self.assertTrue(low < survivors.min() and survivors.max() < high, (low, high))
                f = np.log if scale == "log" else (lambda x: x)
                filled = (f(survivors.max()) - f(survivors.min())) / (f(high) - f(low))
                self.assertGreater(filled, 0.9, "the data fill the frame")
                self.assertRegex(ax.get_ylabel(), "bins per decade" if scale == "log" else "muons per 0.")
                self.assertAlmostEqual(mean_line(ax), survivors.mean(), delta=1e-9 * survivors.mean())

    def test_beams_as_propagate_takes_them(self):
        # Layers crossed at 30 degrees, a power law, the precise physics:
        # the production of the same options, from Python and from the
        # shell's options alike.
        spectrum = km.KavraSpectrum.power_law(2.7, 100.0, 1e4)
        stack = km.KavraLayers([("water", 100.0), ("standard-rock", 200.0)], max_energy=1e4, physics="precise")
        angle = math.radians(30.0)
        r = km.produce(stack.at_zenith(angle), spectrum, muons=300, seed=9,
                       direction=(math.sin(angle), 0.0, math.cos(angle)))
        survivors = r["final_energy"][r["survived"]]
        self.assertTrue(0 < len(survivors) < 300)
        python = kp.final_energy(layers=[("water", 100.0), ("standard-rock", 200.0)], energy=spectrum, zenith=30.0,
                                 muons=300, seed=9, physics="precise")
        shell = shell_figure("final-energy", "--layer", "water:100", "--layer", "standard-rock:200", "--spectrum",
                             "powerlaw", "--gamma", "2.7", "--emin", "100", "--emax", "1e4", "--zenith", "30",
                             "-n", "300", "--seed", "9", "--physics", "precise")
        for fig in (python, shell):
            ax = fig.axes[0]
            self.assertEqual(bars(ax).sum(), len(survivors))
            self.assertAlmostEqual(mean_line(ax), survivors.mean(), delta=1e-9 * survivors.mean())
            self.assertIn("E$^{-2.7}$ 100 GeV to 10 TeV muons through water 100 m + standard-rock 200 m, zenith 30",
                          ax.get_title())
        np.testing.assert_array_equal(bars(python.axes[0]), bars(shell.axes[0]))
        # A composition layer and a direction, the basic engine on one medium.
        ax = shell_figure("final-energy", "--layer", "1000010010:0.111894,1000080160:0.888106@1.0:50", "--energy",
                          "50", "--direction", "0,0.6,0.8", "-n", "50").axes[0]
        self.assertIn("through custom 50 m, along (0, 0.6, 0.8)", ax.get_title())
        mu = km.KavraMuon.from_preset("water", 50.0)
        mu.seed = 3
        beam = mu.propagate_many(50.0, 120.0, muons=60, direction=(0.6, 0.0, 0.8))
        ax = kp.final_energy("water", energy=50.0, distance=120.0, muons=60, seed=3, engine="basic",
                             max_energy=50.0, direction=(3.0, 0.0, 4.0)).axes[0]
        self.assertEqual(bars(ax).sum(), beam["survived"].sum())

    @unittest.skipUnless(os.access(PROGRAM, os.X_OK), "the kavramuon program is not built")
    def test_tracks_of_a_result_or_of_a_file_of_propagate(self):
        beam = ["--medium", "standard-rock", "--energy", "3000", "--distance", "800", "-n", "300", "--seed", "4"]
        expected = kp.final_energy("standard-rock", energy=3000.0, distance=800.0, muons=300, seed=4).axes[0]
        r = km.produce("standard-rock", 3000.0, 800.0, muons=300, seed=4)
        sources = {"result": r, "frame": km.to_dataframe(r)}
        for name, options in (("tracks.csv", []), ("tracks.h5", ["--format", "hdf5"]),
                              ("shard.jsonl", ["--format", "jsonl", "--shard", "0/1"])):
            subprocess.run([PROGRAM, "propagate", *beam, *options, "-q", "-o", name], check=True, timeout=120)
            sources[name] = name
        for name, tracks in sources.items():
            with self.subTest(tracks=name):
                ax = kp.final_energy(tracks=tracks).axes[0]
                np.testing.assert_array_equal(bars(ax), bars(expected))
                self.assertAlmostEqual(mean_line(ax), mean_line(expected), delta=1e-9 * mean_line(expected))
                self.assertEqual(ax.get_xscale(), expected.get_xscale())
                self.assertTrue(ax.get_title().startswith("3 TeV muons of "), ax.get_title())
        self.assertIn("shard.jsonl", kp.final_energy(tracks="shard.jsonl").axes[0].get_title())
        self.assertEqual(run_shell("final-energy", "--tracks", "tracks.h5", "-o", "from-file.png"), (0, ""))
        with open("from-file.png", "rb") as stream:
            self.assertEqual(stream.read(8), MAGIC[".png"])
        # A file of other columns is no tracks file.
        subprocess.run([PROGRAM, "survival", "--medium", "water", "--energies", "100", "--distances", "10", "-n", "5",
                        "-q", "-o", "table.csv"], check=True, timeout=120)
        with self.assertRaisesRegex(ValueError, "table.csv has no column final_energy"):
            kp.final_energy(tracks="table.csv")

    def test_the_statistics_never_cover_a_bar(self):
        # A falling power law through a thin slab puts its tallest bars at
        # the top left, as 10 TeV through 2 km of rock did on a linear axis
        # from 0; 100 GeV through 300 m of water has its peak at the right.
        cases = [dict(medium="water", energy=km.KavraSpectrum.power_law(2.0, 20.0, 2e4), distance=10.0, muons=600),
                 dict(medium="standard-rock", energy=1e4, distance=2000.0, muons=400),
                 dict(medium="water", energy=100.0, distance=300.0, muons=300)]
        for arguments in cases:
            with self.subTest(energy=str(arguments["energy"])):
                fig = drawn(kp.final_energy(**arguments))
                ax = fig.axes[0]
                stats = [text for text in ax.texts if "survival" in text.get_text()]
                self.assertEqual(len(stats), 1)
                self.assertIn("%d muons" % arguments["muons"], stats[0].get_text())
                covers = [stats[0].get_bbox_patch().get_window_extent(), ax.get_legend().get_window_extent()]
                filled = [patch.get_window_extent() for patch in ax.patches if patch.get_height() > 0]
                self.assertGreater(len(filled), 5)
                for cover, bar in itertools.product(covers, filled):
                    self.assertFalse(cover.overlaps(bar), (cover, bar))

    def test_bad_arguments(self):
        spectrum = km.KavraSpectrum.power_law(2.7, 10.0, 100.0)
        cases = [
            (dict(tracks={"final_energy": [1.0]}, energy=10.0), ValueError, "give tracks or a beam \\(energy\\)"),
            (dict(tracks={"final_energy": [1.0]}), ValueError, "no column survived"),
            (dict(tracks={"final_energy": [np.nan], "survived": [True]}), ValueError, "not a finite number"),
            (dict(tracks=3), TypeError, "tracks must be a result"),
            (dict(layers=[("water", 10.0)], distance=5.0), ValueError, "layers are crossed whole"),
            (dict(layers=[("water", 10.0)], medium="water"), ValueError, "not both"),
            (dict(zenith=90.0), ValueError, "zenith must lie from 0 to below 90"),
            (dict(zenith=10.0, direction=(0, 0, 1)), ValueError, "not both"),
            (dict(direction=(0.0, 1.0, 0.0)), ValueError, "positive z"),
            (dict(direction="0,0,1"), TypeError, "three numbers"),
            (dict(energy=spectrum, engine="basic"), ValueError, "drawn by the mt64 engine"),
            (dict(physics="bogus", max_energy=100.0, energy=100.0), ValueError, 'unknown item "bogus"'),
        ]
        for arguments, error, message in cases:
            with self.subTest(**{k: repr(v) for k, v in arguments.items()}):
                with self.assertRaisesRegex(error, message):
                    kp.final_energy(**arguments)


class SurvivalEnergy(InFolder):
    def test_survival_against_the_start_energy(self):
        energies = km.log_grid(30.0, 3e4, 7)
        fig = kp.survival_energy("water", energies=energies, distance=1000.0, muons=200, seed=3)
        table = km.survival("water", energies, distances=[1000.0], muons=200, seed=3)
        ax = fig.axes[0]
        points, _, (bars,) = ax.containers[0]
        np.testing.assert_array_equal(points.get_xdata(), energies)
        p = points.get_ydata()
        np.testing.assert_array_equal(p, table["survival"][:, 0])
        # The binomial error, sqrt(p (1 - p) / n), either side of each point.
        half = np.array([abs(segment[1, 1] - segment[0, 1]) / 2 for segment in bars.get_segments()])
        np.testing.assert_allclose(half, np.sqrt(p * (1 - p) / 200), rtol=1e-12, atol=1e-15)
        # No muon gets farther than its continuous range (about 1 km of water
        # takes some 250 GeV); 30 TeV muons nearly all come through.
        mu = km.KavraMuon.from_preset("water", 3e4)
        short = np.array([mu.continuous_range(e) < 1000.0 for e in energies])
        self.assertTrue(short[:2].all() and not short[-3:].any(), short)
        self.assertTrue(np.all(p[short] == 0))
        self.assertGreater(p[-1], 0.95)
        self.assertEqual((ax.get_xscale(), ax.get_xlabel(), ax.get_ylabel()),
                         ("log", "start energy (GeV)", "survival probability"))
        self.assertEqual(ax.get_ylim(), (0.0, 1.04))
        self.assertIn("1000 m of water (1 g/cm$^3$), 1000 m w.e., 200 muons per energy", ax.get_title())
        # Through layers: the whole stack by default (200 m of water and 300
        # m of rock at 2.65 g/cm3, 995 m w.e.), or a depth into it.
        layers = [("water", 200.0), ("standard-rock", 300.0)]
        title = kp.survival_energy(layers=layers, energies=[100.0, 1e3], muons=20).axes[0].get_title()
        self.assertIn("through water 200 m + standard-rock 300 m, 995 m w.e.", title)
        title = shell_figure("survival-energy", "--layer", "water:200", "--layer", "standard-rock:300", "--energies",
                             "lin:100:1000:2", "--depth", "465", "-n", "20").axes[0].get_title()
        self.assertIn("through the first 300 m of water 200 m + standard-rock 300 m, 465 m w.e.", title)


class SurvivalMap(InFolder):
    def test_layer_boundaries_are_marked_with_the_layers(self):
        # 100 m of rock (265 m w.e.), 300 m of water, 100 m of ice: the
        # boundaries at 100 m and 400 m, or 265 and 565 m w.e.
        layers = [("standard-rock", 100.0), ("water", 300.0), ("ice", 100.0)]
        energies = km.log_grid(100.0, 1e4, 3)
        for grid, expected in ((dict(distances=km.log_grid(50.0, 500.0, 3)), [100.0, 400.0]),
                               (dict(depths=km.log_grid(100.0, 650.0, 3)), [265.0, 565.0])):
            with self.subTest(grid=list(grid)):
                ax = kp.survival_map(layers=layers, energies=energies, muons=10, **grid).axes[0]
                flat = [line.get_ydata()[0] for line in ax.lines if len(set(line.get_ydata())) == 1]
                np.testing.assert_allclose(sorted(flat), expected, rtol=1e-12)
                names = [text.get_text() for text in ax.texts if text.get_text() not in LEVEL_TEXTS]
                self.assertEqual(names, ["standard-rock", "water", "water", "ice"])
        # One medium has no boundary.
        ax = kp.survival_map("water", energies=energies, distances=[10.0, 100.0], muons=10).axes[0]
        self.assertEqual([line for line in ax.lines if len(set(line.get_ydata())) == 1], [])

    def test_contour_labels_do_not_overlap(self):
        # Water from 20 GeV to 2 TeV over 10 m to 3 km: the three contours
        # run close together at low energy, where labels placed
        # independently met.
        cases = [dict(medium="water", energies=km.log_grid(20.0, 2e3, 9), distances=km.log_grid(10.0, 3e3, 9),
                      muons=100),
                 dict(layers=[("water", 200.0), ("standard-rock", 300.0)], energies=km.log_grid(30.0, 3e4, 13),
                      muons=100)]
        for arguments in cases:
            with self.subTest(target=arguments.get("medium", "layers")):
                ax = drawn(kp.survival_map(**arguments)).axes[0]
                labels = [text for text in ax.texts if text.get_text() in LEVEL_TEXTS]
                self.assertEqual(sorted(text.get_text() for text in labels), list(LEVEL_TEXTS))
                others = [text for text in ax.texts if text not in labels]
                boxes = [text.get_window_extent() for text in labels]
                for a, b in itertools.combinations(boxes, 2):
                    self.assertFalse(a.overlaps(b), (a, b))
                for a, b in itertools.product(boxes, [text.get_window_extent() for text in others]):
                    self.assertFalse(a.overlaps(b), (a, b))
                inside = ax.get_window_extent()
                for box in boxes:
                    self.assertTrue(inside.x0 <= box.x0 and box.x1 <= inside.x1, box)


class Formats(InFolder):
    def test_the_extension_chooses_the_format(self):
        hill = km.flux.Mountain([0.0, 60.0], [0.0, 180.0], [[1000.0, 1000.0], [3000.0, 5000.0]])
        for name in ("e.png", "e.pdf", "e.svg", "E.SVG"):
            with self.subTest(name=name):
                kp.eloss("water", emax=20.0, output=name)
                with open(name, "rb") as stream:
                    head = stream.read(200)
                self.assertTrue(head.startswith(MAGIC[os.path.splitext(name)[1].lower()]), head[:20])
                if name.lower().endswith(".svg"):
                    self.assertIn(b"<svg", head)
        kp.mountain_map(hill, output="hill.pdf")  # the flux figures share the rule
        with open("hill.pdf", "rb") as stream:
            self.assertEqual(stream.read(5), MAGIC[".pdf"])
        self.assertEqual(sorted(os.listdir(".")), ["E.SVG", "e.pdf", "e.png", "e.svg", "hill.pdf"])

    def test_another_extension_is_refused_before_any_work(self):
        with open("keep.jpg", "w") as stream:
            stream.write("a picture")
        for name in ("keep.jpg", "figure", ".png", "figure.png.tmp", "figure.eps"):
            with self.subTest(name=name):
                with self.assertRaisesRegex(ValueError, "must name a .png file \\(or a .pdf or .svg one\\)"):
                    kp.survival_energy(energies=[1e3], muons=1, output=name)
                status, errors = run_shell("survival-energy", "--medium", "water", "--energies", "1e3", "-n", "1",
                                           "-o", name)
                self.assertEqual((status, errors.count("\n")), (2, 1), errors)
                self.assertIn("must name a .png file (or a .pdf or .svg one), not '%s'" % name, errors)
        with open("keep.jpg") as stream:
            self.assertEqual(stream.read(), "a picture")
        self.assertEqual(os.listdir("."), ["keep.jpg"])

    @unittest.skipUnless(os.access(PROGRAM, os.X_OK), "the kavramuon program is not built")
    def test_the_program_writes_by_extension_and_refuses_others(self):
        figure = [PROGRAM, "plot", "final-energy", "--medium", "water", "--energy", "50", "--distance", "50", "-n",
                  "20", "-o"]
        for name, status in (("final.pdf", 0), ("final.svg", 0), ("final.jpg", 2)):
            with self.subTest(name=name):
                done = subprocess.run(figure + [name], capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, status, done.stderr)
                if status:
                    self.assertEqual(done.stderr, "kavramuon: output must name a .png file (or a .pdf or .svg one), "
                                                  "not 'final.jpg'\n")
                else:
                    with open(name, "rb") as stream:
                        self.assertEqual(stream.read(5), MAGIC[os.path.splitext(name)[1]][:5])
        self.assertEqual(sorted(os.listdir(".")), ["final.pdf", "final.svg"])

    def test_a_figure_is_written_beside_its_name_and_renamed(self):
        with open("map.svg", "w") as stream:
            stream.write("an earlier figure")
        seen = []
        real = _common._print

        def failing(figure, stream, format):
            real(figure, stream, format)
            seen.append((format, sorted(os.listdir("."))))
            raise OSError(28, "No space left on device")

        fig = kp.eloss("water", emax=20.0)
        with mock.patch.object(_common, "_print", failing):
            with self.assertRaisesRegex(OSError, "No space left on device"):
                _common.save(fig, "map.svg")
        # The picture went to a hidden file in the same folder; the named
        # file was never touched, and the hidden one is gone.
        self.assertEqual(len(seen), 1)
        format, listing = seen[0]
        self.assertEqual(format, "svg")
        self.assertEqual(len(listing), 2)
        self.assertTrue(listing[0].startswith(".map.svg."), listing)
        with open("map.svg") as stream:
            self.assertEqual(stream.read(), "an earlier figure")
        self.assertEqual(os.listdir("."), ["map.svg"])
        _common.save(fig, "map.svg")
        with open("map.svg", "rb") as stream:
            self.assertEqual(stream.read(5), MAGIC[".svg"])


class Shell(InFolder):
    def test_bad_arguments_are_one_line_and_status_2(self):
        beam = ["--medium", "water", "-o", "x.png"]
        layers = ["--layer", "water:100", "-o", "x.png"]
        with open("tracks.csv", "w") as stream:
            stream.write("index,start_energy,final_energy,survived\n0,100,50,1\n")
        cases = [
            (["final-energy", "--spectrum", "powerlaw", "--gamma", "2.7", "--emin", "10"] + beam,
             "--spectrum powerlaw needs --gamma, --emin and --emax"),
            (["final-energy", "--gamma", "2.7"] + beam, "--gamma is for --spectrum powerlaw"),
            (["final-energy", "--spectrum", "powerlaw", "--gamma", "2", "--emin", "10", "--emax", "100", "--energy",
              "50"] + beam, "--energy and --spectrum: give one"),
            (["final-energy", "--spectrum", "powerlaw", "--gamma", "2", "--emin", "100", "--emax", "10"] + beam,
             "emin"),
            (["final-energy", "--spectrum", "powerlaw", "--gamma", "2", "--emin", "10", "--emax", "100", "--engine",
              "basic"] + beam, "drawn by the mt64 engine"),
            (["final-energy", "--zenith", "90"] + beam, "zenith must lie from 0 to below 90"),
            (["final-energy", "--zenith", "10", "--direction", "0,0,1"] + beam, "not allowed with"),
            (["final-energy", "--direction", "1,0"] + beam, "'1,0' is not UX,UY,UZ"),
            (["final-energy", "--direction", "1,0,-1"] + beam, "positive z"),
            (["final-energy", "--physics", "bogus"] + beam, 'unknown item "bogus"'),
            (["final-energy", "--distance", "10"] + layers, "layers are crossed whole"),
            (["final-energy", "--density", "1"] + layers, "--density is for"),
            (["final-energy", "--tracks", "tracks.csv", "--medium", "water", "-o", "x.png"], "not allowed with"),
            (["final-energy", "--tracks", "tracks.csv", "--energy", "10", "-o", "x.png"], "not with --energy"),
            (["final-energy", "--tracks", "tracks.csv", "--max-energy", "10", "-o", "x.png"], "not with --max-energy"),
            (["final-energy", "--tracks", "/no/tracks.csv", "-o", "x.png"], "cannot read /no/tracks.csv"),
            (["final-energy", "--tracks", "tracks.csv", "-o", "x.gif"], "must name a .png file"),
            (["survival-energy", "--distance", "10", "--depth", "10"] + beam, "not allowed with"),
            (["survival-energy", "--distance", "200"] + layers, "beyond"),
            (["survival-energy", "--energies", "1e2:1e6"] + beam, "'1e2:1e6' is not MIN:MAX:COUNT"),
            (["survival-energy", "--composition", "1000080160:1"] + beam[2:], "--composition needs --density"),
            (["survival-map", "--physics", "precise,no-bogus"] + beam, 'unknown item "no-bogus"'),
        ]
        for argv, message in cases:
            with self.subTest(argv=" ".join(argv)):
                status, errors = run_shell(*argv)
                self.assertEqual((status, len(errors.splitlines())), (2, 1), errors)
                self.assertRegex(errors, "^kavramuon: .*" + message)
        self.assertEqual(os.listdir("."), ["tracks.csv"])

    def test_help_names_the_new_options(self):
        out = io.StringIO()
        for argv, words in ((["--help"], ["survival-energy", ".pdf", ".svg"]),
                            (["final-energy", "--help"], ["--layer", "--tracks", "--spectrum", "--gamma", "--zenith",
                                                          "--direction", "--physics", "--continuous", ".svg"]),
                            (["survival-energy", "--help"], ["--layer", "--energies", "--distance", "--depth",
                                                             "--physics", "binomial"]),
                            (["survival-map", "--help"], ["--physics", "boundaries"])):
            with self.subTest(argv=argv), contextlib.redirect_stdout(out):
                self.assertEqual(run_shell(*argv), (0, ""))
            for word in words:
                self.assertIn(word, out.getvalue())


if __name__ == "__main__":
    unittest.main()
