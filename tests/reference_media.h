// Test media for the cross-section accuracy tests: a light compound and a
// heavy element, as compositions and as their elements.
#ifndef KAVRAMUON_TESTS_REFERENCE_MEDIA_H
#define KAVRAMUON_TESTS_REFERENCE_MEDIA_H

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

const Medium kMedia[] = {
   {"water", {{1000010010, 0.111894}, {1000080160, 0.888106}}, {{1, 1, 0.111894}, {8, 16, 0.888106}}},
   {"lead", {{1000822080, 1}}, {{82, 208, 1}}},
};

} // namespace reference

#endif
