// The unit table, text records and binary streams.
#include <cstring>
#include <sstream>

#include "simulator/utilities/format.h"
#include "unit_fixture.h"

using namespace sim;

namespace {

class units : public unit_test_base {};

std::string message_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const simulator_stop& stop) {
    EXPECT_EQ(stop.status(), 1);
    return stop.what();
  }
  ADD_FAILURE() << "no stop";
  return {};
}

TEST_F(units, open_errors_name_the_file_and_the_unit) {
  std::string missing = path("missing.dat");
  std::string m = message_of([&] {
    open_unit(12, missing, unit_form::formatted, unit_status::old_file, unit_action::read);
  });
  EXPECT_NE(m.find(missing), std::string::npos) << m;
  EXPECT_NE(m.find("UNIT 12"), std::string::npos) << m;
  m = message_of([&] {
    open_unit(12, missing, unit_form::formatted, unit_status::unknown, unit_action::read);
  });
  EXPECT_NE(m.find("CANNOT OPEN FILE " + missing + " ON UNIT 12 FOR READING: No such file or directory"),
            std::string::npos)
      << m;
  EXPECT_FALSE(unit_is_open(12));

  open_unit(7, path("a.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  m = message_of([&] { open_unit(7, path("b.lst"), unit_form::formatted); });
  EXPECT_NE(m.find("b.lst"), std::string::npos) << m;
  EXPECT_NE(m.find("ALREADY IN USE BY FILE " + path("a.lst")), std::string::npos) << m;
  EXPECT_EQ(unit_file_name(7), path("a.lst"));  // the first file stays open
  // The same file on a second unit: only when both only read it.
  m = message_of([&] { open_unit(17, dir_.string() + "/./a.lst", unit_form::formatted); });
  EXPECT_NE(m.find("ALREADY OPEN ON UNIT 7"), std::string::npos) << m;
  write_file("shared.dat", "1\n");
  open_unit(30, path("shared.dat"), unit_form::formatted, unit_status::old_file, unit_action::read);
  open_unit(31, path("shared.dat"), unit_form::formatted, unit_status::old_file, unit_action::read);

  write_file("exists.dat", "x\n");
  m = message_of([&] {
    open_unit(8, path("exists.dat"), unit_form::formatted, unit_status::new_file, unit_action::write);
  });
  EXPECT_NE(m.find("exists.dat"), std::string::npos) << m;
  EXPECT_THROW(open_unit(0, path("c.dat"), unit_form::formatted), simulator_io_error);
  // The non-stopping form reports the same reason and opens nothing.
  std::string reason;
  EXPECT_EQ(try_open_unit(9, missing, unit_form::formatted, unit_status::old_file, unit_action::read, &reason),
            "CANNOT OPEN FILE " + missing + " ON UNIT 9: No such file or directory");
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(unit_is_open(9));
  EXPECT_EQ(try_open_unit(9, path("s.tmp"), unit_form::binary, unit_status::scratch), "");
  EXPECT_TRUE(unit_is_open(9));
}

TEST_F(units, reading_a_unit_whose_file_does_not_exist_names_the_file) {
  std::string record;
  std::string m = message_of([&] { read_record(40, record); });
  EXPECT_NE(m.find("ON UNIT 40, WHICH IS NOT OPEN"), std::string::npos) << m;
  EXPECT_EQ(m.find("DOES NOT EXIST"), std::string::npos) << m;
  remember_missing_file(40, "gone.dat");
  EXPECT_EQ(missing_file_name(40), "gone.dat");
  m = message_of([&] { read_record(40, record); });
  EXPECT_NE(m.find("ON UNIT 40, WHICH IS NOT OPEN: ITS FILE \"gone.dat\" DOES NOT EXIST"), std::string::npos) << m;
  forget_missing_files();
  EXPECT_EQ(missing_file_name(40), "");
}

TEST_F(units, text_records_rewind_backspace_and_inquiry) {
  open_unit(10, path("t.txt"), unit_form::formatted, unit_status::replace, unit_action::readwrite);
  EXPECT_EQ(unit_file_name(10), path("t.txt"));
  EXPECT_EQ(unit_file_name(11), "");
  write_record(10, "first");
  write_record(10, "");
  write_record(10, "third");
  rewind_unit(10);
  std::string r;
  ASSERT_TRUE(read_record(10, r));
  EXPECT_EQ(r, "first");
  ASSERT_TRUE(read_record(10, r));
  EXPECT_EQ(r, "");
  backspace_unit(10);  // the empty record again
  ASSERT_TRUE(read_record(10, r));
  EXPECT_EQ(r, "");
  ASSERT_TRUE(read_record(10, r));
  EXPECT_EQ(r, "third");
  backspace_unit(10);
  backspace_unit(10);
  backspace_unit(10);
  backspace_unit(10);  // at the start: stays there
  ASSERT_TRUE(read_record(10, r));
  EXPECT_EQ(r, "first");
  rewind_unit(10);
  for (int k = 0; k < 3; ++k) read_record(10, r);
  EXPECT_FALSE(read_record(10, r));
  std::string m = message_of([] { read_required_record(10); });
  EXPECT_NE(m.find("END OF FILE ON UNIT 10 (FILE " + path("t.txt") + ")"), std::string::npos) << m;
  // Writing after stepping back replaces the rest of the file.
  rewind_unit(10);
  read_record(10, r);
  write_record(10, "second");
  rewind_unit(10);
  read_record(10, r);
  ASSERT_TRUE(read_record(10, r));
  EXPECT_EQ(r, "second");
  EXPECT_FALSE(read_record(10, r));
  close_unit(10);
  EXPECT_FALSE(unit_is_open(10));
  close_unit(10);  // closing twice does nothing
  EXPECT_EQ(read_file("t.txt"), "first\nsecond\n");
}

// A backspace right after a read goes back to where that record began,
// also over carriage returns, after a last line without a line feed, after
// the end of the file and after a backspace.
TEST_F(units, backspace_after_reads_of_every_kind) {
  write_file("back.txt", "one\r\n\r\nthree\nfour");
  open_unit(3, path("back.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string r;
  const auto next = [&] {
    EXPECT_TRUE(read_record(3, r));
    return r;
  };
  EXPECT_EQ(next(), "one");
  backspace_unit(3);
  EXPECT_EQ(next(), "one");
  EXPECT_EQ(next(), "");
  backspace_unit(3);
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(), "three");
  EXPECT_EQ(next(), "four");
  backspace_unit(3);
  EXPECT_EQ(next(), "four");
  EXPECT_FALSE(read_record(3, r));
  backspace_unit(3);  // from the end: the last record
  EXPECT_EQ(next(), "four");
  backspace_unit(3);
  backspace_unit(3);  // two records back
  EXPECT_EQ(next(), "three");
  EXPECT_NE(last_read_location().find("LINE 3 OF FILE"), std::string::npos) << last_read_location();
}

TEST_F(units, carriage_returns_and_a_last_line_without_line_feed) {
  write_file("dos.txt", "one\r\ntwo");
  open_unit(3, path("dos.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string r;
  ASSERT_TRUE(read_record(3, r));
  EXPECT_EQ(r, "one");
  ASSERT_TRUE(read_record(3, r));
  EXPECT_EQ(r, "two");
  EXPECT_FALSE(read_record(3, r));
  EXPECT_THROW(write_record(3, "x"), simulator_io_error);  // opened for reading
  EXPECT_THROW(write_int32(3, 1), simulator_io_error);     // a text unit
  EXPECT_THROW(write_record(44, "x"), simulator_io_error);  // not open
}

// Records are read whole into a buffer of the unit that grows to the longest
// line: a long record, then shorter ones that must not keep its tail, a NUL
// byte inside a record, and the position for a backspace after each.
TEST_F(units, long_short_and_nul_records_read_whole) {
  const std::string long_record(100000, '7');
  const std::string with_nul("a\0b", 3);
  write_file("long.txt", "12\n" + long_record + "\n3\n" + with_nul + "\r\n\nend");
  open_unit(3, path("long.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string r;
  for (const std::string& expected : {std::string("12"), long_record, std::string("3"), with_nul, std::string(),
                                      std::string("end")}) {
    ASSERT_TRUE(read_record(3, r));
    EXPECT_EQ(r, expected);
    backspace_unit(3);
    ASSERT_TRUE(read_record(3, r));
    EXPECT_EQ(r, expected);
  }
  EXPECT_FALSE(read_record(3, r));
  const std::string at_end = "END OF FILE \"" + path("long.txt") + "\" (UNIT 3), AFTER LINE 6";
  EXPECT_NE(last_read_location().find(at_end), std::string::npos) << last_read_location();
}

// A record longer than the record limit is refused as soon as it passes it:
// the limit counts the text alone (a carriage return and the line feed do
// not count), the stop names the file and the line that would not end, and
// the records before it are read as usual. The limit here is 8 characters.
TEST_F(units, a_record_past_the_record_limit_stops_naming_the_file_and_the_line) {
  struct limit_scope {
    std::size_t before = set_record_length_limit(8);
    ~limit_scope() { set_record_length_limit(before); }
  } limit;
  write_file("limit.txt", "12345678\r\n1234567\n123456789\n");
  open_unit(3, path("limit.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string r;
  ASSERT_TRUE(read_record(3, r));
  EXPECT_EQ(r, "12345678");
  ASSERT_TRUE(read_record(3, r));
  EXPECT_EQ(r, "1234567");
  const std::string m = message_of([&] { read_record(3, r); });
  EXPECT_EQ(m, "RECORD TOO LONG ON UNIT 3 (FILE " + path("limit.txt") +
                   "): LINE 3 RUNS ON FOR MORE THAN 8 CHARACTERS WITHOUT A LINE END; NO INPUT RECORD IS THAT LONG "
                   "-- IS IT A TEXT FILE?");
  EXPECT_NE(last_read_location().find("LINE 3 OF FILE"), std::string::npos) << last_read_location();
  // The console's records have the same limit.
  std::istringstream typed("short\n0123456789abcdef\n");
  set_console_input(&typed);
  ASSERT_TRUE(read_record(CONSOLE_UNIT, r));
  EXPECT_EQ(r, "short");
  EXPECT_THROW(read_record(CONSOLE_UNIT, r), simulator_io_error);
  set_console_input(nullptr);
}

// A device that never ends a line (here /dev/zero, an endless run of NUL
// bytes) stops at the record limit (64 MiB) instead of taking the memory.
TEST_F(units, a_line_that_never_ends_stops_at_the_record_limit) {
  open_unit(3, "/dev/zero", unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string r;
  const std::string m = message_of([&] { read_record(3, r); });
  EXPECT_NE(m.find("RECORD TOO LONG ON UNIT 3 (FILE /dev/zero): LINE 1 RUNS ON FOR MORE THAN 67108864 CHARACTERS"),
            std::string::npos)
      << m;
}

// The files a model read has opened for reading are its input: an open that
// would empty one is refused even after it was closed, naming both uses; a
// read-write unit, which keeps what the file holds, and a scratch unit are
// not; a new model read forgets the files of the one before.
TEST_F(units, an_open_that_would_empty_a_file_read_as_input_is_refused) {
  write_file("model.dis", "input\n");
  forget_files_read();
  open_unit(11, path("model.dis"), unit_form::formatted, unit_status::old_file, unit_action::read);
  close_unit(11);
  for (const unit_status status : {unit_status::replace, unit_status::unknown, unit_status::old_file}) {
    const std::string m = message_of([&] { open_unit(30, path("model.dis"), unit_form::binary, status,
                                                     unit_action::write); });
    EXPECT_EQ(m, "CANNOT OPEN FILE " + path("model.dis") + " ON UNIT 30: THE RUN HAS READ THIS FILE AS INPUT (ON UNIT "
                 "11 AS FILE " + path("model.dis") + "); NO RUN CHANGES AN INPUT FILE");
  }
  EXPECT_NE(message_of([&] { open_unit(30, path("model.dis"), unit_form::binary, unit_status::replace,
                                       unit_action::readwrite); }).find("NO RUN CHANGES AN INPUT FILE"),
            std::string::npos);
  EXPECT_EQ(read_file("model.dis"), "input\n");
  open_unit(31, path("model.dis"), unit_form::formatted, unit_status::unknown, unit_action::readwrite);
  close_unit(31);
  open_unit(32, "", unit_form::binary, unit_status::scratch, unit_action::readwrite);
  // A file open for reading when a new model read starts stays its input.
  open_unit(12, path("model.dis"), unit_form::formatted, unit_status::old_file, unit_action::read);
  write_file("other.dis", "other\n");
  open_unit(13, path("other.dis"), unit_form::formatted, unit_status::old_file, unit_action::read);
  close_unit(13);
  forget_files_read();
  open_unit(33, path("other.dis"), unit_form::formatted, unit_status::replace, unit_action::write);
  close_unit(12);
  EXPECT_NE(message_of([&] { open_unit(34, path("model.dis"), unit_form::formatted, unit_status::replace,
                                       unit_action::write); }).find("(ON UNIT 12 AS FILE"),
            std::string::npos);
  EXPECT_EQ(read_file("model.dis"), "input\n");
}

TEST_F(units, binary_streams_are_little_endian_without_record_markers) {
  open_unit(20, path("b.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  write_int32(20, 1);
  write_int32(20, -2);
  write_float32(20, 1.0f);
  write_float64(20, -2.0);
  write_text(20, "HEAD", 6);
  std::int32_t ints[2] = {258, 0};
  write_int32(20, std::span<const std::int32_t>(ints));
  close_unit(20);
  const unsigned char expected[] = {
      0x01, 0x00, 0x00, 0x00,                          // 1
      0xFE, 0xFF, 0xFF, 0xFF,                          // -2
      0x00, 0x00, 0x80, 0x3F,                          // 1.0f
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,  // -2.0
      'H',  'E',  'A',  'D',  ' ',  ' ',               // text of 6
      0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::string bytes = read_file("b.bin");
  ASSERT_EQ(bytes.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);

  open_unit(20, path("b.bin"), unit_form::binary, unit_status::old_file, unit_action::read);
  EXPECT_EQ(read_int32(20), 1);
  EXPECT_EQ(read_int32(20), -2);
  EXPECT_EQ(read_float32(20), 1.0f);
  EXPECT_EQ(read_float64(20), -2.0);
  EXPECT_EQ(read_text(20, 6), "HEAD  ");
  std::int32_t back[2];
  read_int32(20, std::span<std::int32_t>(back));
  EXPECT_EQ(back[0], 258);
  EXPECT_EQ(back[1], 0);
  std::string m = message_of([] { read_float64(20); });
  EXPECT_NE(m.find("END OF FILE ON UNIT 20"), std::string::npos) << m;
  EXPECT_NE(m.find("b.bin"), std::string::npos) << m;
  rewind_unit(20);
  EXPECT_EQ(read_int32(20), 1);
  EXPECT_THROW(backspace_unit(20), simulator_io_error);
}

TEST_F(units, a_read_write_unit_of_either_form_ends_at_its_first_write) {
  // A shorter rewrite of an existing file keeps nothing of the longer one;
  // writes that follow each other extend the file as usual.
  write_file("d.bin", std::string(64, 'z'));
  open_unit(21, path("d.bin"), unit_form::binary, unit_status::unknown, unit_action::readwrite);
  write_int32(21, 7);
  write_int32(21, 8);
  close_unit(21);
  EXPECT_EQ(read_file("d.bin"), std::string("\x07\0\0\0\x08\0\0\0", 8));

  // After a read the next write ends the file behind it.
  open_unit(21, path("d.bin"), unit_form::binary, unit_status::unknown, unit_action::readwrite);
  EXPECT_EQ(read_int32(21), 7);
  write_float32(21, 1.0f);
  close_unit(21);
  EXPECT_EQ(read_file("d.bin"), std::string("\x07\0\0\0\0\0\x80\x3F", 8));

  write_file("d.txt", "old line 1\nold line 2\n");
  open_unit(22, path("d.txt"), unit_form::formatted, unit_status::unknown, unit_action::readwrite);
  write_record(22, "new");
  close_unit(22);
  EXPECT_EQ(read_file("d.txt"), "new\n");
}

TEST_F(units, formatted_and_list_writes_reach_units_and_console) {
  open_unit(6, path("out.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  write_formatted(6, "(1X,'MAXIMUM OF ',I6,' WELLS')", {25});
  write_list(6, {"timing accelerator"});
  std::vector<float> row{1.5f, 2.5f};
  write_formatted_values(6, "(1X,I3,2F6.1)", row, {7});
  write_formatted(CONSOLE_UNIT, "(1X,A)", {"on the console"});
  close_unit(6);
  EXPECT_EQ(read_lines("out.lst"),
            (std::vector<std::string>{" MAXIMUM OF     25 WELLS", " timing accelerator", "   7   1.5   2.5"}));
  EXPECT_EQ(console_.str(), " on the console\n");
  std::istringstream keyboard("model.nam\r\n");
  set_console_input(&keyboard);
  std::string answer;
  EXPECT_TRUE(read_record(CONSOLE_UNIT, answer));
  EXPECT_EQ(answer, "model.nam");
  EXPECT_FALSE(read_record(CONSOLE_UNIT, answer));
  set_console_input(nullptr);

  write_file("in.txt", "3 4.5\n  12  7.25\n");
  open_unit(5, path("in.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::int32_t n = 0;
  float x = 0;
  read_list(5, {n, x});
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 4.5f);
  read_formatted(5, "(I4,F6.0)", {n, x});
  EXPECT_EQ(n, 12);
  EXPECT_EQ(x, 7.25f);
  write_file("rows.txt", "   1.5   2.5\n   3.5\n7,8\n");
  open_unit(15, path("rows.txt"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::vector<double> three(3);
  read_formatted_values(15, "(2F6.0)", three);
  EXPECT_EQ(three, (std::vector<double>{1.5, 2.5, 3.5}));
  std::int32_t pair[2] = {0, 0};
  read_list_values(15, pair);
  EXPECT_EQ(pair[0], 7);
  EXPECT_EQ(pair[1], 8);
}

TEST_F(units, stop_notice_names_the_list_file_and_guarded_runs_end_with_status_1) {
  EXPECT_EQ(stop_notice(), "ZEB-TRANSPORT stopped on an input error (no list file is open)");
  open_unit(6, path("run.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  set_list_unit(6);
  EXPECT_EQ(stop_notice(), "ZEB-TRANSPORT stopped on an input error; see the list file \"" +
                               path("run.lst") + "\"");
  EXPECT_EQ(run_simulator_guarded([] {}), 0);
  int status = run_simulator_guarded([] {
    write_record(6, " written before the stop");
    throw simulator_stop("bad input", 1);
  });
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(unit_is_open(6));  // closed with what was written
  EXPECT_EQ(read_file("run.lst"), " written before the stop\n");
}

// A device or a pipe takes the records written on it and holds none: it may
// be the file of an output unit, of two of them, and a read-write unit on it
// is not ended at its first write as a plain file is. Only a write that fails
// stops the run.
TEST_F(units, devices_take_output_and_only_a_failing_write_stops) {
  for (const int unit : {50, 51}) {
    open_unit(unit, "/dev/null", unit_form::binary, unit_status::unknown, unit_action::readwrite);
    write_int32(unit, unit);
    write_float32(unit, 1.5f);
  }
  open_unit(52, "/dev/null", unit_form::formatted, unit_status::unknown, unit_action::readwrite);
  write_record(52, "a line");
  close_all_units();
  if (file_exists("/dev/full")) {
    // Records held in the unit's buffer fail when it is flushed: at the end
    // of a run that is a stop too, not an end as if they had been written.
    open_unit(53, "/dev/full", unit_form::formatted, unit_status::unknown, unit_action::readwrite);
    write_record(53, "a line");
    std::string m = message_of([] { flush_output_units(); });
    EXPECT_EQ(m, "WRITE FAILED ON UNIT 53 (FILE /dev/full): No space left on device");
    EXPECT_NE(console_.str().find(" THE RUN HAD ENDED: NO INPUT LINE CAUSED THIS STOP"), std::string::npos);
    // The unit whose flush failed is closed (its records are lost either
    // way). Open again, a buffer that fills fails at the write that fills it.
    EXPECT_FALSE(unit_is_open(53));
    open_unit(53, "/dev/full", unit_form::formatted, unit_status::unknown, unit_action::readwrite);
    m = message_of([] {
      for (int k = 0; k < 100000; ++k) write_record(53, std::string(100, 'x'));
    });
    EXPECT_NE(m.find("WRITE FAILED ON UNIT 53 (FILE /dev/full)"), std::string::npos) << m;
  }
}

// A unit named for results with no file open on it is no fault until it is
// used: then the stop carries who named it and names where it was read.
TEST_F(units, a_unit_named_for_results_stops_at_its_first_use_with_its_refusal) {
  write_file("model.riv", "20 55\n");
  expect_output_unit(55, "RIV SAVES ITS CELL-BY-CELL BUDGET ON UNIT 55, BUT NO FILE IS OPEN ON UNIT 55",
                     read_position{path("model.riv"), 21, 1});
  expect_output_unit(55, "SECOND NAMING", read_position{});
  const std::string m = message_of([] { write_float32(55, 1.0f); });
  EXPECT_EQ(m, "RIV SAVES ITS CELL-BY-CELL BUDGET ON UNIT 55, BUT NO FILE IS OPEN ON UNIT 55");
  EXPECT_NE(console_.str().find(" THE VALUE WAS READ AT LINE 1 OF FILE \"" + path("model.riv") + "\" (UNIT 21)"),
            std::string::npos)
      << console_.str();
  // Once a file is open on it the unit is an output like any other.
  open_unit(55, path("model.cbb"), unit_form::binary, unit_status::replace, unit_action::write);
  write_float32(55, 1.0f);
  close_all_units();
  EXPECT_NE(message_of([] { write_float32(55, 1.0f); }).find("ON UNIT 55, WHICH IS NOT OPEN"), std::string::npos);
}

// Input a reader left: once per file, the first line that is neither blank
// nor a comment is named on the console and in the list file, the unit's
// position unchanged; nothing while the warnings are off (the default, and
// after every unit is closed), nothing at the end of a file.
TEST_F(units, input_left_unread_is_warned_of_once_per_file) {
  write_file("model.wel", "1 50\n1\n1 2 3 -5.0\n\n# a note\n   \n1\n1 2 3 -6.0\n");
  write_file("model.lst", "");
  open_unit(7, path("model.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  set_list_unit(7);
  open_unit(20, path("model.wel"), unit_form::formatted, unit_status::old_file, unit_action::read);
  std::string record;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(read_record(20, record));
  warn_of_unread_input(20);
  EXPECT_EQ(console_.str(), "");
  set_unread_input_warnings(true);
  warn_of_unread_input(20);
  const std::string warning = " WARNING: NO INPUT WAS TAKEN FROM LINE 7 OF FILE \"" + path("model.wel") +
                              "\" (UNIT 20) ON (\"1\"): NO READER OF THIS RUN TOOK THIS LINE OR THE LINES AFTER IT, SO "
                              "THE REST OF THE FILE WAS IGNORED\n";
  EXPECT_EQ(console_.str(), warning);
  // The reading goes on where it stood, and the file is not named twice.
  ASSERT_TRUE(read_record(20, record));
  EXPECT_EQ(record, "");
  open_unit(21, path("model.wel"), unit_form::formatted, unit_status::old_file, unit_action::read);
  ASSERT_TRUE(read_record(21, record));
  warn_of_unread_input_on_all_units();
  EXPECT_EQ(console_.str(), warning);
  close_unit(21);
  // Read to its end (comments and blank lines left only): nothing to say.
  write_file("model.chd", "1\n# closing note\n\n");
  open_unit(22, path("model.chd"), unit_form::formatted, unit_status::old_file, unit_action::read);
  ASSERT_TRUE(read_record(22, record));
  close_read_input(22);
  EXPECT_FALSE(unit_is_open(22));
  // A file never read is not looked at; a file read and closed with a row left is.
  write_file("model.riv", "2\n1 1 1\n1 1 2\n");
  open_unit(23, path("model.riv"), unit_form::formatted, unit_status::old_file, unit_action::read);
  warn_of_unread_input(23);
  ASSERT_TRUE(read_record(23, record));
  ASSERT_TRUE(read_record(23, record));
  close_read_input(23);
  EXPECT_NE(console_.str().find("FROM LINE 3 OF FILE \"" + path("model.riv") + "\" (UNIT 23) ON (\"1 1 2\")"),
            std::string::npos)
      << console_.str();
  close_unit(20);
  close_unit(7);
  const auto lst = read_lines("model.lst");
  ASSERT_EQ(lst.size(), 2u);
  EXPECT_EQ(lst[0] + "\n", warning);
  EXPECT_TRUE(unread_input_warnings());
  close_all_units();
  EXPECT_FALSE(unread_input_warnings());
}

// A DOS end-of-file mark (0x1A) with nothing but line ends after it ends the
// file: alone on the last line it is no record, at the end of the last line
// it is dropped from it. Anywhere else it is a byte of the record. The
// warning of unread input sees the same end.
TEST_F(units, a_trailing_dos_end_of_file_mark_ends_the_file) {
  struct mark_case {
    const char* what;
    std::string text;
    std::vector<std::string> records;
  };
  const std::vector<mark_case> cases = {
      {"alone after the last line", "1 2\n3\n\x1a", {"1 2", "3"}},
      {"alone, with a line end", "1 2\r\n3\r\n\x1a\r\n", {"1 2", "3"}},
      {"at the end of the last line", "1 2\n3\x1a", {"1 2", "3"}},
      {"at the end of the last line, blank lines after", "1 2\n3\x1a\n\n", {"1 2", "3", ""}},
      {"inside the file: a byte like any", "1\x1a\n3\n", {"1\x1a", "3"}},
  };
  write_file("model.lst", "");
  open_unit(7, path("model.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  set_list_unit(7);
  set_unread_input_warnings(true);
  for (const mark_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("model.chd", c.text);
    open_unit(20, path("model.chd"), unit_form::formatted, unit_status::old_file, unit_action::read);
    std::vector<std::string> records;
    std::string record;
    while (read_record(20, record)) records.push_back(record);
    EXPECT_EQ(records, c.records);
    EXPECT_FALSE(read_record(20, record));  // the end stays the end
    close_unit(20);
    // Read up to the mark, nothing is left unread.
    open_unit(21, path("model.chd"), unit_form::formatted, unit_status::old_file, unit_action::read);
    for (std::size_t k = 0; k < 2; ++k) ASSERT_TRUE(read_record(21, record));
    close_read_input(21);
    EXPECT_EQ(console_.str(), "");
  }
  close_all_units();
}

}  // namespace
