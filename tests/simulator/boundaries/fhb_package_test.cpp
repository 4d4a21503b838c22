// Specified flows and heads: the file read, time interpolation (linear,
// staircase, averages over steps that span data times), heads, auxiliary
// weights, formulate and budget, and the input errors.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulator/boundaries/fhb_package.h"
#include "simulator/boundaries/return_flow_lists_fixture.h"

namespace {

// Drives the FHB routines through small input texts and checks the stored rates, heads, budget
// rows, listing lines and budget records against values worked out by hand. A test first reads a
// package text, then advances to a step, which fills the current values that formulate and budget
// use. Grid, time, output and package data are shared globals, so the fixture releases the package
// data before and after each test. Tests that change the grid do so before reading, because cell
// numbers and the form of the cell rows depend on it.
class fhb_test : public boundary_grid_test {
 protected:
  void SetUp() override {
    boundary_grid_test::SetUp();
    make_grid(1, 3, 3);
    sim::FHB_DEALLOCATE();
  }
  void TearDown() override {
    sim::FHB_DEALLOCATE();
    boundary_grid_test::TearDown();
  }
  int entry = 16;
  // The unit number goes in through a separate variable because the reader may set it to 0 when
  // the package is switched off. The fixture's own number stays intact and can still be used to
  // close the file.
  void read(const std::string& text) {
    package(text);
    entry = in;
    sim::FHB_ALLOCATE_READ(in, entry);
  }
  // TOTIM is the end of the step, so the values belong to the span from TOTIM - DELT to TOTIM.
  // Both must be set before the advance, which reads them from the shared record.
  void step(double totim, double delt) {
    sim::time_discretization.TOTIM = totim;
    sim::time_discretization.DELT = delt;
    sim::FHB_ADVANCE();
  }
  // One flow cell at (1, 2, 2) with rates 0, 10, 30 at times 0, 10, 20.
  std::string one_flow_cell(const std::string& options = "") {
    // The header gives 3 times, 1 flow cell and 0 head cells; the option word goes at its end. The
    // cell row is layer, row, column and IAUX 7, then one rate for each time. On the 3 x 3 layer,
    // row 2, column 2 is node 5.
    return "# flows\n3 1 0 0 0 0 0 " + options + "\n11 1.0 0\n0 10 20\n11 1.0 1\n1 2 2 7 0 10 30\n";
  }
};

TEST_F(fhb_test, rates_over_a_step_inside_and_across_data_times) {
  read(one_flow_cell());
  EXPECT_EQ(entry, in);
  EXPECT_EQ(sim::fhb.flow_node(1), 5);
  EXPECT_EQ(sim::fhb.flow_iaux(1), 7);
  // The first step runs from 5 to 15 and is split at 10: the mean rate 7.5 over 5 gives 37.5, the
  // mean 15 over 5 gives 75. In the last case the slope of 2 per time unit goes on past 20, so 25
  // to 30 runs from 40 to 50 with mean 45.
  const struct {
    double totim, delt;
    float flow;
  } cases[] = {
      {15.0, 10.0, 11.25f},  // (37.5 + 75) / 10
      {4.0, 2.0, 3.0f},      // inside [0, 10]: (2 + 4) / 2
      {10.0, 10.0, 5.0f},    // ends on a data time: one interval
      {30.0, 5.0, 45.0f},    // past the last time: the last interval extended
  };
  for (const auto& c : cases) {
    step(c.totim, c.delt);
    EXPECT_FLOAT_EQ(sim::fhb.flow_current(1, 1), c.flow) << c.totim;
  }
}

TEST_F(fhb_test, staircase_holds_the_value_of_each_interval_start) {
  read(one_flow_cell("staircase"));
  EXPECT_EQ(sim::fhb.FHB_STAIRCASE_FLAG, 1);
  EXPECT_TRUE(listed(" STAIRCASING WILL BE USED INSTEAD OF INTERPOLATION  BETWEEN DATA POINTS - OPTION STAIRCASE IS ON"));
  // With the option on, nothing is extended past the last time: a step from 20 to 25 gets 10, the
  // value at the start of the last interval, and not 30. The next data time is then the
  // no-next-time mark.
  const struct {
    double totim, delt;
    float flow;
    double next;
  } cases[] = {
      {15.0, 10.0, 7.5f, 20.0},  // (25 + 50) / 10
      {10.0, 10.0, 0.0f, 20.0},  // ends on T(2): next data time T(3)
      {25.0, 5.0, 10.0f, sim::FHB_NO_NEXT_TIME},  // past the last time: value at T(2)
      {20.0, 5.0, 10.0f, sim::FHB_NO_NEXT_TIME},
  };
  for (const auto& c : cases) {
    step(c.totim, c.delt);
    EXPECT_FLOAT_EQ(sim::fhb.flow_current(1, 1), c.flow) << c.totim;
    EXPECT_EQ(sim::fhb.FHB_NEXT_DATA_TIME, c.next) << c.totim;
  }
  // This is 1e30 in single precision widened to double, hence the odd digits; the double 1e30
  // would not compare equal.
  EXPECT_EQ(sim::FHB_NO_NEXT_TIME, 1.0000000150474662e30);
}

TEST_F(fhb_test, equal_data_times_take_the_later_value) {
  read("3 1 0 0 0 0 0\n11 1.0 0\n0 10 10\n11 1.0 0\n1 1 1 0 0 10 20\n");
  step(12.0, 1.0);  // past two equal last times
  EXPECT_EQ(sim::fhb.flow_current(1, 1), 20.0f);
  // The step runs from 8 to 10 inside the first interval, where the rate goes from 8 to 10 with
  // mean 9. The jump to 20 at the same time does not enter.
  step(10.0, 2.0);  // ends on them
  EXPECT_FLOAT_EQ(sim::fhb.flow_current(1, 1), 9.0f);
  sim::close_unit(in);
  // Both times are 0, so the only interval has no length and gives no slope; the later value 6 is
  // expected.
  read("2 1 0 0 0 0 0\n11 1.0 0\n0 0\n11 1.0 0\n1 1 1 0 4 6\n");
  step(1.0, 1.0);
  EXPECT_EQ(sim::fhb.flow_current(1, 1), 6.0f);
}

TEST_F(fhb_test, heads_auxiliary_values_and_steady_models) {
  // The cell must be inactive before the read, since the reader marks active head cells with
  // IBOUND -1 and reports inactive ones as ignored.
  sim::global_cell_arrays.IBOUND(9) = 0;
  read("3 1 2 0 0 2 1\n"
       "flux 0.5\nconc 1.0\nhaux 0.0\n"
       "11 1.0 0\n0 10 20\n"
       "11 2.0 0\n1 1 1 0 0 10 30\n"
       "11 1.0 0\n0 10 20\n"
       "11 1.0 0\n100 110 120\n"
       "11 1.0 0\n1 1 2 0 5 7 9\n1 3 3 0 1 1 1\n"
       "11 1.0 0\n0 1 2\n0 1 2\n");
  EXPECT_EQ(sim::fhb.FHB_AUX_NAMES[0], "FLUX            ");
  EXPECT_EQ(sim::fhb.FHB_AUX_WEIGHTS[1], 1.0f);
  EXPECT_EQ(sim::global_cell_arrays.IBOUND(2), -1);
  EXPECT_EQ(sim::global_cell_arrays.IBOUND(9), 0);
  EXPECT_TRUE(listed(" SPECIFIED-HEAD VALUE IGNORED AT ROW    3, COLUMN    3, AND LAYER    1."));
  sim::global_cell_arrays.HNEW(9) = -3.0;
  // A weight picks the time TOTIM - DELT + weight x DELT within the step from 5 to 15: weight 0
  // gives 5, 0.5 gives 10 and 1 gives 15. Heads are taken at the end, midway between 7 and 9.
  step(15.0, 10.0);
  EXPECT_FLOAT_EQ(sim::fhb.flow_current(1, 1), 22.5f);  // rates doubled by the factor
  EXPECT_FLOAT_EQ(sim::fhb.flow_current(1, 3), 10.0f);  // weight 0.5: at time 10
  EXPECT_FLOAT_EQ(sim::fhb.flow_current(1, 4), 115.0f); // weight 1: at the end
  EXPECT_DOUBLE_EQ(sim::global_cell_arrays.HNEW(2), 8.0);
  EXPECT_DOUBLE_EQ(sim::global_cell_arrays.HEAD_OLD(2), 8.0);
  EXPECT_EQ(sim::global_cell_arrays.HNEW(9), -3.0);  // ignored cell untouched
  EXPECT_FLOAT_EQ(sim::fhb.FHB_HEAD_AUX_CURRENT[0], 0.5f);  // weight 0: at the start

  // Every period steady, no interpolation option: the first time's values.
  sim::global_dimensions.SIMULATION_KIND = 0;
  step(15.0, 10.0);
  EXPECT_EQ(sim::fhb.flow_current(1, 1), 0.0f);
  EXPECT_EQ(sim::fhb.flow_current(1, 4), 100.0f);
  EXPECT_DOUBLE_EQ(sim::global_cell_arrays.HNEW(2), 5.0);
}

TEST_F(fhb_test, formulate_and_budget_act_on_active_cells_only) {
  read("1 3 0 0 -1 0 0\n11 1.0 0\n0\n11 1.0 0\n1 1 1 3 4.0\n1 1 2 0 -2.5\n1 1 3 0 9\n");
  // Node 3 becomes a fixed head only after the read, so its rate 9 is in the input yet must reach
  // neither the equations nor the balance.
  sim::global_cell_arrays.IBOUND(3) = -1;
  step(1.0, 1.0);
  sim::FHB_FORMULATE();
  EXPECT_EQ(rhs(1), -4.0);
  EXPECT_EQ(rhs(2), 2.5);
  EXPECT_EQ(rhs(3), 0.0);
  sim::output_control.ICBCFL = 1;
  // The rates were set by the step of length 1; only the volumes use the new length: 4 x 2 = 8 in
  // and 2.5 x 2 = 5 out.
  sim::time_discretization.DELT = 2.0;
  sim::FHB_BUDGET(1, 1);
  EXPECT_EQ(budget_label(1), " SPECIFIED FLOWS");
  EXPECT_EQ(budget_row(1)[2], 4.0);
  EXPECT_EQ(budget_row(1)[3], 2.5);
  EXPECT_EQ(budget_row(1)[0], 8.0);
  EXPECT_EQ(budget_row(1)[1], 5.0);
  EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(1), 4.0f);
  // The flows of active cells enter the node balance; the fixed head's not.
  EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(1), 4.0);
  EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(2), -2.5);
  EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(3), 0.0);
  EXPECT_EQ(sim::fhb.flow_current(3, 2), 0.0f);
  EXPECT_TRUE(listed("0 SPECIFIED FLOWS   PERIOD   1   STEP  1 SEQ NO     1   LAYER   1   ROW    1   COL   1   RATE   4.000000"));
  EXPECT_TRUE(listed("0 SPECIFIED FLOWS   PERIOD   1   STEP  1 SEQ NO     2   LAYER   1   ROW    1   COL   2   RATE  -2.500000"));
  EXPECT_FALSE(listed("0 SPECIFIED FLOWS   PERIOD   1   STEP  1 SEQ NO     3   LAYER   1   ROW    1   COL   3   RATE   0.000000"));
}

