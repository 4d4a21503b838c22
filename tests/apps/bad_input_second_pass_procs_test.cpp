// The subsidence, dual-porosity, time-variant material, transport and
// prescribed-concentration inputs of the bundled examples, run through the
// real simulator as a user would, one edit per variant. A value is checked
// only where an equation uses it: in this cell (active or able to wet; a
// constant-head cell stores nothing), this layer type, this option, this
// connection, this kind of run. Each question has a row that runs where the
// value is not used and, beside it, one that stops where it is (or an
// existing row does). Then the records that a declared count leaves over
// inside a file, which would be read as the next record of another kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using sim_test::expect_clean_stop;
using sim_test::file_edit;
using sim_test::run_example_variant;
using sim_test::variant_case;
using sim_test::variant_run;

// A layer of rows x columns values of `value`, those of the listed columns
// (1-based) `odd`, as an INTERNAL array of the free format, a row a record
// (the multiplier "1" for an integer array).
std::string columns_array(int rows, int columns, const std::string& value, const std::vector<int>& odd_columns,
                          const std::string& odd, const std::string& multiplier = "1.0") {
  std::string text = "INTERNAL " + multiplier + " (FREE) 0\n";
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      bool is_odd = false;
      for (int o : odd_columns) is_odd = is_odd || o == c;
      text += (is_odd ? odd : value) + (c == columns ? "\n" : " ");
    }
  return text;
}

// ---- The subsidence example: one layer of 15 x 15, columns 1 and 15 held
// at constant heads, one transient period, interbeds of both kinds and a
// time-variant conductivity. ----

const std::string sub_file = "subsidence.sub";
const std::string tvm_file = "subsidence.tvm";
// The interbed arrays of the constant-head columns.
const std::vector<int> held_columns = {1, 15};

// A time-variant file of one block 0 and the block of period 1 (empty),
// each record echoed.
file_edit tvm_block_0(const std::string& block) {
  return {tvm_file, "", "# one block of changes before period 1\n2 0 0 0 0 0\n" + block + "0 0 0 0 0\n"};
}

// ---- The well example: three confined layers of 15 x 15 with a network
// well, one steady period. ----

// Its flow properties with layer 2 convertible (specific yield 0.1) in a
// transient period, or with VKA read as the ratio HK / VKA.
const std::string well_lpf_convertible =
    "50 -1.0E30 0\n0 1 0\n0 0 0\n1.0 1.0 1.0\n0 0 0\n0 0 0\n"
    "CONSTANT 5\nCONSTANT 5\nCONSTANT 1.0E-5\n"
    "CONSTANT 5\nCONSTANT 5\nCONSTANT 1.0E-5\nCONSTANT 0.1\n"
    "CONSTANT 5\nCONSTANT 5\nCONSTANT 1.0E-5\n";
const std::string well_lpf_ratio = "50 -1.0E30 0\n0 0 0\n0 0 0\n1.0 1.0 1.0\n1 1 1\n0 0 0\n"
                                   "CONSTANT 5\nCONSTANT 1\nCONSTANT 5\nCONSTANT 1\nCONSTANT 5\nCONSTANT 1\n";
std::vector<file_edit> well_with_tvm(const std::string& lpf, bool transient, const std::string& tvm) {
  std::vector<file_edit> edits = {{"well.lpf", "", lpf},
                                  {"well.nam", "CLN 24", "TVM 61 ../simulator_well/well.tvm\nCLN 24"},
                                  {"well.tvm", "", tvm}};
  if (transient) edits.push_back({"well.dis", "10000 1 1 SS", "10000 1 1 TR"});
  return edits;
}

// ---- The layered example: one layer of 20 x 30, a steady period, then a
// transient one. Dual-porosity flow added through its name file. ----

std::string dpf_text(const std::string& record_1, const std::string& boundary, const std::string& fracture,
                     const std::string& transfer, const std::string& storage) {
  return "# dual porosity\n" + record_1 + "\nCONSTANT " + boundary + "\nCONSTANT 100\nCONSTANT " + fracture +
         "\nCONSTANT " + transfer + "\nCONSTANT " + storage + "\n";
}
std::vector<file_edit> with_dpf(const std::string& text, bool steady_only) {
  std::vector<file_edit> edits = sim_test::with_simulator_package("DPF 40", "example.dpf", text);
  if (steady_only) edits.push_back({"example.dis", "3650 5 1.2 TR", "3650 5 1.2 SS"});
  return edits;
}

