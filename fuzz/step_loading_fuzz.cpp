// A whole FRAMEWORK model (one row of ten cells, three time steps) read,
// timed and loaded step by step into its cells, with its head file (option
// byte bit 0 clear) or budget file (bit 0 set) replaced by the rest of the
// input. This reaches the loader threads' reading of the records that the
// indexers accepted.
#include "cells/cell.h"
#include "flowmodels/veva_model.h"
#include "fuzz_models.h"
#include "simulator/utilities/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::uniform_model_folder();
  const fuzz::in_scratch_folder here;
  fuzz::input in(data, size);
  const bool budget = (in.byte() & 1) != 0;
  const std::string fuzzed = fuzz::write_file(budget ? "fuzzed.cbb" : "fuzzed.hds", in.data(), in.size());
  Json::Value section;
  section["GRB_FILE"] = dir + "/model.grb";
  section["TDIS_FILE"] = dir + "/model.tdis";
  section["HDS_FILE"] = budget ? dir + "/model.hds" : fuzzed;
  section["CBB_FILE"] = budget ? fuzzed : dir + "/model.cbb";
  section["PATH_FILE"] = dir + "/model.path";
  section["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0";
  section["GSF_FILE"]["FILE_NAME"] = dir + "/model.gsf";
  try {
    cls_veva model(section);
    if (!model.error_flag) model.read_model();
    if (!model.error_flag) model.set_master_timing();
    if (!model.error_flag) {
      model.set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
      for (int step = 0; step < 100 && !model.error_flag; ++step) {
        for (cls_cell* cell : model.cells) cell->reset_flows();
        if (model.advance_time_step() == nullptr) break;
      }
    }
  } catch (const sim::simulator_stop&) {
  }
  sim::close_all_units();
  return 0;
}
