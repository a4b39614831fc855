#include "TMath.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/erf.hpp>

#include <limits>

namespace {

// Never throw and never touch errno: the edges are handled before the call,
// and double precision is enough for the rational approximations used.
using ErfInvPolicy =
   boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                 boost::math::policies::pole_error<boost::math::policies::ignore_error>,
                                 boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                 boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
                                 boost::math::policies::promote_double<false>>;

} // namespace

double TMath::ErfInverse(double x)
{
   if (x == 1.) return std::numeric_limits<double>::infinity();
   if (x == -1.) return -std::numeric_limits<double>::infinity();
   if (!(x > -1. && x < 1.)) return std::numeric_limits<double>::quiet_NaN(); // outside [-1, 1] or NaN
   return boost::math::erf_inv(x, ErfInvPolicy());
}
