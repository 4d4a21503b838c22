// The stand-alone simulator stopped by broken input, package by package, as a
// user runs it: every stop names the file and the line it read last, on the
// console and in the list file, beside the package's own message; a file
// that cannot be opened says why.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/temp_folder.h"
#include "simulator/core/package_table.h"
#include "support/process_run.h"

namespace {

// One layer, one row, five columns between two constant heads, with a well,
// a river cell and recharge. Written by hand so that every line number below
// can be counted in the text.
const std::map<std::string, std::string> base_files = {
    {"m.nam",
     "LIST 7 m.lst\n"            // 1
     "BAS6 8 m.bas\n"            // 2
     "DIS 11 m.dis\n"            // 3
     "LPF 14 m.lpf\n"            // 4
     "OC 15 m.oc\n"              // 5
     "SMS 16 m.sms\n"            // 6
     "DATA(BINARY) 51 m.hds\n"   // 7
     "DATA(BINARY) 50 m.cbb\n"   // 8
     "CHD 19 m.chd\n"            // 9
     "WEL 20 m.wel\n"            // 10
     "RIV 21 m.riv\n"            // 11
     "RCH 22 m.rch\n"},          // 12
    {"m.bas", "# m: five cells in a row\nFREE\nCONSTANT 1\n-999.0\nCONSTANT 5.0\n"},
    {"m.dis", "1 1 5 1 4 2\n0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 10.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n"},
    {"m.lpf", "50 -1.0E30 0\n0\n0\n1.0\n0\n0\nCONSTANT 1.0\nCONSTANT 1.0\n"},
    {"m.oc", "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nSAVE HEAD\nSAVE BUDGET\n"},
    {"m.sms", "# solver\n1.0E-9 1.0E-11 100 500 0 0 2\nCG 2 0 0 1.0E-11\n"},
    {"m.chd", "2 0\n2 0\n1 1 1 10.0 10.0\n1 1 5 0.0 0.0\n"},
    {"m.wel", "1 50\n1 0\n1 1 3 -0.5\n"},
    {"m.riv", "1 50\n1 0\n1 1 2 5.0 1.0 4.0\n"},
    {"m.rch", "# recharge\n1 50\n1\nCONSTANT 0.001\n"},
};

const std::string base_name_file = base_files.at("m.nam");

struct run_output {
  int status = -1;
  std::string console;  // standard output alone
  std::string list_file;
};

run_output run_model(const temp_folder& folder) {
  const std::string command = "cd '" + folder.path().string() + "' && '" KVTXI_SIMULATOR_EXE
                              "' m < /dev/null 2> stderr.txt";
  const sim_test::process_result r = sim_test::run_command(command);
  return {r.status, r.out, folder.read(std::string(sim::LIST_FILE_NAME))};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int count_lines(const std::string& text, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines_of(text)) n += l == line ? 1 : 0;
  return n;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "no \"" << from << "\" in the fixture";
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string last_read(int line, const std::string& file, int unit) {
  return " LAST READ: LINE " + std::to_string(line) + " OF FILE \"" + file + "\" (UNIT " +
         std::to_string(unit) + ")";
}

TEST(StopLocation, TheFixtureRunsToItsEnd) {
  temp_folder folder;
  for (const auto& [name, content] : base_files) folder.write(name, content);
  const run_output r = run_model(folder);
  EXPECT_EQ(r.status, 0) << r.console << r.list_file;
  EXPECT_EQ(r.console.find("LAST READ"), std::string::npos);
}

TEST(StopLocation, EveryPackageStopNamesTheLineReadLast) {
  struct stop_case {
    const char* title;
    std::map<std::string, std::string> files;  // replaced or added files
    std::string location;                      // the line naming file and line
    std::vector<std::string> listed;           // the package's own texts in the list file
  };
  const std::vector<stop_case> cases = {
      // The widths are checked once the grid's last array has come in; the
      // stop names the line of the widths' own array that holds the width.
      {"DIS: a column width below zero",
       {{"m.dis", replaced(base_files.at("m.dis"), "CONSTANT 1.0\nCONSTANT 1.0\n",
                           "INTERNAL 1.0 (FREE) 0\n1 1 -10 1 1\nCONSTANT 1.0\n")}},
       " THE VALUE WAS READ AT LINE 4 OF FILE \"m.dis\" (UNIT 11)",
       {"DELR(3) IS", ": EVERY COLUMN AND ROW WIDTH MUST BE GREATER THAN 0"}},
      {"BAS: a boundary value that is no number",
       {{"m.bas", "# m\nFREE\nINTERNAL 1 (FREE) 0\n1 1 x 1 1\n-999.0\nCONSTANT 5.0\n"}},
       last_read(4, "m.bas", 8),
       {"ERROR CONVERTING \"x\" TO AN INTEGER"}},
      {"BAS: a starting head that is no number",
       {{"m.bas", "# m\nFREE\nCONSTANT 1\n-999.0\nINTERNAL 1.0 (FREE) 0\n5 5 5 five 5\n"}},
       last_read(6, "m.bas", 8),
       {"ERROR CONVERTING \"five\" TO A REAL NUMBER"}},
      // The five layer-code records are read before any is checked.
      {"LPF: a layer type above 5",
       {{"m.lpf", replaced(base_files.at("m.lpf"), "50 -1.0E30 0\n0\n", "50 -1.0E30 0\n9\n")}},
       last_read(6, "m.lpf", 14),
       {"IS AN INVALID LAYTYP VALUE FOR LAYER"}},
      {"BCF: IKVFLAG neither 0 nor 1",
       {{"m.nam", replaced(base_name_file, "LPF 14 m.lpf", "BCF6 14 m.bcf")},
        {"m.bcf", "# flow properties\n50 -1.0E30 0 1.0 1 0 5\n0\nCONSTANT 1.0\nCONSTANT 1.0\n"}},
       last_read(2, "m.bcf", 14),
       {"IKVFLAG=5 IS NOT VALID -- IT MUST BE 0 OR 1"}},
      {"WEL: a row outside the grid",
       {{"m.wel", "1 50\n1 0\n1 2 3 -0.5\n"}},
       last_read(3, "m.wel", 20),
       {" Row number in list is outside of the grid"}},
      {"RIV: a layer outside the grid",
       {{"m.riv", "1 50\n1 0\n2 1 2 5.0 1.0 4.0\n"}},
       last_read(3, "m.riv", 21),
       {" Layer number in list is outside of the grid"}},
      {"CHD: a column outside the grid, second entry",
       {{"m.chd", "2 0\n2 0\n1 1 1 10.0 10.0\n1 1 6 0.0 0.0\n"}},
       last_read(4, "m.chd", 19),
       {" Column number in list is outside of the grid"}},
      {"GHB: column 0",
       {{"m.nam", base_name_file + "GHB 23 m.ghb\n"}, {"m.ghb", "# heads\n1 50\n1 0\n1 1 0 5.0 1.0\n"}},
       last_read(4, "m.ghb", 23),
       {" Column number in list is outside of the grid"}},
      {"RCH: an option code of 4",
       {{"m.rch", "# recharge\n4 50\n1\nCONSTANT 0.001\n"}},
       last_read(2, "m.rch", 22),
       {"ILLEGAL RECHARGE OPTION CODE (NRCHOP =     4) -- SIMULATION ABORTING"}},
      {"OC: a header line outside the grammar",
       {{"m.oc", "HEAD SAVE UNIT 51\nHEAD LIST FORMAT 3\n"}},
       last_read(2, "m.oc", 15),
       {"ERROR READING OUTPUT CONTROL INPUT DATA:", " HEAD LIST FORMAT 3"}},
      {"OC: an empty file",
       {{"m.oc", ""}},
       " LAST READ: THE END OF FILE \"m.oc\" (UNIT 15), WHICH HOLDS NO LINE",
       {" END OF FILE ON UNIT 15 (FILE m.oc) WHILE READING A LINE"}},
      // Read after the first step's solution, list-directed.
      {"OC: a numeric-form flag that is no number",
       {{"m.oc", "0 0 51 0\n0 x 0 1\n"}},
       last_read(2, "m.oc", 15),
       {"ERROR CONVERTING \"x\" TO AN INTEGER", "UNIT 15 (FILE m.oc)"}},
      // The settings line is read, put back and read again: still line 2.
      {"SMS: a linear solution method of 7",
       {{"m.sms", "# solver\n1.0E-9 1.0E-11 100 500 0 0 7\nCG 2 0 0 1.0E-11\n"}},
       last_read(2, "m.sms", 16),
       {" Incorrect value for Linear solution method (LINMETH = 7) in SMS file \"m.sms\""}},
      {"name file: a unit above 199",
       {{"m.nam", base_name_file + "DATA 200 other.dat\n"}},
       last_read(13, "m.nam", sim::DRIVER_NAME_FILE_UNIT),
       {" CANNOT OPEN other.dat ON UNIT 200 BECAUSE UNIT NUMBER IS GREATER THAN 199"}},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    for (const auto& [name, content] : base_files) folder.write(name, content);
    for (const auto& [name, content] : c.files) folder.write(name, content);
    const run_output r = run_model(folder);
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_EQ(count_lines(r.console, c.location), 1) << r.console;
    EXPECT_EQ(count_lines(r.list_file, c.location), 1) << r.list_file;
    // The package's own texts come first; the location closes the report.
    const std::size_t at = r.list_file.find(c.location);
    for (const std::string& text : c.listed) {
      const std::size_t found = r.list_file.find(text);
      EXPECT_NE(found, std::string::npos) << text << "\n" << r.list_file;
      EXPECT_LT(found, at) << text;
    }
  }
}

// The name file's open failure carries the system's reason, on the console
// and in the list file alike.
TEST(StopLocation, AFileThatCannotBeOpenedSaysWhy) {
  struct open_case {
    const char* title;
    std::string wel_name;
    const char* reason;
    bool needs_permissions;  // root reads any file: the row says nothing then
  };
  const std::vector<open_case> cases = {
      {"missing", "gone.wel", "No such file or directory", false},
      {"a folder", "folder.wel", "Is a directory", false},
      {"not readable", "locked.wel", "Permission denied", true},
  };
  for (const open_case& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.needs_permissions && ::geteuid() == 0) continue;
    temp_folder folder;
    for (const auto& [name, content] : base_files) folder.write(name, content);
    folder.write("m.nam", replaced(base_name_file, "WEL 20 m.wel", "WEL 20 " + c.wel_name));
    if (c.wel_name == "folder.wel") std::filesystem::create_directory(folder.file("folder.wel"));
    if (c.wel_name == "locked.wel") {
      folder.write("locked.wel", base_files.at("m.wel"));
      ASSERT_EQ(::chmod(folder.file("locked.wel").c_str(), 0), 0);
    }
    const run_output r = run_model(folder);
    EXPECT_EQ(r.status, 1) << r.console;
    const std::vector<std::string> block = {
        " *** ERROR OPENING FILE \"" + c.wel_name + "\" ON UNIT    20",
        std::string("       REASON: ") + c.reason,
        "       SPECIFIED FILE STATUS: OLD",
    };
    for (const std::string* text : {&r.console, &r.list_file}) {
      const std::vector<std::string> lines = lines_of(*text);
      EXPECT_NE(std::search(lines.begin(), lines.end(), block.begin(), block.end()), lines.end()) << *text;
      EXPECT_EQ(count_lines(*text, last_read(10, "m.nam", sim::DRIVER_NAME_FILE_UNIT)), 1) << *text;
    }
  }
}

}  // namespace
