#pragma once

#include <algorithm>
#include <cmath>
#include <memory>

#include "support/address_sanitizer.h"
#include "support/grid_flow_model.h"
#include "tracking/integration.h"
#include "tracking/particle.h"


// The sub-step loop of a tracking worker, for one particle over `duration`:
// integrate, move, check, count the time the move really took, cross a face.
// Returns the number of sub-steps; at most max_substeps are made, so a
// particle that never stops cannot hang a test.
inline int track_for(cls_particle& p, cls_pathline_integration& integrator, cls_flowmodel& model, double duration,
                     double max_step, double initial_step, double stagnation_dt = 1e-12,
                     int max_substeps = 1000000) {
  double used = 0.0;
  int substeps = 0;
  while (!p.terminated && duration - used > 1e-10 && substeps < max_substeps) {
    double vx, vy, vz, vxd, vyd, vzd;
    integrator.step(p, std::min(duration - used, max_step), vx, vy, vz, vxd, vyd, vzd);
    p.move(&model, vx, vy, vz, vxd, vyd, vzd);
    p.check_termination(0.0, nullptr, stagnation_dt, &model);
    used += std::fabs(p.last_step);
    ++substeps;
    if (!p.terminated) p.cross_vertical_face(initial_step);
    if (std::fabs(duration - used) <= 100.0 * tracking_epsilon_squared) break;
  }
  return substeps;
}

enum class scheme { runge_kutta, dormand_prince };

inline std::unique_ptr<cls_pathline_integration> make_integrator(scheme kind, cls_flowmodel* model, double error,
                                                                 double stagnation_dt, double euler_dt,
                                                                 bool dispersion = false, int worker = 1) {
  if (kind == scheme::dormand_prince)
    return std::make_unique<cls_DOPRI>(model, error, stagnation_dt, euler_dt, dispersion, false, worker);
  return std::make_unique<cls_rungekutta>(model, error, stagnation_dt, euler_dt, dispersion, false, worker);
}

inline const char* scheme_name(scheme kind) {
  return kind == scheme::dormand_prince ? "Dormand-Prince" : "Runge-Kutta";
}
