// Data outputs that never harm what a name points to:
//  - "-" is standard output;
//  - a regular file, or a name that does not exist yet, is replaced whole or
//    not at all: the data go to a temporary file beside it (with the file's
//    permissions), which is synced and renamed onto it once everything is
//    written; on any failure, or on SIGINT/SIGTERM/SIGHUP, the temporary file
//    is removed;
//  - a symbolic link is followed, and what it finally names is written by
//    these rules (a link to a regular file stays a link; its target is
//    replaced);
//  - a device, a FIFO or a socket is written in place.
// Every write and the final close are checked.
#ifndef KAVRAMUON_CLI_OUTPUT_H
#define KAVRAMUON_CLI_OUTPUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace kavracli {

// Installs the signal handlers that remove pending temporary files.
void InstallCleanupHandlers();

// A regular file (or a new name) replaced whole or not at all, by the rules
// above: a temporary file beside what the name finally points to, with the
// replaced file's permissions, removed unless committed (also on
// SIGINT/SIGTERM/SIGHUP). For writers that need the file by name (HDF5) as
// well as for KavraOutput.
class KavraReplacement {
public:
   // Throws std::invalid_argument when `path` is "-", a device, a FIFO or a
   // socket, which a format written by name cannot stream to (`format` names
   // it in the message), and std::runtime_error with a one-line reason when
   // it is a folder or the temporary file cannot be made.
   KavraReplacement(const std::string &path, const std::string &format);
   ~KavraReplacement();
   KavraReplacement(const KavraReplacement &) = delete;
   KavraReplacement &operator=(const KavraReplacement &) = delete;

   const std::string &TempPath() const { return fTemp; }
   const std::string &Target() const { return fTarget; }
   // Syncs the temporary file to disk and renames it onto the target.
   void Commit();

private:
   friend class KavraOutput;
   KavraReplacement(const std::string &path, const struct stat *existing); // path checked by the caller

   std::string fName;
   std::string fTarget;
   std::string fTemp;
   int fFd = -1;
   int fSlot = -1; // signal-cleanup slot of the temporary file
   bool fDone = false;
};

class KavraOutput {
public:
   // Opens the output (the temporary file, or the device or FIFO itself);
   // throws std::runtime_error with a one-line reason when it cannot.
   explicit KavraOutput(const std::string &path);
   ~KavraOutput();
   KavraOutput(const KavraOutput &) = delete;
   KavraOutput &operator=(const KavraOutput &) = delete;

   // Throws std::runtime_error when the data cannot be written.
   void Write(std::string_view text);
   // Writes what is buffered and closes the output, checking both; a
   // replaced file is then renamed into place.
   void Commit();
   // Whether the output is a file of its own (not standard output, a FIFO
   // or a device), so that Patch may go back into it.
   bool Seekable() const { return fReplacement != nullptr; }
   // Puts `text` in place of the bytes at `offset` already written
   // (Seekable outputs only); throws std::runtime_error when it cannot.
   void Patch(std::uint64_t offset, std::string_view text);
   const std::string &Name() const { return fName; }

private:
   void Flush();
   [[noreturn]] void Fail(const std::string &doing) const;

   std::string fName;                              // as given, or "standard output"
   std::unique_ptr<KavraReplacement> fReplacement; // null when written in place
   int fFd = -1;
   bool fDone = false;
   std::string fBuffer;
};

// True when an output name is written as it goes, never replaced: "-", or
// an existing FIFO, device or socket (also through links).
bool IsStreamed(const std::string &path);

// True when two output names end up at the same place (both "-", one file
// under two spellings or through a link).
bool SameOutput(const std::string &a, const std::string &b);

} // namespace kavracli

#endif
