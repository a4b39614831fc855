// Byte streams kept in an unlinked temporary file rather than in memory:
// what a thread has finished but may not hand over yet. The file's pages
// are the system's cache, not the process's memory, and go to disk when
// memory is short. The file is made in $TMPDIR (or /tmp) without a name, so
// nothing is left behind when the object goes or the process ends.
//
// Each file is cut into extents of kSpillExtent bytes; a stream is a list of
// extents of one file, given back to that file's pool when the stream is
// cleared, so the files grow only to what is kept at once. Threads that
// write apart use files apart: writes to one file wait for each other.
#ifndef KAVRASPILL_H
#define KAVRASPILL_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavramuon {

constexpr std::size_t kSpillExtent = std::size_t(1) << 20;

class KavraSpill {
public:
   static constexpr std::size_t kMaxPieces = 4;
   // `streams` empty streams over `files` files (at least one). Throws
   // std::runtime_error, naming the folder and the reason, when a file
   // cannot be made.
   KavraSpill(std::size_t streams, std::size_t files);
   ~KavraSpill();
   KavraSpill(const KavraSpill &) = delete;
   KavraSpill &operator=(const KavraSpill &) = delete;

   // Different streams may be cleared, appended to and read on different
   // threads at once; one stream is used by one thread at a time. Clear
   // empties a stream and puts what is appended next in file `file`.
   void Clear(std::size_t stream, std::size_t file);
   // Appends the pieces (at most kMaxPieces) one after the other. Throws std::runtime_error when
   // the file cannot take them (a full disk, a file size limit).
   void Append(std::size_t stream, std::initializer_list<std::string_view> pieces);
   std::uint64_t Size(std::size_t stream) const { return fStreams[stream].size; }
   // Reads `size` bytes at `offset` of the stream (within its size).
   void Read(std::size_t stream, std::uint64_t offset, char *into, std::size_t size) const;

private:
   struct File {
      int fd = -1;
      std::mutex mutex; // guards the pool below
      std::vector<std::uint64_t> free;
      std::uint64_t extents = 0;
   };
   struct Stream {
      std::size_t file = 0;
      std::vector<std::uint64_t> extents; // indices of the file's extents, in stream order
      std::uint64_t size = 0;
   };
   std::uint64_t NewExtent(File &file);
   [[noreturn]] void Fail(const char *doing, int error) const;

   bool fFolderNamed; // by TMPDIR (else /tmp)
   std::string fFolder;
   std::vector<File> fFiles;
   std::vector<Stream> fStreams;
};

} // namespace kavramuon

#endif
