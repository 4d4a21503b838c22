// What a stop reports beside its own text: the line the simulator read last
// (on the console and in the list file), and the record layer's own failures
// in the list file; and which stops are input errors and which stops of the
// run, by the scopes alive when they are made, write failures among them.
#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/words.h"
#include "unit_fixture.h"

using namespace sim;

namespace {

class stop_report : public unit_test_base {
 protected:
  static constexpr int list = 6;

  void open_list() {
    open_unit(list, path("run.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    set_list_unit(list);
  }
  void open_input(int unit, const std::string& name, const std::string& text) {
    write_file(name, text);
    open_unit(unit, path(name), unit_form::formatted, unit_status::old_file, unit_action::read);
  }
  std::string where(int line, const std::string& name, int unit) const {
    return " LAST READ: LINE " + std::to_string(line) + " OF FILE \"" + path(name) + "\" (UNIT " +
           std::to_string(unit) + ")";
  }
  std::vector<std::string> listing() {
    flush_all_units();
    return read_lines("run.lst");
  }
  // A package file read to its second line, so that there is a line read
  // last that a stop could name.
  void read_package_file() {
    open_input(11, "m.wel", "1 50\n1 0\n1 1 3 -0.5\n");
    read_line(11);
    read_line(11);
  }
  static std::string read_line(int unit) {
    std::string record;
    EXPECT_TRUE(read_record(unit, record));
    return record;
  }
};

// Line numbers count every record from the open or the last rewind, comment
// lines too, so that they are the numbers an editor shows.
TEST_F(stop_report, the_line_read_last_follows_reads_rewinds_backspaces_and_the_end) {
  EXPECT_EQ(last_read_location(), "");  // nothing read yet
  open_input(11, "m.dis", "# heading\n# more\n1 1 5\n0\nCONSTANT 1.0\n");
  EXPECT_EQ(last_read_location(), "");  // opened, not read
  std::string line(200, ' ');
  READ_LINE_SKIP_COMMENTS(11, 0, line);  // two comments skipped
  EXPECT_EQ(last_read_location(), where(3, "m.dis", 11));
  read_line(11);
  EXPECT_EQ(last_read_location(), where(4, "m.dis", 11));
  backspace_unit(11);
  EXPECT_EQ(last_read_location(), where(3, "m.dis", 11));
  read_line(11);
  read_line(11);
  EXPECT_EQ(last_read_location(), where(5, "m.dis", 11));
  std::string record;
  EXPECT_FALSE(read_record(11, record));
  EXPECT_EQ(last_read_location(), " LAST READ: THE END OF FILE \"" + path("m.dis") + "\" (UNIT 11), AFTER LINE 5");
  rewind_unit(11);
  read_line(11);
  EXPECT_EQ(last_read_location(), where(1, "m.dis", 11));

  open_input(12, "empty.oc", "");
  EXPECT_FALSE(read_record(12, record));
  EXPECT_EQ(last_read_location(), " LAST READ: THE END OF FILE \"" + path("empty.oc") + "\" (UNIT 12), WHICH HOLDS NO LINE");

  // A binary file has no lines: its name alone.
  write_file("h.bin", std::string(8, '\0'));
  open_unit(30, path("h.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  read_int32(30);
  EXPECT_EQ(last_read_location(), " LAST READ: FILE \"" + path("h.bin") + "\" (UNIT 30)");

  // Reading the console does not move it.
  std::istringstream typed("m\n");
  set_console_input(&typed);
  read_line(CONSOLE_UNIT);
  set_console_input(nullptr);
  EXPECT_EQ(last_read_location(), " LAST READ: FILE \"" + path("h.bin") + "\" (UNIT 30)");
}

// A file read through OPEN/CLOSE is closed before the caller checks what came
// from it: the line of the file that named it counts then. Once no unit read
// is open, no line.
TEST_F(stop_report, a_closed_unit_gives_way_to_the_unit_read_before_it) {
  open_input(11, "m.dis", "1 1 5\nOPEN/CLOSE delr.txt 1.0 (FREE) 0\n");
  open_input(OPEN_CLOSE_UNIT, "delr.txt", "1 2 -3 4 5\n");
  read_line(11);
  read_line(11);
  read_line(OPEN_CLOSE_UNIT);
  EXPECT_EQ(last_read_location(), where(1, "delr.txt", OPEN_CLOSE_UNIT));
  close_unit(OPEN_CLOSE_UNIT);
  EXPECT_EQ(last_read_location(), where(2, "m.dis", 11));
  close_unit(11);
  EXPECT_EQ(last_read_location(), "");

  // A unit opened anew on the number of a closed one starts at line 0 and is
  // not taken for the old one.
  open_input(11, "m.wel", "1\n2\n");
  EXPECT_EQ(last_read_location(), "");
  read_line(11);
  EXPECT_EQ(last_read_location(), where(1, "m.wel", 11));
}

// A package's stop: its text on the console, then the line; the list file,
// where the package wrote its text, gets the line as well.
TEST_F(stop_report, stop_with_message_names_the_line_on_the_console_and_in_the_list_file) {
  open_list();
  open_input(11, "m.dis", "1 1 2 1 4 2\n0\n1.0 -10.0\n");
  read_line(11);
  read_line(11);
  read_line(11);
  write_record(list, " DELR(2) IS -10.000 : EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0");
  EXPECT_THROW(STOP_WITH_MESSAGE("DELR(2) IS -10.000 : EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0"),
               simulator_stop);
  EXPECT_EQ(console_.str(), " DELR(2) IS -10.000 : EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0\n" +
                                where(3, "m.dis", 11) + "\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           " DELR(2) IS -10.000 : EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0",
                           where(3, "m.dis", 11)}));

  // A blank text: the line alone.
  console_.str("");
  EXPECT_THROW(STOP_WITH_MESSAGE(" "), simulator_stop);
  EXPECT_EQ(console_.str(), where(3, "m.dis", 11) + "\n");
}

// A stop whose trailer is set names what it concerns in place of the line
// read last; the scopes nest, and the line read last is back once they end.
TEST_F(stop_report, a_trailer_scope_replaces_the_line_read_last_while_it_lives) {
  open_list();
  open_input(11, "m.chd", "1\n1 1 1 100 100\n");
  read_line(11);
  read_line(11);
  {
    const stop_trailer_scope outer(name_file_trailer("m.nam"));
    {
      const stop_trailer_scope inner(COMPUTED_FIGURE_TRAILER);
      EXPECT_THROW(STOP_WITH_MESSAGE("NON-FINITE RESULT"), simulator_stop);
      EXPECT_EQ(console_.str(), " NON-FINITE RESULT\n" + std::string(COMPUTED_FIGURE_TRAILER) + "\n");
    }
    console_.str("");
    EXPECT_THROW(STOP_WITH_MESSAGE("SMS IS REQUIRED"), simulator_stop);
    EXPECT_EQ(console_.str(), " SMS IS REQUIRED\n THE ENTRY IS MISSING FROM THE NAME FILE \"m.nam\"\n");
  }
  console_.str("");
  EXPECT_THROW(STOP_WITH_MESSAGE("BAD ROW"), simulator_stop);
  EXPECT_EQ(console_.str(), " BAD ROW\n" + where(2, "m.chd", 11) + "\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{" NON-FINITE RESULT", COMPUTED_FIGURE_TRAILER, " SMS IS REQUIRED",
                                                 " THE ENTRY IS MISSING FROM THE NAME FILE \"m.nam\"", " BAD ROW",
                                                 where(2, "m.chd", 11)}));
}

// The record layer's own failures reach the list file and the console as
// every stop does, once each: the reports that a reader writes there itself
// are not repeated.
TEST_F(stop_report, record_layer_failures_are_written_once_in_the_list_file) {
  struct failure_case {
    const char* title;
    const char* input;
    std::function<void()> read;
    std::vector<std::string> listed;  // the list file's lines after the stop
  };
  const std::string file = path("p.txt");
  const std::vector<failure_case> cases = {
      {"end of file while reading a line", "# only a comment\n",
       [] {
         std::string line(200, ' ');
         READ_LINE_SKIP_COMMENTS(11, 0, line);
       },
       {" ", " END OF FILE ON UNIT 11 (FILE " + file + ") WHILE READING A LINE",
        " LAST READ: THE END OF FILE \"" + file + "\" (UNIT 11), AFTER LINE 1"}},
      {"a free-format value that is no number", "1 x 3\n",
       [] {
         std::int32_t v[3];
         read_list_values(11, v);
       },
       {" ", " ERROR CONVERTING \"x\" TO AN INTEGER IN A FREE-FORMAT READ FROM UNIT 11 (FILE " + file +
            "), RECORD: 1 x 3",
        " LAST READ: LINE 1 OF FILE \"" + file + "\" (UNIT 11)"}},
      {"a word that is no number: the parser's report, not repeated", "12.5\n",
       [] {
         std::string line(20, ' ');
         READ_LINE_SKIP_COMMENTS(11, list, line);
         int column = 1, start = 0, end = 0, n = 0;
         float r = 0.0f;
         PARSE_NEXT_WORD(line, column, start, end, 2, n, r, list, 11);
       },
       {" ", " FILE UNIT   11 : ERROR CONVERTING \"12.5\" TO AN INTEGER IN LINE:", " 12.5" + std::string(16, ' '),
        " LAST READ: LINE 1 OF FILE \"" + file + "\" (UNIT 11)"}},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.title);
    open_list();
    open_input(11, "p.txt", c.input);
    console_.str("");
    EXPECT_THROW(c.read(), simulator_stop);
    EXPECT_EQ(listing(), c.listed);
    // The reason is on the console as well, before the line read last.
    std::string shown;
    for (std::size_t k = 1; k < c.listed.size(); ++k)
      shown += c.listed[k].substr(0, c.listed[k].find_last_not_of(' ') + 1) + "\n";
    EXPECT_EQ(console_.str(), shown);
    close_all_units();
  }
}

}  // namespace

