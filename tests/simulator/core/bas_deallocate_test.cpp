// The release of the shared model state after a model read.
#include <gtest/gtest.h>

#include <string>

#include "simulator/core/bas_deallocate.h"
#include "simulator/core/basic_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;
using basic_fixture::state_value;

const std::string layered = KVTXI_TEST_DATA_DIR "/simulator/core/layered";

// Counts calls of the release hook. It lives outside the tests so that the plain function below
// can reach it.
int network_releases = 0;
void count_network_release() { ++network_releases; }

// Fills the shared state by reading a real model, adds what only a run would create, releases it
// all and looks for leftovers in a state dump and in the records themselves.
TEST(BasDeallocate, ReleasesEveryRecordOfAModelRead) {
  const auto run = sim_test::run_basic_input(layered, "model.nam", sim_test::name_file_variant::loader);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  ASSERT_EQ(state_value(run.state, "PARAMETER_COUNT"), "2");
  // What a run adds later: a drawdown reference of its own, print times, a
  // budget list waiting for its entries.
  global_cell_arrays.DRAWDOWN_REFERENCE.allocate(static_cast<std::size_t>(global_dimensions.NODES), 2.0f);
  ats_controls.NPTIMES = 2;
  ats_controls.PRINT_TIMES.allocate(3, 1.0);
  const std::string budget_file = ::testing::TempDir() + "kvtxi_release_budget.cbc";
  open_unit(40, budget_file, unit_form::binary, unit_status::replace, unit_action::readwrite);
  // Announces a list of 3 entries and writes none of them, so unit 40 is still waiting for 3 when
  // the release comes.
  UBDSV2(1, 1, "            WELL", 40, 2, 2, 1, 3, 0, 1.0, 1.0, 1.0);
  ASSERT_EQ(pending_budget_entries(40), 3);
  set_list_unit(7);

  BAS_DEALLOCATE();
  close_unit(40);
  const std::string state = sim_test::dump_model_state();
  // state_value gives empty text both for a name without values and for a name missing from the
  // dump, so a released array may appear either way.
  for (const char* name : {"IA", "JA", "GRID_IA", "GRID_JA", "IBOUND", "HNEW", "STRT", "DRAWDOWN_REFERENCE",
                           "TOP", "BOT", "AREA", "DELR", "DELC", "LAYCBD", "PERLEN", "NSTP", "CL1",
                           "GEOMETRIC_FACTOR", "LAST_NODE_IN_LAYER", "WORK_BUFFER"})
    EXPECT_EQ(state_value(state, name), "") << name;
  EXPECT_EQ(state_value(state, "NODES"), "0");
  for (int row = 1; row <= PACKAGE_ROW_COUNT; ++row) EXPECT_EQ(PACKAGE_UNITS(row), 0) << row;
  EXPECT_FALSE(named_parameter_table.created());
  EXPECT_EQ(named_parameter_table.PARAMETER_COUNT, 0);
  EXPECT_EQ(mult_zone_arrays.MULTIPLIER_COUNT, 0);
  EXPECT_EQ(mult_zone_arrays.ZONE_COUNT, 0);
  EXPECT_EQ(output_control.LAYER_OUTPUT_FLAGS.layers(), 0);
  EXPECT_FALSE(ats_controls.PRINT_TIMES.allocated());
  EXPECT_EQ(ats_controls.NPTIMES, 0);
  EXPECT_EQ(pending_budget_entries(40), 0);
  EXPECT_EQ(list_unit(), 0);
  // Twice: nothing left to release, nothing changes.
  BAS_DEALLOCATE();
  // The whole dump is compared, so a second release may not alter any state that the dump shows.
  EXPECT_EQ(sim_test::dump_model_state(), state);
}

// The hook must be called only when a network unit is set, here 30, and the release must clear
// that unit.
TEST(BasDeallocate, NetworkReleaseRunsOnlyWithANetwork) {
  set_cln_release(count_network_release);
  // The counter outlives a test, so it starts from zero here even when the test is repeated in one
  // process.
  network_releases = 0;
  reset_model_state();
  BAS_DEALLOCATE();
  EXPECT_EQ(network_releases, 0);
  global_options.CLN_UNIT = 30;
  BAS_DEALLOCATE();
  EXPECT_EQ(network_releases, 1);
  EXPECT_EQ(global_options.CLN_UNIT, 0);
  // The hook is global too; leaving it set would keep later releases in this program calling the
  // counter.
  set_cln_release(nullptr);
}

}  // namespace
