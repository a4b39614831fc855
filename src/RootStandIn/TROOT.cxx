#include "TROOT.h"

#include "TError.h"

#include <mutex>

namespace {

// Function-local statics: dictionaries register from static initialisers of
// other libraries, possibly before this file's own globals would be set up.
std::vector<TROOT::ModuleRecord> &Registry()
{
   static std::vector<TROOT::ModuleRecord> registry;
   return registry;
}

std::mutex &RegistryMutex()
{
   static std::mutex mutex;
   return mutex;
}

struct VersionChecks {
   int fCount = 0;
   int fLastCode = 0;
};

VersionChecks &Checks()
{
   static VersionChecks checks;
   return checks;
}

std::vector<std::string> CollectStrings(const char **list)
{
   std::vector<std::string> strings;
   if (list)
      for (; *list; ++list) strings.emplace_back(*list);
   return strings;
}

} // namespace

void TROOT::RegisterModule(const char *modulename, const char **headers, const char **includePaths,
                           const char *payLoadCode, const char *fwdDeclCode, void (*)(),
                           const FwdDeclArgsToKeepCollection_t &, const char **classesHeaders, bool hasCxxModule)
{
   ModuleRecord record;
   record.fName = modulename ? modulename : "";
   record.fHeaders = CollectStrings(headers);
   record.fIncludePaths = CollectStrings(includePaths);
   record.fPayloadCode = payLoadCode ? payLoadCode : "";
   record.fFwdDeclCode = fwdDeclCode ? fwdDeclCode : "";
   record.fHasCxxModule = hasCxxModule;
   if (classesHeaders) {
      // Groups: entity name, its headers, "@"; the list ends with a null pointer.
      const char **entry = classesHeaders;
      while (*entry) {
         std::pair<std::string, std::vector<std::string>> group;
         group.first = *entry++;
         while (*entry && std::string(*entry) != "@") group.second.emplace_back(*entry++);
         if (*entry) ++entry; // skip the "@"
         record.fClassesHeaders.push_back(std::move(group));
      }
   }
   std::lock_guard<std::mutex> lock(RegistryMutex());
   Registry().push_back(std::move(record));
}

const std::vector<TROOT::ModuleRecord> &TROOT::GetRegisteredModules() { return Registry(); }

TVersionCheck::TVersionCheck(int versionCode)
{
   VersionChecks &checks = Checks();
   ++checks.fCount;
   checks.fLastCode = versionCode;
   if (versionCode != TROOT::GetVersionInt())
      Warning("TVersionCheck", "library built for interface version code %d, running %d", versionCode,
              TROOT::GetVersionInt());
}

int TVersionCheck::GetNumberOfChecks() { return Checks().fCount; }

int TVersionCheck::GetLastCheckedCode() { return Checks().fLastCode; }