// A report gathered from several writes in a package's layouts: every record
// in the list file, the records that are not blank on the console, then the
// line read last; the stop's text is the report in one line.
TEST_F(stop_report, a_gathered_report_reaches_the_list_file_and_the_console) {
  open_list();
  open_input(11, "m.wel", "2 50\n3 0\n");
  read_line(11);
  read_line(11);
  report_records report;
  EXPECT_TRUE(report.empty());
  report.add(" ");
  report.add("(1X,'THE NUMBER OF ACTIVE WELLS (',I6,') IS GREATER THAN MXACTW(',I6,')')", {3, 2});
  report.add_list({" Parameter type must be:", "Q"});
  EXPECT_FALSE(report.empty());
  std::string text;
  try {
    report.stop(list);
  } catch (const simulator_stop& stop) {
    text = stop.what();
  }
  EXPECT_EQ(text, "THE NUMBER OF ACTIVE WELLS (     3) IS GREATER THAN MXACTW(     2) Parameter type must be:Q");
  EXPECT_EQ(console_.str(), " THE NUMBER OF ACTIVE WELLS (     3) IS GREATER THAN MXACTW(     2)\n"
                            "  Parameter type must be:Q\n" +
                                where(2, "m.wel", 11) + "\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{" ", " THE NUMBER OF ACTIVE WELLS (     3) IS GREATER THAN MXACTW(     2)",
                                                 "  Parameter type must be:Q", where(2, "m.wel", 11)}));

  // Records given as they stand; before a list file is open, the console
  // alone has them.
  close_all_units();
  set_list_unit(0);
  console_.str("");
  EXPECT_THROW(STOP_WITH_REPORT(0, {" ", " CANNOT OPEN m.dis ON UNIT  11 BECAUSE UNIT IS ALREADY BEING USED"}),
               simulator_stop);
  EXPECT_EQ(console_.str(), " CANNOT OPEN m.dis ON UNIT  11 BECAUSE UNIT IS ALREADY BEING USED\n");
}

