// The boundary packages and the network, edited into copies of the bundled
// examples and run through the real simulator:
//   - a declared maximum of 0 (or a blank first line, which reads as 0)
//     refuses the rows a period gives with the over-capacity message, as any
//     other maximum does, instead of dropping them;
//   - a first stress period whose flag reuses an array no period has read
//     stops at that period's line, but for the maximum ET rates, which
//     start at 0;
//   - an unstructured grid's evapotranspiration entries may outnumber its
//     nodes (two may name one node), and the period's messages name the
//     period they concern;
//   - a value is checked where an equation uses it: in an active cell or one
//     that wets, at the node an option delivers to, on a connection whose
//     equation type takes it; where nothing uses it the run ends normally.
// Each stop names the file and the line; no run changes an input file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"
#include "unstructured_example.h"
#include "shell/temp_folder.h"

namespace {

using sim_test::file_edit;
using sim_test::variant_case;  // a case whose file is "" must run to its end

std::string last_read(const std::string& line, const std::string& file) {
  return "LAST READ: LINE " + line + " OF FILE \"" + file + "\"";
}

using sim_test::with_simulator_package;
// A package file added to the well example through its name file.
std::vector<file_edit> with_well_package(const std::string& entry, const std::string& file, const std::string& text) {
  return {{"well.nam", "CLN 24", entry + " ../simulator_well/" + file + "\nCLN 24"}, {file, "", text}};
}
std::vector<file_edit> plus(std::vector<file_edit> a, const std::vector<file_edit>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- the layered example (one layer of 20 rows and 30 columns) -------------

// Its boundary array with cell (row 3, column 30) inactive.
file_edit layered_cell_inactive() {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 30; ++column) text += row == 3 && column == 30 ? "0 " : "1 ";
    text += "\n";
  }
  return {"example.bas", "CONSTANT 1\n", text};
}

// ---- the well example (three layers of 15 rows and 15 columns) -------------

// One layer's boundary array in the example's form (fixed heads in the first
// and last columns), with the cells of `inactive` ({row, column}) at 0.
std::string well_layer_array(const std::vector<std::pair<int, int>>& inactive) {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int row = 1; row <= 15; ++row) {
    for (int column = 1; column <= 15; ++column) {
      bool off = false;
      for (const auto& [r, c] : inactive) off = off || (r == row && c == column);
      text += off ? "0" : column == 1 || column == 15 ? "-1" : "1";
      text += column == 10 ? "\n" : column == 15 ? "\n" : " ";
    }
  }
  return text;
}
// The well example's boundary array with the cells of `inactive` at 0 in
// `layer` (1 to 3).
file_edit well_cells_inactive(int layer, const std::vector<std::pair<int, int>>& inactive) {
  std::string whole = "# well: a model written by the test support\n# \nFREE\n";
  for (int k = 1; k <= 3; ++k) whole += well_layer_array(k == layer ? inactive : std::vector<std::pair<int, int>>{});
  return {"well.bas", "# well: a model written by the test support\n# \nFREE\n" + well_layer_array({}) +
                          well_layer_array({}) + well_layer_array({}),
          whole};
}
// Layer 2 of the well example convertible and able to wet (WETDRY 1).
file_edit well_layer_two_wets() {
  return {"well.lpf", "",
          "50 -1.0E30 0\n0 1 0\n0 0 0\n1.0 1.0 1.0\n0 0 0\n0 1 0\n1.0 1 0\n"
          "CONSTANT 5\nCONSTANT 5\nCONSTANT 5\nCONSTANT 5\nCONSTANT 1.0\nCONSTANT 5\nCONSTANT 5\n"};
}
// A layer array of the well example: `value` at (row 2, column 2), `others`
// elsewhere.
std::string well_array_with(const std::string& value, const std::string& others) {
  std::string text = "INTERNAL 1.0 (FREE) 0\n";
  for (int row = 1; row <= 15; ++row) {
    for (int column = 1; column <= 15; ++column) text += (row == 2 && column == 2 ? value : others) + " ";
    text += "\n";
  }
  return text;
}

// ---- an unstructured grid: two layers of three nodes -----------------------

