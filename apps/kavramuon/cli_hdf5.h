// HDF5 tables (the C library of Debian's libhdf5-dev). One chunked,
// compressed (shuffle and deflate) one-dimensional dataset per column, named
// as the CSV column, in column order (the root group tracks the order in
// which its links were made; h5py lists them by name, so the root group's
// attribute "columns" gives the CSV's order). Each dataset has the attribute
// "units"; the root group has "content" (tracks, losses or survival),
// "columns", "description" (a production's), "shard" ("K/N", shard files
// only), "kavramuon_version", "library_version" and further text
// attributes (KavraFileLabel::attributes, as a survival table's settings).
// In pandas:
//   pandas.DataFrame({k: f[k][:] for k in f.attrs["columns"]})
// Storage: reals as 64-bit floats, integer columns as 64-, 32-bit signed or
// 32-bit unsigned integers, flags as the enumeration FALSE = 0, TRUE = 1 on
// 8 bits (numpy's bool in h5py), text as null-padded fixed-width strings.
//
// Datasets grow by whole chunks, and no time stamps are kept: the bytes of
// the file depend only on the rows written, not on how they were handed
// over, so a merge of shards writes the same file as one run. The chunks are
// shuffled and deflated (as HDF5's own filters do, which readers apply in
// reverse) by tasks running beside the writing thread, one per column, two
// chunks at most while the next one fills, and written in order. The
// buffers are made once and used again, so the writer's memory is the same
// however fast rows come (on one thread or many).
// The file is
// written under a temporary name and renamed into place by Commit
// (KavraReplacement): HDF5 cannot go to standard output, FIFOs or devices.
#ifndef KAVRAMUON_CLI_HDF5_H
#define KAVRAMUON_CLI_HDF5_H

#include "cli_output.h"
#include "cli_table.h"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavracli {

class KavraSha256;

// Rows per chunk of every dataset.
constexpr std::size_t kHdf5ChunkRows = 1 << 16;

// Bytes of one value of a column in memory: 8 for reals and 64-bit integers,
// 4 for 32-bit ones, 1 for flags (0 or 1), the width for text.
std::size_t MemorySize(const KavraColumn &column);

// True when the file begins with the HDF5 signature.
bool IsHdf5File(const std::string &path);

// Appends a row in memory form (its values one after the other, each as
// MemorySize says) to `rows`.
void StoreRow(const std::vector<KavraColumn> &columns, const std::vector<KavraCell> &row, std::string &rows);

class KavraHdf5Writer {
public:
   // Makes the file (under its temporary name); Begin writes the label and
   // the datasets, before any row.
   KavraHdf5Writer(const std::string &path, const std::vector<KavraColumn> &columns);
   void Begin(const KavraFileLabel &label);
   ~KavraHdf5Writer();
   KavraHdf5Writer(const KavraHdf5Writer &) = delete;
   KavraHdf5Writer &operator=(const KavraHdf5Writer &) = delete;

   void Write(const std::vector<KavraCell> &row);
   // `rows` rows at once: for every column an array of `rows` values in its
   // memory form (MemorySize).
   void WriteColumns(const std::vector<const void *> &data, std::size_t rows);
   // Rows in memory form, row after row (StoreRow).
   void WriteRows(std::string_view rows);
   void Commit();

private:
   struct Files;
   // A column's share of the compression: the chunk being compressed, its
   // shuffled and its deflated bytes, and the deflate stream, all kept and
   // used again chunk after chunk.
   struct Compression;
   // A chunk on its way: its columns' compressions and their tasks.
   struct Stage {
      std::vector<std::unique_ptr<Compression>> columns;
      std::vector<std::future<void>> tasks; // one per column; empty once written
      std::size_t rows = 0;
   };
   void Flush();                  // hands the buffered rows to the compression tasks of the next stage
   void WriteStage(Stage &stage); // waits for its tasks and writes its chunk into the file
   [[noreturn]] void Fail(const std::string &doing) const;

   std::string fName;
   std::vector<KavraColumn> fColumns;
   std::vector<std::size_t> fSizes;
   std::vector<std::vector<unsigned char>> fBuffers; // one chunk per column
   std::size_t fBuffered = 0;
   std::uint64_t fRows = 0; // written into the file
   std::unique_ptr<KavraReplacement> fReplacement;
   std::unique_ptr<Files> fFiles;
   std::unique_ptr<KavraSha256> fHash; // shards only: of the chunks handed to compression
   // Stages used in turn (chunk k in stage k % size), so that the oldest
   // chunk is written when its stage is wanted again; destroyed first,
   // waiting for their tasks.
   std::vector<Stage> fStages;
   std::uint64_t fChunks = 0; // handed to compression
};

class KavraHdf5Reader {
public:
   // Throws std::runtime_error when the file cannot be opened as HDF5.
   explicit KavraHdf5Reader(const std::string &path);
   ~KavraHdf5Reader();
   KavraHdf5Reader(const KavraHdf5Reader &) = delete;
   KavraHdf5Reader &operator=(const KavraHdf5Reader &) = delete;

   // A string attribute of the root group; empty when it has none.
   std::optional<std::string> Attribute(const std::string &name) const;
   // The datasets of the root group, in the order they were made.
   const std::vector<std::string> &Names() const { return fNames; }
   // Rows of every dataset; throws when they differ.
   std::uint64_t Rows() const;
   // Rows [first, first + count) of the dataset of `column` (named as it),
   // in its memory form.
   void Read(const KavraColumn &column, std::uint64_t first, std::size_t count, void *into) const;

private:
   struct Files;
   std::string fName;
   std::vector<std::string> fNames;
   std::unique_ptr<Files> fFiles;
};

} // namespace kavracli

#endif
