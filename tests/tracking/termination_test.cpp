// The termination rules in their order, with their exact status texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cells/drift.h"
#include "tracking_helpers.h"

namespace {

// Three 10 x 10 x 10 cells in a row over three more; the particle sits in
// the middle cell of layer 1, whose centre is (15, 5).
grid_flow_model::layout shape() {
  // The cells span x = 0 to 10, 10 to 20 and 20 to 30, so the checks below can tell a particle's
  // column from its x. Heights inside a cell are relative: the cases use z = 0.0 for the bottom
  // face and 1.0 for the top.
  grid_flow_model::layout s;
  s.ncol = 3;
  s.nlay = 2;
  s.dx = s.dy = s.dz = 10.0;
  s.top = 20.0;
  return s;
}

// One row of the table. set_up runs after moving(), so whatever it writes to the particle
// overrides those defaults, and what it leaves alone keeps them.
struct termination_case {
  const char* name;
  std::function<void(cls_particle&, cls_cell&)> set_up;
  bool terminated;
  std::string status;
};

// A particle one time unit after its release, having moved for 1 (so that
// neither stagnation nor a drift can end it unless a case asks for it).
void moving(cls_particle& p) {
  p.location.value = p.release_time + 1.0;
  p.last_step = 1.0;
}

// The tag and the flow are joined by sharing the same text: the tag says where the term acts, and
// the sign of q makes it a sink (negative) or a source (positive).
void book(cls_cell& c, const char* tag, const char* text, double q) {
  c.add_face_tag(tag, text);
  c.add_named_flow(text, q);
}

}  // namespace

