// Physical constants of namespace kavramuon, the propagator's cut and energy
// range, and the nuclide-code decoders.
#include "KavraPyBindings.h"

#include "KavraBlocks.h"
#include "KavraCpus.h"
#include "KavraUtils.h"

namespace py = pybind11;

void RegisterConstants(py::module_ &m)
{
   using namespace kavramuon;
   // The constants live in a module of their own, kavramuon.constants, not
   // among the package's functions and classes.
   py::module_ c = m.def_submodule("constants", R"doc(The physical constants of KavraMuon and its limits.

Masses in GeV, kAem the fine-structure constant, kNA Avogadro's number
(1/mol), kRe the classical electron radius (cm), kLe the electron's
reduced Compton wavelength (cm), the powers and roots named after them;
kVcut the relative energy cut between continuous and stochastic losses;
kTableEmin, kTableEmax the energy range of the tables (GeV); kMaxThreads
the most threads a run starts; kDefaultSeed the seed of every production,
survival table and figure that is not given one (as on the command line).)doc");
   const std::pair<const char *, double> constants[] = {
      {"kProtonMass", kProtonMass},
      {"kElectronMass", kElectronMass},
      {"kMuonMass", kMuonMass},
      {"kTauMass", kTauMass},
      {"kMuonElectronMass", kMuonElectronMass},
      {"kAem", kAem},
      {"kPi", kPi},
      {"ke", ke},
      {"kNA", kNA},
      {"kLe", kLe},
      {"kRe", kRe},
      {"kElectronMass2", kElectronMass2},
      {"kMuonMass2", kMuonMass2},
      {"kTauMass2", kTauMass2},
      {"kMuonElectronMass2", kMuonElectronMass2},
      {"kAem2", kAem2},
      {"kAem3", kAem3},
      {"kAem4", kAem4},
      {"kSqrte", kSqrte},
      {"kLe2", kLe2},
      {"kVcut", kVcut},
      {"kTableEmin", kTableEmin},
      {"kTableEmax", kTableEmax},
   };
   for (const auto &constant : constants) c.attr(constant.first) = constant.second;
   // The seed of every production, survival table and figure that is not
   // given one, as on the command line.
   c.attr("kDefaultSeed") = kDefaultSeed;
   // The most threads a run or a table build starts; the default is
   // available_cpus().
   c.attr("kMaxThreads") = kMaxThreads;
   m.def("available_cpus", &KavraAvailableCpus,
         "The CPUs this process may run on (its CPU affinity, further limited by a cgroup CPU quota): the "
         "default number of threads of every run and table build.");

   m.def("PdgToZ", &PdgToZ, py::arg("code"), "Atomic number ZZZ of a nuclide code 10LZZZAAAI.");
   m.def("PdgToA", &PdgToA, py::arg("code"), "Mass number AAA of a nuclide code 10LZZZAAAI.");
}
