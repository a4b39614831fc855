// --physics: the physics set of the tables, as KavraPhysicsParse reads it
// ("spec", "precise", or a preset followed by single switches and models).
#ifndef KAVRAMUON_CLI_PHYSICS_H
#define KAVRAMUON_CLI_PHYSICS_H

#include "KavraMuon.h"
#include "KavraPhysics.h"
#include "cli_options.h"

namespace kavracli {

// Adds --physics SET to a command whose default is the preset `byDefault`
// (spec or precise); the text is checked while parsing.
CLI::Option *AddPhysics(CLI::App &command, KavraValue &value,
                        const kavramuon::KavraPhysics &byDefault = kavramuon::KavraPhysics::Spec());
// The set given (`byDefault` when the option is absent).
kavramuon::KavraPhysics Physics(const KavraValue &value,
                                const kavramuon::KavraPhysics &byDefault = kavramuon::KavraPhysics::Spec());
// ", physics TEXT" for a summary line, empty for the specified physics.
std::string PhysicsNote(const kavramuon::KavraPhysics &physics);
// --continuous when given, otherwise the set's: integrated when it asks for
// the integrated step, else frozen.
KavraContinuousModel ContinuousModel(const KavraValue &continuous, const kavramuon::KavraPhysics &physics);

} // namespace kavracli

#endif
