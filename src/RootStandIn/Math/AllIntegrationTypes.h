// Integration type codes shared by the one- and multi-dimensional integrators.
#ifndef KAVRA_STANDIN_MATH_ALLINTEGRATIONTYPES_H
#define KAVRA_STANDIN_MATH_ALLINTEGRATIONTYPES_H

namespace ROOT {
namespace Math {

namespace IntegrationOneDim {
enum Type { kDEFAULT = -1, kGAUSS, kLEGENDRE, kADAPTIVE, kADAPTIVESINGULAR, kNONADAPTIVE };
}

namespace IntegrationMultiDim {
enum Type { kDEFAULT = -1, kADAPTIVE, kVEGAS, kMISER, kPLAIN };
}

} // namespace Math
} // namespace ROOT

#endif
