// Values on a connection between two cells, and values of a cell whose
// thickness comes from its starting head, where a cell of the connection is
// inactive when the model is read and the transient boundary array turns it
// on later: out of range, they stop the run once every cell they belong to
// takes part, naming the value's line; until then the model runs.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"

namespace {

using namespace sim_test;

// Node n of the 20 x 30 layered example lies at row (n - 1) / 30 + 1,
// column (n - 1) % 30 + 1: node 125 is row 5, column 5; 126 is column 6.
std::string internal_array(const std::string& value, const std::set<int>& nodes, const std::string& node_value) {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int n = 1; n <= 600; ++n) {
    text += nodes.count(n) != 0 ? node_value : value;
    text += n % 30 == 0 ? "\n" : " ";
  }
  return text;
}

// The layered example's two periods with `inactive` cells and a transient
// boundary array that turns `turned_on` on in period 2.
std::vector<file_edit> turned_on(const std::set<int>& inactive, int turned_on) {
  std::vector<file_edit> edits = {{"example.bas", "CONSTANT 1\n", internal_array("1", inactive, "0")}};
  for (const file_edit& e : with_simulator_package("TIB 30", "example.tib",
                                                   "0 0 0\n0 1 0\n" + std::to_string(turned_on) + " HEAD 60\n"))
    edits.push_back(e);
  return edits;
}

// A barrier of characteristic -0.5 between nodes 125 and 126.
std::vector<file_edit> with_barrier(std::vector<file_edit> edits) {
  for (const file_edit& e : with_simulator_package("HFB6 24", "example.hfb", "0 0 1\n1 5 5 5 6 -0.5\n"))
    edits.push_back(e);
  return edits;
}

TEST(TurnedOnConnections, ABarrierOutOfRangeStopsOnceBothItsCellsTakePart) {
  const temp_folder folder;
  const variant_run run = run_example_variant(folder, "simulator", "example", with_barrier(turned_on({125}, 125)));
  expect_clean_stop(run, "example.hfb",
                    {"HFB INPUT: HYDCHR OF BARRIER 1 IS -0.5", "IT MUST BE 0 OR MORE",
                     "THE TRANSIENT BOUNDARY ARRAY MAKES NODE 125 ACTIVE IN STRESS PERIOD 2",
                     "THE VALUE WAS READ AT LINE 2 OF FILE \"../simulator/example.hfb\""});
}

TEST(TurnedOnConnections, ABarrierWithACellStillInactiveIsNotUsed) {
  // Node 126 stays inactive: the barrier between 125 and 126 has no flow
  // to change in either period.
  const temp_folder folder;
  expect_clean_run(run_example_variant(folder, "simulator", "example", with_barrier(turned_on({125, 126}, 125))));
}

// The layered example in two confined BCF layers, 50 to 0 and 0 to -50, with
// the vertical leakance of node 125 (layer 1) `vcont`.
std::vector<file_edit> two_bcf_layers(const std::string& vcont) {
  return {{"example.dis", "1 20 30 2 4 2\n0\n", "2 20 30 2 4 2\n0 0\n"},
          {"example.dis", "CONSTANT 0\n", "CONSTANT 0\nCONSTANT -50\n"},
          {"example.bas", "CONSTANT 100\n", "CONSTANT 100\nCONSTANT 100\n"},
          {"example.nam", "LPF 14 ../simulator/example.lpf", "BCF6 14 ../simulator/example.bcf"},
          {"example.bcf", "",
           "50 -1.0E30 0 1.0 1 0 0\n0 0\nCONSTANT 1.0\nCONSTANT 0.0001\nCONSTANT 500\n" +
               internal_array("0.01", {125}, vcont) + "CONSTANT 0.0001\nCONSTANT 500\n"}};
}

