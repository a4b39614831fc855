"""Knock-on electrons, the precise ionization loss and the physics set from Python."""
import math
import unittest

import kavramuon as km

WATER = km.MediumPreset("water")


class KnockOn(unittest.TestCase):
    def test_restricted_loss_plus_knock_on_loss_is_the_full_loss(self):
        # The split at the cut, with the integral above it by the calculator.
        for radiative in (False, True):
            k = km.KavraKnockOn(radiative)
            for energy in (10.0, 1e4):
                full = k.IonizationLoss(energy, WATER.composition)
                split = (k.RestrictedLoss(energy, WATER.composition, 0.003)
                         + k.dE_dx(energy, WATER.composition, 0.003, 1.0))
                self.assertAlmostEqual(split / full, 1, delta=1e-3)
        self.assertEqual(km.KavraKnockOn().IonizationLoss(10.0, 8, 16), km.KavraIon().ACoeff(10.0, 8, 16))

    def test_spectrum_kinematics_and_compound_constants(self):
        e = 100.0
        vmax = km.KnockOnVMax(e)
        self.assertEqual(km.KnockOnXSecDiff(e, 8, 1.01 * vmax), 0)
        self.assertGreater(km.KnockOnXSecDiff(e, 8, 0.5 * vmax, radiative=True), 0)
        self.assertEqual(km.KnockOnMuonAngle(e, vmax), 0)
        self.assertLess(km.KnockOnMuonAngle(e, 0.9 * vmax), math.atan(km.kElectronMass / km.kMuonMass) * 1.0001)
        constants = WATER.ionization
        self.assertEqual((constants.I, constants.Cbar), (75.0, 3.5017))
        self.assertIsNone(km.MediumPreset("ice").ionization)
        # The PDG water table at T = 100 GeV: 2.792 MeV cm2/g.
        precise = km.KavraKnockOn(True).IonizationLoss(100.105658357, WATER.composition, constants)
        self.assertAlmostEqual(precise / 2.792e-3, 1, delta=0.01)
        with self.assertRaisesRegex(ValueError, "not a positive fraction"):
            km.KavraKnockOn().RestrictedLoss(10.0, WATER.composition, 0.0)


class Physics(unittest.TestCase):
    def test_presets_choices_and_text(self):
        self.assertEqual(str(km.KavraPhysics()), "spec")
        precise = km.KavraPhysics("precise")
        self.assertTrue(precise.knock_on and precise.compound_constants)
        p = km.KavraPhysics("precise, no-knock-on")
        self.assertFalse(p.knock_on)
        self.assertEqual(km.KavraPhysics(str(p)), p)
        self.assertEqual(repr(km.KavraPhysics("knock-on")), "KavraPhysics('knock-on')")
        self.assertIn("compound-constants", km.physics_items())
        with self.assertRaisesRegex(ValueError, 'unknown item "exact"'):
            km.KavraPhysics("exact")


class PhysicsOfPropagators(unittest.TestCase):
    """physics= on what builds tables; the objects given bring their own."""

    def test_every_builder_takes_the_set_and_its_step(self):
        mu = km.KavraMuon.from_preset("water", 1e3, physics="precise")
        self.assertEqual(mu.physics, km.KavraPhysics("precise"))
        self.assertEqual(mu.continuous_model, "integrated")
        self.assertEqual(km.KavraMuon(WATER.composition, WATER.density, 1e3, physics=km.KavraPhysics("knock-on"),
                                      continuous_model="frozen").continuous_model, "frozen")
        self.assertEqual(str(km.KavraMuon.from_preset("water", 1e3).physics), "spec")
        stack = km.KavraLayers([("water", 100.0), ("standard-rock", 100.0)], emax=1e3, physics="precise")
        self.assertEqual((str(stack.physics), stack.continuous_model), ("precise", "integrated"))
        beam = mu.propagate_many(1000.0, 1000.0, n=200, record_losses=True)
        self.assertIn("Ion", set(beam["losses"]["process"]))
        # The same physics gives the same production from a preset or a propagator.
        a = km.produce("water", 100.0, 300.0, n=50, seed=3, physics="precise", emax=1e3)
        b = km.produce(mu, 100.0, 300.0, n=50, seed=3, physics="precise")
        self.assertTrue((a["energy"] == b["energy"]).all())
        self.assertFalse((a["energy"] == km.produce("water", 100.0, 300.0, n=50, seed=3, emax=1e3)["energy"]).all())
        table = km.survival("water", [100.0], distances=[300.0], n=50, seed=3, physics="precise", emax=1e3)
        same = km.survival(mu, [100.0], distances=[300.0], n=50, seed=3)
        self.assertTrue((table["mean"] == same["mean"]).all())

    def test_a_production_keeps_its_set_through_a_pickle(self):
        import pickle
        production = km.KavraProduction("water", 100.0, 300.0, n=30, seed=4, physics="precise", emax=1e3)
        copy = pickle.loads(pickle.dumps(production))
        self.assertTrue((copy.run()["energy"] == production.run()["energy"]).all())

    def test_refusals(self):
        mu = km.KavraMuon.from_preset("water", 1e3, physics="precise")
        for call, error, message in [
            (lambda: km.KavraMuon.from_preset("water", 1e3, physics="exact"), ValueError, 'unknown item "exact"'),
            (lambda: km.KavraMuon.from_preset("water", 1e3, physics=1), TypeError, "physics must be None, a str"),
            (lambda: km.produce(mu, 100.0, 10.0, n=1, seed=1, physics="spec"), ValueError,
             "physics 'spec' is not that of the KavraMuon's tables, 'precise'"),
            (lambda: km.KavraLayers([(mu, 10.0)], physics="spec"), ValueError, "not that of the KavraMuon layers"),
        ]:
            with self.assertRaisesRegex(error, message):
                call()


if __name__ == "__main__":
    unittest.main()
