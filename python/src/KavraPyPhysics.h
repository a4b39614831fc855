// The physics=... argument of the Python functions and classes that build
// tables: None (the specified physics), a text KavraPhysicsParse reads
// ("precise", "spec,knock-on", ...) or a KavraPhysics.
#ifndef KAVRAPYPHYSICS_H
#define KAVRAPYPHYSICS_H

#include "KavraMuon.h"
#include "KavraPhysics.h"

#include <pybind11/pybind11.h>

// TypeError for anything else, ValueError for a text that names no set.
kavramuon::KavraPhysics PhysicsFromArg(pybind11::handle physics);

// continuous_model when given ("frozen" or "integrated", as ModelFromName
// reads it), otherwise the set's: integrated when it asks for the
// integrated step, else frozen.
KavraContinuousModel ModelOrPhysics(pybind11::handle continuousModel, const kavramuon::KavraPhysics &physics);

// ValueError unless a given physics set (not None) is the one of the tables
// an object brings (`what` names the object).
void CheckSamePhysics(pybind11::handle physics, const kavramuon::KavraPhysics &theirs, const std::string &what);

#endif
