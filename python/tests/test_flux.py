"""kavramuon.flux: the command's tables as numpy columns, bit for bit the
command's numbers, what physics says of them, and bad settings refused."""
import inspect
import json
import math
import os
import shutil
import subprocess
import tempfile
import unittest
import warnings

import numpy as np

import kavramuon as km
import kavramuon.flux as kf

PROGRAM = os.path.join(os.environ.get("KAVRAMUON_BUILD_DIR", ""), "apps", "kavramuon")
ROCK = "standard-rock"
FAST = dict(precision=0.1)  # a tenth: a few thousand muons per depth
DEPTH_COLUMNS = ["depth", "vertical_intensity", "vertical_intensity_error", "total_flux", "total_flux_error",
                 "horizontal_flux", "horizontal_flux_error", "mean_energy", "mean_energy_error"]
# A hill seen from the detector: slant depths (m.w.e.) at zenith 0, 45 and 90 degrees, four azimuths.
HILL = ([0.0, 45.0, 90.0], [0.0, 90.0, 180.0, 270.0],
        [[1500.0] * 4, [2500.0, 1800.0, 2200.0, 3000.0], [9000.0, 4000.0, 6000.0, 12000.0]])


def command(*argv):
    """The command's JSON document for `kavramuon flux ARGV`."""
    done = subprocess.run([PROGRAM, "flux", *argv, "--format", "json", "-q"], capture_output=True, text=True,
                          timeout=120)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)


def write_hill(folder):
    path = os.path.join(folder, "hill.csv")
    with open(path, "w") as stream:
        stream.write("zenith,azimuth,slant_depth\n")
        for zenith, row in zip(HILL[0], HILL[2]):
            for azimuth, value in zip(HILL[1], row):
                stream.write(f"{zenith!r},{azimuth!r},{value!r}\n")
    return path


class InFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kavramuon-flux-")
        cls.hill = write_hill(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)


