// The subsidence, time-variant material, dual-porosity and density inputs of
// the bundled examples, run through the real simulator as a user would, one
// edit per variant.
//
// First, values at a cell that the transient boundary array (TIB) turns on:
// out of range there, they are kept while no equation uses them and stop the
// run in the period the array turns the cell on, naming the value's line and
// the array's; a run whose own kind never uses the value (a steady run and a
// storage, no FRAHK and a fracture porosity of a cell without transport), and
// a value that a later record sets anew before the cell is on, run on. Then
// stops that must name their own place: a TVM storage record beyond single
// precision, a SUB delay-bed thickness, density-dependent flow without
// transport, a lake with transport or without a flow package.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"

namespace {

using namespace sim_test;

// A rows x columns free-format INTERNAL array of `value`, with the values
// of `odd` ((row, column) -> value) in their cells, a row a record.
std::string internal_array(int rows, int columns, const std::string& value,
                           const std::map<std::pair<int, int>, std::string>& odd) {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      const auto at = odd.find({r, c});
      text += (at == odd.end() ? value : at->second) + (c == columns ? "\n" : " ");
    }
  return text;
}

// ---- The layered example: one layer of 20 x 30, a steady period, then a
// transient one; node 125 (row 5, column 5) made inactive. ----

const std::string layered_tib_turns_on_125_in_period_2 = "0 0 0\n0 1 0\n125 HEAD 60\n";

std::vector<file_edit> layered_with_125_off(const std::string& tib) {
  std::vector<file_edit> edits = {{"example.bas", "CONSTANT 1\n", internal_array(20, 30, "1", {{{5, 5}, "0"}})}};
  for (const file_edit& e : with_simulator_package("TIB 30", "example.tib", tib)) edits.push_back(e);
  return edits;
}

std::vector<file_edit> plus(std::vector<file_edit> edits, const std::vector<file_edit>& more) {
  edits.insert(edits.end(), more.begin(), more.end());
  return edits;
}

// The transport example with a density-dependent flow file in place of its
// prescribed concentrations.
const std::vector<file_edit> column_with_ddf = {
    {"column.nam", "PCB 27 ../transport/column.pcb\n", "DDF 40 ../transport/column.ddf\n"},
    {"column.ddf", "", "1000 1025 35\n"}};

// Time-variant materials of the layered example: record 1 and three blocks
// (block 0, periods 1 and 2).
std::vector<file_edit> layered_tvm(const std::string& blocks) {
  return with_simulator_package("TVM 61", "example.tvm", "1 0 0 0 0 0\n" + blocks);
}

// ---- The subsidence example: one layer of 15 x 15, columns 1 and 15 held
// at constant heads, one transient period; node 65 (row 5, column 5) made
// inactive. ----

std::string subsidence_ibound(const std::string& node_65) {
  std::map<std::pair<int, int>, std::string> odd;
  for (int r = 1; r <= 15; ++r) odd[{r, 1}] = odd[{r, 15}] = "-1";
  odd[{5, 5}] = node_65;
  return internal_array(15, 15, "1", odd);
}

std::vector<file_edit> subsidence_with_65_off(const std::string& tib) {
  std::string bas = read_whole_file(std::filesystem::path(KVTXI_SOURCE_DIR) / "examples" /
                                    "simulator_subsidence" / "subsidence.bas");
  const std::size_t first = bas.find("INTERNAL"), end = bas.find("-999.0");
  return {{"subsidence.bas", bas.substr(first, end - first), subsidence_ibound("0")},
          {"subsidence.nam", "SUB 60", "TIB 30 ../simulator_subsidence/subsidence.tib\nSUB 60"},
          {"subsidence.tib", "", tib}};
}

// ---- The transport example: one row of 301 cells, a steady period; cell
// 2 made inactive (so inactive for transport too) and dual-porosity
// transport added. ----

std::vector<file_edit> column_with_2_off_and_dpt(const std::string& options, const std::string& fracture) {
  std::string cells = "INTERNAL 1.0 (FREE) 0\n";
  for (int c = 1; c <= 301; ++c) cells += (c == 2 ? fracture : "0.5") + std::string(c == 301 ? "\n" : " ");
  return {{"column.bas", "-1 1 1 1 1 1 1 1 1 1\n", "-1 0 1 1 1 1 1 1 1 1\n"},
          {"column.nam", "PCB 27", "DPT 28 ../transport/column.dpt\nTIB 30 ../transport/column.tib\nPCB 27"},
          {"column.dpt", "", options + "\n" + cells + "CONSTANT 0.3\nCONSTANT 0.01\nCONSTANT 0.0\n"},
          {"column.tib", "", "0 1 0\n2 HEAD 5.95\n"}};
}