// The same with time-variant transfer rates: block 0 gives node 1 the rate
// `rate`; the blocks of the two periods are empty.
std::vector<file_edit> with_dpf_and_ddftr(const std::string& rate, bool steady_only) {
  std::vector<file_edit> edits = with_dpf(dpf_text("0 0 0", "1", "0.5", "1.0E-3", "1.0E-5"), steady_only);
  edits.push_back({"example.nam", "PATH 23", "TVM 61 ../simulator/example.tvm\nPATH 23"});
  edits.push_back({"example.tvm", "", "2 0 0 0 0 0\n0 0 0 0 1\n1 " + rate + "\n0 0 0 0 0\n0 0 0 0 0\n"});
  return edits;
}

// ---- The transport example: one row of 301 cells, a steady period of 500
// steps, a prescribed concentration at cell 1. ----

const std::string bct_options = "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 0 0";
// The transport file with its active domain read: cell 2 inactive for
// transport, active for flow.
std::vector<file_edit> column_cell_2_without_transport() {
  return {{"column.bct", bct_options, "1 0 1 0 0 0 0 0.0 1.0E-10 1 0 0.0 0 0 0"},
          {"column.bct", "CONSTANT 0.25", columns_array(1, 301, "1", {2}, "0", "1") + "CONSTANT 0.25"}};
}
std::vector<file_edit> with_dpt(std::vector<file_edit> edits, const std::string& options,
                                const std::string& fracture, const std::string& porosity) {
  edits.push_back({"column.nam", "PCB 27", "DPT 28 ../transport/column.dpt\nPCB 27"});
  edits.push_back({"column.dpt", "", options + "\n" + fracture + "CONSTANT " + porosity + "\nCONSTANT 0.01\nCONSTANT 0.0\n"});
  return edits;
}

// A run that goes on: status 0, normal termination, no input changed, and
// `read` in the list file (what shows that the edited input was read).
void expect_normal_run(const variant_run& run, const std::string& read) {
  EXPECT_EQ(run.edit_problem, "");
  EXPECT_EQ(run.status, 0) << "console:\n" << run.console << "\nstandard error:\n" << run.error_output;
  EXPECT_NE(run.console.find("Normal termination"), std::string::npos) << run.console;
  EXPECT_TRUE(run.changed_inputs.empty()) << run.changed_inputs.front();
  EXPECT_NE(run.list_file.find(read), std::string::npos) << read << " is not in the list file";
}

struct runs_case {
  std::string title;
  std::string example;
  std::string name;
  std::vector<file_edit> edits;
  std::string read;  // a text of the list file that shows the edit was read
};

