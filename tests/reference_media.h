// Test media for the cross-section accuracy tests: a light compound and a
// heavy element, as compositions and as their elements.
#ifndef KAVRAMUON_TESTS_REFERENCE_MEDIA_H
#define KAVRAMUON_TESTS_REFERENCE_MEDIA_H

#include "KavraMedia.h"

#include <map>
#include <vector>

namespace reference {

struct Element {
   double Z, A, w;
};
struct Medium {
   const char *name;
   std::map<int, double> composition;
   std::vector<Element> elements;
};

// Liquid water as the library's preset has it.
inline Medium Water()
{
   const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   return {"water", water, {{1, 1, water.at(1000010010)}, {8, 16, water.at(1000080160)}}};
}

const Medium kMedia[] = {
   Water(),
   {"lead", {{1000822080, 1}}, {{82, 208, 1}}},
};

} // namespace reference

#endif
