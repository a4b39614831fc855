// A production (kavramuon::KavraProduction) owned by a Python object, with
// the recipe it can be built again from in another process: what pickling
// sends to the workers of a cluster.
#ifndef KAVRAPYPRODUCTION_H
#define KAVRAPYPRODUCTION_H

#include "KavraProduction.h"
#include "KavraPyBusy.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Everything that makes a production: the media (composition, density and
// emax) with their thicknesses (one medium: one entry over the distance),
// the continuous model, the beam, the seed and the block size.
struct KavraPyRecipe {
   struct Layer {
      std::map<int, double> composition;
      double density = 0;
      double emax = 0;
      double thickness = 0;
   };
   bool layered = false;
   std::vector<Layer> layers;
   KavraContinuousModel model = KavraContinuousModel::kFrozen;
   kavramuon::KavraPhysics physics;
   kavramuon::KavraBeam beam;
   std::uint64_t seed = 0;
   std::size_t blockSize = kavramuon::kBlockSize;

   // A tuple of plain Python values (for pickling), and back. FromState
   // raises ValueError for a state of another version of the module.
   pybind11::tuple State() const;
   static KavraPyRecipe FromState(const pybind11::tuple &state);
   // The production, its tables built from the media (without the
   // interpreter lock).
   std::unique_ptr<kavramuon::KavraProduction> Build() const;
};

class KavraPyProduction {
public:
   KavraPyProduction(KavraPyRecipe recipe, std::unique_ptr<kavramuon::KavraProduction> production);

   const KavraPyRecipe &Recipe() const { return fRecipe; }
   const kavramuon::KavraProduction &Production() const { return *fProduction; }

   // Block `block` of the production on this object's own worker (its copy
   // of the tables, made on first use and kept), without the interpreter
   // lock; one thread at a time.
   kavramuon::KavraBatchResult RunBlock(std::uint64_t block);

private:
   KavraPyRecipe fRecipe;
   std::unique_ptr<kavramuon::KavraProduction> fProduction;
   std::unique_ptr<kavramuon::KavraProduction::Worker> fWorker;
   KavraPyBusyFlag fBusy{"this KavraProduction is running a block on another thread; "
                         "run_block serves one thread at a time"};
};

#endif
