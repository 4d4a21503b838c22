// Models with lakes: the loader reads the lake file's header for its budget
// unit, names the lake budget file in row 22 and releases the lake record
// at the end of every load.
#include <gtest/gtest.h>

#include <string>

#include "loader/loader_support.h"
#include "loader/model_loader.h"
#include "simulator/lakes/lak_state.h"
#include "support/framework_files.h"

namespace {

using loader_test::expect_simulator_released;
using quarlen_fixture::model;

// A BCF model with a lake file of `lakes` lakes saving on unit `unit`
// (steady periods: THETA, NSSITR and SSCNCR on one line).
model with_lakes(int lakes, int unit) {
  model m;
  m.flow_package = "BCF6";
  m.extra_name_lines = {"LAK 18 model.lak"};
  m.extra_files = {{"model.lak", std::to_string(lakes) + " " + std::to_string(unit) + "\n1.0 50 0.0001\n"}};
  m.extra_budget_texts = {"   LAKE  SEEPAGE"};
  return m;
}

struct package_step {
  sim::package_unit_table units;
  sim::budget_file_name_table names;
  int error = -1;
};

package_step run_package_step(const model& m) {
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  package_step s;
  loader_test::simulator_console quiet;
  int nlay = 0, ncol = 0, nrow = 0, nja = 0, nper = 0, highest = 0, ncln = 0;
  std::vector<int> last;
  try {
    sim::LOAD_MODEL_BASIC("model.nam", nlay, ncol, nrow, nja, last, nper, highest, s.units, ncln, s.error);
    if (s.error == 0) sim::LOAD_MODEL_PACKAGES(s.names, s.error);
    s.units = sim::PACKAGE_UNITS;
  } catch (const sim::simulator_stop& stop) {
    ADD_FAILURE() << "stopped: " << stop.what() << "\n" << quiet.str();
  }
  sim::release_loaded_model();
  return s;
}

TEST(LakeLoad, LakeBudgetFileIsNamedAndTheRecordReleased) {
  framework_dir d("loader_lake_names");
  const package_step s = run_package_step(with_lakes(1, 50));
  EXPECT_EQ(s.error, 0);
  EXPECT_EQ(s.units(22), 18);
  EXPECT_EQ(s.names[21], "model.cbb");
  expect_simulator_released();
  // A model without lakes leaves the row off and empty.
  framework_dir none("loader_lake_none");
  const package_step off = run_package_step(with_lakes(0, 50));
  EXPECT_EQ(off.error, 0);
  EXPECT_EQ(off.units(22), 0);
  EXPECT_EQ(off.names[21], "");
  expect_simulator_released();
}

TEST(LakeLoad, TwoLoadsOfALakeModelAreAlike) {
  framework_dir d("loader_lake_twice");
  quarlen_fixture::write_model(std::filesystem::current_path(), with_lakes(2, 50));
  std::string first;
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE(load);
    const auto loaded = loader_test::load(quarlen_fixture::section());
    const cls_quarlen& q = *loaded.model;
    ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
    EXPECT_EQ(q.log["Boundary_Packages"]["LAK"]["Binary_File"].asString(), "model.cbb")
        << q.log.toStyledString();
    EXPECT_EQ(q.log["Boundary_Packages"]["LAK"]["Binary_Header"].asString(), "LAKE  SEEPAGE");
    const std::string summary = loader_test::cell_summary(q);
    if (load == 1) first = summary;
    EXPECT_EQ(summary, first);
    expect_simulator_released();
  }
}

}  // namespace
