// The simulator's bundled example (examples/simulator): its files are the
// writer's, and the simulator runs it to a normal end as scripts/run-example
// does. To write the files again after a change of the model below:
//   KVTXI_WRITE_EXAMPLE=1 build/tests/apps/apps_tests --gtest_filter=SimulatorExample.*

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/temp_folder.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/simulator_outputs.h"

namespace {

const std::string EXAMPLE_FOLDER = KVTXI_SOURCE_DIR "/examples/simulator";

// One layer of 20 rows x 30 columns of 100 m cells, 50 m thick, K 10 m/day
// (T = 500 m2/day). Constant head 100 m along the west column, a river
// (stage 90 m, bottom 85 m, conductance 1000 m2/day) along the east column,
// recharge 0.0005 m/day, two wells. Period 1 is steady (1 day); period 2 is
// transient, 3650 days in 5 steps growing by 1.2, with the wells pumping
// more and less recharge.
sim_test::simulator_model example_model() {
  sim_test::simulator_model m;
  m.name = "example";
  m.input_folder = "../simulator/";
  m.rows = 20;
  m.columns = 30;
  m.delr.assign(30, 100.0);
  m.delc.assign(20, 100.0);
  m.top = 50.0;
  m.bottoms = {0.0};
  m.hk = 10.0;
  m.ss = 1.0e-4;
  m.start_head = 100.0;
  m.hclose = 1.0e-6;
  m.periods = {{1.0, 1, 1.0, true}, {3650.0, 5, 1.2, false}};
  std::vector<sim_test::chd_cell> heads;
  std::vector<sim_test::river_cell> river;
  for (int r = 1; r <= 20; ++r) {
    heads.push_back({1, r, 1, 100.0, 100.0});
    river.push_back({1, r, 30, 90.0, 1000.0, 85.0});
  }
  m.chd = {heads};
  m.riv = {river};
  m.wel = {{{1, 8, 12, -500.0}, {1, 14, 20, -300.0}}, {{1, 8, 12, -800.0}, {1, 14, 20, -600.0}}};
  m.recharge = {5.0e-4, 3.0e-4};
  m.path = true;
  return m;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SimulatorExample, FilesAreThoseOfTheWriter) {
  const auto files = sim_test::simulator_model_files(example_model());
  if (std::getenv("KVTXI_WRITE_EXAMPLE") != nullptr) {
    std::filesystem::create_directories(EXAMPLE_FOLDER);
    for (const auto& f : files) std::ofstream(EXAMPLE_FOLDER + "/" + f.name, std::ios::binary) << f.content;
  }
  for (const auto& f : files) EXPECT_EQ(read_file(EXAMPLE_FOLDER + "/" + f.name), f.content) << f.name;
}

TEST(SimulatorExample, RunsToNormalTermination) {
  temp_folder folder;
  std::filesystem::create_directories(folder.path() / "out");
  std::filesystem::create_directory_symlink(EXAMPLE_FOLDER, folder.path() / "simulator");
  const auto r = sim_test::run_command("cd '" + (folder.path() / "out").string() + "' && '" KVTXI_SIMULATOR_EXE
                                       "' ../simulator/example.nam < /dev/null 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" Normal termination of simulation\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Solving:  Stress period:     2    Time step:     5"), std::string::npos);
  const sim_test::simulator_outputs out(folder.file("out/example.hds"), folder.file("out/example.cbb"), 2, 600);
  ASSERT_TRUE(out.error.empty()) << out.error;
  // Water comes in at the west edge and from recharge; heads stay between
  // the river's stage and a little above the constant heads.
  for (double h : out.heads(2, 5)) {
    EXPECT_GT(h, 80.0);
    EXPECT_LT(h, 110.0);
  }
  EXPECT_EQ(out.budget_list(2, 5, "WELLS").size(), 2u);
  EXPECT_EQ(out.budget_list(1, 1, "RIVER LEAKAGE").size(), 20u);
}

}  // namespace
