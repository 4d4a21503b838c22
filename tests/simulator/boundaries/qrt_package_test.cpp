// Sink return and its list reader: fixed and free rows with recipients,
// OPEN/CLOSE and SFAC, parameters with their recipients, the input errors,
// the distribution of the return flows, formulate (with the smooth
// reduction), the budget and its records as the tracker loads them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulator/boundaries/qrt_package.h"
#include "simulator/boundaries/return_flow_lists_fixture.h"

namespace {

// Right-justified 10-column fields.
std::string fields(const std::vector<std::string>& values) {
  // A value may have at most ten characters. The width left over is unsigned, so a longer one
  // would wrap to a huge count and make the string constructor throw.
  std::string line;
  for (const std::string& v : values) line += std::string(10 - v.size(), ' ') + v;
  return line;
}

// Fixture of one layer with 3 x 3 cells, where node = (row - 1) x 3 + column: row 2, column 3 is
// node 6 and row 3, column 3 is node 9. The package state is global and is released on both sides
// of a test.
class qrt_test : public boundary_grid_test {
 protected:
  void SetUp() override {
    boundary_grid_test::SetUp();
    make_grid(1, 3, 3);
    sim::global_options.FREE_FORMAT_FLAG = 1;
    sim::QRT_DEALLOCATE();
  }
  void TearDown() override {
    sim::QRT_DEALLOCATE();
    boundary_grid_test::TearDown();
  }
  // Refers to the live state, so it shows the latest read or release. A test that compares two
  // reads has to copy the vectors first.
  const sim::return_flow_state& s = sim::qrt_state;
  // Runs the first record with the parameter definitions and then one stress period, in that
  // order, because the period is held to the sizes the first step sets. To read a second text, a
  // test closes `in` first.
  void read(const std::string& text) {
    package(text);
    sim::QRT_ALLOCATE_READ(in);
    sim::QRT_READ_PERIOD(in);
  }
  std::vector<float> row(int r) const {
    const auto v = s.list.row(r);
    return {v.begin(), v.end()};
  }
  // The recipients of all sinks lie in one flat array, sink after sink in row order. The count is
  // the total over the sinks and must not exceed the array's size.
  std::vector<int> recipients(int count) const {
    return {s.recipient_nodes.begin(), s.recipient_nodes.begin() + count};
  }
  // The first record with RETURNFLOW: two sinks, five recipient cells.
  static std::string header(const std::string& options = "") { return "2 5 0 0 0 RETURNFLOW " + options + "\n"; }
};

// Six fields of ten columns hold layer, row, column, rate, recipient count and proportion; the
// auxiliary value is read from what follows column 60.
TEST_F(qrt_test, fixed_rows_take_sixty_columns_then_auxiliary_words) {
  sim::global_options.FREE_FORMAT_FLAG = 0;
  read("# sinks\n" + fields({"2", "5", "0", "0", "0"}) + "RETURNFLOW AUX IFACE\n" + fields({"1"}) + "\n" +
       fields({"1", "2", "3", "50.0", "2", "0.5"}) + " 7.0\n" + "INTERNAL 1 (FREE) -1\n4 6\n");
  // One auxiliary value, two for the return flow (count and proportion), and five found in each
  // row: node, row, column, rate and flow.
  EXPECT_EQ(s.row_width, 1 + 2 + 5);
  EXPECT_EQ(row(1), (std::vector<float>{6, 2, 3, 50.0f, 2, 0.5f, 7.0f, 50.0f}));  // flow column: SinkQ
  EXPECT_EQ(recipients(2), (std::vector<int>{4, 6}));
  EXPECT_TRUE(listed(" RETURN FLOW OPTION IS SELECTED"));
  EXPECT_TRUE(listed(" AUXILIARY SINK-RETURN FLOW VARIABLE: IFACE"));
  // The listing shows the layer, row and column as typed, although the stored row holds node 6 in
  // place of the layer.
  EXPECT_TRUE(listed("      1      1      2      3                      50.00           7.000"));
  EXPECT_TRUE(listed("           ----SINK CELL----                        RETURN"));
  EXPECT_TRUE(listed("      1      1      2      3      2  0.500000"));
}

// A count of 0 ends the row, so its proportion is stored as 0. That sink takes no place in the
// recipient array either: the nodes of the second sink start at its first entry.
TEST_F(qrt_test, free_rows_without_a_count_may_leave_out_the_proportion) {
  read(header() + "2\n1 2 3 50.0 0\n1 2 3 50.0 2 0.5\nINTERNAL 1 (FREE) -1\n4 6\n");
  EXPECT_EQ(row(1), (std::vector<float>{6, 2, 3, 50.0f, 0, 0, 50.0f}));
  EXPECT_EQ(row(2), (std::vector<float>{6, 2, 3, 50.0f, 2, 0.5f, 50.0f}));
  EXPECT_EQ(recipients(2), (std::vector<int>{4, 6}));
  EXPECT_TRUE(listed("      2 SINK-RETURN CELLS"));
}

// SFAC multiplies the rate alone: 10 becomes 20 and -4 becomes -8, while the cell indices stay.
// Without RETURNFLOW a row has five values, as count and proportion drop out.
TEST_F(qrt_test, open_close_with_a_scale_factor) {
  write_file("rows.txt", "SFAC 2.0\n1 1 1 10.0\n1 3 3 -4.0\n");
  read("2 0 0 0 0\n2\nOPEN/CLOSE rows.txt\n");
  EXPECT_EQ(row(1), (std::vector<float>{1, 1, 1, 20.0f, 0.0f}));
  EXPECT_EQ(row(2), (std::vector<float>{9, 3, 3, -8.0f, 0.0f}));
  EXPECT_FALSE(sim::unit_is_open(sim::OPEN_CLOSE_UNIT));
  EXPECT_TRUE(listed(" OPENING FILE ON UNIT   99:"));
  EXPECT_TRUE(listed(" (THE SCALE FACTOR WAS APPLIED TO FIELD 4)"));
}

// The period gives one row of its own and activates one parameter. The parameter's row and its
// recipient 9 are placed behind the period's row and recipient 3, so rows and recipients keep the
// same order.
TEST_F(qrt_test, parameter_rows_keep_their_recipients_and_names_match_in_any_case) {
  read("2 4 0 1 1 RETURNFLOW\n"
       "P1 QRT 2.0 1\n1 1 1 10.0 1 0.5\nINTERNAL 1 (FREE) -1\n9\n"
       "1 1\n1 1 2 5.0 1 1.0\nINTERNAL 1 (FREE) -1\n3\np1\n");
  ASSERT_EQ(s.count, 2);
  // The flow column of a parameter row is 0 at this point, whereas a row read in the period
  // already carries its rate there.
  EXPECT_EQ(row(2), (std::vector<float>{1, 1, 1, 20.0f, 1, 0.5f, 0.0f}));  // value 2 x 10
  EXPECT_EQ(recipients(2), (std::vector<int>{3, 9}));
  // The distribution follows: all of p x SinkQ to the one recipient of each.
  EXPECT_EQ(s.recipient_flows[0], 5.0f);
  EXPECT_EQ(s.recipient_flows[1], 10.0f);
}

TEST_F(qrt_test, input_errors_stop_with_their_texts) {
  // One parameter with two instances, A and B, of one row each. The cases built on it fail at
  // activation, after a definition that reads without error.
  const std::string defined = "2 4 0 1 2 RETURNFLOW\nP1 QRT 2.0 1 INSTANCES 2\nA\n1 1 1 1.0 0\nB\n1 1 2 1.0 0\n";
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {header() + "1\n1 1 1 5.0 2 1.2\n", {"  ERROR: Proportion must be between 0.0 and 1.0"}},
      {header() + "1\n1 1 4 5.0 0\n", {"  ERROR: Column number is outside of the grid"}},
      {header() + "1\n1 1 1 5.0 1 0.5\nINTERNAL 1 (FREE) -1\n10\n", {"  ERROR: Node number is outside of the grid"}},
      {header() + "3\n", {"", " THE NUMBER OF ACTIVE QRT SINKS (     3) IS GREATER THAN MXAQRT(     2)"}},
      // A maximum of 0 refuses the rows of a period like any other maximum.
      {"0 0 0 0 0\n2\n1 1 1 5.0\n1 1 2 5.0\n",
       {"", " THE NUMBER OF ACTIVE QRT SINKS (     2) IS GREATER THAN MXAQRT(     0)"}},
      {defined + "0 2\nP1 A\nP1 B\n",
       {"", " *** ERROR: PARAMETER \"P1\" HAS ALREADY BEEN ACTIVATED THIS STRESS PERIOD",
        " -- STOP EXECUTION (SGWF2QRT7LS)"}},
      {defined + "0 1\nP1 C\n", {"", " The QRT file specifies undefined instance \"C\" for parameter P1"}},
      {defined + "0 1\nP9\n", {"  The QRT file specifies an undefined parameter:P9"}},
  };
  for (const auto& c : cases) {
    // The case before has stopped midway. Its input file is still open, and P1 may already stand
    // in the parameter table, so all three are reset before the next definition.
    sim::close_unit(in);
    sim::QRT_DEALLOCATE();
    sim::create_named_parameter_table();
    EXPECT_EQ(stops([&] { read(c.text); }), "stopped") << c.text;
    // The expected texts are the end of the listing. Trailing blanks are removed first, since the
    // listing may pad its lines.
    std::vector<std::string> l = listing();
    for (std::string& x : l) {
      while (!x.empty() && x.back() == ' ') x.pop_back();
    }
    ASSERT_GE(l.size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<std::ptrdiff_t>(c.lines.size()), l.end()), c.lines)
        << c.text;
  }
  // The recipients above MXRTCELLS stop naming it; a proportion out of range
  // passes without recipients.
  sim::close_unit(in);
  sim::QRT_DEALLOCATE();
  // The same 1.2 that stopped the first case passes here, because a count of 0 leaves the
  // proportion without use.
  EXPECT_EQ(stops([&] { read(header() + "2\n1 1 1 5.0 0 1.2\n1 1 2 5.0 0\n"); }), "");
  EXPECT_EQ(s.count, 2);
  sim::close_unit(in);
  sim::QRT_DEALLOCATE();
  sim::create_named_parameter_table();
  sim::named_parameter_table.PARAMETER_COUNT = 2;
  EXPECT_EQ(stops([&] {
              package("2 4 0 1 1 RETURNFLOW\nP1 QRT 2.0 1\n1 1 1 1.0 0\n0 1\nOTHER\n");
              sim::QRT_ALLOCATE_READ(in);
              // The foreign parameter is planted between the two reads: after the package has
              // defined P1, and before the period looks up OTHER and finds type DRT instead of
              // QRT.
              sim::named_parameter_table.slot(2).name = sim::parameter_name_10("OTHER");
              sim::named_parameter_table.slot(2).type = "DRT ";
              sim::named_parameter_table.PARAMETER_COUNT = 2;
              sim::QRT_READ_PERIOD(in);
            }),
            "stopped");
  EXPECT_TRUE(listed(" Parameter type conflict:"));
}