// ---- input errors and stops of the run ------------------------------------

namespace {

std::string notice(const char* stopped, const std::string& list_file) {
  return std::string("ZEB-TRANSPORT stopped ") + stopped + "; see the list file \"" + list_file + "\"\n";
}

struct stop_seen {
  std::string console, error_output, message;
};

// Stops with `text` and returns what the stop wrote.
stop_seen stop_with(std::ostringstream& console, const std::string& text) {
  console.str("");
  testing::internal::CaptureStderr();
  stop_seen seen;
  try {
    STOP_WITH_MESSAGE(text);
  } catch (const simulator_stop& stop) {
    seen.message = stop.what();
  }
  seen.error_output = testing::internal::GetCapturedStderr();
  seen.console = console.str();
  return seen;
}

}  // namespace

// Which line a stop names, and what standard error calls it, for each
// combination of a run phase, a value's origin, a trailer and a failure of
// the run.
TEST_F(stop_report, the_scopes_alive_decide_the_line_named_and_the_notice) {
  open_list();
  read_package_file();
  const int period = 2, step = 3;
  const read_position origin{"m.riv", 21, 7};
  const std::string origin_line = " THE VALUE WAS READ AT LINE 7 OF FILE \"m.riv\" (UNIT 21)";
  const std::string place = " THE RUN STOPPED IN THE BUDGET OF TIME STEP 3, STRESS PERIOD 2";
  const std::string trailer = " THE LINEAR SOLUTION STOPPED IN OUTER ITERATION 4";
  enum trailer_kind { none, of_input, of_run };
  struct scope_case {
    const char* title;
    bool run_phase, origin;
    trailer_kind trailer;
    bool failure;
    std::string location;  // "" for no line at all
    const char* stopped;
  };
  const std::vector<scope_case> cases = {
      {"a stop of the input", false, false, none, false, where(2, "m.wel", 11), "on an input error"},
      {"a value checked later names its line", false, true, none, false, origin_line, "on an input error"},
      {"a trailer while the input is read", false, false, of_input, false, trailer, "on an input error"},
      {"a trailer of the run (a solve) wherever it is made", false, false, of_run, false, trailer,
       "during the run"},
      {"a stop while a step runs", true, false, none, false, place, "during the run"},
      {"a value read earlier, checked while a step runs", true, true, none, false, origin_line,
       "on an input error"},
      {"a value read earlier, checked in a solve", false, true, of_run, false, origin_line, "on an input error"},
      {"a trailer while a step runs", true, false, of_input, false, trailer, "during the run"},
      {"a failure while the input is read", false, true, none, true, "", "during the run"},
      {"a failure while a step runs", true, true, none, true, place, "during the run"},
      {"a failure inside a solve", true, true, of_run, true, trailer, "during the run"},
  };
  for (const scope_case& c : cases) {
    SCOPED_TRACE(c.title);
    std::optional<run_phase_scope> phase;
    std::optional<stop_origin_scope> value;
    std::optional<stop_trailer_scope> own;
    std::optional<run_failure_scope> failure;
    if (c.run_phase) phase.emplace("THE BUDGET", period, step);
    if (c.origin) value.emplace(origin);
    if (c.trailer != none) own.emplace(trailer, c.trailer == of_run ? stop_cause::run : stop_cause::input);
    if (c.failure) failure.emplace();
    const stop_seen seen = stop_with(console_, "SOMETHING WENT WRONG");
    EXPECT_EQ(seen.console, " SOMETHING WENT WRONG\n" + (c.location.empty() ? "" : c.location + "\n"));
    EXPECT_EQ(seen.error_output, notice(c.stopped, path("run.lst")));
    EXPECT_EQ(seen.message, "SOMETHING WENT WRONG");
  }
  // Every scope gone: the line read last again.
  EXPECT_EQ(current_stop_cause(), sim::stop_cause::input);
  EXPECT_EQ(stop_with(console_, "AGAIN").console, " AGAIN\n" + where(2, "m.wel", 11) + "\n");
  const std::vector<std::string> listed = read_lines("run.lst");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), place), 2);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), where(2, "m.wel", 11)), 2);
}