// Some cases arm two rules at once to fix their order. "no cell" also sets ibound to 0, and
// "inactive" also sets the kriging flag, yet the earlier rule must supply the status.
TEST(Termination, RulesInOrderWithTheirStatusTexts) {
  const std::vector<termination_case> cases = {
      {"no cell", [](cls_particle& p, cls_cell& c) { p.cell = nullptr; c.ibound = 0; }, true, "Left Model Domain"},
      {"inactive", [](cls_particle&, cls_cell& c) { c.ibound = 0; c.kriging_fallback_flag = true; }, true,
       "Inactive_Cell"},
      {"model edge", [](cls_particle&, cls_cell& c) { c.kriging_fallback_flag = true; }, true, "Model Boundary"},
      {"well within radius",
       [](cls_particle& p, cls_cell& c) {
         book(c, "INTERNAL_WELL", "WELLS", -50.0);
         // The distance is taken from the cell centre at x = 15, so 9.99 is just inside the radius
         // of 10.0 passed to check_termination.
         p.location.x = 15.0 + 9.99;
         p.location.y = 5.0;
       },
       true, "Internal well: {WELLS}"},
      {"well at the radius",
       [](cls_particle& p, cls_cell& c) {
         book(c, "INTERNAL_WELL", "WELLS", -50.0);
         p.location.x = 15.0;
         // The distance is exactly 10.0 here and the particle goes on, so the radius itself is
         // excluded.
         p.location.y = 5.0 - 10.0;
       },
       false, "Interim"},
      {"well, backward",
       [](cls_particle& p, cls_cell& c) {
         book(c, "INTERNAL_WELL", "WELLS", -50.0);
         // The particle is at the well's centre, distance 0, so only the backward flag can keep it
         // from being captured.
         p.backward = true;
         p.location.x = 15.0;
       },
       false, "Interim"},
      {"well tag hides the internal rule",
       [](cls_particle& p, cls_cell& c) {
         book(c, "INTERNAL_WELL", "WELLS", -50.0);
         book(c, "INTERNAL", "DRAINS", -5.0);
         // The distance is 29 - 15 = 14, outside the radius. The DRAINS sink would end a forward
         // particle on its own, but the well tag keeps the internal rule from being tried.
         p.location.x = 29.0;
       },
       false, "Interim"},
      {"internal, two terms in list order",
       [](cls_particle&, cls_cell& c) {
         book(c, "INTERNAL", "DRAINS", -1.0);
         // Tracking is forward, so only negative flows count: the +2.0 term is left out of the
         // status, while the two sinks around it keep their order.
         book(c, "INTERNAL", "RECHARGE", 2.0);
         book(c, "INTERNAL", "RIVER LEAKAGE", -3.0);
       },
       true, "Internal sink/source: {DRAINS} {RIVER LEAKAGE}"},
      {"internal source, backward",
       [](cls_particle& p, cls_cell& c) {
         book(c, "INTERNAL", "DRAINS", -1.0);
         book(c, "INTERNAL", "RECHARGE", 2.0);
         // Going backward swaps the sign that counts, so the +2.0 source ends the particle and the
         // -1.0 sink is not listed.
         p.backward = true;
       },
       true, "Internal sink/source: {RECHARGE}"},
      {"water table only",
       [](cls_particle& p, cls_cell& c) {
         // The flow is positive, so it is no forward sink. The particle ends because Water_Table
         // is the sole term on the top face, and the text then has no braces.
         book(c, "TOP_FACE", "Water_Table", 999.0);
         p.location.z = 1.0;
         p.vz_adv = 0.5;
       },
       true, "Top face sink/source: Water_Table (No BC present)."},
      {"water table with recharge",
       [](cls_particle& p, cls_cell& c) {
         book(c, "TOP_FACE", "Water_Table", 999.0);
         // A second term on the face switches the water table rule off, and RECHARGE at +5.0 is no
         // sink for a forward particle, so nothing ends it.
         book(c, "TOP_FACE", "RECHARGE", 5.0);
         p.location.z = 1.0;
         p.vz_adv = 0.5;
       },
       false, "Interim"},
      {"water table with upward dispersion",
       [](cls_particle& p, cls_cell& c) {
         book(c, "TOP_FACE", "Water_Table", 999.0);
         p.location.z = 1.0;
         p.vz_adv = 0.5;
         // This is the sole difference from the "water table only" case, so the dispersive
         // velocity alone prevents the ending.
         p.vz_disp = 0.1;
       },
       false, "Interim"},
      {"top sink, forward up",
       [](cls_particle& p, cls_cell& c) {
         book(c, "TOP_FACE", "ET", -3.0);
         p.location.z = 1.0;
         p.vz_adv = 0.5;
       },
       true, "Top face sink/source: {ET}"},
      {"top sink, backward up (direction not tested)",
       [](cls_particle& p, cls_cell& c) {
         book(c, "TOP_FACE", "ET", -3.0);
         p.backward = true;
         p.location.z = 1.0;
         p.vz_adv = 0.5;
       },
       true, "Top face sink/source: {ET}"},
      {"top source, backward down",
       [](cls_particle& p, cls_cell& c) {
         book(c, "TOP_FACE", "RECHARGE", 4.0);
         // Both terms are on the face, but moving down while tracking backward selects the
         // positive one, so ET must not appear in the status.
         book(c, "TOP_FACE", "ET", -3.0);
         p.backward = true;
         p.location.z = 1.0;
         p.vz_adv = -0.5;
       },
       true, "Top face sink/source: {RECHARGE}"},
      {"top sink, forward down: nothing captured",
       [](cls_particle& p, cls_cell& c) {
         book(c, "TOP_FACE", "ET", -3.0);
         p.location.z = 1.0;
         p.vz_adv = -0.5;
       },
       false, "Interim"},
      {"bottom sink, moving up",
       [](cls_particle& p, cls_cell& c) {
         book(c, "BOTTOM_FACE", "DRAINS", -2.0);
         // The velocity points away from the bottom face, yet the sink still captures: being at z
         // = 0.0 with a negative flow is enough here.
         p.location.z = 0.0;
         p.vz_adv = 0.5;
       },
       true, "Bottom face sink/source: {DRAINS}"},
      {"bottom rule not tried after a top rule",
       [](cls_particle& p, cls_cell& c) {
         book(c, "BOTTOM_FACE", "DRAINS", -2.0);
         book(c, "TOP_FACE", "ET", -3.0);
         // At z = 0.0 the particle is on the bottom face, so the ET term booked on the top takes
         // no part.
         p.location.z = 0.0;
       },
       true, "Bottom face sink/source: {DRAINS}"},
      {"prefix kept in front of stagnation",
       [](cls_particle& p, cls_cell& c) {
         // A forward particle finds no sink in a +2.0 flow, so the internal rule writes its prefix
         // without ending it. The stagnation text is then appended directly, with no space after
         // the colon.
         book(c, "INTERNAL", "RECHARGE", 2.0);
         p.last_step = 0.0;
       },
       true, "Internal sink/source:Stagnated - DT very small."},
      {"stagnated one step after release",
       [](cls_particle& p, cls_cell&) { p.last_step = 1e-7; }, true, "Stagnated - DT very small."},
      {"no progress at release, on a face it can pass",
       [](cls_particle& p, cls_cell&) {
         // A zero step at the release time is tolerated here because the particle is on the bottom
         // face heading down, with layer 2 below it.
         p.location.value = p.release_time;
         p.last_step = 0.0;
         p.location.z = 0.0;
         p.vz_adv = -1.0;
       },
       false, "Interim"},
      {"no progress at release, nowhere to go",
       [](cls_particle& p, cls_cell&) {
         p.location.value = p.release_time;
         p.last_step = 0.0;
       },
       true, "Stagnated - DT very small."},
      {"short step at release",
       [](cls_particle& p, cls_cell&) {
         p.location.value = p.release_time;
         // The same 1e-7 step, below the limit of 1e-6, ends a particle one step after release but
         // not at the release time.
         p.last_step = 1e-7;
       },
       false, "Interim"},
  };
  for (const termination_case& t : cases) {
    SCOPED_TRACE(t.name);
    // The model is rebuilt for each case because set_up changes the cell's tags, flows and flags,
    // which would otherwise leak into the next one.
    grid_flow_model model(shape());
    cls_cell* c = model.cell_at(2, 1, 1);
    cls_particle_advection p(15.0, 5.0, 0.5, 10.0, c, 1, 1.0);
    moving(p);
    t.set_up(p, *c);
    EXPECT_EQ(p.check_termination(10.0, nullptr, 1e-6, &model), t.terminated);
    EXPECT_EQ(p.terminated, t.terminated);
    EXPECT_EQ(p.status, t.status);
  }
}

