// Entry point of the compiled part kavramuon._core; the package kavramuon
// re-exports everything it defines.
#include "KavraPyBindings.h"

#include "KavraVersion.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m)
{
   m.doc() = R"doc(Propagation of high-energy muons through matter: a medium, or layers of media.

A KavraMuon propagator is built once per medium from its composition
(nuclide code 10LZZZAAAI -> mass fraction) and density (g/cm3); building it
tabulates all cross sections, so keep it and reuse it. Energies are total
energies in GeV, lengths in m, times in ns.

    import kavramuon as km
    water = km.MediumPreset("water")
    mu = km.KavraMuon(water.composition, water.density, 1e5)
    alive = mu.propagate(km.KavraTrack(energy=1000.0), 1000.0)
    r = mu.propagate_many(1000.0, 1000.0, muons=1000)   # dict of numpy arrays

Layers of media, productions on all cores and survival tables:

    stack = km.KavraLayers([("water", 200.0), ("standard-rock", 1000.0)])
    r = stack.propagate_many(1000.0, muons=1000)          # with r["layer"]
    r = km.produce("water", 1000.0, 1000.0, muons=10**6, seed=1)
    t = km.survival("standard-rock", km.log_grid(1e2, 1e6, 21),
                    distances=km.log_grid(1e2, 1e4, 21), muons=10**4, seed=1)

A production (produce, KavraProduction) cuts its muons into blocks, each
drawing from its own streams seeded from (seed, block): the result is the
same on one thread, on all cores or on a Dask cluster
(kavramuon.distributed.produce).

Composition weights are mass fractions, used as given (not rescaled to
sum 1); atom counts in their place are the common mistake.

The calculators (KavraIon, KavraBrem, KavraPair, KavraNucl) and the free
cross-section functions keep their C++ names and work per unit mass
thickness: cm2/g, g/cm2, GeV cm2/g, cross sections in cm2 per atom.
Invalid media raise ValueError; the propagator serves one thread at a time.
The library's messages go to the logging module's logger "kavramuon"
(its warnings show on standard error unless logging is set up otherwise).
Muons underground (the flux, spectra and angles at depth, sampled muons):
kavramuon.flux. Figures: kavramuon.plot (matplotlib).)doc";
   m.attr("__version__") = KAVRAMUON_VERSION;

   // The classes belong to the package: their reprs, signatures and pickles
   // name kavramuon.KavraTrack, not the compiled part. pybind11 takes a new
   // class's module from the scope's __module__ while it is there.
   m.attr("__module__") = "kavramuon";
   RouteLibraryMessages(m);
   RegisterConstants(m);
   RegisterRecords(m);
   RegisterCalculators(m);
   RegisterIntegrands(m);
   RegisterKnockOn(m);
   RegisterMedia(m);
   RegisterPropagator(m);
   RegisterLayers(m);
   RegisterProduction(m);
   RegisterSurvival(m);
   RegisterFlux(m);
   RegisterSignatures(m);
   py::delattr(m, "__module__");
}
