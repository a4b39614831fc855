// Signatures that inspect.signature reads. pybind11 writes a function's
// signature as the first line of its docstring ("name(a: float, *, b:
// object = None) -> dict"), which help() shows but inspect cannot parse;
// CPython reads a builtin's signature from a first line "name(a, *, b=None)"
// followed by "--". Every function and method whose defaults are Python
// literals gets that form (the types stay in the rest of the docstring).
#include "KavraPyBindings.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The parameters of "(a: T, b: T = d, *, c: T = d)" split at the commas
// outside brackets and quotes.
std::vector<std::string> Parameters(const std::string &list)
{
   std::vector<std::string> out;
   std::string current;
   int depth = 0;
   char quote = 0;
   for (char c : list) {
      if (quote) {
         if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
         quote = c;
      } else if (c == '[' || c == '(' || c == '{') {
         ++depth;
      } else if (c == ']' || c == ')' || c == '}') {
         --depth;
      } else if (c == ',' && depth == 0) {
         out.push_back(current);
         current.clear();
         continue;
      }
      current += c;
   }
   if (!current.empty()) out.push_back(current);
   return out;
}

std::string Trim(const std::string &s)
{
   const auto first = s.find_first_not_of(' ');
   const auto last = s.find_last_not_of(' ');
   return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// "(a, b=1.0, *, c=None)" from pybind11's "(a: float, b: float = 1.0, *, c:
// object = None)", with "self" first for a method; none when a default is
// not a literal (a repr in <...>) or the list cannot be read.
std::optional<std::string> TextSignature(const std::string &list, bool method)
{
   std::string out = "(";
   bool first = true;
   // A method's self as a plain parameter: "$self" would mark the
   // parameter bound to the function's __self__, which for pybind11 is its
   // capsule, and inspect would drop it a second time.
   if (method) {
      out += "self";
      first = false;
   }
   const std::vector<std::string> parameters = Parameters(list);
   for (std::size_t i = 0; i < parameters.size(); ++i) {
      const std::string p = Trim(parameters[i]);
      std::string name = p, value;
      const auto equals = p.find(" = ");
      if (equals != std::string::npos) {
         name = p.substr(0, equals);
         value = Trim(p.substr(equals + 3));
         if (value.empty() || value[0] == '<' || value.find("...") != std::string::npos) return std::nullopt;
      }
      name = Trim(name.substr(0, name.find(':')));
      if (method && i == 0 && name == "self") continue;
      if (name.empty()) return std::nullopt;
      out += (first ? "" : ", ") + name + (value.empty() ? "" : "=" + value);
      first = false;
   }
   return out + ")";
}

void Rewrite(py::handle function, bool method)
{
   if (!PyCFunction_Check(function.ptr())) return;
   PyMethodDef *def = reinterpret_cast<PyCFunctionObject *>(function.ptr())->m_ml;
   if (!def || !def->ml_doc || !def->ml_name) return;
   const std::string doc = def->ml_doc, name = def->ml_name;
   if (doc.compare(0, name.size() + 1, name + "(") != 0) return; // overloads start "name(*args, **kwargs)"
   const auto end = doc.find('\n');
   const std::string line = doc.substr(0, end);
   const auto close = line.rfind(") -> ");
   if (close == std::string::npos || line.find("*args") != std::string::npos) return;
   const std::optional<std::string> text = TextSignature(line.substr(name.size() + 1, close - name.size() - 1), method);
   if (!text) return;
   const std::string rest = end == std::string::npos ? "" : doc.substr(end);
   // The first line keeps its types in the text help() shows.
   const std::string replaced = name + *text + "\n--\n\n" + line + rest;
   char *copy = static_cast<char *>(std::malloc(replaced.size() + 1));
   if (!copy) return;
   std::memcpy(copy, replaced.c_str(), replaced.size() + 1);
   std::free(const_cast<char *>(def->ml_doc)); // pybind11's own copy, which it frees the same way
   def->ml_doc = copy;
}

void RewriteMembers(py::handle owner, bool isClass)
{
   // A class's __dict__ is a mappingproxy: a dict copy of it.
   for (const auto item : py::dict(owner.attr("__dict__"))) {
      const py::handle value = item.second;
      if (PyInstanceMethod_Check(value.ptr()))
         Rewrite(PyInstanceMethod_GET_FUNCTION(value.ptr()), true);
      else if (isClass && py::isinstance(value, py::module_::import("builtins").attr("staticmethod")))
         Rewrite(value.attr("__func__"), false);
      else if (PyCFunction_Check(value.ptr()))
         Rewrite(value, false);
      else if (!isClass && PyType_Check(value.ptr()))
         RewriteMembers(value, true);
      else if (!isClass && PyModule_Check(value.ptr()) && value.ptr() != owner.ptr())
         RewriteMembers(value, false);
   }
}

} // namespace

void RegisterSignatures(py::module_ &m) { RewriteMembers(m, false); }
