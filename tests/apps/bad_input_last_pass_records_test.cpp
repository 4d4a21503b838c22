// The real program on edited copies of the bundled examples: sound file
// endings that must not be warned of as unread input, the warning's words
// where lines are left unread, array values out of range named at the line
// that holds them, and lines of blanks and tabs taken as blank.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using namespace sim_test;

const std::string unread = "WARNING: NO INPUT WAS TAKEN FROM LINE ";
const std::string unread_reason =
    ": NO READER OF THIS RUN TOOK THIS LINE OR THE LINES AFTER IT, SO THE REST OF THE FILE WAS IGNORED";

// A bundled example file as it is.
std::string example_text(const std::string& example, const std::string& file) {
  return read_whole_file(std::filesystem::path(KVTXI_SOURCE_DIR) / "examples" / example / file);
}

// The whole file replaced by its text with `ending` after it.
file_edit ending(const std::string& file, const std::string& text_after, const std::string& example = "simulator") {
  return {file, "", example_text(example, file) + text_after};
}

// The whole file with every line end made CR LF.
file_edit crlf(const std::string& file, const std::string& example = "simulator") {
  std::string text;
  for (const char c : example_text(example, file)) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return {file, "", text};
}

// A run that ends normally with no warning of unread input.
void expect_quiet_run(const variant_run& run) {
  expect_clean_run(run);
  EXPECT_EQ(run.console.find(unread), std::string::npos) << run.console;
  EXPECT_EQ(run.list_file.find(unread), std::string::npos);
}

struct ending_case {
  std::string title;
  std::vector<file_edit> edits;
};

// Files of each kind with the endings editors and users give them.
TEST(LastPassSoundEndings, CommonEndingsOfEveryFileKindAreNotWarnedOf) {
  const std::string barrier = "0 0 1\n1 6 5 6 6 0.5\n";
  std::vector<ending_case> cases = {
      {"a DOS end-of-file mark alone on the last line of the basic file", {ending("example.bas", "\x1a")}},
      {"a DOS end-of-file mark after CR LF line ends", {crlf("example.chd"), ending("example.wel", "\x1a\r\n")}},
      {"a DOS end-of-file mark at the end of the last line",
       {{"example.rch", "", [] {
           std::string text = example_text("simulator", "example.rch");
           text.back() = '\x1a';  // in place of the last line end
           return text;
         }()}}},
      {"the name file ending with a DOS end-of-file mark", {ending("example.nam", "\x1a")}},
      {"output control ending with a DOS end-of-file mark", {ending("example.oc", "\x1a")}},
      {"trailing blank lines and lines of blanks and tabs", {ending("example.lpf", "\n   \n\t\n \t \n\n")}},
      {"trailing comment lines", {ending("example.riv", "# the end\n#\n")}},
      {"every file with CR LF line ends",
       {crlf("example.nam"), crlf("example.bas"), crlf("example.dis"), crlf("example.lpf"), crlf("example.oc"),
        crlf("example.sms"), crlf("example.wel"), crlf("example.riv"), crlf("example.rch")}},
  };
  // HFB files without parameters mostly end with the count of parameters to
  // activate, 0, which nothing reads.
  for (const auto& [title, tail] : std::vector<std::pair<std::string, std::string>>{
           {"a barrier file ending with its activation count 0", "0\n"},
           {"the count 0 with a note after it, then a comment and blank lines", "0   parameters to activate\n# end\n\n"},
           {"the count 0 on a CR LF line, then a DOS end-of-file mark", "0\r\n\x1a"},
       }) {
    cases.push_back({title, with_simulator_package("HFB6 24", "example.hfb", barrier + tail)});
  }
  for (const ending_case& c : cases) {
    SCOPED_TRACE(c.title);
    const temp_folder folder;
    expect_quiet_run(run_example_variant(folder, "simulator", "example", c.edits));
  }
  // The stream and lake examples' files, each with a DOS mark and a line of
  // a tab after their last line.
  for (const auto& [example, name, file] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"simulator_stream", "stream", "stream.sfr"},
           {"simulator_lake", "lake", "lake.lak"},
           {"simulator_subsidence", "subsidence", "subsidence.sub"},
           {"simulator_subsidence", "subsidence", "subsidence.tvm"},
       }) {
    SCOPED_TRACE(file);
    const temp_folder folder;
    expect_quiet_run(run_example_variant(folder, example, name, {ending(file, "\t\n\x1a", example)}));
  }
}

