// kavramuon merge: the shards of one production (kavramuon propagate
// --shard K/N) put back together. Every shard's label is checked first (one
// production, no shard missing or given twice: KavraMergeOrder), and each
// shard's rows against the muons the production gives it; the rows are then
// written in shard order, so the result is the file one run of the whole
// production writes, byte for byte. Tracks and losses files are merged by
// separate calls; the format is the shards' own.
#include "KavraBlocks.h"
#include "KavraParallel.h"
#include "KavraShards.h"
#include "cli_hdf5.h"
#include "cli_messages.h"
#include "cli_options.h"
#include "cli_output.h"
#include "cli_row_check.h"
#include "cli_sha256.h"
#include "cli_table.h"
#include "cli_tracks.h"
#include "commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace kavracli {

namespace {

const char *kDescription = "Puts the shards of one production back together into one file.";

const char *kFooter = "The shards are the files of 'kavramuon propagate --shard K/N' (any order). They must\n"
                      "all be of one production (the same description, hence the same settings and seed),\n"
                      "of one kind (tracks, or the --losses files) and format, with every shard 0 .. N-1\n"
                      "once; otherwise nothing is written. The result is byte-identical to the file one run\n"
                      "of the whole production writes (without --shard): for CSV and JSON lines no label,\n"
                      "for HDF5 the description without a shard attribute. Merge the tracks and the losses\n"
                      "files with one call each. Every row is read back and checked (its form, its muon)\n"
                      "and the data against the SHA-256 checksum in the shard's label: a damaged shard is\n"
                      "refused, naming its first bad row. Shards are regular files (not FIFOs). A JSON\n"
                      "lines shard's label is the file SHARD.label.json beside it (give the shards only).\n\n"
                      "Examples:\n"
                      "  kavramuon merge --output tracks.csv tracks-*.csv\n"
                      "  kavramuon merge --output losses.h5 losses-*.h5";

struct Options {
   KavraValue output;
   std::vector<std::string> shards;
};

// What a shard file holds, from its label and header.
struct Shard {
   std::string path;
   KavraFormat format = KavraFormat::kCsv;
   kavramuon::KavraShardLabel label;
   std::vector<std::string> columns;
   std::string header; // CSV: its header row, as written
   std::string content;
   std::optional<std::string> checksum; // of its data, as its label gives it
   std::string labelPath;               // a JSON lines shard's label file; empty for a label inside the shard
   std::uint64_t firstMuon = 0, lastMuon = 0;
};

const char *FormatName(KavraFormat format)
{
   return format == KavraFormat::kHdf5 ? "HDF5" : format == KavraFormat::kJsonl ? "JSON lines" : "CSV";
}

[[noreturn]] void NotAShard(const std::string &path, const std::string &why)
{
   throw KavraUsageError("merge: " + path + " is not a shard of a production: " + why +
                         " (shards are written by kavramuon propagate --shard K/N)");
}

kavramuon::KavraShardLabel ParseLabel(const std::string &path, const std::string &text)
{
   try {
      return kavramuon::KavraShardLabel::Parse(text);
   } catch (const std::invalid_argument &error) {
      NotAShard(path, error.what());
   }
}

std::vector<std::string> SplitHeader(const std::string &line)
{
   std::vector<std::string> names;
   std::istringstream in(line);
   for (std::string name; std::getline(in, name, ',');) names.push_back(name);
   return names;
}

// A text file read line by line; a last line without its newline is damage.
// Once StartDigest is called, the digest of every line read after it.
class KavraLines {
public:
   explicit KavraLines(const std::string &path) : fPath(path), fIn(path, std::ios::binary)
   {
      if (!fIn) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
   }
   bool Next(std::string &line)
   {
      if (fPending) {
         line = std::move(*fPending);
         fPending.reset();
      } else if (!std::getline(fIn, line)) {
         if (fIn.bad()) throw std::runtime_error("cannot read " + fPath);
         return false;
      } else if (fIn.eof()) {
         throw std::runtime_error(fPath + " ends in the middle of a line: the file is incomplete");
      }
      ++fNumber;
      if (fHash) {
         fHash->Add(line);
         fHash->Add("\n");
      }
      return true;
   }
   // The next Next gives `line` again (a line read to see what it is).
   void PutBack(std::string line)
   {
      fPending = std::move(line);
      --fNumber;
   }
   std::uint64_t Number() const { return fNumber; } // of the line last read, from 1
   // `before` (what was read before, as it was) is the digest's start.
   void StartDigest(const std::string &before)
   {
      fHash = std::make_unique<KavraSha256>();
      fHash->Add(before);
   }
   std::string Digest() { return fHash->Hex(); }

private:
   std::string fPath;
   std::ifstream fIn;
   std::uint64_t fNumber = 0;
   std::optional<std::string> fPending;
   std::unique_ptr<KavraSha256> fHash;
};

// The label object of a JSON lines shard: {"kavramuon_shard": LABEL,
// "columns": [...], "sha256": HEX}. `where` names it in a refusal.
void ReadJsonLabel(Shard &shard, const nlohmann::json &object, const std::string &where)
{
   if (object.is_discarded() || !object.is_object() || !object.contains(kJsonLabelKey) ||
       !object[kJsonLabelKey].is_string() || !object.contains(kJsonColumnsKey) || !object[kJsonColumnsKey].is_array())
      NotAShard(shard.path, where + " is not the label object {\"" + kJsonLabelKey + "\": ..., \"" + kJsonColumnsKey +
                               "\": [...], \"" + kChecksumKey + "\": ...}");
   shard.label = ParseLabel(shard.path, object[kJsonLabelKey].get<std::string>());
   if (object.contains(kChecksumKey))
      shard.checksum = object[kChecksumKey].is_string() ? object[kChecksumKey].get<std::string>() : "";
   for (const nlohmann::json &name : object[kJsonColumnsKey]) {
      if (!name.is_string()) NotAShard(shard.path, "its column names are not text");
      shard.columns.push_back(name.get<std::string>());
   }
}

// Whether a JSON lines line is the label object that shards of earlier
// versions wrote as their first line (rows never have its key).
bool IsInlineLabel(const std::string &line, nlohmann::json &object)
{
   object = nlohmann::json::parse(line, nullptr, false);
   return !object.is_discarded() && object.is_object() && object.contains(kJsonLabelKey);
}

// Shards are read more than once (their labels first, then their rows), so
// only a regular file will do; opening a FIFO would also wait for a writer.
void CheckRegular(const std::string &path,
                  const char *why = "merge reads every shard twice, so each must be a regular file")
{
   struct stat info;
   if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
   if (!S_ISREG(info.st_mode))
      throw KavraUsageError("merge: " + path + " is " +
                            (S_ISDIR(info.st_mode)    ? "a folder"
                             : S_ISFIFO(info.st_mode) ? "a FIFO"
                             : S_ISSOCK(info.st_mode) ? "a socket"
                                                      : "a device") +
                            ", not a file: " + why);
}

// A file's whole text, or nothing when there is no file of that name.
std::optional<std::string> ReadIfThere(const std::string &path)
{
   struct stat info;
   if (stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
   CheckRegular(path, "a shard's label is a regular file");
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   if (in) text << in.rdbuf();
   if (!in || in.bad()) throw std::runtime_error("cannot read " + path);
   return text.str();
}

// The shard's label and header; `lines` is then at its first data row.
Shard ReadTextHead(const std::string &path, KavraLines &lines)
{
   Shard shard;
   shard.path = path;
   std::string line;
   const bool any = lines.Next(line);
   const std::string prefix = kCsvLabelPrefix;
   const std::string checksum = std::string(kChecksumKey) + " ";
   const bool json = any && !line.empty() && line[0] == '{';
   nlohmann::json first;
   if (any && line.rfind(prefix, 0) == 0) {
      shard.format = KavraFormat::kCsv;
      std::string text;
      do {
         if (line.rfind(prefix + checksum, 0) == 0)
            shard.checksum = line.substr(prefix.size() + checksum.size());
         else
            text += line.substr(prefix.size()) + "\n";
         if (!lines.Next(line)) NotAShard(path, "it has a label but no header row");
      } while (line.rfind(prefix, 0) == 0);
      shard.label = ParseLabel(path, text);
      shard.header = line;
      shard.columns = SplitHeader(line);
      return shard;
   }
   if (json && IsInlineLabel(line, first)) {
      shard.format = KavraFormat::kJsonl;
      ReadJsonLabel(shard, first, "its first line");
      return shard;
   }
   // JSON lines rows (or none), with their label beside them.
   const std::string labelPath = JsonLabelPath(path);
   const std::optional<std::string> label = ReadIfThere(labelPath);
   if (!label)
      NotAShard(path, !any   ? "it is empty"
                      : json ? "it has no label: a JSON lines shard's label is the file " + labelPath +
                                  " beside it, and there is none"
                             : "it has no production label");
   if (any && !json)
      NotAShard(path,
                "its first line is neither a CSV label nor a JSON lines row, though " + labelPath + " is beside it");
   shard.format = KavraFormat::kJsonl;
   shard.labelPath = labelPath;
   ReadJsonLabel(shard, nlohmann::json::parse(*label, nullptr, false), "its label " + labelPath);
   if (any) lines.PutBack(std::move(line));
   return shard;
}

Shard ReadHead(const std::string &path)
{
   const std::string suffix = kJsonLabelSuffix;
   if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      throw KavraUsageError("merge: " + path + " is the label of the JSON lines shard " +
                            path.substr(0, path.size() - suffix.size()) +
                            ", not a shard: give the shards only (their labels are read beside them)");
   CheckRegular(path);
   if (!IsHdf5File(path)) {
      KavraLines lines(path);
      return ReadTextHead(path, lines);
   }
   Shard shard;
   shard.path = path;
   shard.format = KavraFormat::kHdf5;
   const KavraHdf5Reader file(path);
   const std::optional<std::string> description = file.Attribute("description");
   const std::optional<std::string> part = file.Attribute("shard");
   if (!description || !part) NotAShard(path, "it has no description and shard attributes");
   try {
      shard.label = {*description, kavramuon::KavraShard::Parse(*part)};
   } catch (const std::invalid_argument &error) {
      NotAShard(path, error.what());
   }
   shard.columns = file.Names();
   shard.checksum = file.Attribute(kChecksumKey);
   return shard;
}

// One value of a description line "KEY VALUE".
std::uint64_t DescriptionNumber(const Shard &shard, const std::string &key)
{
   std::istringstream in(shard.label.description);
   for (std::string line; std::getline(in, line);) {
      if (line.rfind(key + " ", 0) != 0) continue;
      std::uint64_t value = 0;
      const char *begin = line.data() + key.size() + 1, *end = line.data() + line.size();
      const auto result = std::from_chars(begin, end, value);
      if (result.ec == std::errc() && result.ptr == end) return value;
   }
   NotAShard(shard.path, "its description has no line \"" + key + " N\"");
}

// The muons [first, last) of the shard, by the production's block rule.
void SetMuons(Shard &shard)
{
   const std::uint64_t muons = DescriptionNumber(shard, "muons");
   const std::uint64_t blockSize = DescriptionNumber(shard, "block-size");
   if (blockSize == 0) NotAShard(shard.path, "its block size is 0");
   const std::uint64_t productionBlocks = kavramuon::KavraBlockCount(muons, blockSize);
   if (shard.label.shard.count > std::max<std::uint64_t>(productionBlocks, 1))
      NotAShard(shard.path, "its production has " + std::to_string(productionBlocks) + " blocks, not the " +
                               std::to_string(shard.label.shard.count) + " shards its label names");
   const auto blocks = shard.label.shard.Blocks(productionBlocks);
   shard.firstMuon = std::min(muons, kavramuon::KavraBlockFirst(blocks.first, blockSize));
   shard.lastMuon = std::min(muons, kavramuon::KavraBlockFirst(blocks.second, blockSize));
}

// Checks the muon index of each row: tracks hold every muon of the shard
// once, in order; losses belong to the shard's muons, in muon order.
class KavraIndexCheck {
public:
   explicit KavraIndexCheck(const Shard &shard) : fShard(shard), fNext(shard.firstMuon) {}
   void Row(std::int64_t index)
   {
      const bool tracks = fShard.content == "tracks";
      const auto value = static_cast<std::uint64_t>(index);
      if (index >= 0 && value >= fShard.lastMuon && (!tracks || value == fNext))
         throw std::runtime_error("merge: " + fShard.path + ": row " + std::to_string(fRows + 1) + " is of muon " +
                                  std::to_string(index) + ", beyond the last muon " +
                                  std::to_string(fShard.lastMuon - 1) + " of shard " + fShard.label.shard.Text() +
                                  ": the file holds rows that are not the shard's");
      const bool ok = index >= 0 && (tracks ? value == fNext : value >= fNext && value < fShard.lastMuon);
      if (!ok)
         throw std::runtime_error(
            "merge: " + fShard.path + ": row " + std::to_string(fRows + 1) + " is of muon " + std::to_string(index) +
            ", not " +
            (tracks ? "muon " + std::to_string(fNext)
                    : "one of the muons " + std::to_string(fNext) + " to " + std::to_string(fShard.lastMuon - 1)) +
            " of shard " + fShard.label.shard.Text() + ": the file is damaged");
      if (tracks)
         ++fNext;
      else
         fNext = value;
      ++fRows;
   }
   void End() const
   {
      if (fShard.content == "tracks" && fNext != fShard.lastMuon)
         throw std::runtime_error("merge: " + fShard.path + " holds " + std::to_string(fRows) + " tracks where shard " +
                                  fShard.label.shard.Text() + " has " +
                                  std::to_string(fShard.lastMuon - fShard.firstMuon) + ": the file is incomplete");
   }

private:
   const Shard &fShard;
   std::uint64_t fNext;
   std::uint64_t fRows = 0;
};

std::vector<KavraColumn> ColumnsOf(const Shard &shard)
{
   return shard.content == "tracks" ? TrackColumns(shard.columns.size() > TrackColumns(false).size())
                                    : LossColumns(shard.columns.size() > LossColumns(false).size());
}

[[noreturn]] void Damaged(const Shard &shard, const std::string &where, const std::string &what)
{
   throw std::runtime_error("merge: " + shard.path + ": " + where + ": " + what + ": the file is damaged");
}

[[noreturn]] void NoChecksum(const Shard &shard)
{
   throw std::runtime_error("merge: " + shard.path +
                            " carries no checksum in its label: it was written by a kavramuon from before shards "
                            "carried one (write that shard again)");
}

void CheckDigest(const Shard &shard, const std::string &read)
{
   if (*shard.checksum != read)
      throw std::runtime_error(
         "merge: " + shard.path + ": its data do not match the SHA-256 checksum written with them: " +
         (shard.labelPath.empty()
             ? "the file was changed after it was written"
             : "the shard or its label " + shard.labelPath + " was changed after they were written"));
}

// Every row of a text shard checked: its form, its muon, the checksum.
void CheckText(const Shard &shard)
{
   if (!shard.checksum) NoChecksum(shard);
   KavraLines lines(shard.path);
   ReadTextHead(shard.path, lines); // past the label and the header row
   lines.StartDigest(shard.format == KavraFormat::kCsv ? shard.header + "\n" : "");
   KavraIndexCheck check(shard);
   KavraRowCheck form(shard.format, ColumnsOf(shard));
   std::string line;
   for (std::uint64_t row = 1; lines.Next(line); ++row) {
      const std::string problem = form.Problem(line);
      if (!problem.empty())
         Damaged(shard, "row " + std::to_string(row) + " (line " + std::to_string(lines.Number()) + ")", problem);
      check.Row(std::get<std::int64_t>(form.Cells()[0]));
   }
   check.End();
   CheckDigest(shard, lines.Digest());
}

// The rows of a checked text shard, as they are.
void CopyText(const Shard &shard, KavraOutput &out)
{
   KavraLines lines(shard.path);
   ReadTextHead(shard.path, lines);
   for (std::string line; lines.Next(line);) {
      line += '\n';
      out.Write(line);
   }
}

// The text shards, in shard order, checked on worker threads (the checks
// cost more than the copy) and copied on this one. Into a file, shard k is
// copied while the later ones are checked (a refusal leaves no file); a
// stream gets nothing (not even `head`, the header row) before every shard
// has passed.
void MergeText(const std::vector<Shard> &shards, const std::vector<std::size_t> &order, const std::string &head,
               KavraOutput &out, bool streamed)
{
   if (!streamed) out.Write(head);
   const unsigned threads = kavramuon::KavraThreadCount(0, order.size());
   std::vector<std::exception_ptr> failed(kavramuon::KavraWindowSize(threads, 0));
   const auto check = [&](unsigned, std::uint64_t task, std::size_t slot, const kavramuon::KavraStopFlag &) {
      failed[slot] = nullptr;
      try {
         CheckText(shards[order[task]]);
      } catch (...) {
         failed[slot] = std::current_exception(); // raised in shard order by the delivery
      }
   };
   kavramuon::KavraRunInOrder(order.size(), threads, 0, nullptr, check, [&](std::uint64_t task, std::size_t slot) {
      if (failed[slot]) std::rethrow_exception(failed[slot]);
      if (!streamed) CopyText(shards[order[task]], out);
   });
   if (!streamed) return;
   out.Write(head);
   for (std::size_t i : order) CopyText(shards[i], out);
}

// The values of one column of one chunk, as a writer of these columns
// stores them: finite reals, flags 0 or 1.
void CheckValues(const Shard &shard, const KavraColumn &column, const unsigned char *values, std::uint64_t first,
                 std::size_t count)
{
   for (std::size_t j = 0; j < count; ++j) {
      const char *problem = nullptr;
      if (column.type == KavraColumnType::kReal) {
         double value;
         std::memcpy(&value, values + j * sizeof value, sizeof value);
         if (!std::isfinite(value)) problem = " is not a finite number";
      } else if (column.type == KavraColumnType::kFlag && values[j] > 1) {
         problem = " is neither true nor false";
      }
      if (problem) Damaged(shard, "row " + std::to_string(first + j + 1), "its " + column.name + problem);
   }
}

void CopyHdf5(const Shard &shard, const std::vector<KavraColumn> &columns, KavraHdf5Writer &out)
{
   const KavraHdf5Reader file(shard.path);
   if (!shard.checksum) NoChecksum(shard);
   const std::uint64_t rows = file.Rows();
   std::vector<std::vector<unsigned char>> buffers;
   std::vector<const void *> data;
   for (const KavraColumn &column : columns) {
      buffers.emplace_back(kHdf5ChunkRows * MemorySize(column));
      data.push_back(buffers.back().data());
   }
   KavraIndexCheck check(shard);
   KavraSha256 hash;
   for (std::uint64_t first = 0; first < rows; first += kHdf5ChunkRows) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kHdf5ChunkRows, rows - first));
      for (std::size_t i = 0; i < columns.size(); ++i) {
         file.Read(columns[i], first, count, buffers[i].data());
         CheckValues(shard, columns[i], buffers[i].data(), first, count);
         hash.Add(buffers[i].data(), count * MemorySize(columns[i]));
      }
      // The index is the first column of both tables.
      const auto *index = reinterpret_cast<const std::int64_t *>(buffers[0].data());
      for (std::size_t j = 0; j < count; ++j) check.Row(index[j]);
      out.WriteColumns(data, count);
   }
   check.End();
   CheckDigest(shard, hash.Hex());
}

