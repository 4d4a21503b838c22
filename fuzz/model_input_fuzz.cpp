// The simulator's model input: name file, basic package, discretization and
// the boundary packages WEL, RIV, CHD and RCH of a 1 x 3 x 3 model, read as
// the driver reads them. Option byte % 7 picks the file that the rest of the
// input replaces: the name file (0), basic package (1), discretization (2),
// WEL (3), RIV (4), CHD (5) or RCH (6); the others are
// fuzz::small_model_files().
#include <vector>

#include "fuzz_models.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/recharge.h"

namespace {

// The units the name file gives the packages.
constexpr int wel_unit = 12, riv_unit = 14, chd_unit = 16, rch_unit = 18;

void read_packages() {
  int unit = wel_unit;
  sim::WEL_ALLOCATE_READ(unit);
  sim::WEL_READ_PERIOD(unit);
  unit = riv_unit;
  sim::RIV_ALLOCATE_READ(unit);
  sim::RIV_READ_PERIOD(unit);
  unit = chd_unit;
  sim::CHD_ALLOCATE_READ(unit);
  sim::CHD_READ_PERIOD(unit);
  sim::RCH_ALLOCATE_READ(rch_unit, 0);
  sim::GWF2RCH8U1RPLL(rch_unit, 0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::scratch();
  fuzz::input in(data, size);
  std::vector<sim_test::fixture_file> files = fuzz::small_model_files();
  const std::size_t which = in.byte() % files.size();
  files[which].content = in.rest();
  sim_test::run_model_files(files, "model.nam", sim_test::name_file_variant::driver, read_packages);
  sim::WEL_DEALLOCATE();
  sim::RIV_DEALLOCATE();
  sim::CHD_DEALLOCATE();
  sim::RCH_DEALLOCATE();
  return 0;
}
