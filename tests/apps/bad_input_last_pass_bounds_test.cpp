// Boundaries, solvers and the grid's own lines, edited into copies of the
// bundled examples and run through the real simulator:
//   - a first stress period that reuses the receiving nodes of recharge or
//     evapotranspiration on an unstructured grid stops at its line, as on a
//     layered grid, instead of running with no entries at all;
//   - a fixed head on a no-flow cell names the cell and the line that lists
//     it, on the console too;
//   - a lake on an unstructured grid whose layers are not alike names the
//     grid's line that says so;
//   - an inner closure and a backtracking tolerance below 0 are taken as
//     given: nothing divides by them;
//   - BCF's IKVFLAG outside 0 and 1 is still refused at its line.
// No run changes an input file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"
#include "unstructured_example.h"

namespace {

using sim_test::file_edit;
using sim_test::unstructured_example;
using sim_test::variant_case;

std::string last_read(const std::string& line, const std::string& file) {
  return "LAST READ: LINE " + line + " OF FILE \"" + file + "\"";
}
std::string read_at(const std::string& line, const std::string& file) {
  return "THE VALUE WAS READ AT LINE " + line + " OF FILE \"" + file + "\"";
}
std::string nothing_given(const std::string& package, const std::string& file, const std::string& flag) {
  return package + " INPUT (FILE ../simulator/" + file + "), STRESS PERIOD 1: THE " + flag + " FLAG -1 ASKS TO REUSE " +
         flag + " FROM THE LAST STRESS PERIOD, BUT NO STRESS PERIOD HAS GIVEN IT YET";
}

// The unstructured example with `package` read from "disu.<extension>"
// holding `text`, whose first period reuses `flag`: it stops at the
// period's flag line (line 3), as on a layered grid.
variant_case first_period_reuse(const std::string& title, const std::string& package, const std::string& extension,
                                const std::string& flag, const std::string& text) {
  const std::string file = "disu." + extension;
  return {title, "simulator", "example", unstructured_example(package + " 17", file, text), file,
          {nothing_given(package, file, flag), last_read("3", "../simulator/" + file)}};
}

// The layered example's boundary array with cell (row 5, column 1), which
// its CHD file lists on line 7, at 0.
file_edit fixed_head_cell_inactive() {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 30; ++column) text += row == 5 && column == 1 ? "0 " : "1 ";
    text += "\n";
  }
  return {"example.bas", "CONSTANT 1\n", text};
}

std::vector<file_edit> plus(std::vector<file_edit> a, const std::vector<file_edit>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<variant_case>& stops() {
  static const std::vector<variant_case> cases = {
      // ---- reuse in the first period of an unstructured grid ----
      first_period_reuse("recharge nodes reused in the first period of an unstructured grid", "RCH", "rch", "IRCH",
                         "2 0\n3\n1 -1\nCONSTANT 0.001\n"),
      first_period_reuse("recharge rates and nodes reused in the first period of an unstructured grid", "RCH", "rch",
                         "RECH", "2 0\n3\n-1 -1\n"),
      first_period_reuse("ET nodes reused in the first period of an unstructured grid", "EVT", "evt", "IEVT",
                         "2 0\n3\n0 0 0 -1\nCONSTANT 12.0\nCONSTANT 0.01\nCONSTANT 10.0\n"),
      first_period_reuse("ET segment nodes reused in the first period of an unstructured grid", "ETS", "ets", "IETS",
                         "2 0 0 1\n3\n0 0 0 -1\nCONSTANT 12.0\nCONSTANT 0.01\nCONSTANT 10.0\n"),

      // ---- the place named ----
      {"a fixed head on a no-flow cell of a layered grid", "simulator", "example",
       {fixed_head_cell_inactive()},
       "example.chd",
       {"CELL (  1,    5,    1) IS NO FLOW (IBOUND=0)", "NO-FLOW CELLS CANNOT BE CONVERTED TO SPECIFIED HEAD",
        read_at("7", "../simulator/example.chd")}},
      {"a fixed head on a no-flow node of an unstructured grid", "simulator", "example",
       plus(unstructured_example("CHD 17", "disu.chd", "2 0\n2 0\n2 10.0 10.0\n3 10.0 10.0\n"),
            {{"disu.bas", "-1 1 1", "-1 0 1"}}),
       "disu.chd",
       {"CELL (        2) IS NO FLOW (IBOUND=0)", "NO-FLOW CELLS CANNOT BE CONVERTED TO SPECIFIED HEAD",
        read_at("3", "../simulator/disu.chd")}},
      {"a lake on an unstructured grid whose layers differ", "simulator", "example",
       unstructured_example("LAK 17", "disu.lak", "1 0\n1.0 200 1.0E-9\n12.0 10.0 50.0\n"),
       "disu.dis",
       {"*** THE LAKE PACKAGE REQUIRES THAT ALL LAYERS HAVE THE SAME DISCRETIZATION (FLAG IVSD = -1). ***",
        read_at("1", "../simulator/disu.dis")}},

      // ---- kept: a vertical input whose arrays and formula disagree ----
      {"BCF IKVFLAG 2", "simulator_lake", "lake",
       {{"lake.bcf", "50 -888.0 0 1.0 1 0 0\n", "50 -888.0 0 1.0 1 0 2\n"}},
       "lake.bcf",
       {"IKVFLAG=2 IS NOT VALID -- IT MUST BE 0 OR 1", last_read("1", "../simulator_lake/lake.bcf")}},
  };
  return cases;
}

TEST(BadInputLastPassBounds, EachStopsCleanlyNamingItsFileAndLine) {
  sim_test::expect_each_stops_cleanly(stops());
}

// The line read last is not what the stop names: the CHD file's last row
// (line 22 of the layered example's, line 4 of the unstructured one's), and
// the SMS file, read last before the lake's first period.
TEST(BadInputLastPassBounds, StopsNameTheValuesLineNotTheLineReadLast) {
  struct row {
    std::size_t index;
    std::string not_named;
  };
  for (const row& r : {row{4, "LINE 22 OF FILE"}, row{5, "LINE 4 OF FILE"}, row{6, "example.sms"}}) {
    const variant_case& c = stops()[r.index];
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console.find(r.not_named), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
  }
}

// Reuse where an earlier period gave the entries (none, or some) runs.
TEST(BadInputLastPassBounds, ReuseOfWhatAnEarlierPeriodGaveRunsOnAnUnstructuredGrid) {
  const std::vector<std::vector<file_edit>> runs = {
      unstructured_example("RCH 17", "disu.rch", "2 0\n3\n0 0\nCONSTANT 0.001\nCONSTANT 1\n-1 -1\n"),
      unstructured_example("RCH 17", "disu.rch", "2 0\n3\n1 2\nCONSTANT 0.001\nINTERNAL 1 (FREE) 0\n2 5\n-1 -1\n"),
      unstructured_example("EVT 17", "disu.evt",
                           "2 0\n3\n0 0 0 2\nCONSTANT 12.0\nCONSTANT 0.01\nCONSTANT 10.0\nINTERNAL 1 (FREE) 0\n2 5\n"
                           "-1 -1 -1 -1\n"),
  };
  for (const std::vector<file_edit>& edits : runs) {
    SCOPED_TRACE(edits.back().to);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, "simulator", "example", edits);
    sim_test::expect_clean_run(run);
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
  }
}

