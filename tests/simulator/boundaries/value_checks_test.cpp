// The physical values of the boundary packages checked where they are used:
// a list row's conductance and an evapotranspiration column's values in the
// formulate step, only on nodes with IBOUND > 0, the stop naming the row or
// entry, its node and the line it was read from; the solute fractions as they
// are read; the counts measured against the files that must hold their
// values.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boundary_fixture.h"
#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/drt_package.h"
#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/fhb_package.h"
#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/stop.h"

namespace {

// The message of a stop, "" when `run` does not stop.
std::string stop_text(const std::function<void()>& run) {
  try {
    run();
  } catch (const sim::simulator_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    return stop.what();
  }
  return "";
}

}  // namespace

class value_checks_test : public boundary_test {
 protected:
  void SetUp() override {
    boundary_test::SetUp();
    sim::set_list_unit(list);
    grid(1, 3, 3);
    heads(1.0);
  }
  void TearDown() override {
    sim::DRT_DEALLOCATE();
    sim::EVT_DEALLOCATE(0);
    sim::ETS_DEALLOCATE(0);
    sim::FHB_DEALLOCATE();
    sim::bct_transport = sim::bct_transport_record{};
    boundary_test::TearDown();
  }
  // The list file as one text.
  std::string list_text() {
    std::string all;
    for (const std::string& line : listing()) all += line + "\n";
    return all;
  }
  // The line the stop names for the value ("LINE 4 OF FILE ...package11.txt").
  std::string named_line(int line, const std::string& file = "package11.txt") {
    const std::string text = list_text();
    const std::size_t at = text.find(" THE VALUE WAS READ AT LINE " + std::to_string(line) + " OF FILE ");
    if (at == std::string::npos) return "no line " + std::to_string(line) + " named in:\n" + text;
    const std::size_t end = text.find('\n', at);
    return text.substr(at, end - at).find(file) != std::string::npos ? "" : text.substr(at, end - at);
  }
};

// One row per package: three rows, the middle one (on node 5, line 4 of the
// file) with a conductance outside its range.
TEST_F(value_checks_test, conductance_of_an_applied_list_row_is_refused_naming_its_line) {
  struct row {
    std::string package;
    std::string file;
    std::function<void(int&)> read;
    std::function<void()> formulate;
    std::string text;
  };
  const std::vector<row> rows = {
      {"GHB", "3 0\n3\n1 1 1 5.0 2.0\n1 2 2 5.0 -1000.0\n1 3 3 5.0 2.0\n",
       [](int& u) { sim::GHB_ALLOCATE_READ(u); sim::GHB_READ_PERIOD(u); }, sim::GHB_FORMULATE,
       "GHB INPUT: COND OF LIST ROW 2 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -1000.00; IT MUST BE 0 OR MORE"},
      // A drain below its elevation adds nothing, but its row still applies.
      {"DRN", "3 0\n3\n1 1 1 5.0 2.0\n1 2 2 5.0 -2.5\n1 3 3 5.0 2.0\n",
       [](int& u) { sim::DRN_ALLOCATE_READ(u); sim::DRN_READ_PERIOD(u); }, sim::DRN_FORMULATE,
       "DRN INPUT: COND OF LIST ROW 2 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -2.50000; IT MUST BE 0 OR MORE"},
      {"RIV", "3 0\n3\n1 1 1 5.0 2.0 0.0\n1 2 2 5.0 -1000.0 0.0\n1 3 3 5.0 2.0 0.0\n",
       [](int& u) { sim::RIV_ALLOCATE_READ(u); sim::RIV_READ_PERIOD(u); }, sim::RIV_FORMULATE,
       "RIV INPUT: COND OF LIST ROW 2 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -1000.00; IT MUST BE 0 OR MORE"},
      {"DRT", "3 0 0 0\n3\n1 1 1 5.0 2.0\n1 2 2 5.0 -2.5\n1 3 3 5.0 2.0\n",
       [](int& u) { sim::DRT_ALLOCATE_READ(u); sim::DRT_READ_PERIOD(u); }, sim::DRT_FORMULATE,
       "DRT INPUT: COND OF LIST ROW 2 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -2.50000; IT MUST BE 0 OR MORE"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.package);
    TearDown();
    SetUp();
    int unit = open_package(r.file);
    r.read(unit);
    EXPECT_EQ(stop_text(r.formulate), r.text);
    EXPECT_EQ(named_line(4), "");
  }
}

