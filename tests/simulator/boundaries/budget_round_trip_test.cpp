// Budget records written by the packages' budget steps, read back by the
// tracker's budget reader into the cells of a rectangular test model: each
// cell's flow under the package's trimmed label and, with an IFACE column,
// its face code; a step without active rows books nothing.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "budget_round_trip.h"
#include "cells/cell.h"
#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/boundaries/wells.h"
#include "simulator/utilities/budget_writers.h"
#include "support/flow_files.h"
#include "support/rect_grid_model.h"

namespace {

using string_list = std::vector<std::string>;
using budget_round_trip::named;
using budget_round_trip::tags;

}  // namespace

class budget_round_trip_test : public boundary_test {
 protected:
  static constexpr int budget_unit = 50;

  void SetUp() override {
    boundary_test::SetUp();
    sim::open_unit(budget_unit, path("model.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
  }

  // Closes the budget file and loads step 1 into a test model of the grid.
  void load() {
    sim::check_budget_lists_complete();
    sim::close_unit(budget_unit);
    model = budget_round_trip::load_step(path("model.hds"), path("model.cbb"));
    ASSERT_NE(model, nullptr);
  }
  const cls_cell& cell(int node) const { return *model->cells[static_cast<std::size_t>(node - 1)]; }

  // Reads a GHB list of one period.
  void ghb(const std::string& options, const std::string& rows, int count) {
    int unit = open_package("3 50 " + options + "\n" + std::to_string(count) + "\n" + rows);
    sim::GHB_ALLOCATE_READ(unit);
    sim::GHB_READ_PERIOD(unit);
    sim::close_unit(in);
  }

  std::unique_ptr<cls_rect_grid_model> model;
};

// Full records: one array of the flows by cell.
TEST_F(budget_round_trip_test, full_record_of_general_heads) {
  grid(1, 3, 3);
  ghb("", "1 1 1 5.0 2.0\n1 2 2 1.0 0.5\n", 2);
  heads(3.0);
  sim::output_control.ICBCFL = 1;
  sim::GHB_BUDGET(1, 1);
  load();
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(named(cell(n), "HEAD DEP BOUNDS"), n == 1 ? 4.0 : n == 5 ? -1.0 : 0.0) << n;
  }
}

// Compact records with IFACE: each entry carries its face code.
TEST_F(budget_round_trip_test, compact_records_with_iface) {
  grid(1, 3, 3);
  ghb("AUX IFACE", "1 1 1 5.0 2.0 6\n1 2 2 1.0 0.5 5\n1 3 3 4.0 1.0 0\n", 3);
  heads(3.0);
  sim::output_control.ICBCFL = 2;
  sim::output_control.AUX_SAVE_FLAG = 1;
  sim::GHB_BUDGET(1, 1);
  load();
  const string_list one{"HEAD DEP BOUNDS"};
  EXPECT_EQ(named(cell(1), "HEAD DEP BOUNDS"), 4.0);
  EXPECT_EQ(tags(cell(1), "TOP_FACE"), one);
  EXPECT_EQ(cell(1).top_internal_flow, -4.0);
  EXPECT_EQ(named(cell(5), "HEAD DEP BOUNDS"), -1.0);
  EXPECT_EQ(tags(cell(5), "BOTTOM_FACE"), one);
  EXPECT_EQ(cell(5).bottom_face_flow, -1.0);
  EXPECT_EQ(named(cell(9), "HEAD DEP BOUNDS"), 1.0);
  EXPECT_EQ(tags(cell(9), "INTERNAL_WELL"), one);
  EXPECT_EQ(cell(9).well_flow, 1.0);
}

// Compact records of wells and drains without auxiliary values, on two
// layers; a row on an inactive cell is written with rate 0.
TEST_F(budget_round_trip_test, compact_records_of_wells_and_drains) {
  grid(2, 2, 2);
  int unit = open_package("3 50\n2 0\n2 1 2 -3.5\n1 2 1 1.25\n");
  sim::WEL_ALLOCATE_READ(unit);
  sim::WEL_READ_PERIOD(unit);
  sim::close_unit(in);
  unit = open_package("3 50\n2\n1 1 1 0.0 2.0\n2 2 2 0.0 2.0\n");
  sim::DRN_ALLOCATE_READ(unit);
  sim::DRN_READ_PERIOD(unit);
  heads(1.5);
  sim::global_cell_arrays.IBOUND(8) = 0;
  sim::output_control.ICBCFL = 2;
  sim::WEL_BUDGET(1, 1);
  sim::DRN_BUDGET(1, 1);
  load();
  EXPECT_EQ(named(cell(6), "WELLS"), -3.5);
  EXPECT_EQ(named(cell(3), "WELLS"), 1.25);
  EXPECT_EQ(named(cell(1), "DRAINS"), -3.0);
  EXPECT_EQ(named(cell(8), "DRAINS"), 0.0);
  for (int n : {2, 4, 5, 7}) EXPECT_TRUE(cell(n).named_flows.empty()) << n;
}

// Recharge: option 1 writes method 4 (the top layer's values), option 3
// method 3 (the layer of each column, then its value).
TEST_F(budget_round_trip_test, recharge_layer_records) {
  for (int option : {1, 3}) {
    SCOPED_TRACE(option);
    release_packages();
    sim::close_unit(budget_unit);
    sim::open_unit(budget_unit, path("model.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
    grid(2, 1, 3);
    sim::global_cell_arrays.IBOUND(2) = 0;  // column 2 delivers to layer 2 under option 3
    int unit = open_package(std::to_string(option) + " 50\n1\nINTERNAL 1.0 (FREE) 0\n1.0 2.0 3.0\n");
    sim::RCH_ALLOCATE_READ(unit, 0);
    sim::GWF2RCH8U1RPLL(unit, 0, 1);
    sim::close_unit(in);
    sim::output_control.ICBCFL = 2;
    sim::RCH_BUDGET(1, 1, 0);
    load();
    EXPECT_EQ(named(cell(1), "RECHARGE"), 1.0);
    EXPECT_EQ(named(cell(3), "RECHARGE"), 3.0);
    EXPECT_EQ(named(cell(2), "RECHARGE"), 0.0);
    EXPECT_EQ(named(cell(5), "RECHARGE"), option == 3 ? 2.0 : 0.0);
  }
}

// A period without active rows: no full record, and a compact header of 0
// entries; either way nothing is booked.
TEST_F(budget_round_trip_test, step_without_active_rows_books_nothing) {
  for (int flag : {1, 2}) {
    SCOPED_TRACE(flag);
    release_packages();
    sim::close_unit(budget_unit);
    sim::open_unit(budget_unit, path("model.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                   sim::unit_action::write);
    grid(1, 3, 3);
    ghb("", "", 0);
    int unit = open_package("3 50\n1 0\n1 2 2 -1.0\n");
    sim::WEL_ALLOCATE_READ(unit);
    sim::WEL_READ_PERIOD(unit);
    sim::close_unit(in);
    sim::output_control.ICBCFL = flag;
    sim::GHB_BUDGET(1, 1);
    sim::WEL_BUDGET(1, 1);
    EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][2], 0.0);
    EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][3], 0.0);
    load();
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(cell(n).named_flows.count("HEAD DEP BOUNDS"), 0u) << n;
    EXPECT_EQ(named(cell(5), "WELLS"), -1.0);
  }
}
