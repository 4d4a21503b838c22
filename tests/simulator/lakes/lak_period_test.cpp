#include <string>
#include <vector>

#include "lake_fixture.h"
#include "simulator/core/value_ranges.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/utilities/records.h"

namespace {

using sim::lak_state;

// Two lakes on a 2 x 3 x 3 grid: lake 1 in the corner cell (1,1,1), lake 2 in
// (1,3,3); every other cell of layer 1 and all of layer 2 aquifer.
constexpr const char* two_lakes = "2 0\n0.7\n15.0\n16.0\n";
constexpr const char* two_lake_cells =
    "1 0 0\n"
    "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 2\n"
    "CONSTANT 0\n"
    "CONSTANT 0.1\nCONSTANT 0.1\n";

class lake_period_test : public lake_test {
 protected:
  void SetUp() override {
    lake_test::SetUp();
    flow_grid(2, 3, 3, {20.0, 10.0, 0.0});
  }
  // The table file of lake 1 on unit 31 (stage i, volume 10 i, area 10 in
  // row i + 1, with row `odd_row` replaced by `odd`) and the lake file that
  // names it.
  void table_of_lake_one(int odd_row = 0, const std::string& odd = "") {
    std::string table;
    for (int i = 0; i <= 150; ++i)
      table += i + 1 == odd_row ? odd + "\n" : std::to_string(i) + " " + std::to_string(10 * i) + " 10\n";
    write_file("lake1.tab", table);
    sim::open_unit(31, path("lake1.tab"), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    header("TABLEINPUT\n1 0\n0.7\n5.5 31\n1 0 0\nINTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 0\nCONSTANT 0\n"
           "CONSTANT 0.1\nCONSTANT 0.1\n0\n0.1 0.2 0.3 0.4\n");
  }
  // Reads `period` of the lake file with BCF in force.
  void read_period(int period, int bcf = 1, int transport = 0, int lpf = 0) {
    sim::LAK_READ_PERIOD(lake_unit, bcf, transport, lpf, 0, 0, 0, period, 1, 0);
  }
  // The two lakes' header with a new configuration of the given lake and
  // leakance arrays, no systems and rates for both lakes, on the layered
  // grid or on its unstructured twin.
  void header_with_arrays(bool unstructured, const char* arrays) {
    if (unstructured) {
      sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
      sim::global_dimensions.IVSD = -1;
    }
    header(std::string(two_lakes) + "1 0 0\n" + arrays + "0\n0.1 0.2 0.3 0.4\n1 2 3 4\n");
  }
};

TEST_F(lake_period_test, FirstPeriodPlacesTheLakesAndReadsSystemsAndRates) {
  header(std::string(two_lakes) + two_lake_cells + "1\n2 1 2\n12.5\n0.1 0.2 0.3 0.4\n1 2 3 4\n");
  read_period(1);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_INITIAL(1), 15.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_INITIAL(2), 16.0f);
  EXPECT_EQ(lak_state.LAK_SYSTEM_COUNT, 1);
  EXPECT_EQ(lak_state.LAK_MAX_SYSTEM_SIZE, 2);
  EXPECT_EQ(lak_state.system_lake(1, 1), 1);
  EXPECT_EQ(lak_state.system_lake(1, 2), 2);
  EXPECT_FLOAT_EQ(lak_state.sill(1, 1), 12.5f);
  EXPECT_DOUBLE_EQ(lak_state.LAK_PRECIP_RATE(1), static_cast<double>(0.1f));
  EXPECT_DOUBLE_EQ(lak_state.LAK_EVAP_RATE(2), 2.0);
  EXPECT_FLOAT_EQ(lak_state.LAK_WITHDRAWAL_RATE(2), 4.0f);
  // Each lake: its vertical interface (layer 2) and two neighbours in layer 1.
  EXPECT_EQ(lak_state.LAK_INTERFACE_COUNT, 6);
  EXPECT_FLOAT_EQ(lak_state.LAK_RUNOFF_AREA(1), 1.0f);
  // The initial volume from the grid table: stage 15 over a bed of 10.
  EXPECT_NEAR(lak_state.LAK_VOLUME(1), 5.0f, 0.3f);
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME_INITIAL(1), lak_state.LAK_VOLUME(1));
  // The vertical interfaces: leakance 0.1 x area 1, with half of cell 50.
  EXPECT_NEAR(lak_state.LAK_INTERFACE_CONDUCTANCE(1), 1.0 / (10.0 + 0.01), 1e-6);
  EXPECT_TRUE(listed(" INITIAL LAKE STAGE:  LAKE    STAGE"));
  EXPECT_TRUE(listed("                        1    15.000"));
  EXPECT_TRUE(listed(" NUMBER OF CONNECTED LAKE SYSTEMS IN SIMULATION IS   1"));
  EXPECT_TRUE(listed("          SYSTEM  1"));
  EXPECT_TRUE(listed(" NUMBER OF LAKES IN SYSTEM    2  CENTER LAKE NUMBER    1"));
  // The sublake line shows the second lake and the first sill.
  EXPECT_TRUE(listed("         2             12.50"));
  EXPECT_TRUE(listed(" READ DATA FOR    1 LAKE SYSTEMS"));
  EXPECT_TRUE(listed(" If any subsequent steady-state stress periods, min. and max. stages for each lake will be"));
}

