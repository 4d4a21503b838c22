// Reading QUARLEN-ZEB models for tracking: what the loader hands over, its
// failures with their console texts, and the release of the simulator on
// every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "loader/loader_support.h"
#include "loader/model_loader.h"
#include "support/framework_files.h"
#include "support/log_helpers.h"

namespace {

using loader_test::expect_simulator_released;
using loader_test::load;
using loader_test::words;
using quarlen_fixture::model;

std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReadModel, UniformModelBecomesCellsTreesStepsAndReaders) {
  framework_dir d("quarlen_uniform");
  const auto loaded = load(model{});
  const cls_quarlen& m = *loaded.model;
  ASSERT_FALSE(m.error_flag) << m.log.toStyledString();
  expect_simulator_released();

  EXPECT_EQ(m.nlay, 1);
  EXPECT_EQ(m.ncol, 20);
  EXPECT_EQ(m.nrow, 5);
  EXPECT_EQ(m.cell_count, 100);
  EXPECT_EQ(m.layer_count, 1);
  EXPECT_FALSE(m.unstructured);
  EXPECT_EQ(m.layer_last_node, (std::vector<int>{0, 100}));
  EXPECT_EQ(m.log["Grid"]["Type"].asString(), "Structured");
  EXPECT_EQ(m.log["Grid"]["Number of nodes"].asInt(), 100);
  EXPECT_EQ(m.log["Note(s)"], parse_json(R"(["Successfully initialized QUARLEN.", "Successfully read QUARLEN input files.",
      "Successfully copied necessary QUARLEN values/arrays.", "Successfully indexed head-save file.",
      "Successfully indexed cell-by-cell flow file."])"));
  const Json::Value& chd = m.log["Boundary_Packages"]["CHD"];
  EXPECT_EQ(chd["Binary_File"].asString(), "model.cbb");
  EXPECT_EQ(chd["Binary_Header"].asString(), "CONSTANT HEAD");
  EXPECT_EQ(chd["IFACE"].asString(), "2 - side face, determined by kor-VANTEXI");
  EXPECT_FALSE(chd.isMember("Error(s)"));
  EXPECT_EQ(m.head_file_name, "model.hds");
  ASSERT_EQ(m.budget_files.size(), 1u);
  EXPECT_EQ(m.budget_files[0]->file_name, "model.cbb");
  EXPECT_DOUBLE_EQ(m.max_budget_time, 5000.0);
  EXPECT_DOUBLE_EQ(m.vertical_extent, 10.0);
  EXPECT_DOUBLE_EQ(m.x_extent, 200.0);
  EXPECT_DOUBLE_EQ(m.y_extent, 50.0);

  ASSERT_EQ(m.master_time_steps.size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_DOUBLE_EQ(m.master_time_steps[k]->TOTIM, 500.0 * static_cast<double>(k + 1));
    EXPECT_DOUBLE_EQ(m.master_time_steps[k]->DELT, 500.0);
  }
  EXPECT_EQ(m.log["Stress period(s)"]["Periods"][1], parse_json(R"([1, 1, 500.0, 500.0, "Steady-state"])"));

  // Node 27: row 2, column 7, x 60..70, y 30..40 (row 1 at the top).
  const cls_cell* c = m.cells[26];
  EXPECT_EQ(c->node, 27);
  EXPECT_DOUBLE_EQ(c->min_x, 60.0);
  EXPECT_DOUBLE_EQ(c->max_y, 40.0);
  EXPECT_DOUBLE_EQ(c->porosity, 0.25);
  EXPECT_DOUBLE_EQ(c->hk, 10.0);
  EXPECT_DOUBLE_EQ(c->hani, 1.0);
  EXPECT_EQ(c->ibound, 1);
  EXPECT_EQ(m.cells[20]->ibound, -1);
  EXPECT_EQ(c->horizontal_neighbours.size(), 4u);
  EXPECT_EQ(m.cells[0]->horizontal_neighbours.size(), 2u);
  EXPECT_EQ(m.layer_rtrees.size(), 1u);
  cls_quarlen& mutable_model = *loaded.model;
  EXPECT_EQ(mutable_model.find_cell_in_layer(65.0, 35.0, 1), c);
  EXPECT_EQ(mutable_model.find_cell_xyz(65.0, 35.0, 5.0), c);
  EXPECT_EQ(mutable_model.find_cell_xyz(65.0, 35.0, 10.0), nullptr);
  EXPECT_EQ(mutable_model.find_cell_in_layer(65.0, 35.0, 2), nullptr);

  // The list file ends with the closing line of the release.
  const std::string list = file_text("kvtxi_quarlen.lst");
  EXPECT_TRUE(list.ends_with("\n\n Finished clearing memory.\n")) << list.substr(list.size() - 80);
}

