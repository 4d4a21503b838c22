// Input, echo, stops and release of the time-variant materials package.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/processes/dpf_package.h"
#include "simulator/streams/sfr_state.h"
#include "simulator/utilities/units.h"
#include "tvm_fixture.h"

using namespace sim;

namespace {

std::vector<int> used(const model_array<int>& a, int count) {
  std::vector<int> v;
  for (int p = 1; p <= count; ++p) v.push_back(a(p));
  return v;
}

}  // namespace

TEST_F(tvm_test, StoragePositionsPairRecordsByNode) {
  struct position_case {
    const char* name;
    const char* block;  // counts and records of block 0
    std::vector<int> ss, sy;
  };
  const position_case cases[] = {
      // Three SS and two SY records for other nodes: five positions.
      {"others", "0 0 3 2 0\n1 1e-4\n2 1e-4\n3 1e-4\n4 0.2\n5 0.2\n", {1, 2, 3, 0, 0}, {0, 0, 0, 1, 2}},
      // An SY record for a node with an SS record joins its position.
      {"joins", "0 0 2 2 0\n1 1e-4\n2 1e-4\n2 0.2\n6 0.2\n", {1, 2, 0}, {0, 1, 2}},
      // A node twice keeps one position, the later record's.
      {"twice", "0 0 2 2 0\n3 1e-4\n3 2e-4\n5 0.2\n5 0.3\n", {2, 0}, {0, 2}},
      // SY records join the position their node already has, whether it
      // came from an SS record (node 5) or an earlier SY record (node 6).
      {"mixed", "0 0 2 3 0\n3 1e-4\n5 1e-4\n5 0.2\n6 0.2\n6 0.3\n", {1, 2, 0}, {0, 1, 3}},
      {"ss twice then sy", "0 0 2 1 0\n3 1e-4\n3 2e-4\n3 0.2\n", {2}, {1}},
      {"none", "0 0 0 0 0\n", {}, {}},
  };
  for (const position_case& c : cases) {
    SCOPED_TRACE(c.name);
    model(6, 3);
    read_tvm(std::string("0 0 0 0 0 0\n") + c.block);
    const tvm_state_record& t = tvm_state;
    ASSERT_EQ(t.STORAGE_CHANGE_COUNT, static_cast<int>(c.ss.size()));
    EXPECT_EQ(used(t.STORAGE_CHANGE_SS_INDEX, t.STORAGE_CHANGE_COUNT), c.ss);
    EXPECT_EQ(used(t.STORAGE_CHANGE_SY_INDEX, t.STORAGE_CHANGE_COUNT), c.sy);
    TVM_DEALLOCATE();
  }
}

TEST_F(tvm_test, StorageEndValuesAreCapacities) {
  model(2, 3);
  read_tvm("0 0 0 0 0 0\n0 0 1 1 0\n2 1e-4\n1 0.2\n");
  const tvm_state_record& t = tvm_state;
  // Cells 10 x 10, 10 thick: SS x area x thickness, SY x area.
  EXPECT_EQ(t.SS_END_VALUES(1), 1e-4f * 100.0f * 10.0f);
  EXPECT_EQ(t.SS_START_VALUES(1), 0.01f);
  EXPECT_EQ(t.SY_END_VALUES(1), 0.2f * 100.0f);
  EXPECT_EQ(t.SY_START_VALUES(1), 10.0f);
  TVM_DEALLOCATE();
  // A storage coefficient is multiplied by the area only.
  model(2, 3);
  bcf_flow_properties.STORAGECOEFFICIENT = 1;
  read_tvm("0 0 0 0 0 0\n0 0 1 0 0\n2 1e-4\n");
  EXPECT_EQ(tvm_state.SS_END_VALUES(1), 1e-4f * 100.0f);
}

