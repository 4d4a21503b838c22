/*
 * Runs kvtxi::run_tracker() inside the test process and compares its exit status, console text and
 * JSON log with fixed expectations. RunTracker::run() lends the call string streams and a log path
 * in a temporary folder, then gathers the results in a run_result. Flow models and simulations
 * come in through two functions of run_environment, so a test can make a chosen step fail without
 * model files. The log is an array of six elements, which tests reach by index: program, timing,
 * flow model, simulations, warnings, errors. Colour, verbosity and the console handle are
 * process-wide, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <iterator>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "flowmodels/flowmodel.h"
#include "shell/console.h"
#include "shell/program.h"
#include "shell/switches.h"
#include "shell/temp_folder.h"
#include "tracking/simulation_runs.h"

namespace {

using kvtxi::simulation_kind;

// A flow model that reads nothing; it fails at the step it is told to.
class stub_flowmodel : public cls_flowmodel {
 public:
  // Names the one step that reports an error; with `nothing` the model goes through all of them
  // without one.
  enum class fail_at { nothing, constructor, read_model, master_timing };
  stub_flowmodel(const Json::Value& section, fail_at failing) : cls_flowmodel(section), failing_(failing) {
    // Written before the failure check, so the note is in the log whichever step fails.
    log["Note(s)"].append("Stub model constructed.");
    // The constructor reports through error_flag and does not throw, so the run gets a finished
    // object and has to look at the flag before it goes on.
    if (failing_ == fail_at::constructor) fail("Constructor failed.");
  }
  void read_model() override {
    if (failing_ == fail_at::read_model) fail("Model files failed.");
  }
  void set_master_timing() override {
    if (failing_ == fail_at::master_timing) fail("Timing failed.");
  }

 private:
  // Records a failure in two places: error_flag is what tells the run, and the texts appear in the
  // flow-model element of the log. A model holds one error object here, not an array as the
  // run-level errors do.
  void fail(const char* message) {
    log["Error(s)"]["Message"] = message;
    log["Error(s)"]["Possible Action(s)"] = "None.";
    error_flag = true;
  }
  fail_at failing_;
};

// Given `kinds`, the maker notes which kind the run asked for. The pointer is copied into the
// lambda, so the vector must outlive the runs that use the maker.
kvtxi::flow_model_maker stub_maker(stub_flowmodel::fail_at failing, std::vector<std::string>* kinds = nullptr) {
  return [failing, kinds](const std::string& kind, const Json::Value& section) -> std::unique_ptr<cls_flowmodel> {
    if (kinds != nullptr) kinds->push_back(kind);
    return std::make_unique<stub_flowmodel>(section, failing);
  };
}

struct run_result {
  // The tests expect 0 or 1, so a status that was never filled in stands out.
  int status = -1;
  std::string out;
  std::string err;
  std::string log;
  // Stays null when the test set a log path of its own, as run() then parses nothing.
  Json::Value parsed_log;
};

class RunTracker : public ::testing::Test {
 protected:
  // A run changes these globals. Without the reset, colour left on by one test would put escape
  // sequences into the output that the next one compares.
  void TearDown() override {
    colour_enabled = false;
    verbose_log = false;
    console_handle = console_handle_t{&std::cout};
  }

  // Runs the tracker once, with `typed` as its standard input. The environment is taken by value,
  // so the pointers to the local streams below never reach the caller, who can use the same
  // environment for another run.
  run_result run(const std::vector<std::string>& arguments, kvtxi::run_environment environment = {},
                 const std::string& typed = "") {
    std::istringstream in(typed);
    std::ostringstream out;
    std::ostringstream err;
    environment.in = &in;
    environment.out = &out;
    environment.err = &err;
    // Just the default name is redirected, which keeps runs from writing into the current
    // directory; a path set by the test is left alone.
    if (environment.log_path == "KVTXI.log") environment.log_path = folder_.file("KVTXI.log");
    run_result result;
    const console_handle_t before = console_handle;
    result.status = kvtxi::run_tracker(arguments, environment);
    // The run's local stream is gone after this function: the handle must
    // be back to what it was.
    EXPECT_EQ(console_handle.stream, before.stream);
    result.out = out.str();
    result.err = err.str();
    result.log = folder_.read("KVTXI.log");
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // With the log elsewhere there may be no file here to parse. In the other runs this doubles as
    // a check that the log is strict JSON.
    if (environment.log_path == folder_.file("KVTXI.log")) {
      EXPECT_TRUE(reader->parse(result.log.data(), result.log.data() + result.log.size(), &result.parsed_log, &errors))
          << errors << result.log;
    }
    return result;
  }

  // Each input gets a file of its own unless a name is given.
  std::string input(const std::string& content, std::string name = "") {
    // The counter gives input_1.json, input_2.json and so on, so several inputs of one test do not
    // overwrite one another.
    if (name.empty()) name = "input_" + std::to_string(++inputs_) + ".json";
    return folder_.write(name, content);
  }

  // GoogleTest makes a new fixture object for each test, so files never pass from one test to the
  // next.
  temp_folder folder_;
  int inputs_ = 0;
};

// The log with the run's times replaced by fixed marks; a time or number
// not in its documented form is left as it is and fails the comparison.
std::string masked(std::string log) {
  // The raw string has its own delimiter because the pattern holds a parenthesis followed by a
  // quote, which would end a plain one. The double backslash before n matches two characters of
  // the log: the calendar text ends in a line feed, which JSON holds escaped.
  log = std::regex_replace(
      log, std::regex(R"re("(Started|Finished)" : "[A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4}\\n")re"),
      "\"$1\" : \"<time>\"");
  // Follows the writer's form of a real, one digit, eight decimals and a three-digit exponent:
  // 2.50000000e-001 becomes <real>, while 0.25 would stay and fail the comparison.
  return std::regex_replace(log, std::regex(R"re("(seconds|minutes)" : \d\.\d{8}e[+-]\d{3})re"), "\"$1\" : <real>");
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a `to` that contains `from` is not replaced
  // again. `from` must not be empty: an empty text is found at every position and the loop would
  // not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The first two elements of every run log, times masked.
const std::string log_head =
    "[\n"
    "\t{\n"
    "\t\t\"Program Information\" : \n"
    "\t\t{\n"
    "\t\t\t\"Developer\" : \"The kor-VANTEXI developers\",\n"
    "\t\t\t\"Title\" : \"kor-VANTEXI\",\n"
    "\t\t\t\"Version\" : \n"
    "\t\t\t{\n"
    "\t\t\t\t\"Date\" : \"02/2024\",\n"
    "\t\t\t\t\"Number\" : \"2.1.8\"\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t},\n"
    "\t{\n"
    "\t\t\"Timing\" : \n"
    "\t\t{\n"
    "\t\t\t\"Elapsed\" : \n"
    "\t\t\t{\n"
    "\t\t\t\t\"minutes\" : <real>,\n"
    "\t\t\t\t\"seconds\" : <real>\n"
    "\t\t\t},\n"
    "\t\t\t\"Finished\" : \"<time>\",\n"
    "\t\t\t\"Started\" : \"<time>\"\n"
    "\t\t}\n"
    "\t},\n";

// Covers two elements: the flow model, N/A when none was made, and the null that stands for no
// simulations.
const std::string no_flow_model = "\t{\n\t\t\"Flow Model\" : \"N/A\"\n\t},\n\tnull,\n";
const std::string no_warnings = "\t{\n\t\t\"Warning(s)\" : null\n\t},\n";
// Ends with the bracket that closes the log, so it must be the last part of an expected text, as
// must one_error().
const std::string no_errors = "\t{\n\t\t\"Error(s)\" : null\n\t}\n]\n";

// Builds the errors element for exactly one error. The texts go in unescaped, so they must hold no
// quote or backslash. The keys stand in byte order, as the writer puts them, and an empty reason
// leaves its key out altogether.
std::string one_error(const std::string& message, const std::string& action, const std::string& reason = "") {
  return "\t{\n\t\t\"Error(s)\" : \n\t\t[\n\t\t\t{\n\t\t\t\t\"Message\" : \"" + message +
         "\",\n\t\t\t\t\"Possible Action(s)\" : \"" + action + "\"" +
         (reason.empty() ? "" : ",\n\t\t\t\t\"Reason\" : \"" + reason + "\"") + "\n\t\t\t}\n\t\t]\n\t}\n]\n";
}

const std::string stub_flow_model =
    "\t{\n\t\t\"Flow Model\" : \n\t\t{\n\t\t\t\"Note(s)\" : [ \"Stub model constructed.\" ]\n\t\t}\n\t},\n\tnull,\n";

const std::string closing_words = "There was an error executing kor-VANTEXI. See KVTXI.log for more details.";

// Splits at blanks and line ends, which takes the printer's line breaks out of a comparison: two
// words give the same result on one line or on two.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST_F(RunTracker, GoldenRunLogsOfTheRunsOwnFailures) {
  const std::string missing = folder_.file("missing.json");
  const struct {
    const char* label;
    std::string file;
    // With the stub the run gets past the flow model, which codes 9 and 10 need. The other cases
    // fail before a model is made or, for code 5, in the environment's own maker.
    bool stub;
    // What follows log_head, with <input> in place of the path, which is not known until the
    // temporary folder exists.
    std::string tail;
  } cases[] = {
      {"code 1: no input file", missing, false,
       no_flow_model + no_warnings +
           one_error("Unable to open kor-VANTEXI input file (<input>)",
                     "File likely does not exist. Check name and try again.",
                     "The input file <input> does not exist.")},
      // The closing brace of the object is missing where the bracket stands:
      // column 24 of line 1.
      {"code 2: broken JSON", input("{ \"FLOW_MODEL_TYPE\": { ] }"), false,
       no_flow_model + no_warnings +
           one_error("There is a problem with the JSON formatting of the input file (<input>)",
                     "Typically this is due to unbalanced parentheses i.e. [}, or a comma in the wrong spot (or "
                     "missing). Check file and try again.",
                     "The input file <input>: Line 1, Column 24: Missing '}' or object member name")},
      {"code 3: no known flow-model kind", input("{ \"FLOW_MODEL_TYPE\": { \"MODFLOW\": {} } }"), false,
       no_flow_model + no_warnings +
           one_error("Unsupported FLOW_MODEL_TYPE specified in kor-VANTEXI input file.",
                     "See manual for supported types and try again.")},
      {"code 4: no FLOW_MODEL_TYPE", input("// nothing here\n{ \"SIMULATIONS\": [] }"), false,
       no_flow_model + no_warnings +
           one_error("FLOW_MODEL_TYPE section not specified in kor-VANTEXI input file.", "Check file and try again.")},
      {"code 5: the flow-model kind is not in this build", input("{ \"FLOW_MODEL_TYPE\": { \"QUARLEN\": {} } }"), false,
       "\t{\n\t\t\"Flow Model\" : \n\t\t{\n\t\t\t\"Error(s)\" : \n\t\t\t{\n"
       "\t\t\t\t\"Message\" : \"QUARLEN-ZEB flow models are not available in this build.\",\n"
       "\t\t\t\t\"Possible Action(s)\" : \"Use a build of kor-VANTEXI that reads QUARLEN-ZEB models.\"\n"
       "\t\t\t}\n\t\t}\n\t},\n\tnull,\n" +
           no_warnings +
           one_error("There was a problem with the FLOW MODEL input file(s).", "See KVTXI.log for more details.")},
      {"code 9: no SIMULATIONS", input("{ \"FLOW_MODEL_TYPE\": { \"NARG_VEVA\": {} } }"), true,
       stub_flow_model +
           "\t{\n\t\t\"Warning(s)\" : \n\t\t[\n"
           "\t\t\t\"SIMULATIONS section not specified in kor-VANTEXI input file.\",\n"
           "\t\t\t\"There is nothing to do. If you were expecting something, check spelling or see manual and try "
           "again.\"\n\t\t]\n\t},\n" +
           no_errors},
      {"code 10: SIMULATIONS not an array",
       input("{ \"FLOW_MODEL_TYPE\": { \"NARG_VEVA\": {} }, \"SIMULATIONS\": { \"PATHLINE\": {} } }"), true,
       stub_flow_model + no_warnings +
           one_error("The SIMULATIONS section of the input file must be a VECTOR.",
                     "See manual for details, update file and try again.")},
      {"exception: FLOW_MODEL_TYPE given as a text", input("{ \"FLOW_MODEL_TYPE\": \"NARG_VEVA\" }"), false,
       no_flow_model + no_warnings + one_error("Unexpected error.", "Check kor-VANTEXI input file and try again.")},
  };
  for (const auto& c : cases) {
    kvtxi::run_environment environment;
    if (c.stub) environment.make_flow_model = stub_maker(stub_flowmodel::fail_at::nothing);
    const run_result result = run({c.file}, environment);
    // Code 9 gives status 1 too, though its log has warnings and no error: a missing SIMULATIONS
    // section fails the run, while an empty array ends normally.
    EXPECT_EQ(result.status, 1) << c.label;
    EXPECT_EQ(replaced(masked(result.log), c.file, "<input>"), log_head + c.tail) << c.label;
    // The console ends on the closing words (codes 1 and 2 show their
    // message and reason before them).
    const std::vector<std::string> closing = words_of(result.out.substr(result.out.rfind("--->")));
    const std::vector<std::string> expected = words_of(closing_words);
    // Checked before the subtraction below, which would otherwise reach in front of the first
    // word.
    ASSERT_GE(closing.size(), expected.size()) << c.label;
    EXPECT_EQ(std::vector<std::string>(closing.end() - static_cast<std::ptrdiff_t>(expected.size()), closing.end()),
              expected)
        << c.label;
  }
}

TEST_F(RunTracker, MissingInputShowsBannerHeadingAndFailureLine) {
  const run_result result = run({folder_.file("missing.json")});
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // ASSERT, because the lines below are read by fixed zero-based number.
  ASSERT_GE(lines.size(), 32u) << result.out;
  for (int i : {0, 1, 2, 12, 15, 16, 18, 19, 22, 23, 24, 26}) EXPECT_EQ(lines[i], "") << i;
  // Without colour only the letters of the logo show.
  for (int i : {3, 4, 10, 11}) EXPECT_EQ(lines[i], std::string(63, ' ')) << i;
  // E2 96 88 is the UTF-8 form of the full block, U+2588, which makes up the letters.
  for (int i = 5; i <= 9; ++i) EXPECT_NE(lines[i].find("\xE2\x96\x88"), std::string::npos) << i;
  // Banner lines fill 63 columns: this text has 45 characters, with 10 blanks before it and 8
  // after.
  EXPECT_EQ(lines[13], std::string(10, ' ') + "A Ground-Water Path and Travel-Time Simulator" + std::string(8, ' '));
  EXPECT_EQ(lines[14], std::string(21, ' ') + "Version 2.1.8, 02/2024" + std::string(20, ' '));
  EXPECT_EQ(lines[17], std::string(11, ' ') + "Groundwater path and travel-time modelling" + std::string(10, ' '));
  EXPECT_TRUE(std::regex_match(lines[20], std::regex(R"( {15}Started: [A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4})")))
      << lines[20];
  // The calendar text brings its own line feed, so the rest of the 63 columns falls on the next
  // line: 15 blanks, 9 for the label, 24 for the time and 1 for the line feed leave 14.
  EXPECT_EQ(lines[21], std::string(14, ' '));
  EXPECT_EQ(lines[25], " KVTXI (JSON format) input file --->" + std::string(27, ' '));
  // Then the failure's message and reason, which name the file, one blank
  // line and the closing line.
  std::string rest;
  // The failure texts hold a path of unknown length, so their line breaks cannot be foretold. They
  // are joined and compared word by word, and just the last three lines are checked for layout.
  for (std::size_t i = 27; i < lines.size(); ++i) rest += lines[i] + "\n";
  const std::string name = folder_.file("missing.json");
  std::vector<std::string> expected = words_of("Unable to open kor-VANTEXI input file (" + name + ") The input file " +
                                               name + " does not exist. " + closing_words);
  EXPECT_EQ(words_of(rest), expected) << result.out;
  EXPECT_EQ(lines[lines.size() - 3], "");
  EXPECT_EQ(lines[lines.size() - 2].size(), 63u);
  EXPECT_EQ(lines.back(), " more details." + std::string(49, ' '));
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST_F(RunTracker, PromptTakesOneWordFromStandardInput) {
  // The prompt reads one word, so "first second" gives first, and input that ends at once gives an
  // empty name, which fails like a missing file. The current directory must hold no file called
  // first.
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"first second\n", "Unable to open kor-VANTEXI input file (first)"},
      {"", "Unable to open kor-VANTEXI input file ()"},
  };
  for (const auto& c : cases) {
    const run_result result = run({}, {}, c.typed);
    // With position 0, rfind() can match just at the start, so this asks whether the output begins
    // with the prompt.
    EXPECT_EQ(result.out.rfind("\n Enter name of kor-VANTEXI input file: \n\n\n", 0), 0u) << c.typed;
    EXPECT_EQ(result.parsed_log[5]["Error(s)"][0]["Message"].asString(), c.message);
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(RunTracker, SwitchesComeFromTheLaterArguments) {
  // The first argument is the file name whatever it says, so colorcode there switches nothing on.
  // In later arguments a switch is found in any letter case and inside a longer word; colour and
  // verb contain neither switch word.
  const struct {
    std::vector<std::string> arguments;
    bool colour;
    bool verbose;
  } cases[] = {
      {{"colorcode"}, false, false},
      {{"verbose"}, false, false},
      {{"in.json", "colorcode"}, true, false},
      {{"in.json", "--ColorCode"}, true, false},
      {{"in.json", "VERBOSE"}, false, true},
      {{"in.json", "x-verbose-colorcode-y"}, true, true},
      {{"in.json", "other", "Verbose"}, false, true},
      {{"in.json", "colour", "verb"}, false, false},
  };
  // The globals are not reset between cases. After the case that turns both on, the next ones
  // expect them off again, so a run has to set both switches anew and not merely turn them on.
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // None of these files is created, so each run ends early with code 1, but after the switches
    // have taken effect.
    arguments[0] = folder_.file(arguments[0]);
    const run_result result = run(arguments);
    EXPECT_EQ(colour_enabled, c.colour) << c.arguments.back();
    EXPECT_EQ(verbose_log, c.verbose) << c.arguments.back();
    EXPECT_EQ(result.out.find('\x1b') != std::string::npos, c.colour);
    if (c.colour) {
      // The output has to end in the four bytes that reset the terminal's colour, or whatever is
      // printed afterwards would be coloured too.
      EXPECT_EQ(result.out.substr(result.out.size() - 4), "\x1b[0m");
    }
  }
}

TEST_F(RunTracker, NameWithBlanksIsTakenWhole) {
  // A name from the command line keeps its blanks, unlike one typed at the prompt. Reaching the
  // failure about the flow-model type proves that the file was found and parsed.
  const std::string file = input("{ \"FLOW_MODEL_TYPE\": {} }", "my folder/in put.json");
  const run_result result = run({file});
  EXPECT_EQ(result.parsed_log[5]["Error(s)"][0]["Message"].asString(),
            "Unsupported FLOW_MODEL_TYPE specified in kor-VANTEXI input file.");
  EXPECT_NE(result.out.find(" The format of the supplied KVTXI input file is OK.            \n\n\n\n Flow Model --->"),
            std::string::npos);
}

TEST_F(RunTracker, MalformedInputsAreCode2) {
  // Text after the document, no document at all, one closing brace too few and one too many.
  const char* inputs[] = {
      "{ \"FLOW_MODEL_TYPE\": {} } trailing",
      "",
      "{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {} }",
      "{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {} } } }",
  };
  for (const char* text : inputs) {
    const run_result result = run({input(text)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.parsed_log[5]["Error(s)"][0]["Message"].asString().rfind("There is a problem with the JSON", 0), 0u)
        << text;
  }
  // Comments anywhere, before or after the document, are not faults.
  const run_result commented =
      run({input("// head\n{ /* kind */ \"FLOW_MODEL_TYPE\": {} // none\n}\n// tail\n/* end */\n")});
  EXPECT_EQ(commented.parsed_log[5]["Error(s)"][0]["Message"].asString(),
            "Unsupported FLOW_MODEL_TYPE specified in kor-VANTEXI input file.");
  // A folder counts as a file that cannot be opened, not as one with broken JSON.
  const run_result folder = run({folder_.path().string()});
  EXPECT_EQ(folder.parsed_log[5]["Error(s)"][0]["Message"].asString().rfind("Unable to open", 0), 0u);
}

