// Records handed straight to the consumer on one thread, or kept per slot in
// a spill file until their task's turn.
#include "KavraRecords.h"

#include "KavraSpill.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavramuon {

namespace {

constexpr std::size_t kSpillFiles = 32;

// Slot s keeps its records' bytes one after the other in stream 2s and
// their headers in stream 2s + 1, so that records of one channel that follow
// each other are read back in one piece.
std::size_t DataOf(std::size_t slot) { return 2 * slot; }
std::size_t IndexOf(std::size_t slot) { return 2 * slot + 1; }

struct RecordHeader {
   std::uint64_t size;
   std::uint32_t channel;
   std::uint32_t unused;
};

// Headers a writer holds before it appends them.
constexpr std::size_t kHeadersHeld = 64;
// Bytes the calling thread reads back at once, at most (unless one record
// is larger).
constexpr std::size_t kReadBytes = std::size_t(1) << 16;

// One thread: every record goes to the consumer at once, in order.
class DirectWriter : public KavraRecordWriter {
public:
   DirectWriter(const KavraRecordConsumer &consume, std::uint64_t task) : fConsume(consume), fTask(task) {}
   void Put(std::uint32_t channel, std::string_view record) override
   {
      if (!record.empty()) fConsume(fTask, channel, record);
   }

private:
   const KavraRecordConsumer &fConsume;
   std::uint64_t fTask;
};

class SpillWriter : public KavraRecordWriter {
public:
   SpillWriter(KavraSpill &spill, std::size_t slot, std::vector<RecordHeader> &headers)
      : fSpill(spill), fSlot(slot), fHeaders(headers)
   {
      fHeaders.clear();
   }
   void Put(std::uint32_t channel, std::string_view record) override
   {
      if (record.empty()) return;
      fSpill.Append(DataOf(fSlot), {record});
      fHeaders.push_back({record.size(), channel, 0});
      if (fHeaders.size() == kHeadersHeld) Flush();
   }
   void Flush()
   {
      fSpill.Append(IndexOf(fSlot), {std::string_view(reinterpret_cast<const char *>(fHeaders.data()),
                                                      fHeaders.size() * sizeof(RecordHeader))});
      fHeaders.clear();
   }

private:
   KavraSpill &fSpill;
   std::size_t fSlot;
   std::vector<RecordHeader> &fHeaders;
};

// The records of a slot, read back through one buffer of the calling thread:
// those of one channel that follow each other joined, up to kReadBytes.
class SpillReader {
public:
   explicit SpillReader(const KavraSpill &spill) : fSpill(spill), fHeaders(kHeadersHeld), fBuffer(kReadBytes) {}
   void Deliver(std::size_t slot, std::uint64_t task, const KavraRecordConsumer &consume)
   {
      std::uint64_t at = 0; // in the slot's data
      std::uint32_t channel = 0;
      std::size_t run = 0; // bytes of the records joined so far
      auto emit = [&] {
         if (run == 0) return;
         if (fBuffer.size() < run) fBuffer.resize(run);
         fSpill.Read(DataOf(slot), at, fBuffer.data(), run);
         consume(task, channel, std::string_view(fBuffer.data(), run));
         at += run;
         run = 0;
      };
      const std::uint64_t index = fSpill.Size(IndexOf(slot));
      for (std::uint64_t read = 0; read < index;) {
         const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kHeadersHeld, (index - read) / sizeof(RecordHeader)));
         fSpill.Read(IndexOf(slot), read, reinterpret_cast<char *>(fHeaders.data()), count * sizeof(RecordHeader));
         read += count * sizeof(RecordHeader);
         for (std::size_t h = 0; h < count; ++h) {
            const RecordHeader &header = fHeaders[h];
            if (run > 0 && (header.channel != channel || run + header.size > kReadBytes)) emit();
            channel = header.channel;
            run += static_cast<std::size_t>(header.size);
         }
      }
      emit();
   }

private:
   const KavraSpill &fSpill;
   std::vector<RecordHeader> fHeaders;
   std::vector<char> fBuffer;
};

} // namespace

void KavraRunRecordsInOrder(std::uint64_t count, unsigned threads, std::size_t window, const std::atomic<bool> *cancel,
                            const KavraRecordTask &task, const KavraRecordConsumer &consume,
                            const KavraTaskDelivered &delivered)
{
   if (threads <= 1) {
      KavraRunInOrder(
         count, 1, window, cancel,
         [&](unsigned, std::uint64_t t, std::size_t, const KavraStopFlag &stop) {
            DirectWriter out(consume, t);
            task(0, t, out, stop);
         },
         [&](std::uint64_t t, std::size_t) { delivered(t); });
      return;
   }
   // A file for every few threads, so that writes seldom wait for each
   // other, at a bounded number of descriptors.
   const std::size_t slots = KavraWindowSize(threads, window);
   KavraSpill spill(2 * slots, std::min<std::size_t>(threads, kSpillFiles));
   SpillReader reader(spill);
   std::vector<std::vector<RecordHeader>> headers(threads);
   for (auto &held : headers) held.reserve(kHeadersHeld);
   KavraRunInOrder(
      count, threads, slots, cancel,
      [&](unsigned thread, std::uint64_t t, std::size_t slot, const KavraStopFlag &stop) {
         spill.Clear(DataOf(slot), thread);
         spill.Clear(IndexOf(slot), thread);
         SpillWriter out(spill, slot, headers[thread]);
         task(thread, t, out, stop);
         out.Flush();
      },
      [&](std::uint64_t t, std::size_t slot) {
         reader.Deliver(slot, t, consume);
         delivered(t);
      });
}

} // namespace kavramuon
