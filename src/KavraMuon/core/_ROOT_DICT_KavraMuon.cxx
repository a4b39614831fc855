// Interpreter dictionary of the library: registers the module, its headers
// and include paths once at load, and checks the interface version.
#include "RVersion.h"
#include "TROOT.h"

#ifndef KAVRAMUON_DICT_INCLUDE_DIR
#define KAVRAMUON_DICT_INCLUDE_DIR "/usr/local/include"
#endif

namespace {

TVersionCheck gVersionCheck(ROOT_VERSION_CODE);

void TriggerDictionaryInitialization__ROOT_DICT_KavraMuon_Impl()
{
   static const char *headers[] = {"KavraMuon.h", "KavraNucl.h", "KavraIon.h",
                                   "KavraUtils.h", "KavraBrem.h", "KavraPair.h", nullptr};
   static const char *includePaths[] = {KAVRAMUON_DICT_INCLUDE_DIR, KAVRAMUON_DICT_INCLUDE_DIR "/", nullptr};
   static const char *fwdDeclCode = "namespace kavramuon{}\n";
   static const char *payloadCode = "#include \"KavraMuon.h\"\n#include \"KavraNucl.h\"\n#include \"KavraIon.h\"\n"
                                    "#include \"KavraUtils.h\"\n#include \"KavraBrem.h\"\n#include \"KavraPair.h\"\n";
   static const char *classesHeaders[] = {"kavramuon", "KavraUtils.h", "@", nullptr};
   static bool isInitialized = false;
   if (!isInitialized) {
      isInitialized = true;
      TROOT::RegisterModule("_ROOT_DICT_KavraMuon", headers, includePaths, payloadCode, fwdDeclCode,
                            TriggerDictionaryInitialization__ROOT_DICT_KavraMuon_Impl, {}, classesHeaders,
                            false);
   }
}

struct DictInit {
   DictInit() { TriggerDictionaryInitialization__ROOT_DICT_KavraMuon_Impl(); }
} gDictInit;

} // namespace

extern "C++" __attribute__((visibility("default"))) void TriggerDictionaryInitialization__ROOT_DICT_KavraMuon()
{
   TriggerDictionaryInitialization__ROOT_DICT_KavraMuon_Impl();
}
