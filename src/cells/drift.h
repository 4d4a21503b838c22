#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A drift element: one hydraulic feature of a VAVA event (a well, a line sink
// or a no-flow boundary) with a strength and a name. It gives the external
// drift function of the kriging at a point and decides whether a particle is
// captured. Elements never change after construction and are read by every
// worker at once; no operation keeps state.
class cls_uk_drift {
public:
  cls_uk_drift(double strength, std::string name);
  virtual ~cls_uk_drift();

  // The drift function at (x, y). Always finite for finite coordinates.
  virtual double value_at(double x, double y) const;
  // The element's reference position (written only by wells).
  virtual void location(double& x, double& y) const;
  // Whether the particle whose move of last_step at velocity (vx, vy) ended at
  // (x, y) is captured. An element may move (x, y) onto itself, shorten
  // last_step to the time spent up to there, or shorten next_step.
  virtual bool within_capture(double& last_step, double& next_step, double vx, double vy, double vz,
                              double& x, double& y, double z, double radius) const;

  double strength;
  std::string name;
  int drift_type = 0;
};

// The elements of one drift file that share a TERM in one event: one external
// drift function of the kriging, the sum of its elements' values.
using drift_group = std::vector<std::unique_ptr<cls_uk_drift>>;

// The drift groups of the current time step, in order. The list owns its
// elements (not their geometry); the flow model replaces the whole list when
// it advances, after every cell has let go of its kriging system.
class drift_list {
public:
  std::vector<drift_group> groups;

  std::size_t group_count() const { return groups.size(); }
  // Appends an empty group and returns it for filling.
  drift_group& add_group();
  // Drift function of group g at (x, y): its elements' values summed in order.
  double group_value(std::size_t g, double x, double y) const;
  // The first element, in list order, that captures the particle, or null.
  // The arguments are those of cls_uk_drift::within_capture.
  const cls_uk_drift* first_capture(double& last_step, double& next_step, double vx, double vy,
                                    double vz, double& x, double& y, double z, double radius) const;
};
