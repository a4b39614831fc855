"""The library's messages in Python: the logger "kavramuon" at their levels,
from the interpreter's threads and from threads it does not know, and
nothing of the library on standard output."""
import os
import subprocess
import sys
import threading
import unittest

import kavramuon as km

WATER = km.MediumPreset("water")
GREETING = "Initialization of KavraMuon... done."
REFUSED = "WARNING KavraMuon: Muon energy greater than maximum value, muon not propagated..."


def messages(logs):
    return [(r.levelname, r.getMessage()) for r in logs.records]


class Logging(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mu = km.KavraMuon(WATER.composition, WATER.density, 100.0)

    def test_a_build_greets_at_info_and_a_refused_track_warns(self):
        with self.assertLogs("kavramuon", "DEBUG") as logs:
            mu = km.KavraMuon(WATER.composition, WATER.density, 100.0)
            self.assertFalse(mu.propagate(km.KavraTrack(energy=200.0), 10.0))
            self.assertTrue(mu.propagate(km.KavraTrack(energy=100.0), 10.0))
        self.assertEqual(messages(logs), [("INFO", GREETING), ("WARNING", REFUSED)])

    def test_layers_productions_and_survival_tables_build_silently(self):
        with self.assertNoLogs("kavramuon", "DEBUG"):
            km.KavraLayers([("water", 10.0), ("standard-rock", 10.0)], emax=100.0)
            km.produce("water", 50.0, 5.0, n=10, seed=1, emax=100.0)
            km.produce(self.mu, 50.0, 5.0, n=10, seed=1)
            km.survival("water", [20.0, 50.0], distances=[5.0, 10.0], n=20, seed=1, emax=100.0)

    def test_messages_of_other_threads_arrive_in_order_without_blocking(self):
        # A Python thread: logged from that thread, at once.
        with self.assertLogs("kavramuon", "WARNING") as logs:
            thread = threading.Thread(target=self.mu.propagate, args=(km.KavraTrack(energy=300.0), 10.0))
            thread.start()
            thread.join()
        self.assertEqual(messages(logs), [("WARNING", REFUSED)])
        self.assertEqual(logs.records[0].threadName, thread.name)
        # A thread Python does not know, joined with the interpreter lock
        # held: queued, and logged by this thread, before its next message.
        with self.assertLogs("kavramuon", "DEBUG") as logs:
            for level, text in enumerate(["debug line", "info line", "warning line", "error line"]):
                km._core._log_from_worker_thread(level, text)
            self.assertFalse(self.mu.propagate(km.KavraTrack(energy=300.0), 10.0))
        self.assertEqual(messages(logs), [("DEBUG", "debug line"), ("INFO", "info line"),
                                          ("WARNING", "warning line"), ("ERROR", "error line"),
                                          ("WARNING", REFUSED)])
        with self.assertRaises(ValueError):
            km._core._log_from_worker_thread(4, "no such level")

    def test_nothing_on_standard_output_and_warnings_on_standard_error(self):
        # Without any set-up, Python shows warnings on standard error.
        script = ("import kavramuon as km\n"
                  "w = km.MediumPreset('water')\n"
                  "mu = km.KavraMuon(w.composition, w.density, 100.0)\n"
                  "mu.propagate(km.KavraTrack(energy=200.0), 10.0)\n"
                  "km._core._log_from_worker_thread(2, 'from a worker')\n")
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300,
                              env=dict(os.environ))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.stderr.splitlines(), [REFUSED, "from a worker"])


if __name__ == "__main__":
    unittest.main()
