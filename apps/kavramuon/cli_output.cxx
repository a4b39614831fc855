#include "cli_output.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kavracli {

namespace {

// Pending temporary files, readable from a signal handler: fixed slots of
// plain characters, no allocation.
constexpr int kSlots = 8;
constexpr std::size_t kSlotSize = 4096;
char gPending[kSlots][kSlotSize];
volatile std::sig_atomic_t gUsed[kSlots];

int Register(const std::string &path)
{
   if (path.size() >= kSlotSize) return -1;
   for (int i = 0; i < kSlots; ++i) {
      if (gUsed[i]) continue;
      std::memcpy(gPending[i], path.c_str(), path.size() + 1);
      gUsed[i] = 1;
      return i;
   }
   return -1;
}

void Unregister(int slot)
{
   if (slot >= 0) gUsed[slot] = 0;
}

extern "C" void RemovePendingAndDie(int signal)
{
   for (int i = 0; i < kSlots; ++i)
      if (gUsed[i]) unlink(gPending[i]);
   std::signal(signal, SIG_DFL);
   std::raise(signal);
}

std::string Reason() { return std::strerror(errno); }

} // namespace

void InstallCleanupHandlers()
{
   for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemovePendingAndDie);
}

KavraAtomicFile::KavraAtomicFile(const std::string &path) : fPath(path)
{
   struct stat info;
   if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      throw std::runtime_error("cannot write " + path + ": it is a folder");

   const std::size_t slash = path.rfind('/');
   const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
   const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
   std::string pattern = folder + "." + base + ".tmp-XXXXXX";
   const int fd = mkstemp(&pattern[0]);
   if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + Reason());
   fTemp = pattern;
   fSlot = Register(fTemp);
   // mkstemp makes the file private; the result gets the usual permissions.
   const mode_t mask = umask(0);
   umask(mask);
   fchmod(fd, 0666 & ~mask);
   close(fd);
}

KavraAtomicFile::~KavraAtomicFile()
{
   if (!fCommitted) unlink(fTemp.c_str());
   Unregister(fSlot);
}

void KavraAtomicFile::Commit()
{
   if (rename(fTemp.c_str(), fPath.c_str()) != 0) throw std::runtime_error("cannot write " + fPath + ": " + Reason());
   fCommitted = true;
   Unregister(fSlot);
   fSlot = -1;
}

KavraOutput::KavraOutput(const std::string &path)
{
   if (path.empty() || path == "-") {
      fStdoutStream = std::make_unique<std::ostream>(std::cout.rdbuf());
      fStream = fStdoutStream.get();
      return;
   }
   fFile = std::make_unique<KavraAtomicFile>(path);
   fFileStream = std::make_unique<std::ofstream>(fFile->TempPath(), std::ios::out | std::ios::trunc);
   if (!*fFileStream) throw std::runtime_error("cannot write " + path);
   fStream = fFileStream.get();
}

void KavraOutput::Commit()
{
   fStream->flush();
   if (fFileStream) fFileStream->close();
   if (fStream->fail() || (fFileStream && fFileStream->fail()))
      throw std::runtime_error("writing " + Name() + " failed");
   if (fFile) fFile->Commit();
}

void RemoveFolder(const std::string &path)
{
   if (DIR *dir = opendir(path.c_str())) {
      while (const dirent *entry = readdir(dir)) {
         const std::string name = entry->d_name;
         if (name != "." && name != "..") unlink((path + "/" + name).c_str());
      }
      closedir(dir);
   }
   rmdir(path.c_str());
}

std::string MakeTempFolder()
{
   const char *tmp = std::getenv("TMPDIR");
   std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavramuon-XXXXXX";
   if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create a temporary folder: " + Reason());
   return pattern;
}

} // namespace kavracli
