#include "cells/bhlt_velocity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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
  const auto& ring = cell->polygon->ring;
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

// The cell's coefficient block holds, after the 35 terms, what they were
// fitted from: the factorisation (a kept fit of the cache, known by its
// address and the cache's generation; 0 for one not kept), the flows, and
// the edge flows one by one.
struct fit_record {
  std::uint64_t generation = 0;
  const bhlt_factorisation* fit = nullptr;
  double well_flow = 0.0;
  double areal_rate = 0.0;
  std::size_t edges = 0;  // the block has room for this many edge flows
  bool counter_clockwise = false;
};

constexpr std::size_t record_slots = (sizeof(fit_record) + sizeof(std::complex<double>) - 1) / sizeof(std::complex<double>);

std::size_t coefficient_slots(std::size_t edges) {
  return bhlt_term_count + record_slots + (edges + 1) / 2;
}

fit_record stored_record(const std::complex<double>* block) {
  fit_record r;
  std::memcpy(static_cast<void*>(&r), static_cast<const void*>(block + bhlt_term_count), sizeof r);
  return r;
}

double* stored_edge_flows(std::complex<double>* block) {
  return reinterpret_cast<double*>(block + bhlt_term_count + record_slots);
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_fit(std::complex<double>* block, const fit_record& now, const double* edge_flow) {
  const fit_record was = stored_record(block);
  if (was.generation != now.generation || was.fit != now.fit || was.edges != now.edges ||
      was.counter_clockwise != now.counter_clockwise || !same_bits(was.well_flow, now.well_flow) ||
      !same_bits(was.areal_rate, now.areal_rate))
    return false;
  const double* stored = stored_edge_flows(block);
  for (std::size_t e = 0; e < now.edges; ++e)
    if (!same_bits(stored[e], edge_flow[e])) return false;
  return true;
}

void remember_fit(std::complex<double>* block, const fit_record& now, const double* edge_flow) {
  std::memcpy(static_cast<void*>(block + bhlt_term_count), static_cast<const void*>(&now), sizeof now);
  std::copy(edge_flow, edge_flow + now.edges, stored_edge_flows(block));
}

// Fits the cell's series for this step's flows with the given areal rate
// (the cell's own, at its centre: see begin_query). The outline's
// factorisation comes from the cache: after the first step a build is a
// lookup and a solve.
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

  // A fit is a function of the factorisation and the flows alone: where
  // both are bit for bit those of the cell's last fit (steady flows over
  // several steps), its coefficients already are the answer.
  fit_record record;
  record.generation = found.unkept ? 0 : bhlt_velocity_fit_cache().generation();
  record.fit = fit;
  record.well_flow = flows.well_flow;
  record.areal_rate = flows.areal_rate;
  record.edges = edges;
  record.counter_clockwise = flows.counter_clockwise;
  const std::size_t slots = coefficient_slots(edges);
  std::unique_ptr<std::complex<double>[]>& coefficients = cell->bhlt_coefficients;
  if (coefficients && record.generation != 0 && same_fit(coefficients.get(), record, edge_flow.data())) return;
  if (!coefficients || stored_record(coefficients.get()).edges < edges) {
    coefficients = std::make_unique<std::complex<double>[]>(slots);
  }
  fit->fit(flows, coefficients.get());
  remember_fit(coefficients.get(), record, edge_flow.data());
}

// The first of the neighbours (above or below the cell) whose outline
// holds (x, y); null when none does.
[[gnu::always_inline]] inline cls_cell* neighbour_at(const cell_list& neighbours, double x, double y) {
  for (cls_cell* other : neighbours) {
    if (other != nullptr && other->contains(x, y)) return other;
  }
  return nullptr;
}

// The vertical exchange of a cell through the given cells above and below
// it (null for none) and its booked boundary flows: the flow out through the
// top, in through the bottom, and the areal rate N that the net outflow and
// storage give per area.
struct vertical_exchange {
  double top_out = 0.0;
  double bottom_in = 0.0;
  double areal_rate = 0.0;
};

[[gnu::always_inline]] inline vertical_exchange exchange_through(const cls_cell* cell, cls_cell* above,
                                                                 cls_cell* below, double area) {
  const double upper = above != nullptr ? -face_flow_with(cell, above) : 0.0;
  const double lower = below != nullptr ? face_flow_with(cell, below) : 0.0;
  vertical_exchange v;
  v.top_out = upper + cell->top_internal_flow;
  v.bottom_in = lower + cell->bottom_face_flow;
  // Dividing a zero by the positive area gives that zero back: the division
  // is left out for a cell without vertical exchange (bit for bit the same).
  const double net_out = v.top_out - v.bottom_in - cell->storage_flow;
  v.areal_rate = net_out == 0.0 ? net_out : net_out / area;
  return v;
}

// The areal rate that the cell's series is fitted with: the one at the
// cell's centre, a property of the cell alone. Where the cells above or
// below differ across the cell (a refined grid's cell under two), the rate
// of a query depends on its position; fitted with that of the first query,
// the series, and every path through the cell, would depend on which
// particle asks first, a matter of thread timing. Where no neighbour's
// outline holds the centre (a centre on the edge between two, or outside a
// cell that is not convex), the first neighbour counts, so that a cell with
// one neighbour above and one below (every layered grid) is fitted with the
// rate that each of its queries uses.
double fitting_rate(const cls_cell* cell, double area) {
  auto at_centre = [&](const cell_list& neighbours) -> cls_cell* {
    if (cls_cell* found = neighbour_at(neighbours, cell->centre->x, cell->centre->y)) return found;
    for (cls_cell* other : neighbours) {
      if (other != nullptr) return other;
    }
    return nullptr;
  };
  return exchange_through(cell, at_centre(cell->upper_neighbours), at_centre(cell->lower_neighbours), area)
      .areal_rate;
}