// True when the words of `part` stand one after the other among those of
// `text`, whatever blanks and line ends the justified printer put between.
bool holds_words(const std::string& text, const std::string& part) {
  const std::vector<std::string> all = words_of(text);
  const std::vector<std::string> wanted = words_of(part);
  // The words must form one unbroken row: "a b c" holds "b c" but not "a c".
  return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
}

// An input file that cannot be opened or parsed: the numbered texts stay as
// they are, and the reason beside them names the file and, for a parse
// fault, the line and column the parser stopped at; the console shows both.
TEST_F(RunTracker, InputFileFaultsNameTheFileAndThePlace) {
  // Looked up from the current directory, which must not hold it. For a relative name the reason
  // adds the full path in parentheses, which shows where the run looked; a full name is not
  // repeated.
  const std::string relative = "no_such_kvtxi_input.json";
  const std::string syntax = "Syntax error: value, object or array expected.";
  const struct {
    const char* label;
    std::string file;
    std::string message;
    std::string reason;
  } cases[] = {
      {"relative name, no such file", relative, "Unable to open kor-VANTEXI input file (" + relative + ")",
       "The input file " + relative + " (" + (std::filesystem::current_path() / relative).string() +
           ") does not exist."},
      {"a folder", folder_.path().string(), "Unable to open kor-VANTEXI input file (" + folder_.path().string() + ")",
       "The input file " + folder_.path().string() + " is a folder, not a file."},
      // The second comma in a row is column 14 of the third line.
      {"doubled comma", input("{\n  \"A\": 1,\n  \"B\": [1, 2,,]\n}\n", "doubled.json"),
       "There is a problem with the JSON formatting of the input file (" + folder_.file("doubled.json") + ")",
       "The input file " + folder_.file("doubled.json") + ": Line 3, Column 14: " + syntax},
      {"empty file", input("", "empty.json"),
       "There is a problem with the JSON formatting of the input file (" + folder_.file("empty.json") + ")",
       "The input file " + folder_.file("empty.json") + ": Line 1, Column 1: " + syntax},
      // "trailing" starts after the 26 characters of the document and a blank.
      {"text after the document", input("{ \"FLOW_MODEL_TYPE\": {} } trailing", "trailing.json"),
       "There is a problem with the JSON formatting of the input file (" + folder_.file("trailing.json") + ")",
       "The input file " + folder_.file("trailing.json") +
           ": Line 1, Column 27: Extra non-whitespace after JSON value."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const run_result result = run({c.file});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.parsed_log[5]["Error(s)"].size(), 1u);
    const Json::Value& error = result.parsed_log[5]["Error(s)"][0];
    EXPECT_EQ(error["Message"].asString(), c.message);
    EXPECT_EQ(error["Reason"].asString(), c.reason);
    // Searched as one row of words, so the message, the reason and the closing line must follow
    // each other with nothing between them.
    EXPECT_TRUE(holds_words(result.out, c.message + " " + c.reason + " " + closing_words)) << result.out;
  }
  // Other failures keep their two texts alone.
  const run_result unknown = run({input("{ \"FLOW_MODEL_TYPE\": {} }")});
  // A failure after a good parse has no Reason, and its message stands in the log but not on the
  // console.
  EXPECT_FALSE(unknown.parsed_log[5]["Error(s)"][0].isMember("Reason"));
  EXPECT_FALSE(holds_words(unknown.out, "Unsupported FLOW_MODEL_TYPE"));
}

