#include "cli_run.h"

#include "KavraCpus.h"

#include <string>

namespace kavracli {

void KavraThreadOptions::Add(CLI::App &command)
{
   threads.Add(command, "--threads", "N",
               "worker threads, at most " + std::to_string(kavramuon::kMaxThreads) +
                  " (default: one per CPU the process may\n"
                  "use, as its CPU affinity and a cgroup CPU quota allow); the\n"
                  "result is the same for any number",
               WholeCount());
}

unsigned KavraThreadOptions::Read() const
{
   if (!threads.Given()) return 0;
   const double n = threads.Number();
   if (n > kavramuon::kMaxThreads)
      throw KavraUsageError("--threads: " + threads.Text() + " threads are more than the " +
                            std::to_string(kavramuon::kMaxThreads) + " a run may start");
   return static_cast<unsigned>(n);
}

kavramuon::KavraRunOptions RunOptions(unsigned threads, KavraProgress &bar)
{
   kavramuon::KavraRunOptions options;
   options.threads = threads;
   options.progress = [&bar](const kavramuon::KavraProgress &p) { bar.Update(p.blocksDone); };
   return options;
}

} // namespace kavracli