// Three recipients for one sink against a maximum of 2, with the array itself complete, so the
// count alone causes the stop.
TEST_F(qrt_test, recipients_beyond_mxrtcells_stop_naming_it) {
  EXPECT_EQ(stops([&] { read("2 2 0 0 0 RETURNFLOW\n1\n1 1 1 5.0 3 0.5\nINTERNAL 1 (FREE) -1\n1 2 3\n"); }), "stopped");
  EXPECT_NE(console_.str().find("3 RECIPIENT CELLS ARE MORE THAN MXRTCELLS (2)"), std::string::npos);
}

// A recipient count sizes the row's node array: it is held to MXRTCELLS
// before anything is sized by it (2000000000 nodes would take 8 GB).
TEST_F(qrt_test, a_huge_recipient_count_stops_before_it_sizes_anything) {
  // The message gives the running total over the sinks, 1 + 2000000000. The text holds no
  // recipient arrays at all, so the check must come while the rows are read, before any array is
  // asked for.
  EXPECT_EQ(stops([&] { read("2 2 0 0 0 RETURNFLOW\n2\n1 1 1 5.0 1 0.5\n1 1 2 5.0 2000000000 0.5\n"); }),
            "stopped");
  EXPECT_NE(console_.str().find("2000000001 RECIPIENT CELLS ARE MORE THAN MXRTCELLS (2)"), std::string::npos)
      << console_.str();
}