// The example's SMS file with the Picard iteration under-relaxed and one
// backtrack of 0.9 per outer iteration, whose acceptance factor is `btol`.
file_edit backtracking_sms(const std::string& btol) {
  return {"example.sms", "",
          "9.9999999999999995E-07 1E-08 100 500 0 -1 2\n0.9 0.0 0.0 0.0 1 " + btol +
              " 0.9 0.0\nCG 2 0 0 1.0E-11\n"};
}

// A tolerance below 0 accepts no residual the squared norm can give, and
// 0 accepts only a residual of exactly 0: the two runs damp the same steps
// and end with the same heads, byte for byte. Output control may set it too.
TEST(BadInputLastPassBounds, ABacktrackingToleranceBelowZeroDampsAsZeroDoes) {
  temp_folder zero_folder, negative_folder, period_folder;
  const sim_test::variant_run zero =
      sim_test::run_example_variant(zero_folder, "simulator", "example", {backtracking_sms("0.0")});
  const sim_test::variant_run negative =
      sim_test::run_example_variant(negative_folder, "simulator", "example", {backtracking_sms("-1.0")});
  sim_test::expect_clean_run(zero);
  sim_test::expect_clean_run(negative);
  EXPECT_NE(negative.list_file.find(" BACKTRACKING TOLERANCE FACTOR       (BTOL)      =   -0.100000E+01"),
            std::string::npos);
  const std::string heads = "out/example.hds";
  EXPECT_EQ(sim_test::read_whole_file(zero_folder.path() / heads),
            sim_test::read_whole_file(negative_folder.path() / heads));
  EXPECT_FALSE(sim_test::read_whole_file(zero_folder.path() / heads).empty());

  const sim_test::variant_run period = sim_test::run_example_variant(
      period_folder, "simulator", "example",
      {backtracking_sms("0.0"), {"example.oc", "PERIOD 2 STEP 1\n", "PERIOD 2 STEP 1\nBTOL -1\n"}});
  sim_test::expect_clean_run(period);
  EXPECT_NE(period.list_file.find("    BTOL   -1.00000    "), std::string::npos);
}

// An inner closure below 0 is never met: the linear solvers end on their
// other tests. Both run to a normal end with a closed budget.
TEST(BadInputLastPassBounds, AnInnerClosureBelowZeroRunsWithEitherLinearSolver) {
  const std::vector<file_edit> runs = {
      {"example.sms", "9.9999999999999995E-07 1E-08", "9.9999999999999995E-07 -1E-08"},
      {"example.sms", "", "9.9999999999999995E-07 -1E-08 100 500 0 0 1\n1 0 0 0 0 0.0 0 0.0\n"},
  };
  for (const file_edit& edit : runs) {
    SCOPED_TRACE(edit.to);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, "simulator", "example", {edit});
    sim_test::expect_clean_run(run);
    EXPECT_NE(run.list_file.find(" INNER ITERATION CONVERGENCE CRITERION (HICLOSE) =   -0.100000E-07"),
              std::string::npos);
    EXPECT_EQ(run.console.find("WARNING"), std::string::npos) << run.console;
  }
}

}  // namespace