TEST_F(tvm_test, FixedColumnsWithoutImpliedDecimals) {
  model(2, 0);
  global_options.FREE_FORMAT_FLAG = 0;
  read_tvm("# a comment\n         2        -1        10         0         0         0\n"
           "         1         0         0         0         0\n"
           "         2        25\n");
  const tvm_state_record& t = tvm_state;
  EXPECT_EQ(t.TVM_PRINT_LEVEL, 2);
  EXPECT_EQ(t.TVMLOGBASEHK, -1.0f);
  EXPECT_EQ(t.TVMLOGBASEVKA, 10.0f);
  EXPECT_EQ(t.LOG_FACTOR_VKA, 1.0f / std::log(10.0f));
  EXPECT_EQ(t.LOG_FACTOR_SS, 1.0f);
  EXPECT_EQ(t.LOG_FACTOR_HK, 0.0f);
  EXPECT_EQ(t.HK_CHANGE_CELLS(1), 2);
  EXPECT_EQ(t.HK_END_VALUES(1), 25.0f);
  EXPECT_EQ(t.HK_START_VALUES(1), 1.0f);
  const std::string list = list_text();
  EXPECT_NE(list.find(" # a comment\n"), std::string::npos) << list;
}

// Streams with unsaturated flow beneath them (ISFROPT above 1) keep their
// own properties: a warning says so, and only then.
TEST_F(tvm_test, StreamsWithUnsaturatedFlowAreWarnedAbout) {
  const std::string warning = "WARNING: SFR PACKAGE IS ACTIVE WITH ISFROPT GREATER THAN 1.";
  struct stream_case {
    int sfr_unit, isfropt;
    bool warned;
  };
  for (const stream_case c : {stream_case{44, 2, true}, stream_case{44, 5, true}, stream_case{44, 1, false},
                              stream_case{0, 3, false}}) {
    SCOPED_TRACE(std::to_string(c.sfr_unit) + " " + std::to_string(c.isfropt));
    model(2, 0);
    const std::size_t before = list_text().size();
    sim::sfr_state.ISFROPT = c.isfropt;
    read_tvm("0 0 0 0 0 0\n0 0 0 0 0\n", 11, 0, c.sfr_unit);
    sim::sfr_state.ISFROPT = 0;
    const std::string echo = list_text().substr(before);
    EXPECT_EQ(echo.find(warning) != std::string::npos, c.warned) << echo;
    TVM_DEALLOCATE();
  }
}

TEST_F(tvm_test, EchoOfTheFirstBlockAndItsApplication) {
  model(2, 0);
  read_tvm("2 -1 0 0 0 0\n1 0 0 0 0\n2 5.0\n1 0 0 0 0\n1 7.0\n");
  std::string list = list_text();
  EXPECT_NE(list.find("\n TVM -- TIME-VARIANT MATERIALS VERSION 2, 1/13/2016\n INPUT READ FROM UNIT   31\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("STEP FUNCTION FOR HK IS USED, TVMLOGBASEHK ="), std::string::npos);
  EXPECT_NE(list.find("TVM INTERPOLATES VKA VALUES LINEARLY (TVMLOGBASEVKA = 0)"), std::string::npos);
  EXPECT_EQ(list.find("DDFTR"), list.find("DDFTR VALUES FOR STRESS PERIOD")) << "no DDFTR mode line";
  EXPECT_NE(list.find(" READING       1 HK,        0 VKA,        0 SS,        0 SY AND        0 DDFTR "
                      "VALUES FOR STRESS PERIOD        0\n"
                      "  HK FOR CELL        2 WILL BE CHANGED TO     5.00000    \n"),
            std::string::npos)
      << list;

  TVM_READ_PERIOD(tvm_unit, 0, 0, 0, 1);
  EXPECT_EQ(bcf_flow_properties.HK(2), 5.0f);
  list = list_text();
  EXPECT_NE(list.find(" TVM CHANGING        1 HK VALUES AT START OF STRESS PERIOD  1\n"
                      "  HK FOR CELL        2 CHANGED TO     5.00000     AT START OF STRESS PERIOD 1\n"),
            std::string::npos)
      << list;
  // Block 1 in step mode.
  EXPECT_NE(list.find("  HK FOR CELL        1 WILL BE SET TO     7.00000    \n"), std::string::npos) << list;
  // The rebuild: transmissivities 10 and 50, half lengths 5, factor 10/10.
  const double conductance = 10.0 * 50.0 * 10.0 / (5.0 * 10.0 + 5.0 * 50.0);
  EXPECT_NEAR(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 2)), conductance, 1e-12);
}

