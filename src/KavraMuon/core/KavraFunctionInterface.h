// The function interface of the integrators (ROOT::Math::IBaseFunctionOneDim
// and IBaseFunctionMultiDimTempl), from which the calculators' integrand
// classes derive: ROOT's own in a build against ROOT, the bundled stand-in's
// in a build without. An install built on the stand-in replaces this header
// with cmake/KavraFunctionInterface.h.in, which names the installed
// stand-in header by its path next to this one.
#ifndef KAVRAFUNCTIONINTERFACE_H
#define KAVRAFUNCTIONINTERFACE_H

#include "Math/IFunction.h"

#endif