TEST(TurnedOnConnections, ALeakanceOutOfRangeStopsWhenEitherOfItsCellsIsTurnedOn) {
  // Node 725 is node 125's neighbour below, in layer 2.
  struct leakance_case {
    std::string title;
    std::string layer1, layer2;  // IBOUND arrays
    int turned_on;
  };
  const std::vector<leakance_case> cases = {
      {"the upper cell", internal_array("1", {125}, "0"), "CONSTANT 1\n", 125},
      {"the lower cell", "CONSTANT 1\n", internal_array("1", {125}, "0"), 725},
  };
  for (const leakance_case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<file_edit> edits = two_bcf_layers("-1");
    edits.push_back({"example.bas", "CONSTANT 1\n", c.layer1 + c.layer2});
    for (const file_edit& e : with_simulator_package(
             "TIB 30", "example.tib", "0 0 0\n0 1 0\n" + std::to_string(c.turned_on) + " HEAD 60\n"))
      edits.push_back(e);
    const temp_folder folder;
    const variant_run run = run_example_variant(folder, "simulator", "example", edits);
    expect_clean_stop(run, "example.bcf",
                      {"BCF INPUT: VCONT OF NODE 125 (LAYER 1, ROW 5, COLUMN 5) IS -1", "IT MUST BE 0 OR MORE",
                       "THE TRANSIENT BOUNDARY ARRAY MAKES NODE " + std::to_string(c.turned_on) +
                           " ACTIVE IN STRESS PERIOD 2",
                       // Node 125 is on row 5, the fifth line after the control record.
                       "THE VALUE WAS READ AT LINE 11 OF FILE \"../simulator/example.bcf\""});
  }
}

// Four nodes in a line, 1 and 4 at fixed heads 8 and 6, node 3 inactive
// until period 2; node 2's distance to its face with node 3 is `length`
// and the area of that face `area`; the flow properties `lpf`.
const std::string uniform_lpf = "0 -1.0E30 0 0\n0\n0\n1.0\n0\n0\nCONSTANT 1\nCONSTANT 1\n";
std::vector<file_edit> four_nodes(const std::string& length, const std::string& area,
                                  const std::string& lpf = uniform_lpf) {
  const std::string disu = "4 1 10 0 2 4 2 0\n0\nCONSTANT 4\nCONSTANT 10.0\nCONSTANT 0.0\n"
                           "INTERNAL 1.0 (FREE) 0\n100 100 100 100\n"
                           "INTERNAL 1 (FREE) 0\n2 3 3 2\n"
                           "INTERNAL 1 (FREE) 0\n1 2 2 1 3 3 2 4 4 3\n"
                           "INTERNAL 1.0 (FREE) 0\n0 5 0 5 " + length + " 0 5 5 0 5\n"
                           "INTERNAL 1.0 (FREE) 0\n0 100 0 100 " + area + " 0 100 100 0 100\n"
                           "1.0 1 1.0 SS\n1.0 1 1.0 SS\n";
  return {{"m.nam", "",
           "LIST 7 m.lst\nBAS6 8 ../simulator/m.bas\nDISU 11 ../simulator/m.disu\nLPF 14 ../simulator/m.lpf\n"
           "OC 15 ../simulator/m.oc\nSMS 16 ../simulator/example.sms\nDATA(BINARY) 51 m.hds\n"
           "TIB 30 ../simulator/m.tib\n"},
          {"m.bas", "", "# four nodes\nFREE\nINTERNAL 1 (FREE) 0\n-1 1 0 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n8 8 8 6\n"},
          {"m.disu", "", disu},
          {"m.lpf", "", lpf},
          {"m.oc", "", "HEAD SAVE UNIT 51\nPERIOD 1 STEP 1\nSAVE HEAD\nPRINT BUDGET\n"},
          {"m.tib", "", "0 0 0\n0 1 0\n3 HEAD 7\n"}};
}

