// Recharge: the seepage smoothing, the column walks, the receiving nodes of
// the three options over inactive and fixed-head cells, seepage faces,
// reuse, recharge zones with their time series, and the input errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/stop.h"

TEST(recharge_seepage, smoothing_by_hand) {
  struct seepage_case {
    double d;
    double s;
    double tolerance;
  };
  // e = 0.001 in single precision, K = 10000: S = -K d^2 / (2e) below e,
  // -K (d - e/2) above.
  const std::vector<seepage_case> cases = {
      {-1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0005, -1.25, 1e-6}, {0.001, -5.0, 1e-6}, {0.002, -15.0, 1e-5}};
  for (const seepage_case& c : cases) {
    double result = 0.0;
    sim::RCH_SEEPAGE_SMOOTHING(5.0, 2.0, 5.0 + c.d, result);
    EXPECT_NEAR(result, 2.0 + c.s, c.tolerance) << c.d;
  }
  double at = 0.0, below = 0.0;
  const double e = static_cast<double>(0.001f);
  sim::RCH_SEEPAGE_SMOOTHING(0.0, 0.0, e, at);
  sim::RCH_SEEPAGE_SMOOTHING(0.0, 0.0, std::nextafter(e, 0.0), below);
  EXPECT_NEAR(at, below, 1e-9) << "both branches meet at e";
  EXPECT_NEAR(at, -10000.0 * e / 2.0, 1e-9);
}

class recharge_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    grid(3, 1, 4);  // columns 1..4; nodes 1..4, 5..8, 9..12
    sim::global_cell_arrays.AREA.fill(4.0);
    auto& ibound = sim::global_cell_arrays.IBOUND;
    // Column 1 active; column 2 inactive on top; column 3 inactive over a
    // fixed head; column 4 inactive throughout.
    ibound(2) = 0;
    ibound(3) = 0;
    ibound(7) = -1;
    ibound(4) = 0;
    ibound(8) = 0;
    ibound(12) = 0;
  }
  void read(const std::string& text, int kper = 1, int rts_unit = 0) {
    int unit = open_package(text);
    sim::RCH_ALLOCATE_READ(unit, 0);
    sim::GWF2RCH8U1RPLL(unit, rts_unit, kper);
  }
  // The stop message of `text` read as header and first period.
  std::string stop_of(const std::string& text) {
    try {
      read(text);
    } catch (const sim::simulator_stop& stop) {
      const std::vector<std::string> all = lines_from();
      return all.empty() ? std::string(stop.what()) : all.back();
    }
    return "no stop";
  }
};

TEST_F(recharge_test, column_walks_end_on_the_first_node_that_is_not_inactive) {
  for (int ivsd : {-1, 0}) {
    SCOPED_TRACE(ivsd);
    sim::global_dimensions.IVSD = ivsd;
    const std::vector<std::pair<int, int>> walks = {{1, 1}, {2, 6}, {3, 7}, {4, 12}, {6, 6}};
    for (auto [from, to] : walks) {
      int node = from;
      sim::NEXT_ACTIVE_NODE_BELOW(node);
      EXPECT_EQ(node, to) << from;
    }
  }
}

// Option 3: column 1 to node 1, column 2 to node 6, columns 3 (fixed head
// below) and 4 (all inactive) nothing; rates x area 4.
TEST_F(recharge_test, option_3_delivers_to_the_highest_active_node) {
  for (int ivsd : {-1, 0}) {
    SCOPED_TRACE(ivsd);
    release_packages();
    sim::close_unit(in);
    clear_equations();
    sim::global_dimensions.IVSD = ivsd;
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    read("3 0\n1\nCONSTANT 0.5\n");
    sim::RCH_FORMULATE();
    for (int n = 1; n <= 12; ++n) EXPECT_EQ(rhs(n), n == 1 || n == 6 ? -2.0 : 0.0) << n;
    sim::global_cell_arrays.NODE_FLOW_BALANCE.fill(0.0);
    sim::RCH_BUDGET(1, 1, 0);
    EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(6), 2.0f);
    EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(6), 2.0);
    EXPECT_EQ(sim::budget_accumulators.BUDGET_LABELS[0], "        RECHARGE");
    EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][2], 4.0);
  }
}

