// A QUARLEN-ZEB model (the test writers' one: two layers of 3 x 4 cells
// between two constant-head columns, a well list sharing the budget file,
// one stress period of two steps) read and timed, with its budget file
// replaced by the input. This reaches the checks of the records that each
// saved step must hold: the flow package's constant heads and face flows,
// and the texts the list packages write in every compact step. Seed: the
// model's own budget file.
#include <filesystem>
#include <memory>

#include "fuzz_support.h"
#include "fuzz_models.h"
#include "loader/quarlen_model.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::in_scratch_folder here;
  static const bool written = [] {
    quarlen_fixture::write_model(fuzz::scratch(), fuzz::quarlen_timing_model());
    return true;
  }();
  (void)written;
  fuzz::write_file("model.cbb", data, size);
  try {
    cls_quarlen model(quarlen_fixture::section());
    if (!model.error_flag) model.read_model();
    if (!model.error_flag) model.set_master_timing();
  } catch (const sim::simulator_stop&) {
  }
  sim::close_all_units();
  return 0;
}