TEST_F(fhb_test, records_as_the_tracker_loads_them) {
  // IAUX 6 books on the top face, 0 on the cell; an inactive cell's entry
  // has rate 0.
  read("1 3 0 0 40 0 0\n11 1.0 0\n0\n11 1.0 0\n1 1 1 6 4.0\n1 2 2 0 -2.5\n1 3 3 5 9\n");
  sim::global_cell_arrays.IBOUND(9) = 0;
  step(2.0, 2.0);
  for (int form : {2, 1}) {
    SCOPED_TRACE(form);
    open_budget_file();
    sim::output_control.ICBCFL = form;
    sim::FHB_BUDGET(1, 1);
    const tracked_budget t = track_budget_file(form == 1);
    ASSERT_NE(t.step, nullptr) << t.error;
    EXPECT_EQ(t.named(1, "SPECIFIED FLOWS"), 4.0);
    EXPECT_EQ(t.named(5, "SPECIFIED FLOWS"), -2.5);
    EXPECT_EQ(t.named(9, "SPECIFIED FLOWS"), 0.0);
    // The array form holds one rate for each cell and no face, so faces are checked for the list
    // form alone.
    if (form == 2) {
      EXPECT_EQ(t.cell(1).top_internal_flow, -4.0);  // face 6
      EXPECT_EQ(t.tags(1, "TOP_FACE"), std::vector<std::string>{"SPECIFIED FLOWS"});
      EXPECT_EQ(t.cell(5).well_flow, -2.5);  // face 0
    }
  }
}