// Values no equation uses: each row runs.
std::vector<runs_case> runs_cases() {
  const std::string held_minus_1 = columns_array(15, 15, "5.0E-5", held_columns, "-1.0");
  return {
      // SUB, this cell: the constant-head columns store nothing.
      {"interbed storage and a zone below 0 in constant-head cells", "simulator_subsidence", "subsidence",
       {{sub_file, "CONSTANT 2.0\nCONSTANT 99.0", columns_array(15, 15, "0.0", held_columns, "2.0") + "CONSTANT 99.0"},
        {sub_file, "CONSTANT 5.0E-5\n", held_minus_1},
        {sub_file, "CONSTANT 2.0E-3\n", columns_array(15, 15, "2.0E-3", held_columns, "-1.0")},
        {sub_file, "1.0E-6 1.0E-5 5.0E-4", "-1.0 -1.0 -1.0"}},
       "ELASTIC INTERBED STORAGE"},
      // SUB, this kind of run: a steady period adds nothing.
      {"interbed storage and a zone below 0 in a steady run", "simulator_subsidence", "subsidence",
       {{"subsidence.dis", "3650 15 1.5 TR", "3650 15 1.5 SS"},
        {sub_file, "CONSTANT 5.0E-5", "CONSTANT -1.0"},
        {sub_file, "1.0E-6 1.0E-5 5.0E-4", "-1.0 -1.0 -1.0"}},
       "ELASTIC INTERBED STORAGE"},
      // TVM, this cell: a constant-head node stores nothing.
      {"time-variant SS below 0 at a constant-head node", "simulator_subsidence", "subsidence",
       {tvm_block_0("0 0 1 0 0\n1 -1.0E-5\n")},
       " SC1 FOR CELL        1 WILL BE CHANGED TO"},
      // TVM, this connection: one layer has no vertical connection.
      {"time-variant VKA below 0 in one layer", "simulator_subsidence", "subsidence",
       {tvm_block_0("0 1 0 0 0\n106 -2.5\n")},
       " VKA FOR CELL      106 WILL BE CHANGED TO"},
      // TVM, this kind of run: the immobile domain exchanges nothing in a
      // steady run.
      {"a time-variant transfer rate below 0 in a steady run", "simulator", "example",
       with_dpf_and_ddftr("-0.5", true), " DDFTR FOR CELL        1 WILL BE CHANGED TO"},
      // TVM, this layer type: a confined layer's storage holds no SY.
      {"time-variant SY of 2 in a confined layer", "simulator_well", "well",
       well_with_tvm(well_lpf_convertible, true, "2 0 0 0 0 0\n0 0 0 1 0\n8 2.0\n0 0 0 0 0\n"),
       " SC2 FOR CELL        8 WILL BE CHANGED TO"},
      // DPF, this kind of run: the immobile domain adds nothing in a steady
      // run, and without FRAHK the fracture porosity splits only storage.
      {"dual-porosity values out of range in a steady run", "simulator", "example",
       with_dpf(dpf_text("0 0 0", "1", "3.0", "-1.0E-3", "-1.0E-5"), true),
       "FRACTURE POROSITY"},
      // DPF, this cell: an immobile domain that transfers without storage.
      {"dual-porosity storage below 0 of domains without storage", "simulator", "example",
       with_dpf(dpf_text("0 0 0", "-1", "0.5", "1.0E-3", "-1.0E-5"), false),
       "IMMOBILE STORAGE"},
      // DPT, this cell and this option: a cell of flow alone, without FRAHK
      // in a steady run, where the fracture porosity scales nothing it uses.
      {"a fracture porosity below 0 of a cell of flow alone", "transport", "column",
       with_dpt(column_cell_2_without_transport(), "0 0 1 0 0 0 0", columns_array(1, 301, "0.5", {2}, "-1.0"), "0.3"),
       "FRACTURE POROSITY"},
      // DPT and BCT, this kind of run: no transport is solved.
      {"transport values out of range in a run without transport", "transport", "column",
       with_dpt({{"column.bct", bct_options, "0 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 0 0"},
                 {"column.bct", "CONSTANT 0.25", "CONSTANT 5"}},
                "0 0 1 0 0 0 0", "CONSTANT 0.5\n", "0.0"),
       "IMMOBILE DOMAIN POROSITY"},
      // BCT, this option: total concentrations have no decay.
      {"first-order decay below 0 with total concentrations", "transport", "column",
       {{"column.bct", bct_options, "1 0 1 1 0 0 1 0.0 1.0E-10 1 0 0.0 0 1 0"},
        {"column.bct", "CONSTANT 0.0\nCONSTANT 0.0\n", "CONSTANT 0.0\nCONSTANT -0.01\nCONSTANT 0.0\n"}},
       "FIRST-ORDER DECAY WATER"},
      // PCB, this cell: a row at a cell inactive for transport is passed over.
      {"a prescribed concentration of another species at a cell without transport", "transport", "column",
       {column_cell_2_without_transport()[0], column_cell_2_without_transport()[1],
        {"column.pcb", "1 0\n1\n1 1 1 1 1.0", "2 0\n2\n1 1 1 1 1.0\n1 1 2 2 1.0"}},
       "      2 PCBs"},
  };
}

