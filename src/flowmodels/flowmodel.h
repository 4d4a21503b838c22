#pragma once

#include <ostream>
#include <string>

#include "shell/log_section.h"

class cls_cell;
struct time_step_record;

// The abstract flow model through which the shell, the simulations and the
// particles see a groundwater flow model. The kinds (QUARLEN, FRAMEWORK,
// VAVA) derive from it.
class cls_flowmodel {
 public:
  explicit cls_flowmodel(const Json::Value& section);
  virtual ~cls_flowmodel();
  cls_flowmodel(const cls_flowmodel&) = delete;
  cls_flowmodel& operator=(const cls_flowmodel&) = delete;

  // Virtual operations, in this order.
  virtual time_step_record* advance_time_step();
  virtual void print_summary(std::ostream& os);
  virtual void read_model();
  virtual void set_master_timing();
  virtual void set_tracking_time_steps(std::string direction, double* end_time,
                                       double min_release, double max_release);
  virtual cls_cell* find_cell_in_layer(double x, double y, int layer);
  virtual cls_cell* find_cell_xyz(double x, double y, double z);
  virtual cls_cell* find_cell_from_layer_down(double x, double y, int start_layer);
  virtual void no_operation();

  log_section log;
  bool error_flag = false;
};