// The stop's own texts: the value and the period the array turns its cell
// on, the array's line and the value's line.
std::vector<std::string> turned_on(const std::string& value_text, int period, const std::string& tib_line,
                                   const std::string& value_line) {
  return {value_text, "THE TRANSIENT BOUNDARY ARRAY MAKES THE CELL ACTIVE IN STRESS PERIOD " + std::to_string(period),
          "AT " + tib_line, "THE VALUE WAS READ AT " + value_line};
}

TEST(BadInputLastPassProcs, AValueAtACellTheBoundaryArrayTurnsOnStopsInThatPeriodAtItsLine) {
  const std::vector<variant_case> cases = {
      {"SUB elastic storage of a cell turned on in period 1", "simulator_subsidence", "subsidence",
       plus(subsidence_with_65_off("0 1 0\n65 HEAD 100\n"),
            {{"subsidence.sub", "CONSTANT 5.0E-5\n", internal_array(15, 15, "5.0E-5", {{{5, 5}, "-1"}})}}),
       "subsidence.sub",
       turned_on("SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 65 (LAYER 1, ROW 5, COLUMN 5) IS -1", 1,
                 "LINE 2 OF FILE \"../simulator_subsidence/subsidence.tib\"",
                 // Row 5 of the array whose control record is on line 7.
                 "LINE 12 OF FILE \"../simulator_subsidence/subsidence.sub\"")},
      // Block 2 interpolates HK through period 2 from the flow package's -5:
      // the period that turns the cell on uses that value.
      {"LPF HK interpolated from in the period that turns the cell on", "simulator", "example",
       plus(plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
                 {{"example.lpf", "CONSTANT 10\n", internal_array(20, 30, "10", {{{5, 5}, "-5"}})}}),
            layered_tvm("0 0 0 0 0\n0 0 0 0 0\n1 0 0 0 0\n125 10\n")),
       "example.lpf",
       turned_on("LPF INPUT: HK OF NODE 125 (LAYER 1, ROW 5, COLUMN 5) IS -5", 2,
                 "LINE 3 OF FILE \"../simulator/example.tib\"", "LINE 12 OF FILE \"../simulator/example.lpf\"")},
      {"TVM HK of block 0 at a cell turned on in period 2", "simulator", "example",
       plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
            layered_tvm("1 0 0 0 0\n125 -5\n0 0 0 0 0\n0 0 0 0 0\n")),
       "example.tvm",
       turned_on("TVM INPUT: HK OF NODE 125 (LAYER 1, ROW 5, COLUMN 5) IS -5", 2,
                 "LINE 3 OF FILE \"../simulator/example.tib\"", "LINE 3 OF FILE \"../simulator/example.tvm\"")},
      {"TVM SS of block 1 at a cell turned on in period 2", "simulator", "example",
       plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
            layered_tvm("0 0 0 0 0\n0 0 1 0 0\n125 -1.0E-4\n0 0 0 0 0\n")),
       "example.tvm",
       turned_on("TVM INPUT: SS OF NODE 125 (LAYER 1, ROW 5, COLUMN 5) IS -0.100000E-03", 2,
                 "LINE 3 OF FILE \"../simulator/example.tib\"", "LINE 4 OF FILE \"../simulator/example.tvm\"")},
      // A capacity beyond single precision: the flow package's, and a
      // time-variant record's at a cell made prescribed-head, whose budget
      // would take it times a head change of 0.
      {"LPF SS beyond single precision at a cell turned on in period 2", "simulator", "example",
       plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
            {{"example.lpf", "CONSTANT 0.0001\n", internal_array(20, 30, "0.0001", {{{5, 5}, "1.0E38"}})}}),
       "example.lpf",
       turned_on("LPF INPUT: SS OF NODE 125 (LAYER 1, ROW 5, COLUMN 5) IS 0.100000E+39; TIMES THE CELL'S THICKNESS "
                 "AND AREA IT GIVES A STORAGE CAPACITY OF Infinity, TOO LARGE TO BE HELD",
                 // Row 5 of the array whose control record is on line 9.
                 2, "LINE 3 OF FILE \"../simulator/example.tib\"", "LINE 14 OF FILE \"../simulator/example.lpf\"")},
      {"TVM SS beyond single precision at a cell made prescribed-head in period 2", "simulator", "example",
       plus(layered_with_125_off("0 0 0\n0 0 1\n125 HEAD 60\n"),
            layered_tvm("0 0 1 0 0\n125 1.0E38\n0 0 0 0 0\n0 0 0 0 0\n")),
       "example.tvm",
       {"TVM INPUT: SS OF NODE 125 (LAYER 1, ROW 5, COLUMN 5), RECORD 1 OF BLOCK 0 OF UNIT 61",
        "TOO LARGE TO BE HELD: THE TRANSIENT BOUNDARY ARRAY MAKES THE CELL PRESCRIBED-HEAD IN STRESS PERIOD 2",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.tvm\""}},
      {"DPF fracture porosity of a cell turned on in period 2", "simulator", "example",
       plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
            with_simulator_package("DPF 40", "example.dpf",
                                   "# dual porosity\n0 0 0\nCONSTANT 1\nCONSTANT 100\n" +
                                       internal_array(20, 30, "0.5", {{{5, 5}, "-1"}}) +
                                       "CONSTANT 1.0E-3\nCONSTANT 1.0E-5\n")),
       "example.dpf",
       turned_on("DPF INPUT: FRACTURE POROSITY OF NODE 125 (LAYER 1, ROW 5, COLUMN 5) IS -1", 2,
                 // Row 5 of the array whose control record is on line 5.
                 "LINE 3 OF FILE \"../simulator/example.tib\"", "LINE 10 OF FILE \"../simulator/example.dpf\"")},
      {"DPT fracture porosity with FRAHK at a cell turned on in period 1", "transport", "column",
       column_with_2_off_and_dpt("0 0 1 0 0 0 0 FRAHK", "-1.0"), "column.dpt",
       turned_on("DPT INPUT: FRACTURE POROSITY OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -1", 1,
                 "LINE 2 OF FILE \"../transport/column.tib\"", "LINE 3 OF FILE \"../transport/column.dpt\"")},
  };
  expect_each_stops_cleanly(cases);
}

