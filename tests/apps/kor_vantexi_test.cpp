/*
 * Runs the built tracker as a separate process in a temporary folder and judges it by what a user
 * gets: the exit status, the console text and the KVTXI.log left in the folder it ran in. The
 * helpers build input files as text, so a test lays out its files, runs the tracker and then reads
 * the log back. Some tests compare the log's raw text, tabs included; others parse it and reach
 * entries by position, index 2 for the flow model and index 5 for the run-level errors. Order
 * matters: the working folder must exist before the run, and the simulator must finish before its
 * output files are deleted or emptied.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "support/framework_files.h"
#include "support/log_helpers.h"
#include "support/process_run.h"
#include "support/simulator_model.h"
#include "support/vava_files.h"

namespace {

using sim_test::process_result;

// Runs the tracker in the folder with the given arguments (already quoted
// for the shell) and standard input from /dev/null.
process_result run_tracker_in(const temp_folder& folder, const std::string& arguments,
                              const std::string& subfolder = ".") {
  // The tracker starts only if cd succeeds, so the subfolder has to exist by now. The single
  // quotes keep spaces in the paths together, which means that neither path may hold a single
  // quote itself. Error output is merged into standard output, so result.out holds both streams.
  const std::string command = "cd '" + (folder.path() / subfolder).string() + "' && '" KVTXI_TRACKER_EXE "' " + arguments +
                              " < /dev/null 2>&1";
  return sim_test::run_command(command);
}

TEST(KorVantexi, MissingInputEndsWithStatus1AndALogInTheCurrentFolder) {
  temp_folder folder;
  // A log already in place must not keep the run from leaving its own entries under the same name.
  folder.write("KVTXI.log", "left by an earlier run");
  const process_result result = run_tracker_in(folder, "missing.json");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("A Ground-Water Path and Travel-Time Simulator"), std::string::npos);
  EXPECT_NE(result.out.find(" KVTXI (JSON format) input file --->"), std::string::npos);
  EXPECT_NE(result.out.find(" more details."), std::string::npos);
  const std::string log = folder.read("KVTXI.log");
  EXPECT_NE(log.find("\"Message\" : \"Unable to open kor-VANTEXI input file (missing.json)\""), std::string::npos)
      << log;
  // The log keeps its flow model entry even when the run ends before any model is known; the entry
  // then reads N/A.
  EXPECT_NE(log.find("\"Flow Model\" : \"N/A\""), std::string::npos);
}

TEST(KorVantexi, BundledExampleRunsToNormalTermination) {
  // The example names its model files relative to examples/out, where the
  // example script runs it: lay the same folders out in the temp folder.
  temp_folder folder;
  // The shell changes into out before the tracker starts, so the folder has to be made here. From
  // there ../model leads to the link created next, beside out.
  std::filesystem::create_directories(folder.path() / "out");
  std::filesystem::create_directory_symlink(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
  // The input file is given by its full path in the source tree while the run happens in out. The
  // test thus relies on the model's relative names being resolved from the working folder and not
  // from the input file's folder.
  const process_result result =
      run_tracker_in(folder, "'" KVTXI_SOURCE_DIR "/examples/example.json' colorcode verbose", "out");
  // The escape sequence before the text is the terminal code for bright green, so this line checks
  // the colorcode argument as well as the format message.
  EXPECT_NE(result.out.find("\x1b[92m The format of the supplied KVTXI input file is OK."), std::string::npos);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("Successfully read/pre-processed FLOW MODEL input files."), std::string::npos)
      << result.out;
  const std::string log = folder.read("out/KVTXI.log");
  EXPECT_NE(log.find("\"Flow Model\""), std::string::npos) << log;
  EXPECT_EQ(log.find("There was a problem with the FLOW MODEL input file(s)."), std::string::npos) << log;
}

// The bundled example model's section, with the budget file (and head file)
// named by the arguments, and the given simulations.
std::string example_input(const std::string& budget_file, const std::string& simulations,
                          const std::string& head_file = "../model/example.hds") {
  // The arguments are pasted between raw string pieces without escaping, so a file name must be
  // valid inside a JSON string and simulations must be one object or several joined by commas. The
  // paths begin with ../model, so the tracker has to run in a folder that lies beside model.
  return R"({ "FLOW_MODEL_TYPE": { "NARG_VEVA": {
      "GRB_FILE": "../model/example.dis.grb", "TDIS_FILE": "../model/example.tdis",
      "HDS_FILE": ")" + head_file + R"(", "CBB_FILE": ")" +
         budget_file + R"(", "PATH_FILE": "../model/example.path",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "../model/example.gsf" } } },
    "SIMULATIONS": [ )" +
         simulations + " ] }";
}

// The starting locations name a shapefile that cannot be read, so once the flow model has loaded,
// the simulation ends with an error that carries its name. Where the flow model itself is meant to
// fail, the element only fills the SIMULATIONS list.
std::string endpoint_without_starts(const std::string& name) {
  return R"({ "ENDPOINT": { "NAME": ")" + name +
         R"(", "DIRECTION": "FORWARD", "INITIAL_STEPSIZE": 0.1, "ADAPTIVE_STEP_ERROR": 1e-6,
      "PARTICLE_START_LOCATIONS": { "SHAPEFILE": { "FILE_NAME": "../model/no_such_starts" } } } })";
}

// The run-level "Error(s)" element, the last of the run log, as written.
std::string run_errors_text(const std::string& log) {
  // The tab counts pick out a key directly inside an element of the log's outer array; an Error(s)
  // key nested deeper, such as the flow model's, has more tabs and does not match. When nothing
  // matches, the whole log is returned, so that a failed comparison prints it.
  const std::size_t at = log.rfind("\t{\n\t\t\"Error(s)\" : ");
  return at == std::string::npos ? log : log.substr(at);
}

// Both simulations must appear in the run-level errors, in input order and counted from 1, which
// shows that the first failure does not stop the second from being run and reported.
TEST(KorVantexi, GoldenRunLevelEntriesOfTwoFailedEndpointSimulations) {
  temp_folder folder;
  std::filesystem::create_directory_symlink(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
  folder.write("out/two.json", example_input("../model/example.cbc", endpoint_without_starts("first") + ", " +
                                                                          endpoint_without_starts("second")));
  const process_result result = run_tracker_in(folder, "two.json", "out");
  EXPECT_EQ(result.status, 1) << result.out;
  // The piece shared by both entries starts with the quote that closes the Message text and ends
  // with the entry's closing brace, so the expected text below adds only the comma or the line
  // break after it.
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

// One missing file is reported at two levels: the flow model section names the file and what to
// do, while the run-level entry only says that the flow model failed and points to the log.
TEST(KorVantexi, GoldenFlowModelErrorOfAMissingBudgetFile) {
  temp_folder folder;
  std::filesystem::create_directory_symlink(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
  folder.write("out/nobudget.json", example_input("../model/missing.cbc", endpoint_without_starts("unused")));
  const process_result result = run_tracker_in(folder, "nobudget.json", "out");
  EXPECT_EQ(result.status, 1) << result.out;
  const std::string log = folder.read("out/KVTXI.log");
  // The comma after the closing brace is part of the expected text: further members follow the
  // error inside the flow model section. That is why this piece is searched for, while the
  // run-level text, which ends the log, is compared whole.
  const std::string flow_model_error =
      "\t\t\t\"Error(s)\" : \n\t\t\t{\n"
      "\t\t\t\t\"File\" : \"../model/missing.cbc\",\n"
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

// Every bundled QUARLEN-ZEB example, run by the simulator and then tracked
// with its budget file deleted, fails the run naming that file in the flow
// model's errors; no package's input check (the stream package's output
// units among them) stops the load first.
TEST(KorVantexi, MissingBudgetFileOfEveryQuarlenZebExampleIsNamed) {
  const struct {
    const char* folder;
    const char* model;  // the name file's and the output files' base name
  } examples[] = {{"simulator", "example"}, {"simulator_lake", "lake"},
                  {"simulator_str", "str"}, {"simulator_stream", "stream"},
                  {"simulator_subsidence", "subsidence"}, {"simulator_well", "well"}};
  for (const auto& e : examples) {
    SCOPED_TRACE(e.folder);
    temp_folder folder;
    std::filesystem::create_directories(folder.path() / "out");
    // The link keeps the example's own folder name, because the simulator is started from out with
    // a path such as ../simulator_lake/lake.nam.
    std::filesystem::create_directory_symlink(std::string(KVTXI_SOURCE_DIR "/examples/") + e.folder,
                                              folder.path() / e.folder);
    const std::string model = e.model;
    const process_result simulator =
        sim_test::run_command("cd '" + (folder.path() / "out").string() + "' && '" KVTXI_SIMULATOR_EXE "' ../" +
                              e.folder + "/" + model + ".nam < /dev/null 2>&1");
    ASSERT_EQ(simulator.status, 0) << simulator.out;
    // remove returns false when there is nothing to delete, so this also proves that the simulator
    // wrote its budget file into out under the expected name.
    ASSERT_TRUE(std::filesystem::remove(folder.path() / "out" / (model + ".cbb")));
    const std::string input = std::string(KVTXI_SOURCE_DIR "/examples/") + e.folder + "_tracking.json";
    const process_result result = run_tracker_in(folder, "'" + input + "'", "out");
    EXPECT_EQ(result.status, 1) << result.out;
    // These two texts would show that the load was stopped by something other than the missing
    // budget file, even if the exit status were the same.
    EXPECT_EQ(result.out.find("STOP"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("IS NOT AN OPEN"), std::string::npos) << result.out;
    const Json::Value log = parse_json(folder.read("out/KVTXI.log"));
    ASSERT_TRUE(log.isArray());
    // The log is const, so looking up an absent key gives a null value and inserts nothing; a
    // missing error then shows up as an empty text in the comparisons below. The reference points
    // into log, which must stay alive while it is used.
    const Json::Value& error = log[2]["Flow Model"]["Error(s)"];
    const Json::Value& message = error["Message"];
    // Message is either one text or an array of texts. In an array the last one is compared, so
    // earlier messages may come before the failure that ended the load.
    EXPECT_EQ(message.isArray() ? message[message.size() - 1].asString() : message.asString(),
              "There was a problem opening the QUARLEN cell-by-cell flow file (" + model + ".cbb).")
        << error.toStyledString();
    EXPECT_EQ(error["Possible Action(s)"].asString(), "Ensure file is specified in QUARLEN NAM file and that it exists.");
    EXPECT_EQ(log[5]["Error(s)"][0]["Message"].asString(), "There was a problem with the FLOW MODEL input file(s).");
  }
}

// A QUARLEN-ZEB model of five cells in a row between two constant heads,
// run by the simulator so that its head-save and budget files are real, and
// the input file that tracks it.
void write_quarlen_model(const temp_folder& folder) {
  sim_test::simulator_model m;
  m.columns = 5;
  m.delr.assign(5, 10.0);
  m.delc.assign(1, 10.0);
  m.bottoms = {0.0};
  m.hk = m.vk = 10.0;
  m.start_head = 99.5;
  // The -1 entries mark columns 1 and 5 as constant heads, matching the two chd rows below, which
  // hold them at 100 and 99. The three cells between are solved from a starting head of 99.5,
  // halfway between the two.
  m.ibound = {-1, 1, 1, 1, -1};
  m.chd = {{{1, 1, 1, 100.0, 100.0}, {1, 1, 5, 99.0, 99.0}}};
  m.path = true;
  sim_test::write_simulator_model(m, folder.path().string());
  // The grid file is made from the same delr and delc as the model, so the two descriptions of the
  // cells agree.
  framework_files::write_text(folder.file("m.gsf"), framework_files::gsf_rect_text(1, m.delr, m.delc));
  const process_result simulator =
      sim_test::run_command("cd '" + folder.path().string() + "' && '" KVTXI_SIMULATOR_EXE "' m.nam < /dev/null 2>&1");
  // A failed ASSERT in a helper returns from the helper only, so the calling test has to check for
  // a fatal failure itself before it goes on to run the tracker.
  ASSERT_EQ(simulator.status, 0) << simulator.out;
  folder.write("quarlen.json", R"({ "FLOW_MODEL_TYPE": { "QUARLEN": { "NAME_FILE": "m.nam",
      "GSF_FILE": { "TYPE": "GSF_V.1.1.0", "FILE_NAME": "m.gsf" }, "IFACE": [ { "CHD": 2 } ] } },
    "SIMULATIONS": [ )" + endpoint_without_starts("unused") + " ] }");
}

// A VAVA model of 5 x 5 cells over two events whose head grids are given.
void write_vava_model(const temp_folder& folder, const std::string& second_event_heads) {
  const vava_files::rect_grid grid;
  vava_files::write_gsf(folder.file("grid.gsf"), grid);
  vava_files::write_values(folder.file("heads.asc"), 6, std::vector<double>(25, 1.0), 5);
  Json::Value input;
  // The head grids are listed in event order: heads.asc, with 25 values for the 5 x 5 cells,
  // serves the first event, and the caller's file the second, which the error text calls E2.
  input["FLOW_MODEL_TYPE"]["VAVA"] =
      vava_files::section("grid.gsf", grid, 2.0, 0.25, 10.0, {"heads.asc", second_event_heads});
  // The helper returns the text of a single object, so brackets are put around it to make a
  // one-element array that can be parsed and stored in the tree.
  std::string simulations = endpoint_without_starts("unused");
  simulations.insert(simulations.begin(), '[');
  simulations.push_back(']');
  input["SIMULATIONS"] = parse_json(simulations);
  ASSERT_TRUE(input["SIMULATIONS"].isArray());
  folder.write("vava.json", input.toStyledString());
}

// Every model kind whose head file holds nothing (and a FRAMEWORK or
// QUARLEN-ZEB budget file that holds nothing) fails the run, naming the
// file in the flow model's errors in KVTXI.log: tracked, such a model would
// leave every particle where it started and end as a success.
TEST(KorVantexi, EmptyFlowFilesFailTheRunForEveryModelKind) {
  const std::string code5 = "There was a problem with the FLOW MODEL input file(s).";
  const std::string code6 = "Error setting master timesteps from flow model.";
  const struct {
    const char* label;
    std::function<void(const temp_folder&)> prepare;
    // The input file and the folder the tracker runs in.
    std::string input;
    std::string where;
    std::string flow_model_error;
    // An empty text means that the case has no separate entry for a file reader to check, as for
    // VAVA.
    std::string reader_error;
    std::string run_error;
  } cases[] = {
      {"FRAMEWORK, empty head file",
       [](const temp_folder& f) {
         f.write("out/empty.hds", "");
         f.write("out/in.json", example_input("../model/example.cbc", endpoint_without_starts("unused"),
                                              "empty.hds"));
       },
       "in.json", "out", "There was a problem indexing the QUARLEN head-save file (empty.hds).",
       "The head-save file (empty.hds) holds no record: it is empty.", code5},
      {"FRAMEWORK, empty budget file",
       [](const temp_folder& f) {
         f.write("out/empty.cbc", "");
         f.write("out/in.json", example_input("empty.cbc", endpoint_without_starts("unused")));
       },
       "in.json", "out", "There was a problem indexing the QUARLEN cell-by-cell flow file (empty.cbc).",
       "The cell-by-cell flow file (empty.cbc) holds no record: it is empty.", code5},
      {"QUARLEN-ZEB, empty head file",
       [](const temp_folder& f) {
         write_quarlen_model(f);
         // The file is cut to zero length after the simulator has run. It still exists and opens,
         // so the failure comes from indexing it and not from opening it; emptied earlier, it
         // would be filled again by the run.
         std::filesystem::resize_file(f.file("m.hds"), 0);
       },
       "quarlen.json", ".", "There was a problem indexing the QUARLEN head-save file (m.hds).",
       "The head-save file (m.hds) holds no record: it is empty.", code5},
      {"QUARLEN-ZEB, empty budget file",
       [](const temp_folder& f) {
         write_quarlen_model(f);
         std::filesystem::resize_file(f.file("m.cbb"), 0);
       },
       "quarlen.json", ".", "There was a problem indexing the QUARLEN cell-by-cell flow file (m.cbb).",
       "The cell-by-cell flow file (m.cbb) holds no record: it is empty.", code5},
      {"VAVA, empty head grid of the second event",
       [](const temp_folder& f) {
         // Only the second event's grid is empty, so the message has to name the right event as
         // well as the right file.
         f.write("empty.asc", "");
         write_vava_model(f, "empty.asc");
       },
       "vava.json", ".",
       "The head grid file (empty.asc) of EVENT E2 holds no head values: it is empty or ends within its header "
       "lines.",
       "", code6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    temp_folder folder;
    // The two FRAMEWORK cases run in out and reach this link as ../model. The other cases run in
    // the folder itself and read the files they have just written there.
    std::filesystem::create_directory_symlink(KVTXI_SOURCE_DIR "/examples/model", folder.path() / "model");
    c.prepare(folder);
    // Stops here if prepare hit a failed ASSERT, since the files that the tracker needs may then
    // be missing and the checks below would report misleading errors.
    if (::testing::Test::HasFatalFailure()) return;
    const process_result result = run_tracker_in(folder, c.input, c.where);
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_EQ(result.out.find("Normal termination"), std::string::npos) << result.out;
    const Json::Value log = parse_json(folder.read(c.where + "/KVTXI.log"));
    ASSERT_TRUE(log.isArray());
    const Json::Value& flow_model = log[2]["Flow Model"];
    const Json::Value& message = flow_model["Error(s)"]["Message"];
    EXPECT_EQ(message.isArray() ? message[message.size() - 1].asString() : message.asString(), c.flow_model_error)
        << flow_model.toStyledString();
    if (!c.reader_error.empty()) {
      // The expected flow model text decides which reader's entry to look at: one with "head-save"
      // in it leads to the single head-save entry, otherwise the first element of the cell-by-cell
      // list is taken. Both choices are references into log, so nothing is copied.
      const Json::Value& reader = c.flow_model_error.find("head-save") != std::string::npos
                                      ? flow_model["Head-save file"]
                                      : flow_model["Cell-by-cell flow file"][0];
      EXPECT_EQ(reader["Error(s)"]["Message"].asString(), c.reader_error) << flow_model.toStyledString();
    }
    // Exactly one run-level error is expected, and the check is fatal so that element 0 is known
    // to exist when it is read next.
    ASSERT_EQ(log[5]["Error(s)"].size(), 1u);
    EXPECT_EQ(log[5]["Error(s)"][0]["Message"].asString(), c.run_error);
  }
}

// The input file itself: a missing one is named with the folder it was
// looked for in, a malformed one with the parser's line and column, on the
// console and in KVTXI.log, beside the numbered texts.
TEST(KorVantexi, InputFileFaultsAreNamedOnTheConsoleAndInTheLog) {
  const struct {
    const char* label;
    const char* content;  // nullptr: no file
    std::string message;
    // Starts with the bracket that closes the full path, because the path itself is known only
    // once the temporary folder exists.
    std::string reason_tail;
  } cases[] = {
      {"missing", nullptr, "Unable to open kor-VANTEXI input file (in.json)", ") does not exist."},
      // The third line's value is cut off by the closing brace: line 4,
      // column 1.
      {"malformed", "{\n  \"FLOW_MODEL_TYPE\": {\n    \"VAVA\":\n}\n",
       "There is a problem with the JSON formatting of the input file (in.json)",
       "): Line 4, Column 1: Syntax error: value, object or array expected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    temp_folder folder;
    if (c.content != nullptr) folder.write("in.json", c.content);
    const process_result result = run_tracker_in(folder, "in.json");
    EXPECT_EQ(result.status, 1);
    // The reason holds the folder's resolved path, so links in the temporary path are followed
    // first. Only the folder is resolved and the file name appended afterwards, because canonical
    // fails on a path that does not exist, as in the missing case.
    const std::string reason = "The input file in.json (" +
                               std::filesystem::canonical(folder.path()).append("in.json").string() + c.reason_tail;
    const Json::Value log = parse_json(folder.read("KVTXI.log"));
    ASSERT_TRUE(log.isArray());
    EXPECT_EQ(log[5]["Error(s)"][0]["Message"].asString(), c.message);
    EXPECT_EQ(log[5]["Error(s)"][0]["Reason"].asString(), reason);
    // The console's justified lines keep every word of both texts in order.
    std::string words;
    std::istringstream out(result.out);
    // Reading word by word drops the padding and line breaks of the justified output and leaves
    // one space after each word. The message, the reason and the start of the next sentence can
    // then be matched as one unbroken run of text.
    for (std::string word; out >> word;) words += word + " ";
    EXPECT_NE(words.find(c.message + " " + reason + " There was an error"), std::string::npos) << result.out;
  }
}

// Without an argument the tracker asks for the name, and /dev/null answers with end of input at
// once. The name stays empty and the run must end with an error instead of waiting or asking
// again.
TEST(KorVantexi, PromptReadsTheNameFromStandardInput) {
  temp_folder folder;
  const process_result result = run_tracker_in(folder, "");
  EXPECT_EQ(result.status, 1);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // prompt is the first thing printed.
  EXPECT_EQ(result.out.rfind("\n Enter name of kor-VANTEXI input file: ", 0), 0u);
  // The empty brackets show that the log reports the name exactly as it was read, which here is
  // nothing.
  EXPECT_NE(folder.read("KVTXI.log").find("input file ()"), std::string::npos);
}

}  // namespace
