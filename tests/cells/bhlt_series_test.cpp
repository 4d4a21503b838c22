// The numerical core of the boundary-series velocity against closed forms,
// and the reuse of factorised outlines.

#include "cells/bhlt_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// Rectangle of width w (x) and height h (y) centred on the centre, listed
// clockwise from the lower-left corner: left side (edge 0), top (1),
// right side (2), bottom (3).
bhlt_outline rectangle(double w, double h, double ox = 0.0, double oy = 0.0) {
  bhlt_outline o;
  o.x = {ox - w / 2, ox - w / 2, ox + w / 2, ox + w / 2};
  o.y = {oy - h / 2, oy + h / 2, oy + h / 2, oy - h / 2};
  o.scale_radius = bhlt_outline::scale_radius_of(o.x, o.y);
  return o;
}

bhlt_outline reversed(const bhlt_outline& o) {
  bhlt_outline r = o;
  std::reverse(r.x.begin(), r.x.end());
  std::reverse(r.y.begin(), r.y.end());
  return r;
}

// Horizontal flux per length of the harmonic part at an offset (x, y).
std::complex<double> harmonic_flux(const bhlt_coefficient_array& c, double radius, double x, double y) {
  const std::complex<double> d = bhlt_series_derivative(c.data(), {x / radius, y / radius});
  return {d.real() / radius, -d.imag() / radius};
}

bhlt_coefficient_array fit(const bhlt_factorisation& f, const std::vector<double>& edge_flow, double well = 0.0,
                           double areal = 0.0, bool ccw = false) {
  bhlt_fit_flows flows;
  flows.edge_flow = edge_flow.data();
  flows.well_flow = well;
  flows.areal_rate = areal;
  flows.counter_clockwise = ccw;
  bhlt_coefficient_array c;
  f.fit(flows, c.data());
  return c;
}

double distance_to_ring(const bhlt_outline& o, double x, double y) {
  double best = 1e300;
  const std::size_t n = o.edge_count();
  for (std::size_t e = 0; e < n; ++e) {
    const std::size_t b = (e + 1) % n;
    const double dx = o.x[b] - o.x[e], dy = o.y[b] - o.y[e];
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((x - o.x[e]) * dx + (y - o.y[e]) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(x - (o.x[e] + t * dx), y - (o.y[e] + t * dy)));
  }
  return best;
}

TEST(BhltSeries, UniformFlowThroughARectangleIsReproducedEverywhere) {
  // Q in through the left side, Q out through the right: flux Q / H in x.
  const double w = 4.0, h = 2.0, q = 3.0;
  const bhlt_factorisation f(rectangle(w, h));
  const auto c = fit(f, {q, 0.0, -q, 0.0});
  for (double x : {-1.9, -1.0, 0.0, 0.7, 1.95}) {
    for (double y : {-0.95, -0.3, 0.0, 0.8}) {
      const auto v = harmonic_flux(c, f.outline().scale_radius, x, y);
      EXPECT_NEAR(v.real(), q / h, 1e-9 * q / h) << x << " " << y;
      EXPECT_NEAR(v.imag(), 0.0, 1e-9 * q / h) << x << " " << y;
    }
  }
}

TEST(BhltSeries, CounterClockwiseRingGivesTheSameField) {
  // The same rectangle listed the other way round: edge flows follow the
  // edges (reversed order: bottom, right, top, left).
  const bhlt_factorisation cw(rectangle(4.0, 2.0));
  const bhlt_factorisation ccw(reversed(rectangle(4.0, 2.0)));
  const auto a = fit(cw, {3.0, 0.0, -3.0, 0.0});
  // reversed vertices v3, v2, v1, v0: edges v3->v2 (right), v2->v1 (top),
  // v1->v0 (left), v0->v3 (bottom)
  const auto b = fit(ccw, {-3.0, 0.0, 3.0, 0.0}, 0.0, 0.0, true);
  for (double x : {-1.5, 0.0, 1.2}) {
    const auto va = harmonic_flux(a, cw.outline().scale_radius, x, 0.3);
    const auto vb = harmonic_flux(b, ccw.outline().scale_radius, x, 0.3);
    EXPECT_NEAR(vb.real(), 1.5, 1e-9);
    EXPECT_NEAR(va.real(), vb.real(), 1e-9);
    EXPECT_NEAR(va.imag(), vb.imag(), 1e-9);
  }
}

