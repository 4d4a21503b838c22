#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/temp_folder.h"
#include "support/process_run.h"

namespace {

using sim_test::process_result;

// Runs the tracker in the folder with the given arguments (already quoted
// for the shell) and standard input from /dev/null.
process_result run_tracker_in(const temp_folder& folder, const std::string& arguments,
                              const std::string& subfolder = ".") {
  const std::string command = "cd '" + (folder.path() / subfolder).string() + "' && '" KVTXI_TRACKER_EXE "' " + arguments +
                              " < /dev/null 2>&1";
  return sim_test::run_command(command);
}

TEST(KorVantexi, MissingInputEndsWithStatus1AndALogInTheCurrentFolder) {
  temp_folder folder;
  folder.write("KVTXI.log", "left by an earlier run");
  const process_result result = run_tracker_in(folder, "missing.json");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("A Ground-Water Path and Travel-Time Simulator"), std::string::npos);
  EXPECT_NE(result.out.find(" KVTXI (JSON format) input file --->"), std::string::npos);
  EXPECT_NE(result.out.find(" more details."), std::string::npos);
  const std::string log = folder.read("KVTXI.log");
  EXPECT_NE(log.find("\"Message\" : \"Unable to open kor-VANTEXI input file (missing.json)\""), std::string::npos)
      << log;
  EXPECT_NE(log.find("\"Flow Model\" : \"N/A\""), std::string::npos);
}

TEST(KorVantexi, BundledExampleRunsToNormalTermination) {
  // The example names its model files relative to examples/out, where the
  // example script runs it: lay the same folders out in the temp folder.
  temp_folder folder;
  std::filesystem::create_directories(folder.path() / "out");
  std::filesystem::create_directory_symlink(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
  const process_result result =
      run_tracker_in(folder, "'" KVTXI_SOURCE_DIR "/examples/example.json' colorcode verbose", "out");
  EXPECT_NE(result.out.find("\x1b[92m The format of the supplied KVTXI input file is OK."), std::string::npos);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Successfully read/pre-processed FLOW MODEL input files."), std::string::npos)
      << result.out;
  const std::string log = folder.read("out/KVTXI.log");
  EXPECT_NE(log.find("\"Flow Model\""), std::string::npos) << log;
  EXPECT_EQ(log.find("There was a problem with the FLOW MODEL input file(s)."), std::string::npos) << log;
}

// The bundled example model's section, with the budget file named by the
// argument, and the given simulations.
std::string example_input(const std::string& budget_file, const std::string& simulations) {
  return R"({ "FLOW_MODEL_TYPE": { "NARG_VEVA": {
      "GRB_FILE": "../model/example.dis.grb", "TDIS_FILE": "../model/example.tdis",
      "HDS_FILE": "../model/example.hds", "CBB_FILE": ")" +
         budget_file + R"(", "PATH_FILE": "../model/example.path",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../model/example.gsf" } } },
    "SIMULATIONS": [ )" +
         simulations + " ] }";
}

std::string endpoint_without_starts(const std::string& name) {
  return R"({ "ENDPOINT": { "NAME": ")" + name +
         R"(", "DIRECTION": "FORWARD", "INITIAL_STEPSIZE": 0.1, "ADAPTIVE_STEP_ERROR": 1e-6,
      "PARTICLE_START_LOCATIONS": { "SHAPEFILE": { "FILE_NAME": "../model/no_such_starts" } } } })";
}

// The run-level "Error(s)" element, the last of the run log, as written.
std::string run_errors_text(const std::string& log) {
  const std::size_t at = log.rfind("\t{\n\t\t\"Error(s)\" : ");
  return at == std::string::npos ? log : log.substr(at);
}

TEST(KorVantexi, GoldenRunLevelEntriesOfTwoFailedEndpointSimulations) {
  temp_folder folder;
  std::filesystem::create_directory_symlink(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
  folder.write("out/two.json", example_input("../model/example.cbc", endpoint_without_starts("first") + ", " +
                                                                          endpoint_without_starts("second")));
  const process_result result = run_tracker_in(folder, "two.json", "out");
  EXPECT_EQ(result.status, 1) << result.out;
  const std::string action =
      "\",\n\t\t\t\t\"Possible Action(s)\" : \"See its section under Simulation(s) in KVTXI.log, correct the input "
      "and try again.\"\n\t\t\t}";
  EXPECT_EQ(run_errors_text(folder.read("out/KVTXI.log")),
            "\t{\n\t\t\"Error(s)\" : \n\t\t[\n"
            "\t\t\t{\n\t\t\t\t\"Message\" : \"The simulation ENDPOINT named first (element 1 of SIMULATIONS) reported "
            "an error." + action + ",\n" +
            "\t\t\t{\n\t\t\t\t\"Message\" : \"The simulation ENDPOINT named second (element 2 of SIMULATIONS) "
            "reported an error." + action + "\n\t\t]\n\t}\n]\n");
}

TEST(KorVantexi, GoldenFlowModelErrorOfAMissingBudgetFile) {
  temp_folder folder;
  std::filesystem::create_directory_symlink(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
  folder.write("out/nobudget.json", example_input("../model/missing.cbc", endpoint_without_starts("unused")));
  const process_result result = run_tracker_in(folder, "nobudget.json", "out");
  EXPECT_EQ(result.status, 1) << result.out;
  const std::string log = folder.read("out/KVTXI.log");
  const std::string flow_model_error =
      "\t\t\t\"Error(s)\" : \n\t\t\t{\n"
      "\t\t\t\t\"Message\" : [ \"There was a problem opening the QUARLEN cell-by-cell flow file "
      "(../model/missing.cbc).\" ],\n"
      "\t\t\t\t\"Possible Action(s)\" : \"Ensure file is specified in QUARLEN NAM file and that it exists.\"\n"
      "\t\t\t},\n";
  EXPECT_NE(log.find(flow_model_error), std::string::npos) << log;
  EXPECT_EQ(run_errors_text(log),
            "\t{\n\t\t\"Error(s)\" : \n\t\t[\n\t\t\t{\n"
            "\t\t\t\t\"Message\" : \"There was a problem with the FLOW MODEL input file(s).\",\n"
            "\t\t\t\t\"Possible Action(s)\" : \"See KVTXI.log for more details.\"\n\t\t\t}\n\t\t]\n\t}\n]\n");
}

TEST(KorVantexi, PromptReadsTheNameFromStandardInput) {
  temp_folder folder;
  const process_result result = run_tracker_in(folder, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.rfind("\n Enter name of kor-VANTEXI input file: ", 0), 0u);
  EXPECT_NE(folder.read("KVTXI.log").find("input file ()"), std::string::npos);
}

}  // namespace