TEST_F(lake_period_test, FixedFieldsTakeTheirImpliedDecimals) {
  sim::global_options.FREE_FORMAT_FLAG = 0;
  header(
      "         2         0\n        70\n"
      "    150000\n    160000\n"
      "         1         0         0\n"
      "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 2\n"
      "CONSTANT 0\nCONSTANT 0.1\nCONSTANT 0.1\n"
      "    1\n    2    1    2\n      1250\n"
      "      1000      2000      3000      4000\n         1         2         3         4\n");
  read_period(1);
  EXPECT_FLOAT_EQ(lak_state.THETA, 0.7f);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_INITIAL(1), 15.0f);
  EXPECT_FLOAT_EQ(lak_state.sill(1, 1), 12.5f);
  EXPECT_DOUBLE_EQ(lak_state.LAK_PRECIP_RATE(1), static_cast<double>(0.1f));
  EXPECT_FLOAT_EQ(lak_state.LAK_WITHDRAWAL_RATE(1), 0.4f);
  EXPECT_FLOAT_EQ(lak_state.LAK_RUNOFF_RATE(2), 0.0003f);
}

TEST_F(lake_period_test, ReuseAndEmptyConfigurations) {
  header(std::string(two_lakes) + two_lake_cells + "0\n0.1 0.2 0.3 0.4\n1 2 3 4\n" + "-1 -1 0\n" + "0 5 0\n");
  read_period(1);
  ASSERT_EQ(lak_state.LAK_INTERFACE_COUNT, 6);
  read_period(2);
  EXPECT_EQ(lak_state.LAK_INTERFACE_COUNT, 6);
  EXPECT_TRUE(listed(" REUSING LAKE CONFIGURATION DATA FROM LAST STRESS PERIOD"));
  EXPECT_TRUE(listed("0REUSING RECH,ET,WITHDRAWAL RATES FROM LAST STRESS PERIOD"));
  EXPECT_FLOAT_EQ(lak_state.LAK_WITHDRAWAL_RATE(2), 4.0f);
  // Flag 0: no interfaces, nothing more read, the rates stay.
  sim::time_discretization.STEADY_STATE_FLAGS.allocate(3, 0);
  read_period(3);
  EXPECT_EQ(lak_state.LAK_INTERFACE_COUNT, 0);
  EXPECT_FLOAT_EQ(lak_state.LAK_WITHDRAWAL_RATE(2), 4.0f);
}

// Nothing lies before the first period, and a period whose configuration
// flag is 0 reads no rates: a reuse of either has nothing to take over.
TEST_F(lake_period_test, ReuseWithNothingToReuseStopsAtItsLine) {
  header(std::string(two_lakes) + "-1 0 0\n");
  std::string text = stop_message([this] { read_period(1); });
  EXPECT_NE(text.find("package11.txt): STRESS PERIOD 1: THE CONFIGURATION FLAG -1 ASKS TO REUSE "
                      "THE LAKE CONFIGURATION OF THE LAST STRESS PERIOD, BUT THERE IS NO EARLIER STRESS PERIOD"),
            std::string::npos)
      << text;
  header(std::string(two_lakes) + "0 0 0\n1 -1 0\n" + std::string(two_lake_cells).substr(6) + "0\n");
  read_period(1);
  text = stop_message([this] { read_period(2); });
  EXPECT_NE(text.find("package11.txt): STRESS PERIOD 2: THE RATES FLAG -1 ASKS TO REUSE THE LAKE "
                      "RATES OF THE LAST STRESS PERIOD, BUT NO EARLIER STRESS PERIOD GAVE ANY"),
            std::string::npos)
      << text;
}