TEST(BadInputLastPassProcs, AValueTheRunNeverUsesAtACellTurnedOnRunsOn) {
  struct runs_case {
    std::string title;
    std::string example;
    std::string name;
    std::vector<file_edit> edits;
  };
  const std::vector<runs_case> cases = {
      // Block 1 sets HK anew through period 1, while the cell is off; the
      // array turns it on in period 2 with HK 10.
      {"TVM HK replaced by block 1 before the cell is turned on", "simulator", "example",
       plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
            layered_tvm("1 0 0 0 0\n125 -5\n1 0 0 0 0\n125 10\n0 0 0 0 0\n"))},
      // Block 0 sets HK anew before period 1: the flow package's value is
      // never used.
      {"LPF HK replaced by TVM block 0", "simulator", "example",
       plus(plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
                 {{"example.lpf", "CONSTANT 10\n", internal_array(20, 30, "10", {{{5, 5}, "-5"}})}}),
            layered_tvm("1 0 0 0 0\n125 10\n0 0 0 0 0\n0 0 0 0 0\n"))},
      // A steady run stores nothing in its interbeds.
      {"SUB elastic storage in a steady run", "simulator_subsidence", "subsidence",
       plus(subsidence_with_65_off("0 1 0\n65 HEAD 100\n"),
            {{"subsidence.sub", "CONSTANT 5.0E-5\n", internal_array(15, 15, "5.0E-5", {{{5, 5}, "-1"}})},
             {"subsidence.dis", "3650 15 1.5 TR", "3650 15 1.5 SS"}})},
      // Without FRAHK a steady run uses the fracture porosity only where
      // transport is solved, which the cell turned on is not.
      {"DPT fracture porosity without FRAHK in a steady run", "transport", "column",
       column_with_2_off_and_dpt("0 0 1 0 0 0 0", "-1.0")},
      // Block 2 sets HK in step mode in the very period the array turns the
      // cell on: the flow package's value is never used.
      {"LPF HK set in step mode in the period that turns the cell on", "simulator", "example",
       plus(plus(layered_with_125_off(layered_tib_turns_on_125_in_period_2),
                 {{"example.lpf", "CONSTANT 10\n", internal_array(20, 30, "10", {{{5, 5}, "-5"}})}}),
            with_simulator_package("TVM 61", "example.tvm",
                                   "1 -1 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n1 0 0 0 0\n125 10\n"))},
  };
  for (const runs_case& c : cases) {
    SCOPED_TRACE(c.title);
    const temp_folder folder;
    expect_clean_run(run_example_variant(folder, c.example, c.name, c.edits));
  }
}

