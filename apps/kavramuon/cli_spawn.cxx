#include "cli_spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kavracli {

namespace {

volatile std::sig_atomic_t gChild = 0;

extern "C" void PassOn(int signal)
{
   if (gChild > 0) kill(static_cast<pid_t>(gChild), signal);
}

bool IsExecutableFile(const std::string &path)
{
   struct stat info;
   return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Signal dispositions for the wait, restored however it ends.
class KavraWaitSignals {
public:
   KavraWaitSignals()
   {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      struct sigaction pass {};
      pass.sa_handler = PassOn;
      sigaction(SIGINT, &ignore, &fSaved[0]);
      sigaction(SIGQUIT, &ignore, &fSaved[1]);
      sigaction(SIGTERM, &pass, &fSaved[2]);
      sigaction(SIGHUP, &pass, &fSaved[3]);
   }
   ~KavraWaitSignals()
   {
      gChild = 0;
      for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &fSaved[i], nullptr);
   }
   KavraWaitSignals(const KavraWaitSignals &) = delete;
   KavraWaitSignals &operator=(const KavraWaitSignals &) = delete;

   static constexpr int kSignals[4] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

private:
   struct sigaction fSaved[4];
};

} // namespace

std::string FindProgram(const std::string &name)
{
   if (name.empty()) return "";
   if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : "";
   const char *path = std::getenv("PATH");
   const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
   std::size_t start = 0;
   while (true) {
      const std::size_t colon = folders.find(':', start);
      std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (folder.empty()) folder = "."; // an empty entry is the current folder
      const std::string candidate = folder + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
      if (colon == std::string::npos) return "";
      start = colon + 1;
   }
}

int RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
   std::vector<char *> args;
   for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
   args.push_back(nullptr);
   std::vector<char *> env;
   for (char **entry = environ; *entry; ++entry) {
      bool replaced = false;
      for (const std::string &setting : environment)
         replaced = replaced || std::strncmp(*entry, setting.c_str(), setting.find('=') + 1) == 0;
      if (!replaced) env.push_back(*entry);
   }
   for (const std::string &setting : environment) env.push_back(const_cast<char *>(setting.c_str()));
   env.push_back(nullptr);

   // The child starts with the default action for the signals this program
   // ignores or passes on while it waits.
   posix_spawnattr_t attributes;
   posix_spawnattr_init(&attributes);
   sigset_t defaults;
   sigemptyset(&defaults);
   for (int signal : KavraWaitSignals::kSignals) sigaddset(&defaults, signal);
   posix_spawnattr_setsigdefault(&attributes, &defaults);
   posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

   KavraWaitSignals signals;
   pid_t pid = 0;
   const int error = posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), env.data());
   posix_spawnattr_destroy(&attributes);
   if (error != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(error));
   gChild = pid;

   int status = 0;
   while (waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) throw std::runtime_error("lost track of " + argv[0] + ": " + std::strerror(errno));
   if (WIFEXITED(status)) return WEXITSTATUS(status);
   const int signal = WTERMSIG(status);
   std::signal(signal, SIG_DFL);
   std::raise(signal);
   return 128 + signal;
}

} // namespace kavracli
