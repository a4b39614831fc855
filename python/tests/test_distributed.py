"""A production on a Dask cluster of real worker processes is the same
production run here: identical arrays."""
import logging
import unittest

import kavramuon as km
from reference import assert_same

try:
    import distributed
except ImportError:  # pragma: no cover - depends on the installation
    distributed = None

EMAX = 1e4


@unittest.skipIf(distributed is None, "Dask's distributed is not installed (Debian: python3-distributed)")
class OnACluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import kavramuon.distributed as kd

        cls.kd = kd
        # Two worker processes of one thread each; they find kavramuon
        # through the PYTHONPATH they inherit from this process.
        cls.cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                               dashboard_address=None, silence_logs=logging.ERROR)
        cls.client = distributed.Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def test_identical_to_the_local_run(self):
        layers = km.KavraLayers([("water", 200.0), ("standard-rock", 300.0)], emax=EMAX)
        spectrum = km.KavraSpectrum.power_law(2.0, 10.0, EMAX)
        runs = [("medium, losses", "standard-rock", spectrum, 400.0, dict(record_losses=True, emax=EMAX)),
                ("layers", layers, 280.0, None, {}),
                ("one block", "water", 1000.0, 1000.0, dict(emax=EMAX, block_size=4096))]
        for name, target, energy, distance, options in runs:
            with self.subTest(run=name):
                options = {**dict(n=3000, seed=2**40 + 1, block_size=250), **options}
                seen = []
                got = self.kd.produce(self.client, target, energy, distance, progress=lambda *a: seen.append(a),
                                      threads=1, **options)
                assert_same(self, got, km.produce(target, energy, distance, **options))
                self.assertEqual(seen[-1], (3000, 3000))
                self.assertEqual(len(seen), km.KavraProduction(target, energy, distance, **options).blocks)
        # Each worker built each production's tables once, and kept them.
        kept = self.client.run(self.kd._kept_copies)
        self.assertEqual(len(kept), 2)
        for worker, copies in kept.items():
            self.assertTrue(set(copies.values()) <= {1}, (worker, copies))
        self.assertEqual(len(set().union(*kept.values())), 3)

    def test_refusals(self):
        with self.assertRaisesRegex(TypeError, "client must be a distributed.Client"):
            self.kd.produce("scheduler:8786", "water", 100.0, 10.0, n=1, seed=1)
        with self.assertRaisesRegex(ValueError, "distance must be positive"):
            self.kd.produce(self.client, "water", 100.0, 0.0, n=1, seed=1)
        with self.assertRaisesRegex(TypeError, "threads must be an integer"):
            self.kd.produce(self.client, "water", 100.0, 10.0, n=1, seed=1, threads="2")
        empty = self.kd.produce(self.client, "water", 100.0, 10.0, n=0, seed=1, emax=EMAX)
        self.assertEqual(empty["energy"].shape, (0,))


if __name__ == "__main__":
    unittest.main()
