/*
 * Runs the basic-package reader on small models and checks what it leaves behind: the list file,
 * the error output and a text dump of the model state. Most tests pass input texts to run_with,
 * which completes the basic-package file and starts a run; others read the layered model from the
 * test data. The section helpers then cut the part of interest out of the list file, and
 * state_value looks up single names in the dump. Model state is shared between runs, so one test
 * reads several models in turn to show that none of it leaks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/basic_fixture.h"

namespace {

using namespace basic_fixture;
using sim_test::name_file_variant;

const std::string layered = KVTXI_TEST_DATA_DIR "/simulator/core/layered";
// The smallest name file used here that reads a whole model. Tests append a PVAL entry when they
// want the parameter value file read.
const std::string good_nam = "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\n";

// Runs a model from texts, so a caller gives only the headings and options of the basic-package
// file and the arrays are added here.
sim_test::basic_input_run run_with(const std::string& nam, const std::string& bas_text,
                                   const std::string& dis_text, const std::string& pval_text = "",
                                   name_file_variant variant = name_file_variant::loader) {
  // A file that reaches its option line goes on with the one-layer arrays.
  const std::vector<std::string> bas_lines = lines(bas_text);
  // A line that does not begin with # ends the headings and is the option line, and an empty line
  // counts as one. Text made only of headings stays without arrays, so that the reader runs into
  // the end of the file.
  const bool has_options = std::any_of(bas_lines.begin(), bas_lines.end(),
                                       [](const std::string& l) { return l.empty() || l[0] != '#'; });
  // m.pval is supplied in every run, but it is read only when the name file has an entry for it.
  return sim_test::run_basic_input_files(
      {{"m.nam", nam}, {"m.bas", has_options ? bas_text + bas_arrays : bas_text}, {"m.dis", dis_text},
       {"m.pval", pval_text}},
      "m.nam", variant);
}

// The list-file lines from the basic-package banner up to the discretization
// banner: headings, options and their messages.
std::vector<std::string> basic_section(const std::string& list_file) {
  // Collects lines only between the two banners and leaves both banners out, so the tests can
  // compare the result exactly. The first line left is the single blank that follows the
  // basic-package banner.
  const auto all = lines(list_file);
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : all) {
    if (line.rfind(" BAS -- BASIC PACKAGE", 0) == 0) {
      in = true;
      continue;
    }
    // Stops at the first discretization banner. If a run ends before that banner, the result
    // reaches to the end of the list file.
    if (line.rfind(" DIS -- ", 0) == 0) break;
    if (in) out.push_back(line);
  }
  // The discretization banner begins with a line of one blank.
  if (!out.empty() && out.back() == " ") out.pop_back();
  return out;
}

// Checks the opening lines of the list file in full, including padding blanks, since column
// positions are part of the format.
TEST(BasicInput, ListFileBeginsWithBannerOpeningBlocksAndBasicBanner) {
  const auto run = sim_test::run_basic_input(layered, "model.nam", name_file_variant::loader);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  const std::vector<std::string> expected = {
      std::string(34, ' ') + "ZEB-TRANSPORT ZEB-TRANSPORT ",
      "       FURTHER  DEVELOPMENTS BASED ON QUARLEN-ZEB",
      // 40 - (27 + 8) / 2 = 23 blanks
      std::string(23, ' ') + "VERSION ZEB-TRANSPORT VERSION 1.0.0",
      "",
      " LIST FILE: kvtxi_quarlen.lst",
      std::string(25, ' ') + "UNIT    7",
      "# after the list entry" + std::string(300 - 22, ' '),
      " ",
      " OPENING model.bas",
      " FILE TYPE:BAS6   UNIT    8   STATUS:OLD    ",
      " FORMAT:FORMATTED              ACCESS:SEQUENTIAL          ",
      " ",
      " OPENING model.dis",
      " FILE TYPE:DIS   UNIT   11   STATUS:OLD    ",
      " FORMAT:FORMATTED              ACCESS:SEQUENTIAL          ",
      " ",
      " OPENING model.pval",
      " FILE TYPE:PVAL   UNIT   12   STATUS:OLD    ",
      " FORMAT:FORMATTED              ACCESS:SEQUENTIAL          ",
      " ",
      // program name (14) + version text (40), no blank added between pieces
      " BAS -- BASIC PACKAGEZEB-TRANSPORT ZEB-TRANSPORT VERSION 1.0.0             "
      " INPUT READ FROM UNIT    8",
      " ",
      " # two-layer test model" + std::string(80 - 22, ' '),
      " # second heading" + std::string(80 - 16, ' '),
      " THE FREE FORMAT OPTION HAS BEEN SELECTED",
  };
  const auto all = lines(run.list_file);
  // Guards the index in the loop below. Only the beginning of the list file is compared; later
  // lines are free to differ.
  ASSERT_GE(all.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(all[i], expected[i]) << "line " << i + 1;
  // The list file's name is fixed; the name on the LIST line is not created.
  EXPECT_EQ(state_value(run.state, "LIST_UNIT"), "7");
  EXPECT_EQ(state_value(run.state, "BAS_UNIT"), "8");
  EXPECT_EQ(state_value(run.state, "FREE_FORMAT_FLAG"), "1");
}

// Each case gives the start of a basic-package file, the exact lines it must add to the list file
// and the flags it must set. Flags are compared as text, as the dump prints them.
TEST(BasicInput, OptionsAndHeadings) {
  struct option_case {
    const char* title;
    std::string bas_text;
    std::vector<std::string> section;
    std::vector<std::pair<const char*, const char*>> flags;
  };
  // The first two heading lines are echoed at a fixed width of 80: "# first" has 7 characters, so
  // 73 blanks follow.
  const std::string h1 = "# first" + std::string(80 - 7, ' ');
  const std::string h2 = "# second" + std::string(80 - 8, ' ');
  // Words are matched in either case, a comma separates them like a blank, and an unknown word is
  // passed over. Echo lines for XSECTION and CHTOCH come in a fixed order, not in the order typed,
  // and CONVERGE, RICHARDS and PRINTFV set their flags without a line. A third # line is echoed
  // without padding, its trailing blanks dropped.
  const std::vector<option_case> cases = {
      {"no headings, empty option line", "\n", {" "}, {{"FREE_FORMAT_FLAG", "0"}, {"PRINTTIME_FLAG", "0"}}},
      {"lower-case options", "free printtime\n",
       {" ", " THE FREE FORMAT OPTION HAS BEEN SELECTED", " THE PRINTTIME OPTION HAS BEEN SELECTED"},
       {{"FREE_FORMAT_FLAG", "1"}, {"PRINTTIME_FLAG", "1"}}},
      {"a word given twice acts twice", "FREE FREE\n",
       {" ", " THE FREE FORMAT OPTION HAS BEEN SELECTED", " THE FREE FORMAT OPTION HAS BEEN SELECTED"},
       {{"FREE_FORMAT_FLAG", "1"}}},
      {"silent flags and their echo order", "chtoch, XSECTION converge richards printfv unknown\n",
       {" ", " CROSS SECTION OPTION IS SPECIFIED", " CALCULATE FLOW BETWEEN ADJACENT CONSTANT-HEAD CELLS"},
       {{"XSECTION_FLAG", "1"}, {"CHTOCH_FLAG", "1"}, {"CONVERGE_FLAG", "1"}, {"RICHARDS_FLAG", "1"},
        {"PRINTFV_FLAG", "1"}, {"FREE_FORMAT_FLAG", "0"}}},
      {"two heading lines", "# first\n# second\nFREE\n",
       {" ", " " + h1, " " + h2, " THE FREE FORMAT OPTION HAS BEEN SELECTED"}, {{"FREE_FORMAT_FLAG", "1"}}},
      {"three heading lines: the third is a skipped comment", "# first\n# second\n# third   \nFREE\n",
       {" ", " " + h1, " " + h2, " # third", " THE FREE FORMAT OPTION HAS BEEN SELECTED"},
       {{"FREE_FORMAT_FLAG", "1"}}},
      {"one heading line, then the options", "# first\nprinttime\n",
       {" ", " " + h1, " THE PRINTTIME OPTION HAS BEEN SELECTED"}, {{"PRINTTIME_FLAG", "1"}}},
  };
  for (const option_case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto run = run_with(good_nam, c.bas_text, dis_one_cell);
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    EXPECT_EQ(basic_section(run.list_file), c.section);
    for (const auto& [name, value] : c.flags) EXPECT_EQ(state_value(run.state, name), value) << name;
  }
}

// Reads the same one-node grid by two routes: the UNSTRUCTURED option with a DIS entry, and a DISU
// entry without the option. Both must set the flag.
TEST(BasicInput, UnstructuredGridsAreReadByOptionOrByEntry) {
  const std::string disu_one_node =
      "1 1 1 0 1\n0\nCONSTANT 1\nCONSTANT 1.0\nCONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 1.0\n"
      "CONSTANT 1.0\n1.0 1 1.0 SS\n";
  const auto by_option = run_with(good_nam, "FREE UNSTRUCTURED\n", disu_one_node);
  ASSERT_FALSE(by_option.stopped) << by_option.stop_text << by_option.list_file;
  const auto section = basic_section(by_option.list_file);
  // back() on an empty vector is undefined, so the test ends here if the banner was not found.
  ASSERT_GE(section.size(), 1u);
  EXPECT_EQ(section.back(), " THE UNSTRUCTURED GRID OPTION HAS BEEN SELECTED");
  EXPECT_EQ(state_value(by_option.state, "UNSTRUCTURED_FLAG"), "1");

  const auto by_entry = run_with("LIST 7 m.lst\nBAS6 8 m.bas\nDISU 11 m.dis\n", "FREE\n", disu_one_node);
  ASSERT_FALSE(by_entry.stopped) << by_entry.stop_text;
  EXPECT_EQ(state_value(by_entry.state, "UNSTRUCTURED_FLAG"), "1");
  // A DISU entry keeps its unit in row 25 of the package table, while a DIS entry uses row 24.
  EXPECT_EQ(package_unit(by_entry.state, 25), 11);
}

TEST(BasicInput, MissingOptionLineAndMissingDiscretizationStopNamingTheFile) {
  // The text is a heading only, so run_with adds no arrays and the reader reaches the end of the
  // file while still looking for the option line.
  const auto no_options = run_with(good_nam, "# only a heading\n", dis_one_cell);
  ASSERT_TRUE(no_options.stopped);
  EXPECT_NE(no_options.list_file.find("END OF FILE ON UNIT 8 (FILE m.bas)"), std::string::npos)
      << no_options.list_file;

  // The grid file is supplied but has no entry in the name file, and it is the entry that counts.
  const auto no_dis = run_with("LIST 7 m.lst\nBAS6 8 m.bas\n", "FREE\n", dis_one_cell);
  ASSERT_TRUE(no_dis.stopped);
  EXPECT_TRUE(has_line(no_dis.list_file, "  DIS file must be specified for QUARLEN to run"));
  EXPECT_NE(no_dis.error_output.find("see the list file \"kvtxi_quarlen.lst\""), std::string::npos)
      << no_dis.error_output;
}

// Uses the driver variant, whose run goes on to set up the arrays per node and per layer. The
// model has 8 nodes in 2 layers, hence eight values in some lines and two in others.
TEST(BasicInput, NodeArraysAfterTheDiscretization) {
  const auto run = sim_test::run_basic_input(layered, "model.nam", name_file_variant::driver);
  ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
  EXPECT_EQ(state_value(run.state, "CELL_SATURATION"), "1 1 1 1 1 1 1 1");
  EXPECT_EQ(state_value(run.state, "CELL_SATURATION_OLD"), "1 1 1 1 1 1 1 1");
  EXPECT_EQ(state_value(run.state, "LAYER_TRANSMISSIVITY_VARIES"), "-1 -1");
  EXPECT_EQ(state_value(run.state, "LAYER_STORAGE_VARIES"), "-1 -1");
  EXPECT_EQ(state_value(run.state, "HNEW"), "0 0 0 0 0 0 0 0");
  EXPECT_EQ(state_value(run.state, "TOTIM"), "0");
  // A reference is dumped with an arrow instead of an equals sign, so state_value cannot find it
  // and the whole line is matched.
  EXPECT_TRUE(has_line(run.state, "DRAWDOWN_REFERENCE -> STRT"));
  EXPECT_EQ(state_value(run.state, "BUDGET_TERM_COUNT"), "1");
  // The driver's name file is on unit 99 and closed at its end.
  EXPECT_EQ(package_unit(run.state, 24), 11);
}

// Reads the layered model, then a model that stops and one that succeeds, then the layered model
// again. Anything the middle runs left in the shared state would make the last run differ from the
// first.
TEST(BasicInput, ModelsReadInTurnGiveTheStateOfAFreshRead) {
  const auto first = sim_test::run_basic_input(layered, "model.nam", name_file_variant::loader);
  ASSERT_FALSE(first.stopped) << first.stop_text;
  // A different model in between, one that stops half-way, and one that reads.
  const auto stopped = run_with(good_nam, "FREE\n", "2 3 4 1\n0 0\nCONSTANT 1.0\nCONSTANT 1.0\n"
                                                    "CONSTANT 1.0\nCONSTANT 0.0\nCONSTANT -1.0\n1.0 0 1.0 SS\n");
  // The run has to stop for the test to mean anything: it stands for a read abandoned with part of
  // the state already filled.
  ASSERT_TRUE(stopped.stopped);
  const auto other = run_with(good_nam + "PVAL 12 m.pval\n", "PRINTTIME\n", dis_one_cell, "1\nzz 3.0\n");
  ASSERT_FALSE(other.stopped) << other.stop_text;
  // Confirms that this model really left a parameter of its own, zz, which the next read has to
  // replace.
  EXPECT_EQ(state_value(other.state, "NPVAL"), "1");
  const auto again = sim_test::run_basic_input(layered, "model.nam", name_file_variant::loader);
  // Compares the complete dump and list file, so a leftover in any dumped record is caught without
  // naming it.
  EXPECT_EQ(again.state, first.state);
  EXPECT_EQ(again.list_file, first.list_file);
}

// ---- parameter value file --------------------------------------------------

// One blank and 77 hyphens.
std::string rule_line() {
  std::string line(78, '-');
  line[0] = ' ';
  return line;
}

// Returns everything from the heading to the end of the list file, or empty text when the heading
// is absent because no parameter file was read.
std::string pval_section(const std::string& list_file) {
  const std::size_t at = list_file.find(" PARAMETER VALUE INPUT FILE");
  return at == std::string::npos ? std::string() : list_file.substr(at);
}

// Without a PVAL entry both counts stay zero and the list file does not mention the parameter file
// at all.
TEST(ParameterValueFile, AbsentFileGivesNoValues) {
  const auto run = run_with(good_nam, "FREE\n", dis_one_cell);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  EXPECT_EQ(state_value(run.state, "NPVAL"), "0");
  EXPECT_EQ(state_value(run.state, "PARAMETER_COUNT"), "0");
  EXPECT_EQ(run.list_file.find("PARAMETER VALUE INPUT FILE"), std::string::npos);
}

TEST(ParameterValueFile, TableEchoAndFooter) {
  const auto run = sim_test::run_basic_input(layered, "model.nam", name_file_variant::loader);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  const std::vector<std::string> expected = {
      " PARAMETER VALUE INPUT FILE,  INPUT READ FROM UNIT   12",
      " ",
      " NUMBER OF PARAMETER VALUES TO BE READ FROM PARAMETER VALUE FILE:    2",
      "",
      " INFORMATION ON PARAMETERS LISTED IN PARAMETER FILE",
      "               VALUE IN",
      "    NAME     PARAMETER FILE",
      " ----------  --------------",
      // name in 10 columns, 2 blanks, G12.5: F8.4 and 4 blanks
      " kx            1.5000    ",
      " VK_2         0.25000    ",
      rule_line(),
      " FOR THE PARAMETERS LISTED IN THE TABLE ABOVE, PARAMETER VALUES IN INDIVIDUAL",
      " PACKAGE INPUT FILES ARE REPLACED BY THE VALUES FROM THE PARAMETER INPUT FILE."};
  // The section runs to the end of the file, so this also checks that nothing is written after the
  // footer.
  EXPECT_EQ(lines(pval_section(run.list_file)), expected);
  EXPECT_EQ(state_value(run.state, "NPVAL"), "2");
  // Names keep the case they were typed in and are padded to 10 characters; the second field, 4
  // characters wide, is still blank after this file is read.
  EXPECT_EQ(state_value(run.state, "PARAMETER 1"), "\"kx        \" \"    \" 1.5");
  EXPECT_EQ(state_value(run.state, "PARAMETER 2"), "\"VK_2      \" \"    \" 0.25");
}

// Covers the limits on the count, repeated names and entries that cannot be read. Each case states
// whether the run stops and which lines must appear.
TEST(ParameterValueFile, CountsDuplicatesAndBadValues) {
  struct pval_case {
    const char* title;
    std::string text;
    bool stops;
    std::vector<std::string> expected_lines;  // consecutive
  };
  // Builds the largest file that is accepted: entries p1 to p5000, each with its number plus one
  // half as value, so the last echoed line shows p5000 with 5000.5.
  std::string five_thousand = "5000\n";
  for (int i = 1; i <= 5000; ++i) {
    const std::string number = std::to_string(i);
    five_thousand.append("p").append(number).append(" ").append(number).append(".5\n");
  }
  // 5000 is still accepted, while 5001 stops on the count alone, before an entry is needed. Names
  // are compared without regard to case, and each earlier match gives its own message: KX matches
  // kx once, Kx matches both kx and KX, so three messages appear. The stop comes only after the
  // table and footer, so all duplicates are listed in one run. A missing entry gives the same
  // error as an unreadable number.
  const std::vector<pval_case> cases = {
      {"NPVAL 0", "0\n", true,
       {" NUMBER OF PARAMETER VALUES TO BE READ FROM PARAMETER VALUE FILE:    0",
        " NPVAL IN PARAMETER INPUT FILE MUST BE > 0 -- STOP EXECUTION"}},
      {"NPVAL 5000", five_thousand, false, {" p5000" + std::string(9, ' ') + "5000.5    "}},
      {"NPVAL 5001", "5001\n", true,
       {"  PARAMETER FILE CONTAINS 5001  VALUES, BUT THE MAXIMUM NUMBER OF PARAMETERS IS 5000"}},
      {"one name in three cases", "3\nkx 1.0\nKX 2.0\nKx 3.0\n", true,
       {" KX            2.0000    ", " PARAMETER \"KX        \" IS LISTED MORE THAN ONCE IN PARAMETER FILE",
        " -- STOP EXECUTION", " Kx            3.0000    ",
        " PARAMETER \"Kx        \" IS LISTED MORE THAN ONCE IN PARAMETER FILE", " -- STOP EXECUTION",
        " PARAMETER \"Kx        \" IS LISTED MORE THAN ONCE IN PARAMETER FILE", " -- STOP EXECUTION",
        rule_line(),
        " FOR THE PARAMETERS LISTED IN THE TABLE ABOVE, PARAMETER VALUES IN INDIVIDUAL",
        " PACKAGE INPUT FILES ARE REPLACED BY THE VALUES FROM THE PARAMETER INPUT FILE.", "",
        " ERROR FOUND IN PARAMETER INPUT FILE.  SEARCH ABOVE", " FOR \"STOP EXECUTION\""}},
      {"a value that is not a number", "1\nkx one\n", true,
       {" ", " ERROR ENCOUNTERED IN READING PARAMETER INPUT FILE", " -- STOP EXECUTION"}},
      {"fewer entries than NPVAL", "2\nkx 1.0\n", true,
       {" ERROR ENCOUNTERED IN READING PARAMETER INPUT FILE"}},
      {"a blank name", "1\n'' 1.0\n", true,
       {" BLANK PARAMETER NAME IN LINE    1 OF THE PARAMETER VALUE FILE"}},
  };
  for (const pval_case& c : cases) {
    SCOPED_TRACE(c.title);
    const auto run = run_with(good_nam + "PVAL 12 m.pval\n", "FREE\n", dis_one_cell, c.text);
    EXPECT_EQ(run.stopped, c.stops) << run.stop_text;
    const auto all = lines(pval_section(run.list_file));
    // Looks for the expected lines as one unbroken run anywhere in the section, so their order
    // matters but the lines around them do not. The text shown on failure is cut to 3000
    // characters because the case with 5000 entries would flood the output.
    EXPECT_NE(std::search(all.begin(), all.end(), c.expected_lines.begin(), c.expected_lines.end()),
              all.end())
        << pval_section(run.list_file).substr(0, 3000);
  }
}

}  // namespace
