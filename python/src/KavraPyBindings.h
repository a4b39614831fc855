// Registration of the parts of the Python module, one source file each.
#ifndef KAVRAPYBINDINGS_H
#define KAVRAPYBINDINGS_H

#include <pybind11/pybind11.h>

class KavraPyPropagator;

// KavraTrack, KavraStochasticLoss, StochasOut, SterCoeff, KavraRandomEngine.
void RegisterRecords(pybind11::module_ &m);
// The library's messages to the logging module's logger "kavramuon".
void RouteLibraryMessages(pybind11::module_ &m);
// Physical constants and the nuclide-code decoders.
void RegisterConstants(pybind11::module_ &m);
// KavraIon, KavraBrem, KavraPair, KavraNucl and the free cross sections.
void RegisterCalculators(pybind11::module_ &m);
// The integrand objects behind the calculators' integrals.
void RegisterIntegrands(pybind11::module_ &m);
// KavraIonConstants, KavraKnockOn with the knock-on free functions, and
// KavraPhysics (before RegisterMedia).
void RegisterKnockOn(pybind11::module_ &m);
// KavraMedium, the preset look-ups and the medium checks.
void RegisterMedia(pybind11::module_ &m);
// KavraMuon: construction, single-track propagation, seeds, tables.
void RegisterPropagator(pybind11::module_ &m);
// KavraMuon.propagate_many, the vectorised entry point.
void RegisterPropagateMany(pybind11::class_<KavraPyPropagator> &cls);
// KavraLayers: stacks of layers (after RegisterPropagator).
void RegisterLayers(pybind11::module_ &m);
// KavraSpectrum, KavraProduction and produce (after RegisterLayers).
void RegisterProduction(pybind11::module_ &m);
// survival and log_grid.
void RegisterSurvival(pybind11::module_ &m);
// The submodule _flux behind kavramuon.flux: muons underground.
void RegisterFlux(pybind11::module_ &m);
// Signatures for inspect.signature on every function and method (last).
void RegisterSignatures(pybind11::module_ &m);

#endif