TEST_F(lake_period_test, SteadyPeriodsReadStageLimits) {
  sim::time_discretization.STEADY_STATE_FLAGS(1) = 1;
  sim::time_discretization.STEADY_STATE_FLAGS(2) = 1;
  header(
      "1 0\n0.7 0 0\n15.0 11.0 19.0\n"
      "1 0 0\nINTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 0\nCONSTANT 0\nCONSTANT 0.1\nCONSTANT 0.1\n0\n"
      "0.1 0.2 0.3 0.4\n"
      "-1 1 0\n0.1 0.2 0.3 0.4 12.0 18.0\n",
      -1);
  read_period(1);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_MIN(1), 11.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_MAX(1), 19.0f);
  EXPECT_TRUE(listed(" INITIAL LAKE STAGE:  LAKE    STAGE    SS MIN    SS MAX"));
  read_period(2);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_MIN(1), 12.0f);
  EXPECT_FLOAT_EQ(lak_state.LAK_STAGE_MAX(1), 18.0f);
  EXPECT_TRUE(listed("SS MIN    SS MAX"));
}

TEST_F(lake_period_test, SystemWithNoLakesEndsTheList) {
  header(std::string(two_lakes) + two_lake_cells + "2\n0\n0.1 0.2 0.3 0.4\n1 2 3 4\n");
  read_period(1);
  EXPECT_EQ(lak_state.LAK_SYSTEM_COUNT, 0);
  EXPECT_TRUE(listed(" READ DATA FOR    0 LAKE SYSTEMS"));
  EXPECT_FLOAT_EQ(lak_state.LAK_WITHDRAWAL_RATE(1), 0.4f);
}

struct overflow_case {
  const char* name;
  const char* systems;
  const char* message;
};

class LakeSystemOverflow : public lake_period_test, public ::testing::WithParamInterface<overflow_case> {};