// Lines left unread are still warned of, in words that claim no cause: LPF
// reads no storage array when every period is steady, and an HFB count that
// is not 0 without parameters is no sound ending.
TEST(LastPassSoundEndings, LinesLeftUnreadAreWarnedOfWithoutACause) {
  struct warned_case {
    std::string title;
    std::vector<file_edit> edits;
    std::string warning;
  };
  const std::vector<warned_case> cases = {
      {"the storage array of LPF once every period is steady",
       {{"example.dis", "3650 5 1.2 TR", "3650 5 1.2 SS"}},
       "9 OF FILE \"../simulator/example.lpf\" (UNIT 14) ON (\"CONSTANT 0.0001\")" + unread_reason},
      {"an activation count of 1 in a barrier file without parameters",
       with_simulator_package("HFB6 24", "example.hfb", "0 0 1\n1 6 5 6 6 0.5\n1\n"),
       "3 OF FILE \"../simulator/example.hfb\" (UNIT 24) ON (\"1\")" + unread_reason},
      {"a row after the count 0",
       with_simulator_package("HFB6 24", "example.hfb", "0 0 1\n1 6 5 6 6 0.5\n0\n1 7 5 7 6 0.5\n"),
       "4 OF FILE \"../simulator/example.hfb\" (UNIT 24) ON (\"1 7 5 7 6 0.5\")" + unread_reason},
      {"a DOS end-of-file mark inside a file is a byte of its line",
       {ending("example.chd", "\x1a\n1 1 1 100 100\n")},
       "24 OF FILE \"../simulator/example.chd\" (UNIT 19) ON (\"\x1a\")" + unread_reason},
  };
  for (const warned_case& c : cases) {
    SCOPED_TRACE(c.title);
    const temp_folder folder;
    const variant_run run = run_example_variant(folder, "simulator", "example", c.edits);
    expect_clean_run(run);
    EXPECT_NE(run.console.find(unread + c.warning), std::string::npos) << run.console;
    EXPECT_NE(run.list_file.find(unread + c.warning), std::string::npos);
  }
}

// A 20 x 30 layer array, INTERNAL and free-form, one row a line: `value`
// everywhere but `odd` at (row, column).
std::string layer(const std::string& head, const std::string& value, int row, int column, const std::string& odd,
                  int rows = 20, int columns = 30) {
  std::string text = head + "\n";
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= columns; ++j) text += (i == row && j == column ? odd : value) + (j < columns ? " " : "\n");
  return text;
}

std::string read_at(int line, const std::string& file) {
  return "THE VALUE WAS READ AT LINE " + std::to_string(line) + " OF FILE \"" + file + "\"";
}

