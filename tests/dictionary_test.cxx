// The interpreter dictionary registers itself once when the library loads.
#include "KavraUtils.h"
#include "RVersion.h"
#include "TError.h"
#include "TROOT.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Inspects what loading the library left in ROOT's process-wide module registry and version-check
// counter. Registrations filters the registry by module name; the first two tests expect one
// record with the right contents, and still one after two more calls of the trigger function. The
// last test counts on from the counter's load-time value, so it needs a process in which no other
// check came first.
void TriggerDictionaryInitialization__ROOT_DICT_KavraMuon();

namespace {

// What the message handler received, as the default handler prints it.
std::string gCaptured;

void CaptureMessage(int level, Bool_t, const char *location, const char *msg)
{
   gCaptured += std::string(level >= kWarning ? "Warning" : "Info") + " in <" + location + ">: " + msg + "\n";
}

std::string TakeCaptured() { return std::exchange(gCaptured, std::string()); }

const char *const kModule = "_ROOT_DICT_KavraMuon";

std::vector<const TROOT::ModuleRecord *> Registrations()
{
   std::vector<const TROOT::ModuleRecord *> found;
   // Bound by reference because the address is kept: with a copy, the pointer would outlive the
   // loop variable.
   for (const TROOT::ModuleRecord &m : TROOT::GetRegisteredModules())
      if (m.fName == kModule) found.push_back(&m);
   return found;
}

TEST(Dictionary, RegisteredOnceAtLoadWithItsHeadersAndNamespace)
{
   const std::vector<const TROOT::ModuleRecord *> found = Registrations();
   // Fatal on a mismatch, since found[0] below must not read an empty vector.
   ASSERT_EQ(found.size(), 1u);
   const TROOT::ModuleRecord &m = *found[0];

   const std::vector<std::string> headers = {"KavraMuon.h",  "KavraNucl.h", "KavraIon.h",
                                             "KavraUtils.h", "KavraBrem.h", "KavraPair.h"};
   EXPECT_EQ(m.fHeaders, headers);

   // The install include folder, once plain and once with a trailing slash.
   ASSERT_EQ(m.fIncludePaths.size(), 2u);
   const std::string &dir = m.fIncludePaths[0];
   ASSERT_FALSE(dir.empty());
   EXPECT_EQ(dir.front(), '/');
   EXPECT_NE(dir.back(), '/');
   // Compares the whole last path component: /opt/x/include gives "/include", while
   // /opt/x/myinclude would fail.
   EXPECT_EQ(dir.substr(dir.rfind('/')), "/include");
   EXPECT_EQ(m.fIncludePaths[1], dir + "/");

   // Only the namespace gets a class-information entry, from its own header.
   ASSERT_EQ(m.fClassesHeaders.size(), 1u);
   EXPECT_EQ(m.fClassesHeaders[0].first, "kavramuon");
   EXPECT_EQ(m.fClassesHeaders[0].second, std::vector<std::string>{"KavraUtils.h"});
   EXPECT_NE(m.fFwdDeclCode.find("namespace kavramuon"), std::string::npos);
   EXPECT_FALSE(m.fHasCxxModule);
}

TEST(Dictionary, TriggeringAgainDoesNotRegisterTwice)
{
   TriggerDictionaryInitialization__ROOT_DICT_KavraMuon();
   TriggerDictionaryInitialization__ROOT_DICT_KavraMuon();
   EXPECT_EQ(Registrations().size(), 1u);
}

TEST(Dictionary, VersionCheckRanAtLoadAndWarnsOnMismatch)
{
   // Nothing else in this program checks a version before this point.
   EXPECT_EQ(TVersionCheck::GetNumberOfChecks(), 1);
   EXPECT_EQ(TVersionCheck::GetLastCheckedCode(), 398854);
   EXPECT_EQ(ROOT_VERSION_CODE, ROOT_VERSION(6, 22, 6));

   const ErrorHandlerFunc_t previous = SetErrorHandler(CaptureMessage);
   TVersionCheck older(ROOT_VERSION(6, 20, 0));
   const std::string mismatch = TakeCaptured();
   TVersionCheck same(ROOT_VERSION_CODE);
   const std::string match = TakeCaptured();
   SetErrorHandler(previous);

   EXPECT_EQ(TVersionCheck::GetNumberOfChecks(), 3);
   EXPECT_NE(mismatch.find(std::to_string(ROOT_VERSION(6, 20, 0))), std::string::npos);
   EXPECT_EQ(mismatch.back(), '\n');
   EXPECT_EQ(mismatch.find('\n'), mismatch.size() - 1); // one line
   EXPECT_TRUE(match.empty());
}

} // namespace
