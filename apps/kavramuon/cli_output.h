// Output files that appear whole or not at all: data go to a temporary file
// beside the target, which is renamed onto the target only when everything
// was written; on any failure, or on SIGINT/SIGTERM/SIGHUP, the temporary
// file is removed.
#ifndef KAVRAMUON_CLI_OUTPUT_H
#define KAVRAMUON_CLI_OUTPUT_H

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

namespace kavracli {

// Installs the signal handlers that remove pending temporary files.
void InstallCleanupHandlers();

class KavraAtomicFile {
public:
   // Creates the temporary file beside path; throws std::runtime_error with
   // a one-line reason when the target's folder cannot take it.
   explicit KavraAtomicFile(const std::string &path);
   ~KavraAtomicFile();
   KavraAtomicFile(const KavraAtomicFile &) = delete;
   KavraAtomicFile &operator=(const KavraAtomicFile &) = delete;

   const std::string &Path() const { return fPath; }
   const std::string &TempPath() const { return fTemp; }
   // Renames the temporary file onto the target.
   void Commit();

private:
   std::string fPath;
   std::string fTemp;
   int fSlot = -1;
   bool fCommitted = false;
};

// A data stream to a file (atomically) or, for "-" or "", standard output
// (the buffer std::cout has when the object is made, so that pointing
// std::cout elsewhere later keeps library messages out of the data).
class KavraOutput {
public:
   explicit KavraOutput(const std::string &path);
   std::ostream &Stream() { return *fStream; }
   bool IsStdout() const { return !fFile; }
   std::string Name() const { return fFile ? fFile->Path() : "standard output"; }
   // Flushes and checks the stream, then renames a file into place.
   void Commit();

private:
   std::unique_ptr<KavraAtomicFile> fFile;
   std::unique_ptr<std::ofstream> fFileStream;
   std::unique_ptr<std::ostream> fStdoutStream;
   std::ostream *fStream = nullptr;
};

// Removes a folder and the files directly in it (temporary work folders).
void RemoveFolder(const std::string &path);
// A fresh private folder under $TMPDIR or /tmp.
std::string MakeTempFolder();

} // namespace kavracli

#endif
