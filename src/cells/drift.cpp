#include "cells/drift.h"

#include <utility>

cls_uk_drift::cls_uk_drift(double strength, std::string name) : strength(strength), name(std::move(name)) {}

cls_uk_drift::~cls_uk_drift() = default;

double cls_uk_drift::value_at(double, double) const { return 0.0; }

void cls_uk_drift::location(double&, double&) const {}

bool cls_uk_drift::within_capture(double&, double&, double, double, double, double&, double&, double,
                                  double) const {
  return false;
}

drift_group& drift_list::add_group() { return groups.emplace_back(); }

double drift_list::group_value(std::size_t g, double x, double y) const {
  double sum = 0.0;
  for (const auto& element : groups[g]) sum += element->value_at(x, y);
  return sum;
}

const cls_uk_drift* drift_list::first_capture(double& last_step, double& next_step, double vx, double vy,
                                              double vz, double& x, double& y, double z, double radius) const {
  for (const auto& group : groups)
    for (const auto& element : group)
      if (element->within_capture(last_step, next_step, vx, vy, vz, x, y, z, radius)) return element.get();
  return nullptr;
}
