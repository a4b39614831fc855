// The CPUs a run may use: the default number of threads of every run, table
// build and command, and the most threads any of them starts.
#ifndef KAVRACPUS_H
#define KAVRACPUS_H

#include <string>

namespace kavramuon {

// The most threads a run or a table build starts, and the most a caller may
// ask for (std::invalid_argument beyond it).
constexpr unsigned kMaxThreads = 4096;

// The CPUs this process may run on: those of its CPU affinity mask
// (sched_getaffinity, as set by taskset or a batch system's slot), further
// limited by a cgroup CPU quota where one is set (KavraCgroupCpuLimit); at
// least 1, at most kMaxThreads; std::thread::hardware_concurrency() where
// the system tells nothing.
unsigned KavraAvailableCpus();

// The CPUs a cgroup CPU quota allows the process, quota / period rounded up,
// the smallest over its cgroup and the cgroups above it: cgroup v2's cpu.max
// ("QUOTA PERIOD", or "max PERIOD" for none), cgroup v1's
// cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us. The process's
// cgroups are read from `self` (the format of /proc/self/cgroup), their
// files under `root` (where the cgroup file systems are mounted: v2 at
// root or root/unified, v1 at root/CONTROLLERS). 0 when no quota is set.
unsigned KavraCgroupCpuLimit(const std::string &root = "/sys/fs/cgroup", const std::string &self = "/proc/self/cgroup");

} // namespace kavramuon

#endif
