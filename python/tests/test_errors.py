"""Bad arguments raise Python exceptions that say what is wrong, and change nothing."""
import unittest

import numpy as np

import kavramuon as km
import reference

WATER = reference.water()
ASTATINE = 1000852100  # an element the ionization table does not know


class Errors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.muon = km.KavraMuon(WATER.composition, WATER.density, reference.EMAX)

    def test_messages(self):
        mu = self.muon
        many = mu.propagate_many
        cases = [
            # Media refused by the library: its std::invalid_argument becomes ValueError.
            (lambda: km.KavraMuon({}, 1.0, 1e5), ValueError, "empty composition"),
            (lambda: km.KavraMuon(WATER.composition, -1.0, 1e5), ValueError, "density -1"),
            (lambda: km.KavraMuon(WATER.composition, 1.0, 0.5), ValueError, "maximum energy 0.5"),
            (lambda: km.KavraMuon({1000080160: -0.5}, 1.0, 1e5), ValueError, "weight -0.5"),
            (lambda: km.KavraMuon({ASTATINE: 1.0}, 6.4, 1e5), ValueError, "Z=85"),
            (lambda: km.KavraMuon({"O": 1.0}, 1.0), TypeError, "composition"),
            (lambda: km.MediumPreset("lava"), ValueError, 'unknown medium preset "lava"'),
            (lambda: km.KavraMuon.from_preset("lava"), ValueError, "known presets"),
            (lambda: km.MediumPreset("rock"), ValueError, 'unknown medium preset "rock": did you mean standard-rock?'),
            (lambda: km.produce("watr", 100.0, 10.0, n=1, seed=1), ValueError, "did you mean water?"),
            (lambda: km.KavraIon().CorrFactors(85), ValueError, "Z=85"),
            (lambda: km.KavraIon().ACoeff(10.0, {ASTATINE: 1.0}), ValueError, "Z=85"),
            (lambda: km.KavraBrem(3), ValueError, "1 or 2, got 3"),
            (lambda: km.BremXSecDiff(1e3, 8, 16, 0.1, 0), ValueError, "1 or 2, got 0"),
            # Seeds.
            (lambda: mu.set_seed(-1), ValueError, r"seed must be in \[0, 4294967295\], got -1"),
            (lambda: mu.set_seed(2**32), ValueError, "seed must be in"),
            (lambda: mu.set_seed(1.5), TypeError, "seed must be an integer, got float"),
            # Single propagation: garbage in is refused, not propagated.
            (lambda: mu.propagate(km.KavraTrack(energy=float("nan")), 10.0), ValueError,
             "track.energy must be finite"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0), float("inf")), ValueError, "distance must be finite"),
            # The vectorised entry point.
            (lambda: many(100.0, 0.0), ValueError, "distance must be positive, got 0.0"),
            (lambda: many(100.0, -5.0), ValueError, "distance must be positive"),
            (lambda: many(100.0, float("nan")), ValueError, "distance must be finite"),
            (lambda: many([100.0, 2e5], 10.0), ValueError, r"energy\[1\] = 200000.0 GeV is above .* emax"),
            (lambda: many([100.0, -1.0], 10.0), ValueError, r"energy\[1\] must be positive"),
            (lambda: many([100.0, float("inf")], 10.0), ValueError, r"energy\[1\] must be finite"),
            (lambda: many(np.ones((2, 2)), 10.0), ValueError, r"1-D array, got shape \(2, 2\)"),
            (lambda: many("fast", 10.0), TypeError, "energy must be a number"),
            (lambda: many(None, 10.0), TypeError, "got None"),
            (lambda: many(100.0, 10.0, n=-1), ValueError, r"n must be in \[0, .*\], got -1"),
            (lambda: many(100.0, 10.0, n=2.0), TypeError, "n must be an integer, got float"),
            (lambda: many([1.0, 2.0], 10.0, n=3), ValueError, r"n \(3\) differs from the number of energies \(2\)"),
            (lambda: many(100.0, 10.0, n=2, position=[0.0, 1.0]), ValueError,
             r"position must have shape \(3,\) or \(2, 3\), got \(2,\)"),
            (lambda: many(100.0, 10.0, n=2, direction=np.zeros((3, 3))), ValueError,
             r"direction must have shape \(3,\) or \(2, 3\), got \(3, 3\)"),
            (lambda: many(100.0, 10.0, n=2, direction=[[0, 0, 1], [1, 1, 0]]), ValueError,
             "direction must be a unit vector; row 1 has length 1.414"),
            (lambda: many(100.0, 10.0, position=[0.0, float("nan"), 0.0]), ValueError,
             "position row 0 must be finite"),
            # Text and booleans are not numbers, wherever they are given.
            (lambda: many("1000", 1000.0, n=2), TypeError, "energy must be a number or an array of numbers, got str"),
            (lambda: many(["1000", "10"], 1000.0), TypeError, "got an array of <U4"),
            (lambda: many(True, 1000.0), TypeError, "got an array of bool"),
            (lambda: many([1000.0, None], 1000.0), TypeError, "got an array of object"),
            (lambda: many(100.0, "10"), TypeError, "distance must be a number, got str"),
            (lambda: many(100.0, True), TypeError, "distance must be a number, got bool"),
            (lambda: many(100.0, 10.0, n="2"), TypeError, "n must be an integer, got str"),
            (lambda: many(100.0, 10.0, position=["0", "0", "0"]), TypeError, "position must be a number"),
            (lambda: many(100.0, 10.0, direction="0,0,1"), TypeError, "direction must be a number"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0), "10"), TypeError, "distance must be a number, got str"),
            (lambda: km.KavraTrack(energy="10"), TypeError, "energy"),
            (lambda: mu.continuous_range("10"), TypeError, "energy must be a number, got str"),
            (lambda: mu.path_only_continuous("10"), TypeError, "energy"),
            (lambda: km.KavraMuon(WATER.composition, "1.0", 1e5), TypeError, "density"),
            (lambda: km.KavraMuon({1000080160: "1"}, 1.0, 1e5), TypeError, "composition"),
            (lambda: km.KavraIon().ACoeff("10", 8.0, 16.0), TypeError, "ACoeff"),
            (lambda: km.KavraIon().dE_dx(10.0, {1000080160: "1"}), TypeError, "dE_dx"),
            (lambda: km.KavraPair().SigmaTot(1e3, "8"), TypeError, "SigmaTot"),
            (lambda: km.BremXSecDiff(1e3, 8, 16, "0.1", 2), TypeError, "BremXSecDiff"),
            (lambda: km.MediumPreset(1), TypeError, "MediumPreset"),
            # Positions, directions and times the geometry cannot use.
            (lambda: many(100.0, 10.0, direction=[0.0, 0.0, 0.0]), ValueError,
             "direction must be a unit vector; row 0 has length 0.0"),
            (lambda: many(100.0, 10.0, direction=[0.0, 0.0, 1 + 2e-6]), ValueError, "row 0 has length 1.000002"),
            (lambda: many(100.0, 10.0, direction=[0.0, float("inf"), 0.0]), ValueError, "direction row 0 must be finite"),
            (lambda: many(100.0, 10.0, n=2, position=[[0, 0, 0], [float("-inf"), 0, 0]]), ValueError,
             "position row 1 must be finite"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0, uz=0.0), 10.0), ValueError,
             r"track direction \(ux, uy, uz\) must be a unit vector; it has length 0.0"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0, ux=1.0), 10.0), ValueError, "has length 1.414"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0, uz=1 - 2e-6), 10.0), ValueError, "has length 0.999998"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0, uy=float("nan")), 10.0), ValueError,
             "track.uy must be finite"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0, x=float("nan")), 10.0), ValueError,
             "track.x must be finite"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0, z=float("-inf")), 10.0), ValueError,
             "track.z must be finite"),
            (lambda: mu.propagate(km.KavraTrack(energy=10.0, time=float("inf")), 10.0), ValueError,
             "track.time must be finite"),
            # Seeds that would alias: the basic generator keeps 31 bits.
            (lambda: mu.set_seed(2**31), ValueError, r"seed 2147483648 is at or above 2\*\*31"),
            (lambda: mu.set_seed(2**32 - 1), ValueError, "the basic generator keeps 31 bits"),
            (lambda: mu.set_seed("7"), TypeError, "seed must be an integer, got str"),
            # The continuous model is one of two names.
            (lambda: km.KavraMuon(WATER.composition, WATER.density, 1e5, continuous_model="exact"), ValueError,
             "continuous_model must be 'frozen' or 'integrated', got 'exact'"),
            (lambda: km.KavraMuon.from_preset("water", 1e5, continuous_model="Frozen"), ValueError,
             "got 'Frozen'"),
            (lambda: setattr(mu, "continuous_model", "linear"), ValueError, "got 'linear'"),
            (lambda: setattr(mu, "continuous_model", 1), TypeError, "continuous_model must be a str, got int"),
        ]
        for i, (call, error, message) in enumerate(cases):
            with self.subTest(case=i, message=message):
                with self.assertRaisesRegex(error, message):
                    call()

    def test_refused_call_changes_nothing(self):
        mu = self.muon
        mu.set_seed(3)
        mu.propagate(km.KavraTrack(energy=500.0), 100.0)
        last = mu.get_track()
        for bad in (dict(energy=[100.0, 2e5]), dict(energy=100.0, n=2, direction=[[0, 0, 1], [0, 0, 2]])):
            with self.assertRaises(ValueError):
                mu.propagate_many(distance=200.0, record_losses=True, **bad)
        self.assertEqual(mu.get_track(), last)
        self.assertFalse(mu.get_record_losses())
        after_errors = mu.propagate_many(500.0, 100.0, n=3)
        mu.set_seed(3)
        mu.propagate(km.KavraTrack(energy=500.0), 100.0)
        untouched = mu.propagate_many(500.0, 100.0, n=3)
        np.testing.assert_array_equal(after_errors["energy"], untouched["energy"])


    def test_seeds_that_would_alias_change_nothing(self):
        mu = km.KavraMuon(WATER.composition, WATER.density, reference.EMAX)
        mu.set_seed(2**31 - 1)  # the largest seed of the basic generator
        with self.assertRaises(ValueError):
            mu.set_seed(2**31)
        self.assertEqual(mu.get_seed(), 2**31 - 1)
        # The 64-bit generator takes every 32-bit seed; going back to the
        # basic one with such a seed is refused and leaves the generator.
        mu.set_random_engine(km.KavraRandomEngine.kMersenne64)
        mu.set_seed(2**32 - 1)
        expected = mu.propagate_many(1000.0, 100.0, n=3)
        mu.set_seed(2**32 - 1)
        with self.assertRaisesRegex(ValueError, "at or above 2\\*\\*31"):
            mu.set_random_engine(km.KavraRandomEngine.kBasic)
        self.assertEqual(mu.get_random_engine(), km.KavraRandomEngine.kMersenne64)
        np.testing.assert_array_equal(mu.propagate_many(1000.0, 100.0, n=3)["energy"], expected["energy"])

    def test_a_medium_too_thin_for_the_integrated_model(self):
        # In water of 1e-200 g/cm3 the paths to stop overflow the doubles (in
        # 1e-120 the scattering integrals along them): the integrated model
        # is refused, where it gave NaN times and paths for a stopped muon.
        # The frozen model still propagates there.
        for density, overflowing in ((1e-200, "paths to stop"), (1e-120, "scattering integrals")):
            with self.subTest(density=density):
                with self.assertRaisesRegex(ValueError, "1e-(200|120) g/cm3 overflows the doubles.*" + overflowing):
                    km.KavraMuon(WATER.composition, density, 1e5, physics="precise")
                with self.assertRaisesRegex(ValueError, "integrated continuous model cannot follow it"):
                    km.KavraMuon(WATER.composition, density, 1e5, continuous_model="integrated")
                mu = km.KavraMuon(WATER.composition, density, 1e5)
                with self.assertRaisesRegex(ValueError, overflowing):
                    mu.continuous_model = "integrated"
                self.assertEqual(mu.continuous_model, "frozen")
                self.assertTrue(mu.propagate(km.KavraTrack(energy=100.0), 1e3))
                track = mu.get_track()
                self.assertTrue(np.isfinite([track.time, track.z, mu.get_tot_path()]).all())
        with self.assertRaisesRegex(ValueError, "no continuous range"):
            km.KavraMuon(WATER.composition, 1e-200, 1e5).continuous_range(100.0)

    def test_refused_model_keeps_the_setting(self):
        mu = km.KavraMuon(WATER.composition, WATER.density, reference.EMAX, continuous_model="integrated")
        with self.assertRaises(ValueError):
            mu.continuous_model = "exact"
        self.assertEqual(mu.continuous_model, "integrated")


if __name__ == "__main__":
    unittest.main()
