// Internal: the uniform draws of the propagator's two generators as one type
// each, so that the propagation loop picks its generator once per call
// instead of once per draw. A call of a draw object returns the next number
// of its generator, in the open interval (0, 1).
#ifndef KAVRAUNIFORMDRAWS_H
#define KAVRAUNIFORMDRAWS_H

#include "KavraMuon.h"
#include "TRandom.h"

#include <random>

namespace kavramuon {

// The basic generator. The propagator's generator is TRandom itself, never a
// subclass, so its Rndm is called by name: no virtual dispatch where the
// class declares it virtual, and inline where it is defined inline.
class KavraBasicDraws {
public:
   explicit KavraBasicDraws(TRandom &random) : fRandom(random) {}
   double operator()() { return fRandom.TRandom::Rndm(); }

private:
   TRandom &fRandom;
};

// The 64-bit Mersenne Twister through UniformFromBits: inside (0, 1), the
// same on every platform.
class KavraMersenneDraws {
public:
   explicit KavraMersenneDraws(std::mt19937_64 &engine) : fEngine(engine) {}
   double operator()() { return kavramuon::UniformFromBits(fEngine()); }

private:
   std::mt19937_64 &fEngine;
};

// step(draws) with the draws of the generator `engine` names.
template <class Step>
auto WithDraws(KavraRandomEngine engine, TRandom &basic, std::mt19937_64 &mersenne, Step &&step)
{
   if (engine == KavraRandomEngine::kBasic) {
      KavraBasicDraws draws(basic);
      return step(draws);
   }
   KavraMersenneDraws draws(mersenne);
   return step(draws);
}

} // namespace kavramuon

#endif