// What a query knows once the cell's series is ready: everything of its
// velocity but the series derivative at zeta.
struct bhlt_query {
  const cls_cell* cell;
  const std::complex<double>* coefficients;
  std::complex<double> zeta;
  double dx, dy, radius, thickness, ne, area, areal_rate, top_out, bottom_in, local_z;
};

// The query's set-up, the fit of the cell's series when it is the cell's
// first of the step included; false (velocity 0) where the cell carries no
// defined velocity.
[[gnu::always_inline]] inline bool begin_query(cls_cell* cell, double x, double y, double local_z, bhlt_query& q) {
  const double thickness = cell->saturated_top - cell->bottom;
  const double ne = cell->effective_porosity;
  if (!(thickness > 0.0) || cell->polygon == nullptr || cell->centre == nullptr) return false;
  const double area = cell->polygon->area;
  const double radius = cell->scale_radius;
  // A cell without area, scale or pore space carries no defined velocity;
  // it reports none rather than an infinity.
  if (!(area > 0.0) || !(radius > 0.0) || !(ne > 0.0)) return false;

  // The series is fitted with the cell's rate; the areal term of the query
  // takes the rate at its own point.
  const vertical_exchange here =
      exchange_through(cell, neighbour_at(cell->upper_neighbours, x, y), neighbour_at(cell->lower_neighbours, x, y), area);
  cell->ensure_interpolation([&] { build_coefficients(cell, fitting_rate(cell, area)); });

  q.cell = cell;
  q.coefficients = cell->bhlt_coefficients.get();
  q.dx = x - cell->centre->x;
  q.dy = y - cell->centre->y;
  q.zeta = {q.dx / radius, q.dy / radius};
  q.radius = radius;
  q.thickness = thickness;
  q.ne = ne;
  q.area = area;
  q.areal_rate = here.areal_rate;
  q.top_out = here.top_out;
  q.bottom_in = here.bottom_in;
  q.local_z = local_z;
  return true;
}

// The velocity from the query's set-up and the series derivative.
[[gnu::always_inline]] inline void end_query(const bhlt_query& q, std::complex<double> slope, double* vx, double* vy, double* vz) {
  const double dx = q.dx;
  const double dy = q.dy;
  const double well_flow = q.cell->well_flow;
  double wx = 0.0;
  double wy = 0.0;
  const double r2 = dx * dx + dy * dy;
  if (r2 > 0.0) {
    wx = well_flow * dx;
    wy = well_flow * dy;
    // Without a well the products are zeros (or not numbers), which the
    // division by the positive two_pi r2 would give back unchanged.
    if (well_flow != 0.0) {
      wx /= two_pi * r2;
      wy /= two_pi * r2;
    }
  }
  const double thickness = q.thickness;
  const double ne = q.ne;
  const double area = q.area;
  const double local_z = q.local_z;
  *vx = (slope.real() / q.radius - q.areal_rate * dx + wx) / thickness / ne;
  *vy = (-slope.imag() / q.radius + wy) / thickness / ne;
  const double pore_area = ne * area;
  if (q.bottom_in == 0.0 && q.top_out == 0.0 && pore_area > 0.0) {
    // No flow through top or bottom: both terms are zeros (or not numbers),
    // and dividing them by the positive pore area and thickness gives them
    // back unchanged.
    *vz = (1.0 - local_z) * q.bottom_in + local_z * q.top_out;
  } else {
    *vz = ((1.0 - local_z) * q.bottom_in / pore_area + local_z * q.top_out / pore_area) / thickness;
  }
}

}  // namespace

void bhlt_velocity(cls_cell* cell, double x, double y, double local_z, double* vx, double* vy, double* vz) {
  *vx = 0.0;
  *vy = 0.0;
  *vz = 0.0;
  bhlt_query q;
  if (!begin_query(cell, x, y, local_z, q)) return;
  end_query(q, bhlt_series_derivative(q.coefficients, q.zeta), vx, vy, vz);
}

void bhlt_velocity_pair(cls_cell* cell_a, double xa, double ya, double local_za, double* va, cls_cell* cell_b,
                        double xb, double yb, double local_zb, double* vb) {
  va[0] = va[1] = va[2] = 0.0;
  vb[0] = vb[1] = vb[2] = 0.0;
  bhlt_query qa{}, qb{};
  const bool has_a = begin_query(cell_a, xa, ya, local_za, qa);
  const bool has_b = begin_query(cell_b, xb, yb, local_zb, qb);
  if (has_a && has_b) {
    std::complex<double> slope_a, slope_b;
    bhlt_series_derivative_pair(qa.coefficients, qa.zeta, qb.coefficients, qb.zeta, slope_a, slope_b);
    end_query(qa, slope_a, va, va + 1, va + 2);
    end_query(qb, slope_b, vb, vb + 1, vb + 2);
  } else if (has_a) {
    end_query(qa, bhlt_series_derivative(qa.coefficients, qa.zeta), va, va + 1, va + 2);
  } else if (has_b) {
    end_query(qb, bhlt_series_derivative(qb.coefficients, qb.zeta), vb, vb + 1, vb + 2);
  }
}
