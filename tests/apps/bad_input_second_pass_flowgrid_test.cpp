// The grid and flow-property inputs with one bad value each, run through the
// real simulator as a user would, by the questions that decide whether a
// value is used: this cell (active, or inactive but able to wet), this layer
// type, this option, this connection. Where the value is used the run stops
// naming the file, the line, the variable and the cell; where it is not, the
// run ends normally. A vertical conductivity not above 0 closes its
// connection, whatever its sign: the heads equal those of a 0.
//
// Most variants turn the layered example into two layers (layer 1 from 50
// down to 0, layer 2 down to -50) with a flow file of their own; the cell in
// row 6, column 6 of layer 1 (node 156) carries the case.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "example_variant.h"

namespace {

namespace fs = std::filesystem;
using sim_test::file_edit;
using sim_test::variant_case;

constexpr int kRows = 20, kColumns = 30;
constexpr int kCaseRow = 6, kCaseColumn = 6;

// A 20 x 30 array record holding `value` everywhere but `special` at the
// case cell.
std::string layer_array(const std::string& value, const std::string& special, bool integer = false) {
  std::string text = integer ? "INTERNAL 1 (FREE) 0\n" : "INTERNAL 1.0 (FREE) 0\n";
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kColumns; ++j) {
      text += (i == kCaseRow && j == kCaseColumn) ? special : value;
      text += j < kColumns ? " " : "\n";
    }
  }
  return text;
}

// The example in two layers: the case cell of layer 1 holds IBOUND
// `case_ibound`; `flow_entry` and `flow_text` are the flow package's name-file
// line and file. `bottom` is layer 1's bottom array.
std::vector<file_edit> two_layers(int case_ibound, const std::string& flow_entry, const std::string& flow_file,
                                  const std::string& flow_text, const std::string& bottom = "CONSTANT 0\n") {
  return {{"example.dis", "1 20 30 2 4 2\n0\n", "2 20 30 2 4 2\n0 0\n"},
          {"example.dis", "CONSTANT 50\nCONSTANT 0\n", "CONSTANT 50\n" + bottom + "CONSTANT -50\n"},
          {"example.bas", "CONSTANT 1\n-999.0\nCONSTANT 100\n",
           layer_array("1", std::to_string(case_ibound), true) + "CONSTANT 1\n-999.0\nCONSTANT 100\nCONSTANT 100\n"},
          {"example.nam", "LPF 14 ../simulator/example.lpf", flow_entry + " 14 ../simulator/" + flow_file},
          {flow_file, "", flow_text}};
}

// LPF of the two layers. Layer 1: type `laytyp`, wetting (LAYWET 1) when
// `wetdry` (its WETDRY array) is given, HK `hk`, VKA `vka` read as LAYVKA
// `layvka` says, and a bed below it with VKCB `vkcb` when that is given;
// layer 2 confined, HK 10, VK 1.
struct lpf_layer_one {
  std::string laytyp_ = "0", hk_ = "CONSTANT 10\n", wetdry_, vka_ = "CONSTANT 1\n", layvka_ = "0", vkcb_;
  lpf_layer_one& laytyp(std::string v) { return set(laytyp_, std::move(v)); }
  lpf_layer_one& hk(std::string v) { return set(hk_, std::move(v)); }
  lpf_layer_one& wetdry(std::string v) { return set(wetdry_, std::move(v)); }
  lpf_layer_one& vka(std::string v) { return set(vka_, std::move(v)); }
  lpf_layer_one& layvka(std::string v) { return set(layvka_, std::move(v)); }
  lpf_layer_one& vkcb(std::string v) { return set(vkcb_, std::move(v)); }

 private:
  lpf_layer_one& set(std::string& field, std::string v) {
    field = std::move(v);
    return *this;
  }
};
std::string lpf(const lpf_layer_one& one) {
  const bool wets = !one.wetdry_.empty();
  std::string text =
      "50 -1.0E30 0\n" + one.laytyp_ + " 0\n0 0\n1.0 1.0\n" + one.layvka_ + " 0\n" + (wets ? "1" : "0") + " 0\n";
  if (wets) text += "1.0 1 0\n";
  text += one.hk_ + one.vka_ + "CONSTANT 0.0001\n";
  if (one.laytyp_ != "0") text += "CONSTANT 0.1\n";
  text += one.vkcb_ + one.wetdry_;
  return text + "CONSTANT 10\nCONSTANT 1\nCONSTANT 0.0001\n";
}