// A sink returns proportion x rate, split by area: 50 over areas 100 and 300 gives 12.5 and 37.5.
// The shares are worked out when the period is read, so a change of IBOUND shows in them after
// another read.
TEST_F(qrt_test, return_flows_are_shared_by_the_areas_of_active_recipients) {
  auto& c = sim::global_cell_arrays;
  c.AREA(4) = 100.0;
  c.AREA(6) = 300.0;
  const std::string text = header() + "2\n1 1 1 100.0 2 0.5\n1 3 3 -20.0 1 0.25\n"
                           "INTERNAL 1 (FREE) -1\n4 6\nINTERNAL 1 (FREE) -1\n2\n";
  read(text);
  // factor 0.5 / 400 in single precision, flow q x factor x area.
  const float factor = 0.5f / 400.0f;
  // The factor is single and the product double before the result is cut to single. The test
  // repeats these steps, because an exact comparison would fail with another order of rounding.
  EXPECT_EQ(s.recipient_flows[0], static_cast<float>(100.0 * factor * 100.0));
  EXPECT_EQ(s.recipient_flows[1], static_cast<float>(100.0 * factor * 300.0));
  EXPECT_NEAR(s.recipient_flows[0], 12.5, 1e-5);
  EXPECT_NEAR(s.recipient_flows[1], 37.5, 1e-5);
  EXPECT_EQ(s.recipient_flows[2], -5.0f);
  sim::QRT_FORMULATE();
  // A withdrawal is added to the right-hand side of its cell and a return is subtracted. The
  // second sink has a negative rate, so both signs turn: -20 at node 9 and +5 at node 2.
  EXPECT_EQ(rhs(1), 100.0);
  EXPECT_EQ(rhs(9), -20.0);
  EXPECT_NEAR(rhs(4), -12.5, 1e-5);
  EXPECT_EQ(rhs(2), 5.0);

  // The second recipient inactive at the period start: the first takes all.
  sim::close_unit(in);
  c.IBOUND(6) = 0;
  read(text);
  EXPECT_EQ(s.recipient_flows[0], 50.0f);
  EXPECT_EQ(s.recipient_flows[1], 0.0f);
  // All inactive: nothing returned, the sink still removes its rate; an
  // inactive sink removes nothing and the next row keeps its own recipient.
  sim::close_unit(in);
  c.IBOUND(4) = 0;
  c.IBOUND(9) = 0;
  read(text);
  EXPECT_EQ(s.recipient_flows[0], 0.0f);
  EXPECT_EQ(s.active_recipient_area[0], 0.0f);
  // Formulate adds to the equations, so the terms of the call above have to be cleared before
  // exact values can be expected again.
  clear_equations();
  sim::QRT_FORMULATE();
  EXPECT_EQ(rhs(1), 100.0);
  EXPECT_EQ(rhs(4), 0.0);
  EXPECT_EQ(rhs(2), 0.0);  // its sink is inactive
  // The share is still worked out for an inactive sink; it is formulate that leaves it out, as the
  // 0 at node 2 shows.
  EXPECT_EQ(s.recipient_flows[2], -5.0f);
}