TEST_F(tvm_test, InputStops) {
  struct stop_case {
    const char* name;
    const char* text;
    int laycon;
    int lpf_unit;
    const char* message;
  };
  const stop_case cases[] = {
      {"node 0", "0 0 0 0 0 0\n1 0 0 0 0\n0 1.0\n", 0, 11, "HK RECORD 1 OF BLOCK 0 OF"},
      {"node above NODES", "0 0 0 0 0 0\n0 1 0 0 0\n3 1.0\n", 0, 11, "NODE 3 IS OUTSIDE 1..2"},
      {"log base 1", "0 1 0 0 0 0\n", 0, 11, "LOGARITHMIC BASE 1 FOR HK"},
      {"log of 0", "0 10 0 0 0 0\n1 0 0 0 0\n2 0.0\n", 0, 11, "FOR NODE 2 IN BLOCK 0"},
      {"step SS", "0 0 0 -1 0 0\n", 0, 11, "TVM DOES NOT SUPPORT STEP FUNCTION FOR SS (TVMLOGBASESS ="},
      {"step SY", "0 0 0 0 -2 0\n", 0, 11, "TVM DOES NOT SUPPORT STEP FUNCTION FOR SY (TVMLOGBASESY ="},
      {"DDFTR without dual porosity", "0 0 0 0 0 0\n0 0 0 0 1\n1 1.0\n", 0, 11,
       "DDFTR RECORDS NEED THE DUAL-POROSITY FLOW PACKAGE IN BLOCK 0 OF"},
      {"no LPF", "0 0 0 0 0 0\n0 1 0 0 0\n1 1.0\n", 0, 0, "HK, VKA AND SS RECORDS NEED THE LPF PACKAGE"},
      {"SY confined", "0 0 0 0 0 0\n0 0 0 1 0\n1 0.2\n", 0, 11, "SY RECORDS NEED"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    model(2, c.laycon);
    const std::string list = expect_stop([&] { read_tvm(c.text, c.lpf_unit); });
    EXPECT_NE(list.find(c.message), std::string::npos) << list;
    TVM_DEALLOCATE();
    close_unit(list_unit);
  }
}

// Each record's value lies in its range (no conductivity, storage
// coefficient or transfer rate below 0, a specific yield at most 1): each
// stops at its record, naming it, its block, the file and the node, on the
// console as in the list file.
TEST_F(tvm_test, ValuesOutOfRangeStopAtTheirRecord) {
  struct range_case {
    const char* text;
    int laycon;
    bool dual_porosity;
    const char* record;  // then the file, then
    const char* reason;
  };
  const range_case cases[] = {
      {"0 0 0 0 0 0\n2 0 0 0 0\n1 1.0\n2 -2.5\n", 0, false, "TVM INPUT: HK OF RECORD 2 OF BLOCK 0 OF UNIT 31 (FILE ",
       "NODE 2 IS -2.50000; IT MUST BE 0 OR MORE"},
      {"0 0 0 0 0 0\n0 0 1 0 0\n2 -1.0E-5\n", 0, false, "TVM INPUT: SS OF RECORD 1 OF BLOCK 0 OF UNIT 31 (FILE ",
       "NODE 2 IS -0.100000E-04; IT MUST BE 0 OR MORE"},
      {"0 0 0 0 0 0\n0 0 0 1 0\n1 -0.2\n", 2, false, "TVM INPUT: SY OF RECORD 1 OF BLOCK 0 OF UNIT 31 (FILE ",
       "NODE 1 IS -0.200000; IT MUST BE FROM 0 TO 1"},
      {"0 0 0 0 0 0\n0 0 0 1 0\n2 1.5\n", 2, false, "TVM INPUT: SY OF RECORD 1 OF BLOCK 0 OF UNIT 31 (FILE ",
       "NODE 2 IS 1.50000; IT MUST BE FROM 0 TO 1"},
      {"0 0 0 0 0 0\n0 0 0 0 1\n2 -0.5\n", 0, true, "TVM INPUT: DDFTR OF RECORD 1 OF BLOCK 0 OF UNIT 31 (FILE ",
       "NODE 2 IS -0.500000; IT MUST BE 0 OR MORE"},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(c.record);
    model(2, c.laycon);
    if (c.dual_porosity) {
      global_options.DPF_FLAG = 1;
      dpf_immobile_state.TRANSFER_RATE.allocate(2, 1.0f);
      dpf_immobile_state.FRACTURE_POROSITY.allocate(2, 1.0f);
    }
    std::ostringstream console;
    set_console_stream(&console);
    const std::string list = expect_stop([&] { read_tvm(c.text, 11, c.dual_porosity ? 12 : 0); });
    set_console_stream(nullptr);
    const std::string text = std::string(c.record) + path("model.tvm") + "), " + c.reason;
    EXPECT_NE(list.find(text), std::string::npos) << list;
    EXPECT_NE(console.str().find(text), std::string::npos) << console.str();
    TVM_DEALLOCATE();
    dpf_immobile_state = dpf_immobile_state_record{};
    global_options.DPF_FLAG = 0;
    close_unit(list_unit);
  }
}

// The counts size the change lists before any record is read: together
// they cannot exceed the file's bytes (each record is a line of its own).
// Counts below 0 read no records.
TEST_F(tvm_test, CountsBeyondTheFileStopBeforeAnythingIsSized) {
  model(2, 0);
  const std::string text = "0 0 0 0 0 0\n1000000 0 -5 0 0\n1 1.0\n";
  const std::string list = expect_stop([&] { read_tvm(text); });
  EXPECT_NE(list.find("TVM: THE COUNTS IN BLOCK 0 OF UNIT 31 (FILE " + path("model.tvm") +
                      ") DECLARE 1000000 CHANGE RECORDS, MORE THAN THE FILE (" + std::to_string(text.size()) +
                      " BYTES) CAN HOLD"),
            std::string::npos)
      << list;
  TVM_DEALLOCATE();
  close_unit(list_unit);
}

// A value is checked only where an equation uses it. Each row changes one
// thing against a record that would stop where it is used (the table
// above): the node (inactive, constant-head), the layer type, the
// connection (VKA in one layer), the option (VKA as a ratio) or the kind
// of run (DDFTR in a run without a transient period). VKA has no range at
// all: a value not above 0, or as the ratio of HK to it not above 1.0E-20,
// closes the vertical connection.
TEST_F(tvm_test, RangesApplyWhereAnEquationUsesTheValue) {
  struct use_case {
    const char* name;
    const char* text;
    int laycon, nlay;
    int ibound_2;          // IBOUND of node 2
    int layvka;            // -1: no LAYVKA array
    int top_laycon;        // LAYCON of layer 1 when not -1
    bool steady_only;
    float* (*value)();     // the value kept
    float expected;
  };
  const use_case cases[] = {
      {"HK of an inactive node", "0 0 0 0 0 0\n1 0 0 0 0\n2 -999\n", 0, 1, 0, -1, -1, false,
       [] { return &tvm_state.HK_END_VALUES(1); }, -999.0f},
      {"SS of a constant-head node", "0 0 0 0 0 0\n0 0 1 0 0\n2 -1.0\n", 0, 1, -1, -1, -1, false,
       [] { return &tvm_state.SS_START_VALUES(1); }, 0.01f},
      {"SY of a node of a confined layer", "0 0 0 0 0 0\n0 0 0 1 0\n2 2.0\n", 3, 2, 1, -1, 0, false,
       [] { return &tvm_state.SY_START_VALUES(1); }, 10.0f},
      {"VKA below 0 in one layer", "0 0 0 0 0 0\n0 1 0 0 0\n1 -2.5\n", 0, 1, 1, -1, -1, false,
       [] { return &tvm_state.VKA_END_VALUES(1); }, -2.5f},
      {"VKA below 0 across layers", "0 0 0 0 0 0\n0 1 0 0 0\n1 -2.5\n", 0, 2, 1, 0, -1, false,
       [] { return &tvm_state.VKA_END_VALUES(1); }, -2.5f},
      {"VKA of 0 as a ratio", "0 0 0 0 0 0\n0 1 0 0 0\n1 0.0\n", 0, 2, 1, 1, -1, false,
       [] { return &tvm_state.VKA_END_VALUES(1); }, 0.0f},
      {"VKA of 0 in logarithmic mode in one layer", "0 0 10 0 0 0\n0 1 0 0 0\n1 0.0\n", 0, 1, 1, -1, -1, false,
       [] { return &tvm_state.VKA_END_VALUES(1); }, 0.0f},
      {"DDFTR in a steady run", "0 0 0 0 0 0\n0 0 0 0 1\n2 -0.5\n", 0, 1, 1, -1, -1, true,
       [] { return &tvm_state.DDFTR_START_VALUES(1); }, 1.0f},
  };
  for (const use_case& c : cases) {
    SCOPED_TRACE(c.name);
    model(2, c.laycon, c.nlay);
    global_cell_arrays.IBOUND(2) = c.ibound_2;
    if (c.layvka >= 0) bcf_flow_properties.LAYVKA.allocate(static_cast<std::size_t>(c.nlay), c.layvka);
    if (c.top_laycon >= 0) bcf_flow_properties.LAYCON(1) = c.top_laycon;
    if (c.steady_only) {
      global_dimensions.SIMULATION_KIND = 0;
      time_discretization.STEADY_STATE_FLAGS.fill(1);
    }
    const bool dual = std::string(c.name).find("DDFTR") != std::string::npos;
    if (dual) {
      global_options.DPF_FLAG = 1;
      dpf_immobile_state.TRANSFER_RATE.allocate(2, 1.0f);
      dpf_immobile_state.FRACTURE_POROSITY.allocate(2, 1.0f);
    }
    read_tvm(c.text, 11, dual ? 12 : 0);
    EXPECT_EQ(*c.value(), c.expected);
    TVM_DEALLOCATE();
    dpf_immobile_state = dpf_immobile_state_record{};
    global_options.DPF_FLAG = 0;
    close_unit(list_unit);
  }
}

// Where a value is used, it is checked: HK of a node that is inactive but
// able to wet, SY of a convertible layer's node beside a confined layer,
// VKA of 0 in logarithmic mode across layers (no logarithm), DDFTR where
// the immobile domain exchanges water.
TEST_F(tvm_test, ValuesWhereAnEquationUsesThemStop) {
  struct stop_case {
    const char* name;
    const char* text;
    int nlay;
    const char* reason;
  };
  const stop_case cases[] = {
      {"HK of a node able to wet", "0 0 0 0 0 0\n1 0 0 0 0\n2 -5.0\n", 1,
       "TVM INPUT: HK OF RECORD 1 OF BLOCK 0 OF UNIT 31"},
      {"SY of the convertible layer", "0 0 0 0 0 0\n0 0 0 1 0\n3 2.0\n", 2,
       "NODE 3 IS 2.00000; IT MUST BE FROM 0 TO 1"},
      {"VKA of 0 in logarithmic mode across layers", "0 0 10 0 0 0\n0 1 0 0 0\n1 0.0\n", 2,
       "FOR NODE 1 IN BLOCK 0 OF UNIT 31"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    model(2, 3, c.nlay);
    bcf_flow_properties.LAYCON(1) = 0;
    global_cell_arrays.IBOUND(2) = 0;
    set_rewettable_nodes({0, 1, 0, 0});
    const std::string list = expect_stop([&] { read_tvm(c.text); });
    forget_rewettable_nodes();
    EXPECT_NE(list.find(c.reason), std::string::npos) << list;
    TVM_DEALLOCATE();
    close_unit(list_unit);
  }
}

// The stops of the package's own layouts reach the console too.
TEST_F(tvm_test, ListedStopsReachTheConsole) {
  model(2, 0);
  std::ostringstream console;
  set_console_stream(&console);
  expect_stop([&] { read_tvm("0 0 0 -1 0 0\n"); });
  set_console_stream(nullptr);
  EXPECT_NE(console.str().find(" TVM DOES NOT SUPPORT STEP FUNCTION FOR SS (TVMLOGBASESS =  -1.0 )"),
            std::string::npos)
      << console.str();
}

TEST_F(tvm_test, ConnectionConductivitiesStop) {
  model(2, 0);
  bcf_flow_properties.IKCFLAG = 1;
  const std::string list = expect_stop([&] { read_tvm("0 0 0 0 0 0\n0 0 0 0 0\n"); });
  EXPECT_NE(list.find("TVM MAY ONLY BE USED WITH NODAL CONDUCTIVITIES (IKCFLAG = 0 IN LPF PACKAGE)."),
            std::string::npos)
      << list;
}

TEST_F(tvm_test, ReleasesAreHarmlessAndClearTheBudgetHook) {
  TVM_DEALLOCATE();
  TVM_DEALLOCATE();
  EXPECT_EQ(TVM_STORAGE_BUDGET, nullptr);
  model(2, 0);
  read_tvm("0 0 0 0 0 0\n2 0 0 0 0\n1 2.0\n2 3.0\n");
  EXPECT_NE(TVM_STORAGE_BUDGET, nullptr);
  EXPECT_EQ(tvm_state.INITIAL_CONDUCTANCE_FACTOR.size(), 1u);
  TVM_DEALLOCATE();
  EXPECT_EQ(TVM_STORAGE_BUDGET, nullptr);
  EXPECT_FALSE(tvm_state.HK_CHANGE_CELLS.allocated());
  EXPECT_FALSE(tvm_state.INITIAL_CONDUCTANCE_FACTOR.allocated());
  EXPECT_EQ(tvm_state.HK_CHANGE_COUNT, 0);
  TVM_DEALLOCATE();
}

// Blocks follow one another without separators: a change record more than
// a block declares would be read as the next block's counts, the lines
// after it as its records. A block's counts are one line of five numbers;
// a line of fewer stops, naming that line. Blank lines before the counts
// and the list-directed forms of five values ("5*0") are counts as well.
TEST_F(tvm_test, ABlockBeginsWithOneLineOfFiveCounts) {
  struct block_case {
    const char* name;
    const char* text;    // record 1 and block 0
    const char* block;   // what follows: block 1
    const char* reason;  // nullptr: block 1 is read
    int line;            // the line the stop names
  };
  const block_case cases[] = {
      {"a record left over", "0 0 0 0 0 0\n1 0 0 0 0\n1 2.0\n", "2 2.5\n0 0 0 0 0\n",
       "TVM: THE COUNT RECORD OF BLOCK 1 OF UNIT 31 (FILE ", 4},
      {"a whole-numbered record left over", "0 0 0 0 0 0\n1 0 0 0 0\n1 2.0\n", "2 3\n0 0 0 0 0\n",
       "HOLDS 2 NUMBERS ON ITS LINE; A BLOCK BEGINS WITH ONE LINE OF FIVE COUNTS", 4},
      {"a count that is no whole number", "0 0 0 0 0 0\n0 0 0 0 0\n", "1.5 0 0 0 0\n",
       "TVM: THE HK COUNT OF BLOCK 1 OF UNIT 31 (FILE ", 3},
      {"blank lines before the counts", "0 0 0 0 0 0\n0 0 0 0 0\n", "\n\n1 0 0 0 0\n2 4.0\n", nullptr, 0},
      {"repeated counts", "0 0 0 0 0 0\n0 0 0 0 0\n", "5*0\n", nullptr, 0},
      {"a note after the counts", "0 0 0 0 0 0\n0 0 0 0 0\n", "1 0 0 0 0  period one\n2 4.0\n", nullptr, 0},
  };
  for (const block_case& c : cases) {
    SCOPED_TRACE(c.name);
    model(2, 0);
    read_tvm(std::string(c.text) + c.block);
    if (c.reason == nullptr) {
      TVM_READ_PERIOD_DATA(tvm_unit, 1);
      if (tvm_state.HK_CHANGE_COUNT == 1) {
        EXPECT_EQ(tvm_state.HK_END_VALUES(1), 4.0f);
      }
    } else {
      EXPECT_THROW(TVM_READ_PERIOD_DATA(tvm_unit, 1), simulator_stop);
      const std::string list = list_text();
      EXPECT_NE(list.find(c.reason), std::string::npos) << list;
      // The stop names the line that should hold the counts.
      EXPECT_NE(list.find("READ AT LINE " + std::to_string(c.line) + " OF FILE"), std::string::npos) << list;
    }
    TVM_DEALLOCATE();
    close_unit(list_unit);
  }
}