TEST_F(RunTracker, FlowModelErrorsGiveCodes5And6) {
  const std::string file = input("{ \"FLOW_MODEL_TYPE\": { \"NARG_VEVA\": {} }, \"SIMULATIONS\": [] }");
  const struct {
    stub_flowmodel::fail_at failing;
    // A failed constructor and a failed read share one message at run level; the model's own text
    // in element 2 tells them apart.
    const char* run_message;
    const char* model_message;
  } cases[] = {
      {stub_flowmodel::fail_at::constructor, "There was a problem with the FLOW MODEL input file(s).", "Constructor failed."},
      {stub_flowmodel::fail_at::read_model, "There was a problem with the FLOW MODEL input file(s).", "Model files failed."},
      {stub_flowmodel::fail_at::master_timing, "Error setting master timesteps from flow model.", "Timing failed."},
  };
  for (const auto& c : cases) {
    kvtxi::run_environment environment;
    environment.make_flow_model = stub_maker(c.failing);
    const run_result result = run({file}, environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.parsed_log[2]["Flow Model"]["Error(s)"]["Message"].asString(), c.model_message);
    EXPECT_EQ(result.parsed_log[5]["Error(s)"].size(), 1u);
    EXPECT_EQ(result.parsed_log[5]["Error(s)"][0]["Message"].asString(), c.run_message);
    // Holds for the timing failure too, where read_model() itself went well: the success line
    // waits until the timing is set.
    EXPECT_EQ(result.out.find("Successfully read"), std::string::npos);
  }
}