TEST(TurnedOnConnections, UnstructuredConnectionValuesStopWhenBothNodesTakePart) {
  const std::vector<variant_case> cases = {
      {"a negative distance to the face", "simulator", "m", four_nodes("-100", "100"), "m.disu",
       {"DISU INPUT: CL12 OF THE CONNECTION OF NODE 2 AND NODE 3 (ON THE SIDE OF NODE 2) IS -100",
        "THE TRANSIENT BOUNDARY ARRAY MAKES NODE 3 ACTIVE IN STRESS PERIOD 2",
        "THE VALUE WAS READ AT LINE 13 OF FILE \"../simulator/m.disu\""}},
      {"a negative face area", "simulator", "m", four_nodes("5", "-100"), "m.disu",
       {"DISU INPUT: FAHL OF THE CONNECTION OF NODE 2 AND NODE 3 IS -100",
        "THE TRANSIENT BOUNDARY ARRAY MAKES NODE 3 ACTIVE IN STRESS PERIOD 2",
        "THE VALUE WAS READ AT LINE 15 OF FILE \"../simulator/m.disu\""}},
      // IKCFLAG 1: a conductivity per connection, one value per JA entry.
      {"a negative connection conductivity", "simulator", "m",
       four_nodes("5", "100", "0 -1.0E30 0 1\n0\n0\n1.0\n0\n0\nINTERNAL 1.0 (FREE) 0\n0 1 0 1 -1 0 -1 1 0 1\n"),
       "m.lpf",
       {"LPF INPUT: CONNECTION CONDUCTIVITY OF THE CONNECTION OF NODE 2 AND NODE 3 IS -1",
        "THE TRANSIENT BOUNDARY ARRAY MAKES NODE 3 ACTIVE IN STRESS PERIOD 2",
        "THE VALUE WAS READ AT LINE 8 OF FILE \"../simulator/m.lpf\""}},
  };
  expect_each_stops_cleanly(cases);
}

TEST(TurnedOnConnections, AStartingHeadAtTheBottomOfAThicknessFromStartCellStopsWhenTurnedOn) {
  // THICKSTRT: a layer of negative type is confined, its thickness the
  // starting head less the bottom (0), here 0 at node 125.
  std::vector<file_edit> edits = turned_on({125}, 125);
  edits.push_back({"example.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0 THICKSTRT\n-1\n"});
  edits.push_back({"example.bas", "CONSTANT 100\n", internal_array("100", {125}, "0")});
  const temp_folder folder;
  const variant_run run = run_example_variant(folder, "simulator", "example", edits);
  expect_clean_stop(run, "example.bas",
                    {"LPF INPUT: THICKNESS (STRT - BOT) OF NODE 125 (LAYER 1, ROW 5, COLUMN 5) IS 0", "ABOVE 0",
                     "THE TRANSIENT BOUNDARY ARRAY MAKES THE CELL ACTIVE IN STRESS PERIOD 2"});
}

// The well-bore example in two steady periods, its network node 2 (global
// node 677: the grid has 3 x 15 x 15 = 675) inactive, with a transient
// boundary array whose period 2 is `period2`, and `cln_edit` made.
std::vector<file_edit> network_node_off(const file_edit& cln_edit, const std::string& period2) {
  return {{"well.dis", "3 15 15 1 4 2", "3 15 15 2 4 2"},
          {"well.dis", "10000 1 1 SS", "10000 1 1 SS\n10000 1 1 SS"},
          {"well.chd", "3 15 15 98 98\n", "3 15 15 98 98\n-1\n"},
          {"well.cln", "\n-1 1 1\n", "\n-1 0 1\n"},
          cln_edit,
          {"well.nam", "CLN 24", "TIB 30 ../simulator_well/well.tib\nCLN 24"},
          {"well.tib", "", "0 0 0\n" + period2}};
}

// Connection 2 joins network node 2 to grid node 338; its length FLENG.
const file_edit negative_connection_length{"well.cln", "2 2 8 8 0 0.0 10.0 1.0 0", "2 2 8 8 0 0.0 -1 1.0 0"};

