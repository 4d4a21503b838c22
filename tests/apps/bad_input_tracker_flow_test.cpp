// The flow files and model files of the bundled tracker examples with one
// edit each (text or bytes), run through the real kor-vantexi as a user
// would: a damaged flow file, a step without heads, a model that saves no
// flows between cells or a missing model file ends the run with status 1,
// the file named under "Error(s)" of the flow model in KVTXI.log and no
// input changed; a valid edit goes through.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/log_helpers.h"
#include "example_variant.h"
#include "tracker_flow_files.h"
#include "tracker_variant.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;

const double nan_value = std::numeric_limits<double>::quiet_NaN();

struct flow_case {
  const char* title;
  tracker_example example;
  std::vector<tracker_edit> edits;
  // A byte edit of the test folder, given the folder (after the text edits).
  std::function<void(const fs::path&)> bytes;
  // Texts under the flow model's "Error(s)": the file, then what is wrong.
  std::vector<std::string> errors;
};

class TrackerFlowInput : public ::testing::TestWithParam<flow_case> {};

TEST_P(TrackerFlowInput, StopsNamingTheFileAndChangesNoInput) {
  const flow_case& c = GetParam();
  temp_folder folder;
  const tracker_run run = run_tracker_variant(folder, c.example, c.edits, c.bytes);
  expect_tracker_error(run, {});
  const std::string errors = flow_model_errors(run);
  for (const std::string& text : c.errors) EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
}

void PrintTo(const flow_case& c, std::ostream* os) { *os << c.title; }

// The 20th of the simulator budget file's 47 records (its FLOW LOWER FACE of
// step 2 of period 2), and the step number that would end the data there.
std::function<void(const fs::path&)> damaged_record_20() {
  return [](const fs::path& folder) {
    const std::vector<std::size_t> starts = record_starts(folder, simulator_budget);
    ASSERT_EQ(starts.size(), 47u);
    change_bytes(simulator_budget, [&](std::string& b) { put_i32(b, starts[19], 2147483647); })(folder);
  };
}