// The layered example's folder turned into an unstructured model, whose ETS
// file is `ets`.
std::vector<file_edit> unstructured_model(const std::string& ets) {
  return sim_test::unstructured_example("ETS 17", "disu.ets", ets);
}

const std::string wel = "../simulator/example.wel";
const std::string riv = "../simulator/example.riv";
const std::string rch = "../simulator/example.rch";

std::vector<variant_case> cases() {
  return {
      // ---- a declared maximum of 0 ----
      {"a well maximum of 0", "simulator", "example",
       {{"example.wel", "2 50\n", "0 50\n"}},
       "example.wel",
       {"THE NUMBER OF ACTIVE WELLS (     2) IS GREATER THAN MXACTW(     0)", last_read("2", wel)}},
      {"a river maximum of 0", "simulator", "example",
       {{"example.riv", "20 50\n", "0 50\n"}},
       "example.riv",
       {"THE NUMBER OF ACTIVE REACHES (    20) IS GREATER THAN MXACTR(     0)", last_read("2", riv)}},
      {"a general-head maximum of 0", "simulator", "example",
       with_simulator_package("GHB 24", "example.ghb", "0 0\n1\n1 10 15 95.0 100.0\n-1\n"),
       "example.ghb",
       {"THE NUMBER OF ACTIVE GHB CELLS (     1) IS GREATER THAN MXACTB(     0)",
        last_read("2", "../simulator/example.ghb")}},
      {"a drain file whose first line is blank", "simulator", "example",
       with_simulator_package("DRN 24", "example.drn", "\n1\n1 10 15 95.0 100.0\n-1\n"),
       "example.drn",
       {"THE NUMBER OF ACTIVE DRAINS (     1) IS GREATER THAN MXACTD(     0)",
        last_read("2", "../simulator/example.drn")}},
      {"a specified-head maximum of 0", "simulator", "example",
       {{"example.chd", "20 0\n", "0 0\n"}},
       "example.chd",
       {"THE NUMBER OF ACTIVE CHD CELLS (    20) IS GREATER THAN MXACTC(     0)",
        last_read("2", "../simulator/example.chd")}},
      {"a sink-return maximum of 0", "simulator", "example",
       with_simulator_package("QRT 24", "example.qrt", "0 0 0 0 0\n1\n1 10 15 100.0\n-1\n"),
       "example.qrt",
       {"THE NUMBER OF ACTIVE QRT SINKS (     1) IS GREATER THAN MXAQRT(     0)",
        last_read("2", "../simulator/example.qrt")}},
      {"a drain-return maximum of 0", "simulator", "example",
       with_simulator_package("DRT 24", "example.drt", "0 0 0 0\n1\n1 10 15 95.0 100.0\n-1\n"),
       "example.drt",
       {"THE NUMBER OF ACTIVE DRT DRAINS (     1) IS GREATER THAN MXADRT(     0)",
        last_read("2", "../simulator/example.drt")}},
      {"a well maximum of 0 with a network well", "simulator_well", "well",
       with_well_package("WEL 25", "well.wel", "0 50\n0 0 1\n3 -100.0\n"),
       "well.wel",
       {"THE NUMBER OF ACTIVE WELLS (     1) IS GREATER THAN MXACTW(     0)",
        last_read("2", "../simulator_well/well.wel")}},
      {"a well maximum of 0 and periods without wells", "simulator", "example",
       {{"example.wel", "", "0 50\n0 0\n0 0\n"}},
       "",
       {}},

      // ---- a first period reusing what no period gave ----
      {"recharge rates reused in the first period", "simulator", "example",
       {{"example.rch", "1 50\n1\n", "1 50\n-1\n"}},
       "example.rch",
       {"RCH INPUT (FILE ../simulator/example.rch), STRESS PERIOD 1: THE RECH FLAG -1 ASKS TO REUSE RECH FROM THE "
        "LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET",
        last_read("2", rch)}},
      {"recharge layers reused in the first period", "simulator", "example",
       {{"example.rch", "1 50\n1\n", "2 50\n1 -1\n"}},
       "example.rch",
       {"RCH INPUT (FILE ../simulator/example.rch), STRESS PERIOD 1: THE IRCH FLAG -1 ASKS TO REUSE IRCH FROM THE "
        "LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET",
        last_read("2", rch)}},
      {"ET layers reused in the first period", "simulator", "example",
       with_simulator_package("EVT 24", "example.evt",
                              "2 0\n0 0 0 -1\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT 5.0\n-1 -1 -1 -1\n"),
       "example.evt",
       {"EVT INPUT (FILE ../simulator/example.evt), STRESS PERIOD 1: THE IEVT FLAG -1 ASKS TO REUSE IEVT FROM THE "
        "LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET",
        last_read("2", "../simulator/example.evt")}},
      {"ET segment layers reused in the first period", "simulator", "example",
       with_simulator_package("ETS 24", "example.ets",
                              "2 0 0 1\n0 0 0 -1\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT 5.0\n-1 -1 -1 -1\n"),
       "example.ets",
       {"ETS INPUT (FILE ../simulator/example.ets), STRESS PERIOD 1: THE IETS FLAG -1 ASKS TO REUSE IETS FROM THE "
        "LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET",
        last_read("2", "../simulator/example.ets")}},
      {"ET segment end points reused in the first period", "simulator", "example",
       with_simulator_package("ETS 24", "example.ets",
                              "1 0 0 2\n0 0 0 -1\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT 5.0\n-1 -1 -1 -1\n"),
       "example.ets",
       {"ETS INPUT (FILE ../simulator/example.ets), STRESS PERIOD 1: THE SEGMENT FLAG -1 ASKS TO REUSE PXDP AND "
        "PETM FROM THE LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET",
        last_read("2", "../simulator/example.ets")}},

      // ---- an unstructured grid's ET entries ----
      {"eight ET entries on six nodes", "simulator", "example",
       unstructured_model("2 0 0 1\n8\n0 0 0 8\nCONSTANT 12.0\nCONSTANT 0.01\nCONSTANT 10.0\n"
                          "INTERNAL 1 (FREE) 0\n2 3 5 2 3 5 4 2\n-1 -1 -1 -1\n"),
       "",
       {}},
      {"ET surfaces reused for more entries than they were given", "simulator", "example",
       unstructured_model("2 0 0 1\n10\n0 0 0 8\nCONSTANT 12.0\nCONSTANT 0.01\nCONSTANT 10.0\n"
                          "INTERNAL 1 (FREE) 0\n2 3 5 2 3 5 4 2\n-1 0 0 9\nCONSTANT 0.01\nCONSTANT 10.0\n"
                          "INTERNAL 1 (FREE) 0\n2 3 5 2 3 5 4 2 2\n"),
       "disu.ets",
       {"ETS INPUT (FILE ../simulator/disu.ets), STRESS PERIOD 2: THE ETSS FLAG -1 ASKS TO REUSE ETSS FROM THE LAST "
        "STRESS PERIOD, BUT IT WAS GIVEN FOR 8 ENTRIES, FEWER THAN THE 9 OF THIS PERIOD",
        last_read("9", "../simulator/disu.ets")}},
      {"more ET entries in a period than declared", "simulator", "example",
       unstructured_model("2 0 0 1\n8\n0 0 0 9\n"),
       "disu.ets",
       {"ETS INPUT (FILE ../simulator/disu.ets), STRESS PERIOD 1: 9 ENTRIES EXCEED THE 8 DECLARED",
        last_read("3", "../simulator/disu.ets")}},

      // ---- the cell: inactive, fixed, or able to wet ----
      {"a general-head conductance of -100 on an inactive cell", "simulator", "example",
       plus(with_simulator_package("GHB 24", "example.ghb", "1 0\n1\n1 3 30 95.0 -100.0\n-1\n"),
            {layered_cell_inactive()}),
       "",
       {}},
      {"a drain conductance of -100 on an inactive cell", "simulator", "example",
       plus(with_simulator_package("DRN 24", "example.drn", "1 0\n1\n1 3 30 95.0 -100.0\n-1\n"),
            {layered_cell_inactive()}),
       "",
       {}},
      {"a drain-return conductance of -100 on a fixed-head cell", "simulator", "example",
       with_simulator_package("DRT 24", "example.drt", "1 0 0 0\n1\n1 3 1 95.0 -100.0\n-1\n"),
       "",
       {}},
      {"ET segment depths of -5 on an inactive cell", "simulator", "example",
       plus(with_simulator_package("ETS 24", "example.ets",
                                   "1 0 0 1\n0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\nINTERNAL 1.0 (FREE) 0\n" +
                                       [] {
                                         std::string t;
                                         for (int row = 1; row <= 20; ++row) {
                                           for (int column = 1; column <= 30; ++column)
                                             t += row == 3 && column == 30 ? "-5.0 " : "5.0 ";
                                           t += "\n";
                                         }
                                         return t;
                                       }() + "-1 -1 -1\n"),
            {layered_cell_inactive()}),
       "",
       {}},
      {"a general-head conductance of -100 on a cell that wets", "simulator_well", "well",
       plus(with_well_package("GHB 25", "well.ghb", "1 0\n1\n2 5 5 95.0 -100.0\n"),
            {well_layer_two_wets(), well_cells_inactive(2, {{5, 5}})}),
       "well.ghb",
       {"GHB INPUT: COND OF LIST ROW 1 AT NODE 290 (LAYER 2, ROW 5, COLUMN 5) IS -100.000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator_well/well.ghb\""}},
      {"a general-head conductance of -100 on a cell that cannot wet", "simulator_well", "well",
       plus(with_well_package("GHB 25", "well.ghb", "1 0\n1\n2 5 5 95.0 -100.0\n"), {well_cells_inactive(2, {{5, 5}})}),
       "",
       {}},

      // ---- the option: the node a column delivers to ----
      {"an ET depth of -5 over an inactive top cell, delivered below", "simulator_well", "well",
       plus(with_well_package("EVT 25", "well.evt",
                              "3 0\n0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\n" + well_array_with("-5.0", "5.0")),
            {well_cells_inactive(1, {{2, 2}})}),
       "well.evt",
       {"EVT INPUT: EXDP OF ENTRY 17 AT NODE 242 (LAYER 2, ROW 2, COLUMN 2) IS -5.00000; IT MUST BE 0 OR MORE"}},
      {"an ET depth of -5 over an inactive top cell, delivered there", "simulator_well", "well",
       plus(with_well_package("EVT 25", "well.evt",
                              "1 0\n0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\n" + well_array_with("-5.0", "5.0")),
            {well_cells_inactive(1, {{2, 2}})}),
       "",
       {}},
      {"a recharge too large for its cell over an inactive top cell, delivered below", "simulator_well", "well",
       plus(with_well_package("RCH 25", "well.rch", "3 0\n0\n" + well_array_with("1.0E37", "0.0")),
            {well_cells_inactive(1, {{2, 2}})}),
       "well.rch",
       {"RCH INPUT: RECH OF ENTRY 17 AT NODE 17 (LAYER 1, ROW 2, COLUMN 2) IS 0.100000E+38; TIMES THE CELL'S AREA "
        "2500.00 IT GIVES Infinity, TOO LARGE TO BE HELD"}},
      {"a recharge too large for its cell over an inactive top cell, delivered there", "simulator_well", "well",
       plus(with_well_package("RCH 25", "well.rch", "1 0\n0\n" + well_array_with("1.0E37", "0.0")),
            {well_cells_inactive(1, {{2, 2}})}),
       "",
       {}},

      // ---- the option: the network's flow law ----
      {"a conduit coefficient of -1 where the laminar law takes gravity and viscosity", "simulator_well", "well",
       {{"well.cln", "1 0.15 1.0", "1 0.15 -1.0"}},
       "",
       {}},
      {"a conduit coefficient of -1 where the laminar law takes it", "simulator_well", "well",
       {{"well.cln", "1 0.15 1.0", "1 0.15 -1.0"}, {"well.cln", " GRAVITY 9.81 VISCOSITY 1.0E-6", ""}},
       "well.cln",
       {"CLN INPUT: CONDUIT SAT K OF CIRCULAR SECTION TYPE 1 OF CLN NODE 2 (FLOW LAW 1 OF THE CONNECTION OF CLN NODES "
        "2 AND 1) IS -1.00000; IT MUST BE ABOVE 0",
        "THE VALUE WAS READ AT LINE 9 OF FILE \"../simulator_well/well.cln\""}},

      // ---- the connection: what its equation type takes ----
      {"a network-to-grid anisotropy of 0 on a connection of given conductance", "simulator_well", "well",
       {{"well.cln", "2 2 8 8 0 0.0 10.0 1.0 0", "2 2 8 8 2 100.0 10.0 0.0 0"}},
       "",
       {}},
      {"a network-to-grid anisotropy of 0 to an inactive grid cell", "simulator_well", "well",
       {{"well.cln", "2 2 8 8 0 0.0 10.0 1.0 0", "2 2 8 8 0 0.0 10.0 0.0 0"}, well_cells_inactive(2, {{8, 8}})},
       "",
       {}},
      {"a drain-return proportion of 1.5 without a recipient", "simulator", "example",
       with_simulator_package("DRT 24", "example.drt", "1 0 0 0 RETURNFLOW\n1\n1 10 15 95.0 100.0 0 0 0 1.5\n-1\n"),
       "",
       {}},
  };
}

