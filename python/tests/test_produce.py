"""Productions: the block rule gives one result whatever runs it, the
library's own, and bad arguments are refused before anything runs."""
import _thread
import os
import pickle
import threading
import time
import unittest

import numpy as np

import kavramuon as km
import reference
from reference import assert_same

WATER = reference.water()
EMAX = 1e4  # small tables build fast
LAYERS = [("water", 200.0), ("standard-rock", 300.0)]
SPECTRUM = km.KavraSpectrum.power_law(2.0, 10.0, EMAX)


class Production(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.muon = km.KavraMuon(WATER.composition, WATER.density, EMAX)
        cls.layers = km.KavraLayers(LAYERS, emax=EMAX)

    def test_threads_and_blocks_do_not_change_the_result(self):
        # 3000 muons in blocks of 256: 12 blocks shared out over the threads.
        cases = [("medium, spectrum, losses", self.muon, SPECTRUM, 500.0, True),
                 ("layers, fixed energy", self.layers, 150.0, None, False)]
        for name, target, energy, distance, record in cases:
            with self.subTest(case=name):
                production = km.KavraProduction(target, energy, distance, n=3000, seed=2**40 + 3, block_size=256,
                                                record_losses=record)
                one = production.run(threads=1)
                for threads in (None, 3):
                    assert_same(self, production.run(threads=threads), one)
                assert_same(self, km.produce(target, energy, distance, n=3000, seed=2**40 + 3, block_size=256,
                                             record_losses=record, threads=2), one)
                # Block by block, here or in another process (pickled): the same muons.
                copy = pickle.loads(pickle.dumps(production))
                self.assertEqual(copy.description, production.description)
                parts = [copy.run_block(k) for k in range(copy.blocks)]
                self.assertEqual(len(parts[-1]["energy"]), 3000 - 11 * 256)
                joined = {k: np.concatenate([p[k] for p in parts]) for k in one if k != "losses"}
                if record:
                    joined["losses"] = {k: np.concatenate([p["losses"][k] for p in parts]) for k in one["losses"]}
                    self.assertGreater(len(one["losses"]["muon"]), 0)
                assert_same(self, joined, one)
                self.assertEqual(("layer" in one), target is self.layers)

    def test_default_threads_follow_the_affinity_mask(self):
        # As under taskset -c with two CPUs: the default of every run is 2.
        saved = os.sched_getaffinity(0)
        if len(saved) < 2 or km.available_cpus() < 2:
            self.skipTest("fewer than 2 CPUs to run on")
        self.assertLessEqual(km.available_cpus(), len(saved))
        try:
            os.sched_setaffinity(0, sorted(saved)[:2])
            self.assertEqual(km.available_cpus(), 2)
        finally:
            os.sched_setaffinity(0, saved)
        self.assertEqual(km.kMaxThreads, 4096)

    def test_the_library_gives_the_same_tracks(self):
        # The same productions run by the C++ reference program on one thread.
        commands = [reference.medium_command(WATER, EMAX), "layers %r %s" % (EMAX, " ".join(
            f"{name}:{thickness!r}" for name, thickness in LAYERS))]
        runs = [("medium", self.muon, 2**63 + 5, 100, 250, 600.0, True, SPECTRUM),
                ("layers", self.layers, 9, 64, 200, 0.0, False, km.KavraSpectrum.fixed(280.0))]
        for kind, target, seed, block, n, distance, record, spectrum in runs:
            words = ("fixed %r" % spectrum.lowest if spectrum.is_fixed
                     else "powerlaw %r %r %r" % (spectrum.gamma, spectrum.lowest, spectrum.highest))
            commands.append(f"produce {kind} {seed} {block} {n} {distance!r} {int(record)} {words}")
        answers = reference.run(commands)[2:]
        for (kind, target, seed, block, n, distance, record, spectrum), answer in zip(runs, answers):
            with self.subTest(target=kind):
                got = km.produce(target, spectrum, distance if kind == "medium" else None, n=n, seed=seed,
                                 block_size=block, record_losses=record)
                muons = np.array([[float(v) for v in f[1:]] for f in answer if f[0] == "muon"])
                self.assertEqual(len(muons), n)
                np.testing.assert_array_equal(muons[:, 0], np.arange(n))
                np.testing.assert_array_equal(got["start_energy"], muons[:, 1])
                np.testing.assert_array_equal(got["energy"], muons[:, 2])
                np.testing.assert_array_equal(got["position"], muons[:, 3:6])
                np.testing.assert_array_equal(got["direction"], muons[:, 6:9])
                np.testing.assert_array_equal(got["time"], muons[:, 9])
                np.testing.assert_array_equal(got["range"], muons[:, 10])
                np.testing.assert_array_equal(got["tot_path"], muons[:, 11])
                np.testing.assert_array_equal(got["survived"], muons[:, 12] == 1)
                if kind == "layers":
                    np.testing.assert_array_equal(got["layer"], muons[:, 13])
                    self.assertTrue(0 < got["survived"].sum() < n, "some muons stop, some come through")
                losses = [f for f in answer if f[0] == "loss"]
                if record:
                    self.assertGreater(len(losses), 0)
                    np.testing.assert_array_equal(got["losses"]["muon"], [int(f[1]) for f in losses])
                    np.testing.assert_array_equal(got["losses"]["process"], [f[2] for f in losses])
                    np.testing.assert_array_equal(got["losses"]["lost"], [float(f[8]) for f in losses])
                else:
                    self.assertEqual(losses, [])

    def test_every_form_of_the_medium_is_the_same_production(self):
        expected = km.produce(self.muon, 300.0, 400.0, n=500, seed=4)
        for name, target in (("preset", "water"), ("KavraMedium", WATER),
                             ("pair", (WATER.composition, WATER.density))):
            with self.subTest(target=name):
                assert_same(self, km.produce(target, 300.0, 400.0, n=500, seed=4, emax=EMAX), expected)
        # One layer of the medium: the block's stream seeds its only medium.
        one_layer = km.produce(km.KavraLayers([(self.muon, 400.0)]), 300.0, n=500, seed=4)
        np.testing.assert_array_equal(one_layer.pop("layer"), np.zeros(500))
        assert_same(self, one_layer, expected)

    def test_seed_and_model_change_the_result(self):
        base = km.produce(self.muon, SPECTRUM, 10.0, n=400, seed=1)
        other = km.produce(self.muon, SPECTRUM, 10.0, n=400, seed=2)
        self.assertGreater(np.mean(base["start_energy"] != other["start_energy"]), 0.99)
        self.assertGreater(np.mean(base["energy"] != other["energy"]), 0.9)
        # The model reaches the production (its description names it).
        for target in (self.muon, self.layers, "water"):
            with self.subTest(target=repr(target)):
                for model in ("frozen", "integrated"):
                    production = km.KavraProduction(target, 100.0, None if target is self.layers else 10.0,
                                                    n=1, seed=1, continuous_model=model)
                    self.assertIn(f"continuous-model {model}\n", production.description)
        self.assertEqual(self.muon.continuous_model, "frozen", "the propagator given is left as it is")
        self.assertEqual(self.layers.continuous_model, "frozen")

    def test_power_law_start_energies(self):
        # dN/dE ~ E^-2 on [10, 1e4] GeV: P(E < 100) = (1/10 - 1/100) / (1/10 - 1/1e4).
        got = km.produce(self.muon, SPECTRUM, 1.0, n=20000, seed=8)["start_energy"]
        self.assertTrue(np.all((got >= 10.0) & (got <= EMAX)))
        expected = (0.1 - 0.01) / (0.1 - 1e-4)
        sigma = np.sqrt(expected * (1 - expected) / len(got))
        self.assertLess(abs(np.mean(got < 100.0) - expected), 4 * sigma)

    def test_ctrl_c_ends_the_run_and_leaves_everything_usable(self):
        # Minutes of muons; Ctrl-C arrives after a fifth of a second.
        rock = km.KavraMuon.from_preset("standard-rock", 1e6)
        for threads in (1, None):
            with self.subTest(threads=threads):
                timer = threading.Timer(0.2, _thread.interrupt_main)
                timer.start()
                self.addCleanup(timer.cancel)
                start = time.monotonic()
                with self.assertRaises(KeyboardInterrupt):
                    km.produce(rock, 1e6, 2e4, n=10**7, seed=1, threads=threads)
                self.assertLess(time.monotonic() - start, 5.0)
        self.assertEqual(len(km.produce(rock, 100.0, 10.0, n=3, seed=1)["energy"]), 3)
        self.assertEqual(len(rock.propagate_many(100.0, 10.0, n=2)["energy"]), 2)

    def test_progress(self):
        seen = []
        km.produce(self.muon, 100.0, 10.0, n=1000, seed=1, block_size=300, progress=lambda *a: seen.append(a))
        self.assertEqual(seen, [(300, 1000), (600, 1000), (900, 1000), (1000, 1000)])

        def stop(done, total):
            raise ZeroDivisionError("enough")

        with self.assertRaisesRegex(ZeroDivisionError, "enough"):
            km.produce(self.muon, 100.0, 10.0, n=1000, seed=1, block_size=300, progress=stop)

    def test_counts_and_densities_as_the_command_line_takes_them(self):
        # n=1e6 as -n 1e6: a float with a whole value is that count.
        assert_same(self, km.produce(self.muon, 100.0, 10.0, n=1e3, seed=1),
                    km.produce(self.muon, 100.0, 10.0, n=1000, seed=1))
        table = km.survival(self.muon, [100.0], distances=[10.0], n=np.float64(50), seed=1)
        self.assertEqual(table["muons"], 50)
        # A density in kg/m3 runs, with one warning.
        with self.assertWarnsRegex(UserWarning, "density 1000 g/cm3 is above 25 g/cm3.*kg/m3") as caught:
            km.produce((WATER.composition, 1000.0), 100.0, 10.0, muons=5, seed=1, max_energy=EMAX)
        self.assertEqual(len(caught.warnings), 1)
        with self.assertWarnsRegex(UserWarning, "layer 1: density 1000 g/cm3 is above 25"):
            km.KavraLayers([("water", 10.0), (WATER.composition, 1000.0, 10.0)], max_energy=EMAX)

    def test_bad_arguments(self):
        mu, layers = self.muon, self.layers
        ok = dict(n=10, seed=1)
        cases = [
            # Values the production cannot take.
            (lambda: km.produce(mu, 100.0, 0.0, **ok), ValueError, "distance must be positive"),
            (lambda: km.produce(mu, 100.0, -5.0, **ok), ValueError, "distance must be positive"),
            (lambda: km.produce(mu, 100.0, float("nan"), **ok), ValueError, "distance must be finite"),
            (lambda: km.produce(mu, -1.0, 10.0, **ok), ValueError, "energy"),
            (lambda: km.produce(mu, 2 * EMAX, 10.0, **ok), ValueError, "above the maximum energy"),
            (lambda: km.produce(mu, km.KavraSpectrum.power_law(2.0, 10.0, 2 * EMAX), 10.0, **ok), ValueError,
             "above the maximum energy"),
            (lambda: km.produce("lava", 100.0, 10.0, **ok), ValueError, 'unknown medium preset "lava"'),
            (lambda: km.produce(({1000080160: -1.0}, 1.0), 100.0, 10.0, **ok), ValueError, "weight -1"),
            # As the command line: start energies above the muon mass, mass
            # fractions (not atom counts) that sum to 1.
            (lambda: km.produce("water", 0.01, 100.0, n=5, seed=1), ValueError,
             r"energy must be above the muon mass \(0.105658357 GeV\), not 0.01"),
            (lambda: km.produce("water", km.KavraSpectrum.power_law(2.0, 0.05, 100.0), 100.0, **ok), ValueError,
             r"the spectrum's emin must be above the muon mass \(0.105658357 GeV\), not 0.05"),
            (lambda: km.produce(({1000010010: 2, 1000080160: 1}, 1.0), 100.0, 10.0, **ok), ValueError,
             "composition: the mass fractions sum to 3, not 1"),
            (lambda: km.produce(({1000010010: 1e300}, 1.0), 100.0, 10.0, **ok), ValueError,
             r"the mass fractions sum to 1e\+300, not 1"),
            (lambda: km.produce(({1000010010: 1e-300}, 1.0), 100.0, 10.0, **ok), ValueError,
             "the mass fractions sum to 1e-300, not 1"),
            # A result that cannot fit in memory: refused before any table is built.
            (lambda: km.produce("water", 100.0, 10.0, n=2**62, seed=1), ValueError,
             r"n = 4611686018427387904 muons: their result takes at least 4.1e\+20 bytes \(89 per muon\)"),
            (lambda: km.KavraProduction(mu, 100.0, 10.0, n=2**62, seed=1).run(), ValueError,
             "more than the .* bytes of this machine's memory"),
            (lambda: km.produce(mu, 100.0, 10.0, n=-1, seed=1), ValueError, "n must be in"),
            (lambda: km.produce(mu, 100.0, 10.0, n=10, seed=-1), ValueError, "seed must be in"),
            (lambda: km.produce(mu, 100.0, 10.0, n=10, seed=2**64), ValueError, "seed must be in"),
            (lambda: km.produce(mu, 100.0, 10.0, threads=0, **ok), ValueError, "threads .* must be in"),
            (lambda: km.produce(mu, 100.0, 10.0, threads=km.kMaxThreads + 1, **ok), ValueError,
             r"threads .* must be in \[1, 4096\]"),
            (lambda: km.produce(mu, 100.0, 10.0, block_size=0, **ok), ValueError, "block_size must be in"),
            (lambda: km.produce(mu, 100.0, 10.0, direction=[0, 0, 2], **ok), ValueError, "unit vector"),
            (lambda: km.produce(mu, 100.0, 10.0, position=[0, 0], **ok), ValueError, r"shape \(3,\)"),
            (lambda: km.produce(mu, 100.0, 10.0, emax=1e3, **ok), ValueError, "brings its own tables"),
            (lambda: km.produce(layers, 100.0, 100.0, **ok), ValueError, "distance"),
            (lambda: km.produce("water", 100.0, 10.0, continuous_model="exact", **ok), ValueError, "got 'exact'"),
            (lambda: km.KavraSpectrum.power_law(2.0, 100.0, 10.0), ValueError, ""),
            (lambda: km.KavraSpectrum.fixed(0.0), ValueError, ""),
            (lambda: km.KavraProduction(mu, 100.0, 10.0, **ok).run_block(1), ValueError,
             "block 1 is beyond the production's 1 blocks"),
            # Text where a number belongs, and arguments missing.
            (lambda: km.produce(mu, "100", 10.0, **ok), TypeError, "energy must be a number .*, got str"),
            (lambda: km.produce(mu, 100.0, "10", **ok), TypeError, "distance must be a number, got str"),
            (lambda: km.produce(mu, 100.0, 10.0, n="10", seed=1), TypeError, "n must be an integer, got str"),
            (lambda: km.produce(mu, 100.0, 10.0, n=10.5, seed=1), TypeError, "n must be an integer, got float 10.5"),
            (lambda: km.produce(mu, 100.0, 10.0, n=float("inf"), seed=1), TypeError, "n must be an integer"),
            (lambda: km.produce(mu, 100.0, 10.0, n=-1.0, seed=1), ValueError, "n must be in"),
            (lambda: km.produce(mu, 100.0, 10.0, n=10, seed="1"), TypeError, "seed must be an integer, got str"),
            (lambda: km.produce(mu, 100.0, 10.0, threads="2", **ok), TypeError, "threads .* must be an integer"),
            (lambda: km.produce(mu, 100.0, 10.0, emax="1e3", **ok), ValueError, "brings its own tables"),
            (lambda: km.produce("water", 100.0, 10.0, emax="1e3", **ok), TypeError, "emax must be a number"),
            (lambda: km.produce(("water", "1.0"), 100.0, 10.0, **ok), TypeError, "the medium must be"),
            (lambda: km.produce((WATER.composition, "1.0"), 100.0, 10.0, **ok), TypeError, "density must be a"),
            (lambda: km.produce(3, 100.0, 10.0, **ok), TypeError, "the medium must be a preset name"),
            (lambda: km.produce(LAYERS, 100.0, **ok), TypeError, "the medium must be"),
            (lambda: km.produce(mu, 100.0, 10.0, progress="bar", **ok), TypeError, "progress must be"),
            (lambda: km.produce(mu, None, 10.0, **ok), TypeError, "needs energy="),
            (lambda: km.produce(mu, 100.0, **ok), TypeError, "needs distance="),
            (lambda: km.produce(mu, 100.0, 10.0, seed=1), TypeError, "needs muons="),
            (lambda: km.produce(mu, 100.0, 10.0, n=1, seed=None), TypeError, "seed must be an integer"),
            (lambda: km.KavraSpectrum.fixed("100"), TypeError, "energy must be a number, got str"),
        ]
        for i, (call, error, message) in enumerate(cases):
            with self.subTest(case=i, message=message):
                with self.assertRaisesRegex(error, message):
                    call()


if __name__ == "__main__":
    unittest.main()
