// Basic ROOT type names and the load-time version check of every dictionary.
#ifndef KAVRA_STANDIN_RTYPES_H
#define KAVRA_STANDIN_RTYPES_H

#include "RVersion.h"
#include "TROOT.h"

typedef int Int_t;
typedef double Double_t;
typedef bool Bool_t;

#endif
