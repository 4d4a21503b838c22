#pragma once

// A test base with a temporary folder, a list file on unit 6 and a captured
// console (unit_test_base), for flow-property routines that write notices
// or stop.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "flow_grid_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/unit_fixture.h"

class flow_list_test : public unit_test_base {
 protected:
  static constexpr int list_unit = 6;
  void open_list() {
    if (!sim::unit_is_open(list_unit)) {
      sim::open_unit(list_unit, path("flow.lst"), sim::unit_form::formatted,
                     sim::unit_status::replace, sim::unit_action::write);
      sim::set_list_unit(list_unit);
    }
    sim::global_dimensions.LIST_UNIT = list_unit;
  }
  std::string list_text() {
    sim::flush_all_units();
    return read_file("flow.lst");
  }
  // Installs the grid, opens the list file, runs `prepare`, writes `text`
  // as the package file on `unit` and reads it through the entry as the BCF
  // (`bcf` true) or the LPF package. Returns the BCF argument afterwards.
  int read_flow_package(const flow_grid::layout& g, bool bcf, int unit, const std::string& text,
                        const std::function<void()>& prepare, int lak = 0, int tvm = 0) {
    flow_grid::install(g);
    open_list();
    sim::create_named_parameter_table();
    if (prepare) prepare();
    write_file("model.flow", text);
    sim::close_unit(unit);
    sim::open_unit(unit, path("model.flow"), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    int bcf_unit = bcf ? unit : 0, lpf_unit = bcf ? 0 : unit;
    sim::BCF_ALLOCATE_READ(bcf_unit, lak, lpf_unit, tvm);
    return bcf_unit;
  }
  void TearDown() override {
    sim::release_named_parameter_table();
    unit_test_base::TearDown();
  }
  // Runs `body`, expects a stop, returns the list file. A stop closes its
  // report with the line naming the file and line read last; that line is
  // checked here and left out of the text returned, which ends with the
  // package's own report.
  template <class F>
  std::string expect_stop(F&& body) {
    bool stopped = false;
    try {
      body();
    } catch (const sim::simulator_stop& stop) {
      stopped = true;
      EXPECT_EQ(stop.status(), 1);
    }
    EXPECT_TRUE(stopped) << "no stop";
    std::string list = list_text();
    const std::string location = sim::last_read_location();
    if (location.empty()) return list;
    const std::string last = location + "\n";
    const bool closes = list.size() >= last.size() && list.compare(list.size() - last.size(), last.size(), last) == 0;
    EXPECT_TRUE(closes) << "the report does not close with \"" << location << "\":\n" << list;
    if (closes) list.resize(list.size() - last.size());
    return list;
  }
};
