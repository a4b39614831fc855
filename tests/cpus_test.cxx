// The CPUs a run may use: a cgroup CPU quota (v2 and v1, nested cgroups) read
// from a cgroup tree made by the test, the CPU affinity mask, and the thread
// count every run takes from them, capped at kMaxThreads and at its tasks.
#include "KavraCpus.h"
#include "KavraParallel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kavramuon;

namespace {

// A folder of its own with files made on request, removed with it.
class Tree {
public:
   Tree()
   {
      char pattern[] = "/tmp/kavramuon-cpus-test-XXXXXX";
      if (mkdtemp(pattern)) fRoot = pattern;
   }
   ~Tree()
   {
      std::error_code ignored;
      if (!fRoot.empty()) std::filesystem::remove_all(fRoot, ignored);
   }
   const std::string &Root() const { return fRoot; }
   void Write(const std::string &path, const std::string &text) const
   {
      const std::filesystem::path file = std::filesystem::path(fRoot) / path;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << text;
   }

private:
   std::string fRoot;
};

TEST(Cpus, CgroupQuotasRoundUpAndTheSmallestOnThePathCounts)
{
   const struct {
      const char *what;
      const char *self; // as /proc/self/cgroup
      std::vector<std::pair<const char *, const char *>> files;
      unsigned cpus;
   } cases[] = {
      {"v2, no quota", "0::/slot\n", {{"slot/cpu.max", "max 100000\n"}}, 0},
      {"v2, 1.5 CPUs", "0::/slot\n", {{"slot/cpu.max", "150000 100000\n"}}, 2},
      {"v2, 8 CPUs", "0::/batch/job\n", {{"batch/job/cpu.max", "800000 100000\n"}}, 8},
      {"v2, the parent's smaller quota",
       "0::/batch/job\n",
       {{"batch/cpu.max", "200000 100000\n"}, {"batch/job/cpu.max", "max 100000\n"}},
       2},
      {"v2, a container's own root", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3},
      {"v2 beside v1 (hybrid)", "1:memory:/m\n0::/slot\n", {{"unified/slot/cpu.max", "400000 100000\n"}}, 4},
      {"v1, no quota",
       "4:cpu,cpuacct:/job\n",
       {{"cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1, 4 CPUs",
       "4:cpu,cpuacct:/job\n",
       {{"cpu,cpuacct/job/cpu.cfs_quota_us", "400000\n"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       4},
      {"v1, a quota below one CPU",
       "2:cpu:/\n",
       {{"cpu/cpu.cfs_quota_us", "50000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       1},
      {"no cgroup files", "0::/slot\n", {}, 0},
      {"garbage", "0::/slot\n", {{"slot/cpu.max", "lots\n"}}, 0},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      Tree tree;
      ASSERT_FALSE(tree.Root().empty());
      tree.Write("self", c.self);
      for (const auto &file : c.files) tree.Write(std::string("fs/") + file.first, file.second);
      EXPECT_EQ(KavraCgroupCpuLimit(tree.Root() + "/fs", tree.Root() + "/self"), c.cpus);
   }
}

TEST(Cpus, TheAffinityMaskSetsTheDefaultThreadCount)
{
   cpu_set_t saved;
   ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
   std::vector<int> allowed;
   for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
   const unsigned quota = KavraCgroupCpuLimit();
   if (allowed.size() < 2 || (quota && quota < 2)) GTEST_SKIP() << "fewer than 2 CPUs to run on";
   EXPECT_LE(KavraAvailableCpus(), allowed.size());
   // As under taskset -c with two CPUs.
   cpu_set_t two;
   CPU_ZERO(&two);
   CPU_SET(allowed[0], &two);
   CPU_SET(allowed[1], &two);
   ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
   const unsigned cpus = KavraAvailableCpus(), threads = KavraThreadCount(0, 1000);
   ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
   EXPECT_EQ(cpus, 2u);
   EXPECT_EQ(threads, 2u);
}

TEST(Cpus, ThreadCountsAreCappedByTheTasksAndTheBound)
{
   const struct {
      unsigned requested;
      std::uint64_t tasks;
      unsigned threads;
   } cases[] = {{1, 10, 1}, {8, 10, 8}, {8, 3, 3}, {8, 0, 1}, {kMaxThreads, 1u << 20, kMaxThreads}, {0, 1, 1}};
   for (const auto &c : cases) EXPECT_EQ(KavraThreadCount(c.requested, c.tasks), c.threads) << c.requested;
   EXPECT_EQ(KavraThreadCount(0, 1u << 20), KavraAvailableCpus());
   EXPECT_THROW(KavraThreadCount(kMaxThreads + 1, 10), std::invalid_argument);
   EXPECT_THROW(KavraThreadCount(1000000, 1u << 30), std::invalid_argument);
}

} // namespace