TEST_F(RunTracker, FirstKnownFlowModelMemberWins) {
  std::vector<std::string> kinds;
  kvtxi::run_environment environment;
  environment.make_flow_model = stub_maker(stub_flowmodel::fail_at::nothing, &kinds);
  // VAVA is written first in both inputs and NARG_VEVA comes first by name, yet QUARLEN wins here.
  // So neither the order in the file nor the order of names decides, but a fixed order of the
  // kinds.
  run({input("{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {}, \"QUARLEN\": {}, \"NARG_VEVA\": {} }, \"SIMULATIONS\": [] }")},
      environment);
  run({input("{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {}, \"NARG_VEVA\": {} }, \"SIMULATIONS\": [] }")}, environment);
  // Two runs leave two entries: the maker is called once a run, for the winning kind.
  EXPECT_EQ(kinds, (std::vector<std::string>{"QUARLEN", "NARG_VEVA"}));
}

TEST_F(RunTracker, EmptySimulationsEndNormally) {
  kvtxi::run_environment environment;
  environment.make_flow_model = stub_maker(stub_flowmodel::fail_at::nothing);
  const run_result result = run({input("{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {} }, \"SIMULATIONS\": [] }")}, environment);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(masked(result.log), log_head + stub_flow_model + no_warnings + no_errors);
  // As with the start time, the line feed inside the calendar text splits the padding: 15 + 10 +
  // 24 + 1 leave 13 of the 63 columns for the next line. Times are matched by form, as they vary
  // from run to run.
  const std::regex closing(
      R"(\n\n\n Simulations ---> {46}\n\n\n)"
      R"( {15}Finished: [A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4}\n {13}\n\n)"
      R"( Elapsed time \(seconds\) {17}:  {4,}\d+\.\d{3}\n)"
      R"( Elapsed time \(minutes\) {17}:  {6,}\d+\.\d\n\n)"
      R"( Normal termination of kor-VANTEXI\. {28}\n$)");
  EXPECT_TRUE(std::regex_search(result.out, closing)) << result.out;
}

