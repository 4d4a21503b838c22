// Drain return: rows with and without a recipient (layered and node form),
// OPEN/CLOSE with a scale factor, the recipient checks, formulate, the
// budget with its listing and its compact record as the tracker loads it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/boundaries/drt_package.h"
#include "simulator/boundaries/return_flow_lists_fixture.h"
#include "simulator/core/budget_table.h"
#include "simulator/utilities/single_precision.h"

namespace {

class drt_test : public boundary_grid_test {
 protected:
  void SetUp() override {
    boundary_grid_test::SetUp();
    make_grid(1, 3, 3);
    sim::global_options.FREE_FORMAT_FLAG = 1;
    sim::DRT_DEALLOCATE();
  }
  void TearDown() override {
    sim::DRT_DEALLOCATE();
    boundary_grid_test::TearDown();
  }
  const sim::return_flow_state& s = sim::drt_state;
  void read(const std::string& text) {
    package(text);
    sim::DRT_ALLOCATE_READ(in);
    sim::DRT_READ_PERIOD(in);
  }
  std::vector<float> row(int r) const {
    const auto v = s.list.row(r);
    return {v.begin(), v.end()};
  }
  // Three drains of elevation 10 and conductance 5: to node 9 with p 0.4, to
  // node 8 with p 0.5, and one without a recipient (its layer 0).
  static std::string three_drains(int budget_unit) {
    return "3 " + std::to_string(budget_unit) + " 0 0 RETURNFLOW AUX IFACE\n3\n"
           "1 1 1 10.0 5.0 1 3 3 0.4 6\n1 1 2 10.0 5.0 1 3 2 0.5 0\n1 1 3 10.0 5.0 0 7 7 0.9 0\n";
  }
};

// A maximum of 0 reads a period of no drains and refuses one that gives
// drains, like any other maximum.
TEST_F(drt_test, a_maximum_of_zero_refuses_the_drains_a_period_gives) {
  read("0 0 0 0\n0\n2\n1 1 1 10.0 5.0\n1 1 2 10.0 5.0\n");
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(stops([&] { sim::DRT_READ_PERIOD(in); }), "stopped");
  EXPECT_EQ(listing().back(), " THE NUMBER OF ACTIVE DRT DRAINS (     2) IS GREATER THAN MXADRT(     0)");
}

TEST_F(drt_test, rows_with_and_without_recipients) {
  read(three_drains(0));
  EXPECT_EQ(s.row_width, 1 + 4 + 7);
  EXPECT_EQ(row(1), (std::vector<float>{1, 1, 1, 10, 5, 9, 3, 3, 0.4f, 6, 0, 0}));
  EXPECT_EQ(row(3), (std::vector<float>{3, 1, 3, 10, 5, 0, 0, 0, 0, 0, 0, 0}));  // layer 0: none
  EXPECT_EQ(s.return_count, 2);
  EXPECT_TRUE(listed("           ----DRAIN CELL----  --RECIPIENT CELL--   RETURN"));
  EXPECT_TRUE(listed("      1      1      1      1      1      3      3  0.400000"));
  // A proportion of exactly 0 names no recipient either.
  sim::close_unit(in);
  read("2 0 0 0 RETURNFLOW\n1\n1 1 1 10.0 5.0 1 3 3 0.0\n");
  EXPECT_EQ(row(1), (std::vector<float>{1, 1, 1, 10, 5, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.return_count, 0);
  // Free form: a layer 0 without auxiliary values ends the row.
  sim::close_unit(in);
  read("2 0 0 0 RETURNFLOW\n1\n1 1 1 10.0 5.0 0\n");
  EXPECT_EQ(row(1)[5], 0.0f);
}

TEST_F(drt_test, node_form_and_fixed_fields) {
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  read("2 0 0 0 RETURNFLOW\n2\n4 10.0 5.0 9 0.25\n5 11.0 6.0 0\n");
  EXPECT_EQ(row(1), (std::vector<float>{4, 0, 0, 10, 5, 9, 0, 0, 0.25f, 0, 0}));
  EXPECT_EQ(row(2), (std::vector<float>{5, 0, 0, 11, 6, 0, 0, 0, 0, 0, 0}));
  sim::close_unit(in);
  sim::global_dimensions.UNSTRUCTURED_FLAG = 0;
  sim::global_options.FREE_FORMAT_FLAG = 0;
  // Fixed form: 4 fields of 10, options from column 41; nine fields a row,
  // auxiliary words from column 91.
  read("         2         0         0         0AUX A RETURNFLOW\n         1\n"
       "         1         2         3      10.0       5.0         1         1         1       0.5 8.0\n");
  EXPECT_EQ(row(1), (std::vector<float>{6, 2, 3, 10, 5, 1, 1, 1, 0.5f, 8, 0, 0}));
}

TEST_F(drt_test, open_close_scales_the_conductance) {
  write_file("rows.txt", "SFAC 2.0\n1 1 1 10.0 5.0\n");
  read("2 0 0 0\n1\nOPEN/CLOSE rows.txt\n");
  EXPECT_EQ(row(1), (std::vector<float>{1, 1, 1, 10, 10, 0, 0}));
  EXPECT_FALSE(sim::unit_is_open(sim::OPEN_CLOSE_UNIT));
  EXPECT_TRUE(listed(" (THE SCALE FACTOR WAS APPLIED TO FIELD 5)"));
}

// Rows an OPEN/CLOSE file holds beyond the period's count are no input: the
// file's closing warns of the first of them.
TEST_F(drt_test, rows_left_in_an_open_close_file_are_warned_of) {
  write_file("rows.txt", "1 1 1 10.0 5.0\n1 1 2 10.0 5.0\n");
  sim::set_unread_input_warnings(true);
  console_.str("");
  read("2 0 0 0\n1\nOPEN/CLOSE rows.txt\n");
  EXPECT_EQ(s.count, 1);
  const std::string console = console_.str();
  EXPECT_NE(console.find("WARNING: NO INPUT WAS TAKEN FROM LINE 2 OF FILE \""), std::string::npos) << console;
  EXPECT_NE(console.find("rows.txt\" (UNIT " + std::to_string(sim::OPEN_CLOSE_UNIT) + ") ON (\"1 1 2 10.0 5.0\")"),
            std::string::npos)
      << console;
  EXPECT_FALSE(sim::unit_is_open(sim::OPEN_CLOSE_UNIT));
}

TEST_F(drt_test, recipient_errors_are_all_reported_then_stop) {
  const struct {
    const char* rows;
    std::vector<std::string> lines;
  } cases[] = {
      {"1 1 1 10.0 5.0 1 0 3 0.4\n", {"  ERROR: Row number is outside of the grid"}},
      {"1 1 1 10.0 5.0 2 1 4 1.5\n",
       {"  ERROR: Layer number is outside of the grid", "  ERROR: Column number is outside of the grid",
        "  ERROR: Proportion must be between 0.0 and 1.0"}},
  };
  for (const auto& c : cases) {
    sim::close_unit(in);
    EXPECT_EQ(stops([&] { read(std::string("2 0 0 0 RETURNFLOW\n1\n") + c.rows); }), "stopped") << c.rows;
    std::vector<std::string> l = listing();
    for (std::string& x : l) {
      while (!x.empty() && x.back() == ' ') x.pop_back();
    }
    EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<std::ptrdiff_t>(c.lines.size()), l.end()), c.lines);
  }
}

TEST_F(drt_test, formulate_drains_above_the_elevation_and_returns_to_the_recipient) {
  read(three_drains(0));
  auto& c = sim::global_cell_arrays;
  c.HNEW(1) = 12.0;
  c.HNEW(2) = 10.0;  // at the elevation: off
  c.HNEW(3) = 12.0;
  sim::DRT_FORMULATE();
  EXPECT_EQ(diagonal(1), -5.0);
  EXPECT_EQ(rhs(1), -50.0);
  EXPECT_DOUBLE_EQ(rhs(9), -static_cast<double>(0.4f) * 2.0 * 5.0);
  EXPECT_EQ(diagonal(2), 0.0);
  EXPECT_EQ(rhs(8), 0.0);
  EXPECT_EQ(diagonal(3), -5.0);
  // An inactive recipient receives nothing; the drain still drains.
  clear_equations();
  c.IBOUND(9) = 0;
  sim::DRT_FORMULATE();
  EXPECT_EQ(rhs(9), 0.0);
  EXPECT_EQ(rhs(1), -50.0);
}

TEST_F(drt_test, budget_listing_and_the_compact_record) {
  read(three_drains(40));
  auto& c = sim::global_cell_arrays;
  c.HNEW(1) = 12.0;
  c.HNEW(2) = 9.0;
  c.HNEW(3) = 12.0;
  open_budget_file();
  sim::output_control.ICBCFL = 2;
  sim::output_control.AUX_SAVE_FLAG = 1;
  sim::DRT_BUDGET(1, 1);
  EXPECT_EQ(budget_label(1), "    DRAINS (DRT)");
  EXPECT_NEAR(budget_row(1)[2], 4.0, 1e-6);
  EXPECT_EQ(budget_row(1)[3], 20.0);
  EXPECT_EQ(row(1)[11], -10.0f);  // drain rate
  EXPECT_NEAR(row(1)[10], 4.0f, 1e-6);  // return flow
  EXPECT_NEAR(c.NODE_FLOW_BALANCE(9), 4.0, 1e-6);
  {
    // 5 entries: each drain, and a return entry after the two with recipients.
    const tracked_budget t = track_budget_file();
    ASSERT_NE(t.step, nullptr) << t.error;
    EXPECT_EQ(t.named(1, "DRAINS (DRT)"), -10.0);
    EXPECT_EQ(t.cell(1).top_internal_flow, 10.0);  // face 6
    EXPECT_NEAR(t.named(9, "DRAINS (DRT)"), 4.0, 1e-6);
    EXPECT_EQ(t.named(3, "DRAINS (DRT)"), -10.0);
    EXPECT_EQ(t.named(2, "DRAINS (DRT)"), 0.0);
  }
  sim::close_unit(in);
  read("3 -1 0 0 RETURNFLOW\n2\n1 1 1 10.0 5.0 1 3 3 0.4\n1 1 2 10.0 5.0 1 3 2 0.5\n");
  sim::output_control.ICBCFL = 1;
  sim::DRT_BUDGET(2, 3);
  EXPECT_TRUE(listed("     DRAINS (DRT)   PERIOD    3   STEP   2"));
  EXPECT_TRUE(listed(" DRAIN      1   LAYER   1   ROW     1   COL     1   RATE    -10.0000"));
  EXPECT_TRUE(listed(" DRAIN      1 RETURN:  NODE          9   RATE     4.00000"));
  EXPECT_TRUE(listed(" DRAIN      2   LAYER   1   ROW     1   COL     2   RATE     0.00000"));
  EXPECT_TRUE(listed(" DRAIN      2 RETURN:  NODE          8   RATE     0.00000"));
}

// The budget forms a running drain's elevation times its conductance in
// single precision, its equation in double: the rounding that product
// really makes joins the flow's round-off once for the drain and once more,
// by its proportion, for its return. 99.999 is held as 99.9990005493164...,
// whose product with 1E5, 9999900.0549316..., single precision holds as
// 9999900: 0.054931640625 per drain. 99.75 x 1E5 = 9975000 is held exactly
// and rounds nothing. A drain at or below its elevation rounds nothing, and
// a return to an inactive recipient adds no share.
TEST_F(drt_test, a_running_drain_adds_the_rounding_its_single_precision_product_makes) {
  read("4 0 0 0 RETURNFLOW\n4\n"
       "1 1 1 99.999 1E5 1 3 3 0.4\n1 1 2 99.999 1E5 1 3 2 0.5\n1 1 3 99.999 1E5 0 0 0 0.0\n"
       "1 2 1 99.75 1E5 1 3 1 0.5\n");
  auto& c = sim::global_cell_arrays;
  c.HNEW(1) = 100.5;  // running, 0.4 of its water returned to node 9
  c.HNEW(2) = 99.0;   // below its elevation: off
  c.HNEW(3) = 100.5;  // running, no recipient
  c.HNEW(4) = 100.5;  // running, its product held exactly
  sim::time_discretization.DELT = 2.0;
  sim::start_budget_round_off(0, 0);
  sim::DRT_BUDGET(1, 1);
  const double rounding = 0.054931640625;
  const double expected = (1.0 + sim::widen(0.4f)) * rounding + rounding;
  EXPECT_DOUBLE_EQ(sim::model_flow_resolution().rate, expected);
  EXPECT_DOUBLE_EQ(sim::model_flow_resolution().volume, 2.0 * expected);
  c.IBOUND(9) = 0;
  sim::start_budget_round_off(0, 0);
  sim::DRT_BUDGET(1, 1);
  EXPECT_DOUBLE_EQ(sim::model_flow_resolution().rate, 2.0 * rounding);
}

TEST_F(drt_test, node_form_records) {
  make_grid(1, 1, 9, 1);
  read("2 40 0 0 RETURNFLOW\n1\n4 10.0 5.0 9 0.4\n");
  sim::global_cell_arrays.HNEW(4) = 12.0;
  open_budget_file();
  sim::output_control.ICBCFL = 2;
  sim::DRT_BUDGET(1, 1);
  const tracked_budget t = track_budget_file();
  ASSERT_NE(t.step, nullptr) << t.error;
  EXPECT_EQ(t.named(4, "DRAINS (DRT)"), -10.0);
  EXPECT_NEAR(t.named(9, "DRAINS (DRT)"), 4.0, 1e-6);
}

TEST_F(drt_test, loader_contract_budget_unit_and_release) {
  package("5 77 0 0\n");
  sim::DRT_ALLOCATE_READ(in);
  EXPECT_EQ(sim::DRT_BUDGET_UNIT(), 77);
  sim::DRT_DEALLOCATE();
  sim::DRT_DEALLOCATE();
  EXPECT_EQ(sim::DRT_BUDGET_UNIT(), 0);
}

}  // namespace
