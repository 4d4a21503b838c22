// Sub-steps run on every worker for every particle: they must not touch the
// heap. The global allocator of this test program counts the requests made
// on the calling thread.
#include <gtest/gtest.h>

#include "support/instrumented_allocator.h"
#include "tracking_helpers.h"

TEST(SubStep, AllocatesNothingWithEitherIntegratorWithOrWithoutDispersion) {
  grid_flow_model::layout s;
  s.ncol = s.nrow = 20;
  s.nlay = 3;
  s.top = 3.0;
  s.dl = 0.1;
  s.dth = 0.01;
  s.dtv = 0.001;
  grid_flow_model model(s, uniform_velocity);
  field = analytic_field{};
  field.vx = 1.0;
  field.vy = 0.5;
  field.vz = -0.2;  // down two layers on the way
  for (scheme kind : {scheme::runge_kutta, scheme::dormand_prince}) {
    for (bool dispersion : {false, true}) {
      SCOPED_TRACE(testing::Message() << scheme_name(kind) << (dispersion ? " with" : " without") << " dispersion");
      auto integrator = make_integrator(kind, &model, 1e-6, 1e-9, 1e-10, dispersion);
      cls_particle_dispersion p(1.0, 1.0, 0.9, 0.0, model.find_cell_in_layer(1.0, 1.0, 1), 1, 0.1);
      const long before = allocation_count;
      int substeps = 0;
      int layers_crossed = 0;
      while (!p.terminated && p.location.x < 15.0) {
        double vx, vy, vz, vxd, vyd, vzd;
        integrator->step(p, 0.3, vx, vy, vz, vxd, vyd, vzd);
        p.move(&model, vx, vy, vz, vxd, vyd, vzd);
        p.check_termination(0.0, nullptr, 1e-9, &model);
        const cls_cell* was = p.cell;
        if (!p.terminated) p.cross_vertical_face(0.1);
        if (p.cell != was) ++layers_crossed;
        ++substeps;
      }
      EXPECT_EQ(allocation_count - before, 0);
      EXPECT_FALSE(p.terminated) << p.status;
      EXPECT_GT(substeps, 40);
      EXPECT_GE(layers_crossed, 1);
    }
  }
}