TEST_F(RunTracker, SimulationsRunInOrderAndAFailureFailsTheRun) {
  std::vector<std::pair<simulation_kind, std::string>> calls;
  kvtxi::run_environment environment;
  environment.make_flow_model = stub_maker(stub_flowmodel::fail_at::nothing);
  // Takes the place of the real simulations: notes kind and NAME in call order, logs under the
  // NAME and fails if the section has a FAIL member. `calls` is captured by reference and lives
  // until the test ends.
  environment.run_simulation = [&calls](simulation_kind kind, const Json::Value& section, cls_flowmodel* model) {
    EXPECT_NE(model, nullptr);
    calls.emplace_back(kind, section["NAME"].asString());
    auto record = std::make_unique<simulation_record>();
    record->log[section["NAME"].asString()]["Ran"] = true;
    record->error_flag = section.isMember("FAIL");
    return record;
  };
  // The kind is found in the member name in any letter case and inside a longer word.
  // Endpoint_Velocity holds two kinds and runs as endpoint. An unknown kind is passed over with a
  // warning, and an empty element runs nothing. In the last element a_pathline is taken, the first
  // name in sorted order, although z_velocity is written before it.
  const std::string file = input(R"({
    "FLOW_MODEL_TYPE": { "NARG_VEVA": {} },
    "SIMULATIONS": [
      { "My_Pathline_Run": { "NAME": "one" } },
      { "Endpoint_Velocity": { "NAME": "two" } },
      { "Particles": { "NAME": "skipped" } },
      {},
      { "velocity": { "NAME": "three", "FAIL": true } },
      { "z_velocity": { "NAME": "unused" }, "a_pathline": { "NAME": "four" } }
    ]
  })");
  const run_result result = run({file}, environment);
  using k = simulation_kind;
  // The failure of `three` does not stop the run: the fourth simulation still follows, and the
  // exit status and one error entry tell of the failure afterwards.
  EXPECT_EQ(calls, (std::vector<std::pair<k, std::string>>{
                       {k::pathline, "one"}, {k::endpoint, "two"}, {k::velocity, "three"}, {k::pathline, "four"}}));
  EXPECT_EQ(result.status, 1);
  const Json::Value& simulations = result.parsed_log[3]["Simulation(s)"];
  // Six elements give four records, as the two passed over leave none. An index in this array is
  // therefore not the place in SIMULATIONS.
  ASSERT_EQ(simulations.size(), 4u);
  EXPECT_EQ(simulations[2].getMemberNames(), std::vector<std::string>{"three"});
  EXPECT_EQ(result.parsed_log[5]["Error(s)"].size(), 1u);
  EXPECT_NE(result.out.find("Working on My_Pathline_Run"), std::string::npos);
  EXPECT_NE(result.out.find(" Warning - Ignoring unknown SIMULATION TYPE: particles"), std::string::npos);
  EXPECT_NE(result.out.find("\n Error executing this simulation. Check KVTXI.log for more details.\n"),
            std::string::npos);
  EXPECT_NE(result.out.find(" Successfully read/pre-processed FLOW MODEL input files."), std::string::npos);
}