// BCF of the two layers (free form, the example's basic file says FREE):
// layer 1 of code `code1` with wetting `wetting` (its WETDRY array
// `wetdry`), its HY or TRAN `horizontal1` and vertical array `vertical1`
// (VCONT, or KV with IKVFLAG 1); layer 2 confined, T 500.
std::string bcf(const std::string& code1, const std::string& horizontal1, const std::string& vertical1, int ikvflag = 0,
                const std::string& wetdry = "") {
  const bool wets = !wetdry.empty();
  std::string text = "50 -1.0E30 " + std::string(wets ? "1" : "0") + " 1.0 1 0 " + std::to_string(ikvflag) + "\n" +
                     code1 + " 0\nCONSTANT 1.0\n";
  text += "CONSTANT 0.0001\n" + horizontal1 + vertical1;
  if (wets) text += wetdry;
  text += "CONSTANT 0.0001\nCONSTANT 500\n";
  if (ikvflag != 0) text += "CONSTANT 1\n";
  return text;
}

std::string lpf_line(int line) {
  return "THE VALUE WAS READ AT LINE " + std::to_string(line) + " OF FILE \"../simulator/example.lpf\"";
}

const std::string case_cell = "NODE 156 (LAYER 1, ROW 6, COLUMN 6)";

// ---- a small unstructured model: four nodes in a row, 10 thick, 100 in
// area, the ends fixed at 8 and 6 ----

// Its name file, basic, DISU, LPF (convertible, wetting: node 3's WETDRY
// `wetdry3`) and output control. `area3` is node 3's area, `fahl23` the
// perpendicular area between nodes 2 and 3 as node 2's row gives it.
std::vector<file_edit> four_nodes(const std::string& area3, const std::string& fahl23, const std::string& wetdry3) {
  return {{"m.nam", "",
           "LIST 7 m.lst\nBAS6 8 ../simulator/m.bas\nDISU 11 ../simulator/m.disu\nLPF 14 ../simulator/m.lpf\n"
           "OC 15 ../simulator/m.oc\nSMS 16 ../simulator/example.sms\nDATA(BINARY) 51 m.hds\n"},
          {"m.bas", "", "# four nodes\nFREE\nINTERNAL 1 (FREE) 0\n-1 1 0 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n8 8 8 6\n"},
          {"m.disu", "",
           "4 1 10 0 1 4 2 0\n0\nCONSTANT 4\nCONSTANT 10.0\nCONSTANT 0.0\n"
           "INTERNAL 1.0 (FREE) 0\n100 100 " +
               area3 +
               " 100\n"
               "INTERNAL 1 (FREE) 0\n2 3 3 2\nINTERNAL 1 (FREE) 0\n1 2 2 1 3 3 2 4 4 3\n"
               "INTERNAL 1.0 (FREE) 0\n0 5 0 5 5 0 5 5 0 5\n"
               "INTERNAL 1.0 (FREE) 0\n0 100 0 100 " +
               fahl23 + " 0 100 100 0 100\n1.0 1 1.0 SS\n"},
          {"m.lpf", "",
           "0 -1.0E30 0 0\n1\n0\n1.0\n0\n1\n1.0 1 0\nCONSTANT 1\nCONSTANT 1\nINTERNAL 1.0 (FREE) 0\n0 0 " + wetdry3 +
               " 0\n"},
          {"m.oc", "", "HEAD SAVE UNIT 51\nPERIOD 1 STEP 1\nSAVE HEAD\nPRINT BUDGET\n"}};
}

