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

py::dict PropagateMany(KavraPyPropagator &self, py::object energy, py::object distanceArg, py::object n,
                       py::object position, py::object direction, bool record, py::object progress)
{
   KavraMuon &probe = self.Use();
   const double distance = CheckedNumber(distanceArg, "distance");
   CheckFinite(distance, "distance");
   if (distance <= 0)
      throw py::value_error("distance must be positive, got " + py::repr(py::float_(distance)).cast<std::string>());
   const KavraPyStarts starts = ReadStarts(energy, n, position, direction, probe.GetEmax(), "the propagator's emax");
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
           py::arg("n") = py::none(), py::arg("position") = py::none(), py::arg("direction") = py::none(),
           py::arg("record_losses") = false, py::arg("progress") = py::none(),
           R"doc(Propagate many muons over distance (m); the results as numpy arrays.

energy: one energy (GeV) for n muons (n=1 if not given), or a 1-D array
with one energy per muon. position: (3,) shared start point or (n, 3), in
m (default the origin). direction: (3,) or (n, 3) unit vectors (default
+z). Every muon starts at time 0 and is one propagate call, in array
order, so a seed gives the same tracks as the same calls one by one.
progress: None, True for a progress bar on standard error (tqdm's when it
can be imported, a plain line otherwise) or a callable
progress(muons_done, muons_total), called a few times a second and at the
end.

Returns a dict: "energy" (n,) GeV, "position" (n, 3) m, "direction"
(n, 3), "time" (n,) ns, "range" (n,) m (start to end), "tot_path" (n,) m
(path length), "survived" (n,) bool. With record_losses=True also
"losses", a dict of arrays over all interactions: "muon" (index into
the inputs), "process", "position" (k, 3), "time", "energy" (before the
interaction), "lost" and "pdg". The propagator's own recording setting
is restored afterwards.

Raises ValueError for a distance that is not positive, an energy that is
not positive or above emax, non-finite values, a direction whose length
differs from 1 by more than 1e-6, wrong shapes or a negative n, and
TypeError for arguments that are not numbers (text and booleans
included). The loop runs without the interpreter lock; Ctrl-C
interrupts it.)doc");
}
