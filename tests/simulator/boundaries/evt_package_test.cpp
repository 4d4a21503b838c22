// Evapotranspiration and its segmented twin: the linear rate against hand
// values, the segment walk, the options' receiving nodes, the period input
// and its errors, the time-series zones, and the budget records as the
// tracker loads them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/return_flow_lists_fixture.h"

namespace {

class evt_test : public boundary_grid_test {
 protected:
  void SetUp() override {
    boundary_grid_test::SetUp();
    make_grid(1, 1, 4);
    sim::EVT_DEALLOCATE(0);
    sim::ETS_DEALLOCATE(0);
  }
  void TearDown() override {
    sim::EVT_DEALLOCATE(0);
    sim::ETS_DEALLOCATE(0);
    boundary_grid_test::TearDown();
  }
  void read_evt(const std::string& text, int series_unit = 0) {
    package(text);
    sim::EVT_ALLOCATE_READ(in, 0);
    sim::GWF2EVT8U1RPSS(in, series_unit, 1);
  }
  void read_ets(const std::string& text) {
    package(text);
    sim::GWF2ETS8U1AR(in, 0);
    sim::GWF2ETS7RPSS(in, 1);
  }
  // Surface 10, maximum rate 2, extinction depth 4 (the last column 0).
  static constexpr const char* arrays = "CONSTANT 10\nCONSTANT 2\nINTERNAL 1 (FREE) -1\n4 4 4 0\n";
  void set_heads() {
    auto& h = sim::global_cell_arrays.HNEW;
    h(1) = 10.0;
    h(2) = 8.0;
    h(3) = 6.0;
    h(4) = 9.0;
  }
};

TEST_F(evt_test, linear_rates_from_the_surface_to_the_extinction_depth) {
  read_evt(std::string("1 0\n0 0 0\n") + arrays);
  set_heads();
  sim::EVT_FORMULATE();
  EXPECT_EQ(rhs(1), 2.0);  // at the surface: the full rate
  EXPECT_EQ(diagonal(1), 0.0);
  EXPECT_EQ(rhs(2), -3.0);  // R - S R / X
  EXPECT_EQ(diagonal(2), -0.5);
  EXPECT_EQ(rhs(3), 0.0);  // one extinction depth below: none
  EXPECT_EQ(rhs(4), 0.0);  // depth 0: no division, no ET
  EXPECT_EQ(diagonal(4), 0.0);
  sim::EVT_BUDGET(1, 1, 0);
  EXPECT_EQ(budget_label(1), "              ET");
  EXPECT_EQ(budget_row(1)[2], 0.0);
  EXPECT_EQ(budget_row(1)[3], 3.0);  // 2 + 1
  EXPECT_EQ(sim::global_cell_arrays.WORK_BUFFER(2), -1.0f);
  EXPECT_EQ(sim::global_cell_arrays.NODE_FLOW_BALANCE(1), -2.0);
}

TEST_F(evt_test, one_segment_gives_the_linear_rates_and_segments_walk_the_end_points) {
  read_ets(std::string("1 0 0 1\n0 0 0\n") + arrays);
  set_heads();
  sim::ETS_FORMULATE();
  EXPECT_EQ(rhs(1), 2.0);
  EXPECT_EQ(rhs(2), -3.0);
  EXPECT_EQ(diagonal(2), -0.5);
  EXPECT_EQ(rhs(3), 0.0);
  EXPECT_EQ(rhs(4), 0.0);
  sim::close_unit(in);
  // Two segments through (0.5, 0.25), extinction depth 4, rate R = 2.
  read_ets("1 0 0 2\n0 0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\nCONSTANT 0.5\nCONSTANT 0.25\n");
  const struct {
    double depth, proportion;
  } cases[] = {{0.0, 1.0}, {1.0, 0.625}, {2.0, 0.25}, {3.0, 0.125}, {4.0, 0.0}, {5.0, 0.0}};
  for (const auto& c : cases) {
    const sim::ets_rate r = sim::ets_rate_at(sim::ets_state, 1, 10.0 - c.depth);
    const double rate = r.acts ? (r.full ? r.e : r.rate(10.0 - c.depth)) : 0.0;
    EXPECT_DOUBLE_EQ(rate, 2.0 * c.proportion) << c.depth;
  }
  EXPECT_TRUE(listed("     2 SEGMENTS DEFINE EVAPOTRANSPIRATION RATE FUNCTION"));
  EXPECT_TRUE(listed("  PXDP AND PETM ARRAYS FOR INTERSECTION    1 OF HEAD/ET RELATION:"));
}

TEST_F(evt_test, depth_proportions_that_do_not_increase) {
  // Three segments: (0.5, 0.5) then (0.25, 0.25): depth 1.5 (below 0.5 x 4)
  // closes on the first intersection; depth 3 walks past both to the end.
  read_ets("1 0 0 3\n0 0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\nCONSTANT 0.5\nCONSTANT 0.5\n"
           "CONSTANT 0.25\nCONSTANT 0.25\n");
  EXPECT_DOUBLE_EQ(sim::ets_rate_at(sim::ets_state, 1, 8.5).rate(8.5), 2.0 * (1.0 - 0.5 * 1.5 / 2.0));
  // From (0.25, 0.25) to (1, 0): 0.25 - 0.25 x (3 - 1) / 3.
  EXPECT_NEAR(sim::ets_rate_at(sim::ets_state, 1, 7.0).rate(7.0), 2.0 * (0.25 - 0.25 * 2.0 / 3.0), 1e-6);
}

TEST_F(evt_test, option_three_walks_down_inactive_columns) {
  make_grid(2, 1, 2);
  auto& c = sim::global_cell_arrays;
  c.IBOUND(1) = 0;
  c.IBOUND(3) = 0;  // column 1 wholly inactive
  c.IBOUND(2) = 0;  // column 2: the node below takes the ET
  c.HNEW.fill(20.0);
  read_evt("3 0\n0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\n");
  sim::EVT_FORMULATE();
  EXPECT_EQ(rhs(1), 0.0);
  EXPECT_EQ(rhs(3), 0.0);
  EXPECT_EQ(rhs(4), 2.0);
  clear_equations();
  c.IBOUND(2) = -1;  // a fixed head stops the walk and takes nothing
  sim::EVT_FORMULATE();
  EXPECT_EQ(rhs(2), 0.0);
  EXPECT_EQ(rhs(4), 0.0);
}

TEST_F(evt_test, option_two_nodes_and_the_period_record_sizes) {
  make_grid(2, 1, 2);
  sim::global_cell_arrays.HNEW.fill(20.0);
  read_ets("2 0 0 2\n0 0 0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n2 1\n"
           "CONSTANT 0.5\nCONSTANT 0.5\n-1 -1 -1 -1 -1\n");
  EXPECT_EQ(sim::ets_state.IETS, (std::vector<int>{3, 2}));
  sim::ETS_FORMULATE();
  EXPECT_EQ(rhs(3), 2.0);
  EXPECT_EQ(rhs(2), 2.0);
  // Reuse flags (five integers with option 2 and two segments): every
  // array of the last period stays.
  sim::GWF2ETS7RPSS(in, 2);
  EXPECT_EQ(sim::ets_state.IETS, (std::vector<int>{3, 2}));
  EXPECT_EQ(sim::ets_state.ETSR, (std::vector<float>{2.0f, 2.0f}));
  EXPECT_TRUE(listed(" REUSING PXDP AND PETM FROM LAST STRESS PERIOD"));
  EXPECT_TRUE(listed(" REUSING IETS FROM LAST STRESS PERIOD"));
}

TEST_F(evt_test, input_errors) {
  make_grid(2, 1, 2);
  const struct {
    std::string text;
    bool ets;
    std::string line;
  } cases[] = {
      {"4 0\n", false, " ILLEGAL ET OPTION CODE (NEVTOP =     4) -- SIMULATION ABORTING"},
      {"2 0\n0 0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n1 3\n", false,
       " INVALID LAYER NUMBER IN IEVT FOR COLUMN   2  ROW   1  :   3"},
      {"PARAMETER 1\n1 0\nE1 EVT 1.0 1\nNONE ALL\n0 0 0\nCONSTANT 10\n", false,
       "  must be specified each stress period -- STOP EXECUTION (GWF2EVT8U1RPSS)"},
      {"1 0 ETS 2\n", false, " ET TIME-SERIES NEEDS ADAPTIVE TIME-STEPPING.STOPPING"},
      {"4 0 0 1\n", true, " ILLEGAL ET OPTION CODE. SIMULATION ABORTING"},
      {"1 0 0 0\n", true, "  LEAST ONE SEGMENT -- STOP EXECUTION (GWF2ETS8U1AR)"},
      {"2 0 0 1\n0 0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n0 1\n", true,
       " INVALID LAYER NUMBER IN IETS FOR COLUMN   1  ROW   1  :   0"},
  };
  for (const auto& c : cases) {
    sim::close_unit(in);
    EXPECT_EQ(stops([&] { c.ets ? read_ets(c.text) : read_evt(c.text); }), "stopped") << c.text;
    std::vector<std::string> l = listing();
    std::string last = l.empty() ? "" : l.back();
    while (!last.empty() && last.back() == ' ') last.pop_back();
    EXPECT_EQ(last, c.line) << c.text;
  }
}

TEST_F(evt_test, unstructured_option_two_counts_and_nodes_are_checked) {
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  EXPECT_EQ(stops([&] { read_evt("2 0\n2\n0 0 0 3\n"); }), "stopped");
  EXPECT_NE(console_.str().find("3 ENTRIES EXCEED THE 2 DECLARED"), std::string::npos);
  sim::close_unit(in);
  EXPECT_EQ(stops([&] {
              read_evt("2 0\n2\n0 0 0 2\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n4 0\n");
            }),
            "stopped");
  EXPECT_NE(console_.str().find("NAMES NODE 0, BELOW 1"), std::string::npos);
  sim::close_unit(in);
  read_evt("2 0\n3\n0 0 0 2\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n4 1\n"
           "-1 -1 -1 3\nINTERNAL 1 (FREE) -1\n4 1 2\n");
  EXPECT_EQ(sim::evt_state.IEVT, (std::vector<int>{4, 1, 0}));
  EXPECT_EQ(sim::evt_state.EVT_COLUMN_COUNT, 2);
  // A later period of more entries cannot reuse arrays read for fewer: the
  // third entry's surface was never given.
  EXPECT_EQ(stops([&] { sim::GWF2EVT8U1RPSS(in, 0, 2); }), "stopped");
  EXPECT_TRUE(listed(" EVT INPUT (FILE " + path("package11.txt") +
                     "), STRESS PERIOD 2: THE SURF FLAG -1 ASKS TO REUSE SURF FROM THE LAST STRESS PERIOD, BUT IT WAS "
                     "GIVEN FOR 2 ENTRIES, FEWER THAN THE 3 OF THIS PERIOD"));
}

// Entries of an unstructured grid's option 2 each name a node, and two may
// name the same one: six entries on the grid's four nodes read, and a node
// named twice takes both entries' rates (heads above the surface: the full
// rate 2 each).
TEST_F(evt_test, more_entries_than_nodes_each_act_on_the_node_they_name) {
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::global_cell_arrays.HNEW.fill(20.0);
  const std::string period = "CONSTANT 10\nCONSTANT 2\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n1 2 3 4 4 1\n";
  for (const bool segments : {false, true}) {
    SCOPED_TRACE(segments ? "ETS" : "EVT");
    sim::close_unit(in);
    clear_equations();
    if (segments) {
      read_ets("2 0 0 1\n6\n0 0 0 6\n" + period);
      EXPECT_EQ(sim::ets_state.IETS, (std::vector<int>{1, 2, 3, 4, 4, 1}));
      sim::ETS_FORMULATE();
    } else {
      read_evt("2 0\n6\n0 0 0 6\n" + period);
      EXPECT_EQ(sim::evt_state.IEVT, (std::vector<int>{1, 2, 3, 4, 4, 1}));
      sim::EVT_FORMULATE();
    }
    EXPECT_EQ(rhs(1), 4.0);
    EXPECT_EQ(rhs(2), 2.0);
    EXPECT_EQ(rhs(3), 2.0);
    EXPECT_EQ(rhs(4), 4.0);
  }
}

// A first period whose flag reuses an array no period has read (the maximum
// rates excepted, below) stops at that period's line (the file's second; the third on an unstructured grid's
// option 2, after the count of entries), naming the package, the period,
// the flag and the array, before any array is read. On an unstructured grid
// the node flag gives the count: reusing it first leaves no count, and the
// first reuse named is that of the first array the period would read.
TEST_F(evt_test, a_first_period_reusing_what_no_period_gave_stops_at_its_line) {
  make_grid(2, 1, 2);
  const struct {
    bool ets;
    std::string text, flag;
    bool unstructured = false;
  } cases[] = {
      {false, "1 0\n-1 0 0\n", "EVT INPUT (FILE @), STRESS PERIOD 1: THE SURF FLAG -1 ASKS TO REUSE SURF "},
      {false, "1 0\n0 0 -2\n", "EVT INPUT (FILE @), STRESS PERIOD 1: THE EXDP FLAG -2 ASKS TO REUSE EXDP "},
      {false, "2 0\n0 0 0 -1\n", "EVT INPUT (FILE @), STRESS PERIOD 1: THE IEVT FLAG -1 ASKS TO REUSE IEVT "},
      {true, "1 0 0 1\n-1 0 0\n", "ETS INPUT (FILE @), STRESS PERIOD 1: THE ETSS FLAG -1 ASKS TO REUSE ETSS "},
      {true, "1 0 0 1\n0 0 -1\n", "ETS INPUT (FILE @), STRESS PERIOD 1: THE ETSX FLAG -1 ASKS TO REUSE ETSX "},
      {true, "2 0 0 1\n0 0 0 -1\n", "ETS INPUT (FILE @), STRESS PERIOD 1: THE IETS FLAG -1 ASKS TO REUSE IETS "},
      {true, "1 0 0 2\n0 0 0 -1\n",
       "ETS INPUT (FILE @), STRESS PERIOD 1: THE SEGMENT FLAG -1 ASKS TO REUSE PXDP AND PETM "},
      {false, "2 0\n2\n0 0 0 -1\n", "EVT INPUT (FILE @), STRESS PERIOD 1: THE IEVT FLAG -1 ASKS TO REUSE IEVT ", true},
      // The rates may be reused (they start at 0); the nodes they act on
      // may not.
      {false, "2 0\n2\n0 -1 0 -1\n", "EVT INPUT (FILE @), STRESS PERIOD 1: THE IEVT FLAG -1 ASKS TO REUSE IEVT ",
       true},
      {true, "2 0 0 1\n2\n0 0 0 -1\n", "ETS INPUT (FILE @), STRESS PERIOD 1: THE IETS FLAG -1 ASKS TO REUSE IETS ",
       true},
      {true, "2 0 0 2\n2\n-1 0 0 -1 0\n",
       "ETS INPUT (FILE @), STRESS PERIOD 1: THE ETSS FLAG -1 ASKS TO REUSE ETSS ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim::global_dimensions.UNSTRUCTURED_FLAG = c.unstructured ? 1 : 0;
    sim::close_unit(in);
    console_.str("");
    std::string expected = c.flag + "FROM THE LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET";
    expected.replace(expected.find('@'), 1, path("package11.txt"));
    EXPECT_EQ(stops([&] { c.ets ? read_ets(c.text + "CONSTANT 1\n") : read_evt(c.text + "CONSTANT 1\n"); }),
              "stopped");
    EXPECT_TRUE(listed(" " + expected));
    EXPECT_NE(console_.str().find(c.unstructured ? "LAST READ: LINE 3 OF FILE" : "LAST READ: LINE 2 OF FILE"),
              std::string::npos)
        << console_.str();
  }
  sim::global_dimensions.UNSTRUCTURED_FLAG = 0;
}

// The maximum rates start at 0: a first period that reuses them, with its
// surface and extinction depth given, takes 0 everywhere and removes
// nothing, at the surface or below it, as rates given as 0 would; a later
// period's rates then act.
TEST_F(evt_test, maximum_rates_reused_before_any_period_gave_them_are_zero) {
  for (const bool segments : {false, true}) {
    SCOPED_TRACE(segments ? "ETS" : "EVT");
    sim::close_unit(in);
    clear_equations();
    const std::string text = std::string(segments ? "1 0 0 1\n" : "1 0\n") +
                             "0 -1 0\nCONSTANT 10\nINTERNAL 1 (FREE) -1\n4 4 4 0\n0 0 0\n" + arrays;
    if (segments) {
      read_ets(text);
      EXPECT_EQ(sim::ets_state.ETSR, std::vector<float>(4, 0.0f));
      EXPECT_TRUE(listed(" REUSING ETSR FROM LAST STRESS PERIOD"));
    } else {
      read_evt(text);
      EXPECT_EQ(sim::evt_state.EVTR, std::vector<float>(4, 0.0f));
      EXPECT_TRUE(listed(" REUSING EVTR FROM LAST STRESS PERIOD"));
    }
    set_heads();
    segments ? sim::ETS_FORMULATE() : sim::EVT_FORMULATE();
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(rhs(n), 0.0) << n;
      EXPECT_EQ(diagonal(n), 0.0) << n;
    }
    // Period 2: the rates of 2 (surface 10, depth 4) act as in the linear
    // test above.
    if (segments)
      sim::GWF2ETS7RPSS(in, 2);
    else
      sim::GWF2EVT8U1RPSS(in, 0, 2);
    clear_equations();
    segments ? sim::ETS_FORMULATE() : sim::EVT_FORMULATE();
    EXPECT_EQ(rhs(1), 2.0);
    EXPECT_EQ(rhs(2), -3.0);
    EXPECT_EQ(diagonal(2), -0.5);
  }
}

TEST_F(evt_test, the_time_series_replaces_the_rates_of_zoned_columns) {
  sim::ats_controls.ATS_FLAG = 1;
  const std::string text = "1 0 ETS 2\n0 0 0 INEVTZONES 2\n" + std::string(arrays) + "INTERNAL 1 (FREE) -1\n1 0 2 1\n";
  // Without an EVS file the record would come from the console.
  EXPECT_EQ(stops([&] { read_evt(text); }), "stopped");
  EXPECT_NE(console_.str().find("OPTION ETS NEEDS AN ET TIME-SERIES FILE (EVS)"), std::string::npos);
  sim::close_unit(in);
  write_file("et.evs", "0.0 5.0 2.0 0.5 0.25\n");
  sim::open_unit(12, path("et.evs"), sim::unit_form::formatted, sim::unit_status::old_file, sim::unit_action::read);
  read_evt(text, 12);
  EXPECT_EQ(sim::evt_state.EVTR, (std::vector<float>{1.0f, 2.0f, 0.5f, 1.0f}));
  EXPECT_EQ(sim::evt_state.EVT_SERIES_NEXT_TIME, 5.0);
  EXPECT_TRUE(listed("  *** EVTR ARRAY UPDATED FROM ETS FILE ***"));
  // With the series a first period may leave the rates at their start, 0:
  // the zoned columns take the series' rates, the others none.
  sim::EVT_DEALLOCATE(0);
  sim::close_unit(in);
  sim::close_unit(12);
  sim::open_unit(12, path("et.evs"), sim::unit_form::formatted, sim::unit_status::old_file, sim::unit_action::read);
  read_evt("1 0 ETS 2\n0 -1 0 INEVTZONES 2\nCONSTANT 10\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n1 0 2 1\n", 12);
  EXPECT_EQ(sim::evt_state.EVTR, (std::vector<float>{1.0f, 0.0f, 0.5f, 1.0f}));
  // A later period may not name more zones than the first.
  EXPECT_EQ(stops([&] {
              package("-1 -1 -1 INEVTZONES 3\nINTERNAL 1 (FREE) -1\n1 1 1 1\n", 13);
              sim::GWF2EVT8U1RPSS(13, 12, 2);
            }),
            "stopped");
  EXPECT_NE(console_.str().find("3 ET ZONES, MORE THAN THE 2 OF STRESS PERIOD 1"), std::string::npos);
  sim::ats_controls.ATS_FLAG = 0;
}

TEST_F(evt_test, budget_records_as_the_tracker_loads_them) {
  // Compact records: option 1 writes the layer's values (a method-4 record),
  // option 3 the layer of each column with its value; then full records.
  const struct {
    int option;
    bool ets;
    const char* text;
  } cases[] = {{1, false, "ET"}, {3, false, "ET"}, {1, true, "ET SEGMENTS"}, {3, true, "ET SEGMENTS"}};
  for (const int form : {2, 1})
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " option " + std::to_string(c.option) + " form " + std::to_string(form));
    make_grid(2, 1, 2);
    auto& cells = sim::global_cell_arrays;
    cells.HNEW.fill(8.0);
    cells.IBOUND(1) = 0;  // option 3 takes the node below
    sim::close_unit(in);
    const std::string header = std::to_string(c.option) + " 40";
    if (c.ets) {
      read_ets(header + " 0 1\n0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\n");
    } else {
      read_evt(header + "\n0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\n");
    }
    open_budget_file();
    sim::output_control.ICBCFL = form;
    sim::time_discretization.DELT = 1.0;
    if (c.ets) {
      sim::ETS_BUDGET(1, 1, 0);
    } else {
      sim::EVT_BUDGET(1, 1, 0);
    }
    const tracked_budget t = track_budget_file(form == 1);
    ASSERT_NE(t.step, nullptr) << t.error;
    EXPECT_EQ(t.named(c.option == 3 ? 3 : 1, c.text), c.option == 3 ? -1.0 : 0.0);
    EXPECT_EQ(t.named(2, c.text), -1.0);
    EXPECT_EQ(budget_row(1)[3], c.option == 3 ? 2.0 : 1.0);
  }
}

TEST_F(evt_test, loader_contract_budget_units_and_release) {
  package("1 -30\n");
  sim::EVT_ALLOCATE_READ(in, 0);
  EXPECT_EQ(sim::evt_state.EVT_BUDGET_UNIT, -30);
  sim::EVT_DEALLOCATE(0);
  sim::EVT_DEALLOCATE(0);
  EXPECT_TRUE(sim::evt_state.SURF.empty());
  sim::close_unit(in);
  package("1 31 0 1\n");
  sim::GWF2ETS8U1AR(in, 0);
  EXPECT_EQ(sim::ets_state.ETS_BUDGET_UNIT, 31);
  sim::ETS_DEALLOCATE(0);
  sim::ETS_DEALLOCATE(0);
  EXPECT_TRUE(sim::ets_state.PXDP.empty());
  sim::close_unit(in);
  // With a transport unit a fifth integer, the ESFRACTION flag, may follow.
  package("1 31 0 1\n");
  sim::GWF2ETS8U1AR(in, 5);
  EXPECT_EQ(sim::ets_state.ETS_BUDGET_UNIT, 31);
  EXPECT_EQ(sim::ets_state.ETS_TRANSPORT_FLOW.size(), 4u);
}

}  // namespace
