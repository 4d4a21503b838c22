#include "simulator/utilities/stop.h"

#include <atomic>
#include <iostream>

#include "simulator/utilities/units.h"

namespace sim {

namespace {
std::atomic<int> the_list_unit{0};
}

void set_list_unit(int unit) { the_list_unit = unit; }
int list_unit() { return the_list_unit; }

std::string stop_notice() {
  std::string name = the_list_unit > 0 ? unit_file_name(the_list_unit) : std::string();
  if (name.empty()) return "ZEB-TRANSPORT stopped on an input error (no list file is open)";
  return "ZEB-TRANSPORT stopped on an input error; see the list file \"" + name + "\"";
}

void announce_stop(const std::string& detail) {
  flush_all_units();
  if (!detail.empty()) std::cerr << detail << '\n';
  std::cerr << stop_notice() << std::endl;
}

int finish_simulator_stop(const simulator_stop& stop) {
  try {
    close_all_units();
  } catch (const simulator_stop&) {
    // a failing close has already announced itself; the status stays
  }
  return stop.status();
}

}  // namespace sim
