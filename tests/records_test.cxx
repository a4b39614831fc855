// Tasks whose results are records, delivered in task order: every record of
// every task, in the order it was put (runs of one channel may come joined),
// whatever the threads and the window;
// records across the spill file's extents and larger than its read buffer;
// a temporary folder that cannot be used and a full disk.
#include "KavraRecords.h"
#include "KavraSpill.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace kavramuon;

namespace {

// What task t puts: records on channels 0 to 2 of sizes from 0 to a few kB,
// none for every seventh task, and in a few tasks records that cross the
// spill's extents or exceed what the reader holds.
std::vector<std::pair<std::uint32_t, std::string>> RecordsOf(std::uint64_t task)
{
   std::mt19937_64 random(task);
   std::vector<std::pair<std::uint32_t, std::string>> records;
   if (task % 7 == 3) return records;
   const int count = 1 + static_cast<int>(random() % 40);
   for (int r = 0; r < count; ++r) {
      std::size_t size = random() % (2 * kRecordBytes);
      if (task % 23 == 5 && r == 1) size = kSpillExtent + 12345; // over an extent's end
      if (r == 2 && task % 5 == 0) size = 0;
      std::string bytes(size, '\0');
      for (char &c : bytes) c = static_cast<char>(random());
      records.emplace_back(static_cast<std::uint32_t>(random() % 3), std::move(bytes));
   }
   return records;
}

// The channel that stands for a task's delivery.
constexpr std::uint32_t kDelivered = 99;

struct Seen {
   std::uint64_t task;
   std::uint32_t channel;
   std::string bytes;
   bool operator==(const Seen &o) const { return task == o.task && channel == o.channel && bytes == o.bytes; }
};

std::vector<Seen> Expected(std::uint64_t count)
{
   std::vector<Seen> expected;
   for (std::uint64_t t = 0; t < count; ++t) {
      for (auto &[channel, bytes] : RecordsOf(t))
         if (!bytes.empty()) expected.push_back({t, channel, bytes});
      expected.push_back({t, kDelivered, ""});
   }
   return expected;
}

// Whether `seen` is `expected` with runs of whole records of one channel
// joined (a failure names the first place where they part).
testing::AssertionResult SameRecords(const std::vector<Seen> &seen, const std::vector<Seen> &expected)
{
   std::size_t next = 0;
   for (std::size_t i = 0; i < seen.size(); ++i) {
      const Seen &piece = seen[i];
      std::string joined;
      if (piece.channel == kDelivered) {
         if (next < expected.size() && expected[next] == piece)
            ++next;
         else
            return testing::AssertionFailure() << "task " << piece.task << " delivered early, at record " << next;
         continue;
      }
      while (next < expected.size() && joined.size() < piece.bytes.size() && expected[next].task == piece.task &&
             expected[next].channel == piece.channel)
         joined += expected[next++].bytes;
      if (piece.bytes.empty() || joined != piece.bytes)
         return testing::AssertionFailure()
                << "piece " << i << " (task " << piece.task << ", channel " << piece.channel << ", "
                << piece.bytes.size() << " bytes) is not the whole records due at record " << next;
   }
   if (next != expected.size()) return testing::AssertionFailure() << "records missing from " << next;
   return testing::AssertionSuccess();
}

// Runs `count` tasks, each sleeping a little at random so that they finish
// out of order, and gathers what reaches the calling thread.
std::vector<Seen> RunTasks(std::uint64_t count, unsigned threads, std::size_t window)
{
   const std::thread::id caller = std::this_thread::get_id();
   std::vector<Seen> seen;
   KavraRunRecordsInOrder(
      count, threads, window, nullptr,
      [&](unsigned, std::uint64_t task, KavraRecordWriter &out, const KavraStopFlag &) {
         std::mt19937 random(static_cast<unsigned>(task * 31 + 7));
         const auto records = RecordsOf(task);
         for (std::size_t r = 0; r < records.size(); ++r) {
            if (r == records.size() / 2) std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            out.Put(records[r].first, records[r].second);
         }
      },
      [&](std::uint64_t task, std::uint32_t channel, std::string_view record) {
         EXPECT_EQ(std::this_thread::get_id(), caller);
         seen.push_back({task, channel, std::string(record)});
      },
      [&](std::uint64_t task) {
         seen.push_back({task, kDelivered, ""});
      });
   return seen;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
   ScopedEnv(const char *name, const std::string &value) : fName(name)
   {
      if (const char *old = std::getenv(name)) fOld = old;
      setenv(name, value.c_str(), 1);
   }
   ~ScopedEnv()
   {
      if (fOld.empty())
         unsetenv(fName);
      else
         setenv(fName, fOld.c_str(), 1);
   }

private:
   const char *fName;
   std::string fOld;
};

} // namespace

