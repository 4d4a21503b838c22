// The storage correction of the equations and of the budget.

#include <gtest/gtest.h>

#include <string>

#include "simulator/flow/saturation.h"
#include "tvm_fixture.h"

using namespace sim;

namespace {

// Stored volume of a cell of a convertible layer (top 10, bottom 0).
double convertible_volume(double c1, double c2, double h) {
  // Head up to the top counts at c2 and only the part above it at c1. With c1 0.5, c2 20 and h 12
  // that is 200 + 1 = 201.
  return h <= 10.0 ? c2 * h : c2 * 10.0 + c1 * (h - 10.0);
}

// Budget totals after the flow-property storage rate `rate` was booked.
struct totals {
  double in = 0.0, out = 0.0;
  explicit totals(double rate) {
    if (rate < 0.0)
      out = -rate;
    else
      in = rate;
  }
};

}  // namespace

class tvm_storage : public tvm_test {
 protected:
  // One cell whose storage changes in `laycon` layers, with the positions
  // the block gives it, heads and capacities set afterwards.
  void cell(int laycon, const char* block, double h_old, double h, float c1_old, float c1,
            float c2_old, float c2) {
    model(1, laycon);
    read_tvm(std::string("0 0 0 0 0 0\n") + block);
    tvm_state.CURRENT_PERIOD = 1;
    global_cell_arrays.HEAD_OLD(1) = h_old;
    global_cell_arrays.HNEW(1) = h;
    tvm_state.PRIMARY_STORAGE_OLD(1) = c1_old;
    tvm_state.SECONDARY_STORAGE_OLD(1) = c2_old;
    bcf_flow_properties.PRIMARY_STORAGE(1) = c1;
    bcf_flow_properties.SECONDARY_STORAGE(1) = c2;
  }
  double& diagonal() { return global_cell_arrays.MATRIX_COEFFICIENTS(global_connectivity.IA(1)); }
  double& rhs() { return global_cell_arrays.RIGHT_HAND_SIDE(1); }
};

TEST_F(tvm_storage, ConfinedCellOfTheWorkedExample) {
  cell(0, "0 0 1 0 0\n1 1e-4\n", 10.0, 9.0, 2.0f, 3.0f, 0.0f, 0.0f);
  TVM_FORMULATE();
  EXPECT_EQ(rhs(), 10.0);  // (3 - 2) x 10 / 1
  EXPECT_EQ(diagonal(), 0.0);
  // The flow-property budget booked 3 x (10 - 9) = 3 as inflow.
  totals t(3.0);
  // The volume change is 2 x 10 - 3 x 9 = -7, so the correction of -10 has to turn the booked
  // inflow of 3 into an outflow of 7, not leave 3 in and 10 out.
  TVM_STORAGE_BUDGET(1, 1, t.in, t.out);
  EXPECT_EQ(t.in, 0.0);
  EXPECT_EQ(t.out, 7.0);
  // The buffer holds the net rate, negative for outflow, while the flow stored at the diagonal
  // position has the opposite sign.
  EXPECT_EQ(global_cell_arrays.WORK_BUFFER(1), -7.0f);
  EXPECT_EQ(global_cell_arrays.CONNECTION_FLOW(global_connectivity.IA(1)), 7.0);
}

TEST_F(tvm_storage, ConvertibleRowIsTheChangeOfStoredVolume) {
  struct volume_case {
    const char* name;
    const char* block;
    // Which capacities the block varies. One without records counts with its present value at both
    // ends of the step.
    bool ss, sy;
    double h_old, h;
  };
  const volume_case cases[] = {
      {"above top", "0 0 1 1 0\n1 1e-4\n1 0.1\n", true, true, 12.0, 11.0},
      {"below top", "0 0 1 1 0\n1 1e-4\n1 0.1\n", true, true, 8.0, 7.0},
      {"falls across", "0 0 1 1 0\n1 1e-4\n1 0.1\n", true, true, 12.0, 8.0},
      {"rises across", "0 0 1 1 0\n1 1e-4\n1 0.1\n", true, true, 8.0, 12.0},
      {"SS only", "0 0 1 0 0\n1 1e-4\n", true, false, 8.0, 12.0},
      {"SY only", "0 0 0 1 0\n1 0.1\n", false, true, 12.0, 8.0},
  };
  for (const volume_case& c : cases) {
    for (int laycon : {2, 3}) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(laycon));
      // All four values are exact in single precision, so widening them to double adds no error to
      // the 1e-12 comparisons.
      const float c1_old = 0.5f, c1 = 0.625f, c2_old = 20.0f, c2 = 25.0f;
      cell(laycon, c.block, c.h_old, c.h, c1_old, c1, c2_old, c2);
      time_discretization.DELT = 2.0;
      const double delta = 0.5;
      // The flow-property storage terms, as that package forms them.
      const double rho2 = (c.h <= 10.0 ? c2 : c1) * delta;
      // Each head picks its own capacity: for a fall from 12 to 8, rho1 is 0.625 x 0.5 = 0.3125
      // and rho2 is 25 x 0.5 = 12.5.
      const double rho1 = (c.h_old <= 10.0 ? c2 : c1) * delta;
      diagonal() = -rho2;
      rhs() = -(rho1 * (c.h_old - 10.0) + rho2 * 10.0);
      TVM_FORMULATE();
      const double start = convertible_volume(c.ss ? c1_old : c1, c.sy ? c2_old : c2, c.h_old);
      const double end = convertible_volume(c1, c2, c.h);
      // For the fall from 12 to 8 the row gives -100 + 125.625 = 25.625 before the correction. The
      // volume goes from 201 to 200, so 0.5 must remain.
      EXPECT_NEAR(diagonal() * c.h - rhs(), -(end - start) * delta, 1e-12);
      totals t((10.0 - c.h) * rho2 + rho1 * (c.h_old - 10.0));
      TVM_STORAGE_BUDGET(1, 1, t.in, t.out);
      EXPECT_NEAR(t.in - t.out, (start - end) * delta, 1e-12);
      EXPECT_FLOAT_EQ(global_cell_arrays.WORK_BUFFER(1), static_cast<float>((start - end) * delta));
      TVM_DEALLOCATE();
      close_unit(list_unit);
    }
  }
}

