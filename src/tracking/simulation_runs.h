#pragma once

#include <memory>

#include "shell/log_section.h"

class cls_flowmodel;

// What the shell keeps of one simulation: its message section and error flag.
struct simulation_record {
  virtual ~simulation_record() = default;
  log_section log;
  bool error_flag = false;
};

// Each reads the simulation's options and particles from its section, runs the
// whole simulation on the flow model and returns the record the caller owns.
std::unique_ptr<simulation_record> run_pathline_simulation(const Json::Value& section, cls_flowmodel* flow_model);
std::unique_ptr<simulation_record> run_endpoint_simulation(const Json::Value& section, cls_flowmodel* flow_model);
std::unique_ptr<simulation_record> run_velocity_simulation(const Json::Value& section, cls_flowmodel* flow_model);
