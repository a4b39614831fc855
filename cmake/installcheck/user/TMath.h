// A user's own TMath.h elsewhere on the include path (stands for another
// ROOT installation).
#define KAVRAMUON_INSTALLCHECK_USER_TMATH 1
