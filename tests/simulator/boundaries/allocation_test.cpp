// The formulate steps of every package and the budget steps without
// records allocate nothing: they run for every node in every outer
// iteration and time step.

#include <gtest/gtest.h>

#include "boundary_fixture.h"
#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/boundaries/sgb_package.h"
#include "simulator/boundaries/wells.h"
#include "simulator/flow/flow_properties.h"
#include "support/instrumented_allocator.h"

TEST_F(boundary_test, formulate_and_budget_steps_allocate_nothing) {
  grid(2, 3, 3);
  sim::bcf_flow_properties.LAYCON.allocate(2, 4);
  // One value per cell: 2 * 3 * 3 = 18.
  sim::bcf_flow_properties.HK.allocate(18, 1.0f);
  // These packages share two signatures and can go through one loop; recharge takes further
  // arguments and is read separately below.
  struct reader {
    void (*allocate)(int&);
    void (*period)(int);
    std::string text;
  };
  const std::vector<reader> readers = {
      {sim::GHB_ALLOCATE_READ, sim::GHB_READ_PERIOD, "2 0\n2\n1 1 1 5.0 1.0\n2 2 2 1.0 1.0\n"},
      {sim::DRN_ALLOCATE_READ, sim::DRN_READ_PERIOD, "2 0\n1\n1 1 2 0.0 1.0\n"},
      {sim::RIV_ALLOCATE_READ, sim::RIV_READ_PERIOD, "2 0\n1\n1 1 3 5.0 1.0 -1.0\n"},
      {sim::WEL_ALLOCATE_READ, sim::WEL_READ_PERIOD, "2 0 AUTOFLOWREDUCE\n1 0\n1 2 1 -1.0\n"},
      {sim::SGB_ALLOCATE_READ, sim::SGB_READ_PERIOD, "2 0\n1 0\n5 0.5\n"},
  };
  for (const reader& r : readers) {
    sim::close_unit(in);
    int unit = open_package(r.text);
    // Both calls use the same unit, with the allocate step first.
    r.allocate(unit);
    r.period(unit);
  }
  sim::close_unit(in);
  int unit = open_package("3 0 SEEPELEV\n1 INSELEV 1\nCONSTANT 1.0\nCONSTANT 5.0\n");
  sim::RCH_ALLOCATE_READ(unit, 0);
  sim::GWF2RCH8U1RPLL(unit, 0, 1);
  heads(5.0005);
  // Taken after all reading and setup, so that only the passes below are measured.
  const long before = allocation_count;
  for (int pass = 0; pass < 3; ++pass) {
    // Set back to 1 so that each pass starts from the same count.
    sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
    sim::GHB_FORMULATE();
    sim::DRN_FORMULATE();
    sim::RIV_FORMULATE();
    sim::WEL_FORMULATE();
    sim::SGB_FORMULATE();
    sim::RCH_FORMULATE();
    sim::GHB_BUDGET(1, 1);
    sim::DRN_BUDGET(1, 1);
    sim::RIV_BUDGET(1, 1);
    sim::WEL_BUDGET(1, 1);
    sim::SGB_BUDGET(1, 1);
    sim::RCH_BUDGET(1, 1, 0);
  }
  // Three passes of twelve calls must leave the count unchanged, so a single allocation in any of
  // the 36 fails the test.
  EXPECT_EQ(allocation_count, before);
  // This record outlives the test, so it is replaced by a fresh one; EXPECT_EQ lets this line run
  // even after a mismatch.
  sim::bcf_flow_properties = sim::bcf_flow_properties_record{};
}
