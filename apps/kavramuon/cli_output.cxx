#include "cli_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMaxLinks = 40; // as the kernel's limit on links followed in one lookup

std::string Folder(const std::string &path)
{
   const std::size_t slash = path.rfind('/');
   return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// What a name finally points to: symbolic links followed, a relative link
// read from its own folder; a dangling link gives the name it would create.
std::string FinalTarget(const std::string &path)
{
   std::string current = path;
   for (int links = 0; links <= kMaxLinks; ++links) {
      struct stat info;
      if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
      char buffer[PATH_MAX];
      const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer);
      if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
         throw std::runtime_error("cannot write " + path + ": cannot read the link " + current);
      const std::string link(buffer, static_cast<std::size_t>(n));
      current = link[0] == '/' ? link : Folder(current) + link;
   }
   throw std::runtime_error("cannot write " + path + ": too many levels of symbolic links");
}

} // namespace

void InstallCleanupHandlers()
{
   for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemovePendingAndDie);
}

namespace {

[[noreturn]] void FailOn(const std::string &doing, const std::string &name)
{
   throw std::runtime_error(doing + " " + name + ": " + std::strerror(errno));
}

// stat of an output name: false for a new name; throws for a folder or a
// name that cannot be looked at.
bool Existing(const std::string &path, struct stat &info)
{
   if (path.empty()) throw std::runtime_error("an output needs a file name (or - for standard output)");
   const bool exists = stat(path.c_str(), &info) == 0;
   if (!exists && errno != ENOENT) FailOn("cannot write", path);
   if (exists && S_ISDIR(info.st_mode)) throw std::runtime_error("cannot write " + path + ": it is a folder");
   return exists;
}

} // namespace

namespace {

// The regular file a format written by name replaces (null for a new name).
std::unique_ptr<struct stat> FileToReplace(const std::string &path, const std::string &format)
{
   if (path == "-")
      throw std::invalid_argument(format + " cannot be written to standard output: give the name of a file");
   auto info = std::make_unique<struct stat>();
   if (!Existing(path, *info)) return nullptr;
   if (!S_ISREG(info->st_mode))
      throw std::invalid_argument("cannot write " + path + ": it is " +
                                  (S_ISFIFO(info->st_mode)   ? "a FIFO"
                                   : S_ISSOCK(info->st_mode) ? "a socket"
                                                             : "a device") +
                                  ", and " + format + " cannot be streamed: give the name of a regular file");
   return info;
}

} // namespace

KavraReplacement::KavraReplacement(const std::string &path, const std::string &format)
   : KavraReplacement(path, FileToReplace(path, format).get())
{
}

KavraReplacement::KavraReplacement(const std::string &path, const struct stat *existing) : fName(path)
{
   const std::string target = FinalTarget(path);
   std::string pattern = Folder(target) + "." + target.substr(Folder(target).size()) + ".tmp-XXXXXX";
   fFd = mkstemp(&pattern[0]);
   if (fFd < 0) FailOn("cannot write", path);
   fTemp = pattern;
   fTarget = target;
   fSlot = Register(fTemp);
   // mkstemp makes the file private: a replaced file keeps its permissions
   // (and, where allowed, its owner); a new one gets the usual ones.
   if (existing) {
      if (fchown(fFd, existing->st_uid, existing->st_gid) != 0) {
         // Not ours to give away: the new file stays the caller's.
      }
      fchmod(fFd, existing->st_mode & 07777);
   } else {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fFd, 0666 & ~mask);
   }
}

KavraReplacement::~KavraReplacement()
{
   if (fDone) return;
   if (fFd >= 0) close(fFd);
   if (!fTemp.empty()) unlink(fTemp.c_str());
   Unregister(fSlot);
}

void KavraReplacement::Commit()
{
   if (fsync(fFd) != 0) FailOn("writing", fName);
   const int fd = fFd;
   fFd = -1;
   if (close(fd) != 0) FailOn("writing", fName);
   if (rename(fTemp.c_str(), fTarget.c_str()) != 0) FailOn("cannot write", fName);
   Unregister(fSlot);
   fDone = true;
}

KavraOutput::KavraOutput(const std::string &path) : fName(path == "-" ? "standard output" : path)
{
   fBuffer.reserve(kBufferSize);
   if (path == "-") {
      fFd = STDOUT_FILENO;
      return;
   }
   struct stat info;
   const bool exists = Existing(path, info);
   if (exists && !S_ISREG(info.st_mode)) {
      // A device, FIFO or socket (also through a link, as /dev/stdout to a
      // pipe): renaming a file over it would destroy it and its reader would
      // see nothing.
      fFd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fFd < 0) Fail("cannot write");
      return;
   }
   fReplacement.reset(new KavraReplacement(path, exists ? &info : nullptr));
   fFd = fReplacement->fFd;
}

KavraOutput::~KavraOutput()
{
   if (fDone) return;
   // A replacement closes its own file and removes it.
   if (!fReplacement && fFd > STDOUT_FILENO) close(fFd);
}

void KavraOutput::Fail(const std::string &doing) const
{
   throw std::runtime_error(doing + " " + fName + ": " + std::strerror(errno));
}

void KavraOutput::Write(std::string_view text)
{
   if (fBuffer.size() + text.size() > kBufferSize) Flush();
   if (text.size() > kBufferSize) {
      fBuffer.assign(text);
      Flush();
      return;
   }
   fBuffer.append(text);
}

void KavraOutput::Flush()
{
   std::size_t done = 0;
   while (done < fBuffer.size()) {
      const ssize_t n = write(fFd, fBuffer.data() + done, fBuffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("writing");
      done += static_cast<std::size_t>(n);
   }
   fBuffer.clear();
}

void KavraOutput::Commit()
{
   Flush();
   if (fReplacement) {
      fReplacement->Commit();
      fDone = true;
      return;
   }
   const int fd = fFd;
   fFd = -1;
   if (close(fd) != 0) Fail("writing");
   if (fd == STDOUT_FILENO) {
      // Closed to learn of a failed write-back; /dev/null takes its place so
      // that nothing opened later becomes standard output.
      const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0 && null != STDOUT_FILENO) {
         dup2(null, STDOUT_FILENO);
         close(null);
      }
   }
   fDone = true;
}

void KavraOutput::Patch(std::uint64_t offset, std::string_view text)
{
   if (!fReplacement) throw std::logic_error("only a file of its own can be patched");
   Flush();
   std::size_t done = 0;
   while (done < text.size()) {
      const ssize_t n = pwrite(fFd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("writing");
      done += static_cast<std::size_t>(n);
   }
}

bool IsStreamed(const std::string &path)
{
   struct stat info;
   return path == "-" || (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode));
}

bool SameOutput(const std::string &a, const std::string &b)
{
   if (a == "-" || b == "-") return a == b;
   const std::string ta = FinalTarget(a);
   const std::string tb = FinalTarget(b);
   struct stat sa, sb;
   if (stat(ta.c_str(), &sa) == 0 && stat(tb.c_str(), &sb) == 0)
      return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
   // New names: the same folder and the same name.
   auto place = [](const std::string &target) {
      const std::string folder = Folder(target);
      char resolved[PATH_MAX];
      const char *real = realpath(folder.empty() ? "." : folder.c_str(), resolved);
      return (real ? std::string(real) : folder) + "/" + target.substr(folder.size());
   };
   return place(ta) == place(tb);
}

} // namespace kavracli
