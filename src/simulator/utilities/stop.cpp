#include "simulator/utilities/stop.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <utility>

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

void write_report_record(int unit, std::string_view text) {
  try {
    write_record(unit, text);
  } catch (const simulator_stop&) {
  }
}

namespace {

// Set while a stop writes its report: a write failing inside it stops again,
// and that stop only throws.
thread_local bool reporting = false;

// The origin a stop names in place of the line read last (stop_origin_scope).
thread_local const read_position* stop_origin = nullptr;

// The trailer a stop writes in place of the line read last (stop_trailer_scope).
thread_local const std::string* stop_trailer = nullptr;

}  // namespace

void announce_stop(const std::string& detail, bool detail_in_list_file, bool detail_on_console) {
  if (!reporting) {
    reporting = true;
    const int list = the_list_unit;
    const bool list_open = list > 0 && unit_is_open(list);
    const bool to_list = list_open && !detail_in_list_file && !detail.empty();
    if (to_list) write_report_record(list, " ");
    std::size_t from = 0;
    while (!detail.empty() && from <= detail.size() && (to_list || detail_on_console)) {
      const std::size_t to = std::min(detail.find('\n', from), detail.size());
      std::string record(1, ' ');
      record.append(detail, from, to - from);
      if (to_list) write_report_record(list, record);
      if (detail_on_console) write_report_record(CONSOLE_UNIT, record);
      from = to + 1;
    }
    // Where the input stood: most stops are about the line read last, and
    // their own texts name no file. A named origin is the most specific: a
    // figure computed from one line's values names that line.
    const std::string location = stop_origin != nullptr && !stop_origin->file.empty()
                                     ? " THE VALUE WAS READ AT " + read_position_text(*stop_origin)
                                 : stop_trailer != nullptr ? *stop_trailer
                                                           : last_read_location();
    if (!location.empty()) {
      write_report_record(CONSOLE_UNIT, location);
      if (list_open) write_report_record(list, location);
    }
    reporting = false;
  }
  flush_all_units();
  if (!detail.empty()) std::cerr << detail << '\n';
  std::cerr << stop_notice() << std::endl;
}

stop_origin_scope::stop_origin_scope(const read_position& origin) : previous_(stop_origin) {
  stop_origin = &origin;
}

stop_origin_scope::stop_origin_scope(const read_position* origin) : previous_(stop_origin) {
  if (origin != nullptr && !origin->file.empty()) stop_origin = origin;
}

stop_origin_scope::~stop_origin_scope() { stop_origin = previous_; }

stop_trailer_scope::stop_trailer_scope(std::string trailer) : trailer_(std::move(trailer)), previous_(stop_trailer) {
  stop_trailer = &trailer_;
}

stop_trailer_scope::~stop_trailer_scope() { stop_trailer = previous_; }

std::string name_file_trailer(const std::string& name_file) {
  return " THE ENTRY IS MISSING FROM THE NAME FILE \"" + name_file + "\"";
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
