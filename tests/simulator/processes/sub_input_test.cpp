// Input and release of the subsidence package.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sub_fixture.h"
#include "simulator/core/package_table.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

const std::string no_delay_arrays = "CONSTANT 9.5\nCONSTANT 0.1\nCONSTANT 1.0\nCONSTANT 0.0\n";

TEST_F(sub_test, echoes_the_header_counts_and_the_no_delay_arrays) {
  grid(1, 1, 2, 4.0, 9.0);
  read("# a comment\n0 0 1 0 0 0 0.0 0.0 0 0 0\n1\n" + no_delay_arrays);
  const auto& s = sim::sub_state;
  for (const char* line : {
           "SUB7 -- SUBSIDENCE PACKAGE, VERSION 7, 03/31/2006 INPUT READ FROM UNIT 11",
           "         NUMBER OF SYSTEMS OF NO-DELAYED INTERBEDS:  1",
           "              NUMBER OF SYSTEMS OF DELAY INTERBEDS:  0",
           "                          NUMBER OF MATERIAL ZONES:  0",
           "                    NUMBER OF NODES IN EACH STRING:  0",
           " RESTART INFORMATION WILL NOT BE SAVED FOR DELAY INTERBEDS",
           " RESTART INFORMATION WILL NOT BE READ FOR DELAY INTERBEDS",
           " MODEL LAYER ASSIGNMENTS FOR EACH OF  1 NO-DELAY SYSTEMS OF INTERBEDS:",
           "    1",
           "  SYSTEM   1 OF NO-DELAY BEDS:",
           " # a comment",
       }) {
    EXPECT_TRUE(listed(line)) << line;
  }
  EXPECT_TRUE(s.HAS_NO_DELAY_BEDS);
  EXPECT_FALSE(s.HAS_DELAY_BEDS);
  EXPECT_EQ(s.DELAY_HEAD_CHANGE_FACTOR, 1.0f);  // 0.0 in the input
  // The preconsolidation head above the starting head 9 comes down to it;
  // the storages are multiplied by the cell area 4.
  EXPECT_EQ(s.PRECONSOLIDATION_HEAD(1), 9.0f);
  EXPECT_EQ(s.PRECONSOLIDATION_HEAD(2), 9.0f);
  EXPECT_EQ(s.ELASTIC_STORAGE(2), 0.4f);
  EXPECT_EQ(s.VIRGIN_STORAGE(1), 4.0f);
  // Without delay systems the delay arrays hold one element.
  EXPECT_EQ(s.DZ.size(), 1u);
  EXPECT_EQ(s.DELAY_HEAD.size(), 1u);
}

TEST_F(sub_test, keeps_a_preconsolidation_head_below_the_start_and_a_nonzero_change_factor) {
  grid(1, 1, 1, 1.0, 10.0);
  read("0 0 1 0 0 0 0.0 -0.5\n1\n" + no_delay_arrays);
  EXPECT_EQ(sim::sub_state.PRECONSOLIDATION_HEAD(1), 9.5f);
  EXPECT_EQ(sim::sub_state.DELAY_HEAD_CHANGE_FACTOR, -0.5f);
  EXPECT_EQ(sim::sub_state.RESTART_READ_UNIT, 0);  // missing values read as 0
}

// Two delay systems in layers 2 and 1 of a 1 x 3 grid. RNB 1, 0.5, 2 in the
// first system and 0, 1, 1 in the second: 4 strings of NN 4 nodes.
const std::string two_delay_systems =
    "0 0 0 2 1 4 0.0 0.0 0 0 0\n"
    "2 1\n"
    "INTERNAL 1.0 (FREE) 0\n1.0 0.5 2.0\n"
    "INTERNAL 1.0 (FREE) 0\n0.0 1.0 1.0\n"
    "1.0 2.0\n3.0\n"
    "INTERNAL 1.0 (FREE) 0\n10.0 11.0 12.0\n"
    "CONSTANT 11.5\n"
    "CONSTANT 0.25\n"
    "INTERNAL 1.0 (FREE) 0\n7.0 0.0 3.5\n"
    "CONSTANT 1\n"
    "CONSTANT 20.0\n"
    "CONSTANT 5.0\n"
    "CONSTANT 0.0\n"
    "CONSTANT 7.0\n"
    "CONSTANT 1\n";

