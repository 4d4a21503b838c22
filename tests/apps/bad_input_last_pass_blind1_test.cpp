// Huge but finite values in the boundary lists, the barriers and the
// recharge and evapotranspiration rates, run through the real simulator on
// edited copies of the bundled layered example, one edit per variant: a
// conductance, head, stage or elevation whose product with its partner in
// the equation lies beyond single precision stops at the value's own line,
// naming both values, rather than at run time with a figure that is not
// finite and no input line. The same values whose products single precision
// holds run on. At a cell the transient boundary array (TIB) turns on, such
// a product stops in the period the cell is turned on, and a rate read anew
// before then is used as read. A lake's figure that a lake value overflows
// names that value's line, and a prescribed concentration beyond single
// precision times its node's pore volume over the step stops at its row; a
// delay bed zone whose string cannot be held stops at the zone's line.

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

// A list row of the layered example's `file` (its line 3) whose product
// stops with `reason` at that line.
variant_case list_row_product(const std::string& title, std::vector<file_edit> edits, const std::string& file,
                              const std::string& reason) {
  return {title, "simulator", "example", std::move(edits), file,
          {reason, "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/" + file + "\""}};
}

TEST(BadInputLastPassBlind1, AProductBeyondSinglePrecisionStopsAtTheValuesLine) {
  const std::vector<variant_case> cases = {
      list_row_product("RIV conductance 1.0E38 times its stage 90",
                       {{"example.riv", "1 1 30 90 1000 85", "1 1 30 90 1.0E38 85"}}, "example.riv",
                       held("RIV", "COND OF " + river_row, "0.100000E+39", "STAGE 90.0000", "Infinity")),
      list_row_product("RIV stage 3.0E38 times its conductance",
                       {{"example.riv", "1 1 30 90 1000 85", "1 1 30 3.0E38 1000 85"}}, "example.riv",
                       held("RIV", "STAGE OF " + river_row, "0.300000E+39", "COND 1000.00", "Infinity")),
      // Below its bottom the river gives C x (stage - bottom), here formed
      // in single precision from a stage and a bottom each held.
      list_row_product("RIV stage -3.0E38 below a bottom of 3.0E38",
                       {{"example.riv", "1 1 30 90 1000 85", "1 1 30 -3.0E38 1 3.0E38"}}, "example.riv",
                       held("RIV", "STAGE MINUS BOTTOM ELEVATION OF " + river_row,
                            "-Infinity", "COND 1.00000", "-Infinity")),
      list_row_product("GHB head 1.0E38",
                       with_simulator_package("GHB 24", "example.ghb", "1 0\n1\n1 10 15 1.0E38 100.0\n-1\n"),
                       "example.ghb",
                       held("GHB", "BOUNDARY HEAD OF " + cell_285_row, "0.100000E+39", "COND 100.000", "Infinity")),
      list_row_product("DRN elevation -3.0E38",
                       with_simulator_package("DRN 24", "example.drn", "1 0\n1\n1 10 15 -3.0E38 100.0\n-1\n"),
                       "example.drn",
                       held("DRN", "ELEVATION OF " + cell_285_row, "-0.300000E+39", "COND 100.000", "-Infinity")),
      list_row_product("DRT conductance 1.0E38",
                       with_simulator_package("DRT 24", "example.drt", "1 0 0 0\n1\n1 10 15 95.0 1.0E38\n-1\n"),
                       "example.drt",
                       held("DRT", "COND OF " + cell_285_row, "0.100000E+39", "ELEVATION 95.0000", "Infinity")),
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
// flow, whatever the stage), a river bottom of -1.0E38 that no head falls
// below (no limit to the river's leakage), a barrier of 1.0E30 and a general-head row at a
// cell that is not active.
TEST(BadInputLastPassBlind1, ProductsSinglePrecisionHoldsRunOn) {
  const std::vector<std::pair<std::string, std::vector<file_edit>>> cases = {
      {"RIV conductance 1.0E30", {{"example.riv", "1 1 30 90 1000 85", "1 1 30 90 1.0E30 85"}}},
      {"RIV stage 1.0E38 without conductance", {{"example.riv", "1 1 30 90 1000 85", "1 1 30 1.0E38 0 85"}}},
      {"RIV bottom -1.0E38, below every head", {{"example.riv", "1 1 30 90 1000 85", "1 1 30 90 1000 -1.0E38"}}},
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

// A lake's conductance and starting volume overflowed by a value of the lake
// file: the stop names that value's line (the leakance array's, the initial
// stage's), not the line read last.
TEST(BadInputLastPassBlind1, LakeFiguresBeyondSinglePrecisionNameTheValuesLine) {
  const std::vector<variant_case> cases = {
      {"a lakebed leakance of 1.0E38", "simulator_lake", "lake", {{"lake.lak", "0.0 0.1 0.0", "0.0 1.0E38 0.0"}},
       "lake.lak",
       {"LAK INPUT (FILE ../simulator_lake/lake.lak): INTERFACE 2 OF LAKE 1 AT NODE 32 (LAYER 2, ROW 1, COLUMN 11): "
        "A CONDUCTANCE FORMED FROM ITS LEAKANCE 0.100000E+39 IS Infinity, NOT A FINITE NUMBER",
        "THE VALUE WAS READ AT LINE 10 OF FILE \"../simulator_lake/lake.lak\""}},
      {"an initial stage of 1.0E38", "simulator_lake", "lake", {{"lake.lak", "12.0 10.0 50.0", "1.0E38 10.0 50.0"}},
       "lake.lak",
       {"LAK INPUT (FILE ../simulator_lake/lake.lak): LAKE 1: THE VOLUME AT THE INITIAL STAGE 0.100000E+39 IS "
        "Infinity, NOT A FINITE NUMBER",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator_lake/lake.lak\""}},
  };
  expect_each_stops_cleanly(cases);
}

// A prescribed concentration whose product with the node's pore volume over
// the step (porosity 0.25 x a volume of 0.2 x 1 x 20, over 0.04: 25) cannot be held stops at
// its row's line, not as a mass budget figure that is not finite; 1.0E30
// runs.
TEST(BadInputLastPassBlind1, APrescribedConcentrationBeyondSinglePrecisionStopsAtItsRow) {
  const std::vector<variant_case> cases = {
      {"a prescribed concentration of 1.0E38", "transport", "column",
       {{"column.pcb", "1 1 1 1 1.0", "1 1 1 1 1.0E38"}}, "column.pcb",
       {"PCB INPUT: CONCENTRATION OF ROW 1 AT NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 0.100000E+39; TIMES THE NODE'S "
        "PORE VOLUME OVER THE TIME STEP 25.0000 IT GIVES Infinity, TOO LARGE TO BE HELD",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../transport/column.pcb\""}},
  };
  expect_each_stops_cleanly(cases);
  const temp_folder folder;
  expect_clean_run(
      run_example_variant(folder, "transport", "column", {{"column.pcb", "1 1 1 1 1.0", "1 1 1 1 1.0E30"}}));
}

// A delay bed's string formed from a zone's conductivity or storage beyond
// single precision (times the model's heads, of size 100) stops at the
// zone's line, not at the solve with a residual that is not finite.
TEST(BadInputLastPassBlind1, ADelayBedZoneBeyondSinglePrecisionStopsAtItsLine) {
  const std::string zone = "SUB INPUT: MATERIAL ZONE 1 OF DELAY BEDS (USED AT NODE 2 (LAYER 1, ROW 1, COLUMN 2)): ITS "
                           "HYDRAULIC CONDUCTIVITY ";
  const std::string beyond = "TIMES THE SIZE OF THE MODEL'S HEADS 100.000, IS BEYOND SINGLE PRECISION, TOO LARGE TO "
                             "BE HELD";
  const std::string line = "THE VALUE WAS READ AT LINE 10 OF FILE \"../simulator_subsidence/subsidence.sub\"";
  const std::vector<variant_case> cases = {
      {"a delay bed conductivity of 1.0E38", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "1.0E-6 1.0E-5 5.0E-4", "1.0E38 1.0E-5 5.0E-4"}}, "subsidence.sub",
       {zone + "0.100000E+39 OVER THE NODE SPACING 0.105263", beyond, line}},
      {"a delay bed inelastic storage of 1.0E38", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "1.0E-6 1.0E-5 5.0E-4", "1.0E-6 1.0E-5 1.0E38"}}, "subsidence.sub",
       {zone + "0.100000E-05 OVER THE NODE SPACING 0.105263, OR ITS LARGER SPECIFIC STORAGE 0.100000E+39", beyond,
        line}},
  };
  expect_each_stops_cleanly(cases);
  const temp_folder folder;
  expect_clean_run(run_example_variant(folder, "simulator_subsidence", "subsidence",
                                       {{"subsidence.sub", "1.0E-6 1.0E-5 5.0E-4", "1.0E30 1.0E-5 5.0E-4"}}));
}