TEST(BadInputLastPassProcs, StopsNameTheirOwnPlace) {
  const std::vector<variant_case> cases = {
      // The flow package's storage stops the same way at its line.
      {"TVM SS record beyond single precision at an active cell", "simulator_subsidence", "subsidence",
       {{"subsidence.tvm", "0 0 0 0 0\n15 0 0 0 0", "0 0 1 0 0\n107 1.0E38\n15 0 0 0 0"}},
       "subsidence.tvm",
       {"TVM INPUT: SS OF RECORD 1 OF BLOCK 0 OF UNIT 61", "NODE 107 (LAYER 1, ROW 8, COLUMN 2)",
        "TIMES THE CELL'S THICKNESS AND AREA IT GIVES A STORAGE CAPACITY OF Infinity, TOO LARGE TO BE HELD",
        "LINE 4 OF FILE \"../simulator_subsidence/subsidence.tvm\""}},
      {"TVM SS record beyond single precision at a prescribed-head cell", "simulator_subsidence", "subsidence",
       {{"subsidence.tvm", "0 0 0 0 0\n15 0 0 0 0", "0 0 1 0 0\n106 1.0E38\n15 0 0 0 0"}},
       "subsidence.tvm",
       {"NODE 106 (LAYER 1, ROW 8, COLUMN 1) IS 0.100000E+39; TIMES THE CELL'S THICKNESS AND AREA IT GIVES A STORAGE "
        "CAPACITY OF Infinity, TOO LARGE TO BE HELD",
        "LINE 4 OF FILE \"../simulator_subsidence/subsidence.tvm\""}},
      // The thickness is line 14; the zone indices read after it line 15.
      {"SUB delay-bed thickness below 0", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 0.0\nCONSTANT 2.0\nCONSTANT 1", "CONSTANT 0.0\nCONSTANT -2.0\nCONSTANT 1"}},
       "subsidence.sub",
       {"A VALUE OF ZERO WAS FOUND IN THE DZ ARRAY WHERE DELAY INTERBEDS OCCUR.",
        "THE VALUE WAS READ AT LINE 14 OF FILE \"../simulator_subsidence/subsidence.sub\""}},
      // No line causes it: the name file lacks the transport package.
      {"DDF without the transport package", "transport", "column",
       plus({{"column.nam", "BCT 26 ../transport/column.bct\n", ""}}, column_with_ddf),
       "column.nam",
       {"DDF: DENSITY-DEPENDENT FLOW NEEDS THE TRANSPORT PACKAGE WITH AT LEAST ONE SPECIES (UNIT 40 (FILE "
        "../transport/column.ddf))",
        "THE ENTRY IS MISSING FROM THE NAME FILE \"../transport/column.nam\""}},
      // The lake package does not run with transport: no line of either
      // file causes the stop, but the name file's entries of both.
      {"LAK with the transport package (BCT, PCB and DDF added)", "simulator_lake", "lake",
       {{"lake.nam", "DATA 71 lake.gage71\n",
         "DATA 71 lake.gage71\nBCT 26 ../simulator_lake/lake.bct\nPCB 27 ../simulator_lake/lake.pcb\n"
         "DDF 40 ../simulator_lake/lake.ddf\n"},
        {"lake.bct", "", "1 0 1 1 1 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 0.25\nCONSTANT 0.0\nCONSTANT 0.0\n"
                     "CONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\n"},
        {"lake.pcb", "", "1 0\n1\n2 1 2 1 1.0\n"},
        {"lake.ddf", "", "1000 1025 35\n"}},
       "lake.nam",
       {"Transport not correct for ZEBs--program stopping", "Please change input and restart program",
        "THE STOP IS CAUSED BY THE ENTRIES LAK (LINE 10) AND BCT (LINE 13) OF THE NAME FILE "
        "\"../simulator_lake/lake.nam\""}},
      // Nor without a flow package: the name file's LAK entry is named.
      {"LAK without a flow package (the BCF6 entry taken out)", "simulator_lake", "lake",
       {{"lake.nam", "BCF6 14 ../simulator_lake/lake.bcf\n", ""}}, "lake.nam",
       {"LAK Package with ZEBs requires BCF",
        "THE STOP IS CAUSED BY THE ENTRY LAK (LINE 9) OF THE NAME FILE \"../simulator_lake/lake.nam\""}},
      {"DDF with a transport package of no species", "transport", "column",
       plus({{"column.bct", "1 0 1 1 0 0 0", "1 0 0 1 0 0 0"}}, column_with_ddf),
       "column.bct",
       {"THE TRANSPORT PACKAGE DECLARES MCOMP = 0", "THE VALUE WAS READ AT LINE 1 OF FILE \"../transport/column.bct\""}},
  };
  for (const variant_case& c : cases) {
    SCOPED_TRACE(c.title);
    const temp_folder folder;
    const variant_run run = run_example_variant(folder, c.example, c.name, c.edits);
    expect_clean_stop(run, c.file, c.reasons);
    // The line read last has nothing to do with the DDF and LAK stops.
    if (c.title.starts_with("DDF") || c.title.starts_with("LAK")) {
      EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
    }
  }
}

