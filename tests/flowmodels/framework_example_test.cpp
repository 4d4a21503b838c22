#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "flowmodels/framework_test_support.h"
#include "flowmodels/veva_model.h"
#include "shell/console.h"
#include "shell/program.h"
#include "support/framework_files.h"
#include "flowmodels/framework_reader.h"
#include "support/log_helpers.h"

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
// timed, and only the simulations, which this build does not run yet, fail.
TEST(FrameworkExample, ProgramReadsTheExampleModelEndToEnd) {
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
  EXPECT_NE(out.str().find("Successfully read/pre-processed FLOW MODEL input files."), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(" -    GRB Grid type: DIS"), std::string::npos);
  const Json::Value log = parse_json(file_bytes("KVTXI.log"));
  ASSERT_TRUE(log.isArray());
  const Json::Value& flow_model = log[2]["Flow Model"];
  EXPECT_EQ(flow_model["Model type"].asString(), "NARG Hydrologic Framework");
  EXPECT_FALSE(flow_model.isMember("Error(s)")) << flow_model["Error(s)"].toStyledString();
  EXPECT_EQ(flow_model["Master Timing Info"]["Table"].size(), 10u);
  EXPECT_TRUE(fs::exists(sim::FRAMEWORK_LIST_FILE));
  // Both simulations are attempted; until they are built they fail.
  EXPECT_EQ(log[3]["Simulation(s)"].size(), 2u);
  if (log[3]["Simulation(s)"][0].isMember("Error(s)")) {
    EXPECT_EQ(status, 1);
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
  EXPECT_EQ(model.cell_count, 100);
  EXPECT_EQ(model.master_time_steps.size(), 10u);
  EXPECT_DOUBLE_EQ(model.x_extent, 200.0);
  EXPECT_DOUBLE_EQ(model.y_extent, 50.0);
  fs::current_path("..");
}

}  // namespace