std::vector<variant_case> stops() {
  return {
      // ---- this cell: inactive, but able to wet ----
      {"LPF HK of an inactive cell that can wet",
       "simulator",
       "example",
       two_layers(0, "LPF", "example.lpf",
                  lpf(lpf_layer_one().laytyp("1").hk(layer_array("10", "-5")).wetdry(layer_array("0", "2")))),
       "example.lpf",
       // The case cell's row 6 lies 6 lines below the control record (line 8).
       {"LPF INPUT: HK OF " + case_cell + " IS -5.00000; IT MUST BE 0 OR MORE", lpf_line(14)}},
      {"BCF HY of an inactive cell that can wet",
       "simulator",
       "example",
       two_layers(0, "BCF6", "example.bcf",
                  bcf("1", layer_array("10", "-5"), "CONSTANT 0.01\n", 0, layer_array("0", "-2"))),
       "example.bcf",
       {"BCF INPUT: HY OF " + case_cell + " IS -5.00000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 11 OF FILE \"../simulator/example.bcf\""}},
      {"DIS thickness of 0 of a cell that can wet",
       "simulator",
       "example",
       two_layers(0, "LPF", "example.lpf", lpf(lpf_layer_one().laytyp("1").wetdry(layer_array("0", "2"))),
                  layer_array("0", "50")),
       "example.dis",
       {"DIS INPUT: THICKNESS (TOP - BOT) OF " + case_cell + " IS 0.00000",
        "A CELL THAT CAN WET (IBOUND 0, WETDRY NOT 0) MUST BE THICKER THAN 0",
        "THE VALUE WAS READ AT LINE 17 OF FILE \"../simulator/example.dis\""}},
      {"DISU area of a node that can wet",
       "simulator",
       "m",
       four_nodes("-100", "100", "2"),
       "m.disu",
       {"DISU INPUT: AREA OF NODE 3 IS -100.000; IT MUST BE ABOVE 0",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator/m.disu\""}},
      {"DISU perpendicular area toward a node that can wet",
       "simulator",
       "m",
       four_nodes("100", "-100", "2"),
       "m.disu",
       {"DISU INPUT: FAHL OF THE CONNECTION OF NODE 2 AND NODE 3 IS -100.000; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 15 OF FILE \"../simulator/m.disu\""}},
      {"HFB barrier toward a cell that can wet",
       "simulator",
       "example",
       [] {
         auto edits =
             two_layers(0, "LPF", "example.lpf", lpf(lpf_layer_one().laytyp("1").wetdry(layer_array("0", "2"))));
         edits.push_back({"example.nam", "PATH 23", "HFB6 24 ../simulator/example.hfb\nPATH 23"});
         edits.push_back({"example.hfb", "", "0 0 1\n1 6 5 6 6 -0.5\n"});
         return edits;
       }(),
       "example.hfb",
       {"HFB INPUT: HYDCHR OF BARRIER 1 IS -0.500000; IT MUST BE 0 OR MORE",
        "LINE 2 OF FILE \"../simulator/example.hfb\""}},
      // ---- this connection: a leakance between two cells that take part ----
      {"BCF VCONT between two active cells",
       "simulator",
       "example",
       two_layers(1, "BCF6", "example.bcf", bcf("0", "CONSTANT 500\n", layer_array("0.01", "-0.01"))),
       "example.bcf",
       {"BCF INPUT: VCONT OF " + case_cell + " IS -0.100000E-01; IT MUST BE 0 OR MORE",
        "THE VALUE WAS READ AT LINE 12 OF FILE \"../simulator/example.bcf\""}},
      {"LPF confining bed of negative thickness between active cells",
       "simulator",
       "example",
       {{"example.dis", "1 20 30 2 4 2\n0\n", "2 20 30 2 4 2\n1 0\n"},
        {"example.dis", "CONSTANT 50\nCONSTANT 0\n", "CONSTANT 50\nCONSTANT 0\nCONSTANT 5\nCONSTANT -50\n"},
        {"example.bas", "CONSTANT 1\n-999.0\nCONSTANT 100\n",
         "CONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 100\nCONSTANT 100\n"},
        {"example.lpf", "", lpf(lpf_layer_one().vkcb("CONSTANT 1\n"))}},
       "example.dis",
       {"Negative confining bed thickness below cell (Layer,row,col)   1,    1,    1",
        "Top elevation, bottom elevation:   0.0000       5.0000",
        "THE VALUE WAS READ AT LINE 12 OF FILE \"../simulator/example.dis\""}},
      // The same bed's bottom given as an array, above the bed's top at the
      // case cell alone: its own row (6) of the array begun on line 12.
      {"LPF confining bed of negative thickness at one cell of an array",
       "simulator",
       "example",
       {{"example.dis", "1 20 30 2 4 2\n0\n", "2 20 30 2 4 2\n1 0\n"},
        {"example.dis", "CONSTANT 50\nCONSTANT 0\n",
         "CONSTANT 50\nCONSTANT 0\n" + layer_array("-5", "5") + "CONSTANT -50\n"},
        {"example.bas", "CONSTANT 1\n-999.0\nCONSTANT 100\n",
         "CONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 100\nCONSTANT 100\n"},
        {"example.lpf", "", lpf(lpf_layer_one().vkcb("CONSTANT 1\n"))}},
       "example.dis",
       {"Negative confining bed thickness below cell (Layer,row,col)   1,    6,    6",
        "Top elevation, bottom elevation:   0.0000       5.0000",
        "THE VALUE WAS READ AT LINE 18 OF FILE \"../simulator/example.dis\""}},
  };
}