class SecondPassBoundaryInput : public ::testing::TestWithParam<variant_case> {};

TEST_P(SecondPassBoundaryInput, StopsNamingTheFileAndLineOrRuns) {
  const variant_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  if (c.file.empty()) {
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 0) << "console:\n" << run.console << run.list_file.substr(0, 20000);
    EXPECT_NE(run.console.find("Normal termination"), std::string::npos) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
    return;
  }
  sim_test::expect_clean_stop(run, c.file, c.reasons);
}

std::string case_name(const ::testing::TestParamInfo<variant_case>& info) {
  return sim_test::title_test_name(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Examples, SecondPassBoundaryInput, ::testing::ValuesIn(cases()), case_name);

// The maximum ET rates start at 0: a first period that reuses them takes
// 0, and the run is the one whose first period gives them as 0, heads and
// budgets byte for byte; given as 1.0E-5 they change the heads. The second
// period gives its own rates.
TEST(SecondPassBoundaryInput, MaximumEtRatesReusedInTheFirstPeriodAreZero) {
  for (const bool segments : {false, true}) {
    SCOPED_TRACE(segments ? "ETS" : "EVT");
    const std::string entry = segments ? "ETS 24" : "EVT 24", file = segments ? "example.ets" : "example.evt";
    const std::string header = segments ? "1 0 0 1\n" : "1 0\n";
    const std::string period_2 = "0 0 0\nCONSTANT 200.0\nCONSTANT 1.0E-5\nCONSTANT 200.0\n";
    const auto outputs = [&](const std::string& period_1, bool reused) {
      temp_folder folder;
      const sim_test::variant_run run = sim_test::run_example_variant(
          folder, "simulator", "example", sim_test::with_simulator_package(entry, file, header + period_1 + period_2));
      sim_test::expect_clean_run(run);
      EXPECT_EQ(run.list_file.find(segments ? "REUSING ETSR FROM LAST STRESS PERIOD" : "REUSING EVTR FROM LAST STRESS PERIOD") !=
                    std::string::npos,
                reused);
      return sim_test::read_whole_file(folder.path() / "out" / "example.hds") +
             sim_test::read_whole_file(folder.path() / "out" / "example.cbb");
    };
    const std::string reused = outputs("0 -1 0\nCONSTANT 200.0\nCONSTANT 200.0\n", true);
    EXPECT_FALSE(reused.empty());
    EXPECT_EQ(reused, outputs("0 0 0\nCONSTANT 200.0\nCONSTANT 0.0\nCONSTANT 200.0\n", false));
    EXPECT_NE(reused, outputs("0 0 0\nCONSTANT 200.0\nCONSTANT 1.0E-5\nCONSTANT 200.0\n", false));
  }
}

}  // namespace
