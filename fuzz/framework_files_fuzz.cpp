// The FRAMEWORK reader of a small valid model (one row of ten cells) whose
// grid file (option byte % 3 == 0), time-discretization file (1) or PATH
// file (2) is replaced by the rest of the input.
#include "flowmodels/framework_reader.h"
#include "fuzz_models.h"
#include "simulator/utilities/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::uniform_model_folder();
  const fuzz::in_scratch_folder here;
  fuzz::input in(data, size);
  const int which = in.byte() % 3;
  const std::string fuzzed = fuzz::write_file("fuzzed", in.data(), in.size());
  const std::string grb = which == 0 ? fuzzed : dir + "/model.grb";
  const std::string tdis = which == 1 ? fuzzed : dir + "/model.tdis";
  const std::string path = which == 2 ? fuzzed : dir + "/model.path";
  std::int32_t nlay = 0, nodes = 0, nja = 0, nper = 0, nvert = 0, njavert = 0, ncpl = 0, status = 0;
  try {
    sim::FRAMEWORK_READ_FILES(grb, tdis, path, nlay, nodes, nja, nper, nvert, njavert, ncpl, status);
  } catch (const sim::simulator_stop&) {
    // A stop is the reader's answer to bad input, not a finding.
  }
  sim::FRAMEWORK_DEALLOCATE();
  sim::close_all_units();
  return 0;
}
