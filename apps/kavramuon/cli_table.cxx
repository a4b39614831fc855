#include "cli_table.h"

#include "cli_hdf5.h"
#include "cli_output.h"
#include "cli_sha256.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace kavracli {

std::vector<std::string> ColumnNames(const std::vector<KavraColumn> &columns)
{
   std::vector<std::string> names;
   for (const KavraColumn &column : columns) names.push_back(column.name);
   return names;
}

std::string JsonLabelPath(const std::string &shardPath) { return shardPath + kJsonLabelSuffix; }

std::string CsvLabel(const KavraFileLabel &label)
{
   if (!label.shard) return "";
   const std::string text = kavramuon::KavraShardLabel{label.description, *label.shard}.Text();
   const std::string digits(kChecksumDigits, '0');
   std::string lines;
   std::istringstream in(text);
   for (std::string line; std::getline(in, line);) {
      if (line.rfind("shard ", 0) == 0) lines += kCsvLabelPrefix + std::string(kChecksumKey) + " " + digits + "\n";
      lines += kCsvLabelPrefix + line + "\n";
   }
   return lines;
}

std::size_t ChecksumOffset(const std::string &label)
{
   const std::string before = kCsvLabelPrefix + std::string(kChecksumKey) + " ";
   return label.rfind(before + std::string(kChecksumDigits, '0')) + before.size();
}

std::string JsonLabel(const KavraFileLabel &label, const std::vector<std::string> &columns, const std::string &sha256)
{
   nlohmann::ordered_json object;
   object[kJsonLabelKey] = kavramuon::KavraShardLabel{label.description, label.shard.value()}.Text();
   object[kJsonColumnsKey] = columns;
   object[kChecksumKey] = sha256;
   return object.dump() + "\n";
}

namespace {

class KavraTextBlock : public KavraRowBlock {
public:
   explicit KavraTextBlock(const KavraRowFormat &format) : fFormat(format) {}
   void Add(const std::vector<KavraCell> &row) override { fFormat.Append(row, fText); }
   void Clear() override { fText.clear(); }
   std::string_view Packed() const override { return fText; }

private:
   const KavraRowFormat &fFormat;
   std::string fText;
};

class KavraTextSink : public KavraTableSink {
public:
   KavraTextSink(const std::string &path, KavraFormat format, const std::vector<KavraColumn> &columns)
      : fPath(path), fOut(path), fFormat(format), fColumns(ColumnNames(columns)), fRows(format, fColumns)
   {
   }
   void Begin(const KavraFileLabel &label) override
   {
      const std::string text = fFormat == KavraFormat::kCsv ? CsvLabel(label) : "";
      fOut.Write(text);
      if (label.shard) {
         if (!fOut.Seekable()) throw std::logic_error("a shard's text file is a file of its own");
         fHash = std::make_unique<KavraSha256>();
         if (fFormat == KavraFormat::kJsonl) {
            // Opened now, so that a label that cannot be made stops the run
            // before any muon is propagated.
            fLabel = label;
            fLabelOut = std::make_unique<KavraOutput>(JsonLabelPath(fPath));
         } else {
            fChecksumAt = ChecksumOffset(text);
         }
      }
      Put(fRows.Header());
   }
   void Write(const std::vector<KavraCell> &row) override
   {
      fLine.clear();
      fRows.Append(row, fLine);
      Put(fLine);
   }
   std::unique_ptr<KavraRowBlock> NewBlock() const override { return std::make_unique<KavraTextBlock>(fRows); }
   void WritePacked(std::string_view rows) override { Put(rows); }
   void Commit() override
   {
      if (fLabelOut) {
         fLabelOut->Write(JsonLabel(fLabel, fColumns, fHash->Hex()));
         fOut.Commit();
         fLabelOut->Commit();
         return;
      }
      if (fHash) fOut.Patch(fChecksumAt, fHash->Hex());
      fOut.Commit();
   }

private:
   void Put(std::string_view text)
   {
      if (fHash) fHash->Add(text);
      fOut.Write(text);
   }

   std::unique_ptr<KavraSha256> fHash; // shards only: of what follows the label
   std::size_t fChecksumAt = 0;        // CSV shards: of the checksum's digits
   std::string fPath;
   KavraOutput fOut;
   KavraFileLabel fLabel;                  // JSON lines shards: written beside the rows
   std::unique_ptr<KavraOutput> fLabelOut; // once they are complete
   KavraFormat fFormat;
   std::vector<std::string> fColumns;
   KavraRowFormat fRows;
   std::string fLine;
};

class KavraHdf5Block : public KavraRowBlock {
public:
   explicit KavraHdf5Block(const std::vector<KavraColumn> &columns) : fColumns(columns) {}
   void Add(const std::vector<KavraCell> &row) override { StoreRow(fColumns, row, fRows); }
   void Clear() override { fRows.clear(); }
   std::string_view Packed() const override { return fRows; }

private:
   const std::vector<KavraColumn> &fColumns;
   std::string fRows;
};

class KavraHdf5Sink : public KavraTableSink {
public:
   KavraHdf5Sink(const std::string &path, const std::vector<KavraColumn> &columns)
      : fColumns(columns), fWriter(path, columns)
   {
   }
   void Begin(const KavraFileLabel &label) override { fWriter.Begin(label); }
   void Write(const std::vector<KavraCell> &row) override { fWriter.Write(row); }
   std::unique_ptr<KavraRowBlock> NewBlock() const override { return std::make_unique<KavraHdf5Block>(fColumns); }
   void WritePacked(std::string_view rows) override { fWriter.WriteRows(rows); }
   void Commit() override { fWriter.Commit(); }

private:
   std::vector<KavraColumn> fColumns;
   KavraHdf5Writer fWriter;
};

} // namespace

std::unique_ptr<KavraTableSink> OpenTable(const std::string &path, KavraFormat format,
                                          const std::vector<KavraColumn> &columns)
{
   if (format == KavraFormat::kHdf5) return std::make_unique<KavraHdf5Sink>(path, columns);
   return std::make_unique<KavraTextSink>(path, format, columns);
}

} // namespace kavracli
