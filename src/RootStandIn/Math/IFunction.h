// Function interfaces for the integrators: one- and multi-dimensional
// real functions evaluated through a private virtual DoEval.
#ifndef KAVRA_STANDIN_MATH_IFUNCTION_H
#define KAVRA_STANDIN_MATH_IFUNCTION_H

namespace ROOT {
namespace Math {

class IBaseFunctionOneDim {
public:
   virtual ~IBaseFunctionOneDim() {}
   virtual IBaseFunctionOneDim *Clone() const = 0;
   unsigned int NDim() const { return 1; }
   double operator()(double x) const { return DoEval(x); }

private:
   virtual double DoEval(double x) const = 0;
};

template <class T>
class IBaseFunctionMultiDimTempl {
public:
   virtual ~IBaseFunctionMultiDimTempl() {}
   virtual IBaseFunctionMultiDimTempl<T> *Clone() const = 0;
   virtual unsigned int NDim() const = 0;
   T operator()(const T *x) const { return DoEval(x); }

private:
   virtual T DoEval(const T *x) const = 0;
};

typedef IBaseFunctionOneDim IGenFunction;
typedef IBaseFunctionMultiDimTempl<double> IBaseFunctionMultiDim;
typedef IBaseFunctionMultiDim IMultiGenFunction;

} // namespace Math
} // namespace ROOT

#endif
