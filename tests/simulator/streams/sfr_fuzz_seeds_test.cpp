// The stream seeds of the model-read fuzz target are whole, valid models:
// each reads through its periods without a stop, so that fuzzing starts
// from input that reaches every stream reader.

#include <gtest/gtest.h>

#include "../fuzz/fuzz_models.h"
#include "sfr_fixture.h"
#include "simulator/core/model_state.h"
#include "support/simulator_model.h"

namespace {

TEST(SfrFuzzSeeds, EverySeedReadsWithoutAStop) {
  // The base model of the seeds (make_seeds): 3 x 3 cells with LPF, two periods.
  sim_test::simulator_model m;
  m.rows = 3;
  m.columns = 3;
  m.periods = {sim_test::simulator_period{}, sim_test::simulator_period{10.0, 2, 1.5, false}};
  m.chd = {{{1, 1, 1, 10.0, 10.0}}};
  m.wel = {{{1, 3, 3, -2.0}}};
  m.riv = {{{1, 2, 3, 6.0, 2.0, 4.0}}};
  m.recharge = {0.001};
  m.path = true;
  for (const fuzz::stream_seed& seed : fuzz::stream_input_seeds()) {
    SCOPED_TRACE(seed.name);
    std::vector<sim_test::fixture_file> files;
    for (const sim_test::written_file& f : sim_test::simulator_model_files(m)) files.push_back({f.name, f.content});
    files.front().content += seed.name_lines;
    files.insert(files.end(), seed.files.begin(), seed.files.end());
    sfr_fixture::options o;
    o.flow = true;
    o.periods = 2;
    const std::string name_file = files.front().name;
    sim_test::package_rows rows{&sim_test::driver_table_with_ghost_row(), sim_test::GHOST_NODE_ROW};
    const auto run = sim_test::run_model_files(
        files, name_file, sim_test::name_file_variant::driver,
        [] {
          using namespace sim;
          BCF_ALLOCATE_READ(PACKAGE_UNITS(1), PACKAGE_UNITS(22), PACKAGE_UNITS(23), PACKAGE_UNITS(64));
          int& unit = PACKAGE_UNITS(sim_test::STREAM_INPUT_ROW);
          ASSERT_GT(unit, 0);
          SFR_ALLOCATE_READ(unit, PACKAGE_UNITS(1), PACKAGE_UNITS(23), 0, 0, 1, global_dimensions.LIST_UNIT);
          for (int p = 1; p <= 2; ++p) SFR_READ_PERIOD(unit, 0, 0, p, 1, global_dimensions.LIST_UNIT);
        },
        rows);
    EXPECT_FALSE(run.stopped) << run.stop_text << run.list_file;
  }
}

}  // namespace
