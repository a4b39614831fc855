#include "KavraPyArgs.h"

#include "KavraCpus.h"
#include "KavraMedia.h"

#include <climits>
#include <cmath>

namespace py = pybind11;

namespace {

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

std::string Repr(double value) { return py::repr(py::float_(value)); }

} // namespace

long long CheckedInteger(py::handle value, const char *name, long long lo, long long hi)
{
   // Anything with __index__ (Python and numpy integers), but not bool.
   if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
      throw py::type_error(std::string(name) + " must be an integer, got " + TypeName(value));
   const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
   if (!index) throw py::error_already_set();
   int overflow = 0;
   const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
   if (overflow != 0 || v < lo || v > hi)
      throw py::value_error(std::string(name) + " must be in [" + std::to_string(lo) + ", " + std::to_string(hi) +
                            "], got " + py::str(value).cast<std::string>());
   return v;
}

long long CheckedCount(py::handle value, const char *name, long long lo, long long hi)
{
   const py::module_ numpy = py::module_::import("numpy");
   if (!PyFloat_Check(value.ptr()) && !py::isinstance(value, numpy.attr("floating")))
      return CheckedInteger(value, name, lo, hi);
   const double number = PyFloat_AsDouble(value.ptr());
   if (!std::isfinite(number) || number != std::floor(number))
      throw py::type_error(std::string(name) + " must be an integer, got float " + Repr(number) +
                           " (a float is taken when it is a whole number, as 1e6)");
   // 2**63 and above do not fit a long long.
   if (!(number >= static_cast<double>(lo) && number < 9223372036854775808.0 && static_cast<long long>(number) <= hi))
      throw py::value_error(std::string(name) + " must be in [" + std::to_string(lo) + ", " + std::to_string(hi) +
                            "], got " + Repr(number));
   return static_cast<long long>(number);
}

void CheckAboveMuonMass(double energy, const std::string &name)
{
   if (!(energy > kavramuon::kMuonMass))
      throw py::value_error(name + " must be above the muon mass (" + Repr(kavramuon::kMuonMass) + " GeV), not " +
                            Repr(energy));
}

void CheckMassFractions(const std::map<int, double> &composition, const std::string &what)
{
   try {
      kavramuon::CheckMassFractions(composition);
   } catch (const std::invalid_argument &error) {
      throw py::value_error(what + ": " + error.what());
   }
}

void WarnUnlikelyDensity(double density, const std::string &what)
{
   const std::string warning = kavramuon::DensityWarning(density);
   if (!warning.empty() &&
       PyErr_WarnEx(PyExc_UserWarning, ((what.empty() ? "" : what + ": ") + warning).c_str(), 1) != 0)
      throw py::error_already_set();
}

std::uint64_t CheckedUnsigned64(py::handle value, const char *name)
{
   if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
      throw py::type_error(std::string(name) + " must be an integer, got " + TypeName(value));
   const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
   if (!index) throw py::error_already_set();
   const unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
   if (PyErr_Occurred()) {
      PyErr_Clear();
      throw py::value_error(std::string(name) + " must be in [0, 18446744073709551615], got " +
                            py::str(value).cast<std::string>());
   }
   return v;
}

double CheckedNumber(py::handle value, const std::string &name)
{
   // float() reads text and booleans as numbers; an argument does not.
   const py::module_ numpy = py::module_::import("numpy");
   const bool text = PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr());
   const bool boolean = PyBool_Check(value.ptr()) || py::isinstance(value, numpy.attr("bool_"));
   if (text || boolean || !PyNumber_Check(value.ptr()))
      throw py::type_error(name + " must be a number, got " + TypeName(value));
   const auto number = py::reinterpret_steal<py::object>(PyNumber_Float(value.ptr()));
   if (!number) {
      PyErr_Clear();
      throw py::type_error(name + " must be a number, got " + TypeName(value));
   }
   return PyFloat_AsDouble(number.ptr());
}

void CheckFinite(double value, const std::string &name)
{
   if (!std::isfinite(value)) throw py::value_error(name + " must be finite, got " + Repr(value));
}

void CheckUnit(double ux, double uy, double uz, const std::string &what)
{
   const double norm = std::sqrt(ux * ux + uy * uy + uz * uz);
   if (!(std::fabs(norm - 1) <= kUnitTolerance)) throw py::value_error(what + " has length " + Repr(norm));
}

unsigned int CheckedSeed(py::handle seed, KavraRandomEngine engine)
{
   const auto value = static_cast<unsigned int>(CheckedInteger(seed, "seed", 0, UINT_MAX));
   CheckSeedFits(value, engine);
   return value;
}

void CheckSeedFits(unsigned int seed, KavraRandomEngine engine)
{
   if (!kavramuon::KavraSeedFits(seed, engine))
      throw py::value_error("seed " + std::to_string(seed) +
                            " is at or above 2**31: the basic generator keeps 31 bits of state, so seeds s and "
                            "s + 2**31 give the same sequence; use a seed below 2**31 or "
                            "KavraRandomEngine.kMersenne64");
}

KavraContinuousModel ModelFromName(py::handle name)
{
   if (!PyUnicode_Check(name.ptr()))
      throw py::type_error("continuous_model must be a str, got " +
                           py::str(py::type::handle_of(name).attr("__name__")).cast<std::string>());
   const std::string text = name.cast<std::string>();
   if (text == "frozen") return KavraContinuousModel::kFrozen;
   if (text == "integrated") return KavraContinuousModel::kIntegrated;
   throw py::value_error("continuous_model must be 'frozen' or 'integrated', got " +
                         py::repr(name).cast<std::string>());
}

const char *ModelName(KavraContinuousModel model)
{
   return model == KavraContinuousModel::kIntegrated ? "integrated" : "frozen";
}

void CheckTrack(const KavraTrack &t)
{
   CheckFinite(t.x, "track.x");
   CheckFinite(t.y, "track.y");
   CheckFinite(t.z, "track.z");
   CheckFinite(t.ux, "track.ux");
   CheckFinite(t.uy, "track.uy");
   CheckFinite(t.uz, "track.uz");
   CheckFinite(t.energy, "track.energy");
   CheckFinite(t.time, "track.time");
   CheckUnit(t.ux, t.uy, t.uz, "track direction (ux, uy, uz) must be a unit vector; it");
}

std::map<int, double> CheckedComposition(py::handle value, const std::string &what)
{
   if (!PyDict_Check(value.ptr()))
      throw py::type_error(what + " must be a dict {nuclide code: mass fraction}, got " + TypeName(value));
   std::map<int, double> out;
   for (const auto &item : py::reinterpret_borrow<py::dict>(value)) {
      const long long code = CheckedInteger(item.first, (what + " nuclide code").c_str(), 0, INT_MAX);
      out[static_cast<int>(code)] = CheckedNumber(item.second, what + " weight of " + std::to_string(code));
   }
   return out;
}

KavraPyKeyword Renamed(py::object current, const char *name, py::object old, const char *oldName)
{
   if (old.is_none()) return {std::move(current), name};
   if (!current.is_none())
      throw py::type_error(std::string("give ") + name + "= or its old name " + oldName + "=, not both");
   const std::string warning = std::string(oldName) + "= is deprecated; use " + name + "=";
   if (PyErr_WarnEx(PyExc_DeprecationWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
   return {std::move(old), oldName};
}

unsigned CheckedThreads(py::handle threads)
{
   if (threads.is_none()) return 0;
   return static_cast<unsigned>(
      CheckedInteger(threads, "threads (None: one per available CPU)", 1, kavramuon::kMaxThreads));
}
