"""Bad arguments raise Python exceptions that say what is wrong, and change nothing."""
import unittest

import numpy as np

import kavramuon as km
import reference

WATER = reference.water()
LEAD = 1000822080  # an element the ionization table does not know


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
            (lambda: km.KavraMuon({LEAD: 1.0}, 11.35, 1e5), ValueError, "Z=82"),
            (lambda: km.KavraMuon({"O": 1.0}, 1.0), TypeError, "composition"),
            (lambda: km.MediumPreset("lava"), ValueError, 'unknown medium preset "lava"'),
            (lambda: km.KavraMuon.from_preset("lava"), ValueError, "known presets"),
            (lambda: km.KavraIon().CorrFactors(82), ValueError, "Z=82"),
            (lambda: km.KavraIon().ACoeff(10.0, {LEAD: 1.0}), ValueError, "Z=82"),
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


if __name__ == "__main__":
    unittest.main()
