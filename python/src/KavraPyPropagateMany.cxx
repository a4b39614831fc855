// Vectorised propagation: many muons in one call, the loop in C++ without
// the interpreter lock, the results as numpy arrays. Each muon is one
// Propagate call in array order, so a seed gives the same tracks as the
// same calls made one by one.
#include "KavraPyBindings.h"

#include "KavraPyArgs.h"
#include "KavraPyArrays.h"
#include "KavraPyPropagator.h"
#include "KavraUtils.h"

#include <pybind11/numpy.h>

#include <chrono>
#include <cmath>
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
// Tolerated deviation of a direction's length from 1.
constexpr double kUnitTolerance = 1e-6;

Doubles AsDoubles(py::handle value, const char *name)
{
   Doubles array = Doubles::ensure(value);
   if (!array) throw py::type_error(std::string(name) + " must be a number or an array of numbers");
   return array;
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

void CheckUnit(const Vectors3 &dirs)
{
   for (std::size_t r = 0; r < dirs.xyz.size() / 3; ++r) {
      const double *u = dirs.xyz.data() + 3 * r;
      const double norm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      if (std::fabs(norm - 1) > kUnitTolerance)
         throw py::value_error("direction must be a unit vector; row " + std::to_string(r) + " has length " +
                               py::repr(py::float_(norm)).cast<std::string>());
   }
}

std::vector<double> ReadEnergies(py::handle energy, py::handle n, double emax)
{
   if (energy.is_none()) throw py::type_error("energy must be a number or a 1-D array of numbers, got None");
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

// Restores the propagator's own recording setting when the call ends.
class RecordingScope {
public:
   RecordingScope(KavraMuon &muon, bool record) : fMuon(muon), fWas(muon.GetRecordLosses())
   {
      fMuon.SetRecordLosses(record);
   }
   ~RecordingScope() { fMuon.SetRecordLosses(fWas); }
   RecordingScope(const RecordingScope &) = delete;
   RecordingScope &operator=(const RecordingScope &) = delete;

private:
   KavraMuon &fMuon;
   bool fWas;
};

struct Results {
   std::vector<KavraTrack> tracks;
   std::vector<double> range;
   std::vector<double> totPath;
   std::vector<std::uint8_t> survived;
   std::vector<KavraStochasticLoss> losses;
   std::vector<std::int64_t> lossMuon;
};

py::dict ToArrays(const Results &r, bool record)
{
   const auto n = static_cast<py::ssize_t>(r.tracks.size());
   py::array_t<double> energy(n), time(n), range(n, r.range.data()), totPath(n, r.totPath.data());
   py::array_t<double> position({n, py::ssize_t(3)}), direction({n, py::ssize_t(3)});
   py::array_t<bool> survived(n);
   auto e = energy.mutable_unchecked<1>();
   auto t = time.mutable_unchecked<1>();
   auto p = position.mutable_unchecked<2>();
   auto u = direction.mutable_unchecked<2>();
   auto s = survived.mutable_unchecked<1>();
   for (py::ssize_t i = 0; i < n; ++i) {
      const KavraTrack &k = r.tracks[static_cast<std::size_t>(i)];
      e(i) = k.energy;
      t(i) = k.time;
      p(i, 0) = k.x;
      p(i, 1) = k.y;
      p(i, 2) = k.z;
      u(i, 0) = k.ux;
      u(i, 1) = k.uy;
      u(i, 2) = k.uz;
      s(i) = r.survived[static_cast<std::size_t>(i)] != 0;
   }
   py::dict out;
   out["energy"] = energy;
   out["position"] = position;
   out["direction"] = direction;
   out["time"] = time;
   out["range"] = range;
   out["tot_path"] = totPath;
   out["survived"] = survived;
   if (record) out["losses"] = LossArrays(r.losses, &r.lossMuon);
   return out;
}

py::dict PropagateMany(KavraPyPropagator &self, py::object energy, double distance, py::object n, py::object position,
                       py::object direction, bool record)
{
   KavraMuon &probe = self.Use();
   CheckFinite(distance, "distance");
   if (distance <= 0)
      throw py::value_error("distance must be positive, got " + py::repr(py::float_(distance)).cast<std::string>());
   const std::vector<double> energies = ReadEnergies(energy, n, probe.GetEmax());
   const std::size_t count = energies.size();
   const Vectors3 starts = Read3(position, "position", count, 0, 0, 0);
   const Vectors3 dirs = Read3(direction, "direction", count, 0, 0, 1);
   CheckUnit(dirs);

   std::vector<KavraTrack> inputs(count);
   for (std::size_t i = 0; i < count; ++i) {
      const double *x = starts.Row(i);
      const double *u = dirs.Row(i);
      inputs[i].x = x[0];
      inputs[i].y = x[1];
      inputs[i].z = x[2];
      inputs[i].ux = u[0];
      inputs[i].uy = u[1];
      inputs[i].uz = u[2];
      inputs[i].energy = energies[i];
   }

   Results r;
   r.tracks.resize(count);
   r.range.resize(count);
   r.totPath.resize(count);
   r.survived.resize(count);
   {
      KavraPyPropagator::BusyGuard busy(self);
      KavraMuon &muon = busy.Muon();
      RecordingScope recording(muon, record);
      std::size_t i = 0;
      while (i < count) {
         {
            py::gil_scoped_release release;
            const auto sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
            for (; i < count && std::chrono::steady_clock::now() < sliceEnd; ++i) {
               r.survived[i] = muon.Propagate(inputs[i], distance);
               r.tracks[i] = muon.GetKavraTrack();
               r.range[i] = muon.GetRange();
               r.totPath[i] = muon.GetTotPath();
               if (record) {
                  for (const KavraStochasticLoss &l : muon.GetStochasticLosses()) {
                     r.losses.push_back(l);
                     r.lossMuon.push_back(static_cast<std::int64_t>(i));
                  }
               }
            }
         }
         if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      }
   }
   return ToArrays(r, record);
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
not positive or above emax, non-finite values, wrong shapes or a negative
n, and TypeError for arguments that are not numbers. The loop runs
without the interpreter lock; Ctrl-C interrupts it.)doc");
}
