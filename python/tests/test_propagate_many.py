"""propagate_many gives what the same propagate calls give one by one."""
import _thread
import threading
import unittest

import numpy as np

import kavramuon as km
import reference

WATER = reference.water()
TILT = np.array([0.6, 0.0, 0.8])

# (name, keyword arguments of propagate_many besides distance, seed).
CASES = [
    ("energy array", dict(energy=[1000.0, 10.0, 0.5, reference.EMAX, 150.0]), 5),
    ("n at one energy, shared start and direction",
     dict(energy=3000.0, n=6, position=[1.0, -2.0, 3.5], direction=TILT), 11),
    ("one start and direction per muon",
     dict(energy=np.array([200.0, 2000.0, 20000.0]),
          position=np.array([[0.0, 0.0, 0.0], [10.0, 0.0, 0.0], [0.0, -4.0, 2.0]]),
          direction=np.array([[0.0, 0.0, 1.0], [0.0, -0.28, 0.96], [-1.0, 0.0, 0.0]])), 99),
]


def one_by_one(muon, seed, distance, energy, n=None, position=None, direction=None):
    energies = np.atleast_1d(np.asarray(energy, dtype=float))
    if n is not None:
        energies = np.full(n, energies[0])
    count = len(energies)
    starts = np.broadcast_to(np.zeros(3) if position is None else np.asarray(position, float), (count, 3))
    dirs = np.broadcast_to(np.array([0.0, 0.0, 1.0]) if direction is None else np.asarray(direction, float),
                           (count, 3))
    muon.set_seed(seed)
    out = {k: [] for k in ("energy", "position", "direction", "time", "range", "tot_path", "survived")}
    losses = {k: [] for k in ("muon", "process", "position", "time", "energy", "lost", "pdg")}
    for i in range(count):
        track = km.KavraTrack(x=starts[i][0], y=starts[i][1], z=starts[i][2], ux=dirs[i][0], uy=dirs[i][1],
                              uz=dirs[i][2], energy=energies[i])
        out["survived"].append(muon.propagate(track, distance))
        t = muon.get_track()
        out["energy"].append(t.energy)
        out["position"].append((t.x, t.y, t.z))
        out["direction"].append((t.ux, t.uy, t.uz))
        out["time"].append(t.time)
        out["range"].append(muon.get_range())
        out["tot_path"].append(muon.get_tot_path())
        for loss in muon.get_stochastic_losses():
            losses["muon"].append(i)
            losses["process"].append(loss.process)
            losses["position"].append((loss.x, loss.y, loss.z))
            losses["time"].append(loss.time)
            losses["energy"].append(loss.energy)
            losses["lost"].append(loss.lost)
            losses["pdg"].append(loss.pdg)
    return out, losses


class PropagateMany(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.muon = km.KavraMuon(WATER.composition, WATER.density, reference.EMAX)

    def test_same_as_one_by_one(self):
        distance = 800.0
        for name, kwargs, seed in CASES:
            with self.subTest(case=name):
                self.muon.set_record_losses(True)
                expected, expected_losses = one_by_one(self.muon, seed, distance, **kwargs)
                self.muon.set_record_losses(False)
                self.muon.set_seed(seed)
                got = self.muon.propagate_many(distance=distance, record_losses=True, **kwargs)
                self.assertFalse(self.muon.get_record_losses(), "the propagator's own setting is restored")
                for key, values in expected.items():
                    np.testing.assert_array_equal(got[key], np.array(values), err_msg=key)
                self.assertGreater(len(expected_losses["muon"]), 0)
                for key, values in expected_losses.items():
                    np.testing.assert_array_equal(got["losses"][key], np.array(values), err_msg=key)
                # Recording does not touch the random sequence.
                self.muon.set_seed(seed)
                plain = self.muon.propagate_many(distance=distance, **kwargs)
                self.assertNotIn("losses", plain)
                for key in expected:
                    np.testing.assert_array_equal(plain[key], got[key], err_msg=key)

    def test_survival_follows_the_physics(self):
        # 10 GeV muons stop in water within about 50 m; 1 TeV ones cross 800 m.
        got = self.muon.propagate_many([10.0, 1000.0], 800.0)
        np.testing.assert_array_equal(got["survived"], [False, True])
        self.assertEqual(got["energy"][0], km.kMuonMass)
        self.assertLess(got["tot_path"][0], 100.0)

    def test_shapes_and_types(self):
        for n in (0, 1, 4):
            with self.subTest(n=n):
                got = self.muon.propagate_many(100.0, 50.0, n=n, record_losses=True)
                for key in ("energy", "time", "range", "tot_path"):
                    self.assertEqual((got[key].shape, got[key].dtype), ((n,), np.float64), key)
                for key in ("position", "direction"):
                    self.assertEqual((got[key].shape, got[key].dtype), ((n, 3), np.float64), key)
                self.assertEqual((got["survived"].shape, got["survived"].dtype), ((n,), np.bool_))
                losses = got["losses"]
                k = len(losses["muon"])
                self.assertEqual(losses["muon"].dtype, np.int64)
                self.assertEqual(losses["pdg"].dtype, np.int32)
                self.assertEqual(losses["process"].dtype.kind, "U")
                self.assertEqual(losses["position"].shape, (k, 3))
                self.assertTrue(set(losses["process"]) <= {"Brem", "Pair", "Nucl"})
        self.assertEqual(self.muon.propagate_many(100.0, 50.0)["energy"].shape, (1,))


    def test_ctrl_c_ends_the_loop_and_leaves_the_propagator_usable(self):
        # About ten seconds of muons; Ctrl-C arrives after a fifth of a second.
        self.muon.set_record_losses(False)
        timer = threading.Timer(0.2, _thread.interrupt_main)
        timer.start()
        self.addCleanup(timer.cancel)
        with self.assertRaises(KeyboardInterrupt):
            self.muon.propagate_many(reference.EMAX, 10000.0, n=20000, record_losses=True)
        self.assertFalse(self.muon.get_record_losses(), "the propagator's own setting is restored")
        self.assertEqual(len(self.muon.propagate_many(100.0, 10.0, n=2)["energy"]), 2)


if __name__ == "__main__":
    unittest.main()
