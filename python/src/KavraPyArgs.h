// Checks of Python arguments, raising Python exceptions with messages that
// name the argument.
#ifndef KAVRAPYARGS_H
#define KAVRAPYARGS_H

#include "KavraMuon.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <map>
#include <string>

// Tolerated deviation of a direction's length from 1.
constexpr double kUnitTolerance = 1e-6;

// An int in [lo, hi]: TypeError for a non-integer, ValueError outside.
long long CheckedInteger(pybind11::handle value, const char *name, long long lo, long long hi);

// An int in [0, 2**64 - 1]: TypeError for a non-integer, ValueError outside.
std::uint64_t CheckedUnsigned64(pybind11::handle value, const char *name);

// A real number as a double: TypeError for text, booleans and anything
// else float() would not take as a number.
double CheckedNumber(pybind11::handle value, const std::string &name);

// A count of muons: an int, or a float with a whole value (1e6, as the
// command line's -n 1e6), in [lo, hi]: TypeError for anything else (a float
// with a fraction among it), ValueError outside.
long long CheckedCount(pybind11::handle value, const char *name, long long lo, long long hi);

// ValueError unless a start energy lies above the muon mass, in the command
// line's words.
void CheckAboveMuonMass(double energy, const std::string &name);

// ValueError unless value is finite.
void CheckFinite(double value, const std::string &name);

// ValueError "<what> has length L" unless (ux, uy, uz) has length 1 within
// kUnitTolerance.
void CheckUnit(double ux, double uy, double uz, const std::string &what);

// A seed for the generator `engine`: TypeError for a non-integer,
// ValueError outside [0, 2**32 - 1] and, for the basic generator, at or
// above 2**31 (see CheckSeedFits).
unsigned int CheckedSeed(pybind11::handle seed, KavraRandomEngine engine);

// ValueError for a seed the generator cannot take as a stream of its own:
// the basic generator keeps 31 bits of state, so s and s + 2**31 would give
// the same sequence.
void CheckSeedFits(unsigned int seed, KavraRandomEngine engine);

// A composition {nuclide code: mass fraction}: TypeError for anything but a
// mapping of integers to numbers; `what` names it in messages.
std::map<int, double> CheckedComposition(pybind11::handle value, const std::string &what);

// ValueError unless a composition's weights are mass fractions summing to 1
// (kavramuon::CheckMassFractions): atom counts are refused as on the command
// line. For the production functions; the KavraMuon class takes weights as
// given.
void CheckMassFractions(const std::map<int, double> &composition, const std::string &what);

// A UserWarning for a density (g/cm3) that is most likely in other units
// (kavramuon::DensityWarning), after "WHERE: " unless `where` is empty;
// raises if warnings are errors.
void WarnUnlikelyDensity(double density, const std::string &where);

// "frozen" or "integrated": TypeError for a non-str, ValueError otherwise.
KavraContinuousModel ModelFromName(pybind11::handle name);
const char *ModelName(KavraContinuousModel model);

// Worker threads of a run: None for one per CPU the process may use (0 to
// the library), else an integer from 1 to the library's kMaxThreads.
unsigned CheckedThreads(pybind11::handle threads);

// A keyword argument under its name and, for one minor version, under the
// name it had before: `value` is what the caller gave and `name` the name
// it was given under (for messages).
struct KavraPyKeyword {
   pybind11::object value;
   const char *name;
};
// `current` when given (not None) as `name`, else `old` when given as
// `oldName`, with a DeprecationWarning; TypeError when both are given.
KavraPyKeyword Renamed(pybind11::object current, const char *name, pybind11::object old, const char *oldName);

// ValueError unless every field of the track is finite and its direction a
// unit vector.
void CheckTrack(const KavraTrack &track);

#endif
