"""progress=True on the long calls: a bar on standard error, tqdm's when it
can be imported and one plain line rewritten in place otherwise, ending at
the whole count; the results are those of a call without it."""
import contextlib
import io
import re
import sys
import unittest
from unittest import mock

import numpy as np

import kavramuon as km
from kavramuon import _progress

EMAX = 1e4


def have_tqdm():
    try:
        import tqdm  # noqa: F401
    except ImportError:
        return False
    return True


def same(a, b):
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, np.ndarray):
        return np.array_equal(np.ma.getdata(a), np.ma.getdata(b))
    return a == b


class Progress(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.muon = km.KavraMuon.from_preset("water", EMAX)
        cls.layers = km.KavraLayers([("water", 20.0), ("standard-rock", 10.0)], max_energy=EMAX)

    def calls(self):
        """Each long call with its progress argument, and the muons it counts."""
        def many(target, *args):
            def call(progress):
                target.set_seed(11)
                return target.propagate_many(*args, muons=400, progress=progress)
            return call
        return [
            ("produce", 900,
             lambda p: km.produce(self.muon, 100.0, 10.0, muons=900, seed=1, block_size=300, progress=p)),
            ("KavraProduction.run", 600,
             lambda p: km.KavraProduction(self.layers, 100.0, muons=600, seed=2, block_size=200).run(progress=p)),
            ("survival", 600,
             lambda p: km.survival(self.muon, [50.0, 100.0], distances=[10.0, 20.0], muons=300, seed=3,
                                   block_size=100, progress=p)),
            ("KavraMuon.propagate_many", 400, many(self.muon, 100.0, 10.0)),
            ("KavraLayers.propagate_many", 400, many(self.layers, 100.0)),
        ]

    def run_captured(self, call, progress):
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            result = call(progress)
        return result, err.getvalue()

    def test_a_plain_line_without_tqdm(self):
        with mock.patch.dict(sys.modules, {"tqdm": None}):
            for name, total, call in self.calls():
                with self.subTest(call=name):
                    expected, quiet = self.run_captured(call, None)
                    self.assertEqual(quiet, "")
                    result, text = self.run_captured(call, True)
                    self.assertTrue(same(result, expected), name)
                    # One line, rewritten in place, ending at the whole count.
                    self.assertTrue(text.endswith("\n") and text.count("\n") == 1, repr(text))
                    self.assertEqual(text.rstrip("\n").split("\r")[-1], f"muons {total} of {total} (100 %)")
                    counts = [int(m) for m in re.findall(r"muons (\d+) of", text)]
                    self.assertEqual(counts, sorted(counts))

    @unittest.skipUnless(have_tqdm(), "no tqdm (Debian: python3-tqdm)")
    def test_tqdm_when_it_can_be_imported(self):
        for name, total, call in self.calls():
            with self.subTest(call=name):
                expected, _ = self.run_captured(call, None)
                result, text = self.run_captured(call, True)
                self.assertTrue(same(result, expected), name)
                self.assertIn("100%", text)
                self.assertIn(f"{total}/{total}", text)

    def test_false_is_no_bar_and_other_values_are_refused(self):
        for name, _, call in self.calls():
            with self.subTest(call=name):
                _, text = self.run_captured(call, False)
                self.assertEqual(text, "")
                with self.assertRaisesRegex(TypeError, "progress must be None, True .* or a callable"):
                    call("bar")

    def test_propagate_many_reports_to_a_callable_and_stops_when_it_raises(self):
        seen = []
        self.muon.propagate_many(100.0, 10.0, muons=300, progress=lambda done, total: seen.append((done, total)))
        self.assertEqual(seen[-1], (300, 300))
        self.assertEqual(seen, sorted(seen))

        def fail(done, total):
            raise RuntimeError("enough")
        for target, args in ((self.muon, (100.0, 10.0)), (self.layers, (100.0,))):
            with self.assertRaisesRegex(RuntimeError, "enough"):
                target.propagate_many(*args, muons=50, progress=fail)
            # The propagator is free again.
            self.assertEqual(target.propagate_many(*args, muons=3)["final_energy"].shape, (3,))

    def test_the_plain_line_is_rewritten_a_few_times_a_second(self):
        err = io.StringIO()
        with mock.patch.dict(sys.modules, {"tqdm": None}), contextlib.redirect_stderr(err):
            bar = _progress.Bar()
            for done in range(1, 100001):
                bar(done, 100000)
            bar.close()
        text = err.getvalue()
        self.assertLess(text.count("\r"), 20)
        self.assertTrue(text.endswith("\rmuons 100000 of 100000 (100 %)\n"), text[-80:])


if __name__ == "__main__":
    unittest.main()
