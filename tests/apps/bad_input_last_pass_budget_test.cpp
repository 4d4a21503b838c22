// The end-of-run budget warning, run through the real simulator on edited
// copies of the bundled examples: budgets that do not close warn, however
// loose the solver's closure, however large the cells and however far the
// heads run away; budgets whose IN - OUT is round-off of their figures stay
// quiet, however large the percent that round-off prints. Also here: a step
// that did not converge and whose budget is no longer finite stops saying
// first that the step failed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"

namespace {

namespace fs = std::filesystem;
using sim_test::file_edit;

// The largest percent discrepancy (in magnitude) the list file prints, as
// printed; "" when it prints none.
std::string largest_printed_percent(const std::string& list_file) {
  std::istringstream lines(list_file);
  std::string line, largest;
  double magnitude = -1.0;
  const std::string key = "PERCENT DISCREPANCY =";
  while (std::getline(lines, line))
    for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
      std::istringstream rest(line.substr(at + key.size()));
      std::string word;
      rest >> word;
      const double value = std::strtod(word.c_str(), nullptr);
      if (std::fabs(value) > magnitude) {
        magnitude = std::fabs(value);
        largest = word;
      }
    }
  return largest;
}

struct budget_case {
  std::string title;
  std::string example, name;
  std::vector<file_edit> edits;
  std::string printed;  // the largest percent discrepancy in the list file
  std::string warned;   // what the warning says after "THE " ("" for none)
};

const std::string stream_solver = "9.9999999999999995E-07 1E-08 100 500 0 0 2\nCG 2 0 0 1.0E-11";
const std::string loose_stream_solver = "0.01 1 100 1 0 0 2\nCG 2 0 0 1.0E+3";
const std::string example_solver = "9.9999999999999995E-07 1E-08 100 500 0 0 2";

// The example's heads held at 28 (west) and 22 (east), its layers
// convertible, its network free at 12 and pumped at 10,000 from its lowest
// node: nothing can feed the well, and the heads run away.
std::vector<file_edit> runaway_well() {
  std::string chd = sim_test::read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples/simulator_well/well.chd");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{" 100 100", " 28 28"}, {" 98 98", " 22 22"}})
    for (std::size_t at = chd.find(from); at != std::string::npos; at = chd.find(from, at + to.size()))
      chd.replace(at, from.size(), to);
  return {{"well.lpf", "0 0 0\n", "1 1 1\n"},
          {"well.chd", "", chd},
          {"well.cln", "-1 1 1", "1 1 1"},
          {"well.cln", "90.0 90.0 90.0", "12.0 12.0 12.0"},
          {"well.nam", "PATH 23", "WEL 25 ../simulator_well/well.wel\nPATH 23"},
          {"well.wel", "", "1 0\n0 0 1\n3 -10000\n"}};
}

// The layered example without wells and river (and recharge, unless given).
std::vector<file_edit> example_without(bool recharge) {
  std::vector<file_edit> edits = {{"example.nam", "WEL 20 ../simulator/example.wel\n", ""},
                                  {"example.nam", "RIV 21 ../simulator/example.riv\n", ""}};
  if (!recharge) edits.push_back({"example.nam", "RCH 22 ../simulator/example.rch\n", ""});
  return edits;
}