TEST_F(sub_test, numbers_strings_across_systems_and_scales_every_thickness_once) {
  grid(2, 1, 3);
  read(two_delay_systems);
  const auto& s = sim::sub_state;
  EXPECT_EQ(s.DELAY_NODE_TOTAL, 16);
  // The zone's values may run onto a second line.
  EXPECT_EQ(s.ZONE_PROPERTIES(1), 1.0f);
  EXPECT_EQ(s.ZONE_PROPERTIES(3), 3.0f);
  // NN 4: spacing = thickness x 0.5/3.5, so 7.0 -> 1.0 and 3.5 -> 0.5; the
  // RNB 0.5 cell may have DZ 0 and is scaled all the same.
  EXPECT_FLOAT_EQ(s.DZ(1), 1.0f);
  EXPECT_EQ(s.DZ(2), 0.0f);
  EXPECT_FLOAT_EQ(s.DZ(3), 0.5f);
  EXPECT_FLOAT_EQ(s.DZ(4), 1.0f);
  // Strings: system 1 cells 1 and 3, system 2 cells 2 and 3.
  const std::vector<float> heads = {10, 12, 20, 20};
  const std::vector<float> precon = {10, 11.5, 5, 5};
  for (int string = 0; string < 4; ++string) {
    for (int i = 1; i <= 4; ++i) {
      const int node = string * 4 + i;
      EXPECT_EQ(s.DELAY_HEAD(node), heads[static_cast<std::size_t>(string)]) << node;
      EXPECT_EQ(s.DELAY_HEAD_START(node), heads[static_cast<std::size_t>(string)]) << node;
      EXPECT_EQ(s.DELAY_PRECONSOLIDATION_HEAD(node), precon[static_cast<std::size_t>(string)]) << node;
    }
  }
  EXPECT_EQ(s.DELAY_COMPACTION(1), 0.25f);
  EXPECT_TRUE(listed("    1         1.0000              2.0000              3.0000"));
  EXPECT_TRUE(listed(" MATERIAL PROPERTIES OF INTERBEDS WITH DELAY PROPERTIES"));
}

TEST_F(sub_test, reads_delay_heads_from_a_restart_stream) {
  grid(1, 1, 2);
  {
    std::ofstream out(path("restart.bin"), std::ios::binary);
    const std::int32_t count = 4;
    const float values[8] = {1, 2, 3, 4, 0.5f, 1.5f, 2.5f, 3.5f};
    out.write(reinterpret_cast<const char*>(&count), 4);
    out.write(reinterpret_cast<const char*>(values), sizeof values);
  }
  sim::open_unit(30, path("restart.bin"), sim::unit_form::binary, sim::unit_status::old_file,
                 sim::unit_action::read);
  read("0 0 0 1 1 2 0.0 0.0 0 0 30\n1\nINTERNAL 1.0 (FREE) 0\n1.0 1.0\n1.0 1.0 1.0\n"
       "CONSTANT 0.0\nCONSTANT 3.0\nCONSTANT 1\n");
  const auto& s = sim::sub_state;
  EXPECT_TRUE(listed(" RESTART INFORMATION WILL BE READ FROM UNIT    30 FOR DELAY INTERBEDS"));
  EXPECT_TRUE(listed(" HEAD AND PRECONSOLIDATION HEAD FOR DELAY BEDS ARE BEING READ FROM RESTART RECORDS"));
  EXPECT_EQ(s.DELAY_HEAD(1), 1.0f);
  EXPECT_EQ(s.DELAY_HEAD(4), 4.0f);
  EXPECT_EQ(s.DELAY_HEAD_START(3), 3.0f);
  EXPECT_EQ(s.DELAY_PRECONSOLIDATION_HEAD(4), 3.5f);
  EXPECT_FLOAT_EQ(s.DZ(2), 1.0f);  // 3.0 x 0.5/1.5
}