// Each failed simulation leaves a run-level entry naming its kind, its NAME
// (as the simulation read it, else as written in the input) and its place
// in SIMULATIONS: two ENDPOINT failures are told apart, even without NAME.
TEST_F(RunTracker, GoldenRunLogOfFailedSimulationsOfOneKind) {
  kvtxi::run_environment environment;
  environment.make_flow_model = stub_maker(stub_flowmodel::fail_at::nothing);
  environment.run_simulation = [](simulation_kind, const Json::Value& section, cls_flowmodel*) {
    auto record = std::make_unique<simulation_record>();
    // READ plays the part of a name the simulation has read for itself. isObject() comes first
    // because the last section is an array, for which isMember() would throw.
    if (section.isObject() && section.isMember("READ")) record->name = section["READ"].asString();
    record->log["sim"]["Error(s)"] = "stub";
    record->error_flag = true;
    return record;
  };
  // Four ways to a name: from NAME alone; from the record, which wins over the 7 in NAME; none
  // given; and a section that is no object and so has none either.
  const std::string file = input(R"({
    "FLOW_MODEL_TYPE": { "NARG_VEVA": {} },
    "SIMULATIONS": [
      { "ENDPOINT": { "NAME": "west" } },
      { "ENDPOINT": { "NAME": 7, "READ": "east" } },
      { "ENDPOINT": {} },
      { "ENDPOINT": [] }
    ]
  })");
  const run_result result = run({file}, environment);
  EXPECT_EQ(result.status, 1);
  // The four records are alike, so the run-level entries are what tells the failures apart.
  const std::string simulation = "\t\t\t{\n\t\t\t\t\"sim\" : \n\t\t\t\t{\n\t\t\t\t\t\"Error(s)\" : \"stub\"\n\t\t\t\t}\n\t\t\t}";
  // Begins with the quote that ends the message, so it joins straight on to a message text.
  const std::string action =
      "\",\n\t\t\t\t\"Possible Action(s)\" : \"See its section under Simulation(s) in KVTXI.log, correct the input "
      "and try again.\"\n\t\t\t}";
  // The flow-model part is spelled out because stub_flow_model carries the null of a run without
  // simulations. The elements of SIMULATIONS are counted from one in the messages.
  const std::string expected =
      log_head + "\t{\n\t\t\"Flow Model\" : \n\t\t{\n\t\t\t\"Note(s)\" : [ \"Stub model constructed.\" ]\n\t\t}\n\t},\n" +
      "\t{\n\t\t\"Simulation(s)\" : \n\t\t[\n" + simulation + ",\n" + simulation + ",\n" + simulation + ",\n" +
      simulation + "\n\t\t]\n\t},\n" + no_warnings + "\t{\n\t\t\"Error(s)\" : \n\t\t[\n" +
      "\t\t\t{\n\t\t\t\t\"Message\" : \"The simulation ENDPOINT named west (element 1 of SIMULATIONS) reported an "
      "error." + action + ",\n" +
      "\t\t\t{\n\t\t\t\t\"Message\" : \"The simulation ENDPOINT named east (element 2 of SIMULATIONS) reported an "
      "error." + action + ",\n" +
      "\t\t\t{\n\t\t\t\t\"Message\" : \"The simulation ENDPOINT without a NAME (element 3 of SIMULATIONS) reported "
      "an error." + action + ",\n" +
      "\t\t\t{\n\t\t\t\t\"Message\" : \"The simulation ENDPOINT without a NAME (element 4 of SIMULATIONS) reported "
      "an error." + action + "\n\t\t]\n\t}\n]\n";
  EXPECT_EQ(masked(result.log), expected);
}

TEST_F(RunTracker, ExceptionsEndTheRunThroughTheHandler) {
  const std::string file = input(R"({ "FLOW_MODEL_TYPE": { "NARG_VEVA": {} },
    "SIMULATIONS": [ { "pathline": { "NAME": "kept" } }, { "endpoint": { "NAME": "lost" } } ] })");
  kvtxi::run_environment environment;
  environment.make_flow_model = stub_maker(stub_flowmodel::fail_at::nothing);
  // The pathline simulation returns before the endpoint one throws, so there is one finished
  // record, and it has to survive in the log when the exception ends the run.
  environment.run_simulation = [](simulation_kind kind, const Json::Value& section, cls_flowmodel*) {
    if (kind == simulation_kind::endpoint) throw std::bad_alloc();
    auto record = std::make_unique<simulation_record>();
    record->log[section["NAME"].asString()] = "ok";
    return record;
  };
  const run_result result = run({file}, environment);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.parsed_log[3]["Simulation(s)"].size(), 1u);
  EXPECT_EQ(result.parsed_log[5]["Error(s)"][0]["Message"].asString(), "Unexpected error.");
  EXPECT_NE(result.out.find(" Unhandled exception:"), std::string::npos);
  EXPECT_NE(result.out.find(" std::bad_alloc"), std::string::npos);

  // Now the exception comes before a model exists, so the log says N/A. The run_simulation set
  // above is still in the environment but is not reached.
  environment.make_flow_model = [](const std::string&, const Json::Value&) -> std::unique_ptr<cls_flowmodel> {
    throw std::bad_alloc();
  };
  const run_result no_model = run({file}, environment);
  EXPECT_EQ(no_model.status, 1);
  EXPECT_EQ(no_model.parsed_log[2]["Flow Model"].asString(), "N/A");

  // Sound JSON of the wrong type: an array as the whole document and an array as FLOW_MODEL_TYPE.
  // The parser accepts both, so these are not code 2; they fail when members are looked up in
  // them.
  const char* type_errors[] = {
      "[ 1, 2 ]",
      "{ \"FLOW_MODEL_TYPE\": [ \"VAVA\" ] }",
  };
  for (const char* text : type_errors) {
    const run_result typed = run({input(text)});
    EXPECT_EQ(typed.status, 1);
    EXPECT_EQ(typed.parsed_log[5]["Error(s)"][0]["Message"].asString(), "Unexpected error.") << text;
  }
  const run_result element = run({input(R"({ "FLOW_MODEL_TYPE": { "VAVA": {} }, "SIMULATIONS": [ 3 ] })")}, environment);
  EXPECT_EQ(element.parsed_log[5]["Error(s)"][0]["Message"].asString(), "Unexpected error.");
}