std::vector<flow_case> cases() {
  const tracker_example quarlen = tracker_example::simulator;
  const tracker_example framework = tracker_example::framework;
  return {
      // The offset is 30664: records 1 to 19 of the file are 216 + 6 x 2452
      // + 76 + 220 + 2452 + ... bytes long (found again by the test's own
      // walk of the layout).
      {"a step number in budget record 20 of 47 that would end the data", quarlen, {}, damaged_record_20(),
       {"The file (example.cbb) holds the step number 2147483647 at byte offset 30664 (record 20)",
        "more than a record header holds"}},
      {"a face flow that is not a number", quarlen, {},
       [](const fs::path& folder) {
         const std::vector<std::size_t> starts = record_starts(folder, simulator_budget);
         change_bytes(simulator_budget, [&](std::string& b) {
           ASSERT_EQ(budget_text(b, starts[1]), "FLOW RIGHT FACE ");
           put_real(b, starts[1] + 52 + 4 * 4, nan_value, 4);  // value 5
         })(folder);
       },
       {"The FLOW RIGHT FACE record of time step 1, stress period 1 in the file (example.cbb) holds a value that is "
        "not finite (NaN) at value 5 (cell 5 (layer 1, row 1, column 5))."}},
      {"a head that is infinite", quarlen, {},
       change_bytes(simulator_heads,
                    [](std::string& b) { put_real(b, 44 + 4 * 31, std::numeric_limits<double>::infinity(), 4); }),
       {"The HEAD record of time step 1, stress period 1 in the file (example.hds) holds a value that is not finite "
        "(Infinity) at value 32 (cell 32 (layer 1, row 2, column 2))."}},
      {"a first head record of another text", quarlen, {},
       change_bytes(simulator_heads, [](std::string& b) { b.replace(16, 16, "        DRAWDOWN"); }),
       {"The head-save file (example.hds) holds no heads for time step 1 of stress period 1, nor for any step "
        "before it"}},
      {"a budget file without flows between cells", quarlen, {},
       change_bytes(simulator_budget,
                    [](std::string& b) {
                      for (const char* face : {"FLOW RIGHT FACE ", "FLOW FRONT FACE ", "FLOW LOWER FACE "})
                        replace_texts(b, face, "FLOW ACROSS NONE");
                    }),
       {"The cell-by-cell flow file (example.cbb) of the LPF package holds no flows between cells"}},
      {"a flow package that saves no flows while CHD saves with it", quarlen,
       {{"simulator/example.lpf", "50 -1.0E30 0", "0 -1.0E30 0"}}, {},
       {"The LPF package saves no cell-by-cell flows: its budget unit ILPFCB is 0"}},
      // Any precision text without "single" reads 8-byte reals: the
      // single-precision files of the example then cannot be indexed.
      {"OUTPUT_PRECISION float on single-precision files", quarlen,
       {{"example.json", "\"OUTPUT_PRECISION\": \"SINGLE\"", "\"OUTPUT_PRECISION\": \"float\""}}, {},
       {"There was a problem indexing the QUARLEN head-save file (example.hds).",
        "The file (example.hds) ends inside record 1"}},
      {"a budget file written twice", framework, {},
       change_bytes(framework_budget, [](std::string& b) { b += b; }),
       {"There was a problem indexing the QUARLEN cell-by-cell flow file (../model/example.cbc).",
        "holds time step 1 of stress period 1 again at byte offset 56240"}},
      {"a step number in a FRAMEWORK budget record that would end the data", framework, {},
       [](const fs::path& folder) {
         const std::vector<std::size_t> starts = record_starts(folder, framework_budget);
         ASSERT_EQ(starts.size(), 20u);
         change_bytes(framework_budget, [&](std::string& b) { put_i32(b, starts[6], 2000000000); })(folder);
       },
       {"The file (../model/example.cbc) holds the step number 2000000000 at byte offset 16872 (record 7)"}},
      {"a connection-order face flow that is not a number", framework, {},
       [](const fs::path& folder) {
         const std::vector<std::size_t> starts = record_starts(folder, framework_budget);
         change_bytes(framework_budget, [&](std::string& b) {
           ASSERT_EQ(budget_text(b, starts[4]), "    FLOW-JA-FACE");
           put_real(b, starts[4] + 64 + 8 * 100, -nan_value, 8);  // value 101
         })(folder);
       },
       {"The FLOW-JA-FACE record of time step 3, stress period 1 in the file (../model/example.cbc) holds a value "
        "that is not finite (NaN) at value 101 (the row of cell "}},
      {"a FRAMEWORK budget file without flows between cells", framework, {},
       change_bytes(framework_budget, [](std::string& b) { replace_texts(b, "    FLOW-JA-FACE", "    FLOW-JA-NONE"); }),
       {"The cell-by-cell flow file (../model/example.cbc) holds no flows between cells (FLOW-JA-FACE)"}},
      {"a FRAMEWORK head that is not a number", framework, {},
       change_bytes(framework_heads, [](std::string& b) { put_real(b, 52 + 8 * 29, nan_value, 8); }),
       {"The HEAD record of time step 1, stress period 1 in the file (../model/example.hds) holds a value that is "
        "not finite (NaN) at value 30 (cell 30 (layer 1, row 2, column 10))."}},
      // A missing file: the reader's own words, and the file beside them.
      {"a missing GRB file", framework,
       {{"example.json", "../model/example.dis.grb", "../model/missing.grb"}}, {},
       {"There was a problem reading the FRAMEWORK files.", "FRAMEWORK GRB file does not exist. Terminating.",
        "../model/missing.grb"}},
      {"a missing TDIS file", framework, {{"example.json", "../model/example.tdis", "../model/missing.tdis"}}, {},
       {"FRAMEWORK TDIS file does not exist. Terminating.", "../model/missing.tdis"}},
      {"a missing PATH file", framework, {{"example.json", "../model/example.path", "../model/missing.path"}}, {},
       {"KVTXI PATH file does not exist. Terminating.", "../model/missing.path"}},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, TrackerFlowInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<flow_case>& info) {
                           return title_test_name(info.param.title);
                         });

// The file "Error(s)" names beside its message, as a member of its own.
TEST(TrackerFlowInput, AMissingFrameworkFileIsTheErrorsFileMember) {
  temp_folder folder;
  const tracker_run run = run_tracker_variant(folder, tracker_example::framework,
                                              {{"example.json", "../model/example.tdis", "../model/absent.tdis"}});
  expect_tracker_error(run, {});
  const Json::Value error = parse_json(run.log)[2]["Flow Model"]["Error(s)"];
  EXPECT_EQ(error["Message"].asString(), "There was a problem reading the FRAMEWORK files.");
  EXPECT_EQ(error["Reason"].asString(), "FRAMEWORK TDIS file does not exist. Terminating.");
  EXPECT_EQ(error["File"].asString(), "../model/absent.tdis");
}

// A package file of the name file that is the list file the load writes
// into the run folder: refused, naming both, and left as it was.
TEST(TrackerFlowInput, AModelFileNamedLikeTheLoadsListFileIsNotReplaced) {
  temp_folder folder;
  const std::string path_text = read_whole_file(fs::path(KVTXI_SOURCE_DIR) / "examples/simulator/example.path");
  const tracker_run run = run_tracker_variant(
      folder, tracker_example::simulator, {{"simulator/example.nam", "../simulator/example.path", "kvtxi_quarlen.lst"}},
      [&](const fs::path& root) { std::ofstream(root / "out/kvtxi_quarlen.lst", std::ios::binary) << path_text; });
  expect_tracker_error(run, {});
  EXPECT_NE(flow_model_errors(run).find("The input file (kvtxi_quarlen.lst) of the QUARLEN model is the list file "
                                        "kvtxi_quarlen.lst that reading the model writes in the run folder ("),
            std::string::npos)
      << flow_model_errors(run);
  EXPECT_EQ(folder.read("out/kvtxi_quarlen.lst"), path_text);
}

