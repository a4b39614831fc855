#include "KavraPyPhysics.h"

#include "KavraPyArgs.h"

#include <stdexcept>
#include <string>

namespace py = pybind11;

kavramuon::KavraPhysics PhysicsFromArg(py::handle physics)
{
   if (physics.is_none()) return kavramuon::KavraPhysics::Spec();
   if (py::isinstance<kavramuon::KavraPhysics>(physics)) return physics.cast<kavramuon::KavraPhysics>();
   if (!PyUnicode_Check(physics.ptr()))
      throw py::type_error("physics must be None, a str such as 'precise' or a KavraPhysics, got " +
                           py::str(py::type::handle_of(physics).attr("__name__")).cast<std::string>());
   try {
      return kavramuon::KavraPhysicsParse(physics.cast<std::string>());
   } catch (const std::invalid_argument &error) {
      throw py::value_error(error.what());
   }
}

KavraContinuousModel ModelOrPhysics(py::handle continuousModel, const kavramuon::KavraPhysics &physics)
{
   if (!continuousModel.is_none()) return ModelFromName(continuousModel);
   return physics.integratedStep ? KavraContinuousModel::kIntegrated : KavraContinuousModel::kFrozen;
}

void CheckSamePhysics(py::handle physics, const kavramuon::KavraPhysics &theirs, const std::string &what)
{
   if (physics.is_none()) return;
   const kavramuon::KavraPhysics given = PhysicsFromArg(physics);
   if (given != theirs)
      throw py::value_error("physics '" + kavramuon::KavraPhysicsText(given) + "' is not that of the " + what +
                            "'s tables, '" + kavramuon::KavraPhysicsText(theirs) +
                            "': its tables are built already (build them with the physics wanted)");
}
