// The ordered termination rules of a particle after its move.
#include <algorithm>
#include <cmath>

#include "cells/cell.h"
#include "cells/drift.h"
#include "flowmodels/flowmodel.h"
#include "tracking/particle.h"

namespace {

// One tolerance serves local elevations, times and velocities alike: z lies on the top face above
// 1 - tiny and on the bottom face below tiny.
constexpr double tiny = tracking_epsilon_squared;

// Null means the cell lacks the tag, which sends the rules on to the next kind; a tag with an
// empty list still claims its branch and shuts out the later ones.
const std::vector<std::string>* tag_list(const cls_cell* c, const char* tag) {
  auto it = c->face_tags.find(tag);
  return it == c->face_tags.end() ? nullptr : &it->second;
}

double named_flow(const cls_cell* c, const std::string& text) {
  auto it = c->named_flows.find(text);
  return it == c->named_flows.end() ? 0.0 : it->second;
}

}  // namespace

// Tries the rules in a fixed order and stops at the first that ends the track: no usable cell,
// tagged flows, stagnation, drift elements. The particle must not be terminated on entry, since
// after the tag rules that flag alone tells whether one of them took it.
template <class Capture>
bool cls_particle::apply_rules(double capture_radius, double stagnation_dt, cls_flowmodel* flow_model, bool stalled,
                               Capture&& capture) {
  status.clear();
  if (cell == nullptr) {
    status = "Left Model Domain";
    terminated = true;
    return true;
  }
  if (cell->ibound == 0) {
    status = "Inactive_Cell";
    terminated = true;
    return true;
  }
  if (cell->kriging_fallback_flag.load(std::memory_order_acquire)) {
    status = "Model Boundary";
    terminated = true;
    return true;
  }

  // A sink in forward tracking, a source in backward tracking.
  auto passes_direction = [this](double q) { return backward ? q > 0.0 : q < 0.0; };
  auto take = [this](const std::string& text) {
    status += " {" + text + "}";
    terminated = true;
  };
  const double w = vz_adv + vz_disp;

  if (const auto* wells = tag_list(cell, "INTERNAL_WELL")) {
    status = "Internal well:";
    const double radius_squared = capture_radius * capture_radius;
    // The test below is strict: with a radius of 10, a particle 6 and 8 off the centre compares
    // 100 with 100 and is not taken. A cell without a centre counts as distance 0.
    const double distance_squared =
        cell->centre != nullptr ? cell->centre->squared_distance_xy(location.x, location.y) : 0.0;
    for (const std::string& text : *wells)
      if (passes_direction(named_flow(cell, text)) && radius_squared > distance_squared) take(text);
  } else if (const auto* internal = tag_list(cell, "INTERNAL")) {
    status = "Internal sink/source:";
    for (const std::string& text : *internal)
      if (passes_direction(named_flow(cell, text))) take(text);
  } else if (const auto* top = location.z > 1.0 - tiny ? tag_list(cell, "TOP_FACE") : nullptr) {
    status = "Top face sink/source:";
    if (backward && w < 0.0) {
      for (const std::string& text : *top)
        if (named_flow(cell, text) > 0.0) take(text);
    } else if (w > 0.0) {
      // Ends the track whatever the sign of the flow. With a second tag on the face, or an upward
      // dispersive velocity of tiny or more, the flows decide below instead.
      if (cell->named_flows.count("Water_Table") != 0 && top->size() == 1 && vz_disp < tiny) {
        status += " Water_Table (No BC present).";
        terminated = true;
        return true;
      }
      for (const std::string& text : *top)
        if (named_flow(cell, text) < 0.0) take(text);
    }
  } else if (const auto* bottom = location.z < tiny ? tag_list(cell, "BOTTOM_FACE") : nullptr) {
    status = "Bottom face sink/source:";
    for (const std::string& text : *bottom)
      if (passes_direction(named_flow(cell, text))) take(text);
  }
  if (terminated) return true;

  // A sub-step that spent no time. At its release a particle may need one
  // such sub-step to pass the face it was released on; it is stopped when
  // there is no face to pass, or when it keeps passing faces without moving,
  // since the worker would otherwise repeat the sub-step for ever.
  const bool no_progress = !(std::fabs(last_step) > tiny);
  stalled_substeps = no_progress ? stalled_substeps + 1 : 0;
  // With 3 layers, a particle still at its release time may spend three timeless sub-steps in a
  // row while it has a face to pass; the fourth stops it.
  const std::int32_t passage_limit = flow_model != nullptr ? std::max(flow_model->layer_count, 1) : 1;
  const bool stuck = no_progress && (vertical_passage() == nullptr || stalled_substeps > passage_limit);
  // Once its time has left the release time, a single step this short is enough, and `stalled`
  // ends the track whatever the step.
  if ((std::fabs(last_step) <= stagnation_dt && (std::fabs(location.value - release_time) > tiny || stuck)) ||
      stalled) {
    status += "Stagnated - DT very small.";
    terminated = true;
    return true;
  }

  const double before = last_step;
  const double x_before = location.x;
  const double y_before = location.y;
  if (const cls_uk_drift* element = capture(vx_adv + vx_disp, vy_adv + vy_disp, w)) {
    status += "Capture drift element: " + element->name;
    terminated = true;
    // The element may have put the particle back on its crossing point:
    // its time, elevation and cell go back there too.
    if (last_step != before || location.x != x_before || location.y != y_before) {
      // A step of 5 cut to 3 leaves 2 undone: time goes back by 2 and z by 2w. With negative
      // steps, -5 cut to -3 gives -2, and time rises by 2.
      const double undone = before - last_step;
      location.value -= undone;
      location.z = std::clamp(location.z - w * undone, 0.0, 1.0);
      if (flow_model != nullptr) {
        // The crossing point may lie in another cell than the end of the move. The same layer is
        // searched first, then the column from layer 1 down; if both fail, the cell stays.
        cls_cell* at = flow_model->find_cell_in_layer(location.x, location.y, cell->layer);
        if (at == nullptr) at = flow_model->find_cell_from_layer_down(location.x, location.y, 1);
        if (at != nullptr) cell = at;
      }
    }
    return true;
  }
  // Assigned, not appended, because a tag rule that took nothing has left its heading in the
  // status.
  status = "Interim";
  return false;
}

bool cls_particle::check_termination(double capture_radius, const drift_list* drifts, double stagnation_dt,
                                     cls_flowmodel* flow_model, bool stalled) {
  return apply_rules(capture_radius, stagnation_dt, flow_model, stalled,
                     [&](double vx, double vy, double vz) -> const cls_uk_drift* {
                       if (drifts == nullptr) return nullptr;
                       return drifts->first_capture(last_step, next_step, vx, vy, vz, location.x, location.y,
                                                    location.z, capture_radius);
                     });
}
