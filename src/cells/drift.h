#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cells/point.h"
#include "cells/polygon.h"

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
  // The capture zone at the given radius, or null for an element without one.
  virtual std::unique_ptr<polygon> capture_polygon(double radius) const;
  // Whether the particle whose move of last_step at velocity (vx, vy) ended at
  // (x, y) is captured. An element may move (x, y) onto itself, shorten
  // last_step to the time spent up to there, or shorten next_step.
  virtual bool within_capture(double& last_step, double& next_step, double vx, double vy, double vz,
                              double& x, double& y, double z, double radius) const;

  double strength;
  std::string name;
  int drift_type = 0;
};

// A pumping or injection well: drift value strength x ln r.
class cls_well_drift : public cls_uk_drift {
public:
  // The point belongs to the drift file that read it and must outlive the element.
  cls_well_drift(double strength, std::string name, const point& well_point);

  // strength x ln r, r the plane distance from the well. Within 2^-23 of the
  // well (the tracker's coincidence tolerance) r is held at 2^-23, so that a
  // point on the well gets a large finite value instead of minus infinity.
  double value_at(double x, double y) const override;
  void location(double& x, double& y) const override;
  // The 20-sided circle of the given radius around the well.
  std::unique_ptr<polygon> capture_polygon(double radius) const override;
  // True when (x, y) lies within radius of the well (its rim included);
  // nothing is changed.
  bool within_capture(double& last_step, double& next_step, double vx, double vy, double vz, double& x, double& y,
                      double z, double radius) const override;

  const point& well_point;
};

// The common part of the two kinds made of a chain of segments: the line-sink
// potential as drift value, the chain's buffer as capture zone and the test of
// a move against the segments.
class cls_line_drift : public cls_uk_drift {
public:
  // The segments belong to the drift file that read them and must outlive the
  // element; they are taken in order as one chain.
  cls_line_drift(double strength, std::string name, const std::vector<segment*>& segments);

  // The sum over the segments of the potential of a line sink of uniform
  // strength per unit length: strength / (2 pi) times the integral of ln of
  // the distance along the segment. Finite everywhere for finite (x, y): at a
  // segment's ends it takes its limit there (the second end is approached from
  // 2^-23 beyond it, in units of the half segment), and a segment of zero
  // length, which carries no discharge, adds 0.
  double value_at(double x, double y) const override;
  // Lines have no reference position: (0, 0).
  void location(double& x, double& y) const override;
  // The buffer around the chain; null for an element without segments.
  std::unique_ptr<polygon> capture_polygon(double radius) const override;

  const std::vector<segment*>& segments;

protected:
  // When the last move, from (x - last_step vx, y - last_step vy) to (x, y),
  // crossed a segment (the first in order that it crosses): puts (x, y) on the
  // crossing, shortens last_step to the part of the move up to there, and
  // answers true.
  bool crossed_last_move(double& last_step, double vx, double vy, double& x, double& y) const;
  // Whether a move of last_step from (x, y) would cross a segment; on the first
  // one crossed (in order), writes the distance from (x, y) to the crossing.
  bool next_move_crosses(double last_step, double vx, double vy, double x, double y, double& distance) const;
};

// A no-flow boundary: stops a particle that has crossed it, placed on the
// boundary, and quarters the next step of a particle about to cross it.
class cls_noflow_drift : public cls_line_drift {
public:
  // Every no-flow element is named "NA".
  cls_noflow_drift(double strength, const std::vector<segment*>& segments);
  bool within_capture(double& last_step, double& next_step, double vx, double vy, double vz, double& x, double& y,
                      double z, double radius) const override;
};

// A line sink: captures a particle that has crossed it, or that would cross
// it with its next move closer than the capture radius.
class cls_linesink_drift : public cls_line_drift {
public:
  cls_linesink_drift(double strength, std::string name, const std::vector<segment*>& segments);
  bool within_capture(double& last_step, double& next_step, double vx, double vy, double vz, double& x, double& y,
                      double z, double radius) const override;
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
