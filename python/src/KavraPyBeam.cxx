#include "KavraPyBeam.h"

#include "KavraPyArgs.h"

#include <pybind11/numpy.h>

#include <chrono>
#include <limits>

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

std::vector<double> ReadEnergies(py::handle energy, py::handle n, double emax, const std::string &emaxName,
                                 const char *countName)
{
   Doubles e = AsDoubles(energy, "energy");
   std::vector<double> out;
   if (e.ndim() == 0) {
      const long long count =
         n.is_none() ? 1 : CheckedInteger(n, countName, 0, std::numeric_limits<std::int32_t>::max());
      out.assign(static_cast<std::size_t>(count), *e.data());
   } else if (e.ndim() == 1) {
      out.assign(e.data(), e.data() + e.shape(0));
      if (!n.is_none() && CheckedInteger(n, countName, 0, std::numeric_limits<std::int32_t>::max()) !=
                             static_cast<long long>(out.size()))
         throw py::value_error(std::string(countName) + " (" + py::str(n).cast<std::string>() +
                               ") differs from the number of energies (" + std::to_string(out.size()) + "); give " +
                               countName + " only with a single energy");
   } else {
      throw py::value_error("energy must be a number or a 1-D array, got shape " + ShapeText(e));
   }
   for (std::size_t i = 0; i < out.size(); ++i) {
      const std::string which = "energy[" + std::to_string(i) + "]";
      CheckFinite(out[i], which);
      if (out[i] <= 0)
         throw py::value_error(which + " must be positive, got " + py::repr(py::float_(out[i])).cast<std::string>());
      if (out[i] > emax)
         throw py::value_error(which + " = " + py::repr(py::float_(out[i])).cast<std::string>() + " GeV is above " +
                               emaxName + " " + py::repr(py::float_(emax)).cast<std::string>() + " GeV");
   }
   return out;
}

// Thrown by the per-muon callback to end the loop when a signal is pending;
// the Python error it stands for is set in this thread's state.
struct Interrupted {};

} // namespace

KavraPyVectors ReadVectors(py::handle value, const char *name, std::size_t n, bool perMuonAllowed, double dx, double dy,
                           double dz)
{
   KavraPyVectors out;
   if (value.is_none()) {
      out.xyz = {dx, dy, dz};
      return out;
   }
   Doubles a = AsDoubles(value, name);
   if (a.ndim() == 1 && a.shape(0) == 3) {
      out.xyz.assign(a.data(), a.data() + 3);
   } else if (perMuonAllowed && a.ndim() == 2 && a.shape(1) == 3 && static_cast<std::size_t>(a.shape(0)) == n) {
      out.xyz.assign(a.data(), a.data() + 3 * n);
      out.perMuon = true;
   } else {
      throw py::value_error(std::string(name) + " must have shape (3,)" +
                            (perMuonAllowed ? " or (" + std::to_string(n) + ", 3)" : std::string()) + ", got " +
                            ShapeText(a));
   }
   for (std::size_t k = 0; k < out.xyz.size(); ++k)
      CheckFinite(out.xyz[k], std::string(name) + " row " + std::to_string(k / 3));
   return out;
}

std::vector<double> ReadNumbers(py::handle value, const char *name)
{
   Doubles a = AsDoubles(value, name);
   if (a.ndim() > 1)
      throw py::value_error(std::string(name) + " must be a number or a 1-D array, got shape " + ShapeText(a));
   return std::vector<double>(a.data(), a.data() + a.size());
}

KavraTrack KavraPyStarts::operator()(std::uint64_t i) const
{
   KavraTrack track;
   const double *x = positions.Row(i);
   const double *u = directions.Row(i);
   track.x = x[0];
   track.y = x[1];
   track.z = x[2];
   track.ux = u[0];
   track.uy = u[1];
   track.uz = u[2];
   track.energy = energies[i];
   return track;
}

KavraPyStarts ReadStarts(py::handle energy, py::handle n, py::handle position, py::handle direction, double emax,
                         const std::string &emaxName, const char *countName)
{
   KavraPyStarts starts;
   starts.energies = ReadEnergies(energy, n, emax, emaxName, countName);
   const std::size_t count = starts.Size();
   starts.positions = ReadVectors(position, "position", count, true, 0, 0, 0);
   starts.directions = ReadVectors(direction, "direction", count, true, 0, 0, 1);
   for (std::size_t r = 0; r < starts.directions.Rows(); ++r) {
      const double *u = starts.directions.Row(r);
      CheckUnit(u[0], u[1], u[2], "direction must be a unit vector; row " + std::to_string(r));
   }
   return starts;
}

kavramuon::KavraBatchResult RunStarts(kavramuon::KavraTarget target, const KavraPyStarts &starts, bool record,
                                      const KavraPyProgress &progress)
{
   kavramuon::KavraBatchResult result;
   result.Reserve(starts.Size());
   const std::uint64_t total = starts.Size();
   std::uint64_t done = 0;
   auto sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
   auto each = [&](const kavramuon::KavraMuonOutcome &muon) {
      result.Add(muon);
      ++done;
      const auto now = std::chrono::steady_clock::now();
      if (now < sliceEnd) return;
      py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) throw Interrupted();
      // An exception of the progress callable ends the loop and is raised.
      progress(done, total);
      sliceEnd = now + kSliceTime;
   };
   try {
      py::gil_scoped_release release;
      kavramuon::KavraPropagateEach(target, starts.Size(), std::cref(starts), record, each);
   } catch (const Interrupted &) {
      throw py::error_already_set();
   }
   progress(total, total);
   return result;
}
