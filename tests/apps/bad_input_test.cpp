// The simulator given the bundled examples with one edit each, as a user
// would: every run ends with a clean stop or, where the input is only
// ignored, says so on the console. Each package's own bad input has its table
// beside this one (bad_input_*_test.cpp).

#include <gtest/gtest.h>

#include "example_variant.h"

namespace {

using sim_test::expect_clean_stop;
using sim_test::run_example_variant;

// The name file's ghost-node entry is ignored (its file is never read): the
// run goes on, garbage in the file or not, and the console says so.
TEST(BadInput, GhostNodeEntryIsIgnoredAloud) {
  temp_folder folder;
  const sim_test::variant_run run = run_example_variant(
      folder, "simulator", "example",
      {{"example.nam", "PATH 23", "GNC 24 ../simulator/example.gnc\nPATH 23"},
       {"example.gnc", "", "this is no ghost-node file\n\x01\x02\n"}});
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << run.console;
  const std::string warning =
      " WARNING: NO PACKAGE OF THIS VERSION READS FILE TYPE GNC (UNIT 24, FILE ../simulator/example.gnc); "
      "THE FILE IS NOT READ";
  EXPECT_NE(run.console.find(warning), std::string::npos) << run.console;
  EXPECT_NE(run.list_file.find(warning), std::string::npos);
  EXPECT_TRUE(run.changed_inputs.empty());
}

// A stop names the file and line on the console and in the list file, and
// changes no input: the harness itself, on a width of 0 in the example's
// discretization file.
TEST(BadInput, StopNamesTheFileOnTheConsoleAndInTheListFile) {
  temp_folder folder;
  const sim_test::variant_run run =
      run_example_variant(folder, "simulator", "example", {{"example.nam", "LPF 14", "LPF 14 ../simulator/none.lpf\nXXX 14"}});
  expect_clean_stop(run, "none.lpf", {"No such file or directory"});
}

}  // namespace