// A value out of range inside an array is named at the line that holds it:
// in the package file, in an OPEN/CLOSE or EXTERNAL file; a CONSTANT at its
// control record. The lines are counted by hand from the edits.
TEST(LastPassArrayLines, ARangeStopNamesTheLineThatHoldsTheValue) {
  const std::string lpf = "../simulator/example.lpf";
  const std::string hk_stop = "LPF INPUT: HK OF NODE 275 (LAYER 1, ROW 10, COLUMN 5) IS -5.00000; IT MUST BE 0 OR MORE";
  // Each row on two lines of 15 values: row i on lines 6 + 2i and 7 + 2i.
  std::string two_rows = "INTERNAL 1.0 (FREE) 0\n";
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 30; ++j) two_rows += std::string(i == 10 && j == 25 ? "-5" : "10") + (j == 15 || j == 30 ? "\n" : " ");
  const std::vector<variant_case> cases = {
      // The case: HK's control record on line 7, row 10 on line 17.
      {"HK -5 at row 10 of an INTERNAL array", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", layer("INTERNAL 1.0 (FREE) 0", "10", 10, 5, "-5")}}, lpf,
       {hk_stop, read_at(17, lpf)}},
      {"HK -5 at row 1", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", layer("INTERNAL 1.0 (FREE) 0", "10", 1, 5, "-5")}}, lpf,
       {"HK OF NODE 5 (LAYER 1, ROW 1, COLUMN 5) IS -5.00000", read_at(8, lpf)}},
      {"HK -5 at the last value", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", layer("INTERNAL 1.0 (FREE) 0", "10", 20, 30, "-5")}}, lpf,
       {"HK OF NODE 600 (LAYER 1, ROW 20, COLUMN 30) IS -5.00000", read_at(27, lpf)}},
      {"each row on two lines: column 25 of row 10 on the second line of that row", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", two_rows}}, lpf,
       {"HK OF NODE 295 (LAYER 1, ROW 10, COLUMN 25) IS -5.00000", read_at(27, lpf)}},
      {"a row format of 10 values a line", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", [] {
           std::string text = "INTERNAL 1.0 (10F5.0) 0\n";
           for (int i = 1; i <= 20; ++i)
             for (int j = 1; j <= 30; ++j) {
               const std::string v = i == 10 && j == 15 ? "-5" : "10";
               text += std::string(5 - v.size(), ' ') + v + (j % 10 == 0 ? "\n" : "");
             }
           return text;
         }()}},
       lpf, {"HK OF NODE 285 (LAYER 1, ROW 10, COLUMN 15) IS -5.00000", read_at(36, lpf)}},
      {"an OPEN/CLOSE file", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", "OPEN/CLOSE ../simulator/hk.txt 1.0 (FREE) 0\n"},
        {"hk.txt", "", layer("", "10", 10, 5, "-5").substr(1)}},
       "../simulator/hk.txt", {hk_stop, read_at(10, "../simulator/hk.txt")}},
      {"an EXTERNAL file", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", "EXTERNAL 60 1.0 (FREE) 0\n"},
        {"example.nam", "PATH 23", "DATA 60 ../simulator/hk.txt\nPATH 23"},
        {"hk.txt", "", layer("", "10", 10, 5, "-5").substr(1)}},
       "../simulator/hk.txt", {hk_stop, read_at(10, "../simulator/hk.txt")}},
      {"a CONSTANT array: its control record", "simulator", "example",
       {{"example.lpf", "CONSTANT 10\n", "CONSTANT -5\n"}}, lpf, {"HK OF NODE 1", "LINE 7 OF FILE \"" + lpf + "\""}},
      {"BCF hydraulic conductivity, row 10", "simulator", "example",
       {{"example.nam", "LPF 14 ../simulator/example.lpf", "BCF6 14 ../simulator/example.bcf"},
        {"example.bcf", "",
         "50 -1.0E30 0 1.0 1 0 0\n0\nCONSTANT 1.0\nCONSTANT 0.0001\n" +
             layer("INTERNAL 1.0 (FREE) 0", "500", 10, 5, "-5")}},
       "../simulator/example.bcf",
       {"BCF INPUT: TRAN OF NODE 275 (LAYER 1, ROW 10, COLUMN 5) IS -5.00000",
        read_at(15, "../simulator/example.bcf")}},
      {"a layer bottom above its top at row 10", "simulator", "example",
       {{"example.dis", "CONSTANT 0\n1 1 1 SS", layer("INTERNAL 1.0 (FREE) 0", "0", 10, 5, "60") + "1 1 1 SS"}},
       "../simulator/example.dis",
       {"DIS INPUT: THICKNESS (TOP - BOT) OF NODE 275 (LAYER 1, ROW 10, COLUMN 5) IS -10",
        read_at(21, "../simulator/example.dis")}},
      {"a layer top below its bottom at row 10: the bottom's line, and the top's", "simulator", "example",
       {{"example.dis", "CONSTANT 50\n", layer("INTERNAL 1.0 (FREE) 0", "50", 10, 5, "-5")}},
       "../simulator/example.dis",
       {"THICKNESS (TOP - BOT) OF NODE 275 (LAYER 1, ROW 10, COLUMN 5) IS -5",
        "(THE TOP WAS READ AT LINE 20 OF FILE \"../simulator/example.dis\" (UNIT 11))",
        read_at(31, "../simulator/example.dis")}},
      {"a starting head at the bottom of a THICKSTRT layer, row 10", "simulator", "example",
       {{"example.lpf", "50 -1.0E30 0\n0\n", "50 -1.0E30 0 THICKSTRT\n-1\n"},
        {"example.bas", "CONSTANT 100\n", layer("INTERNAL 1.0 (FREE) 0", "100", 10, 5, "0")}},
       "../simulator/example.bas",
       {"THE STARTING HEAD 0.00000 OF NODE 275 (LAYER 1, ROW 10, COLUMN 5) IS NOT ABOVE ITS BOTTOM",
        read_at(16, "../simulator/example.bas")}},
      // Arrays read per stress period, checked where the column takes part.
      {"EVT maximum rate, row 10", "simulator", "example",
       with_simulator_package("EVT 24", "example.evt",
                              "1 0\n0 0 0\nCONSTANT 100.0\n" + layer("INTERNAL 1.0 (FREE) 0", "0.001", 10, 5, "-1") +
                                  "CONSTANT 5.0\n-1 -1 -1\n"),
       "../simulator/example.evt",
       {"EVT INPUT: EVTR OF ENTRY 275 AT NODE 275 (LAYER 1, ROW 10, COLUMN 5) IS -1.00000",
        read_at(14, "../simulator/example.evt")}},
      {"EVT extinction depth, row 7", "simulator", "example",
       with_simulator_package("EVT 24", "example.evt",
                              "1 0\n0 0 0\nCONSTANT 100.0\nCONSTANT 0.001\n" +
                                  layer("INTERNAL 1.0 (FREE) 0", "5.0", 7, 3, "-5") + "-1 -1 -1\n"),
       "../simulator/example.evt",
       {"EVT INPUT: EXDP OF ENTRY 183 AT NODE 183 (LAYER 1, ROW 7, COLUMN 3) IS -5.00000",
        read_at(12, "../simulator/example.evt")}},
      {"RCH rate that overflows times the area, row 10", "simulator", "example",
       {{"example.rch", "CONSTANT 0.00050000000000000001\n",
         layer("INTERNAL 1.0 (FREE) 0", "0.0005", 10, 5, "3e38")}},
       "../simulator/example.rch",
       {"RCH INPUT: RECH OF ENTRY 275 AT NODE 275 (LAYER 1, ROW 10, COLUMN 5) IS 0.300000E+39",
        read_at(13, "../simulator/example.rch")}},
      // Seven values a line: column 11 on the second line of the array.
      {"LAK bed leakance, column 11 of a line of seven", "simulator_lake", "lake",
       {{"lake.lak", "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.1 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0\n",
         "0.0 0.0 0.0 0.0 0.0 0.0 0.0\n0.0 0.0 0.0 -0.1 0.0 0.0 0.0\n0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"}},
       "../simulator_lake/lake.lak",
       {"LAK INPUT:", "(LAYER 1, ROW 1, COLUMN 11) AT AN INTERFACE OF LAKE 1",
        read_at(11, "../simulator_lake/lake.lak")}},
      {"SUB elastic storage, row 10 of 15", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 5.0E-5\n", layer("INTERNAL 1.0 (FREE) 0", "5.0E-5", 10, 3, "-1", 15, 15)}},
       "../simulator_subsidence/subsidence.sub",
       {"SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 138 (LAYER 1, ROW 10, COLUMN 3) IS -1.00000",
        read_at(17, "../simulator_subsidence/subsidence.sub")}},
  };
  expect_each_stops_cleanly(cases);
}