class SameAsTheCommand(InFolder):
    """The same settings and seed give the command's numbers, bit for bit,
    on another number of threads, with the same description."""

    def assert_rows(self, table, document):
        rows = document["rows"]
        self.assertEqual(list(table)[:len(rows[0])], list(rows[0]))
        for key in rows[0]:
            np.testing.assert_array_equal(table[key], [row[key] for row in rows], err_msg=key)
        self.assertEqual(table.attrs["description"], document["description"])

    def test_tables(self):
        cases = [
            (kf.intensity, dict(medium=ROCK, depths=[1000.0, 3000.0], threads=1),
             ["--medium", ROCK, "--depths", "1000:3000:2", "--threads", "3"]),
            (kf.intensity, dict(medium=ROCK, depths="1000:3000:2", overburden="flat", surface="gaisser",
                                zenith_max=60.0, seed=7, physics="spec", zenith_bins=6, threads=2),
             ["--medium", ROCK, "--depths", "1000:3000:2", "--overburden", "flat", "--surface", "gaisser",
              "--zenith-max", "60", "--seed", "7", "--physics", "spec", "--zenith-bins", "6"]),
            (kf.intensity, dict(medium=ROCK, depths=1500.0, physics="precise,no-knock-on"),
             ["--medium", ROCK, "--depths", "1500", "--physics", "precise,no-knock-on"]),
            (kf.intensity, dict(layers=[("water", 500.0), (ROCK, 2000.0)], depths=1500.0),
             ["--layer", "water:500", "--layer", f"{ROCK}:2000", "--depths", "1500"]),
            (kf.intensity, dict(medium="water", distances=[800.0], max_energy=1e6, max_muons=3000),
             ["--medium", "water", "--distances", "800", "--max-energy", "1e6", "--max-muons", "3000"]),
            (kf.intensity, dict(medium=km.KavraMuon.from_preset(ROCK, 1e5, physics="precise"), depths=2000.0),
             ["--medium", ROCK, "--depths", "2000", "--max-energy", "1e5"]),
            (kf.energy_spectrum, dict(medium=ROCK, depths=2000.0),
             ["--medium", ROCK, "--depths", "2000", "--energy-spectrum"]),
            (kf.zenith_distribution, dict(medium=ROCK, depths=2000.0, zenith_bins=8),
             ["--medium", ROCK, "--depths", "2000", "--zenith-distribution", "--zenith-bins", "8"]),
            (kf.azimuth_distribution, dict(medium=ROCK, overburden="mountain:" + self.hill, azimuth_bins=4),
             ["--medium", ROCK, "--overburden", "mountain:" + self.hill, "--azimuth-distribution",
              "--azimuth-bins", "4"]),
        ]
        for function, arguments, argv in cases:
            with self.subTest(function=function.__name__, argv=" ".join(argv)):
                with warnings.catch_warnings(record=True):
                    warnings.simplefilter("always")
                    table = function(**arguments, **FAST)
                self.assert_rows(table, command(*argv, "--precision", "0.1"))

    def test_sample(self):
        path = os.path.join(self.folder, "muons.json")
        argv = ["sample", "--medium", ROCK, "--depths", "2000", "-n", "300", "--surface-shape", "sphere:3",
                "--seed", "5", "--precision", "0.1", "--threads", "4", "--output", path]
        done = subprocess.run([PROGRAM, "flux", *argv, "-q"], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(path) as stream:
            document = json.load(stream)
        muons = kf.sample(ROCK, depths=2000.0, muons=300, surface_shape="sphere:3", seed=5, threads=1, **FAST)
        self.assert_rows(muons, document)
        # n= is the old name of muons=: the same muons, with a DeprecationWarning at the caller's line.
        with self.assertWarnsRegex(DeprecationWarning, "n= is deprecated; use muons=") as caught:
            old = kf.sample(ROCK, depths=2000.0, n=300, surface_shape="sphere:3", seed=5, threads=1, **FAST)
        self.assertEqual(caught.filename, __file__)
        np.testing.assert_array_equal(old["energy"], muons["energy"])
        with self.assertRaisesRegex(TypeError, "not both"):
            kf.sample(ROCK, depths=2000.0, muons=300, n=300, surface_shape="sphere:3", **FAST)
        for key in ("depth", "radius", "area", "flux", "flux_error", "rate", "rate_error", "exposure_time",
                    "exposure_time_error"):
            self.assertEqual(muons.attrs[key], float(document[key]), key)
        self.assertEqual((muons.attrs["surface_shape"], muons.attrs["muons"]), ("sphere", 300))


class Columns(InFolder):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.progress = []
        cls.table = kf.intensity(ROCK, depths=[1000.0, 2000.0, 4000.0], seed=3,
                                 progress=lambda done, total: cls.progress.append((done, total)), **FAST)

    def test_flat_columns_and_physics(self):
        t = self.table
        self.assertEqual(list(t), DEPTH_COLUMNS + ["muons", "converged"])
        for key, values in t.items():
            self.assertEqual((type(values), values.shape), (np.ndarray, (3,)), key)
        import pandas

        self.assertEqual(pandas.DataFrame(t).shape, (3, 11))
        np.testing.assert_array_equal(t["depth"], [1000.0, 2000.0, 4000.0])
        done, total = zip(*self.progress)
        self.assertTrue(np.all(np.diff(done) > 0) and done[-1] == total[-1], self.progress[-3:])
        self.assertTrue(t["converged"].all())
        for key in ("vertical_intensity", "total_flux", "horizontal_flux"):
            self.assertTrue(np.all(t[key + "_error"] <= 0.1 * t[key]), key)
        i, total, horizontal = t["vertical_intensity"], t["total_flux"], t["horizontal_flux"]
        self.assertTrue(np.all(np.diff(i) < 0) and np.all(np.diff(t["mean_energy"]) > 0),
                        "fewer and harder muons deeper down")
        # The intensity is highest at the vertical, so that over the upper
        # hemisphere Phi < 2 pi I(0) and the horizontal flux < pi I(0); it
        # falls off with the zenith angle, weighting cos(theta) above its
        # mean 1/2 over the sphere.
        self.assertTrue(np.all(horizontal < total) and np.all(total < 2 * math.pi * i), (i, total))
        self.assertTrue(np.all(horizontal < math.pi * i) and np.all(horizontal > 0.5 * total))
        # The fit of Mei and Hime, I(h) = 8.60e-6 exp(-h / 0.45 km.w.e.) + 0.44e-6 exp(-h / 0.87 km.w.e.).
        fit = 8.60e-6 * np.exp(-t["depth"] / 450.0) + 0.44e-6 * np.exp(-t["depth"] / 870.0)
        np.testing.assert_allclose(kf.mei_hime(t["depth"]), fit, rtol=1e-15)

    def test_intensity_along_directions(self):
        c45 = math.cos(math.radians(45.0))
        up = kf.intensity_at(ROCK, depths=2000.0, cos_zenith=[1.0, 0.8, 0.5], seed=3, **FAST)
        self.assertEqual(list(up), ["cos_zenith", "azimuth", "intensity", "intensity_error", "muons", "converged"])
        full = kf.intensity(ROCK, depths=2000.0, seed=3, **FAST)
        self.assertLess(abs(up["intensity"][0] - full["vertical_intensity"][0]),
                        3 * math.hypot(up["intensity_error"][0], full["vertical_intensity_error"][0]))
        self.assertTrue(np.all(np.diff(up["intensity"]) < 0), "longer paths away from the vertical")
        # Under the hill the intensity at 45 degrees follows the slant depth
        # round the azimuth; along one direction the path is that of a flat
        # overburden of the same slant, met at the same surface angle.
        hill = kf.Mountain(*HILL)
        under = kf.intensity_at(ROCK, overburden=hill, cos_zenith=[c45] * 4, azimuth=HILL[1], **FAST)
        np.testing.assert_array_equal(np.argsort(under["intensity"]), np.argsort(HILL[2][1])[::-1])
        flat = kf.intensity_at(ROCK, depths=1800.0 * c45, cos_zenith=c45, overburden="flat", seed=9, **FAST)
        self.assertLess(abs(flat["intensity"][0] - under["intensity"][1]),
                        3 * math.hypot(flat["intensity_error"][0], under["intensity_error"][1]))

    def test_a_depth_short_of_the_precision_warns(self):
        # 1000 muons are less than one round (a block of 256 for each of the
        # 21 cells): the limit still holds, the run stops there and names the
        # precision it reached.
        with self.assertWarnsRegex(RuntimeWarning, "depth 3000 m.w.e. stopped at [0-9]+ muons .* precision 0.001, "
                                                   "at ([0-9.]+)") as caught:
            t = kf.intensity(ROCK, depths=3000.0, precision=0.001, max_muons=1000)
        self.assertFalse(t["converged"][0])
        self.assertTrue(1000 - 21 <= t["muons"][0] <= 1000, t["muons"][0])
        relative = max(t[key + "_error"][0] / t[key][0] for key in ("vertical_intensity", "total_flux",
                                                                     "horizontal_flux"))
        self.assertGreater(relative, 0.001)
        self.assertAlmostEqual(t.attrs["reached"][0], relative, delta=1e-12)
        self.assertIn(f"at {relative:.3g}", str(caught.warning))

    def test_distributions_add_up_to_the_table(self):
        z = kf.zenith_distribution(ROCK, depths=2000.0, seed=3, **FAST)
        full = kf.intensity(ROCK, depths=2000.0, seed=3, **FAST)
        self.assertEqual(list(z), ["zenith_low", "zenith_high", "cos_zenith_low", "cos_zenith_high", "intensity",
                                   "intensity_error", "total_flux", "total_flux_error"])
        self.assertEqual((z["zenith_low"][0], z["cos_zenith_high"][0], z["zenith_high"][-1]), (0.0, 1.0, 90.0))
        np.testing.assert_allclose(np.cos(np.radians(z["zenith_high"])), z["cos_zenith_low"], atol=1e-12)
        # Each bin's flux is its mean intensity times its solid angle (with
        # pi to a double's precision).
        solid = 2 * math.pi * (z["cos_zenith_high"] - z["cos_zenith_low"])
        np.testing.assert_allclose(z["total_flux"], z["intensity"] * solid, rtol=1e-13)
        self.assertAlmostEqual(z["total_flux"].sum() / full["total_flux"][0], 1.0, delta=1e-12)
        s = kf.energy_spectrum(ROCK, depths=2000.0, seed=3, **FAST)
        np.testing.assert_array_equal(s["energy_low"][1:], s["energy_high"][:-1])
        width = s["energy_high"] - s["energy_low"]
        self.assertAlmostEqual((s["total_flux"] * width).sum() / full["total_flux"][0], 1.0, delta=1e-9)
        self.assertAlmostEqual((s["vertical_intensity"] * width).sum() / full["vertical_intensity"][0], 1.0,
                               delta=1e-9)

    def test_sampled_muons(self):
        m = kf.sample(ROCK, depths=2000.0, muons=400, surface_shape="disc:4", seed=2, **FAST)
        self.assertEqual(list(m), ["index", "energy", "x", "y", "z", "ux", "uy", "uz", "zenith", "azimuth",
                                   "surface_energy", "surface_zenith"])
        np.testing.assert_array_equal(m["index"], np.arange(400))
        np.testing.assert_allclose(m["ux"] ** 2 + m["uy"] ** 2 + m["uz"] ** 2, 1.0, rtol=1e-12)
        self.assertTrue(np.all(m["uz"] < 0), "down through the horizontal disc")
        np.testing.assert_array_equal(m["z"], 0.0)
        self.assertTrue(np.all(np.hypot(m["x"], m["y"]) <= 4.0))
        self.assertTrue(np.all(m["energy"] < m["surface_energy"]))
        a = m.attrs
        self.assertAlmostEqual(a["area"] / (math.pi * 400.0**2), 1.0, delta=1e-15)  # cm2: a disc of 4 m
        self.assertAlmostEqual(a["rate"], a["area"] * a["flux"], delta=1e-12 * a["rate"])
        self.assertAlmostEqual(a["exposure_time"], 400 / a["rate"], delta=1e-9 * a["exposure_time"])
        self.assertEqual(a["overweight"], 0)

    def test_signatures_name_the_commands_options(self):
        common = ["depths", "overburden", "surface", "zenith_max", "precision", "seed", "threads", "physics",
                  "max_energy"]
        for function in (kf.intensity, kf.energy_spectrum, kf.zenith_distribution, kf.sample):
            with self.subTest(function=function.__name__):
                parameters = inspect.signature(function).parameters
                self.assertEqual(list(parameters)[0], "medium")
                self.assertTrue(set(common) <= set(parameters), set(common) - set(parameters))
                self.assertEqual((parameters["precision"].default, parameters["zenith_max"].default,
                                  parameters["overburden"].default, parameters["surface"].default,
                                  parameters["physics"].default), (0.01, 90.0, "spherical", "guan", "precise"))


class Refusals(InFolder):
    def test_bad_settings(self):
        cases = [
            (kf.intensity, dict(depths=-1.0), ValueError, "depth -1 is not a finite positive number"),
            (kf.intensity, dict(depths=[2000.0, 1000.0]), ValueError, "must increase strictly"),
            (kf.intensity, dict(depths=[]), ValueError, "no depth"),
            (kf.intensity, dict(depths="1000:10"), ValueError, "not MIN:MAX:COUNT"),
            (kf.intensity, dict(depths=[[1000.0]]), ValueError, "depths"),
            (kf.intensity, dict(depths="abc"), ValueError, "depths"),
            (kf.intensity, dict(), TypeError, "needs depths="),
            (kf.intensity, dict(depths=1000.0, distances=400.0), ValueError, "not both"),
            (kf.intensity, dict(depths=1000.0, precision=0.0), ValueError, "precision 0 lies outside"),
            (kf.intensity, dict(depths=1000.0, precision=1.5), ValueError, "precision 1.5 lies outside"),
            (kf.intensity, dict(depths=1000.0, precision="0.1"), TypeError, "precision"),
            (kf.intensity, dict(depths=1000.0, zenith_max=0.0), ValueError, "zenith angle 0"),
            (kf.intensity, dict(depths=1000.0, zenith_max=95.0), ValueError, "zenith angle 95"),
            (kf.intensity, dict(depths=1000.0, zenith_max=math.nan), ValueError, "zenith angle nan"),
            (kf.intensity, dict(depths=1000.0, physics="exact"), ValueError, 'unknown item "exact"'),
            (kf.intensity, dict(depths=1000.0, physics=3), TypeError, "physics must be"),
            (kf.intensity, dict(depths=1000.0, medium=km.KavraMuon.from_preset(ROCK, 1e3)), ValueError,
             "physics 'precise' is not that of the KavraMuon's tables, 'spec'"),
            (kf.intensity, dict(depths=1000.0, max_muons=41), ValueError, "below two muons for each of a depth's 21"),
            (kf.intensity, dict(medium=None, layers=[(ROCK, 1000.0)], overburden="mountain:" + self.hill), ValueError,
             "one medium"),
            (kf.intensity, dict(depths=1000.0, seed=-1), ValueError, "seed"),
            (kf.intensity, dict(depths=1000.0, seed=1.5), TypeError, "seed"),
            (kf.intensity, dict(depths=1000.0, threads=0), ValueError, "threads"),
            (kf.intensity, dict(depths=1000.0, max_energy=1e12), ValueError, "max_energy must be at most"),
            (kf.intensity, dict(depths=1000.0, medium=km.KavraMuon.from_preset(ROCK, 1e3, physics="precise"),
                                max_energy=1e4), ValueError,
             "max_energy 10000.0 GeV lies above the tables of the given KavraMuon \\(1000.0 GeV\\)"),
            (kf.intensity, dict(depths=1000.0, surface="no-such-table.csv"), ValueError, "no-such-table.csv"),
            (kf.intensity, dict(depths=1000.0, surface=3), TypeError, "surface must be"),
            (kf.intensity, dict(depths=1000.0, overburden="round"), ValueError, "not spherical, flat or mountain"),
            (kf.intensity, dict(depths=1000.0, medium=None), TypeError, "needs a medium"),
            (kf.intensity, dict(depths=1000.0, medium="lava"), ValueError, "lava"),
            (kf.intensity, dict(depths=9000.0, medium=None, layers=[("water", 500.0)]), ValueError,
             "beyond the layers"),
            (kf.energy_spectrum, dict(depths=[1000.0, 2000.0]), ValueError, "for one depth"),
            (kf.energy_spectrum, dict(depths=1000.0, energy_edges=[10.0, 1.0]), ValueError, "edges"),
            (kf.azimuth_distribution, dict(overburden="flat", depths=1000.0), ValueError, "needs a mountain"),
            (kf.sample, dict(depths=1000.0, muons=10, surface_shape="cube:1"), ValueError, "not disc:RADIUS"),
            (kf.sample, dict(depths=1000.0, muons=10, surface_shape="disc:-1"), ValueError, "not disc:RADIUS"),
            (kf.sample, dict(depths=1000.0, muons=0, surface_shape="disc:1"), ValueError, "muons must"),
            (kf.sample, dict(depths=1000.0, surface_shape="disc:1"), TypeError, "needs muons="),
            (kf.sample, dict(depths=[1000.0, 2000.0], muons=10, surface_shape="disc:1"), ValueError, "one depth"),
        ]
        for function, arguments, error, message in cases:
            arguments = dict(dict(medium=ROCK, **FAST), **arguments)
            with self.subTest(function=function.__name__, **{k: repr(v) for k, v in arguments.items()}):
                with self.assertRaisesRegex(error, message):
                    function(**arguments)


class SurfaceAndGeometry(InFolder):
    def test_surface_models(self):
        # Gaisser's formula as the PDG's review writes it, at the vertical
        # (where cos theta* = 1).
        e = np.array([100.0, 1e3, 1e4, 1e5])
        gaisser = 0.14 * e**-2.7 * (1 / (1 + 1.1 * e / 115) + 0.054 / (1 + 1.1 * e / 850))
        np.testing.assert_allclose(kf.surface_flux(e, 1.0, "gaisser"), gaisser, rtol=1e-12)
        # Guan's differs by its factor (1 + 3.64 GeV / E)^-2.7 at the vertical.
        np.testing.assert_allclose(kf.surface_flux(e, 1.0), gaisser * (1 + 3.64 / e) ** -2.7, rtol=1e-12)
        self.assertEqual(kf.surface_flux([[10.0], [100.0]], [1.0, 0.5, 0.0]).shape, (2, 3))
        np.testing.assert_allclose(kf.cos_theta_star([1.0, 0.0]), [1.0, 0.10], atol=0.005)
        # A table of a power law is interpolated exactly in ln E, linearly in cos theta.
        grid_e, grid_c = np.meshgrid([10.0, 100.0, 1000.0], [0.0, 1.0], indexing="ij")
        table = kf.SurfaceFlux.table(grid_e.ravel(), grid_c.ravel(), (grid_e**-3 * (1 + grid_c)).ravel(), "law")
        self.assertEqual((table.name, table.model), ("law", "table"))
        np.testing.assert_allclose([table.min_energy, table.max_energy], [10.0, 1e3], rtol=1e-15)
        np.testing.assert_allclose(table.intensity([31.6, 500.0], 0.25), 1.25 * np.array([31.6, 500.0]) ** -3,
                                   rtol=1e-12)
        for arguments in ((5.0, 0.5), (100.0, 1.5), (math.nan, 0.5)):
            with self.subTest(arguments=arguments), self.assertRaises(ValueError):
                table.intensity(*arguments)
        with self.assertRaisesRegex(ValueError, "one value per point"):
            kf.SurfaceFlux.table([10.0, 100.0], [1.0], [1.0, 2.0])

    def test_slant_depths(self):
        c = np.array([1.0, 0.8, 0.5, 0.2])
        flat = kf.slant_depth(c, 2000.0, overburden="flat", medium=ROCK)
        np.testing.assert_allclose(flat["slant_depth"], 2000.0 / c, rtol=1e-12)
        np.testing.assert_allclose(flat["length"], 2000.0 / 2.65 / c, rtol=1e-12)
        np.testing.assert_array_equal(flat["surface_cos_zenith"], c)
        # On a sphere the path is shorter near the horizon, sqrt(H (2 r_d + H))
        # at it, with r_d = R - H; near the vertical it is the flat one.
        h = 2000.0 / 2.65
        sphere = kf.slant_depth(np.array([1.0, 0.99, 0.0]), distance=h, overburden="spherical", medium=ROCK)
        horizon = math.sqrt(h * (2 * (6371e3 - h) + h))
        np.testing.assert_allclose(sphere["length"][[0, 2]], [h, horizon], rtol=1e-12)
        self.assertAlmostEqual(sphere["length"][1] / (h / 0.99), 1.0, delta=1e-4)
        self.assertTrue(sphere["surface_cos_zenith"][2] > 0)
        hill = kf.Mountain(*HILL, name="hill")
        self.assertEqual((hill.quantity, hill.max_zenith, hill.name), ("slant_depth", 90.0, "hill"))
        np.testing.assert_array_equal(hill.value_at(45.0, [0.0, 90.0, 315.0]), [2500.0, 1800.0, 2750.0])
        under = kf.slant_depth(np.cos(np.radians([45.0, 45.0])), azimuth=[90.0, 180.0], overburden=hill)
        # (Within the library's degree, of its pi 3.1415927.)
        np.testing.assert_allclose(under["slant_depth"], [1800.0, 2200.0], rtol=1e-7)
        read = kf.Mountain.read_csv(self.hill)
        np.testing.assert_array_equal(read.value_at(90.0, HILL[1]), HILL[2][2])
        rock = kf.Mountain(*HILL, quantity="rock_length")
        np.testing.assert_allclose(kf.slant_depth(1.0, overburden=rock, medium=ROCK)["slant_depth"], 1500 * 2.65,
                                   rtol=1e-12)
        with self.assertRaisesRegex(ValueError, "shape"):
            kf.Mountain(HILL[0], HILL[1], [1.0, 2.0])
        with self.assertRaisesRegex(ValueError, "zenith 45 degrees lies outside"):
            kf.Mountain([0.0, 30.0], [0.0], [[1.0], [2.0]]).value_at(45.0, 0.0)


if __name__ == "__main__":
    unittest.main()
