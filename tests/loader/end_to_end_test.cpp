// Both executables as a user runs them: zeb-transport computes steady
// uniform flow between two constant-head columns and writes heads and a
// compact budget; kor-vantexi tracks particles through it forward and
// backward. Travel times follow L n / (K i). The constant heads come from a
// CHD package, or from the boundary array alone (then only the flow
// package's budget file holds the flows).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "flowmodels/framework_test_support.h"
#include "support/framework_files.h"
#include "loader/uniform_run.h"
#include "support/log_helpers.h"
#include "support/output_reader.h"
#include "loader/loader_support.h"
#include "support/process_run.h"
#include "support/shapefile_writer.h"
#include "support/simulator_model.h"

namespace {

using loader_test::bytes_of;

void run_uniform_model(bool chd_package) {
  const std::string folder = std::filesystem::current_path().string();
  // 7 rows x 20 columns of 10 x 10 x 10, the first and last rows inactive;
  // K 10, heads 100 - 0.001 x at the constant-head columns 1 and 20.
  constexpr double k = 10.0, gradient = 0.001, porosity = 0.25;
  sim_test::simulator_model m;
  m.rows = 7;
  m.columns = 20;
  m.delr.assign(20, 10.0);
  m.delc.assign(7, 10.0);
  m.top = 10.0;
  m.bottoms = {0.0};
  m.hk = m.vk = k;
  m.start_head = 99.9;
  m.periods = {sim_test::simulator_period{5000.0, 10, 1.0, true}};
  m.path = true;
  m.porosity = porosity;
  std::vector<sim_test::chd_cell> chd;
  for (int r = 1; r <= 7; ++r) {
    for (int c = 1; c <= 20; ++c) {
      m.ibound.push_back(r == 1 || r == 7 ? 0 : (c == 1 || c == 20 ? -1 : 1));
      // The boundary array's constant heads keep their starting heads.
      m.start.push_back(c == 1 || c == 20 ? 100.0 - gradient * (10.0 * c - 5.0) : m.start_head);
    }
    if (r == 1 || r == 7) continue;
    for (int c : {1, 20}) {
      const double h = 100.0 - gradient * (10.0 * c - 5.0);
      chd.push_back({1, r, c, h, h});
    }
  }
  if (chd_package) m.chd = {chd};
  sim_test::write_simulator_model(m, folder);
  framework_files::write_text("m.gsf", framework_files::gsf_rect_text(1, m.delr, m.delc));

  const sim_test::process_result simulator =
      sim_test::run_command("cd '" + folder + "' && '" KVTXI_SIMULATOR_EXE "' m.nam < /dev/null 2>&1");
  ASSERT_EQ(simulator.status, 0) << simulator.out;
  ASSERT_TRUE(std::filesystem::exists("m.hds"));
  ASSERT_TRUE(std::filesystem::exists("m.cbb"));

  Json::Value input;
  Json::Value& quarlen = input["FLOW_MODEL_TYPE"]["QUARLEN"];
  quarlen["NAME_FILE"] = "m.nam";
  quarlen["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0";
  quarlen["GSF_FILE"]["FILE_NAME"] = "m.gsf";
  quarlen["IFACE"] = parse_json(R"([{"CHD": 2}])");
  uniform_run::add_simulations(input);
  framework_files::write_text("input.json", input.toStyledString());

  std::map<std::string, std::string> written;
  for (const char* name : {"m.hds", "m.cbb"}) written[name] = bytes_of(name);
  const sim_test::process_result tracker =
      sim_test::run_command("cd '" + folder + "' && '" KVTXI_TRACKER_EXE "' input.json < /dev/null 2>&1");
  ASSERT_EQ(tracker.status, 0) << tracker.out << bytes_of("KVTXI.log");
  for (const auto& [name, bytes] : written) EXPECT_TRUE(bytes_of(name) == bytes) << name << " changed by the load";
  const std::string list = bytes_of("kvtxi_quarlen.lst");
  EXPECT_NE(list.find("Finished clearing memory."), std::string::npos);

  const double velocity = k * gradient / porosity;
  uniform_run::expect_closed_form_endings(velocity);
}

TEST(EndToEnd, SimulatorOutputsTrackedForwardAndBackward) {
  framework_dir d("end_to_end_uniform");
  run_uniform_model(true);
}

TEST(EndToEnd, ConstantHeadsOfTheBoundaryArrayAloneTrackedThroughTheFlowPackageBudget) {
  framework_dir d("end_to_end_ibound_only");
  run_uniform_model(false);
}

}  // namespace