// The place of the run is read when the stop is made: one scope serves a
// whole period of steps. Nested phases name the innermost.
TEST_F(stop_report, the_run_phase_names_the_step_and_period_of_the_stop) {
  read_package_file();
  int period = 1, step = 1;
  const run_phase_scope solution("THE SOLUTION", period, step);
  period = 4;
  step = 2;
  EXPECT_EQ(stop_with(console_, "X").console, " X\n THE RUN STOPPED IN THE SOLUTION OF TIME STEP 2, STRESS PERIOD 4\n");
  {
    const run_phase_scope transport("THE TRANSPORT SOLUTION", period, step);
    EXPECT_EQ(stop_with(console_, "X").console, " X\n THE RUN STOPPED IN THE TRANSPORT SOLUTION OF TIME STEP 2, STRESS PERIOD 4\n");
  }
  EXPECT_EQ(stop_with(console_, "X").console, " X\n THE RUN STOPPED IN THE SOLUTION OF TIME STEP 2, STRESS PERIOD 4\n");
  // No list file is open: the notice says so.
  EXPECT_EQ(stop_with(console_, "X").error_output, "ZEB-TRANSPORT stopped during the run (no list file is open)\n");
}

// A trailer built from its context is built only by a stop that needs it,
// and from the context as it stands then.
TEST_F(stop_report, a_made_trailer_is_built_only_when_a_stop_needs_it) {
  struct context {
    int builds = 0;
    int iteration = 1;
  } at;
  const stop_trailer_maker make = [](const void* c) {
    auto* where = static_cast<context*>(const_cast<void*>(c));
    ++where->builds;
    return " ITERATION " + std::to_string(where->iteration);
  };
  {
    const stop_trailer_scope unused(make, &at);
  }
  EXPECT_EQ(at.builds, 0);
  const stop_trailer_scope scope(make, &at);
  at.iteration = 7;
  EXPECT_EQ(stop_with(console_, "X").console, " X\n ITERATION 7\n");
  EXPECT_EQ(at.builds, 1);
}