// With thickness 500 the interval is capped at 1, so head 0.5 lies halfway and f1 = 3 x 0.25 - 2 x
// 0.125 = 0.5. With 50 it is about 0.5, and head 0.25 is halfway. Heads beyond either end are
// clamped to 0 or 1.
TEST_F(qrt_test, the_smooth_reduction_interval_is_one_percent_of_the_thickness_at_most_one) {
  const struct {
    double top, head;
  } cases[] = {{500.0, 0.5}, {50.0, 0.25}, {50.0, 0.0}, {50.0, 0.6}, {500.0, -1.0}};
  for (const auto& k : cases) {
    sim::global_cell_arrays.TOP(1) = k.top;
    // The long constant is 0.01 in single precision, widened to double. A plain 0.01 would miss
    // the exact comparisons below.
    const double d = std::min(0.009999999776482582 * k.top, 1.0);
    const double x = std::clamp(k.head / d, 0.0, 1.0);
    const sim::qrt_reduction r = sim::qrt_reduction_at(1, k.head);
    EXPECT_DOUBLE_EQ(r.f1, 3 * x * x - 2 * x * x * x) << k.top << " " << k.head;
    EXPECT_DOUBLE_EQ(r.step, 0.009999999776482582 * d);
  }
  EXPECT_LT(std::min(0.009999999776482582 * 50.0, 1.0), 0.5);
}

// At the cell bottom the reduced rate is 0, but its slope is not. The slope is taken over one
// step: f2 is about 0.000298 and the step about 0.001, which gives roughly -29.8 on the diagonal.
// The recipient still gets the full 0.5 x 100.
TEST_F(qrt_test, autoflowreduce_linearises_the_sink_but_not_the_returns) {
  read(header("AUTOFLOWREDUCE") + "1\n1 1 1 100.0 1 0.5\nINTERNAL 1 (FREE) -1\n2\n");
  sim::global_cell_arrays.HNEW(1) = 0.0;  // at the bottom: f1 0, f2 small
  sim::QRT_FORMULATE();
  const double d = 0.009999999776482582 * 10.0;
  const double x2 = 0.009999999776482582;  // (h - b + 0.01 d) / d
  const double slope = -100.0 * (3 * x2 * x2 - 2 * x2 * x2 * x2) / (0.009999999776482582 * d);
  EXPECT_DOUBLE_EQ(diagonal(1), slope);
  EXPECT_DOUBLE_EQ(rhs(1), 0.0);
  EXPECT_EQ(rhs(2), -50.0);
  clear_equations();
  sim::global_cell_arrays.HNEW(1) = 5.0;  // above bottom + d: the full rate
  sim::QRT_FORMULATE();
  EXPECT_EQ(diagonal(1), 0.0);
  EXPECT_EQ(rhs(1), 100.0);
  EXPECT_EQ(rhs(2), -50.0);
}

