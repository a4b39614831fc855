// The basic generator: a 31-bit linear congruential sequence,
// x <- (1103515245 x + 12345) & 0x7fffffff, returned as x * 2^-31 and drawn
// again when x is 0, so Rndm() lies in the open interval (0, 1). Period 2^31.
#ifndef KAVRA_STANDIN_TRANDOM_H
#define KAVRA_STANDIN_TRANDOM_H

#include <cstdint>

class TRandom {
public:
   explicit TRandom(unsigned int seed = 65539) : fSeed(seed) {}
   virtual ~TRandom() {}

   double Rndm()
   {
      const double kCONS = 4.6566128730774e-10; // 2^-31
      do {
         fSeed = (1103515245u * fSeed + 12345u) & 0x7fffffffu;
      } while (fSeed == 0);
      return fSeed * kCONS;
   }
   void SetSeed(unsigned int seed) { fSeed = seed; }
   unsigned int GetSeed() const { return fSeed; }

private:
   std::uint32_t fSeed;
};

#endif
