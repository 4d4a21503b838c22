// The physical values of the boundary packages and of the connected linear
// network, edited into copies of the bundled examples and run through the
// real simulator: a value outside its range where it is used stops cleanly,
// naming the file, the line, the variable and the row, entry or record; the
// same value where nothing uses it (an inactive cell, a fixed-head cell, an
// inactive network node) runs; a model whose data file is as small as its
// counts allow runs, and one count more stops on the file's size.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::file_edit;

// A case whose file is "" is a valid input that must run to its end.
using range_case = sim_test::variant_case;

// Package files added to the layered example through its name file, each
// {entry, file, text}.
std::vector<file_edit> with_files(const std::vector<std::vector<std::string>>& files) {
  std::string entries;
  std::vector<file_edit> edits;
  for (const auto& f : files) {
    entries += f[0] + " ../simulator/" + f[1] + "\n";
    edits.push_back({f[1], "", f[2]});
  }
  edits.insert(edits.begin(), {"example.nam", "PATH 23", entries + "PATH 23"});
  return edits;
}
std::vector<file_edit> with_package(const std::string& entry, const std::string& file, const std::string& text) {
  return with_files({{entry, file, text}});
}

// The layered example's boundary array with cell (row 3, column 30) inactive.
std::string boundary_array_with_an_inactive_cell() {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 30; ++column) text += row == 3 && column == 30 ? "0 " : "1 ";
    text += "\n";
  }
  return text;
}

// An extinction-depth array of the layered example: -5 in column 1 (its
// fixed-head cells), 5 elsewhere.
std::string depths_negative_under_fixed_heads() {
  std::string text = "INTERNAL 1.0 (FREE) 0\n";
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 30; ++column) text += column == 1 ? "-5.0 " : "5.0 ";
    text += "\n";
  }
  return text;
}

const std::string riv = "example.riv";
const std::string cln = "well.cln";

// A specified-flow package on the layered example whose data files hold
// their values in the fewest bytes: two data times (0 and 1, scaled to 0 and
// 3650) in 3 bytes, one flow cell (layer 1, row 8, column 9, IAUX 0, rates 1
// and 1 scaled by -100) in 11.
std::vector<file_edit> specified_flows(const std::string& flow_cells) {
  return with_files({{"FHB 24", "example.fhb", "2 " + flow_cells + " 0 0 0 0 0\n61 3650.0 0\n62 -100.0 0\n"},
                     {"DATA 61", "times.dat", "0 1"},
                     {"DATA 62", "cells.dat", "1 8 9 0 1 1"}});
}