// Where a row applies and what it may hold: only nodes with IBOUND > 0, and
// the range's own edges.
TEST_F(value_checks_test, only_rows_on_active_nodes_are_checked_and_the_edges_of_the_range_pass) {
  struct row {
    std::string what;
    std::string conductance;
    int ibound;  // of node 5
    bool stops;
  };
  const std::vector<row> rows = {
      {"-1000 on an inactive cell", "-1000.0", 0, false},
      {"-1000 on a fixed-head cell", "-1000.0", -1, false},
      {"-999 on an inactive cell", "-999.0", 0, false},
      {"0 on an active cell", "0.0", 1, false},
      // The largest conductance whose product with the stage 5 single
      // precision holds passes; beyond it the product stops.
      {"6.8E37 on an active cell", "6.8E37", 1, false},
      {"6.9E37 on an active cell", "6.9E37", 1, true},
      {"3.0E38 on an inactive cell", "3.0E38", 0, false},
      {"-1.0E-30 on an active cell", "-1.0E-30", 1, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    sim::global_cell_arrays.IBOUND(5) = r.ibound;
    int unit = open_package("1 0\n1\n1 2 2 5.0 " + r.conductance + "\n");
    sim::RIV_ALLOCATE_READ(unit);
    sim::RIV_READ_PERIOD(unit);
    const std::string text = stop_text(sim::RIV_FORMULATE);
    EXPECT_EQ(text.empty(), !r.stops) << text;
  }
}

// Each list row is one line: the stop counts back from where the rows ended,
// over a scale-factor line and into an EXTERNAL file; a list in an OPEN/CLOSE
// file is named by the line that opened it; reused rows keep their lines; a
// row of an activated parameter is said to be one.
TEST_F(value_checks_test, the_stop_names_the_line_each_row_was_read_from) {
  struct row {
    std::string what;
    std::string file;
    std::string other;  // a second file, unit 12, "" for none
    int periods;
    std::string place;
    int line;
    std::string named_file;
  };
  const std::vector<row> rows = {
      {"after a scale factor", "2 0\n2\nSFAC 2.0\n1 1 1 5.0 2.0\n1 2 2 5.0 -1.0\n", "", 1,
       "LIST ROW 2 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -2.00000", 5, "package11.txt"},
      {"on an EXTERNAL unit", "2 0\n2\nEXTERNAL 12\n", "1 2 2 5.0 -1.0\n1 1 1 5.0 2.0\n", 1,
       "LIST ROW 1 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -1.00000", 1, "package12.txt"},
      {"in an OPEN/CLOSE file", "2 0\n2\nOPEN/CLOSE rows.txt\n", "", 1,
       "LIST ROW 2 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -1.00000", 3, "package11.txt"},
      {"reused in the next period", "2 0\n2\n1 1 1 5.0 2.0\n1 2 2 5.0 -1.0\n-1\n", "", 2,
       "LIST ROW 2 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2) IS -1.00000", 4, "package11.txt"},
      {"of an activated parameter", "PARAMETER 1 1\n1 0\nPG GHB -1.0 1\n1 2 2 5.0 2.0\n0 1\nPG\n", "", 1,
       "LIST ROW 1 AT NODE 5 (LAYER 1, ROW 2, COLUMN 2), A ROW OF AN ACTIVATED PARAMETER IS -2.00000", 6,
       "package11.txt"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    write_file("rows.txt", "1 1 1 5.0 2.0\n1 2 2 5.0 -1.0\n");
    if (!r.other.empty()) package(r.other, 12);
    int unit = open_package(r.file);
    sim::GHB_ALLOCATE_READ(unit);
    for (int p = 1; p <= r.periods; ++p) sim::GHB_READ_PERIOD(unit);
    EXPECT_EQ(stop_text(sim::GHB_FORMULATE), "GHB INPUT: COND OF " + r.place + "; IT MUST BE 0 OR MORE");
    EXPECT_EQ(named_line(r.line, r.named_file), "");
  }
}

TEST_F(value_checks_test, rows_are_counted_back_from_where_the_list_ended) {
  sim::list_row_origins o;
  // Rows 1 to 3 on lines 8 to 10 of the package file.
  o.note_rows({"m.riv", 11, 7}, {"m.riv", 11, 10}, 3);
  o.period_end = {"m.riv", 11, 12};
  EXPECT_EQ(o.of_row(1).line, 8);
  EXPECT_EQ(o.of_row(3).line, 10);
  EXPECT_EQ(o.of_row(4).line, 12);  // an activated parameter's row
  // Read from another unit (EXTERNAL): its own last lines.
  o.note_rows({"m.riv", 11, 7}, {"rows", 12, 3}, 3);
  EXPECT_EQ(o.of_row(1).file, "rows");
  EXPECT_EQ(o.of_row(1).line, 1);
  // From an OPEN/CLOSE file, whose unit is closed: only the opening line.
  o.note_rows({"m.riv", 11, 7}, {"m.riv", 11, 8}, 3);
  EXPECT_EQ(o.of_row(1).line, 8);
  EXPECT_EQ(o.of_row(3).line, 8);
}

// EVT and ETS on the 3 x 3 layer, heads 1 under a surface of 10 (inside the
// curve): each column value out of its range stops, naming entry 1 (node 1)
// and the line of its array.
TEST_F(value_checks_test, evapotranspiration_values_of_an_active_column) {
  struct row {
    std::string what;
    bool segments;  // ETS with two segments, else EVT
    std::string arrays;
    std::string text;  // "" when the input is sound
    int line;
  };
  const std::string surface = "CONSTANT 10.0\n";
  const std::vector<row> rows = {
      {"EVT extinction depth", false, surface + "CONSTANT 0.001\nCONSTANT -1.0\n",
       "EVT INPUT: EXDP OF ENTRY 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -1.00000; IT MUST BE 0 OR MORE", 5},
      {"EVT rate", false, surface + "CONSTANT -0.001\nCONSTANT 3.0\n",
       "EVT INPUT: EVTR OF ENTRY 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000E-02; IT MUST BE 0 OR MORE", 4},
      {"EVT extinction depth 0", false, surface + "CONSTANT 0.001\nCONSTANT 0.0\n", "", 0},
      {"ETS extinction depth", true, surface + "CONSTANT 0.001\nCONSTANT -3.0\nCONSTANT 0.5\nCONSTANT 0.5\n",
       "ETS INPUT: ETSX OF ENTRY 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -3.00000; IT MUST BE 0 OR MORE", 5},
      {"ETS depth proportion", true, surface + "CONSTANT 0.001\nCONSTANT 3.0\nCONSTANT 1.5\nCONSTANT 0.5\n",
       "ETS INPUT: PXDP OF INTERSECTION 1 OF ENTRY 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 1.50000; IT MUST BE "
       "FROM 0 TO 1",
       6},
      {"ETS rate proportion", true, surface + "CONSTANT 0.001\nCONSTANT 3.0\nCONSTANT 0.5\nCONSTANT -0.1\n",
       "ETS INPUT: PETM OF INTERSECTION 1 OF ENTRY 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000; IT MUST "
       "BE FROM 0 TO 1",
       7},
      {"ETS end points 0 and 1", true, surface + "CONSTANT 0.001\nCONSTANT 3.0\nCONSTANT 1.0\nCONSTANT 0.0\n", "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    int unit = open_package((r.segments ? "1 0 0 2\n0 0 0 0\n" : "1 0\n0 0 0\n") + r.arrays);
    std::string text;
    if (r.segments) {
      sim::GWF2ETS8U1AR(unit, 0);
      sim::GWF2ETS7RPSS(unit, 1);
      text = stop_text(sim::ETS_FORMULATE);
    } else {
      sim::EVT_ALLOCATE_READ(unit, 0);
      sim::GWF2EVT8U1RPSS(unit, 0, 1);
      text = stop_text(sim::EVT_FORMULATE);
    }
    EXPECT_EQ(text, r.text);
    if (!r.text.empty()) {
      EXPECT_EQ(named_line(r.line), "");
    }
  }
}

// An array may hold anything where its column's node is inactive: an
// internal array with -1 on entry 1 runs while node 1 is inactive, and stops
// on entry 1 once it is active.
TEST_F(value_checks_test, evapotranspiration_values_of_an_inactive_column_are_not_checked) {
  const std::string file =
      "1 0\n0 0 0\nCONSTANT 10.0\nCONSTANT 0.001\nINTERNAL 1.0 (FREE) 0\n-1 2 2\n2 2 2\n2 2 2\n";
  for (const int ibound : {0, 1}) {
    SCOPED_TRACE(ibound);
    TearDown();
    SetUp();
    sim::global_cell_arrays.IBOUND(1) = ibound;
    int unit = open_package(file);
    sim::EVT_ALLOCATE_READ(unit, 0);
    sim::GWF2EVT8U1RPSS(unit, 0, 1);
    const std::string text = stop_text(sim::EVT_FORMULATE);
    EXPECT_EQ(text.empty(), ibound == 0) << text;
  }
}

TEST_F(value_checks_test, solute_fractions_are_fractions) {
  struct row {
    std::string what;
    std::string file;
    bool segments;
    std::string text;
  };
  const std::vector<row> rows = {
      {"EVT", "1 0 1\n0.5 1.5\n", false,
       "EVT INPUT: SOLUTE FRACTION OF SPECIES 2 IS 1.50000; IT MUST BE FROM 0 TO 1"},
      {"EVT, both in range", "1 0 1\n0.0 1.0\n", false, ""},
      {"ETS", "1 0 0 1 1\n-0.5 0.5\n", true, "ETS INPUT: ESFRACTION OF SPECIES 1 IS -0.500000; IT MUST BE FROM 0 TO 1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    sim::bct_transport.MCOMP = 2;
    int unit = open_package(r.file);
    EXPECT_EQ(stop_text([&] {
                if (r.segments) {
                  sim::GWF2ETS8U1AR(unit, 40);
                } else {
                  sim::EVT_ALLOCATE_READ(unit, 40);
                }
              }),
              r.text);
  }
}

// The first record of a time series holds 3 + zones numbers: a file of 10
// bytes holds 5 ("1 2 3 4 5\n"), so 2 zones fit and 3 do not.
TEST_F(value_checks_test, series_zones_are_measured_against_the_series_file) {
  package("1 2 3 4 5\n", 12);
  int unit = open_package("\n");
  EXPECT_EQ(stop_text([&] { sim::check_series_zones_fit("RCH", 2, 12, unit); }), "");
  const std::string text = stop_text([&] { sim::check_series_zones_fit("RCH", 3, 12, unit); });
  EXPECT_NE(text.find("3 ZONES NEED A FIRST TIME-SERIES RECORD OF 6 NUMBERS"), std::string::npos) << text;
  EXPECT_NE(text.find("HOLDS ONLY 10 BYTES"), std::string::npos) << text;
}

// FHB: the data times and cells are measured against the data units that
// hold them (a number and its separator take 2 bytes at least), so a table
// whose file holds it reads, and a count its file cannot hold stops before
// anything is sized by it.
TEST_F(value_checks_test, specified_flow_tables_are_bounded_by_their_data_files) {
  struct row {
    std::string what;
    std::string counts;
    std::string text;  // a part of the stop's text, "" when it reads
  };
  // 400 times (0, then 1 repeated: equal times are allowed) on unit 12, and
  // one cell's record of 404 numbers on unit 13 in 807 bytes, the least that
  // holds it.
  std::string times = "0", record = "1 1 1 0";
  for (int t = 1; t < 400; ++t) times += " 1";
  for (int t = 0; t < 400; ++t) record += " 1";
  ASSERT_EQ(record.size(), 807u);
  const std::vector<row> rows = {
      {"held at the bound", "400 1 0 0 0 0 0\n", ""},
      {"2000000000 times", "2000000000 1 0 0 0 0 0\n", "THE DATA TIMES: 1 RECORD OF 2000000000 NUMBERS ARE MORE THAN"},
      {"2000000000 flow cells", "400 2000000000 0 0 0 0 0\n",
       "SPECIFIED-FLOW RATES: 2000000000 RECORDS OF 404 NUMBERS ARE MORE THAN"},
      {"two flow cells in the place of one", "400 2 0 0 0 0 0\n",
       "SPECIFIED-FLOW RATES: 2 RECORDS OF 404 NUMBERS ARE MORE THAN FILE"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    package(times + "\n", 12);
    package(record, 13);
    int unit = open_package(r.counts + "12 1.0 0\n13 1.0 0\n");
    int entry = unit;
    const std::string text = stop_text([&] { sim::FHB_ALLOCATE_READ(unit, entry); });
    if (r.text.empty()) {
      EXPECT_EQ(text, "");
      EXPECT_EQ(sim::fhb.FHB_TIMES.size(), 400u);
      EXPECT_FLOAT_EQ(sim::fhb.FHB_TIMES[399], 1.0f);
      EXPECT_FLOAT_EQ(sim::fhb.flow_data(1, 0, 400), 1.0f);
    } else {
      EXPECT_NE(text.find(r.text), std::string::npos) << text;
    }
  }
}

// A rate beyond the single-precision range (a conductance of 3e38 across 5
// of head) would be listed as Infinity: the listing stops instead.
TEST_F(value_checks_test, a_listed_rate_that_is_not_finite_stops_the_listing) {
  int unit = open_package("1 -1\n1\n1 2 2 5.0 3.0E38\n");
  sim::GHB_ALLOCATE_READ(unit);
  sim::GHB_READ_PERIOD(unit);
  heads(0.0);
  sim::output_control.ICBCFL = 1;
  EXPECT_EQ(stop_text([] { sim::GHB_BUDGET(2, 3); }),
            "NON-FINITE RESULT: HEAD DEP BOUNDS RATE OF LIST ROW 1 IS Infinity IN STRESS PERIOD 3, TIME STEP 2; "
            "NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  // Across half a unit of head the rate, 1.5e38, is listed.
  heads(4.5);
  EXPECT_EQ(stop_text([] { sim::GHB_BUDGET(2, 3); }), "");
}

// The segment end points are sized when a period first gives them: each of
// their 2 x (segments - 1) arrays takes a control record of its own line, so
// a segment count the file cannot hold stops before sizing anything.
TEST_F(value_checks_test, segment_end_points_are_sized_when_first_given) {
  int unit = open_package("1 0 0 1000000\n0 0 0 0\nCONSTANT 10.0\nCONSTANT 0.001\nCONSTANT 3.0\n");
  sim::GWF2ETS8U1AR(unit, 0);
  const std::string text = stop_text([&] { sim::GWF2ETS7RPSS(unit, 1); });
  EXPECT_NE(text.find("1000000 SEGMENTS NEED 1999998 PXDP AND PETM ARRAYS IN A STRESS PERIOD THAT GIVES THEM, MORE "
                      "THAN THE FILE (64 BYTES) CAN HOLD"),
            std::string::npos)
      << text;
  EXPECT_TRUE(sim::ets_state.PXDP.empty());
}