TEST(TurnedOnNetwork, ValuesOfAnInactiveNetworkNodeStopWhenTheArrayTurnsItOn) {
  const std::vector<variant_case> cases = {
      {"the length of its connection to the grid", "simulator_well", "well",
       network_node_off(negative_connection_length, "0 1 0\n677 HEAD 90\n"), "well.cln",
       {"CLN INPUT: FLENG OF CLN-GWF CONNECTION 2 IS -1", "IT MUST BE 0 OR MORE",
        "THE TRANSIENT BOUNDARY ARRAY MAKES NODE 677 ACTIVE IN STRESS PERIOD 2",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator_well/well.cln\""}},
      {"the node's own length", "simulator_well", "well",
       network_node_off({"well.cln", "2 1 0 10.0 10.0 0.0 1 0", "2 1 0 -1 10.0 0.0 1 0"}, "0 1 0\n677 HEAD 90\n"),
       "well.cln",
       {"CLN INPUT: CLN LENGTH OF CLN NODE 2 (NODE 677) IS -1", "IT MUST BE ABOVE 0",
        "THE TRANSIENT BOUNDARY ARRAY MAKES THE CELL ACTIVE IN STRESS PERIOD 2",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator_well/well.cln\""}},
      // A skin of -100 with the well equation (type 1; type 0 has no
      // skin): re = 0.28 x sqrt(2) x 25 = 9.90 (half the 50 m cells around
      // it), rw 0.15, so ln(re/rw) + skin = 4.19 - 100.
      {"the well equation of its connection to the grid", "simulator_well", "well",
       network_node_off({"well.cln", "2 2 8 8 0 0.0 10.0 1.0 0", "2 2 8 8 1 -100 10.0 1.0 0"},
                        "0 1 0\n677 HEAD 90\n"),
       "well.cln",
       {"CLN INPUT: LN(RE/RW) + SKIN OF CLN-GWF CONNECTION 2 IS -95.81", "IT MUST BE ABOVE 0",
        "THE TRANSIENT BOUNDARY ARRAY MAKES NODE 677 ACTIVE IN STRESS PERIOD 2",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator_well/well.cln\""}},
  };
  expect_each_stops_cleanly(cases);
}

TEST(TurnedOnNetwork, AnInactiveNetworkNodeNeverTurnedOnMayHoldAnything) {
  const temp_folder folder;
  expect_clean_run(
      run_example_variant(folder, "simulator_well", "well", network_node_off(negative_connection_length, "0 0 0\n")));
}

// Network faults found once every network record is read name the record
// at fault, not the line read last (the network's starting heads).
TEST(NetworkStops, AFaultOfTheNetworkNamesItsRecord) {
  const std::string dimensions = "1 -1 50 52 0 0 3 1 GRAVITY 9.81 VISCOSITY 1.0E-6";
  const std::vector<variant_case> cases = {
      {"the laminar law with gravity alone", "simulator_well", "well",
       {{"well.cln", dimensions, "1 -1 50 52 0 0 3 1 GRAVITY 9.81"}}, "well.cln",
       {"USES THE LAMINAR FLOW LAW WITH ONLY ONE OF GRAVITY (9.81) AND VISCOSITY (0.0): GIVE BOTH OR NEITHER",
        "THE VALUE WAS READ AT LINE 1 OF FILE \"../simulator_well/well.cln\""}},
      // A conduit radius of 1e30 is wider than the effective radius of the
      // cell around it (about 9.9): ln(re/rw) is below 0.
      {"a conduit wider than its cell", "simulator_well", "well", {{"well.cln", "1 0.15 1.0", "1 1e30 1.0"}},
       "well.cln",
       {"CLN-GWF CONNECTION 1 (CLN NODE 1, GRID NODE 113): LN(RE/RW) + SKIN =", "IS NOT POSITIVE",
        "THE VALUE WAS READ AT LINE 6 OF FILE \"../simulator_well/well.cln\""}},
  };
  expect_each_stops_cleanly(cases);
}

TEST(GridWidths, AWidthOutOfRangeNamesTheLineOfItsArray) {
  // DELR's array starts at line 3, its values on line 4; TOP and BOT are
  // read after it.
  const temp_folder folder;
  const variant_run run = run_example_variant(
      folder, "simulator", "example",
      {{"example.dis", "INTERNAL 1.0 (FREE) 0\n100 100 100 100 100 100", "INTERNAL 1.0 (FREE) 0\n100 100 100 100 100 -1"}});
  expect_clean_stop(run, "example.dis",
                    {"DELR(6) IS", "EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0",
                     "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator/example.dis\""});
}

}  // namespace