// ---- The layered example with node 125 (row 5, column 5) inactive and a
// transient boundary array that turns it on in `period` (0: never). ----

// The 20 x 30 array of `value` with `odd` at row 5, column 5.
std::string array_with_125(const std::string& value, const std::string& odd) {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 30; ++c) text += (r == 5 && c == 5 ? odd : value) + (c == 30 ? "\n" : " ");
  return text;
}

std::vector<file_edit> with_125_turned_on(int period, std::vector<file_edit> more) {
  const std::string tib = period == 1   ? "0 1 0\n125 HEAD 60\n0 0 0\n"
                          : period == 2 ? "0 0 0\n0 1 0\n125 HEAD 60\n"
                                        : "0 0 0\n0 0 0\n";
  std::vector<file_edit> edits = {{"example.bas", "CONSTANT 1\n", array_with_125("1", "0")}};
  for (const file_edit& e : with_simulator_package("TIB 30", "example.tib", tib)) edits.push_back(e);
  edits.insert(edits.end(), more.begin(), more.end());
  return edits;
}

std::string turned_on_in(int period) {
  return ": THE TRANSIENT BOUNDARY ARRAY MAKES THE CELL ACTIVE IN STRESS PERIOD " + std::to_string(period) +
         " AT LINE " + std::to_string(period + 1) + " OF FILE \"../simulator/example.tib\"";
}

