// A head closure below 0 is read as given, in the solver file and in a
// period's output-control words: no change can meet it, so the first time
// step that uses it runs every outer iteration and the run ends as any run
// whose step does not converge, reporting the failure and naming no input
// line. Nothing divides by the closure.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::file_edit;

struct closure_case {
  const char* title;
  std::vector<file_edit> edits;
};

TEST(BadInputLastPassClosure, AHeadClosureBelowZeroEndsInAFailureToConverge) {
  const std::string period_2_closure =
      "ATSA NPSTPS 1\nHEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n"
      "PERIOD 2\nHCLOSE -1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  const closure_case cases[] = {
      {"in the solver file", {{"example.sms", "9.9999999999999995E-07 1E-08 100", "-1E-06 1E-08 7"}}},
      {"in a period's words", {{"example.oc", "", period_2_closure}}},
  };
  for (const closure_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, "simulator", "example", c.edits);
    EXPECT_EQ(run.edit_problem, "");
    EXPECT_EQ(run.status, 1) << run.console;
    EXPECT_NE(run.console.find(" Failure to converge"), std::string::npos) << run.console;
    EXPECT_NE(run.list_file.find("FAILED TO CONVERGE"), std::string::npos);
    // Not an input error: no value is refused and no line read last is named.
    EXPECT_EQ(run.console.find("IT MUST BE"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("LAST READ"), std::string::npos) << run.console;
    EXPECT_TRUE(run.changed_inputs.empty());
  }
}

}  // namespace
