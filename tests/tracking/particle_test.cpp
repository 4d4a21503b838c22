// Particles: creation, the advective and dispersive moves within a cell, the
// passage through horizontal faces, and the stop of a particle that could
// otherwise repeat a sub-step for ever.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "flowmodels/time_step.h"
#include "tracking_helpers.h"

namespace {

constexpr double eps = 1.0 / 8388608.0;  // 2^-23

// Two layers of 10 x 10 x 10 cells, 3 columns, 1 row; layer 1 from 20 to 10.
grid_flow_model::layout two_layers() {
  grid_flow_model::layout shape;
  shape.ncol = 3;
  shape.dx = shape.dy = shape.dz = 10.0;
  shape.nlay = 2;
  shape.top = 20.0;
  return shape;
}

std::vector<particle_fault> faults;
void count_fault(particle_fault fault) { faults.push_back(fault); }

class ParticleMove : public ::testing::Test {
 protected:
  void SetUp() override {
    faults.clear();
    report_particle_fault = count_fault;
  }
  void TearDown() override { report_particle_fault = print_particle_fault; }
  grid_flow_model model{two_layers()};
};

}  // namespace

TEST(Particle, CreationAddsTheSinglePrecisionEpsilonToXAndY) {
  grid_flow_model model(two_layers());
  cls_cell* c = model.cell_at(1, 1, 1);
  cls_particle_advection plain(100.0, 200.0, 0.25, 3.0, c, 7, -0.5);
  EXPECT_EQ(plain.location.x, 100.0 + 1.1920928955078125e-07);
  EXPECT_EQ(plain.location.y, 200.0 + 1.1920928955078125e-07);
  EXPECT_EQ(plain.location.z, 0.25);
  EXPECT_EQ(plain.location.value, 3.0);
  EXPECT_EQ(plain.start_location.x, plain.location.x);
  EXPECT_EQ(plain.start_location.y, plain.location.y);
  EXPECT_EQ(plain.start_location.z, 0.25);
  EXPECT_EQ(plain.start_location.value, 3.0);
  EXPECT_EQ(plain.status, "Interim");
  EXPECT_FALSE(plain.terminated);
  EXPECT_EQ(plain.next_step, -0.5);
  EXPECT_EQ(plain.last_step, -0.5);
  EXPECT_TRUE(plain.backward);
  EXPECT_FALSE(plain.has_mass);
  EXPECT_EQ(plain.id, 7);

  cls_particle_dispersion heavy(1.0, 2.0, 0.5, 0.0, c, 1, 0.1, 4.5);
  EXPECT_TRUE(heavy.has_mass);
  EXPECT_EQ(heavy.mass, 4.5);
  EXPECT_FALSE(heavy.backward);

  cls_particle_advection tagged(1.0, 2.0, 0.5, 0.0, c, 2, 0.1, {3, 4}, {1.5}, {"well A"});
  EXPECT_EQ(tagged.int_attrs, (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(tagged.double_attrs, std::vector<double>{1.5});
  EXPECT_EQ(tagged.string_attrs, std::vector<std::string>{"well A"});
  EXPECT_EQ(tagged.mass, 0.0);
  EXPECT_FALSE(tagged.has_mass);
}

TEST_F(ParticleMove, AdvectiveMoveStopsAtTheFaceItWouldLeave) {
  struct row {
    double z, vz, dt;        // start elevation, local rate, step
    double used, z_end;      // time really used, end elevation
  };
  const row rows[] = {
      {0.5, -1.0, 2.0, 0.5, 0.0},     // through the bottom after 0.5
      {0.75, 1.0, 2.0, 0.25, 1.0},    // through the top after 0.25
      {0.25, 1.0, -2.0, -0.25, 0.0},  // backward: down through the bottom
      {0.5, 0.25, 1.0, 1.0, 0.75},    // stays inside: the whole step
      {0.0, -1.0, 1.0, 0.0, 0.0},     // on the bottom, moving out: no move at all
      {1.0, 1.0, 1.0, 0.0, 1.0},      // on the top, moving out: no move at all
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "z " << r.z << " vz " << r.vz << " dt " << r.dt);
    cls_particle_advection p(14.0, 5.0, r.z, 1.0, model.cell_at(2, 1, 1), 1, r.dt);
    p.move(&model, 2.0, -1.0, r.vz, 9.0, 9.0, 9.0);
    EXPECT_DOUBLE_EQ(p.last_step, r.used);
    EXPECT_DOUBLE_EQ(p.location.z, r.z_end);
    EXPECT_DOUBLE_EQ(p.location.value, 1.0 + r.used);
    EXPECT_DOUBLE_EQ(p.location.x, 14.0 + eps + 2.0 * r.used);
    EXPECT_DOUBLE_EQ(p.location.y, 5.0 + eps - 1.0 * r.used);
    EXPECT_EQ(p.vz_adv, r.vz);
    EXPECT_EQ(p.vx_disp, 0.0);  // the advective kind ignores the dispersive part
    EXPECT_EQ(p.cell, model.cell_at(r.used != 0.0 && 14.0 + 2.0 * r.used >= 20.0 ? 3 : 2, 1, 1));
  }
  EXPECT_TRUE(faults.empty());
}

TEST_F(ParticleMove, MoveAcrossSideFacesFindsTheNewCellAndLeavingTheGridKeepsThePosition) {
  cls_particle_advection p(14.0, 5.0, 0.5, 0.0, model.cell_at(2, 1, 1), 1, 3.0);
  p.move(&model, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(p.cell, model.cell_at(3, 1, 1));
  EXPECT_DOUBLE_EQ(p.location.x, 20.0 + eps);
  p.last_step = 10.0;
  p.move(&model, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(p.cell, nullptr);
  EXPECT_DOUBLE_EQ(p.location.x, 20.0 + eps);  // the last position inside
  EXPECT_DOUBLE_EQ(p.location.value, 13.0);    // the time has gone on
  EXPECT_TRUE(p.check_termination(1.0, nullptr, 1e-9, &model));
  EXPECT_EQ(p.status, "Left Model Domain");
  p.last_step = 1.0;
  p.move(&model, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(faults, std::vector<particle_fault>{particle_fault::null_cell});
  EXPECT_EQ(particle_fault_text(particle_fault::null_cell).rfind("ugghhhh - cell is null for moving particle. email ", 0), 0u);
  EXPECT_EQ(particle_fault_text(particle_fault::outside_cell)
                .rfind("ugghhhh - advect+disp carries me past cell top or bot. email ", 0),
            0u);
}

TEST_F(ParticleMove, LeavingTheGridFromAStartOutsideItsCellIsNoFault) {
  // Released above its cell (local z 1.3) and carried out of the grid in the
  // first move: the particle keeps its place, and the move, which ended
  // inside the cell's height, reports nothing.
  cls_particle_advection a(24.0, 5.0, 1.3, 0.0, model.cell_at(3, 1, 1), 1, 10.0);
  a.move(&model, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  cls_particle_dispersion d(24.0, 5.0, -0.3, 0.0, model.cell_at(3, 1, 1), 2, 10.0);
  d.move(&model, 2.0, 0.0, 0.0, 0.1, 0.0, 0.0);
  for (const cls_particle* p : {static_cast<const cls_particle*>(&a), static_cast<const cls_particle*>(&d)}) {
    EXPECT_EQ(p->cell, nullptr);
    EXPECT_DOUBLE_EQ(p->location.x, 24.0 + eps);
  }
  EXPECT_TRUE(faults.empty());
}

TEST_F(ParticleMove, ReleasedOnABottomFaceItPassesIntoTheCellBelowBeforeMoving) {
  cls_cell* upper = model.cell_at(1, 1, 1);
  cls_particle_advection p(5.0, 5.0, 0.0, 2.0, upper, 1, 0.5);
  p.move(&model, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(p.last_step, 0.0);
  EXPECT_EQ(p.location.value, 2.0);
  EXPECT_FALSE(p.check_termination(0.0, nullptr, 1e-6, &model));
  EXPECT_EQ(p.status, "Interim");
  p.next_step = 0.0;
  p.cross_vertical_face(0.5);
  EXPECT_EQ(p.cell, model.cell_at(1, 1, 2));
  EXPECT_EQ(p.location.z, 1.0);
  EXPECT_EQ(p.next_step, 0.5);
}

TEST_F(ParticleMove, CrossingNeedsTheFaceAndOutwardMotionInTheTrackingDirection) {
  struct row {
    int layer;
    double z, vz, initial;
    int to_layer;  // 0: no change
    double z_end;
  };
  const row rows[] = {
      {1, 0x1p-24, -1.0, 1.0, 2, 1.0},  // within 2^-23 of the bottom, downward
      {2, 0x1p-24, -1.0, 1.0, 0, 0x1p-24},  // no cell below: nothing changes
      {2, 1.0, 1.0, 1.0, 1, 0.0},        // up through the top
      {2, 1.0, -1.0, -1.0, 1, 0.0},      // backward: a downward velocity goes up
      {1, 1.0, 1.0, 1.0, 0, 1.0},        // nothing above layer 1
      {1, 0.5, -1.0, 1.0, 0, 0.5},       // not on a face
      {1, 0.0, 1.0, 1.0, 0, 0.0},        // on the bottom but moving up
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "layer " << r.layer << " z " << r.z << " vz " << r.vz);
    cls_cell* start = model.cell_at(1, 1, r.layer);
    cls_particle_advection p(5.0, 5.0, r.z, 0.0, start, 1, r.initial);
    p.vz_adv = r.vz;
    p.next_step = 0.0;  // a shortened step does not hide the direction
    p.cross_vertical_face(r.initial);
    EXPECT_EQ(p.cell, r.to_layer == 0 ? start : model.cell_at(1, 1, r.to_layer));
    EXPECT_EQ(p.location.z, r.z_end);
    EXPECT_EQ(p.next_step, r.to_layer == 0 ? 0.0 : r.initial);
  }
}

TEST_F(ParticleMove, AParticleThatCannotLeaveItsFaceStopsInsteadOfLoopingForEver) {
  // Released on the bottom of the lowest layer with a downward velocity and
  // no sink there: no sub-step can take it anywhere.
  model.set_velocity(uniform_velocity);
  field = analytic_field{};
  field.vx = 1.0;
  field.vz = -1.0;
  for (scheme kind : {scheme::runge_kutta, scheme::dormand_prince}) {
    SCOPED_TRACE(scheme_name(kind));
    cls_particle_advection p(5.0, 5.0, 0.0, 0.0, model.cell_at(1, 1, 2), 1, 0.5);
    auto integrator = make_integrator(kind, &model, 1e-6, 1e-8, 1e-9);
    const int substeps = track_for(p, *integrator, model, 5.0, 1.0, 0.5);
    EXPECT_EQ(substeps, 1);
    EXPECT_TRUE(p.terminated);
    EXPECT_EQ(p.status, "Stagnated - DT very small.");
    EXPECT_EQ(p.location.value, 0.0);
  }
  // From the bottom of layer 1 the same particle passes into layer 2 first
  // and is stopped on that layer's bottom after 10 time units.
  cls_particle_advection p(5.0, 5.0, 0.0, 0.0, model.cell_at(1, 1, 1), 1, 0.5);
  auto integrator = make_integrator(scheme::runge_kutta, &model, 1e-6, 1e-8, 1e-9);
  track_for(p, *integrator, model, 50.0, 1.0, 0.5);
  EXPECT_TRUE(p.terminated);
  EXPECT_EQ(p.cell, model.cell_at(2, 1, 2));
  EXPECT_NEAR(p.location.value, 10.0, 1e-9);
  EXPECT_NEAR(p.global_z(), 0.0, 1e-9);
}

TEST_F(ParticleMove, FacesThatSendAParticleBackAndForthStopIt) {
  // Both cells' velocities point at their shared face: each passage leads
  // to a cell that sends the particle straight back.
  cls_cell* upper = model.cell_at(1, 1, 1);
  cls_particle_advection p(5.0, 5.0, 0.0, 0.0, upper, 1, 0.5);
  int substeps = 0;
  while (!p.terminated && substeps < 100) {
    const double vz = p.cell == upper ? -1.0 : 1.0;
    p.move(&model, 0.0, 0.0, vz, 0.0, 0.0, 0.0);
    p.check_termination(0.0, nullptr, 1e-8, &model);
    ++substeps;
    if (!p.terminated) p.cross_vertical_face(0.5);
  }
  EXPECT_TRUE(p.terminated);
  EXPECT_LE(substeps, 4);
  EXPECT_EQ(p.status, "Stagnated - DT very small.");
}

TEST_F(ParticleMove, DispersiveMoveReflectsOffAFaceWithADryCellBeyond) {
  cls_cell* lower = model.cell_at(2, 1, 2);
  lower->saturated_top = lower->bottom - 1.0;  // dry
  cls_particle_dispersion p(14.0, 5.0, 0.25, 0.0, model.cell_at(2, 1, 1), 1, 1.0);
  p.move(&model, 1.0, 0.5, -1.0, 0.5, 0.25, -0.5);
  // 1/6 down to the bottom at u = -1.5, then 5/6 at u = +0.5.
  EXPECT_DOUBLE_EQ(p.location.z, 5.0 / 12.0);
  EXPECT_DOUBLE_EQ(p.last_step, 1.0);
  EXPECT_DOUBLE_EQ(p.location.value, 1.0);
  EXPECT_DOUBLE_EQ(p.location.x, 14.0 + eps + 1.5);
  EXPECT_DOUBLE_EQ(p.location.y, 5.0 + eps + 0.75);
  EXPECT_EQ(p.cell, model.cell_at(2, 1, 1));
  EXPECT_EQ(p.vz_disp, -0.5);
  EXPECT_TRUE(faults.empty());
}

TEST_F(ParticleMove, DispersiveMoveStopsOnAFaceWithAnOpenCellBeyond) {
  cls_particle_dispersion p(14.0, 5.0, 0.25, 0.0, model.cell_at(2, 1, 1), 1, 1.0);
  p.move(&model, 1.0, 0.0, -1.0, 0.0, 0.0, -0.5);
  EXPECT_DOUBLE_EQ(p.last_step, 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(p.location.z, 0.0);
  EXPECT_DOUBLE_EQ(p.location.x, 14.0 + eps + 1.0 / 6.0);
  p.cross_vertical_face(1.0);
  EXPECT_EQ(p.cell, model.cell_at(2, 1, 2));
}

TEST_F(ParticleMove, DispersiveMoveFromATopUnderAnInactiveCellTurnsTheDispersivePartAtOnce) {
  model.cell_at(1, 1, 1)->ibound = 0;
  cls_particle_dispersion p(5.0, 5.0, 1.0, 0.0, model.cell_at(1, 1, 2), 1, 1.0);
  p.move(&model, 0.0, 0.0, 0.2, 0.0, 0.0, 0.5);
  // The first pass runs at 0.2 - 0.5 = -0.3 for the whole step.
  EXPECT_DOUBLE_EQ(p.location.z, 0.7);
  EXPECT_DOUBLE_EQ(p.last_step, 1.0);
  EXPECT_EQ(p.cell, model.cell_at(1, 1, 2));
}

TEST_F(ParticleMove, DispersiveMoveOnAFaceWithAnOpenCellBeyondStartsInThatCell) {
  // Backward: a local rate of +0.75 moves the particle down in tracking time.
  cls_particle_dispersion p(5.0, 5.0, 0.0, 4.0, model.cell_at(1, 1, 1), 1, -1.0);
  p.move(&model, 0.0, 0.0, 0.25, 0.0, 0.0, 0.5);
  EXPECT_EQ(p.cell, model.cell_at(1, 1, 2));
  EXPECT_DOUBLE_EQ(p.location.z, 0.25);
  EXPECT_DOUBLE_EQ(p.last_step, -1.0);
  EXPECT_DOUBLE_EQ(p.location.value, 3.0);
}

TEST(RemainingTime, ComesFromTheParticlesDirectionNotFromItsLastStep) {
  time_step_record step(1, 1, 100.0);
  step.start_time = 40.0;
  cls_particle_advection backward(0.0, 0.0, 0.5, 70.0, nullptr, 1, -1.0);
  backward.last_step = 0.0;  // a move cut at a face
  EXPECT_EQ(remaining_time(backward, step), 30.0);
  cls_particle_advection forward(0.0, 0.0, 0.5, 70.0, nullptr, 1, 1.0);
  forward.last_step = -0.0;
  EXPECT_EQ(remaining_time(forward, step), 30.0);
  forward.location.value = 90.0;
  EXPECT_EQ(remaining_time(forward, step), 10.0);
}
