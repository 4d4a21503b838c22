#pragma once

// Helpers of the loader tests: a working folder per test, a load of the
// model written there, and the check that nothing of the simulator is left.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "flowmodels/framework_test_support.h"
#include "flowmodels/path_package.h"
#include "loader/quarlen_fixture.h"
#include "loader/quarlen_model.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/mnw2_input.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "support/console_capture.h"
#include "support/framework_files.h"

namespace loader_test {

// The bytes of a file ("" when it cannot be read).
inline std::string bytes_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The simulator's own console lines go here while a test runs.
class simulator_console {
 public:
  simulator_console() { sim::set_console_stream(&text_); }
  ~simulator_console() { sim::set_console_stream(&std::cout); }
  std::string str() const { return text_.str(); }

 private:
  std::ostringstream text_;
};

// A model read through read_model, with what went to the console.
struct loaded_model {
  std::unique_ptr<cls_quarlen> model;
  std::string console;
};

inline loaded_model load(const Json::Value& section) {
  loaded_model result;
  console_capture console;
  simulator_console simulator;
  result.model = std::make_unique<cls_quarlen>(section);
  if (!result.model->error_flag) result.model->read_model();
  result.console = console.str();
  return result;
}

// Writes the model into the current folder and reads it.
inline loaded_model load(const quarlen_fixture::model& m, const Json::Value& section = quarlen_fixture::section()) {
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  return load(section);
}

// Nothing of the simulator is left: no unit open, the shared records,
// package records and the list unit empty.
inline void expect_simulator_released() {
  std::vector<int> open;
  for (int unit = 1; unit <= 199; ++unit)
    if (sim::unit_is_open(unit)) open.push_back(unit);
  EXPECT_TRUE(open.empty()) << "unit " << open.front() << " is open";
  EXPECT_EQ(sim::global_dimensions.NODES, 0);
  EXPECT_EQ(sim::global_dimensions.NLAY, 0);
  EXPECT_FALSE(sim::global_connectivity.IA.allocated());
  EXPECT_FALSE(sim::global_cell_arrays.IBOUND.allocated());
  for (int row = 1; row <= sim::PACKAGE_ROW_COUNT; ++row) EXPECT_EQ(sim::PACKAGE_UNITS(row), 0) << row;
  EXPECT_FALSE(sim::bcf_flow_properties.HK.allocated());
  EXPECT_FALSE(sim::bcf_flow_properties.LAYCON.allocated());
  EXPECT_FALSE(sim::path_package.POROSITY.allocated());
  EXPECT_FALSE(sim::wel_state.list.allocated());
  EXPECT_FALSE(sim::chd_state.list.allocated());
  EXPECT_FALSE(sim::mnw2.allocated);
  EXPECT_FALSE(sim::lak_state.LAK_STAGE_NEW.allocated());
  EXPECT_FALSE(sim::lak_state.LAK_STAGE_INITIAL.allocated());
  EXPECT_FALSE(sim::xmd_options.created);
  EXPECT_FALSE(sim::xmd_factor_storage.NEW_POSITION.allocated());
  EXPECT_EQ(sim::list_unit(), 0);
}

// The words of a text, blanks and line ends between them dropped: the
// console's red printer spreads a long message over justified lines.
inline std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string word, all;
  while (in >> word) all += (all.empty() ? "" : " ") + word;
  return all;
}

// What a test compares of two loads of the same model: every cell's
// geometry, properties and connections.
inline std::string cell_summary(const cls_flowmodel& model) {
  std::ostringstream t;
  t.precision(17);
  for (const cls_cell* c : model.cells) {
    t << c->node << " " << c->layer << " " << c->top << " " << c->bottom << " " << c->min_x << " " << c->max_x
      << " " << c->min_y << " " << c->max_y << " " << c->porosity << " |";
    for (const cls_cell* n : c->horizontal_neighbours) t << " h" << n->node;
    for (const cls_cell* n : c->upper_neighbours) t << " u" << n->node;
    for (const cls_cell* n : c->lower_neighbours) t << " l" << n->node;
    t << "\n";
  }
  return t.str();
}

// A model of three nodes on an unstructured grid, written into the current
// folder as m.nam and its files: nodes 1 and 2 side by side in layer 1
// (tops 10, bottoms 6 and 4), node 3 beneath node 2 (4 to 0), connected
// 1 - 2 - 3; the areas of layer 1 `layer_1_areas` (its two values), of
// layer 2 `layer_2_area`; BCF, one steady period, porosity 0.2; heads and
// budgets saved to m.hds and m.cbb (not written here).
inline void write_three_node_disu(const std::string& layer_1_areas, const std::string& layer_2_area) {
  using framework_files::write_text;
  write_text("m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDISU 11 m.dis\nBCF6 13 m.bcf\nOC 12 m.oc\nPATH 15 m.path\n"
                      "DATA(BINARY) 50 m.cbb\nDATA(BINARY) 51 m.hds\n");
  write_text("m.bas", "# chain\n# model\nFREE\nCONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 8.0\nCONSTANT 3.0\n");
  write_text("m.dis", "3 2 7 0 1 4 2 0\n0 0\nINTERNAL 1 (FREE) -1\n2 1\nINTERNAL 1 (FREE) -1\n10 10\nCONSTANT 4.0\n"
                      "INTERNAL 1 (FREE) -1\n6 4\nCONSTANT 0.0\nINTERNAL 1.0 (FREE) -1\n" +
                          layer_1_areas + "\nCONSTANT " + layer_2_area +
                          "\nINTERNAL 1 (FREE) -1\n2 3 2\nINTERNAL 1 (FREE) -1\n1 2 2 -1 3 3 2\n"
                          "INTERNAL 1 (FREE) -1\n0 5 0 5 1 0 3\nINTERNAL 1 (FREE) -1\n0 20 0 20 20 0 20\n1.0 1 1.0 SS\n");
  write_text("m.bcf", "50 -1.0 0 0 0 0 0 0\n0 0\nCONSTANT 1.0\nINTERNAL 1.0 (FREE) -1\n8.0 12.0\nCONSTANT 0.1\n"
                      "CONSTANT 8.0\n");
  write_text("m.oc", "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nSAVE HEAD\nSAVE BUDGET\n");
  framework_files::path_constants path;
  path.porosity = 0.2;
  write_text("m.path", framework_files::path_text(2, path));
}

}  // namespace loader_test