// Sink 1 takes 100 and returns 0.6 of it to three cells of equal area, 20 each; sink 2 takes 40
// and returns nothing. The last value of a row is the face code, 6 for the top and 5 for the
// bottom.
TEST_F(qrt_test, budget_rows_and_records_as_the_tracker_loads_them) {
  const std::string rows = "2\n1 1 1 100.0 3 0.6 6\n1 3 3 40.0 0 0 5\nINTERNAL 1 (FREE) -1\n2 3 4\n";
  // Compact records with the face codes: sink 1, its 3 recipients, sink 2.
  read("2 5 40 0 0 RETURNFLOW AUX IFACE\n" + rows);
  open_budget_file();
  sim::output_control.ICBCFL = 2;
  // The face codes are an auxiliary value, so they reach the compact records through this flag.
  sim::output_control.AUX_SAVE_FLAG = 1;
  sim::time_discretization.DELT = 2.0;
  sim::time_discretization.PERTIM = 2.0;
  sim::time_discretization.TOTIM = 2.0;
  sim::QRT_BUDGET(1, 1);
  EXPECT_EQ(budget_label(1), "    SINKS (QRT) ");
  // Rates in are the returns, 3 x 20 = 60, and rates out the sinks, 100 + 40 = 140. Entries 0 and
  // 1 are the volumes, the rates times the step length of 2.
  EXPECT_EQ(budget_row(1)[2], 60.0);
  EXPECT_EQ(budget_row(1)[3], 140.0);
  EXPECT_EQ(budget_row(1)[0], 120.0);
  EXPECT_EQ(budget_row(1)[1], 280.0);
  EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(1), -100.0);
  EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(3), 20.0);
  {
    const tracked_budget t = track_budget_file();
    ASSERT_NE(t.step, nullptr) << t.error;
    EXPECT_EQ(t.named(1, "SINKS (QRT)"), -100.0);
    // The sign follows the face: a withdrawal is positive through the top and, as for cell 9
    // below, negative through the bottom.
    EXPECT_EQ(t.cell(1).top_internal_flow, 100.0);  // face 6: the top
    for (int n : {2, 3, 4}) {
      EXPECT_EQ(t.named(n, "SINKS (QRT)"), 20.0) << n;
      EXPECT_EQ(t.tags(n, "TOP_FACE"), std::vector<std::string>{"SINKS (QRT)"}) << n;
    }
    EXPECT_EQ(t.cell(9).bottom_face_flow, -40.0);  // face 5: the bottom
    // Cell 5 is neither sink nor recipient, so a flow here would mean that a record had been put
    // in the wrong cell.
    EXPECT_EQ(t.named(5, "SINKS (QRT)"), 0.0);
  }
  // Full records: the same flows per cell, no face codes.
  sim::close_unit(in);
  read("2 5 40 0 0 RETURNFLOW AUX IFACE\n" + rows);
  open_budget_file();
  sim::output_control.ICBCFL = 1;
  sim::QRT_BUDGET(1, 1);
  {
    const tracked_budget t = track_budget_file(true);
    ASSERT_NE(t.step, nullptr) << t.error;
    EXPECT_EQ(t.named(1, "SINKS (QRT)"), -100.0);
    EXPECT_EQ(t.named(4, "SINKS (QRT)"), 20.0);
    EXPECT_EQ(t.named(9, "SINKS (QRT)"), -40.0);
  }
  // Printed flows: the sinks in active cells with their recipients.
  sim::close_unit(in);
  // With cell 9 inactive, sink 2 is left out of the printed flows and of the total, so the rate
  // out falls from 140 to 100.
  sim::global_cell_arrays.IBOUND(9) = 0;
  read("2 5 -1 0 0 RETURNFLOW\n2\n1 1 1 100.0 3 0.6\n1 3 3 40.0 0 0\nINTERNAL 1 (FREE) -1\n2 3 4\n");
  sim::QRT_BUDGET(3, 2);
  EXPECT_TRUE(listed("     SINKS (QRT)    PERIOD    2   STEP   3"));
  EXPECT_TRUE(listed(" SINK      1   LAYER   1   ROW     1   COL     1   RATE    -100.000"));
  EXPECT_TRUE(listed(" SINK      1 RETURN:  NODE          4   RATE     20.0000"));
  EXPECT_FALSE(listed(" SINK      2   LAYER   1   ROW     3   COL     3   RATE    -40.0000"));
  EXPECT_EQ(budget_row(3)[3], 100.0);  // the third budget of the test
}

