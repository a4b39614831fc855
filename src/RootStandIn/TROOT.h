// Registry of interpreter dictionaries. A dictionary registers its module
// once at load; the stand-in has no interpreter and keeps a record of each
// registration so that it can be inspected.
#ifndef KAVRA_STANDIN_TROOT_H
#define KAVRA_STANDIN_TROOT_H

#include "RVersion.h"

#include <string>
#include <utility>
#include <vector>

class TROOT {
public:
   typedef std::vector<std::pair<std::string, int>> FwdDeclArgsToKeepCollection_t;

   struct ModuleRecord {
      std::string fName;
      std::vector<std::string> fHeaders;
      std::vector<std::string> fIncludePaths;
      std::string fPayloadCode;
      std::string fFwdDeclCode;
      // Class-information entries: pairs of (entity name, headers declaring it).
      std::vector<std::pair<std::string, std::vector<std::string>>> fClassesHeaders;
      bool fHasCxxModule = false;
   };

   // headers, includePaths: null-terminated arrays. classesHeaders: groups of
   // an entity name followed by its headers, each group ended by "@", the
   // whole list ended by a null pointer.
   static void RegisterModule(const char *modulename, const char **headers, const char **includePaths,
                              const char *payLoadCode, const char *fwdDeclCode, void (*triggerFunc)(),
                              const FwdDeclArgsToKeepCollection_t &fwdDeclsArgToSkip, const char **classesHeaders,
                              bool hasCxxModule = false);

   static const std::vector<ModuleRecord> &GetRegisteredModules();

   // Version code of the running ROOT interface.
   static int GetVersionInt() { return ROOT_VERSION_CODE; }
};

// Compares the version a library was built for with the running one at load;
// a mismatch is one warning to the message handler (TError.h).
class TVersionCheck {
public:
   explicit TVersionCheck(int versionCode);

   // How many checks ran in this process, and the version code of the last.
   static int GetNumberOfChecks();
   static int GetLastCheckedCode();
};

#endif