TEST(BhltSeries, AnArealFieldAloneLeavesNoHarmonicPart) {
  // Flows that the areal field (-N x, 0) carries by itself: N a H in
  // through each of the sides x = -a and x = a, nothing through top and
  // bottom. The harmonic part must vanish.
  const double a = 2.0, h = 2.0, n = 0.25;
  const bhlt_factorisation f(rectangle(2 * a, h));
  const auto c = fit(f, {n * a * h, 0.0, n * a * h, 0.0}, 0.0, n);
  std::array<double, bhlt_fit_rows> psi;
  bhlt_fit_flows flows;
  const std::vector<double> edge = {n * a * h, 0.0, n * a * h, 0.0};
  flows.edge_flow = edge.data();
  flows.areal_rate = n;
  f.stream_function(flows, psi.data());
  for (double p : psi) EXPECT_NEAR(p, 0.0, 1e-12);
  for (double x : {-1.5, 0.0, 1.0}) {
    const auto v = harmonic_flux(c, f.outline().scale_radius, x, 0.4);
    EXPECT_NEAR(std::abs(v), 0.0, 1e-12);
  }
}

TEST(BhltSeries, BalancedWellLeavesARadialFieldNearTheCentre) {
  const double qw = 8.0;
  const bhlt_factorisation f(rectangle(2.0, 2.0));
  const std::vector<double> out(4, -qw / 4);
  const auto c = fit(f, out, qw);
  std::array<double, bhlt_fit_rows> psi;
  bhlt_fit_flows flows;
  flows.edge_flow = out.data();
  flows.well_flow = qw;
  f.stream_function(flows, psi.data());
  EXPECT_NEAR(psi.back(), 0.0, 1e-3 * qw);  // closure of the walk
  // The harmonic correction is smooth and symmetric, so at a small radius
  // the well's field Qw / (2 pi r) dominates and points outward.
  for (double angle = 0.1; angle < 2 * pi; angle += 0.7) {
    const double r = 0.05, x = r * std::cos(angle), y = r * std::sin(angle);
    const auto hv = harmonic_flux(c, f.outline().scale_radius, x, y);
    const double vx = hv.real() + qw * x / (2 * pi * r * r);
    const double vy = hv.imag() + qw * y / (2 * pi * r * r);
    const double radial = (vx * x + vy * y) / r;
    const double across = (vy * x - vx * y) / r;
    EXPECT_GT(radial, 0.0);
    EXPECT_LT(std::abs(across), 0.05 * radial);
    EXPECT_NEAR(radial, qw / (2 * pi * r), 0.05 * qw / (2 * pi * r));
  }
  // The harmonic part cancels at the centre by symmetry, up to the
  // discretisation of the walk.
  EXPECT_NEAR(std::abs(harmonic_flux(c, f.outline().scale_radius, 0.0, 0.0)), 0.0, 1e-3 * qw / (2 * pi));
}

TEST(BhltSeries, DerivativeIsTheTermByTermSum) {
  bhlt_coefficient_array c;
  for (int k = 0; k < bhlt_term_count; ++k) c[k] = {std::sin(1.0 + k), std::cos(2.0 * k) / (k + 1)};
  for (const std::complex<double> zeta : {std::complex<double>(0.0, 0.0), {0.3, -0.2}, {-0.7, 0.5}, {0.0, 0.9}}) {
    std::complex<double> expected(0.0, 0.0);
    for (int k = 1; k < bhlt_term_count; ++k) expected += static_cast<double>(k) * c[k] * std::pow(zeta, k - 1);
    const std::complex<double> got = bhlt_series_derivative(c.data(), zeta);
    EXPECT_NEAR(got.real(), expected.real(), 1e-12 * (1 + std::abs(expected)));
    EXPECT_NEAR(got.imag(), expected.imag(), 1e-12 * (1 + std::abs(expected)));
  }
  EXPECT_EQ(bhlt_series_derivative(c.data(), {0.0, 0.0}), c[1]);
}

