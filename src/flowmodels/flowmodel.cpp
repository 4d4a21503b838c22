#include "flowmodels/flowmodel.h"

cls_flowmodel::cls_flowmodel(const Json::Value&) {}
cls_flowmodel::~cls_flowmodel() = default;

time_step_record* cls_flowmodel::advance_time_step() { return nullptr; }
void cls_flowmodel::print_summary(std::ostream&) {}
void cls_flowmodel::read_model() {}
void cls_flowmodel::set_master_timing() {}
void cls_flowmodel::set_tracking_time_steps(std::string, double*, double, double) {}
cls_cell* cls_flowmodel::find_cell_in_layer(double, double, int) { return nullptr; }
cls_cell* cls_flowmodel::find_cell_xyz(double, double, double) { return nullptr; }
cls_cell* cls_flowmodel::find_cell_from_layer_down(double, double, int) { return nullptr; }
void cls_flowmodel::no_operation() {}