std::vector<budget_case> cases() {
  std::vector<file_edit> tiny_recharge = example_without(true);
  tiny_recharge.push_back({"example.rch", "CONSTANT 0.00050000000000000001", "CONSTANT 1E-12"});
  tiny_recharge.push_back({"example.rch", "CONSTANT 0.00029999999999999997", "CONSTANT 1E-12"});
  std::string transport_codes = "INTERNAL 1 (FREE) 0\n1 1 1 1 0";
  for (int column = 6; column <= 301; ++column) transport_codes += " 1";
  return {
      // ---- must warn ----
      {"a closure of 0.01 with one inner iteration, steady for one day", "simulator_stream", "stream",
       {{"stream.sms", stream_solver, loose_stream_solver}, {"stream.dis", "36500 1 1 SS", "1 1 1 SS"}},
       "2.68",
       "VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED 2.68 IN STRESS PERIOD 1, TIME STEP 1"},
      {"the same closure with cells of 1000 m, steady for 36500 days", "simulator_stream", "stream",
       {{"stream.sms", stream_solver, loose_stream_solver},
        {"stream.dis", "INTERNAL 1.0 (FREE) 0\n50 50 50 50 50 50 50 50 50 50\n50 50 50 50 50\n", "CONSTANT 1000\n"},
        {"stream.dis", "INTERNAL 1.0 (FREE) 0\n50 50 50 50 50 50 50 50 50 50\n50\n", "CONSTANT 1000\n"}},
       "2.68",
       "VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED 2.68 IN STRESS PERIOD 1, TIME STEP 1"},
      {"subsidence with a closure of 0.1 and two inner iterations", "simulator_subsidence", "subsidence",
       {{"subsidence.sms", example_solver, "0.1 1E-08 100 2 0 0 2"}},
       "-2.54",
       "VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -2.54 IN STRESS PERIOD 1, TIME STEP 1"},
      {"a closure of 10 with two inner iterations", "simulator", "example",
       {{"example.sms", example_solver, "10.0 1E-08 100 2 0 0 2"}},
       "-167.52",
       "VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -167.52 IN STRESS PERIOD 2, TIME STEP 1"},
      {"a network well that nothing feeds, heads running away", "simulator_well", "well", runaway_well(), "-200.00",
       "VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -200.00 IN STRESS PERIOD 1, TIME STEP 1"},
      // ---- must stay quiet ----
      {"a model at rest", "simulator", "example", example_without(false), "-200.00", ""},
      {"recharge of 1E-12 alone", "simulator", "example", tiny_recharge, "128.08", ""},
      {"time steps of 1E-16", "simulator", "example", {{"example.dis", "3650 5 1.2 TR", "5E-16 5 1.0 TR"}}, "-199.44",
       ""},
      {"an inactive transport node, the rates of its last step round-off", "transport", "column",
       {{"column.bct", "1 0 1 1 0 0 0", "1 0 1 0 0 0 0"},
        {"column.bct", "CONSTANT 0.25", transport_codes + "\nCONSTANT 0.25"}},
       "200.00", ""},
  };
}

TEST(BudgetWarningRule, RealDiscrepanciesWarnAndRoundOffStaysQuiet) {
  for (const budget_case& c : cases()) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits, 120);
    sim_test::expect_clean_run(run);
    EXPECT_EQ(largest_printed_percent(run.list_file), c.printed);
    if (c.warned.empty()) {
      EXPECT_EQ(run.console.find("DOES NOT CLOSE"), std::string::npos) << run.console;
      EXPECT_EQ(run.list_file.find("DOES NOT CLOSE"), std::string::npos);
      continue;
    }
    const std::string warning = " WARNING: THE " + c.warned +
                                " (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE TRUSTED -- CHECK THE INPUT";
    const std::size_t at = run.console.find(warning);
    EXPECT_NE(at, std::string::npos) << run.console;
    EXPECT_LT(at, run.console.find("Normal termination"));
    EXPECT_NE(run.list_file.find(warning), std::string::npos);
  }
}

// A steady model without any held head or head-dependent boundary has no
// solution: the step does not converge, its heads grow past every bound and
// the first budget record that is no longer finite stops the run. The stop
// says first that the step did not converge, on the console (the closing
// line of a failure) and in the list file (the failure line of the step's
// output), then what is not finite, naming the step as one that did not
// converge and no input line.
TEST(BudgetWarningRule, ANonFiniteBudgetOfAStepThatDidNotConvergeSaysFirstThatItFailed) {
  temp_folder folder;
  const sim_test::variant_run run =
      sim_test::run_example_variant(folder, "simulator", "example",
                                    {{"example.nam", "CHD 19 ../simulator/example.chd\n", ""},
                                     {"example.nam", "RIV 21 ../simulator/example.riv\n", ""}});
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 1) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
  const std::string stop = "IS Infinity IN STRESS PERIOD 1, TIME STEP 1, WHICH DID NOT CONVERGE; NOTHING THAT IS NOT A "
                           "FINITE NUMBER IS WRITTEN AS A RESULT";
  const std::size_t failure = run.console.find(" Failure to converge\n");
  ASSERT_NE(failure, std::string::npos) << run.console;
  EXPECT_LT(failure, run.console.find("NON-FINITE RESULT: BUDGET RECORD"));
  EXPECT_NE(run.console.find(stop), std::string::npos) << run.console;
  const std::string failed_line = "           ****FAILED TO CONVERGE IN TIME STEP  1 OF STRESS PERIOD    1****";
  const std::size_t listed = run.list_file.find(failed_line);
  ASSERT_NE(listed, std::string::npos);
  EXPECT_LT(listed, run.list_file.find("NON-FINITE RESULT: BUDGET RECORD"));
  EXPECT_EQ(run.list_file.find(failed_line, listed + 1), std::string::npos);
  EXPECT_NE(run.list_file.find(stop), std::string::npos);
  EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("Normal termination"), std::string::npos);
  EXPECT_NE(run.error_output.find("stopped during the run"), std::string::npos) << run.error_output;
}

}  // namespace
