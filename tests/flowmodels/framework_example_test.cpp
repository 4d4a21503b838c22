#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "flowmodels/framework_test_support.h"
#include "flowmodels/veva_model.h"
#include "shell/console.h"
#include "shell/program.h"
#include "support/framework_files.h"
#include "flowmodels/framework_reader.h"
#include "support/log_helpers.h"
#include "support/output_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path example_dir = fs::path(KVTXI_SOURCE_DIR) / "examples";

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example model under examples/model is made by write_example_model.
// With KVTXI_WRITE_EXAMPLE set in the environment this test writes it there
// (run it so after changing the writer); otherwise it checks that the files
// in the repository are what the writer makes.
TEST(FrameworkExample, CommittedModelFilesAreThoseOfTheWriter) {
  framework_dir d("framework_example");
  const fs::path made = fs::current_path();
  const std::vector<std::string> names = framework_files::write_example_model(made.string());
  const bool write = std::getenv("KVTXI_WRITE_EXAMPLE") != nullptr;
  if (write) fs::create_directories(example_dir / "model");
  for (const std::string& name : names) {
    if (write) {
      fs::copy_file(made / name, example_dir / "model" / name, fs::copy_options::overwrite_existing);
      continue;
    }
    std::string expected = file_bytes(example_dir / "model" / name);
    std::string actual = file_bytes(made / name);
    // A table file carries the date it was written in bytes 1 to 3.
    if (name.ends_with(".dbf") && expected.size() > 4 && actual.size() > 4) {
      expected.replace(1, 3, "---");
      actual.replace(1, 3, "---");
    }
    EXPECT_TRUE(expected == actual) << name << " differs from the writer's; regenerate with KVTXI_WRITE_EXAMPLE=1";
  }
}

// Copies the example model into ./model and makes ./out the working
// directory, as the example run has them.
void example_folders() {
  fs::create_directories("model");
  fs::create_directories("out");
  for (const auto& entry : fs::directory_iterator(example_dir / "model"))
    fs::copy_file(entry.path(), fs::path("model") / entry.path().filename());
  fs::current_path("out");
}

