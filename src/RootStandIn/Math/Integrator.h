// One-dimensional numerical integration.
// Type kADAPTIVE is adaptive Gauss-Kronrod quadrature (GSL's qag); it stops
// once the absolute or the relative tolerance is met. Rule 0 selects the
// default 31-point rule; rules 1..6 select the 15, 21, 31, 41, 51 and
// 61-point rules. Integral(a, b) with a > b returns minus Integral(b, a).
//
// Status() is 0 only when the error estimate met the tolerance with a finite
// result; otherwise GSL's error code (GSL_ETOL where GSL itself reported
// success). GSL's error handler, which would abort the process on such a
// failure, is switched off while any integration runs and the previous one
// restored when the last running integration ends: it is a process-wide
// setting, so GSL calls of the host on other threads run without it for
// that time (see Integrator.cxx).
#ifndef KAVRA_STANDIN_MATH_INTEGRATOR_H
#define KAVRA_STANDIN_MATH_INTEGRATOR_H

#include "Math/AllIntegrationTypes.h"
#include "Math/IFunction.h"

namespace ROOT {
namespace Math {

class IntegratorOneDim {
public:
   typedef IntegrationOneDim::Type Type;

   IntegratorOneDim(const IGenFunction &f, Type type = IntegrationOneDim::kADAPTIVE, double absTol = -1,
                    double relTol = -1, unsigned int size = 0, int rule = 0);
   ~IntegratorOneDim() {}

   IntegratorOneDim(const IntegratorOneDim &) = delete;
   IntegratorOneDim &operator=(const IntegratorOneDim &) = delete;

   double Integral(double a, double b);

   // What the last Integral call achieved: its error estimate, its status
   // (0 when the tolerance was met) and the number of function calls.
   double Error() const { return fError; }
   int Status() const { return fStatus; }
   int NEval() const { return fNEval; }

private:
   const IGenFunction *fFunction;
   Type fType;
   double fAbsTol;
   double fRelTol;
   unsigned int fSize;
   int fRule;
   double fError = 0;
   int fStatus = 0;
   int fNEval = 0;
};

} // namespace Math
} // namespace ROOT

#endif