class DriftCapture : public ::testing::Test {
 protected:
  // A no-flow boundary along x = 22 and a line sink along x = 26, both across
  // the whole model.
  point a{22.0, -5.0}, b{22.0, 15.0}, c{26.0, -5.0}, d{26.0, 15.0};
  segment ab{&a, &b}, cd{&c, &d};
  // These vectors hold pointers to the fixture's own segments, so a drift built from them must not
  // be used after the fixture is gone.
  std::vector<segment*> wall{&ab}, sink{&cd};
  grid_flow_model model{shape()};

  // A drift list of one group per kind given, in order: 'w' the wall, 's'
  // the line sink.
  drift_list groups(const std::string& kinds) const {
    drift_list list;
    for (const char kind : kinds) {
      // Any letter other than 'w' gives a line sink.
      if (kind == 'w')
        list.add_group().push_back(std::make_unique<cls_noflow_drift>(1.0, wall));
      else
        list.add_group().push_back(std::make_unique<cls_linesink_drift>(1.0, "DITCH", sink));
    }
    return list;
  }
};

TEST_F(DriftCapture, CrossingPutsTheParticleBackWithItsTimeAndCell) {
  // Moved from x = 18 to x = 24 in 3 time units across the wall at 22.
  cls_particle_advection p(18.0, 5.0, 0.5, 0.0, model.cell_at(2, 1, 1), 1, 3.0);
  // The move covers 6 units in 3, a speed of 2. The wall is 4 units from the start, so it is
  // reached after 2 time units, the value expected for both the step and the clock.
  p.location.x = 24.0;
  p.location.value = 3.0;
  p.last_step = 3.0;
  p.vx_adv = 2.0;
  p.cell = model.cell_at(3, 1, 1);
  // At x = 24 the sink at 26 is 2 away, beyond the radius of 0.5, so the search must go on to the
  // second group to find the wall.
  const drift_list sink_then_wall = groups("sw");
  EXPECT_TRUE(p.check_termination(0.5, &sink_then_wall, 1e-6, &model));
  EXPECT_EQ(p.status, "Capture drift element: NA");
  EXPECT_NEAR(p.location.x, 22.0, 1e-12);
  EXPECT_NEAR(p.last_step, 2.0, 1e-12);
  EXPECT_NEAR(p.location.value, 2.0, 1e-12);  // the time at the crossing
  EXPECT_EQ(p.cell, model.cell_at(3, 1, 1));  // x = 22 lies in column 3

  // Backwards across the wall into column 2.
  cls_particle_advection q(24.0, 5.0, 0.5, 10.0, model.cell_at(3, 1, 1), 2, -2.0);
  // The start at 24 is 2 units from the wall and the speed is 3, so the crossing comes 2/3 of a
  // time unit before 10. The cell has to change back from column 2 to column 3.
  q.location.x = 18.0;
  q.location.value = 8.0;
  q.last_step = -2.0;
  q.vx_adv = 3.0;
  q.cell = model.cell_at(2, 1, 1);
  EXPECT_TRUE(q.check_termination(0.5, &sink_then_wall, 1e-6, &model));
  EXPECT_NEAR(q.location.x, 22.0, 1e-9);
  EXPECT_NEAR(q.location.value, 10.0 - 2.0 / 3.0, 1e-9);
  EXPECT_EQ(q.cell, model.cell_at(3, 1, 1));
}

