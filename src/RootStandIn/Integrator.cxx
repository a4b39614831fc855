#include "Math/Integrator.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace ROOT {
namespace Math {

namespace {

constexpr unsigned int kDefaultSize = 1000;
constexpr double kDefaultAbsTol = 1e-9;
constexpr double kDefaultRelTol = 1e-6;

// GSL's default handler aborts the process on any failure, also on a
// tolerance that cannot be reached; here failures are reported through the
// status instead. The handler is one process-wide setting (GSL has no
// per-thread one), so it is switched off while integrations run and the
// host's handler is put back when the last running integration ends:
//
// - the first integration to start (no other running, on any thread) saves
//   the current handler and switches it off; the last one to end restores
//   it, unless the host installed another handler meanwhile, which is kept;
// - integrations that start while others run on other threads only count
//   themselves in and out, without a lock; nested integrals, inside an
//   integration of their own thread, do not even count.
//
// While any integration runs, GSL calls made by the host on other threads
// therefore run without a handler too: they still return their status.
class HandlerScope {
public:
   HandlerScope()
   {
      if (tDepth++ > 0) return; // nested: the enclosing integration holds the handler off
      // Fast path: the handler is already off and stays so while we count.
      unsigned int running = sRunning.load(std::memory_order_acquire);
      while (running > 0)
         if (sRunning.compare_exchange_weak(running, running + 1, std::memory_order_acq_rel)) return;
      std::lock_guard<std::mutex> lock(Mutex());
      if (sRunning.load(std::memory_order_acquire) == 0) {
         sSaved = gsl_set_error_handler_off();
         sOff = gsl_set_error_handler_off(); // GSL's "off" handler, to recognise it later
      }
      sRunning.fetch_add(1, std::memory_order_acq_rel);
   }
   ~HandlerScope()
   {
      if (--tDepth > 0) return;
      unsigned int running = sRunning.load(std::memory_order_acquire);
      while (running > 1)
         if (sRunning.compare_exchange_weak(running, running - 1, std::memory_order_acq_rel)) return;
      std::lock_guard<std::mutex> lock(Mutex());
      if (sRunning.fetch_sub(1, std::memory_order_acq_rel) == 1) {
         gsl_error_handler_t *current = gsl_set_error_handler(sSaved);
         if (current != sOff) gsl_set_error_handler(current); // the host's own, set meanwhile
      }
   }
   HandlerScope(const HandlerScope &) = delete;
   HandlerScope &operator=(const HandlerScope &) = delete;

private:
   static std::mutex &Mutex()
   {
      static std::mutex mutex;
      return mutex;
   }
   static thread_local unsigned int tDepth; // integrations running on this thread
   static std::atomic<unsigned int> sRunning;
   static gsl_error_handler_t *sSaved; // guarded by Mutex()
   static gsl_error_handler_t *sOff;   // guarded by Mutex()
};

thread_local unsigned int HandlerScope::tDepth = 0;
std::atomic<unsigned int> HandlerScope::sRunning{0};
gsl_error_handler_t *HandlerScope::sSaved = nullptr;
gsl_error_handler_t *HandlerScope::sOff = nullptr;

struct WorkspaceDeleter {
   void operator()(gsl_integration_workspace *w) const { gsl_integration_workspace_free(w); }
};
using WorkspacePtr = std::unique_ptr<gsl_integration_workspace, WorkspaceDeleter>;

// Table building integrates hundreds of thousands of times with large
// interval limits, so the workspaces are kept per thread and grown on
// demand instead of allocated per call. An integrand may itself integrate
// (nested integrations), so each nesting depth has a workspace of its own.
struct WorkspacePool {
   std::vector<WorkspacePtr> fLevels;
   std::vector<std::size_t> fCapacity;
   std::size_t fDepth = 0;
};

thread_local WorkspacePool tPool;

class WorkspaceLease {
public:
   explicit WorkspaceLease(std::size_t size) : fLevel(tPool.fDepth++)
   {
      if (tPool.fLevels.size() <= fLevel) {
         tPool.fLevels.emplace_back();
         tPool.fCapacity.push_back(0);
      }
      if (tPool.fCapacity[fLevel] < size) {
         gsl_integration_workspace *w = gsl_integration_workspace_alloc(size);
         if (w) {
            tPool.fLevels[fLevel].reset(w);
            tPool.fCapacity[fLevel] = size;
         }
      }
   }
   ~WorkspaceLease() { --tPool.fDepth; }
   WorkspaceLease(const WorkspaceLease &) = delete;
   WorkspaceLease &operator=(const WorkspaceLease &) = delete;