TEST(BadInputLastPassProcs, ATvmStorageRecordOfOneEThirtyRunsAsTheFlowPackagesDoes) {
  // Both hold a capacity of 5.0E+34 and run on alike. What single precision
  // resolves of such a capacity times the heads outweighs every other flow of
  // the budget, so its discrepancy is round-off and draws no warning.
  const std::vector<std::vector<file_edit>> variants = {
      {{"subsidence.tvm", "0 0 0 0 0\n15 0 0 0 0", "0 0 1 0 0\n107 1.0E30\n15 0 0 0 0"}},
      {{"subsidence.lpf", "CONSTANT 1.0000000000000001E-05", "CONSTANT 1.0E30"}},
  };
  for (const std::vector<file_edit>& edits : variants) {
    SCOPED_TRACE(edits.front().file);
    const temp_folder folder;
    const variant_run run = run_example_variant(folder, "simulator_subsidence", "subsidence", edits);
    expect_clean_run(run);
    EXPECT_EQ(run.console.find("THE VOLUMETRIC BUDGET DOES NOT CLOSE"), std::string::npos);
  }
}

// Decay and sorption codes. A decay code outside 0 to 3, taken as read,
// selects no decay term: it runs, with a decay row of zeros, unless sorption
// would carry a code above 3 into the sorbed-phase terms (an array only
// codes 2 and 3 create). A sorption code other than 0, 1 and 2 would count
// sorbed mass the storage never holds, and with sorbed first-order decay
// read Freundlich exponents never created (the run crashed).
const std::string column_bct_options = "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 0 0";

std::vector<file_edit> column_with_dpt(const std::string& options, const std::string& arrays) {
  return {{"column.nam", "PCB 27", "DPT 28 ../transport/column.dpt\nPCB 27"},
          {"column.dpt", "", options + "\nCONSTANT 0.5\nCONSTANT 0.3\n" + arrays}};
}

TEST(BadInputLastPassProcs, DecayCodesOutsideTheirTableRunWithoutDecayUnlessSorptionReachesThem) {
  const std::vector<std::vector<file_edit>> runs = {
      {{"column.bct", column_bct_options, "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 -1 0 0"}},
      {{"column.bct", column_bct_options, "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 2000000000 0"}},
      column_with_dpt("0 0 1 0 0 -1 7", "CONSTANT 0.01\nCONSTANT 0.0\n"),
  };
  for (const std::vector<file_edit>& edits : runs) {
    SCOPED_TRACE(edits.back().to.substr(0, 40));
    const temp_folder folder;
    const variant_run run = run_example_variant(folder, "transport", "column", edits);
    expect_clean_run(run);
  }
  const std::vector<variant_case> stops = {
      {"BCT zero-order decay code 4 with sorption", "transport", "column",
       {{"column.bct", column_bct_options, "1 0 1 1 0 1 0 0.0 1.0E-10 1 0 0.0 4 0 0"}},
       "column.bct",
       {"IZOD AND IFOD MUST EACH BE 0, 1, 2 OR 3 (IADSORB = 1, IZOD = 4", "LINE 1 OF FILE \"../transport/column.bct\""}},
      {"DPT zero-order decay code 4 with immobile sorption", "transport", "column",
       column_with_dpt("0 0 1 1 0 4 0", "CONSTANT 1.6\nCONSTANT 0.01\nCONSTANT 0.1\nCONSTANT 0.0\n"), "column.dpt",
       {"DPT: IZODIM = 4 IS NOT A DECAY CODE; IT MUST BE 0, 1, 2 OR 3 WITH IMMOBILE SORPTION",
        "LINE 1 OF FILE \"../transport/column.dpt\""}},
      {"DPT sorption code 3 with sorbed first-order decay", "transport", "column",
       column_with_dpt("0 0 1 3 0 0 2", "CONSTANT 1.6\nCONSTANT 0.01\nCONSTANT 0.1\nCONSTANT 0.01\nCONSTANT 0.0\n"),
       "column.dpt",
       {"DPT: IADSORBIM = 3 IS NOT A SORPTION CODE; IT MUST BE 0, 1 OR 2", "LINE 1 OF FILE \"../transport/column.dpt\""}},
  };
  expect_each_stops_cleanly(stops);
}

}  // namespace
