// The tracker's second pass over bad and unusual input, through the real
// kor-vantexi on one-edit variants of the bundled examples:
//   - the retardation and the dispersivities of the PATH file are checked
//     only by a simulation whose option uses them (retard, dispersion), in
//     the active cells; a retardation between 0 and 1 is physical;
//   - every read error of the flow files names its file in "Error(s)",
//     beside the message's own text;
//   - a budget array of a smaller grid is refused rather than booked on the
//     wrong cells, and lines after the PATH file's arrays are warned of;
//   - a MAX_STEPSIZE far below the tracked time is warned of with the
//     figure, and one lost in the rounding of the times refused.
// Every row checks the exit status, the texts of the run log, the file that
// "Error(s)" names and that no input changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/log_helpers.h"
#include "support/shapefile_writer.h"
#include "example_variant.h"
#include "tracker_flow_files.h"
#include "tracker_table.h"
#include "tracker_variant.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;

class TrackerSecondPass : public ::testing::TestWithParam<tracker_row> {};

TEST_P(TrackerSecondPass, EndsAsTheRowSaysNamingTheFile) { check_tracker_row(GetParam()); }

// ---- Edits of the examples

// The simulator example's PATH file and the FRAMEWORK example's: the arrays
// IVELOCITY, POROSITY, RETARDATION, DL, DTH and DTV, one CONSTANT each.
const char* const simulator_path = "simulator/example.path";
const char* const framework_path = "model/example.path";
const char* const simulator_retardation = "CONSTANT 0.25\nCONSTANT 1.0\n";
const char* const framework_retardation = "CONSTANT 0.25\nCONSTANT 1\n";

tracker_edit simulator_array(const std::string& from, const std::string& to) { return {simulator_path, from, to}; }
tracker_edit framework_array(const std::string& from, const std::string& to) { return {framework_path, from, to}; }

// The first simulation of either example's input given an option beside
// "dopri".
tracker_edit first_simulation_option(const char* option) {
  return {"example.json", "\"OPTIONS\": [\"dopri\"]", std::string("\"OPTIONS\": [\"dopri\", \"") + option + "\"]"};
}

// The FRAMEWORK example's 7 x 20 cells as one INTERNAL array of the PATH
// file: `border` in the inactive first and last rows, `inside` elsewhere.
std::string framework_rows(const std::string& border, const std::string& inside) {
  std::string text = "INTERNAL 1.0 (FREE) 0\n";
  for (int row = 1; row <= 7; ++row) {
    for (int column = 1; column <= 20; ++column) text += (row == 1 || row == 7 ? border : inside) + " ";
    text += "\n";
  }
  return text;
}

// The FRAMEWORK example's first simulation given a MAX_STEPSIZE.
tracker_edit framework_max_step(const char* value) {
  return {"example.json", "\"INITIAL_STEPSIZE\": 0.1,", std::string("\"INITIAL_STEPSIZE\": 0.1, \"MAX_STEPSIZE\": ") +
                                                            value + ","};
}

// The simulator's budget file with the first FLOW RIGHT FACE record cut to
// 19 of its 20 rows, as a grid of 19 rows would write it: the records after
// it still follow each other.
void face_flows_of_a_smaller_grid(const fs::path& folder) {
  const std::vector<std::size_t> starts = record_starts(folder, simulator_budget);
  change_bytes(simulator_budget, [&](std::string& b) {
    ASSERT_EQ(budget_text(b, starts[1]), "FLOW RIGHT FACE ");
    put_i32(b, starts[1] + 28, 19);                  // NROW
    b.erase(starts[1] + 52 + 19 * 30 * 4, 30 * 4);  // the last row's values
  })(folder);
}

const std::string simulator_path_file = "../simulator/example.path";
const std::string framework_path_file = "../model/example.path";