TEST(BhltSeries, DerivativesSideBySideAreBitForBitTheSingleOnes) {
  // Two different series at points of all kinds: inside the unit disc, on
  // and beyond it (large powers), the centre, a zero coefficient block.
  bhlt_coefficient_array a, b, zero{};
  for (int k = 0; k < bhlt_term_count; ++k) {
    a[k] = {std::sin(1.0 + k) * 1e3, std::cos(2.0 * k) / (k + 1)};
    b[k] = {std::exp(-0.3 * k) - 0.5, std::sin(0.7 * k) * 1e-4};
  }
  const std::complex<double> points[] = {{0.0, 0.0}, {0.3, -0.2}, {-0.7, 0.5}, {0.0, 0.9}, {0.70710678, 0.70710678},
                                         {1.3, -0.4}, {-2.0, 3.0}, {1e-300, -1e-300}, {0.1 / 3.0, 2.0 / 7.0}};
  const bhlt_coefficient_array* series[] = {&a, &b, &zero};
  auto same = [](std::complex<double> x, std::complex<double> y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
  };
  for (const bhlt_coefficient_array* first : series) {
    for (const bhlt_coefficient_array* second : series) {
      for (const std::complex<double> za : points) {
        for (const std::complex<double> zb : points) {
          std::complex<double> da, db;
          bhlt_series_derivative_pair(first->data(), za, second->data(), zb, da, db);
          EXPECT_TRUE(same(da, bhlt_series_derivative(first->data(), za))) << za << " " << da;
          EXPECT_TRUE(same(db, bhlt_series_derivative(second->data(), zb))) << zb << " " << db;
        }
      }
    }
  }
}

TEST(BhltSeries, NoFlowsFitZeroCoefficients) {
  const bhlt_factorisation f(rectangle(3.0, 1.0));
  const auto c = fit(f, {0.0, 0.0, 0.0, 0.0});
  for (const auto& ck : c) EXPECT_EQ(ck, std::complex<double>(0.0, 0.0));
}

TEST(BhltSeries, DegenerateOutlinesFitZeroWithoutNaN) {
  bhlt_outline point;
  point.x = {0.0, 0.0, 0.0};
  point.y = {0.0, 0.0, 0.0};
  point.scale_radius = 0.0;
  bhlt_outline empty;
  for (const bhlt_outline& o : {point, empty}) {
    const bhlt_factorisation f(o);
    EXPECT_FALSE(f.usable());
    const std::vector<double> flow(o.edge_count() + 1, 1.0);
    const auto c = fit(f, flow, 2.0, 0.5);
    for (const auto& ck : c) EXPECT_EQ(ck, std::complex<double>(0.0, 0.0));
  }
}

TEST(BhltSeries, SamplesWalkTheRingAtEqualSpacing) {
  const bhlt_factorisation f(rectangle(4.0, 2.0));
  EXPECT_DOUBLE_EQ(f.perimeter(), 12.0);
  EXPECT_DOUBLE_EQ(f.spacing(), 12.0 / 244);
  EXPECT_EQ(f.sample_edge(0), 0);
  EXPECT_EQ(f.sample_edge(244), 3);
  EXPECT_DOUBLE_EQ(f.sample_x(0), -2.0);
  EXPECT_DOUBLE_EQ(f.sample_y(0), -1.0);
  EXPECT_DOUBLE_EQ(f.sample_x(244), -2.0);
  EXPECT_DOUBLE_EQ(f.sample_y(244), -1.0);
  // A square of side 1 has its vertices at samples 61, 122, 183: each stays
  // on the edge that ends there.
  const bhlt_factorisation sq(rectangle(1.0, 1.0));
  EXPECT_EQ(sq.sample_edge(61), 0);
  EXPECT_EQ(sq.sample_edge(62), 1);
  EXPECT_EQ(sq.sample_edge(122), 1);
  EXPECT_EQ(sq.sample_edge(183), 2);
  EXPECT_EQ(sq.sample_edge(184), 3);
}

// A rectangle whose left side is cut into many edges, each much shorter
// than the sample spacing, each with its share of the inflow.
bhlt_outline split_rectangle(double w, double h, int pieces) {
  bhlt_outline o;
  for (int i = 0; i < pieces; ++i) {
    o.x.push_back(-w / 2);
    o.y.push_back(-h / 2 + h * i / pieces);
  }
  o.x.insert(o.x.end(), {-w / 2, w / 2, w / 2});
  o.y.insert(o.y.end(), {h / 2, h / 2, -h / 2});
  o.scale_radius = bhlt_outline::scale_radius_of(o.x, o.y);
  return o;
}