// A write that fails names the file and no input line, whatever was read
// last, and is a stop of the run.
TEST_F(stop_report, a_write_that_fails_names_its_file_and_no_input_line) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  open_list();
  read_package_file();
  open_unit(51, "/dev/full", unit_form::binary, unit_status::old_file, unit_action::write);
  testing::internal::CaptureStderr();
  bool stopped = false;
  try {
    // Whether the write or only its flush fails depends on the buffer: the
    // check after a step's output finds either.
    write_float32(51, std::vector<float>(1 << 16, 1.0f));
    check_unit_writes();
  } catch (const simulator_stop& stop) {
    stopped = true;
    EXPECT_EQ(std::string(stop.what()).rfind("WRITE FAILED ON UNIT 51 (FILE /dev/full): ", 0), 0u) << stop.what();
  }
  const std::string error_output = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(console_.str().rfind(" WRITE FAILED ON UNIT 51 (FILE /dev/full): ", 0), 0u) << console_.str();
  EXPECT_EQ(console_.str().find("LAST READ"), std::string::npos) << console_.str();
  EXPECT_NE(error_output.find(notice("during the run", path("run.lst"))), std::string::npos) << error_output;
  EXPECT_EQ(read_lines("run.lst").back().rfind(" WRITE FAILED ON UNIT 51 (FILE /dev/full): ", 0), 0u);
}

// Records a buffer held to the end fail at the close: a run that has written
// them must not end as if it had; after a stop, which has said why, the
// close passes over them.
TEST_F(stop_report, closing_every_unit_reports_a_write_the_buffer_held) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const bool report : {true, false}) {
    SCOPED_TRACE(report ? "at the end of a run" : "after a stop");
    console_.str("");
    // Captured first: the capture flushes every stream of the process.
    testing::internal::CaptureStderr();
    open_unit(51, "/dev/full", unit_form::formatted, unit_status::old_file, unit_action::write);
    write_record(51, "one short record");
    bool stopped = false;
    try {
      close_all_units(report);
    } catch (const simulator_stop&) {
      stopped = true;
    }
    const std::string error_output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stopped, report);
    EXPECT_EQ(console_.str().find(" WRITE FAILED ON UNIT 51 (FILE /dev/full): ") != std::string::npos, report)
        << console_.str();
    EXPECT_EQ(error_output.find("stopped during the run") != std::string::npos, report) << error_output;
    EXPECT_FALSE(unit_is_open(51));
  }
}

