// Vectorised propagation: many muons in one call through the library's
// beam loop, run without the interpreter lock, the results as numpy arrays.
// Each muon is one Propagate call in array order, so a seed gives the same
// tracks as the same calls made one by one.
#include "KavraPyBindings.h"

#include "KavraBatch.h"
#include "KavraPyArgs.h"
#include "KavraPyArrays.h"
#include "KavraPyPropagator.h"

#include <pybind11/numpy.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Longest run without the interpreter lock before pending signals (Ctrl-C)
// are looked at; one high-energy muon through kilometres can take
// milliseconds, so the run is cut by time rather than by count.
constexpr std::chrono::milliseconds kSliceTime(50);

// Numbers as doubles: numpy converts text and booleans to numbers too
// readily, so only integer and floating-point data pass.
Doubles AsDoubles(py::handle value, const char *name)
{
   const std::string expected = std::string(name) + " must be a number or an array of numbers, got ";
   if (value.is_none()) throw py::type_error(expected + "None");
   const py::array array = py::array::ensure(value);
   if (!array)
      throw py::type_error(expected + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
   const char kind = array.dtype().kind();
   if (kind != 'i' && kind != 'u' && kind != 'f') {
      const std::string what =
         PyUnicode_Check(value.ptr()) ? "str" : "an array of " + py::str(array.dtype()).cast<std::string>();
      throw py::type_error(expected + what);
   }
   return Doubles::ensure(array);
}

std::string ShapeText(const py::array &a)
{
   std::string s = "(";
   for (py::ssize_t d = 0; d < a.ndim(); ++d) s += (d ? ", " : "") + std::to_string(a.shape(d));
   return s + (a.ndim() == 1 ? ",)" : ")");
}

struct Vectors3 {
   std::vector<double> xyz; // 3 per row
   bool perMuon = false;
   const double *Row(std::size_t i) const { return xyz.data() + (perMuon ? 3 * i : 0); }
   std::size_t Rows() const { return xyz.size() / 3; }
};

// A (3,) vector shared by all muons or an (n, 3) array of one per muon.
Vectors3 Read3(py::handle value, const char *name, std::size_t n, double dx, double dy, double dz)
{
   Vectors3 out;
   if (value.is_none()) {
      out.xyz = {dx, dy, dz};
      return out;
   }
   Doubles a = AsDoubles(value, name);
   if (a.ndim() == 1 && a.shape(0) == 3) {
      out.xyz.assign(a.data(), a.data() + 3);
   } else if (a.ndim() == 2 && a.shape(1) == 3 && static_cast<std::size_t>(a.shape(0)) == n) {
      out.xyz.assign(a.data(), a.data() + 3 * n);
      out.perMuon = true;
   } else {
      throw py::value_error(std::string(name) + " must have shape (3,) or (" + std::to_string(n) + ", 3), got " +
                            ShapeText(a));
   }
   for (std::size_t k = 0; k < out.xyz.size(); ++k)
      CheckFinite(out.xyz[k], std::string(name) + " row " + std::to_string(k / 3));
   return out;
}

std::vector<double> ReadEnergies(py::handle energy, py::handle n, double emax)
{
   Doubles e = AsDoubles(energy, "energy");
   std::vector<double> out;
   if (e.ndim() == 0) {
      const long long count = n.is_none() ? 1 : CheckedInteger(n, "n", 0, std::numeric_limits<std::int32_t>::max());
      out.assign(static_cast<std::size_t>(count), *e.data());
   } else if (e.ndim() == 1) {
      out.assign(e.data(), e.data() + e.shape(0));
      if (!n.is_none() &&
          CheckedInteger(n, "n", 0, std::numeric_limits<std::int32_t>::max()) != static_cast<long long>(out.size()))
         throw py::value_error("n (" + py::str(n).cast<std::string>() + ") differs from the number of energies (" +
                               std::to_string(out.size()) + "); give n only with a single energy");
   } else {
      throw py::value_error("energy must be a number or a 1-D array, got shape " + ShapeText(e));
   }
   for (std::size_t i = 0; i < out.size(); ++i) {
      const std::string which = "energy[" + std::to_string(i) + "]";
      CheckFinite(out[i], which);
      if (out[i] <= 0)
         throw py::value_error(which + " must be positive, got " + py::repr(py::float_(out[i])).cast<std::string>());
      if (out[i] > emax)
         throw py::value_error(which + " = " + py::repr(py::float_(out[i])).cast<std::string>() +
                               " GeV is above the propagator's emax " + py::repr(py::float_(emax)).cast<std::string>() +
                               " GeV");
   }
   return out;
}

// Thrown by the per-muon callback to end the loop when a signal is pending;
// the Python error it stands for is set in this thread's state.
struct Interrupted {};

py::dict PropagateMany(KavraPyPropagator &self, py::object energy, py::object distanceArg, py::object n,
                       py::object position, py::object direction, bool record)
{
   KavraMuon &probe = self.Use();
   const double distance = CheckedNumber(distanceArg, "distance");
   CheckFinite(distance, "distance");
   if (distance <= 0)
      throw py::value_error("distance must be positive, got " + py::repr(py::float_(distance)).cast<std::string>());
   const std::vector<double> energies = ReadEnergies(energy, n, probe.GetEmax());
   const std::size_t count = energies.size();
   const Vectors3 starts = Read3(position, "position", count, 0, 0, 0);
   const Vectors3 dirs = Read3(direction, "direction", count, 0, 0, 1);
   for (std::size_t r = 0; r < dirs.Rows(); ++r) {
      const double *u = dirs.Row(r);
      CheckUnit(u[0], u[1], u[2], "direction must be a unit vector; row " + std::to_string(r));
   }

   auto startOf = [&](std::uint64_t i) {
      KavraTrack track;
      const double *x = starts.Row(i);
      const double *u = dirs.Row(i);
      track.x = x[0];
      track.y = x[1];
      track.z = x[2];
      track.ux = u[0];
      track.uy = u[1];
      track.uz = u[2];
      track.energy = energies[i];
      return track;
   };
   kavramuon::KavraBatchResult result;
   result.Reserve(count);
   auto sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
   auto each = [&](const kavramuon::KavraMuonOutcome &muon) {
      result.Add(muon);
      const auto now = std::chrono::steady_clock::now();
      if (now < sliceEnd) return;
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) throw Interrupted();
      sliceEnd = now + kSliceTime;
   };
   {
      KavraPyPropagator::BusyGuard busy(self);
      try {
         py::gil_scoped_release release;
         kavramuon::KavraPropagateEach(busy.Muon(), count, startOf, distance, record, each);
      } catch (const Interrupted &) {
         throw py::error_already_set();
      }
   }
   return BatchArrays(result, record);
}

} // namespace

void RegisterPropagateMany(py::class_<KavraPyPropagator> &cls)
{
   cls.def("propagate_many", &PropagateMany, py::arg("energy"), py::arg("distance"), py::kw_only(),
           py::arg("n") = py::none(), py::arg("position") = py::none(), py::arg("direction") = py::none(),
           py::arg("record_losses") = false,
           R"doc(Propagate many muons over distance (m); the results as numpy arrays.

energy: one energy (GeV) for n muons (n=1 if not given), or a 1-D array
with one energy per muon. position: (3,) shared start point or (n, 3), in
m (default the origin). direction: (3,) or (n, 3) unit vectors (default
+z). Every muon starts at time 0 and is one propagate call, in array
order, so a seed gives the same tracks as the same calls one by one.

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
