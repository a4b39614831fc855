// The physics a propagator is built with: the specified models (the
// default, "spec") or a more precise set ("precise"), each choice also
// selectable alone. Its canonical text names a set in one way only, so that
// a production's description can carry it and shards made with different
// physics refuse to merge.
#ifndef KAVRAPHYSICS_H
#define KAVRAPHYSICS_H

#include "KavraBrem.h"

#include <string>
#include <vector>

namespace kavramuon {

struct KavraPhysics {
   bool integratedStep = false;                    // continuous steps follow the energy along the step
   bool knockOn = false;                           // knock-on electrons above v_cut as a stochastic process
   bool radiativeCorrections = false;              // radiative corrections to ionization
   bool compoundConstants = false;                 // a medium's own ionization constants where published
   KavraBremModel brem = KavraBremModel::kDefault; // the bremsstrahlung cross section

   // The presets: "spec" is the default value, "precise" every precise
   // choice. The photonuclear cross section is the specified one in both:
   // it is on the reference tables.
   static KavraPhysics Spec() { return KavraPhysics(); }
   static KavraPhysics Precise();

   bool operator==(const KavraPhysics &other) const;
   bool operator!=(const KavraPhysics &other) const { return !(*this == other); }
};

// The canonical text: "spec" or "precise" for a preset, otherwise the
// choices that differ from spec, comma-separated in a fixed order (for
// example "knock-on,compound-constants" or "brems=kkp").
std::string KavraPhysicsText(const KavraPhysics &physics);

// Parses a comma-separated list: an optional preset first ("spec" or
// "precise"; spec when absent), then choices applied in order: a switch
// ("integrated-step", "knock-on", "radiative-corrections",
// "compound-constants") turns it on, "no-" before it turns it off, and
// "brems=" with a bremsstrahlung model's name ("default", "kkp") picks a
// model. Spaces around an item are ignored. Throws std::invalid_argument, naming the item and
// what is accepted, for anything else (also for an empty text or item).
// KavraPhysicsParse(KavraPhysicsText(p)) == p for every p.
KavraPhysics KavraPhysicsParse(const std::string &text);

// The accepted items, for help texts: the presets, the switches and the
// model choices, in the order above.
std::vector<std::string> KavraPhysicsItems();

} // namespace kavramuon

#endif