// An unstructured grid of four nodes in a row: the area of node 3, and the
// lengths and areas of its connections, each on its own line of its array.
TEST(LastPassArrayLines, UnstructuredGridValuesAreNamedAtTheirLines) {
  const auto four_nodes = [](const std::string& area, const std::string& lengths, const std::string& fahl) {
    return std::vector<file_edit>{
        {"m.nam", "",
         "LIST 7 m.lst\nBAS6 8 ../simulator/m.bas\nDISU 11 ../simulator/m.disu\nLPF 14 ../simulator/m.lpf\n"
         "OC 15 ../simulator/m.oc\nSMS 16 ../simulator/example.sms\nDATA(BINARY) 51 m.hds\n"},
        {"m.bas", "", "FREE\nCONSTANT 1\n-999.0\nCONSTANT 8\n"},
        {"m.disu", "",
         "4 1 10 0 1 4 2 0\n0\nCONSTANT 4\nCONSTANT 10.0\nCONSTANT 0.0\n"  // 1-5
         "INTERNAL 1.0 (FREE) 0\n100\n100\n" + area + "\n100\n"             // 6-10
         "INTERNAL 1 (FREE) 0\n2 3 3 2\n"                                   // 11-12
         "INTERNAL 1 (FREE) 0\n1 2\n2 1 3\n3 2 4\n4 3\n"                    // 13-17
         "INTERNAL 1.0 (FREE) 0\n0 5\n0 5 5\n" + lengths + "\n0 5\n"        // 18-22
         "INTERNAL 1.0 (FREE) 0\n0 100\n0 100 100\n" + fahl + "\n0 100\n"   // 23-27
         "1.0 1 1.0 SS\n"},
        {"m.lpf", "", "0 -1.0E30 0 0\n0\n0\n1.0\n0\n0\nCONSTANT 1\nCONSTANT 1\n"},
        {"m.oc", "", "HEAD SAVE UNIT 51\nPERIOD 1 STEP 1\nSAVE HEAD\n"}};
  };
  const std::string disu = "../simulator/m.disu";
  const std::vector<variant_case> cases = {
      {"the area of node 3", "simulator", "m", four_nodes("-100", "0 5 5", "0 100 100"), disu,
       {"DISU INPUT: AREA OF NODE 3 IS -100.000", read_at(9, disu)}},
      {"the length from node 3 toward node 4 (node 3's row)", "simulator", "m",
       four_nodes("100", "0 5 -5", "0 100 100"), disu,
       {"CL12 OF THE CONNECTION OF NODE 3 AND NODE 4 (ON THE SIDE OF NODE 3) IS -5", read_at(21, disu)}},
      {"the length from node 3 toward node 2 (node 3's row)", "simulator", "m",
       four_nodes("100", "0 -5 5", "0 100 100"), disu,
       {"CL12 OF THE CONNECTION OF NODE 2 AND NODE 3 (ON THE SIDE OF NODE 3) IS -5", read_at(21, disu)}},
      {"the area of the face of nodes 3 and 4", "simulator", "m", four_nodes("100", "0 5 5", "0 100 -100"), disu,
       {"FAHL OF THE CONNECTION OF NODE 3 AND NODE 4 IS -100", read_at(26, disu)}},
  };
  expect_each_stops_cleanly(cases);
}

// A line of a tab alone, or of blanks and tabs, is blank in the name file
// and in output control, as a blank line is.
TEST(LastPassBlankLines, LinesOfTabsAreBlankInTheNameFileAndOutputControl) {
  const std::vector<ending_case> cases = {
      {"a tab alone in the name file", {{"example.nam", "BAS6 8", "\t\nBAS6 8"}}},
      {"blanks and tabs in the name file", {{"example.nam", "BAS6 8", " \t \t\nBAS6 8"}}},
      {"a tab alone in output control", {{"example.oc", "PERIOD 2 STEP 1\n", "\t\nPERIOD 2 STEP 1\n"}}},
      {"blanks and tabs closing output control", {ending("example.oc", "  \t\n\t\t\n")}},
  };
  for (const ending_case& c : cases) {
    SCOPED_TRACE(c.title);
    const temp_folder folder;
    expect_quiet_run(run_example_variant(folder, "simulator", "example", c.edits));
  }
}

}  // namespace
