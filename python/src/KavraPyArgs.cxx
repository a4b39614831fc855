#include "KavraPyArgs.h"

#include <cmath>

namespace py = pybind11;

long long CheckedInteger(py::handle value, const char *name, long long lo, long long hi)
{
   // Anything with __index__ (Python and numpy integers), but not bool.
   if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
      throw py::type_error(std::string(name) + " must be an integer, got " +
                           py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
   const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
   if (!index) throw py::error_already_set();
   int overflow = 0;
   const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
   if (overflow != 0 || v < lo || v > hi)
      throw py::value_error(std::string(name) + " must be in [" + std::to_string(lo) + ", " + std::to_string(hi) +
                            "], got " + py::str(value).cast<std::string>());
   return v;
}

void CheckFinite(double value, const std::string &name)
{
   if (!std::isfinite(value))
      throw py::value_error(name + " must be finite, got " + py::repr(py::float_(value)).cast<std::string>());
}
