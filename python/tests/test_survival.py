"""Survival tables: what physics says of them, one table whatever runs it,
no NaN where no muon survived, and bad grids refused."""
import unittest

import numpy as np

import kavramuon as km

EMAX = 1e5
ENERGIES = km.log_grid(1e2, 1e5, 7)
DISTANCES = km.log_grid(30.0, 3e3, 6)
CELLS = ("survivors", "survival", "survival_error")
STATISTICS = ("mean", "median", "q16", "q84")


class Survival(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rock = km.KavraMuon.from_preset("standard-rock", EMAX)
        cls.table = km.survival(cls.rock, ENERGIES, distances=DISTANCES, n=400, seed=1)

    def test_monotone_and_never_nan(self):
        t = self.table
        np.testing.assert_array_equal(t["energy"], ENERGIES)
        np.testing.assert_array_equal(t["distance"], DISTANCES)
        np.testing.assert_allclose(t["depth"], DISTANCES * 2.65, rtol=1e-14)
        p, error = t["survival"], t["survival_error"]
        self.assertEqual(p.shape, (7, 6))
        np.testing.assert_array_equal(p, t["survivors"] / 400)
        np.testing.assert_allclose(error, np.sqrt(p * (1 - p) / 400), rtol=1e-12)
        # The same muons at every thickness: survivors of the farther one
        # survived the nearer one, so each row falls exactly.
        self.assertTrue(np.all(np.diff(p, axis=1) <= 0))
        # Other muons at each energy: each column rises within the errors.
        rise = np.diff(p, axis=0)
        self.assertTrue(np.all(rise >= -3 * np.hypot(error[1:], error[:-1]) - 1e-12), rise)
        self.assertEqual((p[0, -1], p[-1, 0]), (0.0, 1.0), "100 GeV stops in 3 km of rock, 100 TeV crosses 30 m")
        empty = t["survivors"] == 0
        self.assertTrue(empty.any() and not empty.all())
        for key in STATISTICS:
            with self.subTest(statistic=key):
                values = t[key]
                self.assertIsInstance(values, np.ma.MaskedArray)
                np.testing.assert_array_equal(np.ma.getmaskarray(values), empty)
                self.assertFalse(np.isnan(values.data).any())
                np.testing.assert_array_equal(values.data[empty], 0.0)
                self.assertTrue(np.all(values[~empty] > km.kMuonMass))
                self.assertTrue(np.all(values[~empty] <= ENERGIES[:, None].repeat(6, axis=1)[~empty]))
        for key in CELLS:
            self.assertFalse(np.isnan(t[key]).any(), key)
        self.assertTrue(np.all(t["q16"] <= t["median"]) and np.all(t["median"] <= t["q84"]))
        self.assertTrue(np.all(np.diff(t["median"], axis=1) <= 0), "the survivors lose energy on the way")

    def test_against_the_published_range(self):
        # The published CSDA range of a muon of kinetic energy 100 GeV in
        # liquid water is 362.9 m; stochastic losses shorten the path, and
        # the median range falls a few percent short of it.
        energy, published = 100.0 + km.kMuonMass, 362.9
        t = km.survival("water", [energy], distances=[0.9 * published, published], n=2000, seed=3, emax=1e3)
        near, far = t["survival"][0]
        self.assertGreater(near, 0.5 + 3 * t["survival_error"][0, 0])
        self.assertLess(far, 0.5 - 3 * t["survival_error"][0, 1])

    def test_one_table_whatever_runs_it(self):
        t = self.table
        expected = km.survival("standard-rock", ENERGIES, distances=DISTANCES, n=400, seed=1, threads=1, emax=EMAX)
        # Depths in m.w.e. are the same thicknesses (for water at 1 g/cm3 the
        # same numbers, to the rounding of the conversion).
        water = [km.survival("water", ENERGIES[:3], distances=DISTANCES[:4], n=300, seed=9, threads=2, emax=EMAX),
                 km.survival("water", ENERGIES[:3], depths=DISTANCES[:4], n=300, seed=9, emax=EMAX)]
        # A stack of one layer of the medium is the medium.
        layers = km.survival(km.KavraLayers([(self.rock, DISTANCES[-1])]), ENERGIES, distances=DISTANCES, n=400,
                             seed=1)
        for name, got, want in (("threads", t, expected), ("depths", water[1], water[0]), ("layers", layers, t)):
            with self.subTest(compare=name):
                self.assertEqual(sorted(got), sorted(want))
                for key in want:
                    check = np.testing.assert_allclose if name == "depths" else np.testing.assert_array_equal
                    check(np.ma.getdata(got[key]), np.ma.getdata(want[key]), err_msg=key)
                    np.testing.assert_array_equal(np.ma.getmaskarray(got[key]), np.ma.getmaskarray(want[key]))
        other = km.survival(self.rock, ENERGIES, distances=DISTANCES, n=400, seed=2)
        self.assertFalse(np.array_equal(other["survivors"], t["survivors"]), "another seed, other muons")

    def test_thicknesses_at_the_boundary_tolerance(self):
        # A nanometre and less of the medium or of a layer: computed, every
        # muon of 1 TeV crosses and keeps nearly all its energy.
        stack = km.KavraLayers([(self.rock, 10.0)])
        preset = dict(emax=EMAX)
        cases = [("water", dict(distances=[1e-10], **preset)), ("water", dict(distances=[1e-10, 1e-9], **preset)),
                 (stack, dict(distances=[1e-10])), (self.rock, dict(distances=[10.0 - 5e-10, 10.0]))]
        for i, (target, grid) in enumerate(cases):
            with self.subTest(case=i):
                t = km.survival(target, [1e3], n=10, seed=1, **grid)
                np.testing.assert_array_equal(t["survival"], 1.0)
                self.assertTrue(np.all(t["mean"] < 1e3) and np.all(t["mean"] > 1e3 - 100), t["mean"])

    def test_bad_grids(self):
        rock = self.rock
        stack = km.KavraLayers([(rock, 100.0)])
        ok = dict(n=10, seed=1)
        cases = [
            (lambda: km.survival(rock, [], distances=[10.0], **ok), ValueError, "no energies"),
            (lambda: km.survival(rock, [0.0, 10.0], distances=[10.0], **ok), ValueError, "not a finite positive"),
            (lambda: km.survival(rock, [100.0, 10.0], distances=[10.0], **ok), ValueError, "increase strictly"),
            (lambda: km.survival(rock, [10.0], distances=[10.0, 10.0], **ok), ValueError, "increase strictly"),
            (lambda: km.survival(rock, [10.0], distances=[-1.0, 10.0], **ok), ValueError, "not a finite positive"),
            (lambda: km.survival(rock, [10.0], depths=[float("nan")], **ok), ValueError, "not a finite positive"),
            (lambda: km.survival(rock, [10.0], distances=[], **ok), ValueError, "no "),
            (lambda: km.survival(rock, [2 * EMAX], distances=[10.0], **ok), ValueError, "maximum energy"),
            (lambda: km.survival(stack, [10.0], distances=[50.0, 200.0], **ok), ValueError, ""),
            (lambda: km.survival(rock, [10.0], distances=[10.0], n=0, seed=1), ValueError, "n must be in"),
            (lambda: km.survival(rock, [10.0], distances=[10.0], n=2.5, seed=1), TypeError,
             "n must be an integer, got float 2.5"),
            (lambda: km.survival("water", [0.01], distances=[10.0], **ok), ValueError,
             r"energies must be above the muon mass \(0.105658357 GeV\), not 0.01"),
            (lambda: km.survival(({1000010010: 2, 1000080160: 1}, 1.0), [10.0], distances=[10.0], **ok), ValueError,
             "composition: the mass fractions sum to 3, not 1"),
            (lambda: km.survival("water", [10.0], distances=[10.0], n=10**9, seed=1), ValueError,
             "would need about .* GB, more than the 4 GB"),
            (lambda: km.survival(rock, [10.0], distances=[10.0], threads=0, **ok), ValueError, "threads"),
            (lambda: km.survival(rock, np.ones((2, 2)), distances=[10.0], **ok), ValueError, "1-D"),
            (lambda: km.survival("lava", [10.0], distances=[10.0], **ok), ValueError, "unknown medium preset"),
            (lambda: km.survival(rock, [10.0], distances=[10.0], depths=[10.0], **ok), ValueError, "not both"),
            (lambda: km.log_grid(0.0, 10.0, 3), ValueError, "finite positive"),
            (lambda: km.log_grid(10.0, 1.0, 3), ValueError, "lower bound must lie below"),
            (lambda: km.log_grid(1.0, 10.0, 0), ValueError, "count must be in"),
            (lambda: km.log_grid(1.0, 10.0, 1), ValueError, "one value needs equal bounds"),
            (lambda: km.survival(rock, "1e2:1e6:21", distances=[10.0], **ok), TypeError, "energies must be a number"),
            (lambda: km.survival(rock, [10.0], distances="100", **ok), TypeError, "distances must be a number"),
            (lambda: km.survival(rock, [10.0], distances=[10.0], n="10", seed=1), TypeError, "n must be an integer"),
            (lambda: km.survival(rock, [10.0], **ok), TypeError, "needs distances="),
            (lambda: km.survival(rock, [10.0], distances=[10.0], seed=1), TypeError, "needs muons="),
            (lambda: km.log_grid("1", 10.0, 3), TypeError, "min must be a number, got str"),
            (lambda: km.log_grid(1.0, 10.0, 3.0), TypeError, "count must be an integer"),
        ]
        for i, (call, error, message) in enumerate(cases):
            with self.subTest(case=i, message=message):
                with self.assertRaisesRegex(error, message):
                    call()
        np.testing.assert_allclose(km.log_grid(1.0, 1e4, 5), [1.0, 10.0, 100.0, 1e3, 1e4], rtol=1e-15)


if __name__ == "__main__":
    unittest.main()
