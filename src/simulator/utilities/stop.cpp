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

std::string stop_notice(stop_cause cause) {
  const std::string stopped =
      cause == stop_cause::run ? "ZEB-TRANSPORT stopped during the run" : "ZEB-TRANSPORT stopped on an input error";
  std::string name = the_list_unit > 0 ? unit_file_name(the_list_unit) : std::string();
  if (name.empty()) return stopped + " (no list file is open)";
  return stopped + "; see the list file \"" + name + "\"";
}

std::string stop_notice() { return stop_notice(current_stop_cause()); }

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
thread_local const stop_trailer_scope* stop_trailer = nullptr;

// The phase of a time step the run is in (run_phase_scope).
thread_local const run_phase_scope* run_phase = nullptr;

// Set while a run_failure_scope lives.
thread_local bool run_failure = false;

bool origin_named() { return stop_origin != nullptr && !stop_origin->file.empty(); }

// The line saying where the fault lies ("" for none).
std::string stop_location() {
  // A failure of the run owes nothing to any value read, not even one
  // whose check it interrupted.
  if (run_failure) {
    if (stop_trailer != nullptr) return stop_trailer->text();
    return run_phase != nullptr ? run_phase->text() : std::string();
  }
  // A named origin is the most specific: a figure computed from one line's
  // values names that line.
  if (origin_named()) return " THE VALUE WAS READ AT " + read_position_text(*stop_origin);
  if (stop_trailer != nullptr) return stop_trailer->text();
  if (run_phase != nullptr) return run_phase->text();
  // Most stops of the input are about the line read last, and their own
  // texts name no file.
  return last_read_location();
}

// The file stop_location() names as the place of the fault ("" for none).
std::string stop_file() {
  if (run_failure) return {};
  if (origin_named()) return stop_origin->file;
  if (stop_trailer != nullptr || run_phase != nullptr) return {};
  return last_read_position().file;
}

// The file the last stop named (last_stop_file()).
thread_local std::string stopped_file;

}  // namespace

std::string last_stop_file() { return stopped_file; }

stop_cause current_stop_cause() {
  if (run_failure) return stop_cause::run;
  if (origin_named()) return stop_cause::input;
  if (stop_trailer != nullptr && stop_trailer->cause() == stop_cause::run) return stop_cause::run;
  return run_phase != nullptr ? stop_cause::run : stop_cause::input;
}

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
    stopped_file = stop_file();
    const std::string location = stop_location();
    if (!location.empty()) {
      write_report_record(CONSOLE_UNIT, location);
      if (list_open) write_report_record(list, location);
    }
    reporting = false;
  }
  const stop_cause cause = current_stop_cause();
  flush_all_units();
  if (!detail.empty()) std::cerr << detail << '\n';
  std::cerr << stop_notice(cause) << std::endl;
}

stop_origin_scope::stop_origin_scope(const read_position& origin) : previous_(stop_origin) {
  stop_origin = &origin;
}

stop_origin_scope::stop_origin_scope(const read_position* origin) : previous_(stop_origin) {
  if (origin != nullptr && !origin->file.empty()) stop_origin = origin;
}

stop_origin_scope::~stop_origin_scope() { stop_origin = previous_; }

stop_trailer_scope::stop_trailer_scope(std::string trailer, stop_cause cause)
    : trailer_(std::move(trailer)), cause_(cause), previous_(stop_trailer) {
  stop_trailer = this;
}

stop_trailer_scope::stop_trailer_scope(stop_trailer_maker make, const void* context, stop_cause cause)
    : make_(make), context_(context), cause_(cause), previous_(stop_trailer) {
  stop_trailer = this;
}

stop_trailer_scope::~stop_trailer_scope() { stop_trailer = previous_; }

std::string stop_trailer_scope::text() const { return make_ != nullptr ? make_(context_) : trailer_; }

run_phase_scope::run_phase_scope(const char* phase, const int& period, const int& step)
    : phase_(phase), period_(&period), step_(&step), previous_(run_phase) {
  run_phase = this;
}

run_phase_scope::~run_phase_scope() { run_phase = previous_; }

std::string run_phase_scope::text() const {
  return " THE RUN STOPPED IN " + std::string(phase_) + " OF TIME STEP " + std::to_string(*step_) +
         ", STRESS PERIOD " + std::to_string(*period_);
}

run_failure_scope::run_failure_scope() : previous_(run_failure) { run_failure = true; }

run_failure_scope::~run_failure_scope() { run_failure = previous_; }

std::string name_file_trailer(const std::string& name_file) {
  return " THE ENTRY IS MISSING FROM THE NAME FILE \"" + name_file + "\"";
}

int finish_simulator_stop(const simulator_stop& stop) {
  try {
    // The stop has said why already: a write failing now adds nothing.
    close_all_units(false);
  } catch (const simulator_stop&) {
    // a failing close has already announced itself; the status stays
  }
  return stop.status();
}

}  // namespace sim
