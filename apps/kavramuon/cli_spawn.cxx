#include "cli_spawn.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kavracli {

KavraSpawnResult RunProgram(const std::vector<std::string> &argv, const std::string &errorFile)
{
   std::vector<char *> args;
   for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
   args.push_back(nullptr);

   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
   posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
   posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
   pid_t pid = 0;
   const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   if (error != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(error));

   int wstatus = 0;
   while (waitpid(pid, &wstatus, 0) < 0) {
      if (errno != EINTR) throw std::runtime_error("lost track of " + argv[0] + ": " + std::strerror(errno));
   }

   KavraSpawnResult result;
   result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
   std::ifstream errors(errorFile);
   for (std::string line; std::getline(errors, line);)
      if (line.find_first_not_of(" \t\r") != std::string::npos)
         result.lastError = line.substr(line.find_first_not_of(" \t"));
   return result;
}

} // namespace kavracli
