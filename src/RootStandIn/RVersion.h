// Version of the ROOT interface this stand-in provides (6.22/06).
#ifndef KAVRA_STANDIN_RVERSION_H
#define KAVRA_STANDIN_RVERSION_H

#define ROOT_RELEASE "6.22/06"
#define ROOT_VERSION(a, b, c) (((a) << 16) + ((b) << 8) + (c))
#define ROOT_VERSION_CODE 398854

#endif
