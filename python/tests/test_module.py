"""The module's own surface: records, presets, constants, argument conversion, docstrings."""
import copy
import importlib.util
import inspect
import os
import pickle
import subprocess
import sys
import unittest

import kavramuon as km


class Records(unittest.TestCase):
    def test_track_defaults_and_fields(self):
        t = km.KavraTrack()
        self.assertEqual((t.x, t.y, t.z, t.ux, t.uy, t.uz, t.energy, t.time, t.aux, t.label1, t.label2),
                         (0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0))
        t = km.KavraTrack(x=1.5, uz=-1.0, energy=10.0, label1=-(2**31), label2=2**31 - 1)
        self.assertEqual((t.x, t.uz, t.energy, t.label1, t.label2), (1.5, -1.0, 10.0, -(2**31), 2**31 - 1))
        with self.assertRaises(TypeError):
            km.KavraTrack(label1=2**31)  # labels are 32-bit
        with self.assertRaises(TypeError):
            km.KavraTrack(1.0)  # fields are keywords only

    def test_track_round_trips(self):
        t = km.KavraTrack(x=0.1, y=-2e-17, z=3.0, ux=0.6, uz=0.8, energy=1e3 / 3, time=7.25, aux=-1.0,
                          label1=5, label2=-6)
        self.assertEqual(eval(repr(t), {"KavraTrack": km.KavraTrack}), t)
        self.assertEqual(pickle.loads(pickle.dumps(t)), t)
        c = copy.copy(t)
        c.energy = 1.0
        self.assertNotEqual(c, t)
        self.assertEqual(copy.deepcopy(t), t)


