/*
 * Checks the kriging solver on small point sets whose answers are known by hand, from a linear or
 * drift field, or from a separate dense solve with Eigen. A system is assembled from point
 * coordinates and drift groups, then factorised in place, and after that it serves many estimates.
 * An estimate builds its right-hand side for a target point, solves for the weights and sums them
 * with the heads. Heads enter only in that last sum, so one factorised system can serve several
 * head fields. The later tests cover failed systems, misuse, storage reuse and threads.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "cells/kriging_system.h"

namespace {

// A drift element whose value is its strength times a given function, so that
// the kriging can be tested without any geometry.
class function_drift : public cls_uk_drift {
public:
  function_drift(double strength, std::function<double(double, double)> f)
      : cls_uk_drift(strength, "f"), f_(std::move(f)) {}
  double value_at(double x, double y) const override { return strength * f_(x, y); }

private:
  std::function<double(double, double)> f_;
};

// The vector comes by value because its unique_ptrs are moved on into the list, which then owns
// the elements. They share one group, so their values are summed into a single column of the
// matrix, however many elements there are.
drift_list one_group(std::vector<std::unique_ptr<cls_uk_drift>> elements) {
  drift_list list;
  auto& g = list.add_group();
  for (auto& e : elements) g.push_back(std::move(e));
  return list;
}

// The squares keep this drift from being a combination of 1, x and y, so its column adds something
// new to the linear drift. At (0, 0) it gives 9 + 0 = 9.
drift_list quadratic_drift() {
  std::vector<std::unique_ptr<cls_uk_drift>> e;
  e.push_back(std::make_unique<function_drift>(1.0, [](double x, double y) { return (x - 3) * (x - 3) + 0.5 * y * y; }));
  return one_group(std::move(e));
}

// Data points and the kriging of one head field, as a cell uses them.
struct data_set {
  // Parallel arrays: index i is the same point in all four. Filling them through add keeps their
  // lengths equal, which m() relies on since it looks at x alone.
  std::vector<double> x, y, z, head;
  int m() const { return static_cast<int>(x.size()); }
  void add(double px, double py, double h) {
    x.push_back(px);
    y.push_back(py);
    z.push_back(0.0);
    head.push_back(h);
  }
};

// Points run along x first, then y. The defaults give 9 points covering 0 to 20 in both
// directions.
data_set grid_points(const std::function<double(double, double)>& head, int nx = 3, int ny = 3, double spacing = 10) {
  data_set d;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) d.add(i * spacing, j * spacing, head(i * spacing, j * spacing));
  return d;
}

// The system must already be factorised from the same points as d, in the same order, because the
// weights are matched to the heads by index.
double krige(const kriging_system& system, const data_set& d, double px, double py) {
  kriging_estimate e(&system);
  e.build_rhs(d.m(), d.x.data(), d.y.data(), d.z.data(), px, py, 0.0);
  e.solve();
  return e.weighted_sum(d.m(), d.head.data());
}

TEST(KrigingSystem, OrderAndPackedLength) {
  const variogram v(100);
  drift_list none;
  drift_list two;
  two.add_group();
  two.add_group();
  struct row {
    const drift_list* drifts;
    int m, order;
    std::size_t packed;
  };
  // The order is m data rows, 3 rows for the linear drift (1, x, y) and one per drift group, even
  // an empty group: 9 + 3 + 2 = 14. Packed storage holds one triangle, n(n + 1)/2 values, so 14 *
  // 15 / 2 = 105. A null drift list counts as no groups.
  const row table[] = {{&none, 9, 12, 78}, {&two, 9, 14, 105}, {nullptr, 9, 12, 78}, {&none, 1, 4, 10}, {&none, 0, 3, 6}};
  for (const auto& r : table) {
    const kriging_system s(&v, r.drifts, r.m);
    EXPECT_EQ(s.order(), r.order) << r.m;
    EXPECT_EQ(s.packed_length(), r.packed) << r.m;
    EXPECT_FALSE(s.assembled());
    EXPECT_FALSE(s.factorised());
  }
  // n = 4: rows start at 0, 4, 7, 9.
  kriging_system s(&v, &none, 1);
  const double x = 1, y = 2, z = 0;
  s.assemble(1, &x, &y, &z);
  ASSERT_TRUE(s.assembled());
  EXPECT_EQ(s.row_start(0), 0u);
  EXPECT_EQ(s.row_start(1), 4u);
  EXPECT_EQ(s.row_start(2), 7u);
  EXPECT_EQ(s.row_start(3), 9u);
  // The order follows the count actually assembled.
  kriging_system t(&v, &none, 5);
  // Room is made for 5 points but 3 are assembled, so the order drops from 8 to 3 + 3 = 6 and the
  // packed length to 6 * 7 / 2 = 21.
  const double xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1}, zs[3] = {};
  t.assemble(3, xs, ys, zs);
  EXPECT_EQ(t.order(), 6);
  EXPECT_EQ(t.packed_length(), 21u);
}

TEST(KrigingSystem, AssemblyByHand) {
  const variogram v(10);  // sill 19
  std::vector<std::unique_ptr<cls_uk_drift>> e;
  e.push_back(std::make_unique<function_drift>(1.0, [](double x, double y) { return x * y; }));
  e.push_back(std::make_unique<function_drift>(2.0, [](double, double) { return 0.5; }));
  const drift_list drifts = one_group(std::move(e));  // D = x y + 1
  kriging_system s(&v, &drifts, 2);
  // The points are the ends of a 3-4-5 triangle, so their distance is 5 and the off-diagonal entry
  // is 19 - 5 = 14. The drift is 0 + 1 = 1 at the first point and 12 + 1 = 13 at the second.
  const double x[2] = {0, 3}, y[2] = {0, 4}, z[2] = {0, 0};
  s.assemble(2, x, y, z);
  ASSERT_EQ(s.order(), 6);
  // Rows and columns are the two data points, then 1, x, y and the drift group. The block where
  // drift rows meet drift columns is zero. Reading the full square also checks that element()
  // mirrors the stored triangle.
  const double expected[6][6] = {
      {19, 14, 1, 0, 0, 1},  //
      {14, 19, 1, 3, 4, 13},  //
      {1, 1, 0, 0, 0, 0},  //
      {0, 3, 0, 0, 0, 0},  //
      {0, 4, 0, 0, 0, 0},  //
      {1, 13, 0, 0, 0, 0},
  };
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(s.element(i, j), expected[i][j]) << i << "," << j;
  // Packed row after row: element (1, 3) sits at row_start(1) + 2.
  EXPECT_EQ(s.packed()[s.row_start(1) + 2], 3.0);
}

// Random data points, a drift group, and an independent dense solve.
struct random_case {
  variogram v{50};
  drift_list drifts = quadratic_drift();
  data_set d;
  // The fixed seed repeats the same sequence of draws. The order in which the three arguments are
  // evaluated is left to the compiler, so tests should compare against values computed from d and
  // not against written-out coordinates.
  explicit random_case(int m, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-40, 40);
    for (int i = 0; i < m; ++i) d.add(u(gen), u(gen), u(gen));
  }
  double drift(double x, double y) const { return drifts.group_value(0, x, y); }
  // The full symmetric matrix built here from its definition.
  Eigen::MatrixXd dense() const {
    // The 4 extra rows are 1, x, y and the single group of quadratic_drift; a second group would
    // need another row here and in rhs().
    const int m = d.m(), n = m + 4;
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < m; ++j) {
        const double h = std::hypot(d.x[i] - d.x[j], d.y[i] - d.y[j]);
        a(i, j) = v.sill - h;
      }
      const double f[4] = {1, d.x[i], d.y[i], drift(d.x[i], d.y[i])};
      for (int k = 0; k < 4; ++k) a(i, m + k) = a(m + k, i) = f[k];
    }
    return a;
  }
  // Has the form of a matrix column for a point at (px, py). When that point is data point i, it
  // equals column i of dense().
  Eigen::VectorXd rhs(double px, double py) const {
    const int m = d.m();
    Eigen::VectorXd b(m + 4);
    for (int i = 0; i < m; ++i) b(i) = v.sill - std::hypot(d.x[i] - px, d.y[i] - py);
    b(m) = 1;
    b(m + 1) = px;
    b(m + 2) = py;
    b(m + 3) = drift(px, py);
    return b;
  }
};

TEST(KrigingSystem, FactorsReproduceTheMatrix) {
  random_case c(7);
  kriging_system s(&c.v, &c.drifts, c.d.m());
  s.assemble(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data());
  const Eigen::MatrixXd a = c.dense();
  const int n = s.order();
  // This comparison has to come before factorize(), which overwrites the matrix: afterwards
  // element() returns the factors.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ASSERT_NEAR(s.element(i, j), a(i, j), 1e-12) << i << "," << j;
  ASSERT_TRUE(s.factorize());
  ASSERT_TRUE(s.factorised());
  // Diagonal: 1/d_j; above it: d_j l(k, j). Rebuild L D L' from them.
  Eigen::VectorXd dd(n);
  // L has ones on its diagonal that are not stored, hence the identity as a start. The drift rows
  // have zeros on the diagonal of the matrix, so the d_j cannot all be positive and a plain
  // Cholesky factor would not exist.
  Eigen::MatrixXd l = Eigen::MatrixXd::Identity(n, n);
  for (int j = 0; j < n; ++j) dd(j) = 1.0 / s.element(j, j);
  for (int j = 0; j < n; ++j)
    for (int k = j + 1; k < n; ++k) l(k, j) = s.element(j, k) / dd(j);
  const Eigen::MatrixXd rebuilt = l * dd.asDiagonal() * l.transpose();
  // The tolerance is scaled by the largest entry, since the quadratic drift can reach 43 * 43 +
  // 0.5 * 40 * 40 = 2649 and rounding grows with it.
  EXPECT_LT((rebuilt - a).cwiseAbs().maxCoeff(), 1e-9 * a.cwiseAbs().maxCoeff());
}

TEST(KrigingSystem, WeightsMatchADenseSolve) {
  random_case c(12, 11);
  kriging_system s(&c.v, &c.drifts, c.d.m());
  s.assemble(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data());
  ASSERT_TRUE(s.factorize());
  // Full pivoting copes with the zero block on the diagonal and shares no code with the packed
  // solver, so agreement is an independent check.
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(c.dense());
  for (const auto& p : {std::pair{0.0, 0.0}, std::pair{13.5, -7.25}, std::pair{60.0, 60.0}}) {
    kriging_estimate e(&s);
    e.build_rhs(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data(), p.first, p.second, 0.0);
    const Eigen::VectorXd b = c.rhs(p.first, p.second);
    for (int i = 0; i < s.order(); ++i) ASSERT_NEAR(e.rhs()[i], b(i), 1e-12) << i;
    e.solve();
    const Eigen::VectorXd w = lu.solve(b);
    // The comparison runs over the full order, so the 4 multipliers of the drift conditions are
    // checked along with the 12 data weights.
    for (int i = 0; i < s.order(); ++i) EXPECT_NEAR(e.weights()[i], w(i), 1e-9 * (1 + std::abs(w(i)))) << i;
  }
}

TEST(KrigingSystem, ReproducesALinearHeadField) {
  const variogram v(100);
  // The drift rows force the weights to sum to 1 and to reproduce the target's x and y, so a
  // linear field comes back exactly whatever the variogram. At (5, 5) the value is 12.5 - 0.15 +
  // 0.1 = 12.45.
  const auto field = [](double x, double y) { return 12.5 - 0.03 * x + 0.02 * y; };
  const data_set d = grid_points(field);
  drift_list none;
  kriging_system s(&v, &none, d.m());
  s.assemble(d.m(), d.x.data(), d.y.data(), d.z.data());
  ASSERT_TRUE(s.factorize());
  // At the data points, between them and outside them.
  for (int i = 0; i < d.m(); ++i) EXPECT_NEAR(krige(s, d, d.x[i], d.y[i]), d.head[i], 1e-10) << i;
  for (const auto& p : {std::pair{5.0, 5.0}, std::pair{13.1, 2.7}, std::pair{19.9, 0.1}, std::pair{-30.0, 45.0}})
    EXPECT_NEAR(krige(s, d, p.first, p.second), field(p.first, p.second), 1e-10) << p.first << "," << p.second;
}

TEST(KrigingSystem, ReproducesLinearPlusExternalDrift) {
  const variogram v(100);
  const drift_list drifts = quadratic_drift();
  // The group's row adds the condition that the weighted drift values equal the drift at the
  // target, so any multiple of it is reproduced too. At (0, 0) the field is 3 + 0.05 * 9 = 3.45.
  const auto field = [&](double x, double y) { return 3 + 0.1 * x - 0.2 * y + 0.05 * drifts.group_value(0, x, y); };
  const data_set d = grid_points(field, 4, 3);
  kriging_system s(&v, &drifts, d.m());
  s.assemble(d.m(), d.x.data(), d.y.data(), d.z.data());
  ASSERT_TRUE(s.factorize());
  for (const auto& p : {std::pair{0.0, 0.0}, std::pair{7.3, 11.9}, std::pair{25.0, 4.0}, std::pair{-12.0, 31.0}})
    EXPECT_NEAR(krige(s, d, p.first, p.second), field(p.first, p.second), 1e-9) << p.first << "," << p.second;
}

// At data point i the right-hand side equals column i of the matrix, so the solution is weight 1
// on that point and 0 elsewhere, and its head comes back unchanged.
TEST(KrigingSystem, KrigesExactlyAtDataPoints) {
  random_case c(10, 3);
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(0, 100);
  for (auto& h : c.d.head) h = u(gen);  // no structure at all
  kriging_system s(&c.v, &c.drifts, c.d.m());
  s.assemble(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data());
  ASSERT_TRUE(s.factorize());
  for (int i = 0; i < c.d.m(); ++i) EXPECT_NEAR(krige(s, c.d, c.d.x[i], c.d.y[i]), c.d.head[i], 1e-9) << i;
}

TEST(KrigingSystem, SingularSystemsReportFailure) {
  const variogram v(100);
  drift_list none;
  const data_set d = grid_points([](double x, double) { return x; });

  // No data point at all.
  {
    kriging_system s(&v, &none, 0);
    // With a count of 0 there are no coordinates to read, so null arrays will do. What remains is
    // the 3 x 3 zero block of the linear drift.
    s.assemble(0, nullptr, nullptr, nullptr);
    EXPECT_FALSE(s.factorize());
    EXPECT_FALSE(s.factorised());
  }
  // A drift group whose elements all have strength 0: a zero column.
  {
    std::vector<std::unique_ptr<cls_uk_drift>> e;
    e.push_back(std::make_unique<function_drift>(0.0, [](double x, double) { return x; }));
    e.push_back(std::make_unique<function_drift>(0.0, [](double, double y) { return y; }));
    const drift_list dead = one_group(std::move(e));
    kriging_system s(&v, &dead, d.m());
    s.assemble(d.m(), d.x.data(), d.y.data(), d.z.data());
    EXPECT_FALSE(s.factorize());
  }
  // A zero sill makes the first pivot zero: failure, not an infinity spread
  // through the factors.
  {
    // The sill fills the diagonal of the data block, so element (0, 0), by which the elimination
    // would divide first, is 0.
    const variogram flat(0);
    kriging_system s(&flat, &none, d.m());
    s.assemble(d.m(), d.x.data(), d.y.data(), d.z.data());
    EXPECT_FALSE(s.factorize());
  }
  // A drift value that is not a number fails instead of giving NaN weights.
  {
    std::vector<std::unique_ptr<cls_uk_drift>> e;
    e.push_back(std::make_unique<function_drift>(
        1.0, [](double x, double) { return x > 15 ? std::numeric_limits<double>::quiet_NaN() : x * x; }));
    const drift_list bad = one_group(std::move(e));
    kriging_system s(&v, &bad, d.m());
    s.assemble(d.m(), d.x.data(), d.y.data(), d.z.data());
    EXPECT_FALSE(s.factorize());
  }
  // Not assembled.
  {
    kriging_system s(&v, &none, 3);
    EXPECT_FALSE(s.factorize());
  }
}

TEST(KrigingSystem, NearlySingularSystemStillFactorises) {
  const variogram v(100);
  drift_list none;
  data_set d;
  d.add(0, 0, 1);
  d.add(10, 0, 2);
  // The third point lies 1e-7 off the line through the other two. At exactly 0 the y column would
  // vanish and the system would be singular.
  d.add(20, 1e-7, 3);
  kriging_system s(&v, &none, d.m());
  s.assemble(d.m(), d.x.data(), d.y.data(), d.z.data());
  ASSERT_TRUE(s.factorize());
  kriging_estimate e(&s);
  e.build_rhs(d.m(), d.x.data(), d.y.data(), d.z.data(), 5, 5, 0);
  // Three points and three drift conditions fix the weights. For the target (5, 5), y needs w2 = 5
  // / 1e-7 = 5e7, x then gives w1 = 0.5 - 1e8, and the sum of 1 leaves w0 = 5e7 + 0.5.
  e.solve();
  EXPECT_GT(std::abs(e.weights()[0]), 1e3);  // large weights, as the geometry implies
}

TEST(KrigingEstimate, FailedSystemGivesZeroWeights) {
  const variogram v(100);
  drift_list none;
  kriging_system s(&v, &none, 0);
  s.assemble(0, nullptr, nullptr, nullptr);
  ASSERT_FALSE(s.factorize());
  kriging_estimate e(&s);
  e.build_rhs(0, nullptr, nullptr, nullptr, 1, 2, 0);
  // Solving on a system that failed to factorise is allowed and sets the weights to zero, so a
  // caller that goes on gets a defined result.
  e.solve();
  for (int i = 0; i < s.order(); ++i) EXPECT_EQ(e.weights()[i], 0.0);
  EXPECT_EQ(e.weighted_sum(0, nullptr), 0.0);  // a sum over no data point
}

TEST(KrigingEstimate, CallerMistakesGiveNaN) {
  const variogram v(100);
  drift_list none;
  const data_set d = grid_points([](double x, double y) { return x + y; });
  kriging_system s(&v, &none, d.m());
  s.assemble(d.m(), d.x.data(), d.y.data(), d.z.data());
  ASSERT_TRUE(s.factorize());
  // Before build_rhs the estimate has no storage to show, and its sum is NaN rather than 0, which
  // could pass for a real head.
  kriging_estimate not_solved(&s);
  EXPECT_EQ(not_solved.rhs(), nullptr);
  EXPECT_EQ(not_solved.weights(), nullptr);
  EXPECT_TRUE(std::isnan(not_solved.weighted_sum(d.m(), d.head.data())));
  kriging_estimate wrong_count(&s);
  // The count must be the one the system was assembled with. Here 8 is given against 9, and the
  // sum stays NaN even though the later call uses the same 8.
  wrong_count.build_rhs(d.m() - 1, d.x.data(), d.y.data(), d.z.data(), 1, 1, 0);
  wrong_count.solve();
  EXPECT_TRUE(std::isnan(wrong_count.weighted_sum(d.m() - 1, d.head.data())));
}

// Estimates made one after another on a thread reuse one buffer: after the
// first of a size, the per-head estimates allocate nothing.
TEST(KrigingEstimate, SuccessiveEstimatesReuseTheirStorage) {
  random_case c(20, 23);
  kriging_system s(&c.v, &c.drifts, c.d.m());
  s.assemble(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data());
  ASSERT_TRUE(s.factorize());
  const double* first = nullptr;
  for (int k = 0; k < 5; ++k) {
    // The estimate is destroyed at the end of each turn, which frees the thread's buffer for the
    // next one.
    kriging_estimate e(&s);
    e.build_rhs(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data(), k, -k, 0);
    e.solve();
    if (k == 0) first = e.rhs();
    EXPECT_EQ(e.rhs(), first) << k;
    // Weights follow the right-hand side in one block, here at an offset of 20 + 4 = 24 values.
    EXPECT_EQ(e.weights(), first + s.order()) << k;
  }
}

TEST(KrigingEstimate, ConcurrentAndNestedEstimatesAgree) {
  random_case c(30, 17);
  kriging_system s(&c.v, &c.drifts, c.d.m());
  s.assemble(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data());
  ASSERT_TRUE(s.factorize());
  std::vector<double> expected;
  // These serial results are the reference for exact comparison: the same operations on the same
  // unchanged factors must give identical bits, so no tolerance is used below.
  for (int k = 0; k < 200; ++k) expected.push_back(krige(s, c.d, k * 0.37 - 30, 20 - k * 0.21));

  // Two estimates alive at once on one thread (one borrows the thread's
  // scratch, the other owns its storage) agree with each other.
  {
    kriging_estimate outer(&s);
    outer.build_rhs(c.d.m(), c.d.x.data(), c.d.y.data(), c.d.z.data(), -30, 20, 0);
    EXPECT_EQ(krige(s, c.d, -30, 20), expected[0]);
    // The outer estimate solves only after the nested one has run from start to finish, so its
    // right-hand side has to outlive that. Both use the target of k = 0, hence expected[0].
    outer.solve();
    EXPECT_EQ(outer.weighted_sum(c.d.m(), c.d.head.data()), expected[0]);
  }

  std::vector<std::thread> workers;
  // Each thread counts in its own element, and the vector is sized before the threads start, so no
  // lock is needed. The counts are read only after the joins.
  std::vector<int> mismatches(6, 0);
  for (int t = 0; t < 6; ++t)
    workers.emplace_back([&, t] {
      for (int rep = 0; rep < 20; ++rep)
        for (int k = 0; k < 200; ++k)
          if (krige(s, c.d, k * 0.37 - 30, 20 - k * 0.21) != expected[k]) ++mismatches[t];
    });
  for (auto& w : workers) w.join();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
