// The version of the library as built.
#include "KavraVersion.h"

namespace kavramuon {

const char *KavraLibraryVersion() { return KAVRAMUON_VERSION; }

} // namespace kavramuon
