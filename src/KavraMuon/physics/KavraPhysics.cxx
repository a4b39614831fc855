#include "KavraPhysics.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace kavramuon {

namespace {

// The switches in canonical order, with their field.
struct Switch {
   const char *name;
   bool KavraPhysics::*field;
};
const Switch kSwitches[] = {
   {"integrated-step", &KavraPhysics::integratedStep},
   {"knock-on", &KavraPhysics::knockOn},
   {"radiative-corrections", &KavraPhysics::radiativeCorrections},
   {"compound-constants", &KavraPhysics::compoundConstants},
};

std::string Trimmed(const std::string &item)
{
   const std::size_t first = item.find_first_not_of(" \t");
   if (first == std::string::npos) return "";
   const std::size_t last = item.find_last_not_of(" \t");
   return item.substr(first, last - first + 1);
}

std::string Known()
{
   std::string known;
   for (const std::string &item : KavraPhysicsItems()) known += (known.empty() ? "" : ", ") + item;
   return known;
}

[[noreturn]] void Refuse(const std::string &text, const std::string &item)
{
   throw std::invalid_argument("KavraMuon: physics \"" + text +
                               "\": " + (item.empty() ? std::string("empty item") : "unknown item \"" + item + "\"") +
                               " (accepted: " + Known() + ", \"no-\" before a switch)");
}

// Applies one choice; false when it is not one.
bool Apply(KavraPhysics &physics, const std::string &item)
{
   for (const Switch &s : kSwitches) {
      if (item == s.name) {
         physics.*s.field = true;
         return true;
      }
      if (item == std::string("no-") + s.name) {
         physics.*s.field = false;
         return true;
      }
   }
   const std::string brems = "brems=";
   if (item.compare(0, brems.size(), brems) == 0) {
      try {
         physics.brem = KavraBremModelFromName(std::string_view(item).substr(brems.size()));
      } catch (const std::invalid_argument &) {
         return false;
      }
      return true;
   }
   return false;
}

} // namespace

KavraPhysics KavraPhysics::Precise()
{
   KavraPhysics physics;
   physics.integratedStep = true;
   physics.knockOn = true;
   physics.radiativeCorrections = true;
   physics.compoundConstants = true;
   physics.brem = KavraBremModel::kKelnerKokoulinPetrukhin;
   return physics;
}

bool KavraPhysics::operator==(const KavraPhysics &other) const
{
   for (const Switch &s : kSwitches)
      if (this->*s.field != other.*s.field) return false;
   return brem == other.brem;
}

std::string KavraPhysicsText(const KavraPhysics &physics)
{
   if (physics == KavraPhysics::Spec()) return "spec";
   if (physics == KavraPhysics::Precise()) return "precise";
   std::string text;
   const auto add = [&text](const std::string &item) { text += (text.empty() ? "" : ",") + item; };
   for (const Switch &s : kSwitches)
      if (physics.*s.field) add(s.name);
   if (physics.brem != KavraBremModel::kDefault) add(std::string("brems=") + KavraBremModelName(physics.brem));
   return text;
}

KavraPhysics KavraPhysicsParse(const std::string &text)
{
   KavraPhysics physics;
   std::size_t start = 0;
   bool first = true;
   for (;;) {
      const std::size_t comma = text.find(',', start);
      const std::string item =
         Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (first && (item == "spec" || item == "precise"))
         physics = item == "spec" ? KavraPhysics::Spec() : KavraPhysics::Precise();
      else if (!Apply(physics, item))
         Refuse(text, item);
      first = false;
      if (comma == std::string::npos) break;
      start = comma + 1;
   }
   return physics;
}

std::vector<std::string> KavraPhysicsItems()
{
   std::vector<std::string> items = {"spec", "precise"};
   for (const Switch &s : kSwitches) items.push_back(s.name);
   for (KavraBremModel model : {KavraBremModel::kDefault, KavraBremModel::kKelnerKokoulinPetrukhin})
      items.push_back(std::string("brems=") + KavraBremModelName(model));
   return items;
}

} // namespace kavramuon