TEST(BhltSeries, EdgesShorterThanTheSpacingLoseNoFlowAndKeepSamplesOnTheRing) {
  const double w = 4.0, h = 2.0, q = 3.0;
  const int pieces = 200;  // each 0.01 long, the spacing is 12 / 244 = 0.049
  const bhlt_outline o = split_rectangle(w, h, pieces);
  const bhlt_factorisation f(o);
  ASSERT_LT(h / pieces, f.spacing());
  for (int j = 0; j < bhlt_sample_count; ++j) {
    EXPECT_LT(distance_to_ring(o, f.sample_x(j), f.sample_y(j)), 1e-12) << j;
  }
  std::vector<double> flows(pieces, q / pieces);
  flows.insert(flows.end(), {0.0, -q, 0.0});
  bhlt_fit_flows ff;
  ff.edge_flow = flows.data();
  std::array<double, bhlt_fit_rows> psi;
  f.stream_function(ff, psi.data());
  EXPECT_NEAR(psi.back(), 0.0, 1e-12);  // every piece's inflow is counted
  EXPECT_NEAR(psi[40], q, 1e-12);        // sample 82 lies on the top edge, after the whole inflow
  const auto c = fit(f, flows);
  for (double x : {-1.5, 0.0, 1.5}) {
    for (double y : {-0.5, 0.5}) {
      const auto v = harmonic_flux(c, o.scale_radius, x, y);
      EXPECT_NEAR(v.real(), q / h, 1e-9);
      EXPECT_NEAR(v.imag(), 0.0, 1e-9);
    }
  }
}

TEST(BhltSeries, EdgesOfNoLengthBringTheirFlowAndCarryNoSample) {
  // A repeated vertex makes an edge of no length at the start of the ring.
  bhlt_outline o = rectangle(4.0, 2.0);
  o.x.insert(o.x.begin(), o.x.front());
  o.y.insert(o.y.begin(), o.y.front());
  const bhlt_factorisation f(o);
  for (int j = 0; j < bhlt_sample_count; ++j) EXPECT_NE(f.sample_edge(j), 0);
  const std::vector<double> flows = {1.0, 2.0, 0.0, -3.0, 0.0};
  bhlt_fit_flows ff;
  ff.edge_flow = flows.data();
  std::array<double, bhlt_fit_rows> psi;
  f.stream_function(ff, psi.data());
  EXPECT_NEAR(psi.back(), 0.0, 1e-12);
}

// -- reuse of factorisations ------------------------------------------------

bhlt_coefficient_array fit_through(bhlt_fit_cache& cache, const bhlt_outline& o, const std::vector<double>& flows,
                                   double well = 0.0, double areal = 0.0) {
  bhlt_outline scratch = o;
  const bhlt_fit_cache::result found = cache.fit_for(scratch);
  return fit(*found.fit, flows, well, areal);
}