const std::string cell_125 = "NODE 125 (LAYER 1, ROW 5, COLUMN 5)";

// Evapotranspiration at 1.0E38 per unit area in period 1 and reused after.
std::vector<file_edit> evt_rate_at_125(const std::string& period_2) {
  return with_simulator_package("EVT 24", "example.evt",
                                "1 0\n0 0 0\nCONSTANT 100.0\n" + array_with_125("0.001", "1.0E38") +
                                    "CONSTANT 5.0\n" + period_2);
}

std::vector<file_edit> rch_rate_at_125(const std::string& period_2) {
  return {{"example.rch", "CONSTANT 0.00050000000000000001\n", array_with_125("0.0005", "1.0E38")},
          {"example.rch", "1\nCONSTANT 0.00029999999999999997", period_2}};
}

std::vector<file_edit> barrier_at_125() {
  return with_simulator_package("HFB6 24", "example.hfb", "0 0 1\n1 5 5 5 6 1.0E38\n");
}

TEST(BadInputLastPassBlind1, AProductBeyondSinglePrecisionAtACellTurnedOnStopsInThatPeriod) {
  const std::string area = "; TIMES THE CELL'S AREA 10000.0 IT GIVES Infinity, TOO LARGE TO BE HELD";
  const std::string reused_area = " TIMES THE CELL'S AREA 10000.0, IS BEYOND SINGLE PRECISION, TOO LARGE TO BE HELD";
  // Cell 125 is row 5 of each rate array: the line after its control
  // record's plus five (EVT's control on line 4, RCH's on line 3).
  const std::vector<variant_case> cases = {
      // Read while the cell is on: the rate's own stop at its line.
      {"EVT rate of a cell turned on in period 1", "simulator", "example",
       with_125_turned_on(1, evt_rate_at_125("-1 -1 -1\n")), "example.evt",
       {"EVT INPUT: EVTR OF ENTRY 125 AT " + cell_125 + " IS 0.100000E+39" + area,
        "THE VALUE WAS READ AT LINE 9 OF FILE \"../simulator/example.evt\""}},
      // Read while it is off and reused: stops where the formulate step
      // first uses it, at the rate's line.
      {"EVT rate reused at a cell turned on in period 2", "simulator", "example",
       with_125_turned_on(2, evt_rate_at_125("-1 -1 -1\n")), "example.evt",
       {"EVT INPUT: EVTR OF ENTRY 125 AT " + cell_125 + reused_area,
        "THE VALUE WAS READ AT LINE 9 OF FILE \"../simulator/example.evt\""}},
      {"RCH rate reused at a cell turned on in period 2", "simulator", "example",
       with_125_turned_on(2, rch_rate_at_125("-1")), "example.rch",
       {"RCH INPUT: RECH OF ENTRY 125 AT " + cell_125 + reused_area,
        "THE VALUE WAS READ AT LINE 8 OF FILE \"../simulator/example.rch\""}},
      {"HFB characteristic at a cell turned on in period 2", "simulator", "example",
       with_125_turned_on(2, barrier_at_125()), "example.hfb",
       {"HFB INPUT: HYDCHR OF " + cell_125 +
            " (BARRIER 1) IS 0.100000E+39; TIMES THE CELLS' THICKNESS 50.0000 IT GIVES Infinity, TOO LARGE TO BE "
            "HELD" + turned_on_in(2),
        "THE VALUE WAS READ AT LINE 2 OF FILE \"../simulator/example.hfb\""}},
  };
  expect_each_stops_cleanly(cases);
}

// The same values where no equation uses them: at a cell never turned on,
// and rates read anew in the period that turns the cell on (the rates
// scaled then are those the equations use).
TEST(BadInputLastPassBlind1, AProductBeyondSinglePrecisionNoEquationUsesRunsOn) {
  const std::vector<std::pair<std::string, std::vector<file_edit>>> cases = {
      {"EVT rate at a cell never turned on", with_125_turned_on(0, evt_rate_at_125("-1 -1 -1\n"))},
      {"RCH rate at a cell never turned on", with_125_turned_on(0, rch_rate_at_125("-1"))},
      {"HFB characteristic at a cell never turned on", with_125_turned_on(0, barrier_at_125())},
      {"EVT rate read anew in the period that turns the cell on",
       with_125_turned_on(2, evt_rate_at_125("-1 0 -1\nCONSTANT 0.002\n"))},
      {"RCH rate read anew in the period that turns the cell on",
       with_125_turned_on(2, rch_rate_at_125("1\nCONSTANT 0.00029999999999999997"))},
  };
  for (const auto& [title, edits] : cases) {
    SCOPED_TRACE(title);
    const temp_folder folder;
    expect_clean_run(run_example_variant(folder, "simulator", "example", edits));
  }
}

}  // namespace
