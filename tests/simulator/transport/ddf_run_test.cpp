// Density-dependent flow in whole runs of the driver, with species 1 of a
// transport file (the test package table's "BCTT" row) setting the
// densities: a hydrostatic column.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "simulator/cln/cln_input.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/core/step_output.h"
#include "simulator/driver/driver.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"
#include "support/basic_input_run.h"
#include "support/simulator_model.h"
#include "test_package_driver.h"
#include "support/simulator_outputs.h"

namespace {

class ddf_run_test : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    sim::close_all_units();
    std::filesystem::current_path(previous_);
    unit_test_base::TearDown();
  }

  // Runs the model through the driver with the test package table; keeps
  // the heads of every step in double precision.
  sim::run_end run(const sim_test::simulator_model& m) {
    for (const sim_test::written_file& f : sim_test::simulator_model_files(m)) write_file(f.name, f.content);
    sim::simulation_driver driver;
    sim_test::read_with_test_package_table(driver, m.name + ".nam");
    sim_test::keep_step_heads(driver, heads);
    sim::run_end end = sim::run_end::not_converged;
    try {
      end = driver.run_model();
    } catch (const sim::simulator_stop& stop) {
      ADD_FAILURE() << "stop: " << stop.what();
    }
    sim::close_all_units();
    return end;
  }

  // Ten 1 x 1 cells of 1 m stacked from the top 3, the top one held at 3,
  // one steady step; species 1 of cell k at `conc`[k] (no dispersion, no
  // flow: the concentrations stay), RHOFRESH 1000, RHOSTD 1025, CSTD 1.
  static sim_test::simulator_model column(const std::vector<double>& conc) {
    sim_test::simulator_model m;
    m.layers = 10;
    m.top = 3.0;
    for (int k = 1; k <= 10; ++k) m.bottoms.push_back(3.0 - k);
    m.ibound.assign(10, 1);
    m.ibound[0] = -1;
    m.start_head = 3.0;
    m.hclose = 1.0e-12;
    m.bct = "1 0 1 1\n";
    for (int k = 0; k < 10; ++k) m.bct += "CONSTANT 0.3\n";
    for (double c : conc) m.bct += "CONSTANT " + sim_test::real_text(c) + "\n";
    m.ddf = "1000.0 1025.0 1.0\n";
    return m;
  }

  std::vector<std::vector<double>> heads;
  std::filesystem::path previous_;
};

// At rest the equivalent freshwater pressure P = r (h - z) grows downward by
// the mean ratio of each pair times the 1 m between centres, from P = 3 - 2.5
// at the held cell; no face and no held head carries flow.
TEST_F(ddf_run_test, HydrostaticColumnCarriesNoFlow) {
  const std::vector<double> conc = {0.0, 0.4, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  ASSERT_EQ(run(column(conc)), sim::run_end::normal);
  ASSERT_EQ(heads.size(), 1u);
  const std::vector<double>& h = heads.back();
  double P = 0.5, r_above = 1.0;
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const double r = 1.0 + 0.025 * conc[static_cast<std::size_t>(k - 1)];
    const double z = 3.5 - k;
    if (k > 1) P += 0.5 * (r + r_above);
    r_above = r;
    EXPECT_NEAR(h[static_cast<std::size_t>(k - 1)], z + P / r, 1e-7);
  }
  // The three cells below the held head as a hand calculation.
  EXPECT_NEAR(h[1], 2.990099, 1e-6);
  EXPECT_NEAR(h[2], 2.960976, 1e-6);

  const sim_test::simulator_outputs out("m.hds", "m.cbb", 1, 1);
  ASSERT_TRUE(out.error.empty()) << out.error;
  for (double q : out.budget_array(1, 1, "FLOW LOWER FACE")) EXPECT_LE(std::abs(q), 1e-8);
  for (const auto& e : out.budget_list(1, 1, "CONSTANT HEAD")) EXPECT_LE(std::abs(e.second), 1e-8);
}

TEST_F(ddf_run_test, UniformDensityKeepsHeadsUniformAndStoresNothing) {
  ASSERT_EQ(run(column(std::vector<double>(10, 1.0))), sim::run_end::normal);
  for (double h : heads.back()) EXPECT_NEAR(h, 3.0, 1e-9);
  const std::string list = read_file(std::string(sim::LIST_FILE_NAME));
  EXPECT_NE(list.find(" DENSITY STORAGE =           0.0000"), std::string::npos) << list;
}

}  // namespace