// A cell's links as node numbers, in their order.
std::vector<int> nodes_of(const cell_list& cells) {
  std::vector<int> nodes;
  for (const cls_cell* c : cells) nodes.push_back(c->node);
  return nodes;
}

// A model large enough that its cells, connections and layer trees are
// built in several blocks on four threads: every cell must come out as on
// one thread, and its neighbours those of its place in the layered grid.
TEST(ReadModel, BuildOnFourThreadsGivesTheCellsOfOneThread) {
  framework_dir d("quarlen_threads");
  model m;
  m.nlay = 3;
  m.nrow = 60;
  m.ncol = 61;
  m.periods = {{100.0, 1, 1.0}};
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  Json::Value one_thread = quarlen_fixture::section();
  Json::Value four_threads = one_thread;
  four_threads["THREAD_COUNT"] = 4;
  const auto serial = load(one_thread);
  const auto threaded = load(four_threads);
  ASSERT_FALSE(serial.model->error_flag) << serial.model->log.toStyledString();
  ASSERT_FALSE(threaded.model->error_flag) << threaded.model->log.toStyledString();
  const cls_quarlen& a = *serial.model;
  const cls_quarlen& b = *threaded.model;
  const int per_layer = m.nrow * m.ncol;
  ASSERT_EQ(a.cell_count, 3 * per_layer);
  ASSERT_EQ(b.cell_count, a.cell_count);
  expect_face_flows_in_one_block(b);

  for (int n = 1; n <= a.cell_count; ++n) {
    const cls_cell* x = a.cells[static_cast<std::size_t>(n - 1)];
    const cls_cell* y = b.cells[static_cast<std::size_t>(n - 1)];
    SCOPED_TRACE("node " + std::to_string(n));
    // The neighbours of its place, worked out from the grid alone.
    const int layer = (n - 1) / per_layer + 1;
    const int row = (n - 1) % per_layer / m.ncol + 1;
    const int column = (n - 1) % m.ncol + 1;
    std::vector<int> side, above, below;
    if (row > 1) side.push_back(n - m.ncol);
    if (column > 1) side.push_back(n - 1);
    if (column < m.ncol) side.push_back(n + 1);
    if (row < m.nrow) side.push_back(n + m.ncol);
    if (layer > 1) above.push_back(n - per_layer);
    if (layer < m.nlay) below.push_back(n + per_layer);
    std::vector<int> expected_side = nodes_of(y->horizontal_neighbours);
    std::sort(expected_side.begin(), expected_side.end());
    ASSERT_EQ(expected_side, side);
    ASSERT_EQ(nodes_of(y->upper_neighbours), above);
    ASSERT_EQ(nodes_of(y->lower_neighbours), below);
    ASSERT_EQ(y->node, n);
    ASSERT_EQ(y->layer, layer);
    // The rest as one thread builds it, in the same order.
    ASSERT_EQ(nodes_of(y->connections), nodes_of(x->connections));
    ASSERT_EQ(nodes_of(y->horizontal_neighbours), nodes_of(x->horizontal_neighbours));
    ASSERT_EQ(y->face_flow.size(), x->face_flow.size());
    for (auto i = x->face_flow.begin(), j = y->face_flow.begin(); i != x->face_flow.end(); ++i, ++j)
      ASSERT_EQ(j->first->node, i->first->node);
    ASSERT_EQ(y->vertical_neighbour.size(), x->vertical_neighbour.size());
    for (const auto& [k, c] : x->vertical_neighbour) ASSERT_EQ(y->vertical_neighbour.at(k)->node, c->node);
    ASSERT_EQ(y->min_x, x->min_x);
    ASSERT_EQ(y->max_y, x->max_y);
  }
  // Every layer has its tree, and a point of each layer finds the same cell.
  ASSERT_EQ(b.layer_rtrees.size(), 3u);
  for (int k = 1; k <= 3; ++k)
    for (const double x : {5.0, 305.0, 604.0})
      for (const double y : {1.0, 333.0, 599.0}) {
        const cls_cell* found = threaded.model->find_cell_in_layer(x, y, k);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->node, serial.model->find_cell_in_layer(x, y, k)->node);
        EXPECT_EQ(found->layer, k);
      }
}

