// Vectorised propagation: many muons in one call through the library's
// beam loop, run without the interpreter lock, the results as numpy arrays.
// Each muon is one Propagate call in array order, so a seed gives the same
// tracks as the same calls made one by one.
#include "KavraPyBindings.h"

#include "KavraBatch.h"
#include "KavraPyArgs.h"
#include "KavraPyArrays.h"
#include "KavraPyBeam.h"
#include "KavraPyPropagator.h"

#include <string>

namespace py = pybind11;

namespace {

py::dict PropagateMany(KavraPyPropagator &self, py::object energy, py::object distanceArg, py::object muons,
                       py::object position, py::object direction, bool record, py::object progress, py::object oldN)
{
   const KavraPyKeyword n = Renamed(muons, "muons", oldN, "n");
   KavraMuon &probe = self.Use();
   const double distance = CheckedNumber(distanceArg, "distance");
   CheckFinite(distance, "distance");
   if (distance <= 0)
      throw py::value_error("distance must be positive, got " + py::repr(py::float_(distance)).cast<std::string>());
   const KavraPyStarts starts =
      ReadStarts(energy, n.value, position, direction, probe.GetEmax(), "the propagator's emax", n.name);
   const KavraPyProgress bar(progress);
   kavramuon::KavraBatchResult result;
   {
      KavraPyPropagator::BusyGuard busy(self);
      result = RunStarts(kavramuon::KavraTarget(busy.Muon(), distance), starts, record, bar);
   }
   return BatchArrays(result, record);
}

} // namespace

void RegisterPropagateMany(py::class_<KavraPyPropagator> &cls)
{
   cls.def("propagate_many", &PropagateMany, py::arg("energy"), py::arg("distance"), py::kw_only(),
           py::arg("muons") = py::none(), py::arg("position") = py::none(), py::arg("direction") = py::none(),
           py::arg("record_losses") = false, py::arg("progress") = py::none(), py::arg("n") = py::none(),
           R"doc(Propagate many muons over distance (m); the results as numpy arrays.

energy: one energy (GeV) for `muons` muons (1 if not given), or a 1-D
array with one energy per muon (then muons, if given, must match). position: (3,) shared start point or (n, 3), in
m (default the origin). direction: (3,) or (n, 3) unit vectors (default
+z). Every muon starts at time 0 and is one propagate call, in array
order, so a seed gives the same tracks as the same calls one by one.
progress: None, True for a progress bar on standard error (tqdm's when it
can be imported, a plain line otherwise) or a callable
progress(muons_done, muons_total), called a few times a second and at the
end.

Returns a KavraTracks, a dict of 1-D numpy columns named as the command
line's tracks (pandas.DataFrame(result) or kavramuon.to_dataframe take
it as it is): "index" (into the inputs), "start_energy" and
"final_energy" (GeV), "x", "y", "z" (m), "ux", "uy", "uz", "time" (ns),
"range" (m, start to end), "path_length" (m), "survived" (bool). With
record_losses=True also "losses", a KavraLosses over all interactions:
"index" (of the muon), "process", "x", "y", "z", "time", "energy" (before
the interaction), "lost" and "pdg". The old names "energy", "tot_path",
"position" and "direction" ((n, 3)) and the losses' "muon" still work,
with a DeprecationWarning. The propagator's own recording setting
is restored afterwards.

Raises ValueError for a distance that is not positive, an energy that is
not positive or above emax, non-finite values, a direction whose length
differs from 1 by more than 1e-6, wrong shapes or a negative n, and
TypeError for arguments that are not numbers (text and booleans
included). The loop runs without the interpreter lock; Ctrl-C
interrupts it. n= is the old name of muons= (DeprecationWarning).)doc");
}
