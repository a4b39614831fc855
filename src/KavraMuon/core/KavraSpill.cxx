// The temporary file of a spill: made without a name, written and read at
// offsets (pwritev, pread) so that threads need no common position.
#include "KavraSpill.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/uio.h>
#include <unistd.h>

namespace kavramuon {

namespace {

// TMPDIR, when set and not empty.
const char *NamedTemporaryFolder()
{
   const char *folder = std::getenv("TMPDIR");
   return folder && *folder ? folder : nullptr;
}

// A file of our own in `folder` that no name points to.
int OpenAnonymous(const std::string &folder)
{
#ifdef O_TMPFILE
   const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
   if (fd >= 0) return fd;
#endif
   // File systems without unnamed files: a name unlinked at once.
   std::string name = folder + "/kavramuon-spill-XXXXXX";
   const int named = mkostemp(&name[0], O_CLOEXEC);
   if (named >= 0) unlink(name.c_str());
   return named;
}

} // namespace

KavraSpill::KavraSpill(std::size_t streams, std::size_t files)
   : fFolderNamed(NamedTemporaryFolder() != nullptr), fFolder(fFolderNamed ? NamedTemporaryFolder() : "/tmp"),
     fFiles(std::max<std::size_t>(files, 1)), fStreams(streams)
{
   for (File &file : fFiles) {
      file.fd = OpenAnonymous(fFolder);
      if (file.fd < 0) {
         const int error = errno;
         for (File &made : fFiles)
            if (made.fd >= 0) close(made.fd);
         Fail("make", error);
      }
   }
}

KavraSpill::~KavraSpill()
{
   for (File &file : fFiles) close(file.fd);
}

void KavraSpill::Fail(const char *doing, int error) const
{
   const char *which = fFolderNamed ? " (the folder TMPDIR names)" : " (TMPDIR is not set)";
   throw std::runtime_error(std::string("cannot ") + doing + " a temporary file in " + fFolder + which +
                            " for the blocks a run on several threads finishes ahead of "
                            "their turn: " +
                            std::strerror(error));
}

std::uint64_t KavraSpill::NewExtent(File &file)
{
   std::lock_guard<std::mutex> lock(file.mutex);
   if (file.free.empty()) return file.extents++;
   const std::uint64_t extent = file.free.back();
   file.free.pop_back();
   return extent;
}

void KavraSpill::Clear(std::size_t stream, std::size_t file)
{
   Stream &s = fStreams[stream];
   {
      File &old = fFiles[s.file];
      std::lock_guard<std::mutex> lock(old.mutex);
      old.free.insert(old.free.end(), s.extents.begin(), s.extents.end());
   }
   s.extents.clear();
   s.size = 0;
   s.file = file % fFiles.size();
}

void KavraSpill::Append(std::size_t stream, std::initializer_list<std::string_view> pieces)
{
   Stream &s = fStreams[stream];
   File &file = fFiles[s.file];
   if (pieces.size() > kMaxPieces) throw std::logic_error("KavraSpill: too many pieces in one append");
   std::array<iovec, kMaxPieces> rest;
   std::size_t count = 0;
   for (std::string_view piece : pieces)
      if (!piece.empty()) rest[count++] = {const_cast<char *>(piece.data()), piece.size()};
   std::size_t first = 0; // of `rest` still to write
   while (first < count) {
      const std::uint64_t within = s.size % kSpillExtent;
      if (within == 0 && s.size / kSpillExtent == s.extents.size()) s.extents.push_back(NewExtent(file));
      // What fits in the stream's last extent.
      std::size_t room = kSpillExtent - within;
      std::array<iovec, kMaxPieces> part;
      std::size_t parts = 0;
      for (std::size_t i = first; i < count && room > 0; ++i) {
         part[parts] = {rest[i].iov_base, std::min(rest[i].iov_len, room)};
         room -= part[parts++].iov_len;
      }
      const off_t offset = static_cast<off_t>(s.extents.back() * kSpillExtent + within);
      const ssize_t written = pwritev(file.fd, part.data(), static_cast<int>(parts), offset);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) Fail("write", errno);
      if (written == 0) Fail("write", ENOSPC);
      // Past what was written (a short write is taken up again).
      s.size += static_cast<std::uint64_t>(written);
      for (std::size_t done = static_cast<std::size_t>(written); done > 0;) {
         iovec &next = rest[first];
         const std::size_t take = std::min(done, next.iov_len);
         next.iov_base = static_cast<char *>(next.iov_base) + take;
         next.iov_len -= take;
         done -= take;
         if (next.iov_len == 0) ++first;
      }
   }
}

void KavraSpill::Read(std::size_t stream, std::uint64_t offset, char *into, std::size_t size) const
{
   const Stream &s = fStreams[stream];
   if (offset + size > s.size) throw std::logic_error("KavraSpill: a read beyond the stream");
   while (size > 0) {
      const std::uint64_t within = offset % kSpillExtent;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSpillExtent - within));
      const ssize_t got = pread(fFiles[s.file].fd, into, take,
                                static_cast<off_t>(s.extents[offset / kSpillExtent] * kSpillExtent + within));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail("read", errno);
      if (got == 0) Fail("read", EIO);
      offset += static_cast<std::uint64_t>(got);
      into += got;
      size -= static_cast<std::size_t>(got);
   }
}

} // namespace kavramuon
