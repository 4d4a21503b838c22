#include "tracking/simulation_runs.h"

#include <string>

namespace {

// Stands for the simulation runs until the tracking is built: the record
// says so and carries the error flag, so no run passes for a success.
std::unique_ptr<simulation_record> unavailable_run(const char* kind_name) {
  auto record = std::make_unique<simulation_record>();
  record->log["Error(s)"]["Message"] = std::string(kind_name) + " simulations are not available in this build.";
  record->log["Error(s)"]["Possible Action(s)"] =
      std::string("Use a build of kor-VANTEXI that runs ") + kind_name + " simulations.";
  record->error_flag = true;
  return record;
}

}  // namespace

std::unique_ptr<simulation_record> run_pathline_simulation(const Json::Value&, cls_flowmodel*) {
  return unavailable_run("Pathline");
}

std::unique_ptr<simulation_record> run_endpoint_simulation(const Json::Value&, cls_flowmodel*) {
  return unavailable_run("Endpoint");
}

std::unique_ptr<simulation_record> run_velocity_simulation(const Json::Value&, cls_flowmodel*) {
  return unavailable_run("Velocity");
}