// The whole program on the example input: the FRAMEWORK model is read and
// timed, both simulations run, and every particle follows the closed form
// of uniform flow, x - x0 = v (t - t0) with y and z fixed, from the centre of
// its row's first cell until it enters the outflow column (x > 190), where
// the constant-head sink ends it. Pore velocity v = Q / (n b dy) =
// 1 / (0.25 x 10 x 10) = 0.04 per day, so it arrives at (190 - 5) / v =
// 4625 days, before the model ends at 5000 (it ends at the end of the move
// that took it there).
TEST(FrameworkExample, ExampleRunTracksEveryParticleStraightToTheOutflow) {
  framework_dir d("framework_example_program");
  example_folders();
  std::ostringstream out, err;
  std::istringstream in;
  kvtxi::run_environment environment;
  environment.in = &in;
  environment.out = &out;
  environment.err = &err;
  const console_handle_t saved = console_handle;
  const int status = kvtxi::run_tracker({(example_dir / "example.json").string()}, environment);
  console_handle = saved;
  EXPECT_EQ(status, 0) << out.str() << err.str();
  EXPECT_NE(out.str().find("Successfully read/pre-processed FLOW MODEL input files."), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(" -    GRB Grid type: DIS"), std::string::npos);
  EXPECT_NE(out.str().find("Normal termination of kor-VANTEXI."), std::string::npos) << out.str();
  const Json::Value log = parse_json(file_bytes("KVTXI.log"));
  ASSERT_TRUE(log.isArray());
  const Json::Value& flow_model = log[2]["Flow Model"];
  EXPECT_EQ(flow_model["Model type"].asString(), "NARG Hydrologic Framework");
  EXPECT_FALSE(flow_model.isMember("Error(s)")) << flow_model["Error(s)"].toStyledString();
  EXPECT_EQ(flow_model["Master Timing Info"]["Table"].size(), 10u);
  EXPECT_TRUE(fs::exists(sim::FRAMEWORK_LIST_FILE));
  ASSERT_EQ(log[3]["Simulation(s)"].size(), 2u);
  for (const Json::Value& simulation : log[3]["Simulation(s)"])
    EXPECT_FALSE(simulation.isMember("Error(s)")) << simulation.toStyledString();

  constexpr double v = 1.0 / (0.25 * 10.0 * 10.0);
  const std::string captured = "Internal sink/source: {CHD}";
  // Particle p starts at the centre of the first cell of row p + 1 (row 1 is
  // the inactive border at the top).
  const auto start_y = [](int pid) { return 70.0 - 10.0 * pid - 5.0; };
  const output_file_contents lines = read_output_file("example_forward_PATHLINE.bin");
  std::map<int, std::size_t> last;
  std::map<int, int> count;
  for (std::size_t i = 0; i < lines.records.size(); ++i) {
    const int pid = lines.integer(i, "PID");
    ASSERT_GE(pid, 1);
    ASSERT_LE(pid, 5);
    const double t = lines.real(i, "PTIME"), x = lines.real(i, "PX"), y = lines.real(i, "PY");
    EXPECT_NEAR(x - 5.0, v * t, 1e-6) << "particle " << pid << " at " << t;
    EXPECT_NEAR(y, start_y(pid), 1e-6) << "particle " << pid << " at " << t;
    EXPECT_NEAR(lines.real(i, "PZLOC"), 0.5, 1e-9) << "particle " << pid << " at " << t;
    EXPECT_NEAR(lines.real(i, "PVY_ADV"), 0.0, 1e-9) << "particle " << pid << " at " << t;
    EXPECT_EQ(lines.integer(i, "CELLID"), pid * 20 + static_cast<int>(x / 10.0) + 1) << "particle " << pid;
    if (last.contains(pid)) {
      EXPECT_GT(t, lines.real(last[pid], "PTIME"));
    }
    last[pid] = i;
    ++count[pid];
  }
  ASSERT_EQ(last.size(), 5u);
  for (const auto& [pid, i] : last) {
    EXPECT_GT(count[pid], 2) << pid;
    EXPECT_EQ(lines.text(i, "PTERM"), captured) << "particle " << pid;
    // The move that ends in the outflow column ends the particle there,
    // inside the model and before its last step.
    EXPECT_GT(lines.real(i, "PX"), 190.0) << "particle " << pid;
    EXPECT_LT(lines.real(i, "PX"), 200.0) << "particle " << pid;
    EXPECT_EQ(lines.integer(i, "CELLID"), pid * 20 + 20) << "particle " << pid;
    EXPECT_GT(lines.real(i, "PTIME"), 4625.0) << "particle " << pid;
    EXPECT_LT(lines.real(i, "PTIME"), 5000.0) << "particle " << pid;
  }

  const output_file_contents ends = read_output_file("example_endpoints_ENDPOINT.bin");
  ASSERT_EQ(ends.records.size(), 5u);
  for (std::size_t i = 0; i < ends.records.size(); ++i) {
    const int pid = ends.integer(i, "PID");
    EXPECT_EQ(ends.text(i, "PTERM"), captured) << "particle " << pid;
    EXPECT_NEAR(ends.real(i, "PX") - 5.0, v * ends.real(i, "PTIME"), 1e-6) << "particle " << pid;
    EXPECT_GT(ends.real(i, "PX"), 190.0) << "particle " << pid;
    EXPECT_LT(ends.real(i, "PX"), 200.0) << "particle " << pid;
    EXPECT_NEAR(ends.real(i, "PY"), start_y(pid), 1e-6) << "particle " << pid;
  }
  fs::current_path("..");
}

// The example input's flow model is read and timed from the example folder's
// output folder, as the example run does.
TEST(FrameworkExample, ExampleInputReadsItsFlowModel) {
  framework_dir d("framework_example_run");
  example_folders();
  const Json::Value input = parse_json(file_bytes(example_dir / "example.json"));
  ASSERT_TRUE(input.isObject());
  cls_veva model(input["FLOW_MODEL_TYPE"]["NARG_VEVA"]);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  model.set_master_timing();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.cell_count, 140);
  EXPECT_EQ(model.master_time_steps.size(), 10u);
  EXPECT_DOUBLE_EQ(model.x_extent, 200.0);
  EXPECT_DOUBLE_EQ(model.y_extent, 70.0);
  fs::current_path("..");
}

}  // namespace