// TDIS with twice the steps of the files: every record's time is off its
// step's end. The run goes on, with a warning naming the files and a step.
TEST(TrackerFlowInput, RecordTimesOffTheModelsStepsAreWarnedOf) {
  temp_folder folder;
  const tracker_run run =
      run_tracker_variant(folder, tracker_example::framework, {{"model/example.tdis", "5000 10 1", "5000 20 1"}});
  expect_tracker_success(run);
  const Json::Value warnings = parse_json(run.log)[2]["Flow Model"]["Master Timing Info"]["Warning(s)"];
  // Each file is also said to end before the model's last step: it holds 10
  // of the 20 steps.
  ASSERT_EQ(warnings.size(), 4u) << run.log;
  EXPECT_EQ(warnings[0].asString(),
            "The time of 10 record(s) of the file (../model/example.hds) differs from the end of its time step in the "
            "model: TSTP 1, SPER 1 ends at 500 in the file but at 250 in the model's time discretization (the first "
            "of them). Check that the file was written with the model's stress periods and time steps.");
  EXPECT_NE(warnings[1].asString().find("The file (../model/example.hds) ends with TSTP 10, SPER 1, before the "
                                        "model's last time step (TSTP 20, SPER 1, TOTIM 5000)"),
            std::string::npos);
  EXPECT_NE(warnings[2].asString().find("of the file (../model/example.cbc)"), std::string::npos);
  EXPECT_NE(warnings[3].asString().find("The file (../model/example.cbc) ends with TSTP 10"), std::string::npos);
}

// Two simulations in one run give what each gives alone, in either order:
// nothing of one simulation's steps stays in the cells for the next.
TEST(TrackerFlowInput, TwoSimulationsInOneRunGiveWhatEachGivesAlone) {
  struct example_outputs {
    tracker_example example;
    const char* first;   // the JSON's first simulation, up to the second
    const char* second;  // the second simulation, up to the end
    const char* first_output;
    const char* second_output;
  };
  for (const example_outputs& e :
       {example_outputs{tracker_example::framework, "{\n      \"PATHLINE\"", "{\n      \"ENDPOINT\"",
                        "out/example_forward_PATHLINE.bin", "out/example_endpoints_ENDPOINT.bin"},
        example_outputs{tracker_example::simulator, "{\n      \"PATHLINE\"", "{\n      \"ENDPOINT\"",
                        "out/simulator_forward_PATHLINE.bin", "out/simulator_endpoints_ENDPOINT.bin"}}) {
    SCOPED_TRACE(e.first_output);
    const std::string json =
        read_whole_file(fs::path(KVTXI_SOURCE_DIR) /
                        (e.example == tracker_example::framework ? "examples/example.json"
                                                                 : "examples/simulator_tracking.json"));
    const std::size_t first = json.find(e.first), second = json.find(e.second), end = json.rfind(']');
    ASSERT_TRUE(first != std::string::npos && second != std::string::npos && second > first);
    const std::size_t first_end = json.rfind('}', second) + 1;
    const std::string one = json.substr(first, first_end - first);
    const std::string two = json.substr(second, json.rfind('}', end) + 1 - second);
    const std::string head = json.substr(0, first), tail = json.substr(json.rfind('}', end) + 1);

    const auto outputs_of = [&](const std::string& simulations) {
      temp_folder folder;
      const tracker_run run = run_tracker_variant(folder, e.example, {{"example.json", "", head + simulations + tail}});
      expect_tracker_success(run);
      return std::vector<std::string>{folder.read(e.first_output), folder.read(e.second_output)};
    };
    const std::vector<std::string> both = outputs_of(one + ",\n    " + two);
    const std::vector<std::string> reversed = outputs_of(two + ",\n    " + one);
    const std::vector<std::string> first_alone = outputs_of(one);
    const std::vector<std::string> second_alone = outputs_of(two);
    ASSERT_FALSE(both[0].empty());
    ASSERT_FALSE(both[1].empty());
    EXPECT_TRUE(both[0] == first_alone[0]);
    EXPECT_TRUE(both[1] == second_alone[1]);
    EXPECT_TRUE(reversed[0] == first_alone[0]);
    EXPECT_TRUE(reversed[1] == second_alone[1]);
  }
}

}  // namespace