// Counts and lake numbers that would be written past the per-lake tables
// stop the run, naming the file, the system and the value.
TEST_P(LakeSystemOverflow, Stops) {
  header(std::string(two_lakes) + two_lake_cells + GetParam().systems);
  const std::string text = stop_message([this] { read_period(1); });
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  EXPECT_NE(text.find("package11.txt"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LakeSystemOverflow,
    ::testing::Values(
        overflow_case{"MoreSystemsThanLakes", "3\n", "CONNECTED LAKE SYSTEMS (3) EXCEEDS THE NUMBER OF LAKES (2)"},
        overflow_case{"MoreLakesThanLakes", "1\n3 1 2 1\n", "SYSTEM 1 HAS 3 LAKES"},
        overflow_case{"LakeNumberAbove", "1\n2 1 3\n", "SYSTEM 1 NAMES LAKE 3, NOT ONE OF LAKES 1 TO 2"},
        overflow_case{"LakeNumberZero", "1\n2 0 1\n", "SYSTEM 1 NAMES LAKE 0, NOT ONE OF LAKES 1 TO 2"}),
    [](const ::testing::TestParamInfo<overflow_case>& i) { return std::string(i.param.name); });

struct lake_array_case {
  const char* name;
  bool unstructured;
  const char* arrays;  // the lake and leakance arrays of both layers
  const char* message;
  int node;  // the first cell that names a lake above NLAKES
};

class LakeArrayValue : public lake_period_test, public ::testing::WithParamInterface<lake_array_case> {};

// A lake number above NLAKES names no lake: the cell is taken as no lake
// cell, as one below 1 is, and the run goes on. One warning per layer's
// array names its line, the first such cell (its row and column, or its
// node on an unstructured grid) and how many cells of the layer it holds.
TEST_P(LakeArrayValue, IsNoLakeAndIsWarnedOf) {
  const lake_array_case& c = GetParam();
  header_with_arrays(c.unstructured, c.arrays);
  read_period(1);
  EXPECT_TRUE(listed(c.message));
  EXPECT_TRUE(listed(" WARNING: THE LAKE ID ARRAY OF LAYER "));
  EXPECT_TRUE(listed("package11.txt"));
  EXPECT_EQ(lak_state.LKARR(c.node), 0);
  EXPECT_GT(lak_state.LAK_INTERFACE_COUNT, 0);  // the lakes that are named keep their cells
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LakeArrayValue,
    ::testing::Values(
        lake_array_case{"LakeThreeOfTwo", false,
                        "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 3 2\nCONSTANT 0\nCONSTANT 0.1\nCONSTANT 0.1\n",
                        "HOLDS LAKE 3 AT ROW 3, COLUMN 2, ABOVE THE NUMBER OF LAKES (NLAKES = 2); 1 CELL OF THE "
                        "LAYER IS TAKEN AS NO LAKE",
                        8},
        lake_array_case{"LakeInTheSecondLayer", false,
                        "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 2\nCONSTANT 7\nCONSTANT 0.1\nCONSTANT 0.1\n",
                        "HOLDS LAKE 7 AT ROW 1, COLUMN 1, ABOVE THE NUMBER OF LAKES (NLAKES = 2); 9 CELLS OF THE "
                        "LAYER ARE TAKEN AS NO LAKE",
                        10},
        lake_array_case{"UnstructuredLakeNumber", true,
                        "INTERNAL 1 (FREE) 0\n1 0 0 0 0 0 0 0 2\nINTERNAL 1 (FREE) 0\n0 0 0 0 4 0 0 0 0\n"
                        "CONSTANT 0.1\nCONSTANT 0.1\n",
                        "HOLDS LAKE 4 AT NODE 14, ABOVE THE NUMBER OF LAKES (NLAKES = 2)", 14},
        lake_array_case{"UnstructuredLakeNumberInLayerOne", true,
                        "INTERNAL 1 (FREE) 0\n1 0 5 0 0 0 0 0 2\nCONSTANT 0\nCONSTANT 0.1\nCONSTANT 0.1\n",
                        "HOLDS LAKE 5 AT NODE 3, ABOVE THE NUMBER OF LAKES (NLAKES = 2)", 3}),
    [](const ::testing::TestParamInfo<lake_array_case>& i) { return std::string(i.param.name); });

struct leakance_case {
  const char* name;
  bool unstructured;
  const char* arrays;   // the lake and leakance arrays of both layers
  const char* message;  // "" when the run goes on
};

class LakebedLeakance : public lake_period_test, public ::testing::WithParamInterface<leakance_case> {};

// A negative lakebed leakance stops where an interface takes it over an
// active cell, naming the cell it was given for, the lake and the line of
// its layer's array; anywhere else (a cell away from the lakes, an
// interface over an inactive column) it may stand.
TEST_P(LakebedLeakance, StopsOnlyWhereAnInterfaceUsesIt) {
  const leakance_case& c = GetParam();
  header_with_arrays(c.unstructured, c.arrays);
  if (std::string(c.message).empty()) {
    read_period(1);
    EXPECT_EQ(lak_state.LAK_INTERFACE_COUNT, 6);
    return;
  }
  EXPECT_EQ(stop_message([this] { read_period(1); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LakebedLeakance,
    ::testing::Values(
        // Lake 1's cell (1,1,1) gives the leakance of its vertical interface.
        leakance_case{"UnderALake", false,
                      "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 2\nCONSTANT 0\n"
                      "INTERNAL 1.0 (FREE) 0\n-0.5 0.1 0.1\n0.1 0.1 0.1\n0.1 0.1 0.1\nCONSTANT 0.1\n",
                      "LAK INPUT: LAKEBED LEAKANCE OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) AT AN INTERFACE OF LAKE 1 "
                      "IS -0.500000; IT MUST BE 0 OR MORE"},
        // Cell (1,1,2) beside lake 1 gives the leakance of its side.
        leakance_case{"BesideALake", false,
                      "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 2\nCONSTANT 0\n"
                      "INTERNAL 1.0 (FREE) 0\n0.1 -2.0 0.1\n0.1 0.1 0.1\n0.1 0.1 0.1\nCONSTANT 0.1\n",
                      "LAK INPUT: LAKEBED LEAKANCE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) AT AN INTERFACE OF LAKE 1 "
                      "IS -2.00000; IT MUST BE 0 OR MORE"},
        // Away from the lakes, and in layer 2, which no interface reads.
        leakance_case{"AwayFromTheLakes", false,
                      "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 2\nCONSTANT 0\n"
                      "INTERNAL 1.0 (FREE) 0\n0.1 0.1 0.1\n0.1 -999.0 0.1\n0.1 0.1 0.1\nCONSTANT -999.0\n",
                      ""},
        leakance_case{"Unstructured", true,
                      "INTERNAL 1 (FREE) 0\n1 0 0 0 0 0 0 0 2\nCONSTANT 0\n"
                      "INTERNAL 1.0 (FREE) 0\n0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 -1.0E-3\nCONSTANT 0.1\n",
                      "LAK INPUT: LAKEBED LEAKANCE OF NODE 9 AT AN INTERFACE OF LAKE 2 IS -0.100000E-02; IT MUST "
                      "BE 0 OR MORE"}),
    [](const ::testing::TestParamInfo<leakance_case>& i) { return std::string(i.param.name); });

// Beside lake 1, cell (1,1,2) made inactive: its negative leakance feeds no
// cell and stands, unless the cell can wet, when the interface feeds it.
TEST_F(lake_period_test, LeakanceBesideAnInactiveCellCountsWhereTheCellCanWet) {
  const char* arrays = "INTERNAL 1 (FREE) 0\n1 0 0\n0 0 0\n0 0 2\nCONSTANT 0\n"
                       "INTERNAL 1.0 (FREE) 0\n0.1 -2.0 0.1\n0.1 0.1 0.1\n0.1 0.1 0.1\nCONSTANT 0.1\n";
  for (const bool can_wet : {false, true}) {
    SCOPED_TRACE(can_wet);
    header_with_arrays(false, arrays);
    sim::global_cell_arrays.IBOUND(2) = 0;
    std::vector<unsigned char> flags(static_cast<std::size_t>(sim::global_dimensions.NODES), 0);
    flags[1] = can_wet ? 1 : 0;
    sim::set_rewettable_nodes(std::move(flags));
    const std::string text = stop_message([this] { read_period(1); });
    sim::forget_rewettable_nodes();
    if (can_wet)
      EXPECT_NE(text.find("LAKEBED LEAKANCE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) AT AN INTERFACE OF LAKE 1 IS -2.00000"),
                std::string::npos)
          << text;
    else
      EXPECT_EQ(text, "no stop");
  }
}

// Numbers below 1 are no lake, NLAKES itself is a lake; a leakance of 0 is
// a closed bed.
TEST_F(lake_period_test, LakeNumbersBelowOneAreNoLakeAndZeroLeakanceIsClosed) {
  header(std::string(two_lakes) +
         "1 0 0\nINTERNAL 1 (FREE) 0\n1 0 0\n-4 0 0\n0 0 2\nCONSTANT 0\nCONSTANT 0.0\nCONSTANT 0.1\n"
         "0\n0.1 0.2 0.3 0.4\n1 2 3 4\n");
  read_period(1);
  EXPECT_EQ(lak_state.LKARR(4), 0);
  EXPECT_EQ(lak_state.LKARR(9), 2);
  EXPECT_EQ(lak_state.LAK_INTERFACE_COUNT, 6);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(lak_state.LAK_INTERFACE_LEAKANCE(i), 0.0f) << i;
}

TEST_F(lake_period_test, TableFilesAreReadAndEchoed) {
  table_of_lake_one();
  read_period(1);
  EXPECT_EQ(lak_state.LAK_TABLE_UNIT(1), 31);
  EXPECT_DOUBLE_EQ(lak_state.volume_table(151, 1), 1500.0);
  EXPECT_FLOAT_EQ(lak_state.LAK_VOLUME(1), 55.0f);
  EXPECT_TRUE(listed("   1.00000E+00   1.00000E+01   1.00000E+01"));
  sim::close_unit(31);
}

// Every lookup reads the table: a negative volume or area stops at its row.
// A lake's table comes from a text file of its own: a unit with no file, or
// the lake file's own unit, stops at the lake's initial-stage line.
TEST_F(lake_period_test, TableUnitIsAnotherOpenTextFile) {
  for (const std::string& unit : std::vector<std::string>{"77", std::to_string(lake_unit), "0"}) {
    SCOPED_TRACE(unit);
    header("TABLEINPUT\n1 0\n0.7\n5.5 " + unit + "\n1 0 0\n");
    const std::string text = stop_message([this] { read_period(1); });
    EXPECT_NE(text.find("package11.txt): LAKE 1: TABLE UNIT " + unit +
                        " IS NOT AN OPEN TEXT FILE OTHER THAN THE LAKE FILE"),
              std::string::npos)
        << text;
  }
}

TEST_F(lake_period_test, TableVolumesAndAreasAreZeroOrMore) {
  table_of_lake_one(12, "11 -5.0 10");
  EXPECT_EQ(stop_message([this] { read_period(1); }),
            "LAK INPUT: VOLUME OF ROW 12 OF THE TABLE OF LAKE 1 IS -5.00000; IT MUST BE 0 OR MORE");
  sim::close_unit(31);
  table_of_lake_one(151, "150 1500 -1.0E-3");
  EXPECT_EQ(stop_message([this] { read_period(1); }),
            "LAK INPUT: AREA OF ROW 151 OF THE TABLE OF LAKE 1 IS -0.100000E-02; IT MUST BE 0 OR MORE");
  sim::close_unit(31);
}

struct table_order_case {
  int row;
  const char* values;   // stage, volume and area of that row (row i + 1 holds i, 10 i and 10)
  float volume;         // the volume at the initial stage 5.5
  double stage_of_45;   // the stage that holds a volume of 45
};

// The rows are not checked for order: each lookup takes the first row, in
// row order, whose key is within 1.0E-7 of the value, or whose interval
// from it to the next row's key holds the value, and interpolates there.
// In order the table gives 55 at the initial stage 5.5 and the stage 4.5
// for a volume of 45.
TEST_F(lake_period_test, TableRowsAreTakenInTheOrderGiven) {
  for (const table_order_case& c : {
           // Row 7 (6, 60) becomes (4, 100): 5.5 lies in no interval up to
           // row 6 (stage 5), nor from 5 to 4; the first is 4 to 7, rows 7
           // and 8: 70 + (5.5 - 7) x (70 - 100) / (7 - 4) = 85. A volume of
           // 45 lies between rows 5 and 6: 4.5.
           table_order_case{7, "4 100 10", 85.0f, 4.5},
           // Row 7 (6, 60) becomes (6, 40): the stage interval from 5 to 6
           // gives 40 + (5.5 - 6) x (40 - 50) / (6 - 5) = 45; a volume of 45
           // lies between rows 5 and 6 (40 to 50) first: 4.5.
           table_order_case{7, "6 40 10", 45.0f, 4.5},
           // Row 2 (1, 10) becomes (-1, 30): the intervals it bounds hold
           // neither value, and both lookups end where they did: 55 and 4.5.
           table_order_case{2, "-1 30 10", 55.0f, 4.5},
           // Row 5 (4, 40) becomes (4, 60): a volume of 45 lies first
           // between rows 4 and 5 (30 to 60): 4 + (45 - 60) x (4 - 3) /
           // (60 - 30) = 3.5.
           table_order_case{5, "4 60 10", 55.0f, 3.5}}) {
    SCOPED_TRACE(c.values);
    table_of_lake_one(c.row, c.values);
    EXPECT_EQ(stop_message([this] { read_period(1); }), "no stop");
    EXPECT_EQ(lak_state.LAK_VOLUME(1), c.volume);
    EXPECT_DOUBLE_EQ(sim::LAK_STAGE_FROM_VOLUME(45.0, 1), c.stage_of_45);
    sim::close_unit(31);
  }
}

TEST_F(lake_period_test, ActiveLakeCellDrawsTheWarningWithColumnThenRow) {
  header("1 0\n0.7\n15.0\n1 0 0\nINTERNAL 1 (FREE) 0\n0 0 1\n0 0 0\n0 0 0\nCONSTANT 0\n"
         "CONSTANT 0.1\nCONSTANT 0.1\n0\n0.1 0.2 0.3 0.4\n");
  read_period(1);
  EXPECT_TRUE(listed("       *** WARNING: IBOUND =  1 & LKARR =  1 at CELL I=  3, J=  1, K=  1 ***"));
}

TEST_F(lake_period_test, FlowPackageChecks) {
  // The flow input fills row 1 for LPF as well: an LPF model passes.
  const std::string file = std::string(two_lakes) + two_lake_cells + "0\n0.1 0.2 0.3 0.4\n1 2 3 4\n";
  header(file);
  EXPECT_EQ(stop_message([this] { read_period(1, 23, 0, 23); }), "no stop");
  // Row 23 alone: the flow input never ran.
  header(file);
  EXPECT_NE(stop_message([this] { read_period(1, 0, 0, 23); }), "no stop");
  EXPECT_TRUE(listed(" CANT USE LPF WITH ZEBs"));
  header(file);
  EXPECT_NE(stop_message([this] { read_period(1, 0, 0, 0); }), "no stop");
  EXPECT_TRUE(listed(" LAK Package with ZEBs requires BCF"));
}

TEST_F(lake_period_test, TransportIsRefused) {
  header(std::string(two_lakes) + two_lake_cells);
  EXPECT_NE(stop_message([this] { read_period(1, 1, 15); }), "no stop");
  EXPECT_TRUE(listed(" Transport not correct for ZEBs--program stopping"));
  EXPECT_TRUE(listed(" Please change input and restart program"));
}

}  // namespace
