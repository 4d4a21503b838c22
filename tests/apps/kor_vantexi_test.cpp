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

TEST(KorVantexi, PromptReadsTheNameFromStandardInput) {
  temp_folder folder;
  const process_result result = run_tracker_in(folder, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.rfind("\n Enter name of kor-VANTEXI input file: ", 0), 0u);
  EXPECT_NE(folder.read("KVTXI.log").find("input file ()"), std::string::npos);
}

}  // namespace
