#pragma once

// A test base with a temporary folder, a list file on unit 6 and a captured
// console (unit_test_base), for flow-property routines that write notices
// or stop.

#include <gtest/gtest.h>

#include <string>

#include "simulator/core/model_state.h"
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
  // Runs `body`, expects a stop, returns the list file.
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
    return list_text();
  }
};