TEST_F(DriftCapture, AnApproachingWallQuartersTheNextStepAndALineSinkCapturesWithinTheRadius) {
  cls_particle_advection p(16.0, 5.0, 0.5, 0.0, model.cell_at(2, 1, 1), 1, 4.0);
  p.location.x = 20.0;
  p.location.value = 2.0;
  p.last_step = 2.0;
  // At a speed of 2 a step of 4 would carry the particle 8 units, though the wall is only 2 away.
  // A quarter of it, 1.0, just reaches the wall.
  p.next_step = 4.0;
  p.vx_adv = 2.0;
  p.cell = model.cell_at(3, 1, 1);
  const drift_list wall_only = groups("w");
  EXPECT_FALSE(p.check_termination(0.5, &wall_only, 1e-6, &model));
  EXPECT_EQ(p.status, "Interim");
  EXPECT_EQ(p.next_step, 1.0);

  const drift_list sink_only = groups("s");
  // The particle was not ended above, so it can be checked again. It is now 0.3 from the sink,
  // inside the radius of 0.5.
  p.location.x = 25.7;
  EXPECT_TRUE(p.check_termination(0.5, &sink_only, 1e-6, &model));
  EXPECT_EQ(p.status, "Capture drift element: DITCH");
  EXPECT_EQ(p.location.value, 2.0);  // nothing moved back

  // A sink with another name shows that the status text comes from the element that captured the
  // particle.
  drift_list list;
  list.add_group().push_back(std::make_unique<cls_linesink_drift>(1.0, "DITCH 2", sink));
  cls_particle_advection q(25.0, 5.0, 0.5, 0.0, model.cell_at(3, 1, 1), 2, 1.0);
  moving(q);
  q.location.x = 25.7;
  q.vx_adv = 1.0;
  EXPECT_TRUE(q.check_termination(0.5, &list, 1e-6, &model));
  EXPECT_EQ(q.status, "Capture drift element: DITCH 2");
}
