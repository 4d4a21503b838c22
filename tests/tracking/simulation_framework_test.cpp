#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "flowmodels/framework_test_support.h"
#include "flowmodels/veva_model.h"
#include "support/console_capture.h"
#include "support/framework_files.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"
#include "tracking/simulation_runs.h"

// Simulations from end to end on a FRAMEWORK model read from its files: the
// example model of 7 rows (the first and last an inactive border) by 20
// columns of 10 x 10 x 10 cells with porosity 0.25, 1 unit of flow per day
// through every face between columns, fed in across the west edge of column
// 1 and taken out across the east edge of column 20 by constant-head terms,
// ten steps of 500 days. The pore velocity is v = Q / (n b dy) =
// 1 / (0.25 x 10 x 10) everywhere in the active rows.

namespace {

constexpr double v = 1.0 / (0.25 * 10.0 * 10.0);
constexpr double eps = 1.0 / 8388608.0;

Json::Value model_section(const std::string& dir) {
  Json::Value s;
  s["GRB_FILE"] = dir + "/example.dis.grb";
  s["TDIS_FILE"] = dir + "/example.tdis";
  s["HDS_FILE"] = dir + "/example.hds";
  s["CBB_FILE"] = dir + "/example.cbc";
  s["PATH_FILE"] = dir + "/example.path";
  s["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0";
  s["GSF_FILE"]["FILE_NAME"] = dir + "/example.gsf";
  s["OUTPUT_PRECISION"] = "DOUBLE";
  s["THREAD_COUNT"] = 2;
  return s;
}

// Cell of (x, y): row 1 at the top (y 60 to 70), 20 columns.
int cell_of(double x, double y) { return (6 - static_cast<int>(y / 10.0)) * 20 + static_cast<int>(x / 10.0) + 1; }

Json::Value simulation_section(const std::string& dir, const std::string& name, const char* direction) {
  Json::Value s;
  s["NAME"] = dir + "/" + name;
  s["DIRECTION"] = direction;
  s["THREAD_COUNT"] = 2;
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = dir + "/" + name + "_starts.shp";
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["CELLID_ATTR"] = "CELLID";
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["TIME_ATTR"] = "TIME";
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "ZLOC";
  return s;
}

class FrameworkRunTest : public ::testing::Test {
 protected:
  FrameworkRunTest() : dir("simulation_framework") {
    folder = std::filesystem::current_path().string();
    framework_files::write_example_model(folder);
    model = std::make_unique<cls_veva>(model_section(folder));
    model->read_model();
    model->set_master_timing();
  }

  // Every pathline record satisfies x - x0 = v (t - t0), y and z stay: the
  // flow is uniform in every active cell, the inflow and outflow columns
  // included.
  void expect_closed_form(const std::string& file_name, const std::vector<start_point>& starts, bool backward) {
    const output_file_contents file = read_output_file(folder + "/" + file_name);
    std::map<int, int> records;
    for (std::size_t i = 0; i < file.records.size(); ++i) {
      const int pid = file.integer(i, "PID");
      ++records[pid];
      const start_point& s = starts[static_cast<std::size_t>(pid - 1)];
      const double t = file.real(i, "PTIME");
      EXPECT_NEAR(file.real(i, "PX") - s.x - eps, v * (t - s.time), 1e-7) << "particle " << pid << " at " << t;
      EXPECT_NEAR(file.real(i, "PY"), s.y + eps, 1e-9);
      EXPECT_NEAR(file.real(i, "PZLOC"), s.zloc, 1e-9);
      EXPECT_EQ(file.integer(i, "CELLID"), cell_of(file.real(i, "PX"), file.real(i, "PY")));
      if (backward) EXPECT_LE(t, s.time);
      else EXPECT_GE(t, s.time);
    }
    EXPECT_EQ(records.size(), starts.size());
    for (const auto& [pid, count] : records) EXPECT_GT(count, 2) << pid;
  }

  framework_dir dir;
  std::string folder;
  std::unique_ptr<cls_veva> model;
  console_capture console;
};

}  // namespace

TEST_F(FrameworkRunTest, UniformFlowPathlinesForwardAndBackward) {
  ASSERT_FALSE(model->error_flag) << model->log.toStyledString();
  // The first reaches the outflow column (x 190) at 4125 days; the second
  // would at 5462.5, after the model's end at 5000.
  const std::vector<start_point> forward = {{25.0, 45.0, cell_of(25.0, 45.0), 0.0, 0.5},
                                            {31.5, 22.0, cell_of(31.5, 22.0), 1500.0, 0.3}};
  write_start_locations(folder + "/fwd_starts", forward);
  auto f = run_pathline_simulation(simulation_section(folder, "fwd", "forward"), model.get());
  ASSERT_FALSE(f->error_flag) << f->log.toStyledString();
  expect_closed_form("fwd_PATHLINE.bin", forward, false);
  // The first is taken by the constant-head sink as it enters the outflow
  // column; at the model's end the second is still on its way.
  const output_file_contents lines = read_output_file(folder + "/fwd_PATHLINE.bin");
  std::map<int, std::size_t> last;
  for (std::size_t i = 0; i < lines.records.size(); ++i) last[lines.integer(i, "PID")] = i;
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(lines.text(last[1], "PTERM"), "Internal sink/source: {CHD}");
  EXPECT_GT(lines.real(last[1], "PX"), 190.0);
  EXPECT_GT(lines.real(last[1], "PTIME"), 4125.0);
  EXPECT_LT(lines.real(last[1], "PTIME"), 5000.0);
  EXPECT_EQ(lines.text(last[2], "PTERM"), "Interim");
  EXPECT_DOUBLE_EQ(lines.real(last[2], "PTIME"), 5000.0);

  const std::vector<start_point> back = {{175.0, 15.0, cell_of(175.0, 15.0), 3650.0, 0.5},
                                         {168.0, 35.0, cell_of(168.0, 35.0), 3000.0, 0.7}};
  write_start_locations(folder + "/back_starts", back);
  auto b = run_pathline_simulation(simulation_section(folder, "back", "backward"), model.get());
  ASSERT_FALSE(b->error_flag) << b->log.toStyledString();
  expect_closed_form("back_PATHLINE.bin", back, true);
}

TEST_F(FrameworkRunTest, EndpointsForOneAndFourThreadsAreByteIdentical) {
  ASSERT_FALSE(model->error_flag) << model->log.toStyledString();
  std::vector<start_point> starts;
  for (int i = 0; i < 40; ++i) {
    const double x = 12.0 + 0.7 * i, y = 11.0 + 1.2 * i;  // in the active rows
    starts.push_back({x, y, cell_of(x, y), 90.0 * (i % 9), 0.5});
  }
  write_start_locations(folder + "/one_starts", starts);
  write_start_locations(folder + "/four_starts", starts);
  Json::Value one = simulation_section(folder, "one", "forward");
  one["THREAD_COUNT"] = 1;
  Json::Value four = simulation_section(folder, "four", "forward");
  four["THREAD_COUNT"] = 4;
  ASSERT_FALSE(run_endpoint_simulation(one, model.get())->error_flag);
  ASSERT_FALSE(run_endpoint_simulation(four, model.get())->error_flag);
  std::ifstream a(folder + "/one_ENDPOINT.bin", std::ios::binary), b(folder + "/four_ENDPOINT.bin", std::ios::binary);
  const std::string bytes_one((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  const std::string bytes_four((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes_one.size(), 16u + 238u + 40u * 135u);
  EXPECT_TRUE(bytes_one == bytes_four);
}