bool bit_equal(const bhlt_coefficient_array& a, const bhlt_coefficient_array& b) {
  return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

// An irregular pentagon offset from its centre.
bhlt_outline pentagon() {
  bhlt_outline o;
  o.x = {-1.3, -0.9, 0.8, 1.47, 0.2};
  o.y = {-0.7, 1.1, 1.27, -0.3, -1.13};
  o.scale_radius = bhlt_outline::scale_radius_of(o.x, o.y);
  return o;
}

TEST(BhltSeries, SolveIsTheLibrarysBasicLeastSquaresSolution) {
  // Against the library's own solve on the same factors, for outlines from
  // a square-ish rectangle to a slender one (a badly conditioned fit) and a
  // pentagon, with balanced edge and well flows.
  for (const bhlt_outline& o : {rectangle(4.0, 2.0), rectangle(1.0, 7.5, 0.3, -0.2), split_rectangle(3.0, 1.0, 9),
                                pentagon()}) {
    const bhlt_factorisation f(o);
    std::vector<double> edge(o.edge_count());
    double net = 0.0;
    for (std::size_t e = 0; e < edge.size(); ++e) net += edge[e] = std::cos(1.0 + 2.0 * e);
    bhlt_fit_flows flows;
    flows.well_flow = 0.4;
    edge[0] -= net + flows.well_flow;
    flows.edge_flow = edge.data();
    std::array<double, bhlt_fit_rows> psi;
    f.stream_function(flows, psi.data());
    bhlt_coefficient_array ours;
    f.solve(psi.data(), ours.data());
    const Eigen::VectorXd theirs =
        f.decomposition().solve(Eigen::Map<const Eigen::VectorXd>(psi.data(), bhlt_fit_rows));
    bhlt_coefficient_array library;
    for (int k = 0; k < bhlt_term_count; ++k) library[k] = {theirs(k), theirs(k + bhlt_term_count)};
    EXPECT_EQ(ours[0].real(), 0.0);  // the zero column's unknown stays 0
    const double radius = o.scale_radius;
    double scale = 0.0, worst = 0.0;
    for (double x : {-0.4, 0.0, 0.3}) {
      for (double y : {-0.4, 0.1, 0.4}) {
        const auto expected = harmonic_flux(library, radius, x * radius, y * radius);
        scale = std::max(scale, std::abs(expected));
        worst = std::max(worst, std::abs(harmonic_flux(ours, radius, x * radius, y * radius) - expected));
      }
    }
    EXPECT_LT(worst, 1e-10 * scale);
  }
}

TEST(BhltFitCache, ReusedBuildsAreBitForBitFreshOnes) {
  const std::vector<double> step1 = {2.0, -0.5, 0.7, -1.2, -1.0};
  const std::vector<double> step2 = {-1.0, 0.25, 0.5, 0.0, 0.35};
  bhlt_fit_cache fresh(bhlt_fit_reuse::none);
  bhlt_fit_cache exact(bhlt_fit_reuse::exact);
  for (const auto& flows : {step1, step2, step1}) {
    const auto a = fit_through(fresh, pentagon(), flows, 0.3, 0.1);
    const auto b = fit_through(exact, pentagon(), flows, 0.3, 0.1);
    EXPECT_TRUE(bit_equal(a, b));
  }
  EXPECT_EQ(fresh.factorisations(), 3u);
  EXPECT_EQ(exact.factorisations(), 1u);
  EXPECT_EQ(exact.entries(), 1u);
}

TEST(BhltFitCache, SharedReuseKeepsOutlinesOnItsGridUnchanged) {
  // Offsets that are multiples of the rounding quantum fit bit-for-bit as
  // fresh, and translated cells share one factorisation.
  bhlt_fit_cache fresh(bhlt_fit_reuse::none);
  bhlt_fit_cache shared(bhlt_fit_reuse::shared);
  const std::vector<double> flows = {3.0, -1.0, -2.5, 0.5};
  for (int i = 0; i < 5; ++i) {
    const bhlt_outline o = rectangle(100.0, 50.0);
    EXPECT_TRUE(bit_equal(fit_through(fresh, o, flows), fit_through(shared, o, flows)));
  }
  EXPECT_EQ(shared.factorisations(), 1u);
}

// Offsets of a structured-grid cell from model coordinates: corners at
// x0 + c dx and y0 - r dy, ring clockwise from the top left (TL, TR, BR,
// BL). The centre is the mean of the corners as a grid builder computes
// it, or, as a grid file gives them, every corner and the centre are read
// back from text with two decimals.
bhlt_outline grid_cell(double x0, double y0, double dx, double dy, int r, int c, bool from_text = false) {
  auto read = [from_text](double v) {
    if (!from_text) return v;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return std::strtod(buffer, nullptr);
  };
  const double xl = read(x0 + c * dx), xr = read(x0 + (c + 1) * dx);
  const double yt = read(y0 - r * dy), yb = read(y0 - (r + 1) * dy);
  const double cx = from_text ? read(x0 + (c + 0.5) * dx) : (xl + xr + xr + xl) / 4;
  const double cy = from_text ? read(y0 - (r + 0.5) * dy) : (yt + yt + yb + yb) / 4;
  bhlt_outline o;
  o.x = {xl - cx, xr - cx, xr - cx, xl - cx};
  o.y = {yt - cy, yt - cy, yb - cy, yb - cy};
  o.scale_radius = bhlt_outline::scale_radius_of(o.x, o.y);
  return o;
}

// The stated tolerance of shared reuse: the harmonic flux at points across
// the cell differs from the one of the cell's own factorisation by less
// than 1e-9 of the flux scale.
void expect_within_shared_tolerance(bhlt_fit_cache& fresh, bhlt_fit_cache& shared, const bhlt_outline& o,
                                    const std::vector<double>& flows, double scale) {
  const auto own = fit_through(fresh, o, flows, 0.7, 0.001);
  const auto sh = fit_through(shared, o, flows, 0.7, 0.001);
  for (double px : {-0.5, -0.1, 0.0, 0.3}) {
    for (double py : {-0.4, 0.05, 0.35}) {
      const double x = px * o.scale_radius, y = py * o.scale_radius;
      EXPECT_LT(std::abs(harmonic_flux(own, o.scale_radius, x, y) - harmonic_flux(sh, o.scale_radius, x, y)),
                1e-9 * scale);
    }
  }
}

TEST(BhltFitCache, TranslatedCellsShareAFactorisationWithinTheStatedTolerance) {
  // Map coordinates in the millions: each cell's offsets differ from the
  // others' by rounding, with a spacing that is no binary fraction, or
  // with coordinates read from text.
  const double dx = 33.3, dy = 27.7;
  const std::vector<std::vector<double>> steps = {{5.0, -1.0, -3.0, -1.0}, {0.2, 1.3, -0.4, -1.1}};
  for (bool from_text : {false, true}) {
    bhlt_fit_cache fresh(bhlt_fit_reuse::none);
    bhlt_fit_cache shared(bhlt_fit_reuse::shared);
    for (int r = 0; r < 12; ++r) {
      for (int c = 0; c < 12; ++c) {
        const bhlt_outline o = grid_cell(512345.67, 5423456.78, dx, dy, r * 37, c * 53, from_text);
        for (const auto& flows : steps) expect_within_shared_tolerance(fresh, shared, o, flows, 5.0 / dy);
      }
    }
    // 144 cells, one factorisation here (a few at most, should rounding
    // straddle a multiple of the quantum).
    EXPECT_LE(shared.factorisations(), 4u) << from_text;
  }
}

TEST(BhltFitCache, SharedReuseOfAnIrregularOutlineStaysWithinTheTolerance) {
  bhlt_fit_cache fresh(bhlt_fit_reuse::none);
  bhlt_fit_cache shared(bhlt_fit_reuse::shared);
  expect_within_shared_tolerance(fresh, shared, pentagon(), {2.0, -0.5, 0.7, -1.2, -1.0}, 2.0 / 1.3);
}

TEST(BhltFitCache, BeyondTheBudgetOutlinesAreFittedWithoutBeingKept) {
  bhlt_fit_cache cache(bhlt_fit_reuse::exact, 2 * bhlt_factorisation::footprint(4));
  const std::vector<double> flows = {1.0, 0.0, -1.0, 0.0};
  bhlt_fit_cache fresh(bhlt_fit_reuse::none);
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= 4; ++i) {
      const bhlt_outline o = rectangle(i, 1.0);
      EXPECT_TRUE(bit_equal(fit_through(cache, o, flows), fit_through(fresh, o, flows)));
    }
  }
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_EQ(cache.factorisations(), 2u + 2u * 2u);
}

TEST(BhltFitCache, ManyThreadsBuildingAtOnceAgreeWithASingleThread) {
  bhlt_fit_cache cache(bhlt_fit_reuse::exact);
  bhlt_fit_cache fresh(bhlt_fit_reuse::none);
  const std::vector<double> flows = {1.0, 0.5, -1.0, -0.5};
  std::vector<bhlt_coefficient_array> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(fit_through(fresh, rectangle(1.0 + i, 2.0), flows));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < 16; ++i) {
          const int k = (i + t * 5) % 16;
          if (!bit_equal(fit_through(cache, rectangle(1.0 + k, 2.0), flows), expected[k])) ++mismatches;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(cache.entries(), 16u);
  EXPECT_LE(cache.factorisations(), 16u * 6u);
}

}  // namespace