std::vector<range_case> cases() {
  return {
      // ---- list rows ----
      {"a river conductance of -1000", "simulator", "example",
       {{riv, "1 3 30 90 1000 85", "1 3 30 90 -1000 85"}},
       riv,
       {"RIV INPUT: COND OF LIST ROW 3 AT NODE 90 (LAYER 1, ROW 3, COLUMN 30) IS -1000.00; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 5 OF FILE \"../simulator/example.riv\""}},
      {"a general-head conductance of -100", "simulator", "example",
       with_package("GHB 24", "example.ghb", "1 0\n1\n1 10 15 95.0 -100.0\n-1\n"),
       "example.ghb",
       {"GHB INPUT: COND OF LIST ROW 1 AT NODE 285 (LAYER 1, ROW 10, COLUMN 15) IS -100.000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.ghb\""}},
      {"a drain conductance of -100", "simulator", "example",
       with_package("DRN 24", "example.drn", "2 0\n2\n1 10 15 95.0 100.0\n1 10 16 95.0 -100.0\n-1\n"),
       "example.drn",
       {"DRN INPUT: COND OF LIST ROW 2 AT NODE 286 (LAYER 1, ROW 10, COLUMN 16) IS -100.000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator/example.drn\""}},
      {"a drain-return conductance of -100", "simulator", "example",
       with_package("DRT 24", "example.drt", "1 0 0 0\n1\n1 10 15 95.0 -100.0\n-1\n"),
       "example.drt",
       {"DRT INPUT: COND OF LIST ROW 1 AT NODE 285 (LAYER 1, ROW 10, COLUMN 15) IS -100.000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 3 OF FILE \"../simulator/example.drt\""}},
      // ---- evapotranspiration columns (column 1 holds fixed heads: entry 2 is the first used) ----
      {"an extinction depth of -5", "simulator", "example",
       with_package("EVT 24", "example.evt", "1 0\n0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT -5.0\n-1 -1 -1\n"),
       "example.evt",
       {"EVT INPUT: EXDP OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -5.00000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 5 OF FILE \"../simulator/example.evt\""}},
      {"a maximum ET rate of -0.001", "simulator", "example",
       with_package("EVT 24", "example.evt", "1 0\n0 0 0\nCONSTANT 100.0\nCONSTANT -0.001\nCONSTANT 5.0\n-1 -1 -1\n"),
       "example.evt",
       {"EVT INPUT: EVTR OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -0.100000E-02; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator/example.evt\""}},
      {"an ET segment depth proportion of 1.5", "simulator", "example",
       with_package("ETS 24", "example.ets",
                    "1 0 0 2\n0 0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT 5.0\nCONSTANT 1.5\nCONSTANT 0.5\n"
                    "-1 -1 -1 -1\n"),
       "example.ets",
       {"ETS INPUT: PXDP OF INTERSECTION 1 OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS 1.50000; IT MUST BE "
        "FROM 0 TO 1",
        "THE VALUE WAS READ AT LINE 6 OF FILE \"../simulator/example.ets\""}},
      {"an ET segment rate proportion of -0.5", "simulator", "example",
       with_package("ETS 24", "example.ets",
                    "1 0 0 2\n0 0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT 5.0\nCONSTANT 0.5\nCONSTANT -0.5\n"
                    "-1 -1 -1 -1\n"),
       "example.ets",
       {"ETS INPUT: PETM OF INTERSECTION 1 OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -0.500000; IT MUST "
        "BE FROM 0 TO 1",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator/example.ets\""}},
      {"an ET segments extinction depth of -5", "simulator", "example",
       with_package("ETS 24", "example.ets",
                    "1 0 0 2\n0 0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT -5.0\nCONSTANT 0.5\nCONSTANT 0.5\n"
                    "-1 -1 -1 -1\n"),
       "example.ets",
       {"ETS INPUT: ETSX OF ENTRY 2 AT NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -5.00000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 5 OF FILE \"../simulator/example.ets\""}},
      // ---- the connected linear network of the well example ----
      {"a network node of length 0", "simulator_well", "well",
       {{cln, "3 1 0 10.0 0.0", "3 1 0 0.0 0.0"}},
       cln,
       {"CLN INPUT: CLN LENGTH OF CLN NODE 3 (NODE 678) IS 0.00000; IT MUST BE ABOVE 0",
        "THE VALUE WAS READ AT LINE 5 OF FILE \"../simulator_well/well.cln\""}},
      {"a negative conduit radius", "simulator_well", "well",
       {{cln, "1 0.15 1.0", "1 -0.15 1.0"}},
       cln,
       {"CLN INPUT: RADIUS OF CIRCULAR SECTION TYPE 1 OF CLN NODE 1 IS -0.150000; IT MUST BE ABOVE 0",
        "THE VALUE WAS READ AT LINE 9 OF FILE \"../simulator_well/well.cln\""}},
      {"a negative network-to-grid connection length", "simulator_well", "well",
       {{cln, "2 2 8 8 0 0.0 10.0 1.0 0", "2 2 8 8 0 0.0 -10.0 1.0 0"}},
       cln,
       {"CLN INPUT: FLENG OF CLN-GWF CONNECTION 2 (CLN NODE 2, GRID NODE 338) IS -10.0000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator_well/well.cln\""}},
      {"a network-to-grid anisotropy of 0", "simulator_well", "well",
       {{cln, "2 2 8 8 0 0.0 10.0 1.0 0", "2 2 8 8 0 0.0 10.0 0.0 0"}},
       cln,
       {"CLN INPUT: FANISO OF CLN-GWF CONNECTION 2 (CLN NODE 2, GRID NODE 338) IS 0.00000; IT MUST BE ABOVE 0",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator_well/well.cln\""}},
      {"a negative kinematic viscosity", "simulator_well", "well",
       {{cln, "VISCOSITY 1.0E-6", "VISCOSITY -1.0E-6"}},
       cln,
       {"CLN INPUT: VISCOSITY OF THE DIMENSION RECORD (FLOW LAW 1 OF CLN NODE 2) IS -0.100000E-05; IT MUST BE 0 OR "
        "MORE",
        "THE VALUE WAS READ AT LINE 1 OF FILE \"../simulator_well/well.cln\""}},
      // ---- counts measured against their files ----
      {"one specified-flow cell more than its data file holds", "simulator", "example", specified_flows("2"),
       "example.fhb",
       {"SPECIFIED-FLOW RATES: 2 RECORDS OF 6 NUMBERS ARE MORE THAN FILE ../simulator/cells.dat (11 BYTES) CAN HOLD"}},
      {"an ET segment count its file cannot hold", "simulator", "example",
       with_package("ETS 24", "example.ets",
                    "1 0 0 2000000000\n0 0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\nCONSTANT 5.0\n-1 -1 -1 -1\n"),
       "example.ets",
       {"ETS INPUT (FILE ../simulator/example.ets): 2000000000 SEGMENTS NEED 3999999998 PXDP AND PETM ARRAYS IN A "
        "STRESS PERIOD THAT GIVES THEM, MORE THAN THE FILE (80 BYTES) CAN HOLD"}},
      // ---- where nothing uses the value, or the input is as small as it can be: the run ends normally ----
      {"a river conductance of -1000 on an inactive cell", "simulator", "example",
       {{riv, "1 3 30 90 1000 85", "1 3 30 90 -1000 85"},
        {"example.bas", "CONSTANT 1\n", boundary_array_with_an_inactive_cell()}},
       "",
       {}},
      {"extinction depths of -5 under the fixed-head cells", "simulator", "example",
       with_package("EVT 24", "example.evt",
                    "1 0\n0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\n" + depths_negative_under_fixed_heads() +
                        "-1 -1 -1\n"),
       "",
       {}},
      {"an inactive network node of length -999", "simulator_well", "well",
       {{cln, "INTERNAL 1 (FREE) 0\n-1 1 1", "INTERNAL 1 (FREE) 0\n-1 1 0"},
        {cln, "3 1 0 10.0 0.0", "3 1 0 -999.0 0.0"}},
       "",
       {}},
      {"a specified-flow data file as small as its counts allow", "simulator", "example", specified_flows("1"), "",
       {}},
  };
}

class BoundaryRangeInput : public ::testing::TestWithParam<range_case> {};

TEST_P(BoundaryRangeInput, StopsWhereTheValueIsUsedOrRuns) {
  const range_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  if (c.file.empty()) {
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 0) << "console:\n" << run.console;
    EXPECT_NE(run.console.find("Normal termination"), std::string::npos) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
    return;
  }
  sim_test::expect_clean_stop(run, c.file, c.reasons);
}

std::string case_name(const ::testing::TestParamInfo<range_case>& info) {
  return sim_test::title_test_name(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Examples, BoundaryRangeInput, ::testing::ValuesIn(cases()), case_name);

}  // namespace
