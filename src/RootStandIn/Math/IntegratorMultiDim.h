// Multi-dimensional numerical integration over a box.
// Type kADAPTIVE is adaptive Genz-Malik cubature (libcubature's hcubature),
// stopping once the absolute or the relative tolerance is met or the call
// budget is spent.
#ifndef KAVRA_STANDIN_MATH_INTEGRATORMULTIDIM_H
#define KAVRA_STANDIN_MATH_INTEGRATORMULTIDIM_H

#include "Math/AllIntegrationTypes.h"
#include "Math/IFunction.h"

namespace ROOT {
namespace Math {

class IntegratorMultiDim {
public:
   typedef IntegrationMultiDim::Type Type;

   IntegratorMultiDim(const IMultiGenFunction &f, Type type = IntegrationMultiDim::kADAPTIVE, double absTol = -1,
                      double relTol = -1, unsigned int ncall = 0);
   ~IntegratorMultiDim() {}

   IntegratorMultiDim(const IntegratorMultiDim &) = delete;
   IntegratorMultiDim &operator=(const IntegratorMultiDim &) = delete;

   double Integral(const double *xmin, const double *xmax);

   double Error() const { return fError; }
   int Status() const { return fStatus; }
   int NEval() const { return fNEval; }

private:
   const IMultiGenFunction *fFunction;
   Type fType;
   double fAbsTol;
   double fRelTol;
   unsigned int fNCall;
   double fError = 0;
   int fStatus = 0;
   int fNEval = 0;
};

} // namespace Math
} // namespace ROOT

#endif
