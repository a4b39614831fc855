#include "Math/IntegratorMultiDim.h"

#include <cubature.h>

#include <cmath>

namespace ROOT {
namespace Math {

namespace {

constexpr unsigned int kDefaultNCall = 100000;
constexpr double kDefaultAbsTol = 1e-9;
constexpr double kDefaultRelTol = 1e-6;

struct CallContext {
   const IMultiGenFunction *fFunction;
   long fCalls;
};

int Trampoline(unsigned, const double *x, void *data, unsigned, double *fval)
{
   CallContext *context = static_cast<CallContext *>(data);
   ++context->fCalls;
   fval[0] = (*context->fFunction)(x);
   return 0;
}

} // namespace

IntegratorMultiDim::IntegratorMultiDim(const IMultiGenFunction &f, Type type, double absTol, double relTol,
                                       unsigned int ncall)
   : fFunction(&f), fType(type), fAbsTol(absTol < 0 ? kDefaultAbsTol : absTol),
     fRelTol(relTol < 0 ? kDefaultRelTol : relTol), fNCall(ncall == 0 ? kDefaultNCall : ncall)
{
}

double IntegratorMultiDim::Integral(const double *xmin, const double *xmax)
{
   // Every type is served by adaptive Genz-Malik cubature.
   CallContext context{fFunction, 0};
   double value = 0;
   double error = 0;
   const unsigned int dim = fFunction->NDim();
   const int failed =
      hcubature(1, &Trampoline, &context, dim, xmin, xmax, fNCall, fAbsTol, fRelTol, ERROR_INDIVIDUAL, &value, &error);
   fError = error;
   fNEval = static_cast<int>(context.fCalls);
   // 0 when a tolerance was met, 1 when the call budget ran out first, -1 on failure.
   if (failed)
      fStatus = -1;
   else
      fStatus = (error <= fAbsTol || error <= fRelTol * std::fabs(value)) ? 0 : 1;
   return value;
}

} // namespace Math
} // namespace ROOT
