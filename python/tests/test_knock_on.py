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


if __name__ == "__main__":
    unittest.main()