TEST_F(RunTracker, AnUnwritableRunLogFailsTheRun) {
  kvtxi::run_environment environment;
  environment.make_flow_model = stub_maker(stub_flowmodel::fail_at::nothing);
  // The folder in this path does not exist, so the log can be neither created at the start nor
  // written at the end. Each attempt gives its own message, and the run fails though nothing else
  // went wrong.
  environment.log_path = folder_.file("no such folder/KVTXI.log");
  const run_result result = run({input("{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {} }, \"SIMULATIONS\": [] }")}, environment);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("unable to create the run log"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("unable to write the run log"), std::string::npos) << result.err;

  // A device that takes no data: created, but the log cannot be written.
  if (std::filesystem::exists("/dev/full")) {
    environment.log_path = "/dev/full";
    const run_result full = run({input("{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {} }, \"SIMULATIONS\": [] }")}, environment);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err.find("unable to create"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("unable to write the run log \"/dev/full\": No space left on device"), std::string::npos)
        << full.err;
  }
}

// A flow model that takes the given files as its input, and notes what the
// file at `watched` holds when the model is read (before any log is written).
class reading_flowmodel : public cls_flowmodel {
 public:
  reading_flowmodel(const Json::Value& section, std::vector<std::string> files, std::string watched,
                    std::string* seen, bool failing)
      : cls_flowmodel(section), files_(std::move(files)), watched_(std::move(watched)), seen_(seen),
        failing_(failing) {}
  void read_model() override {
    // These are the files the run has to protect: it does not write its log over one of them.
    input_files = files_;
    // If the file cannot be opened, the text read from it is empty, so *seen_ is set in that case
    // too.
    std::ifstream in(watched_, std::ios::binary);
    *seen_ = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The failure is reported after the read, so *seen_ is filled in either way.
    if (failing_) {
      log["Error(s)"]["Message"] = "The head file is cut short.";
      log["Error(s)"]["Possible Action(s)"] = "None.";
      error_flag = true;
    }
  }

 private:
  std::vector<std::string> files_;
  std::string watched_;
  std::string* seen_;
  bool failing_;
};

kvtxi::flow_model_maker reading_maker(std::vector<std::string> files, std::string watched, std::string* seen,
                                      bool failing = false) {
  // The lambda holds copies of the list and the name, so one maker can serve several runs. `seen`
  // is copied as a pointer and must stay valid until the last of them.
  return [=](const std::string&, const Json::Value& section) -> std::unique_ptr<cls_flowmodel> {
    return std::make_unique<reading_flowmodel>(section, files, watched, seen, failing);
  };
}

// Whether the console ends with the words of the text, whatever blanks the
// justified printer put between them.
bool ends_with_words(const std::string& out, const std::string& text) {
  const std::vector<std::string> words = words_of(out);
  const std::vector<std::string> wanted = words_of(text);
  // The size comes first: with fewer words than wanted, the subtraction would give an iterator
  // before the beginning.
  return words.size() >= wanted.size() &&
         std::equal(wanted.begin(), wanted.end(), words.end() - static_cast<std::ptrdiff_t>(wanted.size()));
}

// The log is emptied at the start of a run only when it holds an earlier
// run's log (or nothing); it is written at the end only when it is not a
// file the run read: the input, or a model file named like the log.
TEST_F(RunTracker, TheRunLogNeverReplacesAFileTheRunReads) {
  const std::string log = folder_.file("KVTXI.log");
  const std::string no_simulations = "{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {} }, \"SIMULATIONS\": [] }";
  // Cut off in the middle, as a run that was stopped would leave it. An earlier log is known by
  // how it begins and need not be complete JSON.
  const std::string earlier_log = "[\n\t{\n\t\t\"Program Information\" : \n\t\t{ cut short";
  const std::string model_data = "1 2 3 model data\n";
  struct log_case {
    const char* label;
    std::string content;   // what KVTXI.log holds before the run
    bool model_file;       // the flow model reads it
    bool input_file;       // it is the JSON input itself
    std::string seen;      // what it holds while the model is read
    bool written;          // the run writes its log there
  };
  // `seen` shows the state after the start of the run, `written` the outcome at its end. A file
  // that is no log and is not read survives the start but is replaced at the end; one that the run
  // reads survives both.
  const log_case cases[] = {
      {"nothing there", "", false, false, "", true},
      {"an earlier run's log", earlier_log, false, false, "", true},
      {"a file that is no log, not read", model_data, false, false, model_data, true},
      {"a model file named like the log", model_data, true, false, model_data, false},
      {"the input file itself", no_simulations, false, true, no_simulations, false},
  };
  for (const log_case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one folder, so what the case before left under this name has to go first.
    std::filesystem::remove(log);
    if (!c.content.empty()) folder_.write("KVTXI.log", c.content);
    // Stays as it is if read_model() is never called, and equals none of the expected contents.
    std::string seen = "<not read>";
    kvtxi::run_environment environment;
    environment.make_flow_model =
        reading_maker(c.model_file ? std::vector<std::string>{log} : std::vector<std::string>{}, log, &seen);
    const std::string input_file = c.input_file ? log : input(no_simulations);
    // The streams are set up here and not through run(), which would parse KVTXI.log as strict
    // JSON; after the model-file case it still holds the model data.
    std::ostringstream out, err;
    std::istringstream in;
    environment.in = &in;
    environment.out = &out;
    environment.err = &err;
    environment.log_path = log;
    const int status = kvtxi::run_tracker({input_file}, environment);
    EXPECT_EQ(seen, c.seen);
    const std::string after = folder_.read("KVTXI.log");
    if (c.written) {
      EXPECT_EQ(status, 0) << out.str();
      EXPECT_EQ(after.rfind("[\n\t{\n\t\t\"Program Information\"", 0), 0u);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(after, c.content);
      // The wording is the same for both cases: a model file is called the input file too.
      EXPECT_EQ(err.str(), "kor-VANTEXI: The run log " + log + " is the input file " + log +
                               " of this run; writing it would replace that input, so it is not written.\n");
      EXPECT_TRUE(ends_with_words(out.str(), "There was an error executing kor-VANTEXI. The run log " + log +
                                                 " was not written: it is the input file " + log +
                                                 " of this run, which it would replace."))
          << out.str();
    }
  }
}

