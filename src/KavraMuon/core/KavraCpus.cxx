// The CPUs of the affinity mask and of a cgroup CPU quota.
#include "KavraCpus.h"

#include "KavraText.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace kavramuon {

namespace {

// The first two words of a file ("" where it cannot be read).
bool ReadWords(const std::string &path, std::string &first, std::string &second)
{
   std::ifstream in(path);
   first.clear();
   second.clear();
   in >> first >> second;
   return !first.empty();
}

// CPUs from a quota and a period, both in microseconds; 0 for none.
unsigned QuotaCpus(double quota, double period)
{
   if (!(quota > 0) || !(period > 0)) return 0;
   const double cpus = std::ceil(quota / period);
   return cpus >= kMaxThreads ? kMaxThreads : static_cast<unsigned>(std::max(1.0, cpus));
}

// The quota of one cgroup folder (0 for none): cpu.max, else the v1 pair.
unsigned FolderLimit(const std::string &folder)
{
   std::string first, second;
   double quota = 0, period = 0;
   if (ReadWords(folder + "/cpu.max", first, second))
      return first != "max" && KavraParseNumber(first, quota) && KavraParseNumber(second, period)
                ? QuotaCpus(quota, period)
                : 0;
   std::string unused;
   if (ReadWords(folder + "/cpu.cfs_quota_us", first, unused) &&
       ReadWords(folder + "/cpu.cfs_period_us", second, unused))
      return KavraParseNumber(first, quota) && KavraParseNumber(second, period) ? QuotaCpus(quota, period) : 0;
   return 0;
}

// The smallest quota of `path` (a cgroup, "/a/b") and the cgroups above it,
// under the mount point `mount`; 0 for none.
unsigned PathLimit(const std::string &mount, std::string path)
{
   unsigned limit = 0;
   for (;;) {
      while (!path.empty() && path.back() == '/') path.pop_back();
      const unsigned here = FolderLimit(mount + path);
      if (here && (!limit || here < limit)) limit = here;
      if (path.empty()) return limit;
      path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
   }
}

} // namespace

unsigned KavraCgroupCpuLimit(const std::string &root, const std::string &self)
{
   std::ifstream in(self);
   unsigned limit = 0;
   auto take = [&limit](unsigned cpus) {
      if (cpus && (!limit || cpus < limit)) limit = cpus;
   };
   std::string line;
   while (std::getline(in, line)) {
      // ID:CONTROLLERS:PATH; v2 has the id 0 and no controllers.
      const std::size_t first = line.find(':');
      const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string controllers = line.substr(first + 1, second - first - 1);
      const std::string path = line.substr(second + 1);
      if (line.compare(0, first, "0") == 0 && controllers.empty()) {
         take(PathLimit(root, path));
         take(PathLimit(root + "/unified", path));
         continue;
      }
      std::istringstream names(controllers);
      std::string name;
      while (std::getline(names, name, ','))
         if (name == "cpu") {
            take(PathLimit(root + "/" + controllers, path));
            if (controllers != "cpu") take(PathLimit(root + "/cpu", path));
         }
   }
   return limit;
}

unsigned KavraAvailableCpus()
{
   unsigned cpus = 0;
   // The mask of up to 1024 CPUs first, larger ones as the kernel needs.
   for (int size = CPU_SETSIZE; size <= (1 << 20) && !cpus; size *= 2) {
      cpu_set_t *set = CPU_ALLOC(size);
      if (!set) break;
      const std::size_t bytes = CPU_ALLOC_SIZE(size);
      const bool known = sched_getaffinity(0, bytes, set) == 0;
      if (known) cpus = static_cast<unsigned>(CPU_COUNT_S(bytes, set));
      CPU_FREE(set);
      if (!known && errno != EINVAL) break;
   }
   if (cpus == 0) cpus = std::thread::hardware_concurrency();
   const unsigned quota = KavraCgroupCpuLimit();
   if (quota && (cpus == 0 || quota < cpus)) cpus = quota;
   return std::clamp(cpus, 1u, kMaxThreads);
}

} // namespace kavramuon