// The library names shards by their place among the inputs; the message
// names the files too.
std::string WithFileNames(const std::string &message, const std::vector<Shard> &shards)
{
   static const std::string kInput = "input ";
   std::string text;
   std::size_t done = 0;
   for (std::size_t at = message.find(kInput); at != std::string::npos; at = message.find(kInput, at + 1)) {
      std::size_t end = at + kInput.size();
      std::size_t n = 0;
      while (end < message.size() && message[end] >= '0' && message[end] <= '9')
         n = n * 10 + static_cast<std::size_t>(message[end++] - '0');
      if (end == at + kInput.size() || n < 1 || n > shards.size()) continue;
      text += message.substr(done, end - done) + " " + shards[n - 1].path;
      done = end;
   }
   return text + message.substr(done);
}

int Run(const Options &o)
{
   if (o.shards.empty()) throw KavraUsageError("merge needs the shard files to merge");
   const std::string outputPath = o.output.Text("-");

   std::vector<Shard> shards;
   for (const std::string &path : o.shards) shards.push_back(ReadHead(path));
   const Shard &first = shards.front();
   for (Shard &shard : shards) {
      if (SameOutput(shard.path, outputPath))
         throw KavraUsageError("merge: --output " + outputPath + " is one of the shards");
      if (shard.format == KavraFormat::kJsonl && SameOutput(JsonLabelPath(shard.path), outputPath))
         throw KavraUsageError("merge: --output " + outputPath + " is the label of the shard " + shard.path);
      if (shard.format != first.format)
         throw KavraUsageError("merge: " + shard.path + " is " + FormatName(shard.format) + " but " + first.path +
                               " is " + FormatName(first.format));
      shard.content = ContentOf(shard.columns);
      if (shard.content.empty()) NotAShard(shard.path, "its columns are neither those of tracks nor of losses");
      if (shard.columns != first.columns)
         throw KavraUsageError("merge: " + shard.path + " holds " + shard.content + " but " + first.path + " holds " +
                               first.content + (shard.content == first.content ? " of another form" : "") +
                               ": merge tracks and losses files separately");
   }
   for (Shard &shard : shards) SetMuons(shard);
   std::vector<kavramuon::KavraShardLabel> labels;
   for (const Shard &shard : shards) labels.push_back(shard.label);
   std::vector<std::size_t> order;
   try {
      order = kavramuon::KavraMergeOrder(labels);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(WithFileNames(error.what(), shards));
   }

   KavraFileLabel label;
   label.content = first.content;
   label.description = first.label.description;
   if (first.format == KavraFormat::kHdf5) {
      KavraHdf5Writer out(outputPath, ColumnsOf(first));
      out.Begin(label);
      for (std::size_t i : order) CopyHdf5(shards[i], ColumnsOf(first), out);
      out.Commit();
   } else {
      KavraOutput out(outputPath);
      MergeText(shards, order, first.format == KavraFormat::kCsv ? first.header + "\n" : "", out,
                IsStreamed(outputPath));
      out.Commit();
   }
   return 0;
}

} // namespace

KavraCommand AddMerge(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("merge", kDescription);
   command->footer(kFooter);
   auto o = std::make_shared<Options>();
   o->output.Add(*command, "-o,--output", "FILE", "the merged file (default: standard output, -; not for HDF5)",
                 Text());
   command->add_option("shards", o->shards, "the shard files, in any order")
      ->option_text("SHARD...")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
   AddQuiet(*command);
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