   gsl_integration_workspace *Get() const { return tPool.fLevels[fLevel].get(); }
   std::size_t Capacity() const { return tPool.fCapacity[fLevel]; }

private:
   std::size_t fLevel;
};

double Trampoline(double x, void *params) { return (*static_cast<const IGenFunction *>(params))(x); }

// Rule 0 is the default 31-point rule; 1..6 are GSL's keys for the 15, 21,
// 31, 41, 51 and 61-point Gauss-Kronrod rules.
int GslKey(int rule) { return (rule >= 1 && rule <= 6) ? rule : GSL_INTEG_GAUSS31; }

int PointsPerRule(int key)
{
   static const int kPoints[] = {0, 15, 21, 31, 41, 51, 61};
   return kPoints[key];
}

} // namespace

IntegratorOneDim::IntegratorOneDim(const IGenFunction &f, Type type, double absTol, double relTol, unsigned int size,
                                   int rule)
   : fFunction(&f), fType(type), fAbsTol(absTol < 0 ? kDefaultAbsTol : absTol),
     fRelTol(relTol < 0 ? kDefaultRelTol : relTol), fSize(size == 0 ? kDefaultSize : size), fRule(rule)
{
}

double IntegratorOneDim::Integral(double a, double b)
{
   if (a == b) {
      fError = 0;
      fStatus = 0;
      fNEval = 0;
      return 0;
   }
   if (a > b) return -Integral(b, a);

   gsl_function function;
   function.function = &Trampoline;
   function.params = const_cast<IGenFunction *>(fFunction);

   // GSL refuses a request whose tolerances are both unreachable; ask for
   // the best it can do instead.
   double relTol = fRelTol;
   if (fAbsTol <= 0 && relTol < 50 * DBL_EPSILON) relTol = 50 * DBL_EPSILON;

   double result = 0;
   double error = 0;
   int status = 0;
   const HandlerScope handlerOff;
   if (fType == IntegrationOneDim::kGAUSS || fType == IntegrationOneDim::kLEGENDRE ||
       fType == IntegrationOneDim::kNONADAPTIVE) {
      std::size_t neval = 0;
      status = gsl_integration_qng(&function, a, b, fAbsTol, relTol, &result, &error, &neval);
      fNEval = static_cast<int>(neval);
   } else {
      WorkspaceLease lease(fSize);
      gsl_integration_workspace *w = lease.Get();
      if (!w) {
         fError = 0;
         fStatus = GSL_ENOMEM;
         fNEval = 0;
         return 0;
      }
      const std::size_t limit = fSize < lease.Capacity() ? fSize : lease.Capacity();
      if (fType == IntegrationOneDim::kADAPTIVESINGULAR) {
         status = gsl_integration_qags(&function, a, b, fAbsTol, relTol, limit, w, &result, &error);
         fNEval = static_cast<int>(21 * (2 * w->size - 1));
      } else {
         const int key = GslKey(fRule);
         status = gsl_integration_qag(&function, a, b, fAbsTol, relTol, limit, key, w, &result, &error);
         // One rule evaluation on the whole range, then two per bisection.
         fNEval = static_cast<int>(PointsPerRule(key) * (2 * w->size - 1));
      }
   }
   // Success means the error estimate met the tolerance with a finite
   // result; anything else is reported as a failure even where GSL did not.
   if (status == GSL_SUCCESS &&
       !(std::isfinite(result) && std::isfinite(error) && error <= std::max(fAbsTol, relTol * std::fabs(result))))
      status = GSL_ETOL;
   fError = error;
   fStatus = status;
   return result;
}

} // namespace Math
} // namespace ROOT
