// The pieces of the flux for Python (KavraPyFluxModels.cxx): the classes
// SurfaceFlux and Mountain, cos_theta_star and the overburden's paths in
// the submodule behind kavramuon.flux, how the arguments name a surface
// flux and an overburden, and the small conversions the flux's bindings
// share.
#ifndef KAVRAPYFLUXMODELS_H
#define KAVRAPYFLUXMODELS_H

#include "KavraOverburden.h"
#include "KavraSurfaceFlux.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

// "guan", "gaisser", the name of a CSV table (str or os.PathLike) or a
// SurfaceFlux: TypeError for anything else, ValueError for a table the
// library refuses.
kavramuon::KavraSurfaceFlux ReadSurface(pybind11::handle surface);
// "spherical", "flat", "mountain:FILE" or a Mountain: TypeError for
// anything else, ValueError for another text or a map the library refuses.
kavramuon::KavraOverburden ReadOverburden(pybind11::handle overburden);

// SurfaceFlux, Mountain, cos_theta_star, earth_radius and paths in f.
void RegisterFluxModels(pybind11::module_ &f);

// A 1-D array of the values.
pybind11::array_t<double> NumpyColumn(const std::vector<double> &values);
// A number as Python writes it.
std::string NumberText(double value);
// The name of a value's type, for messages.
std::string PyTypeName(pybind11::handle value);

#endif
