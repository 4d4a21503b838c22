#pragma once

// A whole tracker run in this process on the input written to input.json,
// with its exit status, console text and run log.

#include <functional>
#include <sstream>
#include <string>

#include <json/json.h>

#include "loader/loader_support.h"
#include "loader/quarlen_model.h"
#include "shell/program.h"
#include "support/framework_files.h"
#include "support/log_helpers.h"

namespace loader_test {

struct run_result {
  int status = -1;
  std::string out;
  Json::Value log;
};

// `register_kinds` enters the flow-model kinds the run builds: a test's own
// QUARLEN kind in place of the program's, which the caller enters again
// after the run.
inline run_result run_tracker_on(const Json::Value& input,
                                 const std::function<void()>& register_kinds = register_quarlen_flow_model) {
  register_kinds();
  framework_files::write_text("input.json", input.toStyledString());
  run_result r;
  std::ostringstream out, err;
  std::istringstream in;
  kvtxi::run_environment environment;
  environment.in = &in;
  environment.out = &out;
  environment.err = &err;
  const console_handle_t saved = console_handle;
  {
    simulator_console quiet;
    r.status = kvtxi::run_tracker({"input.json"}, environment);
  }
  console_handle = saved;
  r.out = out.str() + err.str();
  r.log = parse_json(bytes_of("KVTXI.log"));
  return r;
}

}  // namespace loader_test
