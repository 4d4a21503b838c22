#include "cells/bhlt_velocity.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "cells/bhlt_series.h"
#include "cells/cell.h"
#include "cells/point.h"
#include "cells/polygon.h"

namespace {

constexpr double two_pi = 6.283185307179586476925286766559;

double face_flow_with(const cls_cell* cell, cls_cell* other) {
  const auto found = cell->face_flow.find(other);
  return found == cell->face_flow.end() ? 0.0 : found->second;
}

// The outline as offsets from the centre, without the ring's closing
// repeat of its first vertex, into a per-thread scratch outline (no
// allocation once it has grown).
bhlt_outline& outline_of(const cls_cell* cell) {
  thread_local bhlt_outline outline;
  const std::vector<point*>& ring = cell->polygon->ring;
  std::size_t n = ring.size();
  if (n >= 2 && (ring.front() == ring.back() ||
                 (ring.front()->x == ring.back()->x && ring.front()->y == ring.back()->y))) {
    --n;
  }
  outline.x.resize(n);
  outline.y.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    outline.x[i] = ring[i]->x - cell->centre->x;
    outline.y[i] = ring[i]->y - cell->centre->y;
  }
  outline.scale_radius = cell->scale_radius;
  return outline;
}

// Fits the cell's series for this step's flows, with the areal rate of the
// query that asks first. The outline's factorisation comes from the cache:
// after the first step a build is a lookup and a solve.
void build_coefficients(cls_cell* cell, double areal_rate) {
  const bhlt_fit_cache::result found = bhlt_velocity_fit_cache().fit_for(outline_of(cell));
  const bhlt_factorisation* fit = found.fit;

  // Edge flows: the face flow of the neighbour across each edge; edges
  // without one share the outer side-face flow by length. A neighbour
  // across several edges (a side cut by a vertex of another cell) has its
  // face flow shared among them by length rather than counted on each.
  // Edges beyond the neighbour list (a cell given its outline without edge
  // links) have no neighbour.
  const std::size_t edges = fit->outline().edge_count();
  thread_local std::vector<double> edge_flow;
  edge_flow.assign(edges, 0.0);
  auto neighbour = [&](std::size_t e) -> cls_cell* {
    return e < cell->edge_neighbours.size() ? cell->edge_neighbours[e] : nullptr;
  };
  double open_length = 0.0;
  for (std::size_t e = 0; e < edges; ++e) {
    if (neighbour(e) == nullptr) open_length += fit->edge_length(e);
  }
  for (std::size_t e = 0; e < edges; ++e) {
    cls_cell* other = neighbour(e);
    if (other == nullptr) {
      if (cell->side_face_flow != 0.0 && open_length > 0.0) {
        edge_flow[e] = fit->edge_length(e) / open_length * cell->side_face_flow;
      }
      continue;
    }
    double shared_length = 0.0;
    int sharing = 0;
    for (std::size_t f = 0; f < edges; ++f) {
      if (neighbour(f) == other) {
        shared_length += fit->edge_length(f);
        ++sharing;
      }
    }
    const double share = sharing == 1         ? 1.0
                         : shared_length > 0.0 ? fit->edge_length(e) / shared_length
                                               : 1.0 / sharing;
    edge_flow[e] = face_flow_with(cell, other) * share;
  }

  bhlt_fit_flows flows;
  flows.edge_flow = edge_flow.data();
  flows.well_flow = cell->well_flow;
  flows.areal_rate = areal_rate;
  flows.counter_clockwise = cell->polygon->counter_clockwise != 0;
  if (!cell->bhlt_coefficients) cell->bhlt_coefficients = std::make_unique<std::complex<double>[]>(bhlt_term_count);
  fit->fit(flows, cell->bhlt_coefficients.get());
}

}  // namespace

void bhlt_velocity(cls_cell* cell, double x, double y, double local_z, double* vx, double* vy, double* vz) {
  *vx = 0.0;
  *vy = 0.0;
  *vz = 0.0;
  const double thickness = cell->saturated_top - cell->bottom;
  const double ne = cell->effective_porosity;
  if (!(thickness > 0.0) || cell->polygon == nullptr || cell->centre == nullptr) return;
  const double area = cell->polygon->area;
  const double radius = cell->scale_radius;
  // A cell without area, scale or pore space carries no defined velocity;
  // it reports none rather than an infinity.
  if (!(area > 0.0) || !(radius > 0.0) || !(ne > 0.0)) return;

  // Vertical exchange at this point: through the first upper and lower
  // neighbour that lies over or under it, and the booked boundary flows.
  double upper = 0.0;
  for (cls_cell* other : cell->upper_neighbours) {
    if (other != nullptr && other->contains(x, y)) {
      upper = -face_flow_with(cell, other);
      break;
    }
  }
  double lower = 0.0;
  for (cls_cell* other : cell->lower_neighbours) {
    if (other != nullptr && other->contains(x, y)) {
      lower = face_flow_with(cell, other);
      break;
    }
  }
  const double top_out = upper + cell->top_internal_flow;
  const double bottom_in = lower + cell->bottom_face_flow;
  const double areal_rate = (top_out - bottom_in - cell->storage_flow) / area;

  cell->ensure_interpolation([&] { build_coefficients(cell, areal_rate); });

  const double dx = x - cell->centre->x;
  const double dy = y - cell->centre->y;
  const std::complex<double> slope =
      bhlt_series_derivative(cell->bhlt_coefficients.get(), {dx / radius, dy / radius});
  double wx = 0.0;
  double wy = 0.0;
  const double r2 = dx * dx + dy * dy;
  if (r2 > 0.0) {
    wx = cell->well_flow * dx / (two_pi * r2);
    wy = cell->well_flow * dy / (two_pi * r2);
  }
  *vx = (slope.real() / radius - areal_rate * dx + wx) / thickness / ne;
  *vy = (-slope.imag() / radius + wy) / thickness / ne;
  *vz = ((1.0 - local_z) * bottom_in / (ne * area) + local_z * top_out / (ne * area)) / thickness;
}
