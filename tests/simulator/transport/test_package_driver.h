#pragma once

// The whole-run transport tests drive the simulator in-process: the model's
// name file is read with the test package table (spare rows included), and
// a test may keep the heads of every step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/cln/cln_input.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/core/step_output.h"
#include "simulator/driver/driver.h"
#include "simulator/utilities/units.h"
#include "support/basic_input_run.h"

namespace sim_test {

// Opens `name_file` on the driver's unit and makes `driver` read it with the
// test package table.
inline void read_with_test_package_table(sim::simulation_driver& driver, const std::string& name_file) {
  EXPECT_EQ(sim::try_open_unit(sim::DRIVER_NAME_FILE_UNIT, name_file, sim::unit_form::formatted,
                               sim::unit_status::old_file, sim::unit_action::read),
            "");
  driver.replace("BAS_ALLOCATE_READ", [&driver] {
    int highest_unit = sim::HIGHEST_NAME_FILE_UNIT;
    sim::install_cln_package();
    sim::BAS_ALLOCATE_READ(sim::DRIVER_NAME_FILE_UNIT, driver_table_with_test_rows(), sim::VERSION_TEXT,
                           sim::DIS_ROW, sim::ZONE_ROW, sim::MULT_ROW, highest_unit, sim::OC_ROW,
                           driver.values.headings, sim::PVAL_ROW, sim::PROGRAM_NAME_TEXT, sim::CLN_ROW,
                           sim::SGB_ROW, sim::DPT_ROW, sim::GNC_ROW);
  });
}

// Makes the driver's step output also append the step's heads (double
// precision, nodes 1 to NEQS) to `heads`.
inline void keep_step_heads(sim::simulation_driver& driver, std::vector<std::vector<double>>& heads) {
  driver.replace("BAS_OUTPUT", [&driver, &heads] {
    sim::driver_values& v = driver.values;
    sim::BAS_OUTPUT(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, v.OUTER_CONVERGENCE_FLAG, 1);
    std::vector<double> h;
    for (int n = 1; n <= sim::global_dimensions.NEQS; ++n) h.push_back(sim::global_cell_arrays.HNEW(n));
    heads.push_back(h);
  });
}

}  // namespace sim_test
