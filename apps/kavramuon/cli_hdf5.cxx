#include "cli_hdf5.h"

#include "KavraProduction.h"
#include "KavraVersion.h"
#include "cli_sha256.h"

#include <hdf5.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kavracli {

namespace {

// An HDF5 identifier closed by its own function when it goes.
class Handle {
public:
   using Closer = herr_t (*)(hid_t);
   Handle() = default;
   Handle(hid_t id, Closer close) : fId(id), fClose(close) {}
   ~Handle() { Reset(); }
   Handle(Handle &&other) noexcept : fId(other.fId), fClose(other.fClose) { other.fId = H5I_INVALID_HID; }
   Handle &operator=(Handle &&other) noexcept
   {
      if (this != &other) {
         Reset();
         fId = other.fId;
         fClose = other.fClose;
         other.fId = H5I_INVALID_HID;
      }
      return *this;
   }
   hid_t Id() const { return fId; }
   bool Valid() const { return fId >= 0; }
   // Closes now; false when closing failed (for a file: its last writes).
   bool Close()
   {
      const hid_t id = fId;
      fId = H5I_INVALID_HID;
      return id < 0 || fClose(id) >= 0;
   }

private:
   void Reset()
   {
      if (fId >= 0) fClose(fId);
      fId = H5I_INVALID_HID;
   }
   hid_t fId = H5I_INVALID_HID;
   Closer fClose = nullptr;
};

// HDF5 prints its error stack on standard error by default; the program
// reports one line of its own instead. A file whose closing failed (its last
// writes refused, as on a full disk) stays open inside HDF5, and the
// library's own clean-up at exit crashes on it: that clean-up is left out
// (before the library starts, or it is registered), the program closes every
// file it keeps and the system frees the rest at exit.
void SilenceHdf5()
{
   static const bool silenced = [] {
      H5dont_atexit();
      H5open();
      H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
      return true;
   }();
   (void)silenced;
}

// The innermost description on HDF5's error stack (what went wrong at the
// bottom, such as a write the system refused): for a failed system call only
// the system's message, which HDF5 quotes among the call's details.
std::string Hdf5Reason()
{
   std::string reason;
   H5Ewalk2(
      H5E_DEFAULT, H5E_WALK_UPWARD,
      [](unsigned, const H5E_error2_t *error, void *data) -> herr_t {
         std::string &text = *static_cast<std::string *>(data);
         if (text.empty() && error->desc && *error->desc) text = error->desc;
         return 0;
      },
      &reason);
   H5Eclear2(H5E_DEFAULT);
   const std::string quoted = "error message = '";
   const std::size_t start = reason.find(quoted);
   if (start != std::string::npos) {
      const std::size_t end = reason.find('\'', start + quoted.size());
      if (end != std::string::npos) return reason.substr(start + quoted.size(), end - start - quoted.size());
   }
   return reason.empty() ? "HDF5 error" : reason;
}

constexpr int kDeflateLevel = 1; // files within 2 % of level 6, written several times faster
constexpr std::uint8_t kFalse = 0, kTrue = 1;

Handle FileAccess()
{
   Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
   // Locks on shared cluster file systems fail or hang; a temporary file of
   // our own, or a shard being read, needs none.
   if (access.Valid()) H5Pset_file_locking(access.Id(), false, true);
   return access;
}

// The memory type of a column, which is also its type in the file.
Handle TypeOf(const KavraColumn &column)
{
   switch (column.type) {
   case KavraColumnType::kInt64: return Handle(H5Tcopy(H5T_STD_I64LE), H5Tclose);
   case KavraColumnType::kInt32: return Handle(H5Tcopy(H5T_STD_I32LE), H5Tclose);
   case KavraColumnType::kUInt32: return Handle(H5Tcopy(H5T_STD_U32LE), H5Tclose);
   case KavraColumnType::kReal: return Handle(H5Tcopy(H5T_IEEE_F64LE), H5Tclose);
   case KavraColumnType::kFlag: {
      Handle type(H5Tenum_create(H5T_NATIVE_INT8), H5Tclose);
      if (type.Valid()) {
         H5Tenum_insert(type.Id(), "FALSE", &kFalse);
         H5Tenum_insert(type.Id(), "TRUE", &kTrue);
      }
      return type;
   }
   case KavraColumnType::kText: {
      Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
      if (type.Valid()) {
         H5Tset_size(type.Id(), column.width);
         H5Tset_strpad(type.Id(), H5T_STR_NULLPAD);
      }
      return type;
   }
   }
   throw std::logic_error("unknown column type");
}

Handle StringType()
{
   Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
   if (type.Valid()) {
      H5Tset_size(type.Id(), H5T_VARIABLE);
      H5Tset_cset(type.Id(), H5T_CSET_UTF8);
   }
   return type;
}

// A variable-length UTF-8 string attribute (h5py reads it as str).
bool WriteAttribute(hid_t object, const std::string &name, const std::string &value)
{
   Handle type = StringType();
   Handle space(H5Screate(H5S_SCALAR), H5Sclose);
   if (!type.Valid() || !space.Valid()) return false;
   Handle attribute(H5Acreate2(object, name.c_str(), type.Id(), space.Id(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
   const char *text = value.c_str();
   return attribute.Valid() && H5Awrite(attribute.Id(), type.Id(), &text) >= 0;
}

// A one-dimensional array of such strings.
bool WriteAttribute(hid_t object, const std::string &name, const std::vector<std::string> &values)
{
   Handle type = StringType();
   const hsize_t size = values.size();
   Handle space(H5Screate_simple(1, &size, nullptr), H5Sclose);
   if (!type.Valid() || !space.Valid()) return false;
   Handle attribute(H5Acreate2(object, name.c_str(), type.Id(), space.Id(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
   std::vector<const char *> texts;
   for (const std::string &value : values) texts.push_back(value.c_str());
   return attribute.Valid() && H5Awrite(attribute.Id(), type.Id(), texts.data()) >= 0;
}

} // namespace

namespace {

// One cell in the memory form of its column.
void Store(const KavraColumn &column, const KavraCell &cell, unsigned char *slot)
{
   switch (column.type) {
   case KavraColumnType::kReal: {
      const double value = std::get<double>(cell);
      std::memcpy(slot, &value, sizeof value);
      return;
   }
   case KavraColumnType::kInt64: {
      const std::int64_t value = std::get<std::int64_t>(cell);
      std::memcpy(slot, &value, sizeof value);
      return;
   }
   case KavraColumnType::kInt32: {
      const auto value = static_cast<std::int32_t>(std::get<std::int64_t>(cell));
      std::memcpy(slot, &value, sizeof value);
      return;
   }
   case KavraColumnType::kUInt32: {
      const auto value = static_cast<std::uint32_t>(std::get<std::int64_t>(cell));
      std::memcpy(slot, &value, sizeof value);
      return;
   }
   case KavraColumnType::kFlag: *slot = std::get<bool>(cell) ? kTrue : kFalse; return;
   case KavraColumnType::kText: {
      const std::string_view text = std::get<std::string_view>(cell);
      if (text.size() > column.width) throw std::logic_error("text wider than its column " + column.name);
      std::memset(slot, 0, column.width);
      std::memcpy(slot, text.data(), text.size());
      return;
   }
   }
}

} // namespace

void StoreRow(const std::vector<KavraColumn> &columns, const std::vector<KavraCell> &row, std::string &rows)
{
   if (row.size() != columns.size()) throw std::logic_error("row of another table");
   for (std::size_t i = 0; i < row.size(); ++i) {
      rows.resize(rows.size() + MemorySize(columns[i]));
      Store(columns[i], row[i], reinterpret_cast<unsigned char *>(&rows[rows.size() - MemorySize(columns[i])]));
   }
}

std::size_t MemorySize(const KavraColumn &column)
{
   switch (column.type) {
   case KavraColumnType::kInt64:
   case KavraColumnType::kReal: return 8;
   case KavraColumnType::kInt32:
   case KavraColumnType::kUInt32: return 4;
   case KavraColumnType::kFlag: return 1;
   case KavraColumnType::kText: return column.width;
   }
   throw std::logic_error("unknown column type");
}

bool IsHdf5File(const std::string &path)
{
   static const char kSignature[8] = {'\x89', 'H', 'D', 'F', '\r', '\n', '\x1a', '\n'};
   char head[8] = {};
   std::ifstream in(path, std::ios::binary);
   return in.read(head, sizeof head) && std::memcmp(head, kSignature, sizeof head) == 0;
}

// ---- writer -------------------------------------------------------------------

struct KavraHdf5Writer::Files {
   Handle file;
   std::vector<Handle> datasets;
   std::vector<Handle> types;
};

KavraHdf5Writer::KavraHdf5Writer(const std::string &path, const std::vector<KavraColumn> &columns)
   : fName(path), fColumns(columns), fFiles(std::make_unique<Files>())
{
   SilenceHdf5();
   fReplacement = std::make_unique<KavraReplacement>(path, "HDF5");

   Handle creation(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
   if (!creation.Valid() ||
       H5Pset_link_creation_order(creation.Id(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED) < 0 ||
       H5Pset_attr_creation_order(creation.Id(), H5P_CRT_ORDER_TRACKED) < 0 ||
       H5Pset_obj_track_times(creation.Id(), false) < 0)
      Fail("cannot write");
   Handle access = FileAccess();
   fFiles->file =
      Handle(H5Fcreate(fReplacement->TempPath().c_str(), H5F_ACC_TRUNC, creation.Id(), access.Id()), H5Fclose);
   if (!fFiles->file.Valid()) Fail("cannot write");
}

void KavraHdf5Writer::Begin(const KavraFileLabel &label)
{
   const hid_t root = fFiles->file.Id();
   bool ok = WriteAttribute(root, "content", label.content) && WriteAttribute(root, "columns", ColumnNames(fColumns));
   if (!label.description.empty()) ok = ok && WriteAttribute(root, "description", label.description);
   if (label.shard) ok = ok && WriteAttribute(root, "shard", label.shard->Text());
   for (const auto &[name, value] : label.attributes) ok = ok && WriteAttribute(root, name, value);
   if (label.shard) fHash = std::make_unique<KavraSha256>();
   ok = ok && WriteAttribute(root, "kavramuon_version", KAVRAMUON_VERSION) &&
        WriteAttribute(root, "library_version", kavramuon::KavraLibraryVersion());
   if (!ok) Fail("writing");

   Handle properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
   const hsize_t chunk = kHdf5ChunkRows;
   if (!properties.Valid() || H5Pset_chunk(properties.Id(), 1, &chunk) < 0 || H5Pset_shuffle(properties.Id()) < 0 ||
       H5Pset_deflate(properties.Id(), kDeflateLevel) < 0 || H5Pset_obj_track_times(properties.Id(), false) < 0 ||
       H5Pset_fill_time(properties.Id(), H5D_FILL_TIME_ALLOC) < 0)
      Fail("writing");
   const hsize_t empty = 0, unlimited = H5S_UNLIMITED;
   for (const KavraColumn &column : fColumns) {
      Handle type = TypeOf(column);
      Handle space(H5Screate_simple(1, &empty, &unlimited), H5Sclose);
      if (!type.Valid() || !space.Valid()) Fail("writing");
      // Zero bytes beyond the last row of a partial chunk, whatever the type.
      std::vector<unsigned char> zero(MemorySize(column), 0);
      if (H5Pset_fill_value(properties.Id(), type.Id(), zero.data()) < 0) Fail("writing");
      Handle dataset(
         H5Dcreate2(root, column.name.c_str(), type.Id(), space.Id(), H5P_DEFAULT, properties.Id(), H5P_DEFAULT),
         H5Dclose);
      if (!dataset.Valid() || !WriteAttribute(dataset.Id(), "units", column.units)) Fail("writing");
      fFiles->datasets.push_back(std::move(dataset));
      fFiles->types.push_back(std::move(type));
      fSizes.push_back(MemorySize(column));
      fBuffers.emplace_back(kHdf5ChunkRows * fSizes.back());
   }
}

KavraHdf5Writer::~KavraHdf5Writer() = default; // an uncommitted file is closed, then its replacement removes it

void KavraHdf5Writer::Fail(const std::string &doing) const
{
   throw std::runtime_error(doing + " " + fName + ": " + Hdf5Reason());
}

void KavraHdf5Writer::Write(const std::vector<KavraCell> &row)
{
   if (row.size() != fColumns.size())
      throw std::logic_error("row of " + std::to_string(row.size()) + " cells for " + std::to_string(fColumns.size()) +
                             " columns");
   for (std::size_t i = 0; i < row.size(); ++i) Store(fColumns[i], row[i], fBuffers[i].data() + fBuffered * fSizes[i]);
   if (++fBuffered == kHdf5ChunkRows) Flush();
}

void KavraHdf5Writer::WriteColumns(const std::vector<const void *> &data, std::size_t rows)
{
   if (data.size() != fColumns.size()) throw std::logic_error("columns of another table");
   std::size_t done = 0;
   while (done < rows) {
      const std::size_t take = std::min(rows - done, kHdf5ChunkRows - fBuffered);
      for (std::size_t i = 0; i < data.size(); ++i)
         std::memcpy(fBuffers[i].data() + fBuffered * fSizes[i],
                     static_cast<const unsigned char *>(data[i]) + done * fSizes[i], take * fSizes[i]);
      fBuffered += take;
      done += take;
      if (fBuffered == kHdf5ChunkRows) Flush();
   }
}

void KavraHdf5Writer::WriteRows(std::string_view rows)
{
   std::size_t rowSize = 0;
   for (std::size_t size : fSizes) rowSize += size;
   if (rows.size() % rowSize != 0) throw std::logic_error("rows of another table");
   for (const char *row = rows.data(); row != rows.data() + rows.size();) {
      for (std::size_t i = 0; i < fSizes.size(); ++i) {
         std::memcpy(fBuffers[i].data() + fBuffered * fSizes[i], row, fSizes[i]);
         row += fSizes[i];
      }
      if (++fBuffered == kHdf5ChunkRows) Flush();
   }
}

// Chunks compressed at once, at most (each takes a task per column, while
// the next chunk fills).
constexpr std::size_t kCompressionStages = 2;

struct KavraHdf5Writer::Compression {
   std::vector<unsigned char> raw, shuffled;
   std::unique_ptr<unsigned char[]> packed; // as deflate writes it (untouched beyond)
   std::size_t bound = 0, packedSize = 0;
   z_stream stream{};

   explicit Compression(std::size_t bytes)
      : packed(new unsigned char[compressBound(static_cast<uLong>(bytes))]),
        bound(compressBound(static_cast<uLong>(bytes)))
   {
      if (deflateInit(&stream, kDeflateLevel) != Z_OK) throw std::runtime_error("deflate cannot start");
   }
   ~Compression() { deflateEnd(&stream); }
   Compression(const Compression &) = delete;
   Compression &operator=(const Compression &) = delete;

   // HDF5's shuffle filter (byte j of element i goes to j * n + i), then its
   // deflate filter (as zlib's compress2: a stream reset is a new stream).
   void Compress(std::size_t size)
   {
      const unsigned char *input = raw.data();
      if (size > 1) {
         const std::size_t n = raw.size() / size;
         shuffled.resize(raw.size());
         for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < size; ++j) shuffled[j * n + i] = raw[i * size + j];
         input = shuffled.data();
      }
      if (deflateReset(&stream) != Z_OK) throw std::runtime_error("deflate failed");
      stream.next_in = const_cast<unsigned char *>(input);
      stream.avail_in = static_cast<uInt>(raw.size());
      stream.next_out = packed.get();
      stream.avail_out = static_cast<uInt>(bound);
      if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
      packedSize = stream.total_out;
   }
};

void KavraHdf5Writer::Flush()
{
   if (fBuffered == 0) return;
   const std::size_t rows = fBuffered;
   fBuffered = 0;
   // The rest of a last, partial chunk is zero, as the fill value.
   for (std::size_t i = 0; i < fBuffers.size(); ++i)
      std::memset(fBuffers[i].data() + rows * fSizes[i], 0, (kHdf5ChunkRows - rows) * fSizes[i]);
   if (fHash)
      for (std::size_t i = 0; i < fBuffers.size(); ++i) fHash->Add(fBuffers[i].data(), rows * fSizes[i]);
   // A stage whose chunk is still on its way holds the oldest chunk: that
   // one is written first, and its buffers take the next rows.
   if (fStages.empty()) fStages.resize(kCompressionStages);
   Stage &stage = fStages[fChunks++ % fStages.size()];
   WriteStage(stage);
   for (std::size_t i = 0; i < fBuffers.size(); ++i) {
      if (stage.columns.size() == i) stage.columns.push_back(std::make_unique<Compression>(fBuffers[i].size()));
      std::swap(fBuffers[i], stage.columns[i]->raw);
      if (fBuffers[i].empty()) fBuffers[i].resize(kHdf5ChunkRows * fSizes[i]);
   }
   stage.rows = rows;
   for (std::size_t i = 0; i < fBuffers.size(); ++i)
      stage.tasks.push_back(std::async(
         std::launch::async, [column = stage.columns[i].get(), size = fSizes[i]] { column->Compress(size); }));
}

void KavraHdf5Writer::WriteStage(Stage &stage)
{
   if (stage.tasks.empty()) return;
   const hsize_t offset = fRows, size = fRows + stage.rows;
   for (std::size_t i = 0; i < fColumns.size(); ++i) {
      stage.tasks[i].get();
      const Compression &column = *stage.columns[i];
      const hid_t dataset = fFiles->datasets[i].Id();
      if (H5Dset_extent(dataset, &size) < 0 ||
          H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, &offset, column.packedSize, column.packed.get()) < 0)
         Fail("writing");
   }
   stage.tasks.clear();
   fRows = size;
}

void KavraHdf5Writer::Commit()
{
   Flush();
   // The chunks still on their way, oldest first.
   for (std::size_t k = 0; k < fStages.size(); ++k) WriteStage(fStages[(fChunks + k) % fStages.size()]);
   bool ok = !fHash || WriteAttribute(fFiles->file.Id(), kChecksumKey, fHash->Hex());
   for (Handle &dataset : fFiles->datasets) ok = dataset.Close() && ok;
   for (Handle &type : fFiles->types) type.Close();
   ok = fFiles->file.Close() && ok;
   if (!ok) Fail("writing");
   fReplacement->Commit();
}

// ---- reader -------------------------------------------------------------------

struct KavraHdf5Reader::Files {
   Handle file;
};

KavraHdf5Reader::KavraHdf5Reader(const std::string &path) : fName(path), fFiles(std::make_unique<Files>())
{
   SilenceHdf5();
   Handle access = FileAccess();
   fFiles->file = Handle(H5Fopen(path.c_str(), H5F_ACC_RDONLY, access.Id()), H5Fclose);
   if (!fFiles->file.Valid()) throw std::runtime_error("cannot read " + path + " as HDF5: " + Hdf5Reason());
   auto collect = [](hid_t, const char *name, const H5L_info_t *, void *data) -> herr_t {
      static_cast<std::vector<std::string> *>(data)->push_back(name);
      return 0;
   };
   hsize_t index = 0;
   if (H5Literate(fFiles->file.Id(), H5_INDEX_CRT_ORDER, H5_ITER_INC, &index, collect, &fNames) < 0) {
      // A file made without link creation order: the names in their order.
      fNames.clear();
      index = 0;
      H5Eclear2(H5E_DEFAULT);
      if (H5Literate(fFiles->file.Id(), H5_INDEX_NAME, H5_ITER_INC, &index, collect, &fNames) < 0)
         throw std::runtime_error("cannot read " + path + ": " + Hdf5Reason());
   }
}

KavraHdf5Reader::~KavraHdf5Reader() = default;

std::optional<std::string> KavraHdf5Reader::Attribute(const std::string &name) const
{
   const hid_t root = fFiles->file.Id();
   if (H5Aexists(root, name.c_str()) <= 0) return std::nullopt;
   Handle attribute(H5Aopen(root, name.c_str(), H5P_DEFAULT), H5Aclose);
   Handle stored(attribute.Valid() ? H5Aget_type(attribute.Id()) : H5I_INVALID_HID, H5Tclose);
   if (!stored.Valid() || H5Tget_class(stored.Id()) != H5T_STRING)
      throw std::runtime_error("cannot read " + fName + ": its attribute " + name + " is not a string");
   if (H5Tis_variable_str(stored.Id()) > 0) {
      Handle type = StringType();
      char *text = nullptr;
      if (H5Aread(attribute.Id(), type.Id(), &text) < 0 || !text)
         throw std::runtime_error("cannot read " + fName + ": " + Hdf5Reason());
      std::string value(text);
      H5free_memory(text);
      return value;
   }
   std::string value(H5Tget_size(stored.Id()), '\0');
   if (H5Aread(attribute.Id(), stored.Id(), &value[0]) < 0)
      throw std::runtime_error("cannot read " + fName + ": " + Hdf5Reason());
   value.resize(std::strlen(value.c_str()));
   return value;
}

std::uint64_t KavraHdf5Reader::Rows() const
{
   std::uint64_t rows = 0;
   for (std::size_t i = 0; i < fNames.size(); ++i) {
      Handle dataset(H5Dopen2(fFiles->file.Id(), fNames[i].c_str(), H5P_DEFAULT), H5Dclose);
      Handle space(dataset.Valid() ? H5Dget_space(dataset.Id()) : H5I_INVALID_HID, H5Sclose);
      hsize_t size = 0;
      if (!space.Valid() || H5Sget_simple_extent_ndims(space.Id()) != 1 ||
          H5Sget_simple_extent_dims(space.Id(), &size, nullptr) < 0)
         throw std::runtime_error("cannot read " + fName + ": " + fNames[i] + " is not a column");
      if (i > 0 && size != rows)
         throw std::runtime_error("cannot read " + fName + ": its columns " + fNames[0] + " and " + fNames[i] +
                                  " have different lengths");
      rows = size;
   }
   return rows;
}

void KavraHdf5Reader::Read(const KavraColumn &column, std::uint64_t first, std::size_t count, void *into) const
{
   Handle dataset(H5Dopen2(fFiles->file.Id(), column.name.c_str(), H5P_DEFAULT), H5Dclose);
   Handle file(dataset.Valid() ? H5Dget_space(dataset.Id()) : H5I_INVALID_HID, H5Sclose);
   const hsize_t start = first, size = count;
   Handle memory(H5Screate_simple(1, &size, nullptr), H5Sclose);
   Handle type = TypeOf(column);
   if (!file.Valid() || !memory.Valid() || !type.Valid() ||
       H5Sselect_hyperslab(file.Id(), H5S_SELECT_SET, &start, nullptr, &size, nullptr) < 0 ||
       H5Dread(dataset.Id(), type.Id(), memory.Id(), file.Id(), H5P_DEFAULT, into) < 0)
      throw std::runtime_error("cannot read " + column.name + " of " + fName + ": " + Hdf5Reason());
}

} // namespace kavracli