TEST_F(tvm_storage, RichardsCellWithOnlyAYieldRecordBalances) {
  // The old primary capacity is 0 and the present one 0.75, but the block has no primary record,
  // so the expected primary part below uses 0.75 alone.
  cell(4, "0 0 0 1 0\n1 0.1\n", 9.0, 7.0, 0.0f, 0.75f, 20.0f, 25.0f);
  time_discretization.DELT = 2.0;
  double sat = 0.0;
  BCF_SATURATED_FRACTION(1, 7.0, 10.0, 0.0, sat, 1);
  global_cell_arrays.CELL_SATURATION(1) = sat;
  global_cell_arrays.CELL_SATURATION_OLD(1) = 0.5;
  const double before_d = diagonal();
  TVM_FORMULATE();
  const double added = rhs();
  // The first 0.5 is the old saturation and the second is 1 / DELT, which gives 12.5. The new
  // saturation has no part in it, so the diagonal stays as it was.
  EXPECT_DOUBLE_EQ(added, (25.0 - 20.0) * 10.0 * 0.5 * 0.5);
  EXPECT_EQ(diagonal(), before_d);
  // Booked by the flow-property budget: yield part and primary part.
  const double primary = 0.75 * 0.5 * (9.0 - 7.0) * sat;
  const double booked = 25.0 * 0.5 * 10.0 * (0.5 - sat) + primary;
  totals t(booked);
  TVM_STORAGE_BUDGET(1, 1, t.in, t.out);
  const double corrected = 0.5 * 10.0 * (20.0 * 0.5 - 25.0 * sat) + primary;
  EXPECT_NEAR(t.in - t.out, corrected, 1e-12);
  // What the equations gained is what the budget books: nothing unbooked.
  EXPECT_NEAR(corrected - booked, -added, 1e-12);
}

TEST_F(tvm_storage, NothingForSteadyPeriodsInactiveCellsOrEmptyBlocks) {
  struct quiet_case {
    const char* name;
    const char* block;
    int steady;
    int ibound;
  };
  const quiet_case cases[] = {
      {"steady period", "0 0 1 0 0\n1 1e-4\n", 1, 1},
      {"inactive", "0 0 1 0 0\n1 1e-4\n", 0, 0},
      {"no storage records", "1 0 0 0 0\n1 2.0\n", 0, 1},
  };
  for (const quiet_case& c : cases) {
    SCOPED_TRACE(c.name);
    // An active transient cell with a storage record would get 10 on the right-hand side from
    // these values, as in the confined example, so a zero shows that the correction was skipped.
    cell(0, c.block, 10.0, 9.0, 2.0f, 3.0f, 0.0f, 0.0f);
    time_discretization.STEADY_STATE_FLAGS(1) = c.steady;
    global_cell_arrays.IBOUND(1) = c.ibound;
    TVM_FORMULATE();
    EXPECT_EQ(rhs(), 0.0);
    EXPECT_EQ(diagonal(), 0.0);
    if (c.steady == 0) {
      // The booked inflow of 3 has to come back unchanged.
      totals t(3.0);
      TVM_STORAGE_BUDGET(1, 1, t.in, t.out);
      EXPECT_EQ(t.in, 3.0);
      EXPECT_EQ(t.out, 0.0);
    }
    TVM_DEALLOCATE();
    close_unit(list_unit);
  }
}