TEST(BadInputSecondPassProcs, ValuesNoEquationUsesRun) {
  for (const runs_case& c : runs_cases()) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    expect_normal_run(run_example_variant(folder, c.example, c.name, c.edits), c.read);
  }
}

// Where the same values are used, they stop, naming the file, the value
// and the cell.
std::vector<variant_case> stop_cases() {
  return {
      // SUB, this cell: the first cell whose head is solved, not the
      // constant-head cell before it.
      {"interbed storage below 0", "simulator_subsidence", "subsidence",
       {{sub_file, "CONSTANT 5.0E-5", "CONSTANT -1.0"}},
       "subsidence.sub",
       {"SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -1.00000; IT MUST BE 0 OR MORE"}},
      // TVM, this layer type: the convertible layer's storage holds SY.
      {"time-variant SY of 2 in a convertible layer", "simulator_well", "well",
       well_with_tvm(well_lpf_convertible, true, "0 0 0 0 0 0\n0 0 0 1 0\n233 2.0\n0 0 0 0 0\n"),
       "well.tvm",
       {"TVM INPUT: SY OF RECORD 1 OF BLOCK 0 OF UNIT 61 (FILE ../simulator_well/well.tvm), NODE 233 (LAYER 2, ROW "
        "1, COLUMN 8) IS 2.00000; IT MUST BE FROM 0 TO 1"}},
      // TVM, this kind of run: a transient period uses the transfer rate.
      {"a time-variant transfer rate below 0 in a transient run", "simulator", "example",
       with_dpf_and_ddftr("-0.5", false), "example.tvm",
       {"TVM INPUT: DDFTR OF RECORD 1 OF BLOCK 0 OF UNIT 61 (FILE ../simulator/example.tvm), NODE 1 (LAYER 1, ROW 1, "
        "COLUMN 1) IS -0.500000; IT MUST BE 0 OR MORE"}},
      // DPF, this kind of run: transient periods use the transfer rate.
      {"a dual-porosity transfer rate below 0 in a transient run", "simulator", "example",
       with_dpf(dpf_text("0 0 0", "1", "0.5", "-1.0E-3", "1.0E-5"), false),
       "example.dpf",
       {"DPF INPUT: DUALDOMAIN TRANSFER RATE OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000E-02; IT MUST BE 0 OR "
        "MORE"}},
      // DPF, this option: FRAHK scales the conductances in every run.
      {"a fracture porosity of 3 with FRAHK in a steady run", "simulator", "example",
       with_dpf(dpf_text("0 0 0 FRAHK", "1", "3.0", "1.0E-3", "1.0E-5"), true),
       "example.dpf",
       {"DPF INPUT: FRACTURE POROSITY OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS 3.00000; IT MUST BE FROM 0 TO 1"}},
      // DPT, this cell and this option: with FRAHK the fracture porosity of
      // a cell of flow alone scales its conductances and HK; it ran to the
      // end with heads below the downstream fixed head.
      {"a fracture porosity below 0 of a cell of flow alone with FRAHK", "transport", "column",
       with_dpt(column_cell_2_without_transport(), "0 0 1 0 0 0 0 FRAHK", columns_array(1, 301, "0.5", {2}, "-1.0"),
                "0.3"),
       "column.dpt",
       {"DPT INPUT: FRACTURE POROSITY OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) IS -1.00000; IT MUST BE FROM 0 TO 1"}},
      // BCT, this option: decay acts on dissolved concentrations.
      {"first-order decay below 0", "transport", "column",
       {{"column.bct", bct_options, "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 1 0"},
        {"column.bct", "CONSTANT 0.0\nCONSTANT 0.0\n", "CONSTANT 0.0\nCONSTANT -0.01\nCONSTANT 0.0\n"}},
       "column.bct",
       {"BCT INPUT: FIRST-ORDER DECAY WATER OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) IS -0.100000E-01; IT MUST BE 0 OR "
        "MORE"}},

      // ---- Records a declared count leaves over inside a file. ----
      // A sixteenth change record where a block declares 15, with a second
      // period whose block follows: it was read as that block's counts.
      {"a change record more than its block declares", "simulator_subsidence", "subsidence",
       {{"subsidence.dis", "1 15 15 1 4 2", "1 15 15 2 4 2"},
        {"subsidence.dis", "3650 15 1.5 TR", "3650 15 1.5 TR\n3650 5 1.0 TR"},
        {"subsidence.chd", "1 15 15 100 100\n", "1 15 15 100 100\n-1\n"},
        {"subsidence.wel", "1 8 8 -1000\n", "1 8 8 -1000\n-1\n"},
        {tvm_file, "120 2.5\n", "120 2.5\n121 2.5\n0 0 0 0 0\n"}},
       "subsidence.tvm",
       {"TVM: THE COUNT RECORD OF BLOCK 2 OF UNIT 61 (FILE ../simulator_subsidence/subsidence.tvm) HOLDS 2 NUMBERS "
        "ON ITS LINE; A BLOCK BEGINS WITH ONE LINE OF FIVE COUNTS (HK, VKA, SS, SY AND DDFTR CHANGE RECORDS). THE "
        "BLOCK BEFORE IT MAY HOLD MORE OR FEWER CHANGE RECORDS THAN ITS COUNTS DECLARE",
        "LINE 20 OF FILE \"../simulator_subsidence/subsidence.tvm\""}},
      // A row more than ITMP, with a second period whose line follows.
      {"a prescribed-concentration row more than ITMP", "transport", "column",
       {{"column.dis", "1 1 301 1 4 2", "1 1 301 2 4 2"},
        {"column.dis", "20 500 1 SS", "20 500 1 SS\n20 5 1 SS"},
        {"column.pcb", "1 0\n1\n1 1 1 1 1.0", "2 0\n1\n1 1 1 1 1.0\n1 1 2 1 1.0\n-1"}},
       "column.pcb",
       {"THE LINE OF ITMP FOR STRESS PERIOD 2 HOLDS 5 NUMBERS, AS A ROW OF THE LIST DOES; THE PERIOD BEFORE MAY "
        "HOLD MORE ROWS THAN ITS ITMP",
        "LINE 4 OF FILE \"../transport/column.pcb\""}},
      // A layer more than the systems of interbeds.
      {"an interbed layer more than the systems", "simulator_subsidence", "subsidence",
       {{sub_file, "50 0 1 1 1 10 0.0 0.0 0 0 0\n1\n", "50 0 1 1 1 10 0.0 0.0 0 0 0\n1 1\n"}},
       "subsidence.sub",
       {"THE LINE OF MODEL LAYER ASSIGNMENTS HOLDS 2 LAYERS FOR THE 1 NO-DELAY SYSTEMS OF INTERBEDS THAT RECORD 1 "
        "DECLARES.",
        "LAST READ: LINE 3 OF FILE \"../simulator_subsidence/subsidence.sub\""}},
  };
}

