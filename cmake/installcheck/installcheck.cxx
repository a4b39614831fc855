// Every installed public header, then a header name of ROOT's that the
// user has on the path (after the package's directories).
#include "KavraBatch.h"
#include "KavraBlocks.h"
#include "KavraBrem.h"
#include "KavraCpus.h"
#include "KavraFunctionInterface.h"
#include "KavraIon.h"
#include "KavraLayers.h"
#include "KavraLog.h"
#include "KavraMedia.h"
#include "KavraMuon.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraParallel.h"
#include "KavraProduction.h"
#include "KavraShards.h"
#include "KavraSurvival.h"
#include "KavraTarget.h"
#include "KavraText.h"
#include "KavraUtils.h"
#include "KavraVersion.h"

#include "TMath.h"

#ifndef KAVRAMUON_INSTALLCHECK_USER_TMATH
#error "TMath.h is not the user's copy: the package put another folder with a TMath.h on the include path"
#endif

#include <cstdio>
#include <cstring>

int main()
{
   // An integrand class of the public interface, evaluated through the
   // installed function interface: the bremsstrahlung cross section on oxygen.
   const KavraBremXSec xsec(1000., 8, 16, 2);
   const ROOT::Math::IBaseFunctionOneDim &f = xsec;
   const double sigma = f(0.1);
   std::printf("installed headers: d sigma / dv (1 TeV, O, v = 0.1) = %g cm2\n", sigma);
   // The generated version header is the installed library's.
   const bool sameVersion = std::strcmp(kavramuon::KavraLibraryVersion(), KAVRAMUON_VERSION) == 0;
   std::printf("installed headers: version %s, library %s\n", KAVRAMUON_VERSION, kavramuon::KavraLibraryVersion());
   return sigma > 0 && sameVersion ? 0 : 1;
}