TEST_F(fhb_test, node_form_cells_and_records) {
  // The last argument switches to node form, where a cell row starts with the node number in place
  // of layer, row and column.
  make_grid(1, 1, 9, 1);
  read("1 2 0 0 40 0 0\n11 1.0 0\n0\n11 1.0 0\n3 6 4.0\n7 5 -1.5\n");
  EXPECT_EQ(sim::fhb.flow_node(2), 7);
  step(1.0, 1.0);
  open_budget_file();
  sim::output_control.ICBCFL = 2;
  sim::FHB_BUDGET(1, 1);
  const tracked_budget t = track_budget_file();
  ASSERT_NE(t.step, nullptr) << t.error;
  // Both values fit flow counted positive upward: 4 entering through the top goes down and becomes
  // -4, while 1.5 leaving through the bottom also goes down and stays -1.5.
  EXPECT_EQ(t.cell(3).top_internal_flow, -4.0);
  EXPECT_EQ(t.cell(7).bottom_face_flow, -1.5);
  EXPECT_EQ(t.named(7, "SPECIFIED FLOWS"), -1.5);
}

TEST_F(fhb_test, no_cells_switch_the_package_off) {
  read("2 0 0 0 40 0 0 staircase\n");
  EXPECT_EQ(entry, 0);
  EXPECT_TRUE(listed(" SPECIFIED FLOW AND HEAD BOUNDARY OPTION CANCELLED."));
  EXPECT_TRUE(listed(" NO BOUNDARY CELLS WERE SPECIFIED."));
  EXPECT_EQ(sim::fhb.FHB_BUDGET_UNIT, 40);
  // Releasing twice in a row must be harmless, as the fixture releases once more after the test.
  sim::FHB_DEALLOCATE();
  sim::FHB_DEALLOCATE();
  EXPECT_TRUE(sim::fhb.FHB_TIMES.empty());
}