class SecondPassStops : public ::testing::TestWithParam<variant_case> {};

TEST_P(SecondPassStops, StopWhereTheValueIsUsedNamingFileLineVariableAndCell) {
  const variant_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  sim_test::expect_clean_stop(run, c.file, c.reasons);
}

INSTANTIATE_TEST_SUITE_P(FlowAndGrid, SecondPassStops, ::testing::ValuesIn(stops()),
                         [](const ::testing::TestParamInfo<variant_case>& info) {
                           return sim_test::title_test_name(info.param.title);
                         });

// ---- runs ----

struct run_case {
  std::string title;
  std::string name;  // the name file's stem in the example folder
  std::vector<file_edit> edits;
  std::string example = "simulator";
};

void expect_normal_end(const sim_test::variant_run& run) {
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
  EXPECT_NE(run.console.find("Normal termination of simulation"), std::string::npos) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty());
}

std::vector<run_case> runs() {
  return {
      // ---- this cell: inactive and unable to wet ----
      {"LPF HK of an inactive cell with WETDRY 0", "example",
       two_layers(0, "LPF", "example.lpf",
                  lpf(lpf_layer_one().laytyp("1").hk(layer_array("10", "-5")).wetdry("CONSTANT 0\n")))},
      // ---- this layer type: a layer of type 4 reads WETDRY but never wets ----
      {"LPF HK of an inactive cell with WETDRY in a layer of type 4", "example",
       two_layers(0, "LPF", "example.lpf",
                  lpf(lpf_layer_one().laytyp("4").hk(layer_array("10", "-5")).wetdry(layer_array("0", "2"))))},
      {"LPF HK of an inactive cell of a confined layer", "example",
       two_layers(0, "LPF", "example.lpf", lpf(lpf_layer_one().hk(layer_array("10", "-999"))))},
      {"BCF HY of an inactive cell with WETDRY 0", "example",
       two_layers(0, "BCF6", "example.bcf", bcf("1", layer_array("10", "-5"), "CONSTANT 0.01\n", 0, "CONSTANT 0\n"))},
      {"DIS thickness of 0 of an inactive cell that cannot wet", "example",
       two_layers(0, "LPF", "example.lpf", lpf(lpf_layer_one().laytyp("1").wetdry("CONSTANT 0\n")),
                  layer_array("0", "50"))},
      {"DISU area of an inactive node that cannot wet", "m", four_nodes("-100", "100", "0")},
      {"DISU perpendicular area toward an inactive node that cannot wet", "m", four_nodes("100", "-100", "0")},
      {"HFB barrier toward an inactive cell", "example",
       [] {
         auto edits = two_layers(0, "LPF", "example.lpf", lpf(lpf_layer_one().laytyp("1").wetdry("CONSTANT 0\n")));
         edits.push_back({"example.nam", "PATH 23", "HFB6 24 ../simulator/example.hfb\nPATH 23"});
         edits.push_back({"example.hfb", "", "0 0 1\n1 6 5 6 6 -0.5\n"});
         return edits;
       }()},
      // ---- this connection: a leakance or vertical conductivity of a cell
      // whose vertical partner is inactive, or of an inactive cell ----
      {"BCF VCONT of an active cell above an inactive one", "example",
       [] {
         auto edits = two_layers(1, "BCF6", "example.bcf", bcf("0", "CONSTANT 500\n", layer_array("0.01", "-0.01")));
         // Layer 2 from the case cell's column on inactive in row 6.
         edits[2].to =
             layer_array("1", "1", true) + layer_array("1", "0", true) + "-999.0\nCONSTANT 100\nCONSTANT 100\n";
         return edits;
       }()},
      // The lake's cells are inactive: their leakance joins no two cells of
      // the aquifer, and the lake takes a cell conductance not above 0 as no
      // conductance.
      {"BCF VCONT of the lake's cells", "lake", {{"lake.bcf", "CONSTANT 0.01", "CONSTANT -0.01"}}, "simulator_lake"},
      {"BCF VCONT of an inactive cell above an active one", "example",
       two_layers(0, "BCF6", "example.bcf", bcf("0", "CONSTANT 500\n", layer_array("0.01", "-999")))},
      {"LPF VK of an inactive cell beside active ones", "example",
       two_layers(0, "LPF", "example.lpf", lpf(lpf_layer_one().vka(layer_array("1", "-999"))))},
      {"LPF confining bed of negative thickness under an inactive cell",
       "example",
       {{"example.dis", "1 20 30 2 4 2\n0\n", "2 20 30 2 4 2\n1 0\n"},
        {"example.dis", "CONSTANT 50\nCONSTANT 0\n",
         "CONSTANT 50\n" + layer_array("0", "-10") + layer_array("-10", "5") + "CONSTANT -50\n"},
        {"example.bas", "CONSTANT 1\n-999.0\nCONSTANT 100\n",
         layer_array("1", "0", true) + "CONSTANT 1\n-999.0\nCONSTANT 100\nCONSTANT 100\n"},
        {"example.lpf", "", lpf(lpf_layer_one().vkcb("CONSTANT 1\n"))}}},
  };
}