std::vector<tracker_row> rows() {
  const tracker_example quarlen = tracker_example::simulator;
  const tracker_example framework = tracker_example::framework;
  const std::string retard_rule =
      "; with the retard option it must be above 0 (the effective porosity is the porosity times the retardation).";
  const std::string dispersion_rule = "; with the dispersion option it must be 0 or more.";
  return {
      // ---- Retardation: used with the retard option only; above 0 there.
      {"retardation below 1 without retard runs", quarlen,
       {simulator_array(simulator_retardation, "CONSTANT 0.25\nCONSTANT 0.5\n")}, {}, 0, {}, ""},
      {"retardation below 1 with retard runs", quarlen,
       {simulator_array(simulator_retardation, "CONSTANT 0.25\nCONSTANT 0.5\n"), first_simulation_option("retard")},
       {}, 0, {}, ""},
      {"negative retardation without retard runs", framework,
       {framework_array(framework_retardation, "CONSTANT 0.25\nCONSTANT -1\n")}, {}, 0, {}, ""},
      {"negative retardation of inactive cells with retard runs", framework,
       {framework_array(framework_retardation, "CONSTANT 0.25\n" + framework_rows("-999", "1")),
        first_simulation_option("retard")},
       {}, 0, {}, ""},
      {"retardation 0 with retard is refused", quarlen,
       {simulator_array(simulator_retardation, "CONSTANT 0.25\nCONSTANT 0\n"), first_simulation_option("retard")},
       {}, 1,
       {"The PATH file (../simulator/example.path) gives the active cell 1 (layer 1) a RETARDATION of 0" + retard_rule,
        "Correct the value in the PATH file, or leave out the retard option, and try again."},
       simulator_path_file},
      {"negative retardation of active cells with retard is refused", framework,
       {framework_array(framework_retardation, "CONSTANT 0.25\n" + framework_rows("1", "-0.5")),
        first_simulation_option("retard")},
       {}, 1,
       {"The PATH file (../model/example.path) gives the active cell 21 (layer 1) a RETARDATION of -0.5" +
        retard_rule},
       framework_path_file},
      // ---- Dispersivities: used with the dispersion option only.
      {"negative dispersivity without dispersion runs", quarlen,
       {simulator_array("CONSTANT 1.0\nCONSTANT 0.0\n", "CONSTANT 1.0\nCONSTANT -2\n")}, {}, 0, {}, ""},
      {"negative longitudinal dispersivity with dispersion is refused", framework,
       {framework_array("CONSTANT 1\nCONSTANT 0\n", "CONSTANT 1\nCONSTANT -2\n"),
        first_simulation_option("dispersion")},
       {}, 1,
       {"The PATH file (../model/example.path) gives the active cell 21 (layer 1) a LONGITUDINAL DISPERSIVITY of -2" +
            dispersion_rule,
        "Correct the value in the PATH file, or leave out the dispersion option, and try again."},
       framework_path_file},
      {"negative vertical dispersivity with dispersion is refused", quarlen,
       {simulator_array("CONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\n", "CONSTANT 0.0\nCONSTANT 0.0\nCONSTANT -0.25\n"),
        first_simulation_option("dispersion")},
       {}, 1,
       {"The PATH file (../simulator/example.path) gives the active cell 1 (layer 1) a TRANSVERSE VERTICAL "
        "DISPERSIVITY of -0.25" +
        dispersion_rule},
       simulator_path_file},
      // ---- Read errors of the flow files name the file.
      {"a budget file of another simulation, without recharge", quarlen, {},
       change_bytes(simulator_budget, [](std::string& b) { replace_texts(b, "        RECHARGE", "     ET SEGMENTS"); }),
       1,
       {"Unable to find Binary_Header (RECHARGE) in QUARLEN output file. Check files. If this is the CLN package - "
        "ensure you are running at least v.1.4.00 of QUARLEN-ZEB."},
       "example.cbb"},
      {"a PATH file cut short before its dispersivities", quarlen,
       {{simulator_path, "", "# particle-tracking properties\n0\nCONSTANT 0\nCONSTANT 0.25\nCONSTANT 1.0\n"}}, {}, 1,
       {"There was a problem reading the QUARLEN input files.", "Unexpected end-of-file reading PATH file."},
       simulator_path_file},
      {"a PATH file cut inside a control record", quarlen,
       {{simulator_path, "CONSTANT 0.0\nCONSTANT 0.0\nCONSTANT 0.0\n", "CONSTANT 0.0\nCONSTANT 0.0\nCONST"}}, {}, 1,
       {"ERROR READING ARRAY CONTROL RECORD FOR   TRANSVERSE VERT. DISP. FOR LAYER   1: CONST"}, simulator_path_file},
      // The first line read as the ignored one, every array one record late:
      // the porosity is the IVELOCITY's 0, and the last line is left over.
      {"a damaged first byte of the PATH file", quarlen, {{simulator_path, "# particle", "X particle"}}, {}, 1,
       {"There are cells with zero porosity in the active part of the model domain.",
        "The PATH file (../simulator/example.path) goes on after its six arrays (IVELOCITY, POROSITY, RETARDATION, DL, "
        "DTH and DTV of every layer): line 8 (\\\"CONSTANT 0.0\\\") and the lines after it are not read."},
       simulator_path_file},
      {"a FRAMEWORK porosity of 0", framework, {framework_array("CONSTANT 0.25\n", "CONSTANT 0\n")}, {}, 1,
       {"There are cells with zero porosity in the active part of the model domain."}, framework_path_file},
      {"an output control without COMPACT BUDGET", quarlen, {{"simulator/example.oc", "COMPACT BUDGET\n", ""}}, {},
       1,
       {"There was a problem initializing QUARLEN variables: unable to read QUARLEN NAM/DIS/BAS files.",
        "COMPACT BUDGET option not specified in output control file. Terminating."},
       "../simulator/example.oc"},
      // ---- Rows of a smaller grid and lines nobody reads.
      {"face flows of a grid with one row fewer", quarlen, {}, face_flows_of_a_smaller_grid, 1,
       {"The FLOW RIGHT FACE record of time step 1, stress period 1 in the file (example.cbb) holds 570 values, but "
        "the model has 600 cells: the array holds one value for each."},
       "example.cbb"},
      {"a PATH file with a line after its arrays runs, warned of", framework,
       {{framework_path, "CONSTANT 0\nCONSTANT 0\nCONSTANT 0\n", "CONSTANT 0\nCONSTANT 0\nCONSTANT 0\n# notes\n0.3\n"}},
       {}, 0,
       {"The PATH file (../model/example.path) goes on after its six arrays (IVELOCITY, POROSITY, RETARDATION, DL, "
        "DTH and DTV of every layer): line 10 (\\\"0.3\\\") and the lines after it are not read."},
       ""},
      {"a GSF file with a record after its cells runs, warned of", framework,
       {{"model/example.gsf", "", read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples/model/example.gsf") +
                                      "141 195 35 4 147 148 169 168 0 0 0 0\n"}},
       {}, 0,
       {"The GSF file (../model/example.gsf) goes on after the records of the model's 140 cells: what follows is not "
        "read. Check that the file is the grid of this model."},
       ""},
      // ---- The step limit against the tracked time.
      {"MAX_STEPSIZE far below the time steps is warned of", framework, {framework_max_step("1e-6")},
       starts_in_an_inactive_cell, 0,
       {"MAX_STEPSIZE 1e-06 against the 5000 time units this simulation tracks (from 0 to 5000) means at least 5e+09 "
        "integration steps for each particle that is not stopped before the end, more than the 1e+08 a run can "
        "hold"},
       ""},
      {"MAX_STEPSIZE lost in the rounding of the times is refused", framework, {framework_max_step("1e-13")}, {}, 1,
       {"MAX_STEPSIZE 1e-13 is lost in the rounding of the 5000 time units this simulation tracks (from 0 to 5000): a "
        "step that short cannot move a particle's time, and the run would never end."},
       ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, TrackerSecondPass, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<tracker_row>& info) {
                           return title_test_name(info.param.title);
                         });

}  // namespace
