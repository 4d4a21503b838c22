#pragma once

#include <memory>

#include "shell/log_section.h"
#include "tracking/simulation_options.h"

class cls_flowmodel;

// Each reads the simulation's options and particles from its section, runs
// the whole simulation on the flow model (tracking workers, output file,
// progress and timing on the console) and returns the record, which the
// caller owns; its error flag tells whether the simulation failed. An
// exception met on a worker thread (memory exhaustion among them) is raised
// again on the calling thread once every worker has been joined.
std::unique_ptr<simulation_record> run_pathline_simulation(const Json::Value& section, cls_flowmodel* flow_model);
std::unique_ptr<simulation_record> run_endpoint_simulation(const Json::Value& section, cls_flowmodel* flow_model);
std::unique_ptr<simulation_record> run_velocity_simulation(const Json::Value& section, cls_flowmodel* flow_model);

// The progress bar of a run: 16 blanks, "[", 30 cells ("|" for the share
// done), "]", the percentage in 4 columns, " %" and a carriage return. The
// fraction is held to 0 to 1.
std::string progress_bar_text(double fraction);