// Without its log the run says so on its last line, and shows there the
// errors the log would have held.
TEST_F(RunTracker, ALogThatCannotBeWrittenIsNamedOnTheLastLine) {
  const std::string log = folder_.file("run/KVTXI.log");
  std::filesystem::create_directories(log);  // a folder where the file would be
  const std::string simulations = "{ \"FLOW_MODEL_TYPE\": { \"VAVA\": {} }, \"SIMULATIONS\": [] }";
  // Both runs end with status 1. The difference lies in the errors on the console, which must be
  // listed there when no log holds them.
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failed run" : "run without errors");
    std::string seen;
    kvtxi::run_environment environment;
    environment.make_flow_model = reading_maker({}, "", &seen, failing);
    environment.log_path = log;
    const run_result result = run({input(simulations)}, environment);
    EXPECT_EQ(result.status, 1);
    // The usual pointer to the log must be gone, as there is no log to look into.
    EXPECT_EQ(result.out.find("See KVTXI.log"), std::string::npos) << result.out;
    EXPECT_TRUE(ends_with_words(result.out, "There was an error executing kor-VANTEXI. The run log " + log +
                                                " was not written: Is a directory."))
        << result.out;
    // Compares two truth values: the model's text has to be on the console in the failed run and
    // absent in the other.
    EXPECT_EQ(result.out.find("The head file is cut short.") != std::string::npos, failing) << result.out;
    EXPECT_EQ(result.out.find("There was a problem with the FLOW MODEL input file(s).") != std::string::npos,
              failing);
  }
}

// The log is JSON whatever bytes reach it: an input file name of bytes that
// are not UTF-8 is written as their characters (0xFF is U+00FF).
TEST_F(RunTracker, ALogOfANameThatIsNotUtf8IsJson) {
  const run_result result = run({folder_.file("\xff.json")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.parsed_log[5]["Error(s)"][0]["Message"].asString(),
            "Unable to open kor-VANTEXI input file (" + folder_.file("\xc3\xbf.json") + ")");
}

TEST_F(RunTracker, BundledExampleEndsWithTheFlowModelsError) {
  // No maker is set, so the environment's own one handles the example. The model's error stands in
  // element 2, and the run adds its general message in element 5.
  const run_result result = run({std::string(KVTXI_SOURCE_DIR) + "/examples/example.json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.parsed_log[2]["Flow Model"].isMember("Error(s)"));
  EXPECT_EQ(result.parsed_log[5]["Error(s)"][0]["Message"].asString(),
            "There was a problem with the FLOW MODEL input file(s).");
}

TEST(RunTimes, CalendarTextHasATwoDigitDay) {
  const char* saved = std::getenv("TZ");
  // Copied before the variable is changed, because setenv() may make the pointer from getenv()
  // invalid.
  const std::string saved_tz = saved != nullptr ? saved : "";
  // The expected texts are in UTC, so the zone is fixed for the test; tzset() makes the C library
  // take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  // The count is in units of 100 nanoseconds since 1970, and the fraction is cut off, not rounded:
  // 1796202301.9999999 seconds still show as second 01.
  EXPECT_EQ(kvtxi::calendar_text(17962023019999999LL), "Wed Dec 02 09:05:01 2026\n");
  EXPECT_EQ(kvtxi::calendar_text(17092511990000000LL), "Thu Feb 29 23:59:59 2024\n");
  EXPECT_EQ(kvtxi::calendar_text(0), "Thu Jan 01 00:00:00 1970\n");
  // A variable that was not set is removed again, since an empty TZ is not the same as none.
  // EXPECT does not leave the test early, so the zone is restored after a mismatch too.
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(RunTimes, ElapsedLines) {
  const std::string label_gap(17, ' ');
  // 83.5 seconds are 1.39 minutes, shown as 1.4. Each figure takes eleven columns after the colon,
  // so 83.500 has five blanks before it and 1.4 has eight. A quarter of a second is 0.004 minutes
  // and shows as 0.0.
  EXPECT_EQ(kvtxi::elapsed_lines(83.5), " Elapsed time (seconds)" + label_gap + ":     83.500\n" +
                                            " Elapsed time (minutes)" + label_gap + ":        1.4\n");
  EXPECT_EQ(kvtxi::elapsed_lines(0.25), " Elapsed time (seconds)" + label_gap + ":      0.250\n" +
                                            " Elapsed time (minutes)" + label_gap + ":        0.0\n");
}

}  // namespace
