// The watch that tells a particle carried to and fro about one place from
// one getting somewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/grid_flow_model.h"
#include "tracking/particle.h"
#include "tracking/tracking_worker.h"

namespace {

// One 100 x 100 x 10 cell, the particle at its middle; each step lasts 1.
struct watched {
  watched() : model(shape()), particle(50.0, 50.0, 0.5, 0.0, model.cells[0], 1, 1.0) { particle.last_step = 1.0; }
  static grid_flow_model::layout shape() {
    grid_flow_model::layout s;
    s.dx = s.dy = 100.0;
    s.dz = 10.0;
    s.top = 10.0;
    return s;
  }
  // Steps whose advective moves alternate between a and b along x (and
  // a_z, b_z in local elevation); the index of the first step the watch
  // calls stalled (1-based), or 0 after `steps` steps. Step `full` (if any)
  // is as long as it was allowed to be.
  int run(int steps, double a, double b, int full = -1, double a_z = 0.0, double b_z = 0.0) {
    for (int i = 1; i <= steps; ++i) {
      particle.vx_adv = i % 2 == 1 ? a : b;
      particle.vz_adv = i % 2 == 1 ? a_z : b_z;
      if (watch.stalled(particle, i != full)) return i;
    }
    return 0;
  }
  grid_flow_model model;
  cls_particle particle;
  progress_watch watch;
};

constexpr int window = progress_watch::window;

// Carried to and fro by 1 with a drift d per step: 1000 on a window of 1000
// steps, adding up to 1000 d, stalled when 100 x 1000 d is no more than
// that. A drift of 0.0099 is no progress, one of 0.0101 is; moving on by
// 0.01 each step is progress however small the steps, and so is going
// straight up through the cell. Steps that move nothing at all are left to
// the stagnation by step length.
TEST(ProgressWatch, CarriedToAndFroAboutOnePlaceIsNoProgressAndMovingOnIs) {
  struct trial {
    double a, b, a_z, b_z;
    int stalled_at;
  };
  for (const trial& t : {trial{1.0, -1.0, 0.0, 0.0, window}, trial{1.0099, -0.9901, 0.0, 0.0, window},
                         trial{1.0101, -0.9899, 0.0, 0.0, 0}, trial{0.01, 0.01, 0.0, 0.0, 0},
                         trial{0.0, 0.0, 0.001, 0.001, 0}, trial{0.0, 0.0, 0.1, -0.1, window},
                         trial{0.0, 0.0, 0.0, 0.0, 0}}) {
    SCOPED_TRACE(std::to_string(t.a) + " " + std::to_string(t.b) + " " + std::to_string(t.a_z));
    watched w;
    EXPECT_EQ(w.run(3 * window, t.a, t.b, -1, t.a_z, t.b_z), t.stalled_at);
  }
}

// A step as long as it was allowed to be restarts the count, and so does a
// particle that has left every cell; after a window's verdict the count
// starts again.
TEST(ProgressWatch, AStepOfItsFullLengthOrALeftCellStartsTheCountAgain) {
  watched w;
  EXPECT_EQ(w.run(3 * window, 1.0, -1.0, 400), 400 + window);
  watched left;
  EXPECT_EQ(left.run(window - 1, 1.0, -1.0), 0);
  cls_cell* cell = left.particle.cell;
  left.particle.cell = nullptr;
  EXPECT_FALSE(left.watch.stalled(left.particle, true));
  left.particle.cell = cell;
  EXPECT_EQ(left.run(window - 1, 1.0, -1.0), 0);
  EXPECT_EQ(left.run(1, 1.0, -1.0), 1);
  EXPECT_EQ(left.run(window - 1, 1.0, -1.0), 0);
}

// A random walk goes to and fro by its nature: a particle moved by
// dispersion far more than by the water, its advective moves steady, is
// getting somewhere for all its wandering. (Judged by where it lies, a walk
// of 1000 steps ends within a hundredth of its length in one window of ten.)
TEST(ProgressWatch, DispersionsRandomWalkIsNotCountedAsGoingToAndFro) {
  watched w;
  std::mt19937_64 engine(7);
  std::normal_distribution<double> kick(0.0, 1.0);
  for (int i = 1; i <= 20 * window; ++i) {
    w.particle.vx_adv = 1e-3;
    w.particle.vx_disp = 10.0 * kick(engine);
    w.particle.vy_disp = 10.0 * kick(engine);
    w.particle.location.x += w.particle.vx_disp;
    w.particle.location.y += w.particle.vy_disp;
    ASSERT_FALSE(w.watch.stalled(w.particle, true)) << i;
  }
}

}  // namespace