// Option 1 always the top node (nothing where it is not active); option 2
// the node of the layer given per column.
TEST_F(recharge_test, options_1_and_2_choose_their_nodes) {
  read("1 0\n1\nCONSTANT 0.5\n");
  sim::RCH_FORMULATE();
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(rhs(n), n == 1 ? -2.0 : 0.0) << n;
  }
  release_packages();
  sim::close_unit(in);
  clear_equations();
  read("2 0\n1 1\nCONSTANT 0.5\nINTERNAL 1 (FREE) 0\n3 3 1 2\n");
  EXPECT_EQ(sim::rch_state.IRCH, (std::vector<int>{9, 10, 3, 8}));
  sim::RCH_FORMULATE();
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(rhs(n), n == 9 || n == 10 ? -2.0 : 0.0) << n;
}

// Seepage face: above SELEV the rejected recharge and seepage leave; a
// period without INSELEV switches it off and reuses SELEV.
TEST_F(recharge_test, seepage_face_and_its_switch) {
  int unit = open_package(
      "1 0 SEEPELEV\n"
      "1 INSELEV 1\nCONSTANT 0.5\nCONSTANT 5.0\n"
      "-1\n");
  sim::RCH_ALLOCATE_READ(unit, 0);
  sim::GWF2RCH8U1RPLL(unit, 0, 1);
  heads(5.002);
  sim::RCH_FORMULATE();
  // Q(h) = 2 - 10000 (h - 5 - e/2); the numerical slope is -10000.
  EXPECT_NEAR(diagonal(1), -10000.0, 1e-3);
  const double q0 = 2.0 - 10000.0 * (5.002 - 5.0 - static_cast<double>(0.001f) / 2.0);
  EXPECT_NEAR(rhs(1), -q0 + 5.002 * diagonal(1), 1e-6);
  sim::RCH_BUDGET(1, 1, 0);
  EXPECT_NEAR(sim::budget_accumulators.BUDGET_TERMS[0][3], -q0, 1e-5);
  const std::size_t mark = listing().size();
  sim::GWF2RCH8U1RPLL(unit, 0, 2);
  const auto tail = lines_from(mark);
  EXPECT_NE(std::find(tail.begin(), tail.end(), " REUSING RECH FROM LAST STRESS PERIOD"), tail.end());
  EXPECT_NE(std::find(tail.begin(), tail.end(), " REUSING SELEV FROM LAST STRESS PERIOD"), tail.end());
  EXPECT_EQ(sim::rch_state.RECH[0], 2.0f) << "a reused rate is not multiplied by the area again";
  clear_equations();
  sim::RCH_FORMULATE();
  EXPECT_EQ(diagonal(1), 0.0);
  EXPECT_EQ(rhs(1), -2.0);
}