struct failure_case {
  const char* name;
  model m;
  const char* console;  // the loader's own console message
  const char* log_message;
  const char* file;     // the file the message is about
};

model with(std::function<void(model&)> change) {
  model m;
  change(m);
  return m;
}

const char* const init_failure =
    "There was a problem initializing QUARLEN variables: unable to read QUARLEN NAM/DIS/BAS files.";
const char* const input_failure = "There was a problem reading the QUARLEN input files.";

class LoaderFailures : public ::testing::TestWithParam<failure_case> {};

TEST_P(LoaderFailures, ConsoleTextLogAndNothingLeft) {
  const failure_case& c = GetParam();
  framework_dir d(std::string("quarlen_failure_") + c.name);
  const auto loaded = load(c.m);
  const cls_quarlen& m = *loaded.model;
  EXPECT_TRUE(m.error_flag);
  EXPECT_EQ(m.log["Error(s)"]["Message"].asString(), c.log_message);
  EXPECT_EQ(m.log["Error(s)"]["Possible Action(s)"].asString(), "Check console and kvtxi_quarlen.lst for details.");
  // The loader's own words beside it, and the file they are about.
  EXPECT_EQ(m.log["Error(s)"]["Reason"].asString(), c.console);
  EXPECT_EQ(m.log["Error(s)"]["File"].asString(), c.file);
  // An empty line, then the message in the red printer's justified lines.
  const std::string console_text = c.console;
  const std::string marker = "\n " + console_text.substr(0, console_text.find(' ') + 1);
  const std::size_t at = loaded.console.find(marker);
  ASSERT_NE(at, std::string::npos) << loaded.console;
  EXPECT_EQ(loaded.console[at - 1], '\n') << "no empty line before the message";
  EXPECT_EQ(words(loaded.console.substr(at)), c.console);
  EXPECT_TRUE(m.cells.empty());
  expect_simulator_released();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoaderFailures,
    ::testing::Values(
        failure_case{"no_compact_budget", with([](model& m) { m.compact_budget = false; }),
                     "COMPACT BUDGET option not specified in output control file. Terminating.", init_failure,
                     "model.oc"},
        failure_case{"nlay_1001", with([](model& m) {
                       m.nlay = 1001;
                       m.nrow = m.ncol = 1;
                       m.top = 1001.0;
                       m.outputs = false;
                     }),
                     "NLAY is greater than 1000. Email this message to support@kor-vantexi.invalid.", init_failure,
                     "model.dis"},
        failure_case{"confining_bed", with([](model& m) {
                       m.nlay = 2;
                       m.laycbd = {1, 0};
                     }),
                     "Quasi-confining beds (LAYCBD not 0) are not supported.", init_failure, "model.dis"},
        failure_case{"no_path", with([](model& m) { m.path_type = ""; }),
                     "PATH package must be specified in QUARLEN name file; it is required. See manual for details.",
                     input_failure, "model.nam"},
        failure_case{"truncated_path", with([](model& m) { m.path_text = "# PATH\nheading\nCONSTANT 0\n"; }),
                     "Unexpected end-of-file reading PATH file.", input_failure, "model.path"}),
    [](const ::testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

TEST(ReadModel, MissingNameFileIsReportedAndLeavesNoUnitOpen) {
  framework_dir d("quarlen_no_name_file");
  Json::Value section = quarlen_fixture::section();
  section["NAME_FILE"] = "absent.nam";
  const auto loaded = load(section);
  EXPECT_TRUE(loaded.model->error_flag);
  EXPECT_EQ(loaded.model->log["Error(s)"]["Message"].asString(), init_failure);
  EXPECT_EQ(loaded.model->log["Error(s)"]["Reason"].asString(), "QUARLEN name file does not exist. Terminating.");
  EXPECT_EQ(loaded.model->log["Error(s)"]["File"].asString(), "absent.nam");
  EXPECT_NE(loaded.console.find("\n\n QUARLEN name file does not exist. Terminating."), std::string::npos)
      << loaded.console;
  expect_simulator_released();
}

TEST(ReadModel, ThousandLayersPassTheLayerCheck) {
  framework_dir d("quarlen_thousand_layers");
  model m;
  m.nlay = 1000;
  m.nrow = m.ncol = 1;
  m.top = 1000.0;
  m.ibound = {1};
  m.outputs = false;
  const auto loaded = load(m);
  ASSERT_TRUE(loaded.model->log["Note(s)"].isArray()) << loaded.model->log.toStyledString();
  EXPECT_EQ(loaded.model->log["Note(s)"][0].asString(), "Successfully initialized QUARLEN.");
  EXPECT_EQ(loaded.model->cell_count, 1000);
  expect_simulator_released();
}

TEST(ReadModel, ConfiningBedFlagOfTheLastLayerIsDroppedByTheDiscretization) {
  // The discretization input sets the last layer's flag to 0 (there is no
  // bed below the model), so the model loads.
  framework_dir d("quarlen_last_bed");
  model m;
  m.nlay = 2;
  m.laycbd = {0, 1};
  const auto loaded = load(m);
  EXPECT_FALSE(loaded.model->error_flag) << loaded.model->log.toStyledString();
  expect_simulator_released();
}

TEST(ReadModel, PthEntryServesAsThePathPackage) {
  framework_dir d("quarlen_pth");
  model m;
  m.path_type = "PTH";
  const auto loaded = load(m);
  EXPECT_FALSE(loaded.model->error_flag) << loaded.model->log.toStyledString();
  EXPECT_DOUBLE_EQ(loaded.model->cells[0]->porosity, 0.25);
  expect_simulator_released();
}

}  // namespace

namespace {

TEST(ReadModel, SectionTextsThatOnlyTheReadRefuses) {
  struct read_case {
    const char* member;
    const char* value;
    const char* message;
    const char* action;
  };
  for (const read_case& c :
       {read_case{"NAME_FILE", "model.NOT_SET.nam", "NAME_FILE not specified in QUARLEN section of kor-VANTEXI input file.",
                  "Add it. See manual for details."},
        read_case{"GSF_TYPE", "GSF_V.1.1.0 rev", "Unknown GSF_FILE TYPE.",
                  "Check input file and try again. See manual for details."}}) {
    framework_dir d(std::string("quarlen_read_refuses_") + c.member);
    quarlen_fixture::write_model(std::filesystem::current_path(), model{});
    Json::Value section = quarlen_fixture::section();
    if (std::string(c.member) == "GSF_TYPE") {
      section["GSF_FILE"]["TYPE"] = c.value;
    } else {
      section[c.member] = c.value;
    }
    const auto loaded = load(section);
    EXPECT_TRUE(loaded.model->error_flag) << c.member;
    EXPECT_EQ(loaded.model->log["Error(s)"]["Message"].asString(), c.message);
    EXPECT_EQ(loaded.model->log["Error(s)"]["Possible Action(s)"].asString(), c.action);
    expect_simulator_released();
  }
}

TEST(ReadModel, ProvideConnectionWarnsThatTheLayersDecide) {
  framework_dir d("quarlen_provide_connection");
  model m;
  m.nlay = 2;
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  Json::Value section = quarlen_fixture::section();
  section["OPTIONS"].append("provide_connection");
  const auto loaded = load(section);
  const cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
  ASSERT_TRUE(q.log["Warning(s)"].isArray());
  EXPECT_NE(q.log["Warning(s)"][0].asString().find("supplies no connection codes"), std::string::npos);
  // Node 27 of layer 1 over node 127 of layer 2.
  ASSERT_EQ(q.cells[26]->lower_neighbours.size(), 1u);
  EXPECT_EQ(q.cells[26]->lower_neighbours[0]->node, 127);
  EXPECT_EQ(q.cells[126]->upper_neighbours[0]->node, 27);
  EXPECT_EQ(q.cells[26]->horizontal_neighbours.size(), 4u);
}

}  // namespace

namespace {

// OUTPUT_PRECISION: a text containing "single" reads 4-byte reals, any other
// text ("float" and "double" alike) 8-byte reals. The face flow of the
// loaded first step is the model's own closed form Q = K i delc b.
TEST(ReadModel, PrecisionTextsWithoutSingleReadDoublePrecisionFiles) {
  struct precision_case {
    const char* text;
    int width;
  };
  for (const precision_case& c : {precision_case{"float", 8}, precision_case{"DOUBLE", 8},
                                  precision_case{"Single", 4}, precision_case{"single or double", 4}}) {
    SCOPED_TRACE(c.text);
    framework_dir d(std::string("quarlen_precision_") + std::to_string(c.width));
    model m;
    m.real_width = c.width;
    const auto loaded = load(m, quarlen_fixture::section(c.text));
    cls_quarlen& q = *loaded.model;
    ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
    EXPECT_EQ(q.head_file->single_precision, c.width == 4);
    q.set_master_timing();
    ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
    q.set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
    for (cls_cell* c : q.cells) c->reset_flows();
    ASSERT_NE(q.advance_time_step(), nullptr) << q.log.toStyledString();
    // Node 27 (row 2, column 7) passes Q to node 28 on its right.
    const cls_cell* cell = q.cells[26];
    EXPECT_NEAR(cell->face_flow.at(q.cells[27]), -quarlen_fixture::face_flow(m), 1e-6);
    EXPECT_NEAR(cell->head, quarlen_fixture::head_at(m, 65.0), 1e-4);
  }
}

}  // namespace

namespace {

// A PATH property outside its range counts in an active cell only: cell 2
// of a row of four, inactive, may hold a porosity of 5; cell 3 may not.
TEST(ReadModel, PathPropertiesOutsideTheirRangesInActiveCells) {
  for (const int cell : {2, 3}) {
    SCOPED_TRACE(cell);
    framework_dir d("quarlen_path_ranges");
    model m;
    m.nrow = 1;
    m.ncol = 4;
    m.ibound = {-1, cell == 2 ? 0 : 1, 1, -1};
    std::string porosity = "INTERNAL 1.0 (FREE) 0\n";
    for (int c = 1; c <= 4; ++c) porosity += c == cell ? "5 " : "0.25 ";
    m.path_text = "# PATH\nheading\nCONSTANT 0\n" + porosity + "\nCONSTANT 1\nCONSTANT 0\nCONSTANT 0\nCONSTANT 0\n";
    const auto loaded = load(m);
    const cls_quarlen& q = *loaded.model;
    if (cell == 2) {
      EXPECT_FALSE(q.error_flag) << q.log.toStyledString();
      continue;
    }
    EXPECT_TRUE(q.error_flag);
    EXPECT_EQ(q.log["Error(s)"]["Message"].asString(),
              "The PATH file (model.path) gives the active cell 3 (layer 1) a POROSITY of 5; it must be above 0 and at "
              "most 1.");
    EXPECT_EQ(q.log["Error(s)"]["File"].asString(), "model.path");
    expect_simulator_released();
  }
}

// A PATH file that stops the array readers: the stop's text, which names no
// file, and the PATH file beside it; the read ends as the model's own error,
// with nothing of the simulator left. A bad array that the PATH file takes
// from an OPEN/CLOSE file is named in the reader's own text.
TEST(ReadModel, PathFileThatStopsTheArrayReadersIsNamed) {
  struct stop_case {
    const char* name;
    std::string path_text;
    const char* message_start;
    const char* message_part;
  };
  for (const stop_case& c :
       {stop_case{"control record cut short", "# PATH\nheading\nCONSTANT 0\nCONSTANT 0.25\nCONST",
                  "ERROR READING ARRAY CONTROL RECORD FOR              RETARDATION FOR LAYER   1", ""},
        stop_case{"values cut short", "# PATH\nheading\nCONSTANT 0\nINTERNAL 1.0 (FREE) 0\n0.25 0.25\n",
                  "END OF FILE ON UNIT 15 (FILE model.path)", ""},
        stop_case{"bad values of an OPEN/CLOSE file",
                  "# PATH\nheading\nCONSTANT 0\nOPEN/CLOSE porosity.txt 1.0 (FREE) 0\nCONSTANT 1\nCONSTANT 0\n"
                  "CONSTANT 0\nCONSTANT 0\n",
                  "ERROR CONVERTING \"abc\" TO A REAL NUMBER", "(FILE porosity.txt)"}}) {
    SCOPED_TRACE(c.name);
    framework_dir d("quarlen_path_stop");
    framework_files::write_text("porosity.txt", "0.25 0.25 abc\n");
    model m;
    m.path_text = c.path_text;
    const auto loaded = load(m);
    const cls_quarlen& q = *loaded.model;
    EXPECT_TRUE(q.error_flag);
    EXPECT_EQ(q.log["Error(s)"]["Message"].asString().rfind(c.message_start, 0), 0u)
        << q.log["Error(s)"].toStyledString();
    EXPECT_EQ(q.log["Error(s)"]["Possible Action(s)"].asString(), "Check console and kvtxi_quarlen.lst for details.");
    EXPECT_NE(q.log["Error(s)"]["Message"].asString().find(c.message_part), std::string::npos);
    EXPECT_EQ(q.log["Error(s)"]["File"].asString(), "model.path");
    EXPECT_TRUE(q.cells.empty());
    expect_simulator_released();
  }
}

// Lines after the six arrays are not read: the first that is neither blank
// nor a comment is warned of, naming the file and the line, in the model's
// log and the list file; a file that ends with blank and comment lines is
// not.
TEST(ReadModel, LinesAfterThePathArraysAreWarnedOf) {
  const std::string arrays = "CONSTANT 0\nCONSTANT 0.25\nCONSTANT 1\nCONSTANT 0\nCONSTANT 0\nCONSTANT 0\n";
  for (const bool extra : {false, true}) {
    SCOPED_TRACE(extra);
    framework_dir d("quarlen_path_rest");
    model m;
    m.path_text = "# PATH\nheading\n" + arrays + "\n# notes\n   \n" + (extra ? "CONSTANT 0.0\nmore\n" : "");
    const auto loaded = load(m);
    const cls_quarlen& q = *loaded.model;
    ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
    const std::string list = file_text("kvtxi_quarlen.lst");
    if (!extra) {
      EXPECT_FALSE(q.log.isMember("Warning(s)")) << q.log.toStyledString();
      EXPECT_EQ(list.find("ARE NOT READ"), std::string::npos);
      continue;
    }
    ASSERT_EQ(q.log["Warning(s)"].size(), 1u);
    EXPECT_EQ(q.log["Warning(s)"][0].asString(),
              "The PATH file (model.path) goes on after its six arrays (IVELOCITY, POROSITY, RETARDATION, DL, DTH and "
              "DTV of every layer): line 12 (\"CONSTANT 0.0\") and the lines after it are not read. Check that no "
              "line of the file is missing or extra.");
    EXPECT_NE(list.find(" WARNING: LINE 12 OF THE PATH FILE \"model.path\" AND THE LINES AFTER IT ARE NOT READ: THE "
                        "SIX ARRAYS END BEFORE IT"),
              std::string::npos)
        << list;
    // The console's justified lines spread the words apart.
    EXPECT_NE(words(loaded.console).find("line 12 (\"CONSTANT 0.0\")"), std::string::npos) << loaded.console;
  }
}


// The unstructured grid of three nodes (write_three_node_disu) with the
// areas `layer_1_areas` in layer 1 and 1 in layer 2, its GSF file
// giving nodes 1 and 2 the unit squares at x 0 and 1 and node 3 the one at
// x `node_3_x`. Read up to its head-save file, which it has not.
loader_test::loaded_model load_three_node_disu(const std::string& layer_1_areas, double node_3_x) {
  loader_test::write_three_node_disu(layer_1_areas, "1.0");
  std::ostringstream gsf;
  gsf << "kor-vantexiv110\n10\n1 0 0\n2 1 0\n3 2 0\n4 0 1\n5 1 1\n6 2 1\n";
  gsf << "7 " << node_3_x << " 0\n8 " << node_3_x + 1 << " 0\n9 " << node_3_x + 1 << " 1\n10 " << node_3_x << " 1\n";
  gsf << "1 0.5 0.5 4 1 2 5 4 0 2 0 0\n2 1.5 0.5 4 2 3 6 5 0 0 0 1\n";
  gsf << "3 " << node_3_x + 0.5 << " 0.5 4 7 8 9 10 0 0 0 0\n";
  framework_files::write_text("m.gsf", gsf.str());
  Json::Value section = quarlen_fixture::section();
  section["NAME_FILE"] = "m.nam";
  section["GSF_FILE"]["FILE_NAME"] = "m.gsf";
  return load(section);
}

// The DISU file's AREA is what the outlines are held against: node 2 given
// 1.5 is refused, naming both files, the node with its layer and both
// areas (rounding each coordinate to a thousandth of the width moves the
// unit square by 1e-3 x 1 x 8 / 2 = 0.004, and the given area, as a
// square's, by 2e-3 x 1.5 = 0.003: 0.007 together). A node beneath another
// must lie under it: node 3 put 3 east of node 2 is refused as lying apart
// from it, further than rounding two unit squares' corners by a thousandth
// can open (sqrt(2) x 1e-3 x (1 + 1) = 0.0028). In place, with
// the right areas, the grid is taken (the read then ends at the head-save
// file, which this model has not).
TEST(ReadModel, UnstructuredGridOutlinesAreHeldAgainstItsAreasAndConnections) {
  {
    framework_dir d("quarlen_disu_area");
    const auto loaded = load_three_node_disu("1 1.5", 1.0);
    ASSERT_TRUE(loaded.model->error_flag);
    EXPECT_EQ(loaded.model->log["Error(s)"]["Message"].asString(),
              "The GSF file (m.gsf) does not describe the cells of the DISU file (m.dis): cell 2 (layer 1) has an area "
              "of 1 in the GSF file and of 1.5 in the DISU file (AREA), a difference of 0.5, more than rounding the "
              "numbers of both to a thousandth of the cell's width could make (0.007).");
    EXPECT_EQ(loaded.model->log["Error(s)"]["File"].asString(), "m.gsf");
    expect_simulator_released();
  }
  {
    framework_dir d("quarlen_disu_apart");
    const auto loaded = load_three_node_disu("1 1", 5.0);
    ASSERT_TRUE(loaded.model->error_flag);
    EXPECT_EQ(loaded.model->log["Error(s)"]["Message"].asString(),
              "The GSF file (m.gsf) does not place the cells as the DISU file (m.dis) connects them: cell 2 (layer 1) "
              "and cell 3 (layer 2) are connected in the DISU file, but their outlines in the GSF file lie 3 "
              "apart, more than rounding their coordinates to a thousandth of the cells' widths could open "
              "(0.0028).");
    EXPECT_EQ(loaded.model->log["Error(s)"]["File"].asString(), "m.gsf");
  }
  {
    framework_dir d("quarlen_disu_in_place");
    const auto loaded = load_three_node_disu("1 1", 1.0);
    ASSERT_TRUE(loaded.model->error_flag);
    EXPECT_EQ(loaded.model->log["Error(s)"]["Message"].asString(),
              "There was a problem opening the QUARLEN head-save file (m.hds).");
  }
}

}  // namespace
