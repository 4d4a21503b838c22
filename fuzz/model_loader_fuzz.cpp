// The tracker's model loader on a packed model folder (see model_folder.h)
// whose first file is the name file: the loader's three steps as the
// QUARLEN flow model runs them (name file, basic package, discretization or
// DISU, output control, multiplier and zone arrays, ghost nodes; BCF or
// LPF, the boundary packages the loader reads, the headers of MNW1, MNW2
// and LAK, PATH; the copy of the arrays and the release). A stop or a failure
// the loader reports ends the load with the release every failed load gets.
#include <string>
#include <vector>

#include "loader/model_loader.h"
#include "model_folder.h"

namespace {

void load(const std::string& name_file) {
  int nlay = 0, ncol = 0, nrow = 0, nja = 0, nper = 0, highest = 0, ncln = 0, error = 0;
  std::vector<int> layer_last_node;
  sim::package_unit_table units;
  sim::LOAD_MODEL_BASIC(name_file, nlay, ncol, nrow, nja, layer_last_node, nper, highest, units, ncln, error);
  if (error != 0) return;
  sim::budget_file_name_table names;
  sim::LOAD_MODEL_PACKAGES(names, error);
  if (error != 0) return;
  int nodes = 0;
  for (int k = 1; k <= nlay; ++k) nodes += layer_last_node[k] - layer_last_node[k - 1];
  sim::loaded_model_arrays arrays;
  arrays.allocate(nlay, ncol, nrow, nja, nper, ncln, nodes);
  arrays.highest_unit = highest;
  sim::COPY_MODEL_AND_RELEASE(arrays);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::read_model_folder(data, size, load, [] {
    sim::release_loaded_model();
    sim::close_all_units();
  });
}