TEST_F(fhb_test, input_errors_stop_with_their_messages) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"0 1 0 0 0 0 0\n", " SIMULATION ABORTING.  NOT ENOUGH TIMES SPECIFIED FOR FHB1 PACKAGE."},
      {"2 1 0 0 0 6 0\n", " CAN BE DEFINED BY FHB."},
      {"2 1 0 0 0 1 0\nx 1.5\n", " be less than 0.0 or greater than 1.0."},
      {"2 1 0 0 0 0 0\n11 1.0 0\n1 2\n", " STARTING TIME FOR SPECIFIED FLOWS AND HEADS MUST BE ZERO. ABORTING."},
      {"3 1 0 0 0 0 0\n11 1.0 0\n0 5 4\n", " TIMES FOR SPECIFIED FLOWS MUST INCREASE.  ABORTING."},
      {"1 1 0 0 0 0 0\n11 1.0 0\n0\n11 1.0 0\n2 1 1 0 5\n",
       " FHB INPUT: SPECIFIED-FLOW RATES CELL 1 ON FILE " },
      {"1 0 1 0 0 0 -1\n", " FHB INPUT: A NEGATIVE NUMBER OF AUXILIARY VARIABLES IN FILE "},
  };
  for (const auto& c : cases) {
    // Each case opens its text on the same unit, so the one before must be closed first.
    sim::close_unit(in);
    EXPECT_EQ(stops([&] { read(c.text); }), "stopped") << c.text;
    bool found = false;
    // Only the start of a line is compared, because some messages go on with text such as the file
    // name.
    for (const std::string& l : listing()) found = found || l.rfind(c.line, 0) == 0;
    EXPECT_TRUE(found) << c.line;
  }
}

}  // namespace
