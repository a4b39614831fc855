#include "cli_run.h"

#include <limits>

namespace kavracli {

void KavraThreadOptions::Add(CLI::App &command)
{
   threads.Add(command, "--threads", "N",
               "worker threads (default: one per hardware thread); the\n"
               "result is the same for any number",
               WholeCount());
}

unsigned KavraThreadOptions::Read() const
{
   if (!threads.Given()) return 0;
   const double n = threads.Number();
   if (n > std::numeric_limits<unsigned>::max())
      throw KavraUsageError("--threads: " + threads.Text() + " threads are more than can be started");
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