class Surface(unittest.TestCase):
    def test_presets(self):
        self.assertEqual(set(km.MediumPresetNames()), {"water", "ice", "standard-rock", "sea-water", "air", "salt",
                                                        "concrete", "iron", "copper", "lead"})
        ice = km.MediumPreset("ice")
        self.assertEqual((ice.name, ice.density), ("ice", 0.917))
        self.assertTrue(ice.description)
        mu = km.KavraMuon.from_preset("ice", 1e4)
        self.assertEqual((mu.composition, mu.density, mu.emax), (ice.composition, 0.917, 1e4))

    def test_constants_and_codes(self):
        self.assertEqual(km.kMuonMass, 0.105658357)
        self.assertEqual(km.kPi, 3.1415927)
        self.assertEqual(km.kMuonMass2, 0.105658357**2)
        self.assertEqual((km.PdgToZ(1000080160), km.PdgToA(1000080160)), (8, 16))
        self.assertEqual((km.PdgToZ(1000822080), km.PdgToA(1000822080)), (82, 208))

    def test_integers_are_accepted_for_floats(self):
        brem = km.KavraBrem(2)
        self.assertEqual(brem.BCoeff(1000, 8, 16), brem.BCoeff(1000.0, 8.0, 16.0))
        self.assertEqual(km.KavraPair().SigmaTot(1000, 8), km.KavraPair().SigmaTot(1000.0, 8.0))
        self.assertEqual(km.KavraIon().dE_dx(10, {1000080160: 1}), km.KavraIon().dE_dx(10.0, 8.0, 16.0))

    def test_integrands_are_the_differential_cross_sections(self):
        self.assertEqual(km.KavraBremXSec(1e3, 8.0, 16.0, 2)(0.1), km.BremXSecDiff(1e3, 8.0, 16.0, 0.1, 2))
        self.assertEqual(km.KavraBremBCoeff(1e3, 8.0, 16.0, 1)(0.1), 0.1 * km.BremXSecDiff(1e3, 8.0, 16.0, 0.1, 1))
        self.assertEqual(km.KavraNuclXSec(1e3, 16.0)(0.2), km.NuclXSecDiff(1e3, 16.0, 0.2))
        self.assertEqual(km.KavraPairXSecV(1e3, 8.0, 0.01)(0.5), km.PairXSecDiff(1e3, 8.0, 0.01, 0.5))
        self.assertEqual(km.KavraPairXSec2Dim(1e3, 8.0)(0.01, 0.5), km.PairXSecDiff(1e3, 8.0, 0.01, 0.5))

    def test_package_around_the_compiled_part(self):
        self.assertEqual(km.__version__, os.environ["KAVRAMUON_VERSION"])
        self.assertEqual(km._core.__version__, km.__version__)
        public = {name for name in vars(km._core) if not name.startswith("_")}
        self.assertEqual(public, set(km.__all__))
        for name in public:
            self.assertIs(getattr(km, name), getattr(km._core, name), name)
        # Classes are the package's: reprs, signatures and pickles name kavramuon.X.
        for cls in (km.KavraTrack, km.KavraMuon, km.KavraMedium, km.KavraRandomEngine, km.KavraPair):
            self.assertEqual(cls.__module__, "kavramuon", cls)
        self.assertIn("kavramuon.KavraTrack", km.KavraMuon.propagate.__doc__)
        self.assertTrue(os.path.samefile(os.path.dirname(km._core.__file__), os.path.dirname(km.__file__)))
        self.assertEqual(km.plot.FIGURES["eloss"], km.plot.eloss)  # imported on first use

    def test_submodules_on_first_use(self):
        # In a fresh interpreter, where neither was imported explicitly:
        # each attribute is its own module, imported only when asked for.
        have_dask = importlib.util.find_spec("distributed") is not None
        code = ("import sys, kavramuon as km\n"
                "assert 'kavramuon.plot' not in sys.modules and 'kavramuon.distributed' not in sys.modules\n"
                "print(km.plot.__name__)\n"
                + ("print(km.distributed.__name__, km.distributed.produce.__module__)\n" if have_dask else "")
                + "try:\n    km.nothing\nexcept AttributeError as e:\n    print(e)\n")
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
        expected = ["kavramuon.plot"]
        if have_dask:
            expected.append("kavramuon.distributed kavramuon.distributed")
        expected.append("module 'kavramuon' has no attribute 'nothing'")
        self.assertEqual(out.splitlines(), expected)

    def test_text_forms_are_the_command_lines(self):
        # The library's own readers of what the command line (and the figure
        # shell) take as text.
        water = km.parse_composition("1000010010:0.5,1000080160:0.505")
        self.assertAlmostEqual(sum(water.values()), 1.0, places=15)
        self.assertAlmostEqual(water[1000010010], 0.5 / 1.005, places=15)
        medium, thickness = km.parse_layer("standard-rock:1e3")
        self.assertEqual((medium.name, medium.density, thickness), ("standard-rock", 2.65, 1000.0))
        custom, thickness = km.parse_layer("1000110220:1@2.65:40")
        self.assertEqual((custom.composition, custom.density, thickness), ({1000110220: 1.0}, 2.65, 40.0))
        self.assertEqual(km.KavraLayers([km.parse_layer("water:200")], emax=1e3).thicknesses, [200.0])
        self.assertEqual(list(km.parse_grid("10:1000:3")), list(km.log_grid(10.0, 1000.0, 3)))
        self.assertEqual(list(km.parse_grid("lin:0:3000:4")), [0.0, 1000.0, 2000.0, 3000.0])
        self.assertEqual(list(km.parse_grid("2100")), [2100.0])
        self.assertTrue(km.seed_fits(2**31 - 1, km.KavraRandomEngine.kBasic))
        self.assertFalse(km.seed_fits(2**31, km.KavraRandomEngine.kBasic))
        self.assertTrue(km.seed_fits(2**64 - 1, km.KavraRandomEngine.kMersenne64))
        for parse, text, message in [(km.parse_composition, "1000010010=1", "'1000010010=1' is not CODE:FRACTION"),
                                     (km.parse_layer, "water", "'water' is not PRESET:THICKNESS"),
                                     (km.parse_layer, "water:-5", "must be positive, not -5"),
                                     (km.parse_grid, "1e2:1e6", "'1e2:1e6' is not MIN:MAX:COUNT"),
                                     (km.parse_grid, "1e3:1e2:5", "lower bound must lie below the upper one"),
                                     (km.parse_grid, "lin:0:1", "'lin:0:1' is not lin:MIN:MAX:COUNT"),
                                     (km.parse_grid, "2100m", "'2100m' is neither a finite number")]:
            with self.subTest(text=text):
                with self.assertRaisesRegex(ValueError, message):
                    parse(text)

    def test_continuous_model(self):
        water = km.MediumPreset("water")
        mu = km.KavraMuon(water.composition, water.density, 1e3)
        self.assertEqual(mu.continuous_model, "frozen")
        mu.continuous_model = "integrated"
        self.assertEqual(mu.continuous_model, "integrated")
        built = km.KavraMuon(water.composition, water.density, 1e3, continuous_model="integrated")
        self.assertEqual(built.continuous_model, "integrated")
        self.assertEqual(km.KavraMuon.from_preset("ice", 1e3, continuous_model="integrated").continuous_model,
                         "integrated")

    def test_everything_public_has_a_docstring(self):
        missing = []
        for name, obj in vars(km).items():
            if name.startswith("_") or name.startswith("k") or isinstance(obj, (int, float)):
                continue
            if not (obj.__doc__ or "").strip():
                missing.append(name)
            if inspect.isclass(obj):
                for attr, member in vars(obj).items():
                    enum_field = hasattr(obj, "__members__") and attr in ("name", "value")
                    if attr.startswith("_") or enum_field or not (callable(member) or isinstance(member, property)):
                        continue
                    if not (member.__doc__ or "").strip():
                        missing.append(f"{name}.{attr}")
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
