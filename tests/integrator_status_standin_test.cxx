// The stand-in integrator's status and its handling of GSL's process-wide
// error handler: a failure is reported, never hidden and never an abort, and
// the host's own handler is left in place around every integration.
#include "Math/Integrator.h"

#include <gsl/gsl_errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Wraps callables as ROOT one-dimensional functions, so that the tests can integrate well-behaved,
// divergent and non-finite integrands and read the status afterwards. The first test runs a table
// of such cases; the second makes integrals fail alone, nested inside others on several threads,
// and while the integrand swaps the GSL handler. That handler and the call counter are
// process-wide, so the second test installs its own handler first and puts the original back last.
class Fn : public ROOT::Math::IBaseFunctionOneDim {
public:
   explicit Fn(std::function<double(double)> f) : fF(std::move(f)) {}
   Fn *Clone() const override { return new Fn(fF); }

private:
   double DoEval(double x) const override { return fF(x); }
   std::function<double(double)> fF;
};

using ROOT::Math::IntegrationOneDim::kADAPTIVE;

TEST(IntegratorStatus, SuccessOnlyWhenTheToleranceIsMet)
{
   const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
   const struct {
      const char *what;
      std::function<double(double)> f;
      unsigned int size;
      bool converges;
   } cases[] = {
      {"x^2", [](double x) { return x * x; }, 1000, true},
      {"1/sqrt(x) in enough intervals", [](double x) { return 1 / std::sqrt(x); }, 1000, true},
      {"1/sqrt(x) in four intervals", [](double x) { return 1 / std::sqrt(x); }, 4, false},
      {"1/x, divergent", [](double x) { return 1 / x; }, 200, false},
      {"not a number everywhere", [nan](double) { return nan; }, 1000, false},
      {"not a number above 0.3", [nan](double x) { return x < 0.3 ? 1 : nan; }, 1000, false},
      {"infinite everywhere", [inf](double) { return inf; }, 1000, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      Fn fn(c.f);
      // With an absolute tolerance of 0, only the relative 1e-8 counts. The size caps the
      // subintervals, which is why 1/sqrt(x) converges with 1000 and fails with 4.
      ROOT::Math::IntegratorOneDim integrator(fn, kADAPTIVE, 0, 1e-8, c.size, 0);
      const double value = integrator.Integral(0, 1);
      if (c.converges) {
         EXPECT_EQ(integrator.Status(), 0);
         EXPECT_LE(integrator.Error(), 1e-8 * std::fabs(value));
      } else {
         EXPECT_NE(integrator.Status(), 0) << value << " +- " << integrator.Error();
      }
   }
}

// Atomic because a handler could be called from any of the worker threads.
std::atomic<int> gHostCalls{0};
void HostHandler(const char *, const char *, int, int) { ++gHostCalls; }
// Same body as HostHandler, but a separate function whose address shows which of the two is
// installed.
void OtherHostHandler(const char *, const char *, int, int) { ++gHostCalls; }

// A failing integral: four intervals cannot reach 1e-14 for 1/sqrt(x).
int FailingIntegral()
{
   Fn fn([](double x) { return 1 / std::sqrt(x); });
   ROOT::Math::IntegratorOneDim integrator(fn, kADAPTIVE, 0, 1e-14, 4, 0);
   integrator.Integral(0, 1);
   return integrator.Status();
}

TEST(IntegratorGslHandler, HostHandlerStaysAndIsNotCalledForFailures)
{
   gsl_error_handler_t *original = gsl_set_error_handler(&HostHandler);
   gHostCalls = 0;

   // One thread, then several at once, nested integrals among them.
   EXPECT_NE(FailingIntegral(), 0);
   // GSL returns the previous handler when one is set, so installing HostHandler again also reads
   // what was in place.
   EXPECT_EQ(gsl_set_error_handler(&HostHandler), &HostHandler);
   std::vector<std::thread> threads;
   std::atomic<int> failures{0};
   for (int t = 0; t < 4; ++t)
      threads.emplace_back([&failures] {
         for (int i = 0; i < 200; ++i) {
            // Each evaluation runs a failing integral inside the outer one; returning a constant
            // keeps the outer integrand smooth whatever the inner result.
            Fn outer([&failures](double) {
               if (FailingIntegral() != 0) ++failures;
               return 1.;
            });
            ROOT::Math::IntegratorOneDim integrator(outer, kADAPTIVE, 0, 1e-6, 10, 1);
            integrator.Integral(0, 1);
         }
      });
   for (std::thread &t : threads) t.join();
   // Shows that inner failures did occur; without them, the zero handler calls expected next would
   // prove nothing.
   EXPECT_GT(failures.load(), 0);
   EXPECT_EQ(gHostCalls.load(), 0);
   EXPECT_EQ(gsl_set_error_handler(&HostHandler), &HostHandler);

   // A handler the host installs while an integral runs is kept.
   Fn installs([](double x) {
      // Runs during evaluation, hence after the integration has started.
      gsl_set_error_handler(&OtherHostHandler);
      return x;
   });
   ROOT::Math::IntegratorOneDim integrator(installs, kADAPTIVE, 0, 1e-8, 100, 0);
   integrator.Integral(0, 1);
   // Restores the handler found at the start and, in the same call, checks that the integrator
   // left the newly installed one in place.
   EXPECT_EQ(gsl_set_error_handler(original), &OtherHostHandler);
}

} // namespace
