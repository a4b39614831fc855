#include "KavraProcessRegistry.h"

#include "KavraKnockOn.h"
#include "KavraProcesses.h"

#include <stdexcept>

namespace kavramuon {

namespace {

// The processes on the radiative frame through the registry's signatures,
// each built for the physics set, as its calculator builds it:
// bremsstrahlung with its model, the knock-on electrons with or without
// their radiative correction.
KavraBremProcess BremOf(const KavraPhysics &physics) { return KavraBremProcess::Of(physics.brem); }
KavraPairProcess PairOf(const KavraPhysics &) { return {}; }
KavraNuclProcess NuclOf(const KavraPhysics &) { return {}; }
KavraKnockOnProcess KnockOnOf(const KavraPhysics &physics) { return {physics.radiativeCorrections}; }

template <auto Of>
auto Frame(const KavraPhysics &physics, KavraIntegralStatus &status)
{
   return KavraRadiative<decltype(Of(physics))>(Of(physics), &status);
}
template <auto Of>
double Sigma(double E, const std::map<int, double> &composition, double vmin, double vmax, const KavraPhysics &physics,
             KavraIntegralStatus &status)
{
   return Frame<Of>(physics, status).SigmaTot(E, composition, vmin, vmax);
}
template <auto Of>
double FreePath(double E, const std::map<int, double> &composition, double vcut, const KavraPhysics &physics,
                KavraIntegralStatus &status)
{
   return Frame<Of>(physics, status).Lambda(E, composition, vcut, 1);
}
template <auto Of>
double LossCoefficient(double E, const std::map<int, double> &composition, double vcut, const KavraPhysics &physics,
                       KavraIntegralStatus &status)
{
   return Frame<Of>(physics, status).BCoeff(E, composition, 0, vcut);
}
// The knock-on electrons below the cut are in a(E), the restricted
// ionization loss: nothing of theirs in b(E).
double NoLossCoefficient(double, const std::map<int, double> &, double, const KavraPhysics &, KavraIntegralStatus &)
{
   return 0;
}

bool Always(const KavraPhysics &) { return true; }
bool WithKnockOn(const KavraPhysics &physics) { return physics.knockOn; }

template <auto Of>
constexpr KavraProcessEntry Entry(KavraProcess process, KavraDeflection deflection, bool costly,
                                  const char *freePathName, const char *samplingName)
{
   return {process,    freePathName, samplingName, deflection,    KavraSampledVariable::kLog10V, nullptr, costly,
           kTableEmin, Always,       &Sigma<Of>,   &FreePath<Of>, &LossCoefficient<Of>};
}

} // namespace

const std::array<KavraProcessEntry, kProcessCount> kProcessRegistry = {{
   Entry<BremOf>(KavraProcess::kBrem, KavraDeflection::kBremAngle, false, "bremsstrahlung free path",
                 "bremsstrahlung sampling table"),
   Entry<PairOf>(KavraProcess::kPair, KavraDeflection::kPairAngle, true, "pair-production free path",
                 "pair-production sampling table"),
   Entry<NuclOf>(KavraProcess::kNucl, KavraDeflection::kNuclAngle, false, "photonuclear free path",
                 "photonuclear sampling table"),
   {KavraProcess::kIon, "knock-on free path", "knock-on sampling table", KavraDeflection::kKnockOnAngle,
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
