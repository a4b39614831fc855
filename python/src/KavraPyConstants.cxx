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
   for (const auto &c : constants) m.attr(c.first) = c.second;
   // The seed of every production, survival table and figure that is not
   // given one, as on the command line.
   m.attr("kDefaultSeed") = kDefaultSeed;
   // The most threads a run or a table build starts; the default is
   // available_cpus().
   m.attr("kMaxThreads") = kMaxThreads;
   m.def("available_cpus", &KavraAvailableCpus,
         "The CPUs this process may run on (its CPU affinity, further limited by a cgroup CPU quota): the "
         "default number of threads of every run and table build.");

   m.def("PdgToZ", &PdgToZ, py::arg("code"), "Atomic number ZZZ of a nuclide code 10LZZZAAAI.");
   m.def("PdgToA", &PdgToA, py::arg("code"), "Mass number AAA of a nuclide code 10LZZZAAAI.");
}
