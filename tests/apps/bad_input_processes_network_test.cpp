// Bad input of the subsidence, time-variant material and network packages,
// tried through the real simulator on the bundled examples: sizes that no
// array can take or that the file cannot back, and values no aquifer or
// conduit can have. Every row ends in a clean stop whose reason is on the
// console and in the list file, with the file named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using bad_input_case = sim_test::variant_case;

// The subsidence example with its single layer convertible, so that it
// reads specific yield and takes SY changes.
const std::string convertible_lpf =
    "50 -1.0E30 0\n1\n0\n1.0\n0\n0\nCONSTANT 5\nCONSTANT 5\nCONSTANT 1.0000000000000001E-05\nCONSTANT 0.1\n";

// The first change record of the TVM example's period block (and the
// records `then` replaces, when given) given to another property, with a
// negative value.
sim_test::file_edit tvm_block(const std::string& counts, const std::string& value, const std::string& then = "") {
  return {"subsidence.tvm", "15 0 0 0 0\n106 2.5\n" + then, counts + "\n106 " + value + "\n"};
}

const std::vector<bad_input_case> cases = {
    // Sizes.
    {"delay-bed nodes beyond 32 bits",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "50 0 1 1 1 10 ", "50 0 1 1 1 2000000000 "}},
     "subsidence.sub",
     {"225 CELLS WITH DELAY BEDS AND 2000000000 NODES IN EACH STRING (NN) MAKE 450000000000 STRING NODES; "
      "AT MOST 2147483647 CAN BE HELD."}},
    {"nodes per segment the file cannot back",
     "simulator_well",
     "well",
     {{"well.cln", "\nCONSTANT 3\n", "\nCONSTANT 2000000000\n"}},
     "well.cln",
     {"NODES PER CLN SEGMENT: THE NETWORK NEEDS A LINE FOR EACH OF ITS 2000000000 NODES, 3 CONNECTIONS TO "
      "THE GRID AND 1 SECTION TYPES, BUT THE FILE HOLDS ONLY"}},
    {"network-to-grid connections the file cannot back",
     "simulator_well",
     "well",
     {{"well.cln", "1 -1 50 52 0 0 3 1", "1 -1 50 52 0 0 2000000000 1"}},
     "well.cln",
     {"THE DIMENSION RECORD: THE NETWORK NEEDS A LINE FOR EACH OF ITS 1 SEGMENTS, 2000000000 CONNECTIONS TO THE "
      "GRID"}},
    {"a listed segment longer than the network",
     "simulator_well",
     "well",
     {{"well.cln", "1 -1 50 52 0 0 3 1", "1 3 50 52 0 0 3 1"},
      {"well.cln", "\nCONSTANT 3\n", "\nCONSTANT 2000000000\n"}},
     "well.cln",
     {"NODES PER CLN SEGMENT: SEGMENT 1 HAS 2000000000 NODES, BUT THE NETWORK HAS 3 (ICLNNDS)"}},
    // Values.
    {"negative network node length",
     "simulator_well",
     "well",
     {{"well.cln", "2 1 0 10.0 10.0", "2 1 0 -10.0 10.0"}},
     "well.cln",
     {"CLN INPUT: CLN LENGTH OF CLN NODE 2 (NODE 677) IS -10.0000; IT MUST BE ABOVE 0"}},
    {"time-variant HK below 0",
     "simulator_subsidence",
     "subsidence",
     {tvm_block("15 0 0 0 0", "-2.5")},
     "subsidence.tvm",
     {"TVM INPUT: HK OF RECORD 1 OF BLOCK 1 OF UNIT 61", "NODE 106 (LAYER 1, ROW 8, COLUMN 1) IS -2.50000; IT MUST BE 0 OR MORE"}},
    // Storage changes at node 107: node 106 holds a constant head, which
    // stores nothing.
    {"time-variant SS below 0",
     "simulator_subsidence",
     "subsidence",
     {tvm_block("0 0 15 0 0", "1.0E-5\n107 -1.0E-5", "107 2.5\n")},
     "subsidence.tvm",
     {"TVM INPUT: SS OF RECORD 2 OF BLOCK 1", "NODE 107 (LAYER 1, ROW 8, COLUMN 2) IS", "IT MUST BE 0 OR MORE"}},
    {"time-variant SY below 0",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.lpf", "", convertible_lpf}, tvm_block("0 0 0 15 0", "0.1\n107 -0.1", "107 2.5\n")},
     "subsidence.tvm",
     {"TVM INPUT: SY OF RECORD 2 OF BLOCK 1", "NODE 107 (LAYER 1, ROW 8, COLUMN 2) IS -0.100000; IT MUST BE FROM 0 TO 1"}},
    {"negative elastic interbed storage",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "CONSTANT 5.0E-5", "CONSTANT -5.0E-5"}},
     "subsidence.sub",
     {"SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -0.500000E-04; IT MUST BE 0 "
      "OR MORE"}},
    {"negative virgin interbed storage",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "CONSTANT 2.0E-3", "CONSTANT -2.0E-3"}},
     "subsidence.sub",
     {"SUB INPUT: VIRGIN INTERBED STORAGE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS", "IT MUST BE 0 OR MORE"}},
    {"negative delay-bed specific storage",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "1.0E-6 1.0E-5 5.0E-4", "1.0E-6 -1.0E-5 5.0E-4"}},
     "subsidence.sub",
     {"SUB INPUT: ELASTIC SPECIFIC STORAGE OF MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 2 (LAYER 1, ROW 1, "
      "COLUMN 2)) IS -0.100000E-04; IT MUST BE 0 OR MORE"}},
    // Stops whose reason used to reach the list file alone.
    {"subsidence without interbeds",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "50 0 1 1 1 10 ", "50 0 0 0 1 10 "}},
     "subsidence.sub",
     {"NO LAYERS WITH INTERBED STORAGE OF EITHER TYPE WERE SPECIFIED IN INPUT.", "SIMULATION ABORTED."}},
    {"delay strings of one node",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.sub", "50 0 1 1 1 10 ", "50 0 1 1 1 1 "}},
     "subsidence.sub",
     {"STOPPING-- Number of nodes in strings for delay beds (NN) should be at least 2."}},
    {"step mode for storage changes",
     "simulator_subsidence",
     "subsidence",
     {{"subsidence.tvm", "\n1 0 0 0 0 0\n", "\n1 0 0 -1 0 0\n"}},
     "subsidence.tvm",
     {"TVM DOES NOT SUPPORT STEP FUNCTION FOR SS (TVMLOGBASESS = "}},
};

TEST(BadInputProcessesNetwork, EveryCaseStopsCleanlyWithItsReasonOnTheConsoleAndInTheListFile) {
  for (const bad_input_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
    sim_test::expect_clean_stop(run, c.file, c.reasons);
  }
}

}  // namespace
