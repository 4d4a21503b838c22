// Huge but finite values in the boundary lists and the barriers, run
// through the real simulator on edited copies of the bundled layered
// example, one edit per variant: a conductance, head, stage or elevation
// whose product with its partner in the equation lies beyond single
// precision stops at the value's own line, naming both values, rather than
// at run time with a figure that is not finite and no input line. The same
// values whose products single precision holds run on.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"

namespace {

using namespace sim_test;

std::string held(const std::string& package, const std::string& what, const std::string& value,
                 const std::string& partner, const std::string& product) {
  return package + " INPUT: " + what + " IS " + value + "; TIMES ITS " + partner + " IT GIVES " + product +
         ", TOO LARGE TO BE HELD";
}

const std::string river_row = "LIST ROW 1 AT NODE 30 (LAYER 1, ROW 1, COLUMN 30)";
const std::string cell_285_row = "LIST ROW 1 AT NODE 285 (LAYER 1, ROW 10, COLUMN 15)";

TEST(BadInputLastPassBlind1, AProductBeyondSinglePrecisionStopsAtTheValuesLine) {
  const std::vector<variant_case> cases = {
      {"RIV conductance 1.0E38 times its stage 90", "simulator", "example",
       {{"example.riv", "1 1 30 90 1000 85", "1 1 30 90 1.0E38 85"}}, "example.riv",
       {held("RIV", "COND OF " + river_row, "0.100000E+39", "STAGE 90.0000", "Infinity"),
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.riv\""}},
      {"RIV stage 3.0E38 times its conductance", "simulator", "example",
       {{"example.riv", "1 1 30 90 1000 85", "1 1 30 3.0E38 1000 85"}}, "example.riv",
       {held("RIV", "STAGE OF " + river_row, "0.300000E+39", "COND 1000.00", "Infinity"),
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.riv\""}},
      // Below its bottom the river gives C x (stage - bottom).
      {"RIV bottom -1.0E38", "simulator", "example",
       {{"example.riv", "1 1 30 90 1000 85", "1 1 30 90 1000 -1.0E38"}}, "example.riv",
       {held("RIV", "STAGE MINUS BOTTOM ELEVATION OF " + river_row, "0.100000E+39", "COND 1000.00", "Infinity"),
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.riv\""}},
      {"GHB head 1.0E38", "simulator", "example",
       with_simulator_package("GHB 24", "example.ghb", "1 0\n1\n1 10 15 1.0E38 100.0\n-1\n"), "example.ghb",
       {held("GHB", "BOUNDARY HEAD OF " + cell_285_row, "0.100000E+39", "COND 100.000", "Infinity"),
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.ghb\""}},
      {"DRN elevation -3.0E38", "simulator", "example",
       with_simulator_package("DRN 24", "example.drn", "1 0\n1\n1 10 15 -3.0E38 100.0\n-1\n"), "example.drn",
       {held("DRN", "ELEVATION OF " + cell_285_row, "-0.300000E+39", "COND 100.000", "-Infinity"),
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.drn\""}},
      {"DRT conductance 1.0E38", "simulator", "example",
       with_simulator_package("DRT 24", "example.drt", "1 0 0 0\n1\n1 10 15 95.0 1.0E38\n-1\n"), "example.drt",
       {held("DRT", "COND OF " + cell_285_row, "0.100000E+39", "ELEVATION 95.0000", "Infinity"),
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.drt\""}},
      // The barrier's conductance forms as thickness x HYDCHR; the cells are
      // 50 thick.
      {"HFB characteristic 1.0E38", "simulator", "example",
       with_simulator_package("HFB6 24", "example.hfb", "0 0 1\n1 10 15 10 16 1.0E38\n"), "example.hfb",
       {"HFB INPUT: HYDCHR OF BARRIER 1 IS 0.100000E+39; TIMES THE CELLS' THICKNESS 50.0000 IT GIVES Infinity, "
        "TOO LARGE TO BE HELD",
        "LINE 2 OF FILE \"../simulator/example.hfb\""}},
  };
  expect_each_stops_cleanly(cases);
}

// The layered example with node 285 (row 10, column 15) made inactive and a
// GHB row of head 1.0E38 there: no equation uses it.
std::vector<file_edit> ghb_at_inactive_285() {
  std::string ibound = "INTERNAL 1 (FREE) 0\n";
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 30; ++c) ibound += std::string(r == 10 && c == 15 ? "0" : "1") + (c == 30 ? "\n" : " ");
  std::vector<file_edit> edits = {{"example.bas", "CONSTANT 1\n", ibound}};
  for (const file_edit& e : with_simulator_package("GHB 24", "example.ghb", "1 0\n1\n1 10 15 1.0E38 100.0\n-1\n"))
    edits.push_back(e);
  return edits;
}

// Products single precision holds are used as read: a conductance of 1.0E30
// times a stage of 90, a stage of 1.0E38 where the conductance is 0 (no
// flow, whatever the stage), a barrier of 1.0E30 and a general-head row at a
// cell that is not active.
TEST(BadInputLastPassBlind1, ProductsSinglePrecisionHoldsRunOn) {
  const std::vector<std::pair<std::string, std::vector<file_edit>>> cases = {
      {"RIV conductance 1.0E30", {{"example.riv", "1 1 30 90 1000 85", "1 1 30 90 1.0E30 85"}}},
      {"RIV stage 1.0E38 without conductance", {{"example.riv", "1 1 30 90 1000 85", "1 1 30 1.0E38 0 85"}}},
      {"HFB characteristic 1.0E30",
       with_simulator_package("HFB6 24", "example.hfb", "0 0 1\n1 10 15 10 16 1.0E30\n")},
      {"GHB head 1.0E38 at a cell that is not active", ghb_at_inactive_285()},
  };
  for (const auto& [title, edits] : cases) {
    SCOPED_TRACE(title);
    const temp_folder folder;
    expect_clean_run(run_example_variant(folder, "simulator", "example", edits));
  }
}

}  // namespace