// Zones: the period's rate plus zone rate x factor x area; zone 0 and a
// zone above mxznrch keep the period's rate.
TEST_F(recharge_test, zone_rates_from_the_time_series) {
  sim::ats_controls.ATS_FLAG = 1;
  write_file("rts.txt", "0.0 10.0 2.0 0.1 0.2\n");
  sim::open_unit(40, path("rts.txt"), sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  sim::global_cell_arrays.IBOUND.fill(1);
  read("1 0 RTS 2\n1 INRCHZONES 2\nCONSTANT 0.5\nINTERNAL 1 (FREE) 0\n1 2 0 3\n", 1, 40);
  const auto& r = sim::rch_state;
  EXPECT_EQ(r.RTS_NEXT_TIME, 10.0);
  EXPECT_EQ(r.RTS_FACTOR, 2.0);
  EXPECT_EQ(r.RECH_BASE[0], 2.0f);
  EXPECT_EQ(r.RECH[0], static_cast<float>(2.0 + static_cast<double>(0.1f) * 2.0 * 4.0));
  EXPECT_EQ(r.RECH[1], static_cast<float>(2.0 + static_cast<double>(0.2f) * 2.0 * 4.0));
  EXPECT_EQ(r.RECH[2], 2.0f);
  EXPECT_EQ(r.RECH[3], 2.0f);
}

TEST_F(recharge_test, input_errors_stop) {
  struct error_case {
    std::string what;
    std::string text;
    std::string last_line;  // "" when only the stop text is checked
    bool unstructured = false;
  };
  const std::vector<error_case> cases = {
      {"option code", "4 0\n1\nCONSTANT 1.0\n",
       " ILLEGAL RECHARGE OPTION CODE (NRCHOP =     4) -- SIMULATION ABORTING"},
      {"time series without adaptive stepping", "1 0 RTS 2\n",
       " TRANSIENT RECHARGE NEEDS ADAPTIVE TIME-STEPPING.STOPPING"},
      {"layer outside the grid", "2 0\n1 1\nCONSTANT 1.0\nINTERNAL 1 (FREE) 0\n1 4 1 1\n",
       "", false},
      {"INSELEV without SEEPELEV", "1 0\n1 INSELEV 1\nCONSTANT 1.0\n", "", false},
      {"node above NODES", "2 0\n4\n2 2\nCONSTANT 1.0\nINTERNAL 1 (FREE) 0\n1 13\n",
       " INDEX NODE NO.        13, LARGER THAN TOTAL GWF NODES (        12), STOPPING", true},
      {"node below 1", "2 0\n4\n2 2\nCONSTANT 1.0\nINTERNAL 1 (FREE) 0\n1 0\n", "", true},
      {"more entries than declared", "2 0\n2\n1 3\nCONSTANT 1.0\n", "", true},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    release_packages();
    sim::close_unit(in);
    sim::global_dimensions.UNSTRUCTURED_FLAG = c.unstructured ? 1 : 0;
    const std::string last = stop_of(c.text);
    EXPECT_NE(last, "no stop");
    if (!c.last_line.empty()) {
      EXPECT_EQ(last, c.last_line);
    }
  }
  sim::global_dimensions.UNSTRUCTURED_FLAG = 0;
  release_packages();
  sim::close_unit(in);
  const std::size_t mark = listing().size();
  EXPECT_NE(stop_of("2 0\n1 1\nCONSTANT 1.0\nINTERNAL 1 (FREE) 0\n1 4 1 1\n"), "no stop");
  const auto tail = lines_from(mark);
  EXPECT_NE(std::find(tail.begin(), tail.end(), " INVALID LAYER NUMBER IN IRCH FOR COLUMN   2  ROW   1  :   4"),
            tail.end());
}

// More zones than in period 1, RTS without its file, and a first period
// without zones (the series file is read with the first zones) stop.
TEST_F(recharge_test, zone_input_errors_stop) {
  sim::ats_controls.ATS_FLAG = 1;
  write_file("rts.txt", "0.0 10.0 1.0 0.1\n");
  sim::open_unit(40, path("rts.txt"), sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  int unit = open_package("1 0 RTS 1\n1 INRCHZONES 1\nCONSTANT 1.0\nCONSTANT 1\n-1 INRCHZONES 2\nCONSTANT 1\n");
  sim::RCH_ALLOCATE_READ(unit, 0);
  sim::GWF2RCH8U1RPLL(unit, 40, 1);
  EXPECT_THROW(sim::GWF2RCH8U1RPLL(unit, 40, 2), sim::simulator_stop);
  release_packages();
  sim::close_unit(in);
  unit = open_package("1 0 RTS 1\n1 INRCHZONES 1\nCONSTANT 1.0\nCONSTANT 1\n");
  sim::RCH_ALLOCATE_READ(unit, 0);
  EXPECT_THROW(sim::GWF2RCH8U1RPLL(unit, 0, 1), sim::simulator_stop);
  release_packages();
  sim::close_unit(in);
  EXPECT_EQ(stop_of("1 0 RTS 1\n1\nCONSTANT 1.0\n"),
            " RCH INPUT (FILE " + path("package11.txt") + "), STRESS PERIOD 1: THE INRCHZONES FLAG 0 ASKS TO REUSE "
            "THE RECHARGE ZONES (iznrch) FROM THE LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET");
  sim::ats_controls.ATS_FLAG = 0;
}

// A first period whose flag reuses an array no period has read stops at that
// period's line (the second of the file), before any array is read; the
// seepage elevations, 1.0E20 until read, may be reused first, and a second
// period may reuse what the first gave.
TEST_F(recharge_test, a_first_period_reusing_what_no_period_gave_stops_at_its_line) {
  sim::bct_transport.MCOMP = 1;
  const struct {
    std::string header, period, flag;
    bool unstructured = false;  // option 2 then reads its capacity first
  } cases[] = {
      {"1 0", "-1", "RECH FLAG -1 ASKS TO REUSE RECH "},
      {"2 0", "1 -1", "IRCH FLAG -1 ASKS TO REUSE IRCH "},
      {"3 0 CONC\n1", "1", "INCONC FLAG 0 ASKS TO REUSE THE RECHARGE CONCENTRATIONS "},
      // The IRCH flag gives an unstructured grid's count: none is given yet.
      {"2 0\n4", "1 -1", "IRCH FLAG -1 ASKS TO REUSE IRCH ", true},
      {"2 0\n4", "-1 -1", "RECH FLAG -1 ASKS TO REUSE RECH ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + " / " + c.period);
    sim::global_dimensions.UNSTRUCTURED_FLAG = c.unstructured ? 1 : 0;
    release_packages();
    sim::close_unit(in);
    console_.str("");
    const std::string last = stop_of(c.header + "\n" + c.period + "\nCONSTANT 1.0\n");
    EXPECT_NE(last.find("RCH INPUT (FILE " + path("package11.txt") + "), STRESS PERIOD 1: THE " + c.flag +
                        "FROM THE LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET"),
              std::string::npos)
        << last;
    const std::size_t line_number = c.header.find('\n') == std::string::npos ? 2 : 3;
    EXPECT_NE(console_.str().find("LAST READ: LINE " + std::to_string(line_number) + " OF FILE"), std::string::npos)
        << console_.str();
  }
  sim::global_dimensions.UNSTRUCTURED_FLAG = 0;
  release_packages();
  sim::close_unit(in);
  sim::global_cell_arrays.IBOUND.fill(1);
  int unit = open_package("2 0 SEEPELEV CONC\n1\n1 1 INCONC\nCONSTANT 2.0\nCONSTANT 1\nCONSTANT 3.0\n-1 -1\n");
  sim::RCH_ALLOCATE_READ(unit, 0);
  sim::GWF2RCH8U1RPLL(unit, 0, 1);
  EXPECT_EQ(sim::rch_state.SELEV[0], 1.0e20f);
  EXPECT_EQ(sim::rch_state.RECH_CONCENTRATION[0], 3.0f);
  sim::GWF2RCH8U1RPLL(unit, 0, 2);
  EXPECT_EQ(sim::rch_state.RECH[0], 8.0f);  // 2 x area 4, not scaled again
  EXPECT_EQ(sim::rch_state.IRCH[0], 1);
  const std::vector<std::string> lines = lines_from();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " REUSING CONCENTRATION FROM LAST STRESS PERIOD"), lines.end());
  sim::bct_transport = sim::bct_transport_record{};
}

// A rate whose product with its cell's area single precision cannot hold
// (4e38 here) stops only for a column that can deliver it: its cell active
// or able to wet, or, with option 3, a cell below it that is (a fixed head
// between takes nothing and ends the walk).
TEST_F(recharge_test, a_rate_too_large_for_its_cell_stops_where_the_column_can_deliver_it) {
  const struct {
    int option, cell;
    bool can_wet, stops;
  } cases[] = {
      {1, 1, false, true},   // column 1, active
      {1, 2, false, false},  // column 2: its top cell inactive
      {3, 2, false, true},   // ... and option 3 delivers to node 6 below
      {3, 3, false, false},  // column 3: a fixed head under its inactive top cell
      {3, 4, false, false},  // column 4, inactive throughout
      {1, 4, true, true},    // ... but its top cell can wet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("option " + std::to_string(c.option) + ", cell " + std::to_string(c.cell));
    std::vector<unsigned char> can_wet(12, 0);
    can_wet[static_cast<std::size_t>(c.cell - 1)] = c.can_wet ? 1 : 0;
    sim::set_rewettable_nodes(can_wet);
    float rate = 1.0e38f;
    bool stopped = false;
    try {
      sim::scale_rate_by_area("RCH", "RECH", rate, c.cell, c.cell, c.option, {});
    } catch (const sim::simulator_stop& stop) {
      stopped = true;
      EXPECT_NE(std::string(stop.what()).find("RCH INPUT: RECH OF ENTRY " + std::to_string(c.cell)), std::string::npos)
          << stop.what();
    }
    EXPECT_EQ(stopped, c.stops);
    if (!stopped) {
      EXPECT_TRUE(std::isinf(rate));
    }
  }
  sim::forget_rewettable_nodes();
}

// Loader contract: the budget unit after allocate-and-read, a release that
// works alone and twice; a transport unit adds the per-column transport
// flows.
TEST_F(recharge_test, loader_contract_and_transport_unit) {
  int unit = open_package("3 47\n");
  sim::RCH_ALLOCATE_READ(unit, 0);
  EXPECT_EQ(sim::rch_state.RCH_BUDGET_UNIT, 47);
  EXPECT_EQ(sim::rch_state.RCH_COLUMN_CAPACITY, 4);
  sim::RCH_DEALLOCATE();
  sim::RCH_DEALLOCATE();
  sim::close_unit(in);
  unit = open_package("3 47\n");
  sim::RCH_ALLOCATE_READ(unit, 5);
  EXPECT_EQ(sim::rch_state.RCH_BUDGET_UNIT, 47);
  EXPECT_EQ(sim::rch_state.RECH_TRANSPORT_FLOW.size(), 4u);
}

// Array parameters: the period's RECH is the sum of the named parameters;
// a parameter of another type, and a period naming none, stop.
TEST_F(recharge_test, recharge_from_parameters) {
  sim::global_cell_arrays.IBOUND.fill(1);
  read("PARAMETER 1\n1 0\nR1 RCH 0.5 1\nNONE ALL\n1\nR1\n");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(sim::rch_state.RECH[static_cast<std::size_t>(k)], 2.0f) << k;
  release_packages();
  sim::close_unit(in);
  EXPECT_EQ(stop_of("PARAMETER 1\n1 0\nR3 EVT 0.5 1\nNONE ALL\n1\nR3\n"), " Parameter type must be RCH");
  release_packages();
  sim::close_unit(in);
  EXPECT_EQ(stop_of("PARAMETER 1\n1 0\nR2 RCH 0.5 1\nNONE ALL\n0\n"),
            "  must be specified each stress period -- STOP EXECUTION (GWF2RCH8U1RPLL)");
}

// The column budget serves recharge (flows split by sign into in and out)
// and evapotranspiration (every flow counted as out): one flow in, one out,
// and a column whose flow does not act.
TEST_F(boundary_test, column_budget_counts_by_sign_or_all_as_out) {
  grid(1, 1, 3);
  std::vector<int> nodes = {1, 2, 3}, work_nodes(3), work_layers(3);
  const sim::et_columns columns{1, 3, 3, &nodes};
  const auto flow = [](int k, int, double, bool& acts) {
    acts = k != 3;
    return k == 1 ? 2.0 : k == 2 ? -3.0 : 5.0;
  };
  struct budget_case {
    bool outflow_only;
    double in, out;
  };
  for (const budget_case& c : {budget_case{false, 2.0, 3.0}, budget_case{true, 0.0, 1.0}}) {
    SCOPED_TRACE(c.outflow_only);
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::global_cell_arrays.NODE_FLOW_BALANCE.fill(0.0);
    sim::global_cell_arrays.WORK_BUFFER(3) = 7.0f;  // cleared by the budget
    sim::column_budget(columns, 0, "        RECHARGE", 1, 1, flow, c.outflow_only, work_nodes, work_layers);
    EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][2], c.in);
    EXPECT_EQ(sim::budget_accumulators.BUDGET_TERMS[0][3], c.out);
    EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(1), 2.0f);
    EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(2), -3.0f);
    EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(3), 0.0f);
    EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(2), -3.0);
    EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(3), 0.0);
    EXPECT_EQ(work_nodes, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(work_layers, (std::vector<int>{1, 1, 1}));
  }
}
