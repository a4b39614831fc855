// Tasks on worker threads whose results are records, delivered in task order
// on the calling thread: the engine under productions written as they run.
// A task hands over its results as records (bytes on a numbered channel) as
// it goes; the consumer sees every record of task 0 in the order it was put,
// then those of task 1, and so on, with a call after each task's last.
// Records of one channel that follow each other may reach it joined in one
// piece (a consumer takes any run of whole records); an empty record is
// nothing.
//
// On one thread a record reaches the consumer as it is put, and nothing is
// kept. On more, a task that finishes before those ahead of it waits with
// its records in an unlinked temporary file (in $TMPDIR, or /tmp), not in
// memory: the memory of a run grows neither with its threads nor with its
// window, and the temporary folder holds at most the records of `window`
// tasks. A task gathers up to kRecordBytes, over all its channels, before it
// puts them, so a thread holds little more than that.
#ifndef KAVRARECORDS_H
#define KAVRARECORDS_H

#include "KavraParallel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kavramuon {

// The bytes a task gathers, over all its channels, before it puts them as
// records: small, as every thread holds that much, and large enough that
// putting costs little next to gathering.
constexpr std::size_t kRecordBytes = std::size_t(1) << 13;

class KavraRecordWriter {
public:
   virtual ~KavraRecordWriter() = default;
   // Hands over one record (copied). Throws std::runtime_error when it
   // cannot be kept (a full disk), and passes on what the consumer throws.
   virtual void Put(std::uint32_t channel, std::string_view record) = 0;
};

// task(thread, task, out, stop) computes task `task` on worker `thread`,
// putting its records into `out`; consume(task, channel, record) and then
// delivered(task) run on the calling thread, in task order. Threads,
// window, cancel and errors as KavraRunInOrder. Throws std::runtime_error
// before any task runs when more than one thread is used and the temporary
// file cannot be made.
using KavraRecordTask =
   std::function<void(unsigned thread, std::uint64_t task, KavraRecordWriter &out, const KavraStopFlag &stop)>;
using KavraRecordConsumer = std::function<void(std::uint64_t task, std::uint32_t channel, std::string_view record)>;
using KavraTaskDelivered = std::function<void(std::uint64_t task)>;
void KavraRunRecordsInOrder(std::uint64_t count, unsigned threads, std::size_t window, const std::atomic<bool> *cancel,
                            const KavraRecordTask &task, const KavraRecordConsumer &consume,
                            const KavraTaskDelivered &delivered);

} // namespace kavramuon

#endif
