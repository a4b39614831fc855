// The named operations every calculator of a stochastic process offers
// (KavraBrem, KavraPair, KavraNucl, KavraKnockOn), declared once here and
// listed in each class by these macros; the classes have no common base.
//
// For one element (E total energy in GeV, Z, A):
//   BCoeff(E, Z, A[, vmin, vmax])    energy-loss coefficient, cm2/g
//   dE_dx(E, Z, A[, vmin, vmax])     energy loss E * BCoeff, GeV cm2/g
//   SigmaTot(E, Z, A[, vmin, vmax])  cross section, cm2 per atom (KavraPair's
//                                    takes (E, Z[, vmin, vmax]): it needs no A)
//   Lambda(E, Z, A[, vmin, vmax])    mean free path, g/cm2
// and the same four for a composition (nuclide code -> weight fraction):
//   BCoeff(E, composition[, vmin, vmax]), dE_dx(...), SigmaTot(...), Lambda(...)
// vmin, vmax narrow the fraction v of E handed over; without them the whole
// kinematic range of the process is integrated.
#ifndef KAVRACALCULATOROPERATIONS_H
#define KAVRACALCULATOROPERATIONS_H

#include "KavraUtils.h"

// BCoeff, dE_dx and Lambda of one element, with and without limits.
// QUALIFIER: nothing, or const.
#define KAVRA_ELEMENT_OPERATIONS(QUALIFIER)                                                                            \
   double BCoeff(double E, double Z, double A) QUALIFIER;                                                              \
   double BCoeff(double E, double Z, double A, double vmin, double vmax) QUALIFIER;                                    \
   double dE_dx(double E, double Z, double A) QUALIFIER;                                                               \
   double dE_dx(double E, double Z, double A, double vmin, double vmax) QUALIFIER;                                     \
   double Lambda(double E, double Z, double A) QUALIFIER;                                                              \
   double Lambda(double E, double Z, double A, double vmin, double vmax) QUALIFIER;

// SigmaTot of one element of mass number A, with and without limits.
#define KAVRA_ELEMENT_SIGMATOT(QUALIFIER)                                                                              \
   double SigmaTot(double E, double Z, double A) QUALIFIER;                                                            \
   double SigmaTot(double E, double Z, double A, double vmin, double vmax) QUALIFIER;

// The four operations of a composition, with and without limits. COMPOSITION:
// how the composition is passed (KavraComposition, or const KavraComposition &).
#define KAVRA_COMPOSITION_OPERATIONS(COMPOSITION, QUALIFIER)                                                           \
   double BCoeff(double E, COMPOSITION composition) QUALIFIER;                                                         \
   double BCoeff(double E, COMPOSITION composition, double vmin, double vmax) QUALIFIER;                               \
   double dE_dx(double E, COMPOSITION composition) QUALIFIER;                                                          \
   double dE_dx(double E, COMPOSITION composition, double vmin, double vmax) QUALIFIER;                                \
   double SigmaTot(double E, COMPOSITION composition) QUALIFIER;                                                       \
   double SigmaTot(double E, COMPOSITION composition, double vmin, double vmax) QUALIFIER;                             \
   double Lambda(double E, COMPOSITION composition) QUALIFIER;                                                         \
   double Lambda(double E, COMPOSITION composition, double vmin, double vmax) QUALIFIER;

#endif
