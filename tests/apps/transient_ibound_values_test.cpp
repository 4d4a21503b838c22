// Values of a cell that the transient boundary array turns on in a later
// period: out of range there, they stop the run when the cell is turned on,
// naming the value's line; a cell the array never turns on may hold
// anything.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"
#include "shell/temp_folder.h"

namespace {

using namespace sim_test;

// A 20 x 30 free-format array of `value` with `cell_value` at row 5,
// column 5 (node 125).
std::string internal_array(const std::string& value, const std::string& cell_value) {
  std::string text = "INTERNAL 1 (FREE) 0\n";
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 30; ++column) {
      text += row == 5 && column == 5 ? cell_value : value;
      text += column == 30 ? "\n" : " ";
    }
  }
  return text;
}

// The layered example with node 125 inactive and HK (or SS) `value` there,
// and a transient boundary array whose second period block is `period2`.
std::vector<file_edit> turned_on_variant(const std::string& array, const std::string& value,
                                         const std::string& period2) {
  std::vector<file_edit> edits = {{"example.bas", "CONSTANT 1\n", internal_array("1", "0")}};
  // HK is the layer's first CONSTANT 10; SS its CONSTANT 0.0001.
  edits.push_back({"example.lpf", array == "HK" ? "CONSTANT 10\n" : "CONSTANT 0.0001\n",
                   internal_array(array == "HK" ? "10" : "0.0001", value)});
  for (const file_edit& e : with_simulator_package("TIB 30", "example.tib", "0 0 0\n" + period2))
    edits.push_back(e);
  return edits;
}

TEST(TransientIboundValues, AValueOutOfRangeStopsWhenTheArrayTurnsItsCellOn) {
  struct turned_on_case {
    std::string title;
    std::string array;
    std::string value;
    std::string period2;
    std::vector<std::string> reasons;
  };
  const std::vector<turned_on_case> cases = {
      {"HK of a cell made active", "HK", "-5", "0 1 0\n125 HEAD 60\n",
       {"LPF INPUT: HK OF NODE 125", "IS -5", "IT MUST BE 0 OR MORE",
        "THE TRANSIENT BOUNDARY ARRAY MAKES THE CELL ACTIVE IN STRESS PERIOD 2", "example.tib"}},
      {"HK of a cell made prescribed-head", "HK", "-5", "0 0 1\n125 HEAD 60\n",
       {"LPF INPUT: HK OF NODE 125", "MAKES THE CELL PRESCRIBED-HEAD IN STRESS PERIOD 2"}},
      {"SS of a cell made active", "SS", "-1", "0 1 0\n125 AVHEAD\n",
       {"LPF INPUT: SS OF NODE 125", "IS -1", "MAKES THE CELL ACTIVE IN STRESS PERIOD 2"}},
  };
  for (const turned_on_case& c : cases) {
    SCOPED_TRACE(c.title);
    const temp_folder folder;
    const variant_run run =
        run_example_variant(folder, "simulator", "example", turned_on_variant(c.array, c.value, c.period2));
    // The value's own file: the stop names the LPF line it was read at.
    expect_clean_stop(run, "example.lpf", c.reasons);
  }
}

TEST(TransientIboundValues, ACellTheArrayNeverTurnsOnMayHoldAnything) {
  const temp_folder folder;
  const variant_run run =
      run_example_variant(folder, "simulator", "example", turned_on_variant("HK", "-999", "0 1 0\n126 HEAD 60\n"));
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find("Normal termination"), std::string::npos);
  EXPECT_TRUE(run.changed_inputs.empty());
}

}  // namespace
