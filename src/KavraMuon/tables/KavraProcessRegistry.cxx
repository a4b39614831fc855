#include "KavraProcessRegistry.h"

#include "KavraBrem.h"
#include "KavraKnockOn.h"
#include "KavraNucl.h"
#include "KavraPair.h"

#include <stdexcept>

namespace kavramuon {

namespace {

// The kernels through the registry's signatures, each built for the physics
// set: bremsstrahlung with its model (the default one is the kernel's type
// 2), the knock-on electrons with or without their radiative correction.
KavraBrem BremOf(const KavraPhysics &physics) { return KavraBrem(physics.brem); }
KavraPair PairOf(const KavraPhysics &) { return KavraPair(); }
KavraNucl NuclOf(const KavraPhysics &) { return KavraNucl(); }
KavraKnockOn KnockOnOf(const KavraPhysics &physics) { return KavraKnockOn(physics.radiativeCorrections); }

template <auto Of>
double Sigma(double E, const std::map<int, double> &composition, double vmin, double vmax, const KavraPhysics &physics)
{
   return Of(physics).SigmaTot(E, composition, vmin, vmax);
}
template <auto Of>
double FreePath(double E, const std::map<int, double> &composition, double vcut, const KavraPhysics &physics)
{
   return Of(physics).Lambda(E, composition, vcut, 1);
}
template <auto Of>
double LossCoefficient(double E, const std::map<int, double> &composition, double vcut, const KavraPhysics &physics)
{
   return Of(physics).BCoeff(E, composition, 0, vcut);
}
// The knock-on electrons below the cut are in a(E), the restricted
// ionization loss: nothing of theirs in b(E).
double NoLossCoefficient(double, const std::map<int, double> &, double, const KavraPhysics &) { return 0; }

bool Always(const KavraPhysics &) { return true; }
bool WithKnockOn(const KavraPhysics &physics) { return physics.knockOn; }

template <auto Of>
constexpr KavraProcessEntry Entry(KavraProcess process, const char *name, KavraDeflection deflection, bool costly,
                                  const char *freePathName, const char *samplingName)
{
   return {process, name,       freePathName, samplingName, deflection,    KavraSampledVariable::kLog10V, nullptr,
           costly,  kTableEmin, Always,       &Sigma<Of>,   &FreePath<Of>, &LossCoefficient<Of>};
}

} // namespace

const std::array<KavraProcessEntry, kProcessCount> kProcessRegistry = {{
   Entry<BremOf>(KavraProcess::kBrem, "Brem", KavraDeflection::kBremAngle, false, "bremsstrahlung free path",
                 "bremsstrahlung sampling table"),
   Entry<PairOf>(KavraProcess::kPair, "Pair", KavraDeflection::kPairAngle, true, "pair-production free path",
                 "pair-production sampling table"),
   Entry<NuclOf>(KavraProcess::kNucl, "Nucl", KavraDeflection::kNuclAngle, false, "photonuclear free path",
                 "photonuclear sampling table"),
   {KavraProcess::kIon, "Ion", "knock-on free path", "knock-on sampling table", KavraDeflection::kKnockOnAngle,
    KavraSampledVariable::kInverseV, &KnockOnVMax, false, 0, WithKnockOn, &Sigma<KnockOnOf>, &FreePath<KnockOnOf>,
    &NoLossCoefficient},
}};

static_assert(kProcessCount == 4, "one registry entry per KavraProcess");

int KavraProcessCount(const KavraPhysics &physics)
{
   int count = 0;
   while (count < kProcessCount && kProcessRegistry[count].active(physics)) ++count;
   for (int p = count; p < kProcessCount; ++p)
      if (kProcessRegistry[p].active(physics))
         throw std::logic_error("KavraMuon: the processes a physics set can leave out must come last");
   return count;
}

} // namespace kavramuon
