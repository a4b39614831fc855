"""A production on a Dask cluster of real worker processes is the same
production run here: identical arrays."""
import logging
import os
import sys
import tempfile
import unittest
import warnings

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

    def test_progress_bar(self):
        # (After test_identical_to_the_local_run, which counts the productions the workers keep.)
        # progress=True: the bar of kavramuon.produce, here the plain line.
        import contextlib
        import io
        from unittest import mock
        options = dict(n=1000, seed=5, block_size=250, emax=EMAX)
        err = io.StringIO()
        with mock.patch.dict(sys.modules, {"tqdm": None}), contextlib.redirect_stderr(err):
            got = self.kd.produce(self.client, "water", 100.0, 20.0, progress=True, **options)
        assert_same(self, got, km.produce("water", 100.0, 20.0, **options))
        self.assertTrue(err.getvalue().endswith("\rmuons 1000 of 1000 (100 %)\n"), err.getvalue())

    def test_refusals(self):
        with self.assertRaisesRegex(TypeError, "client must be a distributed.Client"):
            self.kd.produce("scheduler:8786", "water", 100.0, 10.0, n=1, seed=1)
        with self.assertRaisesRegex(ValueError, "distance must be positive"):
            self.kd.produce(self.client, "water", 100.0, 0.0, n=1, seed=1)
        with self.assertRaisesRegex(TypeError, "threads must be an integer"):
            self.kd.produce(self.client, "water", 100.0, 10.0, n=1, seed=1, threads="2")
        with self.assertRaisesRegex(ValueError, "timeout must be None or a number of seconds from 0, got -1"):
            self.kd.produce(self.client, "water", 100.0, 10.0, n=1, seed=1, timeout=-1)
        empty = self.kd.produce(self.client, "water", 100.0, 10.0, n=0, seed=1, emax=EMAX)
        self.assertEqual(empty["energy"].shape, (0,))


# Run by a worker before anything else: kavramuon cannot be imported there.
_WITHOUT_KAVRAMUON = """
import sys


class _NoKavramuon:
    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] == "kavramuon":
            raise ModuleNotFoundError(f"No module named {name!r}")


sys.meta_path.insert(0, _NoKavramuon())
for name in [m for m in sys.modules if m.split(".")[0] == "kavramuon"]:
    del sys.modules[name]
"""


@unittest.skipIf(distributed is None, "Dask's distributed is not installed (Debian: python3-distributed)")
class OnAClusterThatCannotRunIt(unittest.TestCase):
    def test_refusals(self):
        import kavramuon.distributed as kd

        with tempfile.TemporaryDirectory() as folder:
            preload = os.path.join(folder, "without_kavramuon.py")
            with open(preload, "w") as f:
                f.write(_WITHOUT_KAVRAMUON)
            cases = [("workers without kavramuon", dict(n_workers=1, preload=[preload]), {}, RuntimeError,
                      "the workers cannot import kavramuon .*No module named 'kavramuon'"),
                     ("no worker", dict(n_workers=0), dict(timeout=0.5), TimeoutError,
                      r"no worker joined the cluster within timeout=0.5 s")]
            for name, cluster, options, error, message in cases:
                with self.subTest(cluster=name), \
                        distributed.LocalCluster(threads_per_worker=1, processes=True, dashboard_address=None,
                                                 silence_logs=logging.CRITICAL, **cluster) as c, \
                        distributed.Client(c) as client, \
                        warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    with self.assertRaisesRegex(error, message):
                        kd.produce(client, "water", 100.0, 10.0, n=10, seed=1, emax=EMAX, **options)
                    said = [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]
                    self.assertEqual(len([m for m in said if "no worker is connected" in m]),
                                     1 if name == "no worker" else 0, said)


if __name__ == "__main__":
    unittest.main()
