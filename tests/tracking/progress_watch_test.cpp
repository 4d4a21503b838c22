// The watch that tells a particle going to and fro about one place from one
// getting somewhere.
#include <gtest/gtest.h>

#include "support/grid_flow_model.h"
#include "tracking/particle.h"
#include "tracking/tracking_worker.h"

namespace {

// One 100 x 100 x 10 cell, the particle at its middle.
struct watched {
  watched() : model(shape()), particle(50.0, 50.0, 0.5, 0.0, model.cells[0], 1, 1.0) { watch.restart(particle); }
  static grid_flow_model::layout shape() {
    grid_flow_model::layout s;
    s.dx = s.dy = 100.0;
    s.dz = 10.0;
    s.top = 10.0;
    return s;
  }
  // Moves the particle by (dx, 0) and asks the watch; the index of the
  // first step it calls stalled (1-based), or 0 after `steps` steps.
  int run(int steps, double step_a, double step_b, int unshortened_at = -1) {
    for (int i = 1; i <= steps; ++i) {
      particle.location.x += i % 2 == 1 ? step_a : step_b;
      if (watch.stalled(particle, i != unshortened_at)) return i;
    }
    return 0;
  }
  grid_flow_model model;
  cls_particle particle;
  progress_watch watch;
};

constexpr int window = progress_watch::window;

// To and fro by 1 with a drift d per step: it goes 1000 on a window of 1000
// steps and ends 1000 d from where it began, stalled when 100 x 1000 d is
// no more than that way. A drift of 0.0099 is no progress, one of 0.0101
// is. Moving on by 0.01 each step is progress however small the steps.
TEST(ProgressWatch, ToAndFroAboutOnePlaceIsNoProgressAndMovingOnIs) {
  struct trial {
    double a, b;
    int stalled_at;
  };
  for (const trial& t : {trial{1.0, -1.0, window}, trial{1.0099, -0.9901, window}, trial{1.0101, -0.9899, 0},
                         trial{0.01, 0.01, 0}, trial{0.0, 0.0, window}}) {
    SCOPED_TRACE(std::to_string(t.a) + " " + std::to_string(t.b));
    watched w;
    EXPECT_EQ(w.run(3 * window, t.a, t.b), t.stalled_at);
  }
}

// A step as long as it was allowed to be restarts the count, and so does a
// particle that has left every cell; after a window without progress the
// count starts again.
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
  // A fresh window after the verdict.
  EXPECT_EQ(left.run(window - 1, 1.0, -1.0), 0);
}

}  // namespace