class SecondPassRuns : public ::testing::TestWithParam<run_case> {};

TEST_P(SecondPassRuns, EndNormallyWhereNoEquationUsesTheValue) {
  const run_case& c = GetParam();
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, c.example, c.name, c.edits);
  SCOPED_TRACE(c.title);
  expect_normal_end(run);
}

INSTANTIATE_TEST_SUITE_P(FlowAndGrid, SecondPassRuns, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<run_case>& info) {
                           return sim_test::title_test_name(info.param.title);
                         });

// ---- this option: a vertical conductivity not above 0 closes ----

// The heads a two-layer variant saves; empty when the run did not end
// normally.
std::string saved_heads(const std::vector<file_edit>& edits) {
  temp_folder folder;
  const sim_test::variant_run run = sim_test::run_example_variant(folder, "simulator", "example", edits);
  expect_normal_end(run);
  return run.status == 0 ? sim_test::read_whole_file(folder.path() / "out" / "example.hds") : std::string();
}

// Each pair differs only in the sign of the case cell's vertical value: the
// negative one runs and gives the very heads of the 0, which closes the
// connection; a value of 1 gives other heads, so the comparison sees it.
TEST(SecondPassOptions, AVerticalConductivityBelowZeroClosesTheConnectionAsZeroDoes) {
  struct pair_case {
    const char* title;
    std::function<std::vector<file_edit>(const std::string&)> model;
  };
  const std::vector<pair_case> cases = {
      {"LPF VK (LAYVKA 0)",
       [](const std::string& v) {
         return two_layers(1, "LPF", "example.lpf", lpf(lpf_layer_one().vka(layer_array("1", v))));
       }},
      {"LPF VANI (LAYVKA 1)",
       [](const std::string& v) {
         return two_layers(1, "LPF", "example.lpf", lpf(lpf_layer_one().vka(layer_array("1", v)).layvka("1")));
       }},
      {"BCF KV (IKVFLAG 1)",
       [](const std::string& v) {
         return two_layers(1, "BCF6", "example.bcf", bcf("0", "CONSTANT 500\n", layer_array("1", v), 1));
       }},
      {"LPF VKCB",
       [](const std::string& v) {
         auto edits = two_layers(1, "LPF", "example.lpf", lpf(lpf_layer_one().vkcb(layer_array("1", v))));
         edits[0].to = "2 20 30 2 4 2\n1 0\n";
         edits[1].to = "CONSTANT 50\nCONSTANT 0\nCONSTANT -10\nCONSTANT -50\n";
         return edits;
       }},
  };
  for (const pair_case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string negative = saved_heads(c.model("-1"));
    const std::string zero = saved_heads(c.model("0"));
    const std::string open = saved_heads(c.model("1"));
    ASSERT_FALSE(negative.empty());
    EXPECT_EQ(negative, zero);
    EXPECT_NE(zero, open);
  }
}

}  // namespace
