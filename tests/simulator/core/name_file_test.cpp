/*
 * Checks how a name file is read: which entries open a file, which package row receives the unit,
 * and which messages and stops result. The NameFile tests run the whole basic input over a set of
 * small files through run_case and compare the list file, the console, standard error and the
 * package units. They do so for two variants, loader and driver, whose package tables differ. The
 * NameFileDirect tests call SGWF2BAS7OPEN themselves inside a temporary directory, to look at its
 * output arguments, the units left open and the files created. There the name file has to be
 * opened on its unit before the call, and the units closed before the written files are examined.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simulator/core/basic_fixture.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/package_table.h"
#include "simulator/utilities/unit_fixture.h"

namespace {

using namespace basic_fixture;
using sim_test::fixture_file;
using sim_test::name_file_variant;

// Where the expected lines of a case must appear. A stop expected in the list file is looked for
// on the console as well, and console also demands that the list file does not hold the lines.
enum class where { list_file, console, both, none };

struct name_case {
  const char* title;
  std::string name_file;
  std::vector<std::string> expected_lines;  // consecutive lines
  where place;
  bool stops;
  // Pairs of table row and expected unit. A unit of 0 states that the entry left that row empty.
  std::vector<std::pair<int, int>> rows;  // PACKAGE_UNITS row, unit
  name_file_variant variant = name_file_variant::loader;
};

// Lines are compared whole, trailing blanks included, and must follow one another without a gap.
// An empty block counts as found.
bool has_block(const std::string& text, const std::vector<std::string>& block) {
  const auto all = lines(text);
  if (block.empty()) return true;
  return std::search(all.begin(), all.end(), block.begin(), block.end()) != all.end();
}

// The block on the console, where a stop's report shows without its blank
// lines (and a message of the list file's first column after one blank).
bool console_has_block(const std::string& console, const std::vector<std::string>& block) {
  // Strips blanks at both ends, and a line of blanks alone becomes empty.
  const auto trimmed = [](const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(' ') - first + 1);
  };
  // Blank lines are dropped from the wanted block but stay in the console text, so the wanted
  // lines still have to stand directly below one another there.
  std::vector<std::string> all, wanted;
  for (const std::string& line : lines(console)) all.push_back(trimmed(line));
  for (const std::string& line : block)
    if (!trimmed(line).empty()) wanted.push_back(trimmed(line));
  return wanted.empty() || std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
}

// The same files surround every name file, so a case differs only in its entries. The names
// missing.pval, absent.wel and new.bin used by some cases are deliberately not among them.
sim_test::basic_input_run run_case(const std::string& nam, name_file_variant variant) {
  return sim_test::run_basic_input_files({{"m.nam", nam},
                                          {"m.bas", bas},
                                          {"m.dis", dis_one_cell},
                                          {"other.dat", "x\n"},
                                          {"m.gnc", "x\n"},
                                          {"m.hob", "x\n"},
                                          {"w.wel", "x\n"},
                                          {"my model.dis", dis_one_cell}},
                                         "m.nam", variant);
}

// The smallest name file that runs through. It takes units 7, 8 and 11, so an entry appended to it
// needs another unit unless the case is about a clash.
const std::string good = "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\n";

// Every package of the tables is built, so the refusal is tried on a type
// added for the test: DPT, a row of both tables.
struct refuse_dpt {
  refuse_dpt() { sim::ADDED_REFUSED_PACKAGE_TYPES = {"DPT"}; }
  ~refuse_dpt() { sim::ADDED_REFUSED_PACKAGE_TYPES.clear(); }
};

TEST(NameFile, EntriesUnitsAndMessages) {
  // Has to live until the last case has run, because the refused type is looked up while a name
  // file is read.
  const refuse_dpt refused;
  // The appended entries try the edges of the unit range: 199 is accepted and 200 refused, 0 is
  // the console, and a negative number fails when the file is opened. Unit 99 is refused in both
  // variants but for different reasons, being reserved in the loader and already holding the name
  // file in the driver. For the loader the name file is on unit 141, which is why a LIST entry
  // with 141 clashes before there is a list file to report in. The row pair {24, 11} is the DIS
  // entry of the good name file.
  const std::vector<name_case> cases = {
      {"first entry must be the list file", "BAS6 8 m.bas\nLIST 7 m.lst\n",
       {"  FIRST ENTRY IN NAME FILE MUST BE \"LIST\"."}, where::console, true, {}},
      {"list entry in lower case, its name never opened", "list 7 anything.txt\nBAS6 8 m.bas\nDIS 11 m.dis\n",
       {" LIST FILE: kvtxi_quarlen.lst", "                         UNIT    7"}, where::list_file, false,
       {{24, 11}}},
      {"unit 199 accepted", good + "DATA 199 other.dat\n",
       {" FILE TYPE:DATA   UNIT  199   STATUS:UNKNOWN"}, where::list_file, false, {{24, 11}}},
      {"unit 200 refused", good + "DATA 200 other.dat\n",
       {" ", " CANNOT OPEN other.dat ON UNIT 200 BECAUSE UNIT NUMBER IS GREATER THAN 199"},
       where::list_file, true, {}},
      {"a unit used twice", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 8 m.dis\n",
       {" ", " CANNOT OPEN m.dis ON UNIT   8 BECAUSE UNIT IS ALREADY BEING USED"}, where::list_file,
       true, {}},
      {"the list unit used again before the list file is open", "LIST 141 m.lst\n",
       {" ", " CANNOT OPEN m.lst ON UNIT 141 BECAUSE UNIT IS ALREADY BEING USED"}, where::console, true,
       {}},
      {"unit 99 kept for OPEN/CLOSE files", good + "DATA 99 other.dat\n",
       {" ", " CANNOT OPEN other.dat ON UNIT  99 BECAUSE UNIT 99 IS RESERVED FOR OPEN/CLOSE FILES"},
       where::list_file, true, {}},
      {"unit 99 is the driver's name file", good + "DATA 99 other.dat\n",
       {" ", " CANNOT OPEN other.dat ON UNIT  99 BECAUSE UNIT IS ALREADY BEING USED"}, where::list_file,
       true, {}, name_file_variant::driver},
      {"unit 0 is the console", good + "DATA 0 other.dat\n",
       {" ", " CANNOT OPEN other.dat ON UNIT   0 BECAUSE UNIT IS ALREADY BEING USED"}, where::list_file,
       true, {}},
      {"a negative unit cannot be opened", good + "DATA -3 other.dat\n",
       {"", " *** ERROR OPENING FILE \"other.dat\" ON UNIT    -3",
        "       REASON: UNIT NUMBERS MUST BE GREATER THAN 0",
        "       SPECIFIED FILE STATUS: UNKNOWN", "       SPECIFIED FILE FORMAT: FORMATTED",
        "       SPECIFIED FILE ACCESS: SEQUENTIAL", "       SPECIFIED FILE ACTION: READWRITE",
        "  -- STOP EXECUTION (SGWF2BAS7OPEN)"},
       where::list_file, true, {}},
      {"empty name file", "", {"  NAME FILE IS EMPTY."}, where::console, true, {}},
      {"comments and blank lines only", "# a\n\n   \n# b\n", {"  NAME FILE IS EMPTY."}, where::console,
       true, {}},
      {"no basic-package entry", "LIST 7 m.lst\nDIS 11 m.dis\n", {"  BAS PACKAGE FILE HAS NOT BEEN OPENED."},
       where::list_file, true, {}},
      {"a package file that does not exist", good + "PVAL 12 missing.pval\n",
       {"", " *** ERROR OPENING FILE \"missing.pval\" ON UNIT    12",
        "       REASON: No such file or directory", "       SPECIFIED FILE STATUS: OLD",
        "       SPECIFIED FILE FORMAT: FORMATTED", "       SPECIFIED FILE ACCESS: SEQUENTIAL",
        "       SPECIFIED FILE ACTION: READ", "  -- STOP EXECUTION (SGWF2BAS7OPEN)"},
       where::both, true, {}},
      {"ghost-node entry ignored", good + "gnc 13 m.gnc\n",
       {"", " KVTXI IGNORING GNC PACKAGE.",
        " WARNING: NO PACKAGE OF THIS VERSION READS FILE TYPE GNC (UNIT 13, FILE m.gnc); THE FILE IS NOT READ",
        " ", " OPENING m.gnc",
        " FILE TYPE:GNC   UNIT   13   STATUS:OLD    "},
       where::list_file, false, {{36, 0}}},
      {"hyd is no row of the table", good + "hyd 13 other.dat\n",
       {" IGNORING UNKNOWN FILE TYPE IN NAME FILE: HYD",
        " WARNING: UNKNOWN FILE TYPE IN NAME FILE: HYD (UNIT 13, FILE other.dat); THE FILE IS NOT READ", " ",
        " OPENING other.dat", " FILE TYPE:HYD   UNIT   13   STATUS:OLD    "},
       where::list_file, false, {{43, 0}}},
      {"a mistyped package type is told on the console", good + "WELL 13 w.wel\n",
       {" WARNING: UNKNOWN FILE TYPE IN NAME FILE: WELL (UNIT 13, FILE w.wel); THE FILE IS NOT READ"},
       where::both, false, {{2, 0}}},
      {"a missing file of an unknown type is not created", good + "WELL 13 absent.wel\n",
       {" OPENING absent.wel", " FILE TYPE:WELL   UNIT   13   STATUS:OLD    ",
        " FORMAT:FORMATTED              ACCESS:SEQUENTIAL          ",
        " FILE absent.wel DOES NOT EXIST: NOT OPENED, NOT CREATED"},
       where::list_file, false, {{2, 0}}},
      {"the unit of a file not opened is still taken", good + "WELL 13 absent.wel\nDATA 13 other.dat\n",
       {" ", " CANNOT OPEN other.dat ON UNIT  13 BECAUSE UNIT IS ALREADY BEING USED"}, where::list_file, true,
       {}},
      {"binary data file created", good + "DATA(BINARY) 30 new.bin\n",
       {" OPENING new.bin", " FILE TYPE:DATA(BINARY)   UNIT   30   STATUS:UNKNOWN",
        " FORMAT:BINARY                 ACCESS:SEQUENTIAL          "},
       where::list_file, false, {}},
      {"a package this version refuses", good + "DPT 12 e.dpt\n",
       {"DPT package (unit 12, file e.dpt) is not supported by this version"}, where::list_file, true,
       {}},
      {"a quoted name with blanks", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 'my model.dis'\n",
       {" OPENING my model.dis"}, where::list_file, false, {{24, 11}}},
      {"a file type no package reads", good + "HOB 13 m.hob\n",
       {" WARNING: NO PACKAGE OF THIS VERSION READS FILE TYPE HOB (UNIT 13, FILE m.hob); THE FILE IS NOT READ"},
       where::list_file, false, {{28, 13}}},
      {"loader: MNWI and GLO have rows", good + "MNWI 13 other.dat\nGLO 14 m.hob\n", {}, where::none,
       false, {{51, 13}, {60, 14}}},
      {"driver: MNWI and GLO are unknown", good + "MNWI 13 other.dat\nGLO 14 m.hob\n",
       {" IGNORING UNKNOWN FILE TYPE IN NAME FILE: MNWI"}, where::list_file, false, {{51, 0}, {60, 0}},
       name_file_variant::driver},
  };
  for (const name_case& c : cases) {
    // Names the case in a failure message, since all cases share the checks below.
    SCOPED_TRACE(c.title);
    const auto run = run_case(c.name_file, c.variant);
    EXPECT_EQ(run.stopped, c.stops) << run.stop_text << "\n" << run.list_file;
    // The reason of a stop is on the console too, whatever file it is in.
    if (c.place == where::both || c.place == where::list_file) {
      EXPECT_TRUE(has_block(run.list_file, c.expected_lines)) << run.list_file;
    }
    // A warning in the list file alone is not required on the console, but the reason of a stop
    // is.
    if (c.place == where::both || (c.place == where::list_file && c.stops)) {
      EXPECT_TRUE(console_has_block(run.console, c.expected_lines)) << run.console;
    }
    // These stops come before the list file is open, so the lines must not be found in it.
    if (c.place == where::console) {
      EXPECT_TRUE(console_has_block(run.console, c.expected_lines)) << run.console;
      EXPECT_FALSE(has_block(run.list_file, c.expected_lines));
    }
    // The rows are checked after a stop as well, although the stopping cases here list none.
    for (const auto& [row, unit] : c.rows) EXPECT_EQ(package_unit(run.state, row), unit) << "row " << row;
    // No stop without its line on standard error.
    EXPECT_EQ(run.stopped, !run.error_output.empty());
  }
}

TEST(NameFile, RefusedPackageStopsWithItsTextAndNamesTheListFile) {
  const refuse_dpt refused;
  const auto run = run_case(good + "DPT 12 e.dpt\n", name_file_variant::loader);
  // The text checks below mean nothing for a run that went through.
  ASSERT_TRUE(run.stopped);
  EXPECT_EQ(run.stop_text, "DPT package (unit 12, file e.dpt) is not supported by this version");
  // The console line has a leading blank that the stop's own text lacks.
  EXPECT_TRUE(has_line(run.console, " DPT package (unit 12, file e.dpt) is not supported by this version"));
  // Standard error points to the list file under the name it really has, not the m.lst written in
  // the LIST entry.
  EXPECT_NE(run.error_output.find("\"kvtxi_quarlen.lst\""), std::string::npos) << run.error_output;
  // The refused file is not opened, nothing after it is read.
  EXPECT_EQ(run.list_file.find("OPENING w.wel"), std::string::npos);
  EXPECT_EQ(package_unit(run.state, 2), 0);
}

TEST(NameFile, WellTypesTakeTheirRowsInEitherTable) {
  // MNW1 is row 52 of the loader's table and row 50 of the driver's.
  auto run = run_case(good + "MNW1 13 other.dat\n", name_file_variant::loader);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  EXPECT_EQ(package_unit(run.state, 52), 13);
  // The same entry read with the other table: the unit now lands two rows lower, in row 50.
  run = run_case(good + "MNW1 13 other.dat\n", name_file_variant::driver);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  EXPECT_EQ(package_unit(run.state, 50), 13);
  // MNW2 is row 50 of the loader's table and no row of the driver's.
  run = run_case(good + "MNW2 13 other.dat\n", name_file_variant::loader);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  EXPECT_EQ(package_unit(run.state, 50), 13);
  run = run_case(good + "MNW2 13 other.dat\n", name_file_variant::driver);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  // Row 50 belongs to MNW1 in the driver's table. It stays empty because the MNW2 entry must not
  // fall into the row that it has in the other table.
  EXPECT_EQ(package_unit(run.state, 50), 0);
  EXPECT_TRUE(has_line(run.list_file, " IGNORING UNKNOWN FILE TYPE IN NAME FILE: MNW2")) << run.list_file;
}

TEST(NameFile, CommentsBeforeTheListEntryAreDroppedAndAfterItCopiedWhole) {
  const auto run = run_case("# before\nLIST 7 m.lst\n# after, kept\nBAS6 8 m.bas\nDIS 11 m.dis\n",
                            name_file_variant::loader);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  // This comment is read before the LIST entry, when there is no list file yet that it could be
  // copied to.
  EXPECT_EQ(run.list_file.find("# before"), std::string::npos);
  // The comment is written as the full record of 300 characters: 13 of text and 287 blanks.
  EXPECT_TRUE(has_line(run.list_file, "# after, kept" + std::string(300 - 13, ' ')));
}

TEST(NameFile, AnOverLongLineStopsInsteadOfLosingItsEnd) {
  const std::string long_name(320, 'x');
  // With "DATA 13 " in front the line has 328 characters, more than the 300 of a record.
  const auto run = run_case(good + "DATA 13 " + long_name + "\n", name_file_variant::loader);
  EXPECT_TRUE(run.stopped);
  // The list file is open by the time the long line is read, so the message is looked for there.
  EXPECT_NE(run.list_file.find("RECORD TOO LONG"), std::string::npos);
}

}  // namespace

namespace {

// Runs each test inside its own directory, because the entries of the name files and the list file
// are given by relative names.
class NameFileDirect : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    // Kept for TearDown. The working directory belongs to the whole process, and without going
    // back to it later tests would look for relative names in the wrong place.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Closes what the test left open, including after a failed ASSERT, before the directory is
    // changed and the base fixture is torn down.
    sim::close_all_units();
    std::filesystem::current_path(previous_);
    unit_test_base::TearDown();
  }
  std::filesystem::path previous_;
};

TEST_F(NameFileDirect, BannerIndentFollowsTheVersionLengthAndHighestUnitRises) {
  write_file("m.nam", "LIST 7 x\nBAS6 30 m.bas\nDATA 12 d.dat\n");
  write_file("m.bas", "\n");
  sim::open_unit(141, "m.nam", sim::unit_form::formatted, sim::unit_status::old_file, sim::unit_action::read);
  // The units start at -1 so that the checks show they were set by the call. The highest unit
  // starts at 10 and has to rise to the largest of 7, 30 and 12.
  int list_unit = -1, bas_unit = -1, highest = 10;
  sim::package_unit_table units;
  units(5) = 9;  // cleared at the start
  // Version "V 2": length 3, indent 40 - (3 + 8) / 2 = 35.
  sim::SGWF2BAS7OPEN(141, list_unit, units, sim::PACKAGE_NAMES, 100, "V 2" + std::string(37, ' '), bas_unit,
                     highest, "PROGRAM-NAME  ");
  EXPECT_EQ(list_unit, 7);
  EXPECT_EQ(bas_unit, 30);
  EXPECT_EQ(highest, 30);
  EXPECT_EQ(units(5), 0);
  EXPECT_FALSE(sim::unit_is_open(141));  // the name file is closed at its end
  // The file d.dat was not written beforehand: a DATA entry may create its file, while m.bas had
  // to exist.
  EXPECT_TRUE(sim::unit_is_open(12));
  // Closed first so that the lines are in the file when it is read back.
  sim::close_unit(7);
  const auto listing = read_lines("kvtxi_quarlen.lst");
  ASSERT_GE(listing.size(), 3u);
  EXPECT_EQ(listing[0], std::string(34, ' ') + "ZEB-TRANSPORT PROGRAM-NAME  ");
  EXPECT_EQ(listing[2], std::string(35, ' ') + "VERSION V 2");
  // The name in the LIST entry is accepted but not used, so no file x appears.
  EXPECT_FALSE(std::filesystem::exists(path("x")));
}

// The entries that gave package rows their units are kept with their lines
// (comments and blank lines counted), for a stop that the entries cause
// together rather than a line of a package file.
TEST_F(NameFileDirect, EntriesKeepTheirLinesForAStopTheyCauseTogether) {
  constexpr int lak_row = 22;
  write_file("m.nam", "LIST 7 x\n# lakes\nBAS6 30 m.bas\n\nLAK 25 m.lak\nDATA 12 d.dat\nBCT 26 m.bct\n");
  // Package files are opened as existing files, so they must be there. The data file d.dat may be
  // left out because opening creates it.
  for (const char* file : {"m.bas", "m.lak", "m.bct"}) write_file(file, "\n");
  sim::open_unit(141, "m.nam", sim::unit_form::formatted, sim::unit_status::old_file, sim::unit_action::read);
  int list_unit = 0, bas_unit = 0, highest = 199;
  sim::package_unit_table units;
  sim::SGWF2BAS7OPEN(141, list_unit, units, sim::PACKAGE_NAMES, 100, sim::VERSION_TEXT, bas_unit, highest,
                     sim::PROGRAM_NAME_TEXT);
  EXPECT_EQ(sim::name_file_entry_of(lak_row).type, "LAK");
  EXPECT_EQ(sim::name_file_entry_of(lak_row).line, 5);
  EXPECT_EQ(sim::name_file_entry_of(sim::BCT_ROW).line, 7);
  EXPECT_EQ(sim::name_file_entry_of(sim::PCB_ROW).line, 0);  // not in the name file
  // The entries are named in the order of the rows passed in, here the same as their order in the
  // file.
  EXPECT_EQ(sim::name_file_entries_trailer({lak_row, sim::BCT_ROW}),
            " THE STOP IS CAUSED BY THE ENTRIES LAK (LINE 5) AND BCT (LINE 7) OF THE NAME FILE \"m.nam\"");
  // Rows the name file does not give are left out.
  EXPECT_EQ(sim::name_file_entries_trailer({sim::PCB_ROW, lak_row}),
            " THE STOP IS CAUSED BY THE ENTRY LAK (LINE 5) OF THE NAME FILE \"m.nam\"");
  // With no row left to name, the sentence falls back to a general wording without type or line.
  EXPECT_EQ(sim::name_file_entries_trailer({sim::PCB_ROW}),
            " THE STOP IS CAUSED BY ENTRIES OF THE NAME FILE \"m.nam\"");
  sim::close_all_units();
}

// The mode of the data files, as the simulator's runs and the model loader
// set it; the two files exist beforehand or not.
struct data_file_case {
  const char* title;
  sim::data_file_mode mode;
  bool hds_exists;
  bool hds_connected;   // afterwards
  bool hds_exists_after;
  const char* hds_echo;  // its status line in the list file
};

TEST_F(NameFileDirect, DataFilesAreCreatedByRunsAndOnlyReadByLoads) {
  // The echoed status tells the modes apart: a run opens the data file as UNKNOWN, which creates
  // it if needed, and a load opens it as OLD. OLD is followed by four blanks, filling the seven
  // characters of UNKNOWN.
  const data_file_case cases[] = {
      {"run, file missing: created", sim::data_file_mode::simulation, false, true, true,
       " FILE TYPE:DATA(BINARY)   UNIT   51   STATUS:UNKNOWN"},
      {"run, file there: kept", sim::data_file_mode::simulation, true, true, true,
       " FILE TYPE:DATA(BINARY)   UNIT   51   STATUS:UNKNOWN"},
      {"load, file missing: not created", sim::data_file_mode::read_only, false, false, false,
       " FILE TYPE:DATA(BINARY)   UNIT   51   STATUS:OLD    "},
      {"load, file there: read", sim::data_file_mode::read_only, true, true, true,
       " FILE TYPE:DATA(BINARY)   UNIT   51   STATUS:OLD    "},
  };
  for (const data_file_case& c : cases) {
    SCOPED_TRACE(c.title);
    // The cases share one directory, and the first of them creates m.hds. It has to go before a
    // case that expects the file to be missing.
    std::filesystem::remove(path("m.hds"));
    // Unit 51 is a data file, which the mode governs. Unit 52 has an unknown type and a file that
    // does not exist, which is left unopened in both modes.
    write_file("m.nam", "LIST 7 x\nBAS6 30 m.bas\nDATA(BINARY) 51 m.hds\nWELL 52 absent.wel\n");
    write_file("m.bas", "\n");
    if (c.hds_exists) write_file("m.hds", "heads");
    sim::open_unit(141, "m.nam", sim::unit_form::formatted, sim::unit_status::old_file, sim::unit_action::read);
    int list_unit = 0, bas_unit = 0, highest = 199;
    sim::package_unit_table units;
    // Setting the mode returns the one that was in force, and this is kept to restore it after the
    // call.
    const sim::data_file_mode previous = sim::set_data_file_mode(c.mode);
    sim::SGWF2BAS7OPEN(141, list_unit, units, sim::PACKAGE_NAMES, 100, sim::VERSION_TEXT, bas_unit, highest,
                       sim::PROGRAM_NAME_TEXT);
    // Restores the earlier mode before the remaining checks. The returned value also shows that
    // the read left the mode as it was set.
    EXPECT_EQ(sim::set_data_file_mode(previous), c.mode);
    // The connection has to be checked before the units are closed further down.
    EXPECT_EQ(sim::unit_is_open(51), c.hds_connected);
    if (c.hds_connected && c.mode == sim::data_file_mode::read_only) {
      // Opened for reading: a write is refused and the bytes stay.
      EXPECT_THROW(sim::write_int32(51, 1), sim::simulator_stop);
    }
    // Named for the loader's report when not connected.
    EXPECT_EQ(sim::missing_file_name(51), c.hds_connected ? "" : "m.hds");
    // The absent file of the unknown type is remembered in every case, whether or not m.hds was
    // connected.
    EXPECT_EQ(sim::missing_file_name(52), "absent.wel");
    // Closed before the directory is examined, so that the checks see the files as the read left
    // them.
    sim::close_all_units();
    EXPECT_EQ(std::filesystem::exists(path("m.hds")), c.hds_exists_after);
    if (c.hds_exists) {
      // An existing file keeps its content in a run as well: opening it as UNKNOWN does not empty
      // it.
      EXPECT_EQ(read_lines("m.hds"), std::vector<std::string>{"heads"});
    }
    EXPECT_FALSE(std::filesystem::exists(path("absent.wel")));
    const auto listing = read_lines("kvtxi_quarlen.lst");
    EXPECT_NE(std::find(listing.begin(), listing.end(), c.hds_echo), listing.end());
    // The remembered names are shared by the cases, so they are dropped here and the next one
    // starts with none.
    sim::forget_missing_files();
    EXPECT_EQ(sim::missing_file_name(52), "");
  }
}

}  // namespace
