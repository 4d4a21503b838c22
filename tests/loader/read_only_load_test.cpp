// A load reads the files an earlier simulator run wrote and changes nothing
// in the model's folder but the list file: a missing or empty head-save
// file, a missing budget file or a model that saves no flows at all ends the
// run with status 1 and a flow-model error naming the file, and no file is
// created, emptied or changed on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "loader/loader_support.h"
#include "loader/tracker_run.h"
#include "simulator/core/basic_input.h"

namespace {

using loader_test::bytes_of;
using loader_test::run_tracker_on;
using quarlen_fixture::model;

// Every file of the working folder with its bytes.
std::map<std::string, std::string> folder_contents() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
    files[entry.path().filename().string()] = bytes_of(entry.path().string());
  return files;
}

struct broken_load {
  const char* name;
  std::function<void(model&)> change;    // of the model before it is written
  std::function<void()> after_writing;  // to its files
  const char* message;                  // the flow model's "Error(s)" message
};

void PrintTo(const broken_load& c, std::ostream* os) { *os << c.name; }

model ibound_only() {
  model m;
  m.chd_package = false;
  return m;
}

const char* const head_open = "There was a problem opening the QUARLEN head-save file (model.hds).";
const char* const budget_open = "There was a problem opening the QUARLEN cell-by-cell flow file (model.cbb).";

class BrokenLoads : public ::testing::TestWithParam<broken_load> {};

TEST_P(BrokenLoads, FailWithTheFileNamedAndLeaveTheFolderAsItWas) {
  const broken_load& c = GetParam();
  framework_dir d(std::string("quarlen_broken_") + c.name);
  model m;
  if (c.change) c.change(m);
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  if (c.after_writing) c.after_writing();
  Json::Value input;
  input["FLOW_MODEL_TYPE"]["QUARLEN"] = quarlen_fixture::section();
  framework_files::write_text("input.json", input.toStyledString());
  const auto before = folder_contents();

  const loader_test::run_result r = run_tracker_on(input);
  EXPECT_EQ(r.status, 1) << r.out;
  ASSERT_TRUE(r.log.isArray()) << r.out;
  const Json::Value& flow_model = r.log[2]["Flow Model"];
  EXPECT_EQ(flow_model["Error(s)"]["Message"].asString(), c.message) << flow_model.toStyledString();
  loader_test::expect_simulator_released();

  // The list file and the run log are the only files a run writes here.
  auto after = folder_contents();
  EXPECT_EQ(after.erase("kvtxi_quarlen.lst"), 1u);
  EXPECT_EQ(after.erase("KVTXI.log"), 1u);
  for (const auto& [name, bytes] : after) {
    ASSERT_TRUE(before.count(name)) << name << " was created by the load";
    EXPECT_TRUE(before.at(name) == bytes) << name << " was changed by the load";
  }
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name)) << name << " was removed by the load";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenLoads,
    ::testing::Values(
        broken_load{"head_file_missing", nullptr, [] { std::filesystem::remove("model.hds"); }, head_open},
        broken_load{"head_file_empty", nullptr, [] { framework_files::write_text("model.hds", ""); },
                    "There was a problem indexing the QUARLEN head-save file (model.hds)."},
        broken_load{"budget_file_missing", nullptr, [] { std::filesystem::remove("model.cbb"); }, budget_open},
        broken_load{"budget_file_empty", nullptr, [] { framework_files::write_text("model.cbb", ""); },
                    "There was a problem indexing the QUARLEN cell-by-cell flow file (model.cbb)."},
        broken_load{"ibound_only_budget_file_missing", [](model& m) { m = ibound_only(); },
                    [] { std::filesystem::remove("model.cbb"); }, budget_open},
        broken_load{"ibound_only_bcf_budget_file_missing",
                    [](model& m) {
                      m = ibound_only();
                      m.flow_package = "BCF6";
                    },
                    [] { std::filesystem::remove("model.cbb"); }, budget_open},
        broken_load{"ibound_only_no_budget_unit",
                    [](model& m) {
                      m = ibound_only();
                      m.flow_budget_unit = 0;
                    },
                    nullptr,
                    "The LPF package saves no cell-by-cell flows: its budget unit ILPFCB is 0, so the flows "
                    "between cells (and those of constant heads) are in no file and no particle could be moved "
                    "through the model."},
        // The constant heads save with the flow package: that package is
        // named, not CHD.
        broken_load{"chd_with_no_flow_budget_unit", [](model& m) { m.flow_budget_unit = 0; }, nullptr,
                    "The LPF package saves no cell-by-cell flows: its budget unit ILPFCB is 0, so the flows "
                    "between cells (and those of constant heads) are in no file and no particle could be moved "
                    "through the model."},
        broken_load{"bcf_budget_unit_not_in_the_name_file",
                    [](model& m) {
                      m.flow_package = "BCF6";
                      m.flow_budget_unit = 60;
                    },
                    nullptr,
                    "The BCF6 package saves no cell-by-cell flows: its budget unit IBCFCB (60) is not connected "
                    "to a file in the QUARLEN NAM file (model.nam), so the flows between cells (and those of "
                    "constant heads) are in no file and no particle could be moved through the model."},
        broken_load{"no_face_flow_records", [](model& m) { m.face_flow_records = false; }, nullptr,
                    "The cell-by-cell flow file (model.cbb) of the LPF package holds no flows between cells (FLOW "
                    "RIGHT FACE, FLOW FRONT FACE, FLOW LOWER FACE or FLOW JA FACE), so no particle could be moved "
                    "through the model."}),
    [](const ::testing::TestParamInfo<broken_load>& info) { return std::string(info.param.name); });

TEST(ReadOnlyLoad, AMissingDataFileIsNamedInTheListFileAndNotCreated) {
  // A drawdown file that the run never wrote: nothing the tracker reads, so
  // the load goes on without it.
  framework_dir d("quarlen_missing_data_file");
  model m;
  m.extra_name_lines = {"DATA(BINARY) 52 model.ddn", "DATA 53 model.txt"};
  const auto loaded = loader_test::load(m);
  EXPECT_FALSE(loaded.model->error_flag) << loaded.model->log.toStyledString();
  EXPECT_FALSE(std::filesystem::exists("model.ddn"));
  EXPECT_FALSE(std::filesystem::exists("model.txt"));
  const std::string list = bytes_of("kvtxi_quarlen.lst");
  EXPECT_NE(list.find(" FILE TYPE:DATA(BINARY)   UNIT   52   STATUS:OLD    \n"), std::string::npos) << list;
  EXPECT_NE(list.find("\n FILE model.ddn DOES NOT EXIST: NOT OPENED, NOT CREATED\n"), std::string::npos) << list;
  EXPECT_NE(list.find("\n FILE model.txt DOES NOT EXIST: NOT OPENED, NOT CREATED\n"), std::string::npos) << list;
  loader_test::expect_simulator_released();
  EXPECT_EQ(sim::missing_file_name(52), "");
}

}  // namespace
