"""Results read as the command line's files: the same column names, flat
1-D columns that pandas takes as they are, and the old names still
answering with a DeprecationWarning."""
import os
import subprocess
import tempfile
import unittest
import warnings

import numpy as np

import kavramuon as km

EMAX = 1e4  # small tables build fast
LAYERS = [("water", 200.0), ("standard-rock", 300.0)]
WATER = km.MediumPreset("water")
CLI = os.path.join(os.environ["KAVRAMUON_BUILD_DIR"], "apps", "kavramuon")

try:
    import pandas
except ImportError:
    pandas = None


def cli_tables(*options):
    """The tracks and losses CSV files of `kavramuon propagate`, as text."""
    with tempfile.TemporaryDirectory() as tmp:
        tracks, losses = os.path.join(tmp, "tracks.csv"), os.path.join(tmp, "losses.csv")
        subprocess.run([CLI, "propagate", "-q", "--max-energy", repr(EMAX), "-o", tracks, "--losses", losses,
                        *options], check=True)
        with open(tracks) as t, open(losses) as l:
            return t.read(), l.read()


class Columns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.water = km.KavraMuon.from_preset("water", EMAX)
        cls.layers = km.KavraLayers(LAYERS, emax=EMAX)

    def test_every_result_has_the_command_lines_columns(self):
        # One medium and layers: the same names in the same order as the
        # CSV header, each a 1-D column of one row per muon or interaction.
        cases = [("medium", ("water", 2000.0, 300.0), ["--medium", "water", "--distance", "300"]),
                 ("layers", (self.layers, 2000.0, None), ["--layer", "water:200", "--layer", "standard-rock:300"])]
        for name, (target, energy, distance), options in cases:
            with self.subTest(target=name):
                tracks, losses = cli_tables("--energy", "2000", "-n", "7", "--seed", "3", *options)
                got = km.produce(target, energy, distance, n=7, seed=3, record_losses=True, emax=None
                                 if target is self.layers else EMAX)
                self.assertIsInstance(got, km.KavraTracks)
                self.assertIsInstance(got["losses"], km.KavraLosses)
                self.assertEqual([k for k in got if k != "losses"], tracks.splitlines()[0].split(","))
                self.assertEqual(list(got["losses"]), losses.splitlines()[0].split(","))
                rows = [line.split(",") for line in tracks.splitlines()[1:]]
                np.testing.assert_array_equal(got["index"], [int(r[0]) for r in rows])
                np.testing.assert_array_equal(got["final_energy"], [float(r[2]) for r in rows])
                np.testing.assert_array_equal(got["uz"], [float(r[8]) for r in rows])
                np.testing.assert_array_equal(got["path_length"], [float(r[11]) for r in rows])
                for table in (got, got["losses"]):
                    for key, column in table.items():
                        if key != "losses":
                            self.assertEqual(column.ndim, 1, key)
                            self.assertEqual(len(column), len(table["x"]), key)

    def test_the_index_of_a_block_is_the_productions(self):
        production = km.KavraProduction("water", 500.0, 100.0, n=10, seed=1, block_size=4, emax=EMAX,
                                        record_losses=True)
        whole = production.run(threads=1)
        third = production.run_block(2)
        np.testing.assert_array_equal(third["index"], [8, 9])
        np.testing.assert_array_equal(third["final_energy"], whole["final_energy"][8:])
        self.assertTrue(set(third["losses"]["index"]) <= {8, 9})
        np.testing.assert_array_equal(self.water.propagate_many(500.0, 10.0, n=3)["index"], [0, 1, 2])

    def test_losses_through_layers_carry_their_layer(self):
        # Along +z through 200 m of water, then rock: each interaction in the
        # layer its depth lies in (the muons turn by far less than a mm).
        r = km.produce(self.layers, 3000.0, muons=20, seed=4, record_losses=True)
        losses = r["losses"]
        z, layer = losses["z"], losses["layer"]
        self.assertTrue(np.all(z[layer == 0] <= 200.0) and np.all(z[layer == 1] >= 200.0 - 1e-3), (z, layer))
        self.assertGreater(np.sum(layer == 0), 10)
        self.assertGreater(np.sum(layer == 1), 10)
        self.assertNotIn("layer", km.produce("water", 3000.0, 100.0, muons=3, record_losses=True,
                                             max_energy=EMAX)["losses"])
        self.layers.set_record_losses(True)
        try:
            self.layers.propagate(km.KavraTrack(energy=3000.0))
            one = self.layers.get_stochastic_losses()
            arrays = self.layers.get_loss_arrays()
        finally:
            self.layers.set_record_losses(False)
        np.testing.assert_array_equal(arrays["layer"], [loss.layer for loss in one])
        self.assertEqual({loss.layer for loss in one}, {0, 1})

    def test_old_names_answer_with_a_warning(self):
        self.water.set_record_losses(True)
        self.water.propagate(km.KavraTrack(energy=5000.0), 500.0)
        self.water.set_record_losses(False)
        one = self.water.get_loss_arrays()
        self.assertGreater(len(one["x"]), 0)
        self.assertNotIn("index", one)  # one propagation: no muon index
        r = self.layers.propagate_many(np.geomspace(300.0, 3000.0, 5), record_losses=True)
        losses = r["losses"]
        # old name, table, the new columns it stands for
        cases = [("energy", r, r["final_energy"]),
                 ("tot_path", r, r["path_length"]),
                 ("position", r, np.column_stack([r["x"], r["y"], r["z"]])),
                 ("direction", r, np.column_stack([r["ux"], r["uy"], r["uz"]])),
                 ("muon", losses, losses["index"]),
                 ("position", losses, np.column_stack([losses["x"], losses["y"], losses["z"]])),
                 ("position", one, np.column_stack([one["x"], one["y"], one["z"]]))]
        for old, table, expected in cases:
            with self.subTest(old=old):
                self.assertIn(old, table)
                self.assertNotIn(old, list(table))  # not a column of its own
                for read in (lambda: table[old], lambda: table.get(old)):
                    with warnings.catch_warnings(record=True) as caught:
                        warnings.simplefilter("always")
                        np.testing.assert_array_equal(read(), expected)
                    self.assertEqual([w.category for w in caught], [DeprecationWarning])
                    self.assertIn(f'"{old}" is deprecated', str(caught[0].message))
                    self.assertEqual(caught[0].filename, __file__)  # points at the caller
        # The losses' "energy" is a column of its own (the muon's before the interaction).
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            self.assertEqual(len(losses["energy"]), len(losses["x"]))
            self.assertIsNone(r.get("muon"))
            self.assertEqual(r.get("nothing", 5), 5)
        with self.assertRaises(KeyError):
            r["muon"]  # never a name of the tracks

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_pandas_reads_a_result_as_the_command_lines_file(self):
        import io
        tracks, losses = cli_tables("--energy", "3000", "-n", "6", "--seed", "11", "--layer", "water:200",
                                    "--layer", "standard-rock:300")
        got = km.produce(self.layers, 3000.0, n=6, seed=11, record_losses=True)
        without = dict((k, v) for k, v in got.items() if k != "losses")
        frames = [(km.to_dataframe(got), tracks), (pandas.DataFrame(without), tracks),
                  (km.to_dataframe(got["losses"]), losses)]
        for frame, text in frames:
            stored = pandas.read_csv(io.StringIO(text), float_precision="round_trip")
            self.assertEqual(list(frame.columns), list(stored.columns))
            for name in stored.columns:
                if name == "survived":
                    np.testing.assert_array_equal(frame[name], stored[name] == 1)
                else:
                    np.testing.assert_array_equal(frame[name].to_numpy(), stored[name].to_numpy(), err_msg=name)
        with self.assertRaisesRegex(TypeError, "to_dataframe takes a result"):
            km.to_dataframe([1, 2])

    @unittest.skipIf(pandas is None, "pandas is not installed")
    def test_an_hdf5_file_reads_as_its_csv_twin_with_text_as_str(self):
        import io
        try:
            import h5py  # noqa: F401
        except ImportError:
            self.skipTest("h5py is not installed")
        layers = ["--layer", "water:200", "--layer", "standard-rock:300", "--energy", "3000", "-n", "6"]
        csv = cli_tables(*layers)
        with tempfile.TemporaryDirectory() as tmp:
            names = [os.path.join(tmp, name) for name in ("tracks.h5", "losses.h5")]
            subprocess.run([CLI, "propagate", "-q", "--max-energy", repr(EMAX), *layers, "--format", "hdf5",
                            "-o", names[0], "--losses", names[1]], check=True)
            for name, text in zip(names, csv):
                with self.subTest(file=os.path.basename(name)):
                    frame = km.to_dataframe(name)
                    stored = pandas.read_csv(io.StringIO(text), float_precision="round_trip")
                    self.assertEqual(list(frame.columns), list(stored.columns))
                    for column in stored.columns:
                        expected = stored[column] == 1 if column == "survived" else stored[column]
                        np.testing.assert_array_equal(frame[column].to_numpy(), expected.to_numpy(), err_msg=column)
                    if "process" in frame:
                        self.assertEqual({type(p) for p in frame["process"]}, {str})
            with self.assertRaisesRegex(ValueError, "not a tracks or losses file"):
                import h5py
                with h5py.File(os.path.join(tmp, "other.h5"), "w"):
                    pass
                km.to_dataframe(os.path.join(tmp, "other.h5"))


