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

}  // namespace loader_test
