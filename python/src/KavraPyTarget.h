// What a production or a survival table runs through, as Python names it:
// a preset name, a KavraMedium, a (composition, density) pair, a KavraMuon
// (its tables are shared) or a KavraLayers; read into the library's
// KavraTarget (a medium's distance is the run's).
#ifndef KAVRAPYTARGET_H
#define KAVRAPYTARGET_H

#include "KavraTarget.h"

#include <pybind11/pybind11.h>

#include <memory>

// The highest energy of the tables of a medium built for a run, unless
// emax is given: the highest start energy, but at least this (GeV; short
// tables build quickly anyway).
constexpr double kLowestDefaultEmax = 10;

// TypeError, naming the forms, unless `target` has one of them (its values
// are checked by ReadTarget); true for a KavraLayers.
//
// The target views a KavraMuon or KavraLayers given (which must outlive
// it) unless it copies it, and owns a medium built here.
bool CheckTargetForm(pybind11::handle target);

// emax (GeV) is for a medium whose tables are built here, by default
// max(kLowestDefaultEmax, highestEnergy), and refused with ValueError for a
// KavraMuon or KavraLayers, which bring their own; so is their physics set
// (PhysicsFromArg), which a physics given must equal (ValueError otherwise).
// continuous_model None keeps theirs (the physics set's for a medium built
// here: "frozen" for spec); another model is applied
// to a copy, leaving the object given as it is. TypeError for a target of
// another kind, ValueError for a medium the library refuses. Tables are
// built without the interpreter lock. With copyGiven a KavraMuon or
// KavraLayers given is always copied (its tables, with the lock held), for
// a run that reads the target without the lock while Python threads could
// change the object given.
kavramuon::KavraTarget ReadTarget(pybind11::handle target, pybind11::handle emax, pybind11::handle continuousModel,
                                  pybind11::handle physics, double highestEnergy, bool copyGiven = false);

#endif