def deprecations(call):
    """What call returns, and the DeprecationWarnings it gave (message, file)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = call()
    return out, [(str(w.message), w.filename) for w in caught if w.category is DeprecationWarning]


class Keywords(unittest.TestCase):
    def test_old_keywords_work_with_a_warning(self):
        water = km.KavraMuon.from_preset("water", max_energy=EMAX)
        layers = km.KavraLayers([("water", 50.0)], max_energy=EMAX)
        # name, call under the new names, call under the old ones: the same columns
        runs = [("KavraMuon.propagate_many",
                 lambda kw: (water.set_seed(5), water.propagate_many(300.0, 50.0, **kw))[1]),
                ("KavraLayers.propagate_many",
                 lambda kw: (layers.set_seed(5), layers.propagate_many(300.0, **kw))[1]),
                ("produce", lambda kw: km.produce(water, 300.0, 50.0, seed=2, **kw)),
                ("KavraProduction", lambda kw: km.KavraProduction(water, 300.0, 50.0, seed=2, **kw).run()),
                ("survival", lambda kw: km.survival(water, [300.0], distances=[50.0], seed=2, **kw))]
        for name, run in runs:
            with self.subTest(call=name):
                new, warned = deprecations(lambda: run(dict(muons=4)))
                self.assertEqual(warned, [])
                old, warned = deprecations(lambda: run(dict(n=4)))
                self.assertEqual(warned, [("n= is deprecated; use muons=", __file__)])
                for key in ("survived", "range", "survival", "mean"):
                    if key in new:
                        np.testing.assert_array_equal(old[key], new[key], err_msg=key)
                with self.assertRaisesRegex(TypeError, "give muons= or its old name n=, not both"):
                    run(dict(muons=4, n=4))
        # max_energy= and emax= build the same tables: 2 TeV lies above both.
        builds = [("KavraMuon", lambda kw: km.KavraMuon(WATER.composition, WATER.density, **kw)),
                  ("from_preset", lambda kw: km.KavraMuon.from_preset("water", **kw)),
                  ("KavraLayers", lambda kw: km.KavraLayers([("water", 10.0)], **kw))]
        for name, build in builds:
            with self.subTest(call=name):
                for kw, expected in ((dict(max_energy=1e3), []), (dict(emax=1e3), [
                        ("emax= is deprecated; use max_energy=", __file__)])):
                    target, warned = deprecations(lambda: build(kw))
                    self.assertEqual(warned, expected)
                    with self.assertRaisesRegex(ValueError, "above"):
                        target.propagate_many(2e3, 10.0) if name != "KavraLayers" else target.propagate_many(2e3)
                with self.assertRaisesRegex(TypeError, "max_energy must be a number"):
                    build(dict(max_energy="1e3"))
        _, warned = deprecations(lambda: km.produce("water", 300.0, 50.0, muons=2, emax=EMAX))
        self.assertEqual(warned, [("emax= is deprecated; use max_energy=", __file__)])


class ModuleSurface(unittest.TestCase):
    def test_constants_live_in_their_own_module(self):
        import kavramuon.constants as kc
        from kavramuon.constants import kMuonMass
        self.assertIs(kc, km.constants)
        self.assertEqual(kMuonMass, 0.105658357)
        self.assertEqual(kc.kMaxThreads, 4096)
        names = [name for name in dir(kc) if name.startswith("k")]
        self.assertGreater(len(names), 20)
        self.assertEqual([name for name in names if name in dir(km)], [])
        for name in ("kMuonMass", "kTableEmax", "kMaxThreads", "kDefaultSeed"):
            with self.subTest(name=name):
                value, warned = deprecations(lambda: getattr(km, name))
                self.assertEqual(value, getattr(kc, name))
                self.assertEqual(warned, [(f"kavramuon.{name} is deprecated; use kavramuon.constants.{name}",
                                           __file__)])
        with self.assertRaises(AttributeError):
            km.kNoSuchConstant


    def test_propagators_have_properties_over_their_get_set_pairs(self):
        for target in (km.KavraMuon.from_preset("water", EMAX), km.KavraLayers([("water", 300.0)], max_energy=EMAX)):
            with self.subTest(target=type(target).__name__):
                target.seed = 123
                self.assertEqual((target.seed, target.get_seed()), (123, 123))
                target.random_engine = km.KavraRandomEngine.kMersenne64
                self.assertEqual(target.get_random_engine(), km.KavraRandomEngine.kMersenne64)
                target.record_losses = True
                self.assertTrue(target.get_record_losses())
                with self.assertRaisesRegex(ValueError, "seed must be in"):
                    target.seed = -1  # the method's check
                self.assertEqual(target.seed, 123)
                start = km.KavraTrack(energy=1e4)
                args = (start, 300.0) if isinstance(target, km.KavraMuon) else (start,)
                target.propagate(*args)
                self.assertEqual(target.track, target.get_track())
                self.assertEqual(target.range, target.get_range())
                self.assertEqual(target.path_length, target.get_tot_path())
                self.assertEqual(len(target.stochastic_losses), len(target.get_stochastic_losses()))
                self.assertGreater(len(target.stochastic_losses), 0)
                np.testing.assert_array_equal(target.losses["lost"], target.get_loss_arrays()["lost"])
                with self.assertRaises(AttributeError):
                    target.range = 1.0  # what a propagation gave is read only
                # Setting the seed again gives the same muon again.
                target.seed = 123
                target.propagate(*args)
                self.assertEqual(target.track, target.get_track())


    def test_signatures_are_visible_to_inspect(self):
        import inspect
        self.assertEqual(str(inspect.signature(km.KavraMuon)),
                         "(composition, density, max_energy=None, *, continuous_model=None, physics=None, emax=None)")
        produce = inspect.signature(km.produce).parameters
        self.assertEqual((produce["muons"].kind, produce["seed"].default), (inspect.Parameter.KEYWORD_ONLY, 65539))
        muon = km.KavraMuon.from_preset("water", EMAX)
        self.assertEqual(list(inspect.signature(muon.propagate_many).parameters)[:3], ["energy", "distance", "muons"])
        self.assertEqual(list(inspect.signature(km.KavraLayers.propagate_many).parameters)[:2], ["self", "energy"])
        # Every function and method but the calculators' overloads (one
        # signature per form, which one text signature cannot say).
        missing = []
        for name, value in vars(km._core).items():
            members = vars(value).items() if isinstance(value, type) else [("", value)]
            for attr, member in members:
                member = getattr(value, attr) if attr else member
                if (attr.startswith("_") and attr != "__init__") or not callable(member) or isinstance(member, type):
                    continue
                if "Overloaded function" in (member.__doc__ or "") or name.startswith("_"):
                    continue
                try:
                    inspect.signature(member)
                except ValueError:
                    missing.append(f"{name}.{attr}")
        self.assertEqual(missing, [])


class Defaults(unittest.TestCase):
    def test_one_default_seed_and_engine_everywhere(self):
        # The command line's production without --seed and --engine.
        tracks, _ = cli_tables("--medium", "water", "--energy", "800", "--distance", "400", "-n", "30")
        final = [float(line.split(",")[2]) for line in tracks.splitlines()[1:]]
        self.assertEqual(km.kDefaultSeed, 65539)
        np.testing.assert_array_equal(km.produce("water", 800.0, 400.0, muons=30, max_energy=EMAX)["final_energy"],
                                      final)
        production = km.KavraProduction("water", 800.0, 400.0, muons=30, max_energy=EMAX)
        self.assertEqual(production.seed, 65539)
        np.testing.assert_array_equal(production.run()["final_energy"], final)
        rock = km.KavraMuon.from_preset("standard-rock", EMAX)
        np.testing.assert_array_equal(km.survival(rock, [500.0], distances=[300.0], muons=200)["survival"],
                                      km.survival(rock, [500.0], distances=[300.0], muons=200, seed=65539)["survival"])

    def test_the_figures_draw_the_command_lines_production_by_default(self):
        try:
            import matplotlib
        except ImportError:
            self.skipTest("no matplotlib")
        matplotlib.use("Agg")
        import kavramuon.plot as kp
        tracks, _ = cli_tables("--medium", "water", "--energy", "800", "--distance", "1500", "-n", "300")
        rows = [line.split(",") for line in tracks.splitlines()[1:]]
        survivors = np.array([float(r[2]) for r in rows if r[12] == "1"])
        self.assertTrue(0 < len(survivors) < 300)
        fig = kp.final_energy("water", energy=800.0, distance=1500.0, muons=300, max_energy=EMAX)
        ax = fig.axes[0]
        self.assertEqual(sum(p.get_height() for p in ax.patches), len(survivors))
        self.assertAlmostEqual(ax.lines[0].get_xdata()[0], survivors.mean(), places=9)
        import matplotlib.pyplot as plt
        plt.close(fig)

    def test_plot_survival_takes_energies_as_everywhere_and_its_old_name(self):
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            self.skipTest("no matplotlib")
        import sys
        beam = ["--medium", "water", "-n", "20", "--points", "10"]
        cases = [(["--energies", "30,60"], 0, ""),
                 (["--energy", "30,60"], 0, "kavramuon: --energy is deprecated; use --energies\n"),
                 (["--energy", "30", "--energies", "60"], 2, "given more than once")]
        for options, status, errors in cases:
            with self.subTest(options=options), tempfile.TemporaryDirectory() as tmp:
                figure = os.path.join(tmp, "s.png")
                done = subprocess.run([sys.executable, "-m", "kavramuon.plot", "survival", *beam, *options,
                                       "--output", figure], capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(errors, done.stderr)
                if status == 0:
                    self.assertEqual(done.stderr, errors)
                self.assertEqual(os.path.exists(figure), status == 0)


if __name__ == "__main__":
    unittest.main()
