#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/log_section.h"

class cls_flowmodel;
struct simulation_record;

namespace kvtxi {

// Program information, constant for the life of the process.
inline constexpr const char* program_title = "kor-VANTEXI";
inline constexpr const char* program_subtitle = "A Ground-Water Path and Travel-Time Simulator";
inline constexpr const char* program_version = "2.1.8";
inline constexpr const char* program_date = "02/2024";
inline constexpr const char* program_developer = "The kor-VANTEXI developers";
inline constexpr const char* program_credit_line = "Groundwater path and travel-time modelling";

enum class simulation_kind { pathline, endpoint, velocity };

// Creates the flow model of a FLOW_MODEL_TYPE member ("QUARLEN", "NARG_VEVA",
// "VAVA") from its section.
using flow_model_maker = std::function<std::unique_ptr<cls_flowmodel>(const std::string& kind, const Json::Value& section)>;
// Runs one whole simulation on the flow model and returns its record.
using simulation_runner =
    std::function<std::unique_ptr<simulation_record>(simulation_kind kind, const Json::Value& section, cls_flowmodel* flow_model)>;

// The simulation runs of the tracking subsystem, selected by kind.
std::unique_ptr<simulation_record> run_simulation_of_kind(simulation_kind kind, const Json::Value& section,
                                                          cls_flowmodel* flow_model);

// Where a run reads and writes. The program uses the defaults; tests give
// their own streams, log path and flow-model and simulation makers.
struct run_environment {
  std::istream* in;
  std::ostream* out;
  std::ostream* err;
  std::string log_path = "KVTXI.log";
  flow_model_maker make_flow_model;
  simulation_runner run_simulation;
  run_environment();
};

// Runs one complete tracker job and returns the process exit status: 0 after
// a run without a recorded failure, 1 otherwise. `arguments` are the command
// line's arguments after the program name.
int run_tracker(const std::vector<std::string>& arguments, const run_environment& environment);
int run_tracker(int argc, char** argv);

// True when the argument, lower-cased, contains the (lower-case) word.
bool argument_holds(const std::string& argument, std::string_view word);

// Local calendar text of a wall-clock reading in 100-nanosecond units since
// 1970-01-01 UTC, e.g. "Wed Dec 02 09:05:01 2026\n" (day of month always in
// two digits).
std::string calendar_text(std::int64_t ticks);

// The two closing lines of the elapsed time in seconds (3 decimals) and
// minutes (1 decimal), each ending in a line feed.
std::string elapsed_lines(double seconds);

}  // namespace kvtxi