TEST(Records, EveryRecordInTaskOrderWhateverTheThreadsAndTheWindow)
{
   const std::uint64_t count = 120;
   const std::vector<Seen> expected = Expected(count);
   const std::tuple<unsigned, std::size_t> cases[] = {{1, 0}, {2, 2}, {4, 0}, {15, 0}, {15, 40}, {32, 32}};
   for (const auto &[threads, window] : cases) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", window " + std::to_string(window));
      EXPECT_TRUE(SameRecords(RunTasks(count, threads, window), expected));
   }
   EXPECT_TRUE(RunTasks(0, 4, 0).empty());
}

TEST(Records, ATemporaryFolderThatCannotBeUsedIsAClearErrorBeforeAnyTask)
{
   char folder[] = "/tmp/kavramuon-records-test-XXXXXX";
   ASSERT_NE(mkdtemp(folder), nullptr);
   const std::string notAFolder = std::string(folder) + "/file";
   std::ofstream(notAFolder) << "a file, not a folder\n";
   {
      ScopedEnv tmpdir("TMPDIR", notAFolder);
      int tasks = 0;
      try {
         KavraRunRecordsInOrder(
            8, 3, 0, nullptr, [&](unsigned, std::uint64_t, KavraRecordWriter &, const KavraStopFlag &) { ++tasks; },
            [](std::uint64_t, std::uint32_t, std::string_view) {}, [](std::uint64_t) {});
         ADD_FAILURE() << "no error";
      } catch (const std::runtime_error &error) {
         const std::string message = error.what();
         EXPECT_NE(message.find("cannot make a temporary file in " + notAFolder), std::string::npos) << message;
         EXPECT_NE(message.find("TMPDIR"), std::string::npos) << message;
         EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
      }
      EXPECT_EQ(tasks, 0);
      // One thread keeps nothing aside, so it needs no folder.
      EXPECT_TRUE(SameRecords(RunTasks(10, 1, 0), Expected(10)));
   }
   unlink(notAFolder.c_str());
   rmdir(folder);
}

TEST(Records, AFullDiskStopsTheRunWithTheSystemsReason)
{
   // A file size limit of one extent stands for a full disk: the second
   // extent cannot be written.
   rlimit old{};
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
   rlimit limit = old;
   limit.rlim_cur = kSpillExtent;
   const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
   std::string message;
   std::uint64_t delivered = 0;
   try {
      KavraRunRecordsInOrder(
         40, 4, 0, nullptr,
         [&](unsigned, std::uint64_t, KavraRecordWriter &out, const KavraStopFlag &stop) {
            const std::string record(kSpillExtent / 4, 'x');
            for (int r = 0; r < 8 && !stop.Requested(); ++r) out.Put(0, record);
         },
         [](std::uint64_t, std::uint32_t, std::string_view) {}, [&](std::uint64_t) { ++delivered; });
   } catch (const std::runtime_error &error) {
      message = error.what();
   }
   setrlimit(RLIMIT_FSIZE, &old);
   std::signal(SIGXFSZ, oldHandler);
   EXPECT_NE(message.find("cannot write a temporary file in "), std::string::npos) << message;
   EXPECT_NE(message.find("File too large"), std::string::npos) << message;
   EXPECT_LT(delivered, 40u);
}
