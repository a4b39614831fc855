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

// A record in a spill stream: its header (channel, then size, both little
// words of this machine), then its bytes.
struct RecordHeader {
   std::uint64_t size;
   std::uint32_t channel;
   std::uint32_t unused;
};

// One thread: every record goes to the consumer at once, in order.
class DirectWriter : public KavraRecordWriter {
public:
   DirectWriter(const KavraRecordConsumer &consume, std::uint64_t task) : fConsume(consume), fTask(task) {}
   void Put(std::uint32_t channel, std::string_view record) override { fConsume(fTask, channel, record); }

private:
   const KavraRecordConsumer &fConsume;
   std::uint64_t fTask;
};

class SpillWriter : public KavraRecordWriter {
public:
   SpillWriter(KavraSpill &spill, std::size_t slot) : fSpill(spill), fSlot(slot) {}
   void Put(std::uint32_t channel, std::string_view record) override
   {
      const RecordHeader header{record.size(), channel, 0};
      fSpill.Append(fSlot, {std::string_view(reinterpret_cast<const char *>(&header), sizeof header), record});
   }

private:
   KavraSpill &fSpill;
   std::size_t fSlot;
};

// The records of a slot, read back through one buffer (of the calling
// thread) and handed to the consumer.
class SpillReader {
public:
   explicit SpillReader(const KavraSpill &spill) : fSpill(spill), fBuffer(kReadBytes) {}
   void Deliver(std::size_t slot, std::uint64_t task, const KavraRecordConsumer &consume)
   {
      fSlot = slot;
      fSize = fSpill.Size(slot);
      fRead = 0;
      fBegin = fEnd = 0;
      while (fRead < fSize || fBegin < fEnd) {
         Need(sizeof(RecordHeader));
         RecordHeader header;
         std::memcpy(&header, fBuffer.data() + fBegin, sizeof header);
         Need(sizeof header + header.size);
         consume(task, header.channel,
                 std::string_view(fBuffer.data() + fBegin + sizeof header, static_cast<std::size_t>(header.size)));
         fBegin += sizeof header + static_cast<std::size_t>(header.size);
      }
   }

private:
   static constexpr std::size_t kReadBytes = std::size_t(1) << 16;

   // At least `bytes` unread bytes in the buffer.
   void Need(std::uint64_t bytes)
   {
      if (fEnd - fBegin >= bytes) return;
      if (bytes > fSize) throw std::logic_error("KavraRecords: a record runs past its slot");
      std::memmove(fBuffer.data(), fBuffer.data() + fBegin, fEnd - fBegin);
      fEnd -= fBegin;
      fBegin = 0;
      if (fBuffer.size() < bytes) fBuffer.resize(static_cast<std::size_t>(bytes));
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(fBuffer.size() - fEnd, fSize - fRead));
      fSpill.Read(fSlot, fRead, fBuffer.data() + fEnd, take);
      fRead += take;
      fEnd += take;
      if (fEnd < bytes) throw std::logic_error("KavraRecords: a record runs past its slot");
   }

   const KavraSpill &fSpill;
   std::vector<char> fBuffer;
   std::size_t fSlot = 0;
   std::uint64_t fSize = 0, fRead = 0; // of the slot's stream
   std::size_t fBegin = 0, fEnd = 0;   // unread bytes of the buffer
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
   KavraSpill spill(slots, std::min<std::size_t>(threads, kSpillFiles));
   SpillReader reader(spill);
   KavraRunInOrder(
      count, threads, slots, cancel,
      [&](unsigned thread, std::uint64_t t, std::size_t slot, const KavraStopFlag &stop) {
         spill.Clear(slot, thread);
         SpillWriter out(spill, slot);
         task(thread, t, out, stop);
      },
      [&](std::uint64_t t, std::size_t slot) {
         reader.Deliver(slot, t, consume);
         delivered(t);
      });
}

} // namespace kavramuon