TEST_F(qrt_test, node_form_rows_and_records) {
  // One layer of nine nodes: the node-form record reads as the layer's cells.
  make_grid(1, 1, 9, 1);
  read("2 5 40 0 0 RETURNFLOW AUX IFACE\n2\n1 100.0 2 0.6 5\n9 40.0 0 0 6\nINTERNAL 1 (FREE) -1\n2 3\n");
  // Row and column are 0 because a node-form row has neither. The other values keep the columns
  // they have in a structured grid.
  EXPECT_EQ(row(1), (std::vector<float>{1, 0, 0, 100.0f, 2, 0.6f, 5, 100.0f}));
  EXPECT_EQ(recipients(2), (std::vector<int>{2, 3}));
  open_budget_file();
  sim::output_control.ICBCFL = 2;
  sim::output_control.AUX_SAVE_FLAG = 1;
  sim::QRT_BUDGET(1, 1);
  const tracked_budget t = track_budget_file();
  ASSERT_NE(t.step, nullptr) << t.error;
  EXPECT_EQ(t.named(1, "SINKS (QRT)"), -100.0);
  EXPECT_EQ(t.cell(1).bottom_face_flow, -100.0);  // face 5
  // 0.6 of 100 over two recipients of area 1, in the single-precision steps.
  const double share = static_cast<float>(100.0 * static_cast<double>(0.6f / 2.0f) * 1.0);
  EXPECT_EQ(t.named(2, "SINKS (QRT)"), share);
  // A recipient gets the face code of its sink. Sink 1 has face 5, so its own flow is negative at
  // the bottom and the return to cell 3 is positive there.
  EXPECT_EQ(t.cell(3).bottom_face_flow, share);
  EXPECT_EQ(t.cell(9).top_internal_flow, 40.0);  // face 6
}

TEST_F(qrt_test, a_second_read_gives_the_same_state_and_release_works_after_a_stop) {
  const std::string text = header("AUX IFACE") + "1\n1 1 1 100.0 2 0.5 6\nINTERNAL 1 (FREE) -1\n2 3\n";
  read(text);
  // Copies, because `s` refers to the state that the second read overwrites. That read follows
  // without a release, so allocation itself must clear what the first one left.
  const std::vector<float> first_list = s.list.values;
  const std::vector<int> first_nodes = s.recipient_nodes;
  const std::vector<float> first_flows = s.recipient_flows;
  sim::close_unit(in);
  read(text);
  EXPECT_EQ(s.list.values, first_list);
  EXPECT_EQ(s.recipient_nodes, first_nodes);
  EXPECT_EQ(s.recipient_flows, first_flows);
  sim::close_unit(in);
  // This stop comes in the period, after allocation, and leaves the tables half filled. The two
  // releases below must cope with that.
  EXPECT_EQ(stops([&] { read(header() + "1\n1 1 1 5.0 2 1.2\n"); }), "stopped");
  EXPECT_EQ(sim::QRT_BUDGET_UNIT(), 0);  // the header's unit, kept through the stop
  sim::QRT_DEALLOCATE();
  sim::QRT_DEALLOCATE();
  EXPECT_TRUE(s.recipient_nodes.empty());
}

// No period is read: the budget unit has to be known after allocation alone, with its sign kept,
// and the release sets it back to 0.
TEST_F(qrt_test, loader_contract_budget_unit_and_release) {
  package("5 0 -33 0 0\n");
  sim::QRT_ALLOCATE_READ(in);
  EXPECT_EQ(sim::QRT_BUDGET_UNIT(), -33);
  EXPECT_EQ(sim::MXAQRT(), 5);
  sim::QRT_DEALLOCATE();
  sim::QRT_DEALLOCATE();
  EXPECT_TRUE(s.list.values.empty());
  EXPECT_EQ(sim::QRT_BUDGET_UNIT(), 0);
}

}  // namespace