TEST(BadInputSecondPassProcs, ValuesWhereAnEquationUsesThemStop) {
  for (const variant_case& c : stop_cases()) {
    SCOPED_TRACE(c.title);
    temp_folder folder;
    expect_clean_stop(run_example_variant(folder, c.example, c.name, c.edits), c.file, c.reasons);
  }
}

// VKA as the ratio HK / VKA closes the vertical connection for a value not
// above 1.0E-20: 0 and -1 give the heads of 1.0E-21, byte for byte.
TEST(BadInputSecondPassProcs, TimeVariantVkaOfZeroAsARatioClosesTheConnection) {
  const auto heads = [](const std::string& vka) {
    temp_folder folder;
    const variant_run run = run_example_variant(
        folder, "simulator_well", "well",
        well_with_tvm(well_lpf_ratio, false, "2 0 0 0 0 0\n0 1 0 0 0\n8 " + vka + "\n0 0 0 0 0\n"));
    expect_normal_run(run, " VKA FOR CELL        8 WILL BE CHANGED TO");
    return sim_test::read_whole_file(folder.path() / "out" / "well.hds");
  };
  const std::string closed = heads("1.0E-21");
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(heads("0.0"), closed);
  EXPECT_EQ(heads("-1.0"), closed);
}

}  // namespace
