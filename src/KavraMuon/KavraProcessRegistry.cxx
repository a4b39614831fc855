#include "KavraProcessRegistry.h"

#include "KavraBrem.h"
#include "KavraNucl.h"
#include "KavraPair.h"

namespace kavramuon {

namespace {

// The kernels through the registry's signatures. Bremsstrahlung is the
// kernel's type 2.
template <class Kernel>
double Sigma(double E, const std::map<int, double> &composition, double vmin, double vmax)
{
   return Kernel().SigmaTot(E, composition, vmin, vmax);
}
template <class Kernel>
double FreePath(double E, const std::map<int, double> &composition, double vcut)
{
   return Kernel().Lambda(E, composition, vcut, 1);
}
template <class Kernel>
double LossCoefficient(double E, const std::map<int, double> &composition, double vcut)
{
   return Kernel().BCoeff(E, composition, 0, vcut);
}

struct Brem : KavraBrem {
   Brem() : KavraBrem(2) {}
};

template <class Kernel>
constexpr KavraProcessEntry Entry(KavraProcess process, const char *name, KavraDeflection deflection, bool costly,
                                  const char *freePathName, const char *samplingName)
{
   return {process,
           name,
           freePathName,
           samplingName,
           deflection,
           costly,
           &Sigma<Kernel>,
           &FreePath<Kernel>,
           &LossCoefficient<Kernel>};
}

} // namespace

const std::array<KavraProcessEntry, kProcessCount> kProcessRegistry = {{
   Entry<Brem>(KavraProcess::kBrem, "Brem", KavraDeflection::kBremAngle, false, "bremsstrahlung free path",
               "bremsstrahlung sampling table"),
   Entry<KavraPair>(KavraProcess::kPair, "Pair", KavraDeflection::kPairAngle, true, "pair-production free path",
                    "pair-production sampling table"),
   Entry<KavraNucl>(KavraProcess::kNucl, "Nucl", KavraDeflection::kNuclAngle, false, "photonuclear free path",
                    "photonuclear sampling table"),
}};

static_assert(kProcessCount == 3, "one registry entry per KavraProcess");

} // namespace kavramuon
