// The hand values of the boundary packages on a 1 x 3 x 3 model read by the
// basic input (name file, basic package, discretization) as the driver
// reads it; the name file lists every boundary package of this version, so
// none of them is refused.

#include <gtest/gtest.h>

#include "boundary_fixture.h"
#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/boundaries/chd_package.h"
#include "simulator/boundaries/wells.h"
#include "simulator/core/package_table.h"
#include "support/basic_input_run.h"

class basic_model_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    const std::string empty = "0 0\n";
    const auto run = sim_test::run_basic_input_files(
        {{"model.nam",
          "LIST 7 model.lst\nBAS6 8 model.bas\nDIS 9 model.dis\nWEL 12 m.wel\nDRN 13 m.drn\nRIV 14 m.riv\n"
          "GHB 15 m.ghb\nCHD 16 m.chd\nSGB 17 m.sgb\nRCH 18 m.rch\nRTS 19 m.rts\n"},
         {"model.bas", "# one layer\nFREE\nCONSTANT 1\n-999.0\nCONSTANT 3.0\n"},
         {"model.dis", "1 3 3 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 10.0\nCONSTANT 0.0\n10.0 4 1.0 TR\n"},
         {"m.wel", empty}, {"m.drn", empty}, {"m.riv", empty}, {"m.ghb", empty}, {"m.chd", empty},
         {"m.sgb", empty}, {"m.rch", empty}, {"m.rts", empty}},
        "model.nam", sim_test::name_file_variant::driver);
    ASSERT_FALSE(run.stopped) << run.stop_text;
    for (int row : {2, 3, 4, 7, 8, 9, 20, 27}) EXPECT_GT(sim::PACKAGE_UNITS(row), 0) << row;
    // The run closed every unit: the list file and package files of this
    // fixture take their place.
    sim::open_unit(list, path("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::global_dimensions.LIST_UNIT = list;
    sim::time_discretization.DELT = 1.0;
  }
};

TEST_F(basic_model_test, hand_values_on_the_basic_model) {
  ASSERT_EQ(sim::global_dimensions.NODES, 9);
  ASSERT_EQ(sim::global_cell_arrays.HNEW(5), 3.0);
  int unit = open_package("3 0\n1\n1 2 2 5.0 2.0\n");
  sim::GHB_ALLOCATE_READ(unit);
  sim::GHB_READ_PERIOD(unit);
  sim::GHB_FORMULATE();
  EXPECT_EQ(diagonal(5), -2.0);
  EXPECT_EQ(rhs(5), -10.0);
  sim::GHB_BUDGET(1, 1);
  EXPECT_EQ(sim::ghb_state.list(1, 6), 4.0f);
  EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][2], 4.0);
  sim::close_unit(in);

  clear_equations();
  unit = open_package("3 0\n2\n1 1 1 3.0 2.0\n1 1 2 5.0 2.0 6.0\n");
  sim::DRN_ALLOCATE_READ(unit);
  sim::DRN_READ_PERIOD(unit);
  sim::DRN_FORMULATE();
  EXPECT_EQ(diagonal(1), 0.0) << "a drain at its elevation is off";
  EXPECT_EQ(rhs(1), 0.0);
  sim::close_unit(in);

  unit = open_package("3 0\n1\n1 3 3 5.0 2.0 4.0\n");
  sim::RIV_ALLOCATE_READ(unit);
  sim::RIV_READ_PERIOD(unit);
  sim::RIV_FORMULATE();
  EXPECT_EQ(diagonal(9), 0.0);
  EXPECT_EQ(rhs(9), -2.0) << "below the bottom: C x (stage - bottom)";
  sim::close_unit(in);

  unit = open_package("3 0 AUTOFLOWREDUCE\n1 0\n1 3 1 -100.0\n");
  sim::WEL_ALLOCATE_READ(unit);
  sim::WEL_READ_PERIOD(unit);
  sim::global_cell_arrays.HNEW(7) = 0.05;
  sim::WEL_BUDGET(1, 1);
  EXPECT_NEAR(sim::wel_state.list(1, 5), -50.0000017, 1e-5);
  sim::close_unit(in);

  // Period 1 is 10 long: at PERTIM 2.5 the head of S 5, E 7 is 5.5.
  unit = open_package("3\n1\n1 1 3 5.0 7.0\n");
  sim::CHD_ALLOCATE_READ(unit);
  sim::CHD_READ_PERIOD(unit);
  EXPECT_EQ(sim::global_cell_arrays.IBOUND(3), -1);
  sim::time_discretization.PERTIM = 2.5;
  sim::GWF2CHD7AD(1);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(3), 5.5);
  sim::close_unit(in);

  clear_equations();
  unit = open_package("1 0\n1\nCONSTANT 0.25\n");
  sim::RCH_ALLOCATE_READ(unit, 0);
  sim::GWF2RCH8U1RPLL(unit, 0, 1);
  sim::RCH_FORMULATE();
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(rhs(n), n == 3 ? 0.0 : -0.25) << "fixed head at node 3";
}
