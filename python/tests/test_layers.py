"""Layered media: splitting a medium changes no distribution, a stack of
one layer is the propagator, the track runs on from layer to layer, and
bad layers are refused."""
import unittest

import numpy as np

import kavramuon as km
import reference

WATER = reference.water()
ROCK = km.MediumPreset("standard-rock")
EMAX = 1e5
WATER_NUCLIDES = set(WATER.composition)
ROCK_NUCLIDES = set(ROCK.composition)


def mean_and_error(values):
    return values.mean(), values.std(ddof=1) / np.sqrt(len(values))


class Layers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.water_then_rock = km.KavraLayers([("water", 200.0), ("standard-rock", 1000.0)], emax=EMAX)

    def test_splitting_a_medium_changes_no_distribution(self):
        # 1 km of water as one layer and as 400 m + 600 m: the same survival
        # and mean final energy within three standard errors (independent
        # seeds). From 400 GeV up the frozen continuous step is short enough
        # near the end of the survivors' range for a cut to be immaterial.
        whole = km.KavraLayers([("water", 1000.0)], emax=EMAX)
        split = km.KavraLayers([("water", 400.0), (WATER, 600.0)], emax=EMAX)
        self.assertEqual(split.medium_count, 1, "one propagator for the two layers of one medium")
        for energy, n in ((400.0, 6000), (1000.0, 3000), (1e4, 2000)):
            with self.subTest(energy=energy):
                a = km.produce(whole, energy, n=n, seed=1)
                b = km.produce(split, energy, n=n, seed=2)
                pa, pb = a["survived"].mean(), b["survived"].mean()
                self.assertGreater(pa, 0.3, "enough survivors to compare")
                sigma = np.hypot(np.sqrt(pa * (1 - pa) / n), np.sqrt(pb * (1 - pb) / n))
                self.assertLessEqual(abs(pa - pb), 3 * max(sigma, 1 / n))
                (ma, ea), (mb, eb) = (mean_and_error(r["energy"][r["survived"]]) for r in (a, b))
                self.assertLess(abs(ma - mb), 3 * np.hypot(ea, eb), (ma, mb))
                np.testing.assert_array_equal(b["layer"][b["survived"]], 1)

    def test_one_layer_is_the_propagator(self):
        # A stack of one layer draws exactly the numbers of a propagator seeded the same way.
        muon = km.KavraMuon(WATER.composition, WATER.density, EMAX)
        for engine, seed in ((km.KavraRandomEngine.kBasic, 12345), (km.KavraRandomEngine.kMersenne64, 2**32 - 1)):
            with self.subTest(engine=engine):
                one = km.KavraLayers([(muon, 700.0)])
                one.set_random_engine(engine)
                one.set_seed(seed)
                muon.set_random_engine(engine)
                muon.set_seed(seed)
                energies = np.geomspace(50.0, 5e4, 40)
                expected = muon.propagate_many(energies, 700.0, record_losses=True)
                got = one.propagate_many(energies, record_losses=True)
                np.testing.assert_array_equal(got.pop("layer"), np.zeros(40))
                self.assertEqual(sorted(got), sorted(expected))
                for key in expected:
                    for name, values in (expected[key].items() if key == "losses" else [(key, expected[key])]):
                        np.testing.assert_array_equal(got[key][name] if key == "losses" else got[key], values,
                                                      err_msg=name)
                self.assertTrue(0 < expected["survived"].sum() < 40)
                # One muon at a time gives the same as the first of the batch.
                one.set_seed(seed)
                self.assertEqual(one.propagate(km.KavraTrack(energy=energies[0])), bool(expected["survived"][0]))
                self.assertEqual(one.get_track().energy, expected["energy"][0])
                self.assertEqual((one.get_layer(), one.get_range()), (0, expected["range"][0]))

    def test_the_first_layer_is_that_layer_alone(self):
        # The draws in one medium do not depend on what the muons meet in the
        # others: muons that stop in the water stop there exactly as through
        # the water alone, and those that cross it end in the rock.
        water = km.KavraLayers([("water", 200.0)], emax=EMAX)
        energies = np.linspace(20.0, 120.0, 300)
        for stack in (self.water_then_rock, water):
            stack.set_seed(77)
        both = self.water_then_rock.propagate_many(energies)
        alone = water.propagate_many(energies)
        stopped = ~alone["survived"]
        self.assertTrue(0 < stopped.sum() < len(energies), "some stop in the water, some cross it")
        np.testing.assert_array_equal(both["layer"], np.where(stopped, 0, 1))
        for key in ("energy", "position", "direction", "time", "range", "tot_path"):
            np.testing.assert_array_equal(both[key][stopped], alone[key][stopped], err_msg=key)
        self.assertTrue(np.all(both["tot_path"][~stopped] > 200.0))
        self.assertFalse(both["survived"].any(), "120 GeV does not cross 1 km of rock")

    def test_the_track_and_the_losses_run_on_in_one_frame(self):
        stack = km.KavraLayers([("water", 200.0), ("standard-rock", 300.0)], emax=EMAX)
        stack.set_seed(3)
        got = stack.propagate_many(1e4, n=40, position=[1.0, 2.0, -50.0], record_losses=True)
        self.assertTrue(got["survived"].all())
        np.testing.assert_array_equal(got["layer"], 1)
        # Past both layers (each ends when less than 0.01 m of it is left),
        # along a path hardly longer than 500 m, never faster than light.
        self.assertTrue(np.all(np.abs(got["position"][:, 2] - 450.0) < 1.0))
        self.assertTrue(np.all((got["tot_path"] > 500.0 - 2 * 0.01) & (got["tot_path"] < 501.0)))
        self.assertTrue(np.all(got["time"] >= got["tot_path"] / 0.299792458))  # c in m/ns
        losses = got["losses"]
        z = losses["position"][:, 2]
        self.assertTrue(np.all((z > -50.0) & (z < 450.0)))
        # The interactions in the rock are on the rock's nuclide, those in the water on water's.
        self.assertEqual(set(losses["pdg"][z < 150.0]), WATER_NUCLIDES)
        self.assertEqual(set(losses["pdg"][z > 150.0]), ROCK_NUCLIDES)
        for muon in range(40):
            mine = losses["muon"] == muon
            self.assertTrue(np.all(np.diff(z[mine]) > 0) and np.all(np.diff(losses["time"][mine]) > 0))

    def test_zenith_depths_and_settings(self):
        stack = self.water_then_rock
        self.assertEqual(stack.thicknesses, [200.0, 1000.0])
        self.assertEqual(stack.total_thickness, 1200.0)
        for zenith in (np.pi / 3, -np.pi / 3):
            slant = stack.at_zenith(zenith)
            np.testing.assert_allclose(slant.thicknesses, [400.0, 2000.0], rtol=1e-14)
            self.assertEqual(stack.thicknesses, [200.0, 1000.0], "the stack itself is untouched")
        np.testing.assert_array_equal(stack.at_zenith(0.0).thicknesses, stack.thicknesses)
        # 1 m.w.e. = 100 g/cm2: 200 m of water and 300 m of rock at 2.65 g/cm3.
        self.assertAlmostEqual(stack.depth_at(500.0), 200.0 + 300.0 * 2.65, places=9)
        self.assertAlmostEqual(stack.thickness_at(995.0), 500.0, places=9)
        self.assertEqual((len(stack), stack.medium_count, stack.max_energy), (2, 2, EMAX))
        layer = stack.layer(1)
        self.assertEqual((layer["name"], layer["density"], layer["start"], layer["medium"]),
                         ("standard-rock", 2.65, 200.0, 1))
        self.assertEqual(repr(stack), "KavraLayers([('water', 200.0), ('standard-rock', 1000.0)])")
        # Both generators and the seed; recording; the model.
        other = km.KavraLayers(["water:50", ({1000080160: 1.0}, 1.14, 50.0)], emax=1e3,
                               continuous_model="integrated")
        self.assertEqual(other.continuous_model, "integrated")
        other.continuous_model = "frozen"
        self.assertEqual(other.continuous_model, "frozen")
        other.set_random_engine(km.KavraRandomEngine.kMersenne64)
        other.set_seed(2**32 - 1)
        first = other.propagate_many(500.0, n=5)
        other.set_seed(2**32 - 1)
        np.testing.assert_array_equal(other.propagate_many(500.0, n=5)["energy"], first["energy"])
        self.assertEqual((other.get_seed(), other.get_random_engine()), (2**32 - 1, km.KavraRandomEngine.kMersenne64))
        other.set_record_losses(True)
        self.assertTrue(other.get_record_losses())
        other.propagate(km.KavraTrack(energy=900.0))
        self.assertEqual(len(other.get_stochastic_losses()), len(other.get_loss_arrays()["lost"]))

    def test_bad_layers(self):
        muon = km.KavraMuon(WATER.composition, WATER.density, 1e3)
        stack = self.water_then_rock
        stack.set_seed(5)
        cases = [
            (lambda: km.KavraLayers([]), ValueError, "the list of layers is empty"),
            (lambda: km.KavraLayers([("water", 0.0)]), ValueError, "layer 0 .*thickness"),
            (lambda: km.KavraLayers([("water", 10.0), ("ice", -5.0)]), ValueError, "ice.*thickness"),
            (lambda: km.KavraLayers([("water", float("inf"))]), ValueError, "thickness"),
            (lambda: km.KavraLayers([("lava", 10.0)]), ValueError, 'unknown medium preset "lava"'),
            (lambda: km.KavraLayers(["lava:10"]), ValueError, 'unknown medium preset "lava"'),
            (lambda: km.KavraLayers(["water:abc"]), ValueError, "is not a thickness"),
            (lambda: km.KavraLayers(["water"]), ValueError, "is not PRESET:THICKNESS"),
            (lambda: km.KavraLayers([({1000080160: -1.0}, 1.0, 10.0)]), ValueError, "weight -1"),
            (lambda: km.KavraLayers([({1000080160: 1.0}, 0.0, 10.0)]), ValueError, "density"),
            (lambda: km.KavraLayers([("water", 10.0), ({1000010010: 2, 1000080160: 1}, 1.0, 10.0)]), ValueError,
             "layer 1 composition: the mass fractions sum to 3, not 1"),
            (lambda: km.KavraLayers([("water", 10.0, 5.0, 1.0)]), ValueError, "layer 0 has 4 entries"),
            (lambda: km.KavraLayers([(muon, 10.0), ("water", 10.0)]), ValueError, "not both"),
            (lambda: km.KavraLayers([(muon, 10.0)], emax=1e3), ValueError, "bring their own tables"),
            (lambda: km.KavraLayers([("water", 10.0)], emax=0.5), ValueError, "maximum energy 0.5"),
            (lambda: km.KavraLayers([("water", 10.0)], continuous_model="exact"), ValueError, "got 'exact'"),
            (lambda: stack.at_zenith(np.pi / 2), ValueError, "zenith"),
            (lambda: stack.at_zenith(2.0), ValueError, "zenith"),
            (lambda: stack.at_zenith(float("nan")), ValueError, "zenith"),
            (lambda: stack.depth_at(1300.0), ValueError, ""),
            (lambda: stack.thickness_at(-1.0), ValueError, ""),
            (lambda: stack.propagate_many(2 * EMAX), ValueError, "above the layers' maximum energy"),
            (lambda: stack.propagate(km.KavraTrack(energy=2 * EMAX)), ValueError, ""),
            (lambda: stack.propagate(km.KavraTrack(energy=10.0, uz=0.5)), ValueError, "unit vector"),
            (lambda: stack.set_seed(2**31), ValueError, "at or above 2\\*\\*31"),
            (lambda: stack.layer(2), IndexError, ""),
            # A value of the wrong type.
            (lambda: km.KavraLayers([("water", "200")]), TypeError, "layer 0 thickness must be a number, got str"),
            (lambda: km.KavraLayers([({1000080160: 1.0}, "1", 10.0)]), TypeError, "layer 0 density"),
            (lambda: km.KavraLayers([({1000080160: "1"}, 1.0, 10.0)]), TypeError, "weight of 1000080160"),
            (lambda: km.KavraLayers([({"O": 1.0}, 1.0, 10.0)]), TypeError, "nuclide code must be an integer"),
            (lambda: km.KavraLayers([({1000080160: 1.0}, 10.0)]), TypeError, "needs its density"),
            (lambda: km.KavraLayers([200.0]), TypeError, "layer 0 must be a tuple"),
            (lambda: km.KavraLayers("water:200"), TypeError, "layers must be a list"),
            (lambda: km.KavraLayers([("water", 10.0)], emax="1e3"), TypeError, "emax must be a number"),
            (lambda: stack.at_zenith("0.5"), TypeError, "zenith must be a number, got str"),
            (lambda: stack.depth_at("10"), TypeError, "thickness must be a number"),
            (lambda: stack.propagate_many("100"), TypeError, "energy must be a number"),
        ]
        for i, (call, error, message) in enumerate(cases):
            with self.subTest(case=i, message=message):
                with self.assertRaisesRegex(error, message):
                    call()
        self.assertEqual(stack.get_seed(), 5, "a refused seed leaves the stack's")


if __name__ == "__main__":
    unittest.main()