struct stop_case {
  const char* name;
  std::string input;
  std::string line;  // a line the list file must hold
};

class sub_stop_test : public sub_test, public ::testing::WithParamInterface<stop_case> {};

// The message is in the list file as the line stands and on the console.
TEST_P(sub_stop_test, stops_with_its_message_in_the_list_file_and_on_the_console) {
  grid(1, 1, 2);
  package(GetParam().input);
  std::ostringstream console;
  sim::set_console_stream(&console);
  EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
  sim::set_console_stream(nullptr);
  const std::string& line = GetParam().line;
  EXPECT_TRUE(listed(line)) << line;
  EXPECT_NE(console.str().find(line.substr(line.find_first_not_of(' '))), std::string::npos) << console.str();
}

const std::string delay_head = "0 0 0 1 1 2\n1\nCONSTANT 1.0\n";
// The delay arrays after the zone: starting and preconsolidation heads,
// compaction, thickness, zone 1 everywhere.
const std::string delay_arrays = "CONSTANT 1\nCONSTANT 1\nCONSTANT 0\nCONSTANT 1.0\nCONSTANT 1\n";
INSTANTIATE_TEST_SUITE_P(
    input, sub_stop_test,
    ::testing::Values(
        stop_case{"no_systems", "0 0 0 0\n",
                  " NO LAYERS WITH INTERBED STORAGE OF EITHER TYPE WERE SPECIFIED IN INPUT."},
        stop_case{"no_zone", "0 0 0 1 0 2\n",
                  " STOPPING-- At least one property zone must be specified for delay beds."},
        stop_case{"one_node", "0 0 0 1 1 1\n",
                  " STOPPING-- Number of nodes in strings for delay beds (NN) should be at least 2."},
        stop_case{"no_delay_layer", "0 0 2 0\n1 2\n",
                  " IMPROPER LAYER ASSIGNMENT FOR NO-DELAY SYSTEM OF INTERBEDS."},
        stop_case{"delay_layer", "0 0 0 1 1 2\n0\n",
                  " IMPROPER LAYER ASSIGNMENT FOR DELAY SYSTEM OF INTERBEDS."},
        stop_case{"no_beds", "0 0 0 1 1 2\n1\nCONSTANT 0.9\n",
                  " STOPPING-- Delay beds were not found in  array specifying numbers of delay beds (RNB)."},
        stop_case{"zero_thickness",
                  delay_head + "1 1 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 0\nCONSTANT 0.0\nCONSTANT 1\n",
                  " MAKE SURE THAT DZ IS GREATER THAN 0.0 AT ALL CELLS WHERE RNB"},
        stop_case{"zone_outside",
                  delay_head + "1 1 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 0\nCONSTANT 1.0\nCONSTANT 2\n",
                  " MATERIAL ZONE         2 OF DELAY SYSTEM   1 AT CELL         1 IS NOT ONE OF ZONES 1 TO    1."},
        stop_case{"zero_pivot", delay_head + "0 1 0\n" + delay_arrays,
                  " SUB INPUT: MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 1 (LAYER 1, ROW 1, COLUMN 1)) HAS A "
                  "HYDRAULIC CONDUCTIVITY OF 0 AND A SPECIFIC STORAGE OF 0; A ZERO CONDUCTIVITY NEEDS NON-ZERO "
                  "ELASTIC AND INELASTIC STORAGE"},
        stop_case{"negative_conductivity", delay_head + "-1 1 1\n" + delay_arrays,
                  " SUB INPUT: HYDRAULIC CONDUCTIVITY OF MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 1 (LAYER 1, "
                  "ROW 1, COLUMN 1)) IS -1.00000; IT MUST BE 0 OR MORE"},
        stop_case{"negative_storage", delay_head + "1 -1 1\n" + delay_arrays,
                  " SUB INPUT: ELASTIC SPECIFIC STORAGE OF MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 1 (LAYER 1, "
                  "ROW 1, COLUMN 1)) IS -1.00000; IT MUST BE 0 OR MORE"},
        stop_case{"negative_inelastic_storage", delay_head + "1 1 -1E-3\n" + delay_arrays,
                  " SUB INPUT: INELASTIC SPECIFIC STORAGE OF MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 1 (LAYER "
                  "1, ROW 1, COLUMN 1)) IS -0.100000E-02; IT MUST BE 0 OR MORE"},
        stop_case{"negative_elastic_storage", "0 0 1 0\n1\nCONSTANT 9.5\nCONSTANT -0.1\n",
                  " SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000; IT MUST "
                  "BE 0 OR MORE"},
        stop_case{"negative_virgin_storage",
                  "0 0 1 0\n1\nCONSTANT 9.5\nCONSTANT 0.1\nINTERNAL 1.0 (FREE) 0\n1.0 -2.0\n",
                  " SUB INPUT: VIRGIN INTERBED STORAGE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -2.00000; IT MUST BE "
                  "0 OR MORE"},
        stop_case{"string_nodes_beyond_32_bits", "0 0 0 1 1 2000000000\n1\nCONSTANT 1.0\n",
                  " 2 CELLS WITH DELAY BEDS AND 2000000000 NODES IN EACH STRING (NN) MAKE 4000000000 STRING NODES; "
                  "AT MOST 2147483647 CAN BE HELD."},
        stop_case{"systems_times_cells_beyond_32_bits", "0 0 2000000000 0\n",
                  " 2000000000 NO-DELAY SYSTEMS OF 2 CELLS MAKE 4000000000 VALUES PER ARRAY; AT MOST 2147483647 CAN "
                  "BE HELD."},
        stop_case{"delay_systems_times_cells_beyond_32_bits", "0 0 0 1500000000 1 2\n",
                  " 1500000000 DELAY SYSTEMS OF 2 CELLS MAKE 3000000000 VALUES PER ARRAY; AT MOST 2147483647 CAN "
                  "BE HELD."},
        stop_case{"zones_beyond_32_bits", "0 0 0 1 800000000 2\n",
                  " 800000000 MATERIAL ZONES OF 3 PROPERTIES MAKE 2400000000 VALUES; AT MOST 2147483647 CAN BE "
                  "HELD."},
        // A layer beyond the count would be dropped and its arrays read as
        // the next record's.
        stop_case{"layers_beyond_the_count", "0 0 1 0\n1 1\n" + no_delay_arrays,
                  " THE LINE OF MODEL LAYER ASSIGNMENTS HOLDS 2 LAYERS FOR THE 1 NO-DELAY SYSTEMS OF INTERBEDS THAT "
                  "RECORD 1 DECLARES."},
        stop_case{"budget_unit_closed", "40 0 1 0\n",
                  " SUB: UNIT 40 FOR CELL-BY-CELL FLOW TERMS IS NOT AN OPEN BINARY FILE."},
        stop_case{"save_unit_closed", "0 1 1 0\n1\n" + no_delay_arrays + "0 0 0 41 0 0 0 0 0 0 0 0\n",
                  " SUB: UNIT 41 FOR SAVING SUBSIDENCE OUTPUT IS NOT AN OPEN BINARY FILE."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(sub_test, stops_on_a_steady_period_after_the_first) {
  grid(1, 1, 1, 1.0, 10.0, {0, 1});
  package("0 0 1 0\n1\n" + no_delay_arrays);
  EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
  EXPECT_TRUE(listed(" SUBSIDENCE CANNOT BE USED IN SIMULATIONS IN WHICH STRESS PERIODS OTHER THAN THE"));
  EXPECT_TRUE(listed("  FIRST ARE STEADY-STATE. SIMULATION ABORTED."));
}

// A switch for each of 13 outputs in every time step of the run.
// A zone's values may run onto further lines, and its check comes when a
// cell's beds use it: the stop names the line of the zone's last value.
TEST_F(sub_test, a_zone_stop_names_the_zone_line) {
  grid(1, 1, 2);
  package(delay_head + "1\n-1\n1\n" + delay_arrays);
  EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
  bool named = false;
  for (const std::string& line : lines())
    named = named || line.rfind(" THE VALUE WAS READ AT LINE 6 OF FILE", 0) == 0;
  EXPECT_TRUE(named);
}

// Values no equation uses are not checked. The interbeds add storage only in
// transient periods and only in cells whose head is solved: an inactive
// cell (real data sets put -999 there), a constant-head cell and a run
// whose only period is steady may hold anything, and so may a zone (its
// properties and its index) whose beds lie only in such cells. A note after
// the layer list is no layer.
TEST_F(sub_test, values_no_equation_uses_are_not_checked) {
  const std::string no_delay = "0 0 1 0\n1  layer of the system\nCONSTANT 9.5\nINTERNAL 1.0 (FREE) 0\n0.1 -999\n"
                               "INTERNAL 1.0 (FREE) 0\n1.0 -999\nCONSTANT 0.0\n";
  const std::string delay_bad_zone = "0 0 0 1 1 2\n1\nINTERNAL 1.0 (FREE) 0\n0.0 1.0\n-1 -1 -1\n"
                                     "CONSTANT 1\nCONSTANT 1\nCONSTANT 0\nCONSTANT 1.0\nINTERNAL 1 (FREE) 0\n1 5\n";
  struct use_case {
    const char* name;
    int ibound_2;
    std::vector<int> steady;
    const std::string* text;
  };
  const use_case cases[] = {
      {"inactive cell", 0, {0}, &no_delay},
      {"constant-head cell", -1, {0}, &no_delay},
      {"steady run", 1, {1}, &no_delay},
      {"zone of an inactive cell", 0, {0}, &delay_bad_zone},
      {"zone of a constant-head cell", -1, {0}, &delay_bad_zone},
      {"zone in a steady run", 1, {1}, &delay_bad_zone},
  };
  for (const use_case& c : cases) {
    SCOPED_TRACE(c.name);
    grid(1, 1, 2, 1.0, 10.0, c.steady);
    sim::global_cell_arrays.IBOUND(2) = c.ibound_2;
    read(*c.text);
    if (c.text == &no_delay) {
      EXPECT_EQ(sim::sub_state.ELASTIC_STORAGE(2), -999.0f);
      EXPECT_EQ(sim::sub_state.VIRGIN_STORAGE(2), -999.0f);
    } else {
      EXPECT_EQ(sim::sub_state.ZONE_PROPERTIES(1), -1.0f);
      EXPECT_EQ(sim::sub_state.MATERIAL_ZONE(2), 5);
    }
    sim::SUB_DEALLOCATE();
    sim::close_unit(in);
  }
}

// In a model whose transient boundary array can turn cells on, a delay
// zone index outside the zone table would be read past the table's end once
// its cell is turned on: it is refused in every cell with beds, while the
// same index in a model without the array is left alone (above).
TEST_F(sub_test, zone_index_outside_the_table_stops_where_a_transient_boundary_array_may_use_it) {
  const std::string delay_bad_zone = "0 0 0 1 1 2\n1\nINTERNAL 1.0 (FREE) 0\n0.0 1.0\n1.0 1.0E-4 1.0E-3\n"
                                     "CONSTANT 1\nCONSTANT 1\nCONSTANT 0\nCONSTANT 1.0\nINTERNAL 1 (FREE) 0\n1 5\n";
  grid(1, 1, 2, 1.0, 10.0, {0});
  sim::global_cell_arrays.IBOUND(2) = 0;
  sim::PACKAGE_UNITS(sim::TIB_ROW) = 77;
  package(delay_bad_zone);
  EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
  sim::PACKAGE_UNITS(sim::TIB_ROW) = 0;
  bool named = false;
  for (const std::string& line : lines()) named = named || line.find("MATERIAL ZONE         5") != std::string::npos;
  EXPECT_TRUE(named);
  sim::SUB_DEALLOCATE();
  sim::close_unit(in);
}

// A cell that is inactive but able to wet stores water once it wets: its
// interbed storage is checked like an active cell's, and so is the zone
// its beds use.
TEST_F(sub_test, values_of_cells_able_to_wet_are_checked) {
  struct wet_case {
    const char* name;
    std::string text;
    const char* reason;
  };
  const wet_case cases[] = {
      {"storage",
       "0 0 1 0\n1\nCONSTANT 9.5\nINTERNAL 1.0 (FREE) 0\n0.1 -999\nCONSTANT 1.0\nCONSTANT 0.0\n",
       " SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -999.000; IT MUST BE 0 OR MORE"},
      {"zone",
       "0 0 0 1 1 2\n1\nINTERNAL 1.0 (FREE) 0\n0.0 1.0\n-1 1 1\n" + delay_arrays,
       " SUB INPUT: HYDRAULIC CONDUCTIVITY OF MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 2 (LAYER 1, ROW 1, "
       "COLUMN 2)) IS -1.00000; IT MUST BE 0 OR MORE"},
  };
  for (const wet_case& c : cases) {
    SCOPED_TRACE(c.name);
    grid(1, 1, 2);
    sim::global_cell_arrays.IBOUND(2) = 0;
    sim::set_rewettable_nodes({0, 1});
    package(c.text);
    EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
    sim::forget_rewettable_nodes();
    EXPECT_TRUE(listed(c.reason)) << c.reason;
    sim::SUB_DEALLOCATE();
    sim::close_unit(in);
  }
}

TEST_F(sub_test, stops_when_the_output_switches_of_all_steps_exceed_32_bits) {
  grid(1, 1, 1, 1.0, 10.0, {0, 0, 0}, 1000000000);
  package("0 0 1 0\n1\n" + no_delay_arrays);
  EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
  EXPECT_TRUE(listed(" 3000000000 TIME STEPS OF 13 OUTPUT SWITCHES MAKE 39000000000 SWITCHES; AT MOST 2147483647 "
                     "CAN BE HELD."));
}

TEST_F(sub_test, accepts_a_steady_first_period) {
  grid(1, 1, 1, 1.0, 10.0, {1, 0});
  read("0 0 1 0\n1\n" + no_delay_arrays);
  EXPECT_TRUE(sim::sub_state.HAS_NO_DELAY_BEDS);
}

TEST_F(sub_test, stops_on_a_restart_of_another_node_count) {
  grid(1, 1, 2);
  {
    std::ofstream out(path("restart.bin"), std::ios::binary);
    const std::int32_t count = 3;
    out.write(reinterpret_cast<const char*>(&count), 4);
  }
  sim::open_unit(30, path("restart.bin"), sim::unit_form::binary, sim::unit_status::old_file,
                 sim::unit_action::read);
  package("0 0 0 1 1 2 0.0 0.0 0 0 30\n1\nCONSTANT 1.0\n");
  EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
  EXPECT_TRUE(listed(" HEAD AND PRECONSOLIDATION HEAD FOR DELAY BEDS CANNOT BE READ FROM RESTART RECORDS"));
}

TEST_F(sub_test, stops_on_an_unstructured_layer_of_another_size) {
  grid(2, 1, 3);
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::global_connectivity.LAST_NODE_IN_LAYER(1) = 2;  // layers of 2 and 4 nodes
  package("0 0 1 0\n1\n");
  EXPECT_THROW(sim::SUB_ALLOCATE_READ(in), sim::simulator_stop);
  EXPECT_TRUE(listed(" SUBSIDENCE NEEDS LAYERS OF EQUAL NODE COUNT: LAYER    2 HOLDS         4 NODES, "
                     "LAYER 1 HOLDS         2."));
}

TEST_F(sub_test, output_control_clamps_ranges_and_keeps_switches_given_as_negative) {
  grid(1, 1, 1, 1.0, 10.0, {0, 0, 0, 0, 0}, 2);
  read("0 2 1 0\n1\n" + no_delay_arrays +
       "0 0 0 0 0 0 0 0 -3 0 0 0\n"
       "5 3 1 9  1 1 1 1 1 1 1 1 1 1 1 1 1\n"
       "3 3 2 2 -1 0 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1\n");
  const auto& s = sim::sub_state;
  EXPECT_TRUE(listed(" NO-DELAY CRITICAL HEAD PRINT FORMAT IS NUMBER  -3"));
  EXPECT_TRUE(listed(" OUTPUT CONTROL RECORDS FOR SUB PACKAGE WILL BE READ EACH TIME STEP."));
  EXPECT_EQ(s.OUTPUT_STEP_COUNT, 10);
  EXPECT_EQ(s.output_column(3, 2), 6);
  for (int p = 1; p <= 5; ++p) {
    for (int k = 1; k <= 2; ++k) {
      for (int i = 1; i <= sim::SUB_SWITCH_COUNT; ++i) {
        const bool expected = p == 3 && !(k == 2 && i == 2);
        EXPECT_EQ(s.output_switch(i, p, k), expected) << p << " " << k << " " << i;
      }
    }
  }
}

TEST_F(sub_test, output_control_with_adaptive_steps_uses_one_column) {
  grid(1, 1, 1, 1.0, 10.0, {0, 0}, 3);
  sim::ats_controls.ATS_FLAG = 1;
  read("0 2 1 0\n1\n" + no_delay_arrays +
       "0 0 0 0 0 0 0 0 0 0 0 0\n"
       "1 1 1 1  1 1 0 0 0 0 0 0 0 0 0 0 0\n"
       "2 2 3 3  0 -1 1 0 0 0 0 0 0 0 0 0 0\n");
  const auto& s = sim::sub_state;
  EXPECT_EQ(s.OUTPUT_STEP_COUNT, 1);
  EXPECT_EQ(s.SUB_OUTPUT_FLAGS.size(), 13u);
  EXPECT_FALSE(s.output_switch(1, 1, 1));
  EXPECT_TRUE(s.output_switch(2, 2, 2));
  EXPECT_TRUE(s.output_switch(3, 1, 3));
}

TEST_F(sub_test, release_is_harmless_unread_and_twice) {
  sim::SUB_DEALLOCATE();
  sim::SUB_DEALLOCATE();
  EXPECT_FALSE(sim::sub_state.allocated);
  grid(1, 1, 1);
  read("0 0 1 0\n1\n" + no_delay_arrays);
  sim::SUB_DEALLOCATE();
  EXPECT_FALSE(sim::sub_state.PRECONSOLIDATION_HEAD.allocated());
  sim::SUB_DEALLOCATE();
}

TEST_F(sub_test, reads_a_first_record_longer_than_a_package_line) {
  grid(1, 1, 1);
  read("0 0 1 0" + std::string(3000, ' ') + "0 0 0.0 0.0 0 0 0\n1\n" + no_delay_arrays);
  EXPECT_TRUE(sim::sub_state.HAS_NO_DELAY_BEDS);
}

}  // namespace
