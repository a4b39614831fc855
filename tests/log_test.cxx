// The library's messages: the default sink, replacing it, messages from
// many threads, sinks that log or throw, and the builds that say nothing.
#include "KavraLayers.h"
#include "KavraLog.h"
#include "KavraLogCapture.h"
#include "KavraMedia.h"
#include "KavraMuon.h"
#include "KavraProduction.h"
#include "KavraSurvival.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kavramuon::KavraLogLevel;
using kavramuon::KavraLogSink;

namespace {

using SinkFunction = void (*)(KavraLogLevel, const std::string &);

// Standard output's text while `write` runs.
template <class Write>
std::string StandardOutputOf(Write write)
{
   std::ostringstream text;
   std::streambuf *saved = std::cout.rdbuf(text.rdbuf());
   write();
   std::cout.rdbuf(saved);
   return text.str();
}

KavraMuon &Water()
{
   static KavraMuon water(kavramuon::MediumPreset("water").composition, 1.0, 1e3);
   return water;
}

TEST(LogSink, TheDefaultWritesEveryLevelButDebugAsOneLineOnStandardOutput)
{
   // The sink installed at start is the standard-output one.
   const KavraLogSink current = kavramuon::SetLogSink(nullptr);
   kavramuon::SetLogSink(current);
   ASSERT_NE(current.target<SinkFunction>(), nullptr);
   EXPECT_EQ(*current.target<SinkFunction>(), &kavramuon::StandardOutputLogSink);

   const std::string text = StandardOutputOf([] {
      kavramuon::StandardOutputLogSink(KavraLogLevel::kDebug, "d");
      kavramuon::StandardOutputLogSink(KavraLogLevel::kInfo, "i");
      kavramuon::StandardOutputLogSink(KavraLogLevel::kWarning, "WARNING KavraMuon: w");
      kavramuon::StandardOutputLogSink(KavraLogLevel::kError, "e");
   });
   EXPECT_EQ(text, "i\nWARNING KavraMuon: w\ne\n");
}

TEST(LogSink, ReplacedSinksAndTheEmptyOneAndTheirRestoration)
{
   std::vector<std::string> first, second;
   const KavraLogSink original =
      kavramuon::SetLogSink([&](KavraLogLevel, const std::string &line) { first.push_back(line); });
   kavramuon::LogMessage(KavraLogLevel::kInfo, "one");
   {
      const kavramuon::KavraScopedLogSink scoped(
         [&](KavraLogLevel, const std::string &line) { second.push_back(line); });
      kavramuon::LogMessage(KavraLogLevel::kWarning, "two");
      {
         const kavramuon::KavraScopedLogSink silent(nullptr);
         kavramuon::LogMessage(KavraLogLevel::kError, "dropped");
      }
      kavramuon::LogMessage(KavraLogLevel::kDebug, "three");
   }
   kavramuon::LogMessage(KavraLogLevel::kInfo, "four");
   kavramuon::SetLogSink(original);
   EXPECT_EQ(first, (std::vector<std::string>{"one", "four"}));
   EXPECT_EQ(second, (std::vector<std::string>{"two", "three"}));
}

TEST(LogSink, MessagesFromManyThreadsArriveWholeAndOnce)
{
   constexpr int kThreads = 8, kEach = 2000;
   const KavraLogCapture log;
   std::vector<std::thread> threads;
   for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
         for (int i = 0; i < kEach; ++i)
            kavramuon::LogMessage(KavraLogLevel::kInfo,
                                  "thread " + std::to_string(t) + " message " + std::to_string(i));
      });
   for (std::thread &t : threads) t.join();
   std::set<std::string> seen;
   for (const auto &m : log.Messages()) seen.insert(m.second);
   EXPECT_EQ(log.Messages().size(), std::size_t(kThreads * kEach));
   EXPECT_EQ(seen.size(), std::size_t(kThreads * kEach));
   EXPECT_EQ(seen.count("thread 7 message 1999"), 1u);
}

TEST(LogSink, ASinkMayLogAndReplaceTheSinkAndWhatItThrowsStaysInside)
{
   const KavraLogCapture log;
   // Logs again and replaces itself: runs outside the library's lock.
   kavramuon::SetLogSink([](KavraLogLevel level, const std::string &line) {
      kavramuon::SetLogSink(nullptr);
      kavramuon::LogMessage(level, "not heard: " + line);
   });
   kavramuon::LogMessage(KavraLogLevel::kInfo, "first");
   kavramuon::LogMessage(KavraLogLevel::kInfo, "dropped too");

   // The propagator's refusal never throws, whatever the sink does.
   kavramuon::SetLogSink([](KavraLogLevel, const std::string &line) { throw std::runtime_error(line); });
   KavraTrack muon;
   muon.energy = 2e3;
   EXPECT_NO_THROW(EXPECT_FALSE(Water().Propagate(muon, 10)));
   kavramuon::SetLogSink(nullptr);
   EXPECT_TRUE(log.Messages().empty());
}

TEST(LogSink, AnOwnPropagatorGreetsOnceAndLayersProductionsAndSurvivalTablesBuildSilently)
{
   const auto rock = kavramuon::MediumPreset("standard-rock");
   {
      const KavraLogCapture log;
      KavraMuon own(rock.composition, rock.density, 100);
      EXPECT_EQ(log.Text(), "Initialization of KavraMuon... done.\n");
   }
   KavraMuon &water = Water(); // built (and greeting) before the capture
   const KavraLogCapture log;
   EXPECT_EQ(KavraMuon::BuildSilently(rock.composition, rock.density, 100)->GetDensity(), rock.density);
   const kavramuon::KavraLayers layers(
      {kavramuon::KavraPresetLayer("water", 10, 100), kavramuon::KavraPresetLayer("standard-rock", 10, 100)});
   EXPECT_EQ(layers.MediumCount(), 2u);
   const kavramuon::KavraLayers of(water, 20);

   kavramuon::KavraBeam beam;
   beam.spectrum = kavramuon::KavraSpectrum::Fixed(50);
   beam.count = 10;
   beam.distance = 5;
   const kavramuon::KavraProduction production(water, beam, 3);

   kavramuon::KavraSurvivalSettings settings;
   settings.energies = {20, 50};
   settings.thicknesses = {5, 10};
   settings.muons = 20;
   kavramuon::KavraSurvival(water, settings);
   kavramuon::KavraSurvival(layers, settings);
   EXPECT_EQ(log.Text(), "");
}

} // namespace
