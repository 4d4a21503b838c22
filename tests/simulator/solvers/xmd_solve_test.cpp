// The XMD solver as the outer iteration uses it: settings read from a file,
// the preprocessing and structure at input, then SMS_LINEAR_SOLVE (gather,
// factorisation, accelerator). Every accepted setting against a dense
// solution; the dispatch's timing lines, limit copy and drop-tolerance
// structure kept after the first factorisation.
#include <cmath>
#include <string>
#include <vector>

#include "pcgu_fixture.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"
#include "simulator/utilities/elapsed_time.h"
#include "support/instrumented_allocator_state.h"

using namespace sim;
using namespace pcgu_test;

namespace {

class XmdSolve : public unit_test_base {
 protected:
  void TearDown() override {
    XMD_DEALLOCATE();
    XMD_DEALLOCATE_WORK();
    sms_controls = {};
    set_calendar_clock(nullptr);
    reset_model_state();
    unit_test_base::TearDown();
  }
  // Installs the connectivity, writes the settings (a line, or none for a
  // preset) and runs the input as the SMS input would.
  void read_settings(const sparse_system& s, const std::string& line, int preset = 0, int iprsms = 0) {
    install(s.ia, s.ja);
    sms_controls = {};
    sms_controls.LINMETH = 1;
    sms_controls.IPRSMS = iprsms;
    sms_controls.ITER1 = 500;
    write_file("xmd.in", line + "\n");
    close_unit(input_unit);
    close_unit(list_file_unit);
    open_unit(input_unit, path("xmd.in"), unit_form::formatted, unit_status::old_file, unit_action::read);
    open_unit(list_file_unit, path("xmd.lst"), unit_form::formatted, unit_status::replace,
              unit_action::write);
    XMD_ALLOCATE_READ(input_unit, preset);
  }
  // One linear solve of the system; returns the inner-iteration count.
  int solve(const sparse_system& s, std::vector<double>& b, std::vector<double>& x, double hiclose = 1e-13,
            int new_factorisation = 1) {
    matrix_.assign(s.values.begin(), s.values.end());  // no allocation once it has the size
    int flag = 0, count = -1;
    SMS_LINEAR_SOLVE(list_file_unit, 1, flag, 1, 1, matrix_, x, b, {}, hiclose, s.n(), s.nja(),
                     new_factorisation, count);
    EXPECT_EQ(matrix_, s.values);  // the model's matrix is only read
    return count;
  }
  std::vector<double> matrix_;
  std::vector<std::string> list_lines() {
    flush_all_units();
    return read_lines("xmd.lst");
  }
};

TEST_F(XmdSolve, EveryAcceptedSettingReproducesTheDenseSolution) {
  const std::vector<reference_system> systems = reference_systems();
  // (settings line, preset): every accepted line, then the three presets.
  std::vector<std::pair<std::string, int>> settings;
  for (int iacl = 0; iacl <= 2; ++iacl)
    for (int norder = 0; norder <= 2; ++norder)
      for (int level : {0, 1, 3})
        for (int reduced = 0; reduced <= 1; ++reduced)
          for (int droptol = 0; droptol <= 1; ++droptol)
            settings.push_back({std::to_string(iacl) + " " + std::to_string(norder) + " " +
                                    std::to_string(level) + " 0 " + std::to_string(reduced) + " 0.0 " +
                                    std::to_string(droptol) + " 1.0E-3",
                                0});
  for (int preset = 1; preset <= 3; ++preset) settings.push_back({"", preset});
  for (const auto& sys : systems) {
    const sparse_system& s = sys.system;
    const int n = s.n();
    std::vector<double> x_star(n);
    for (int i = 0; i < n; ++i) x_star[i] = 1.0 + 0.5 * std::sin(1.0 + i);
    const std::vector<double> b = product(s, x_star);
    const std::vector<double> reference = dense_solve(s, b);
    for (const auto& [line, preset] : settings) {
      SCOPED_TRACE(std::string(sys.name) + (preset ? ": preset " + std::to_string(preset) : ": " + line));
      read_settings(s, line, preset);
      if (xmd_options.IACL == 0 && !sys.symmetric) continue;  // CG on symmetric systems only
      for (int start = 0; start < 2; ++start) {
        // The first solve may create work storage (and, with a drop
        // tolerance, the structure); the third repeats the second.
        for (int repeat = 0; repeat < 3; ++repeat) {
          std::vector<double> rhs = b;
          std::vector<double> x = start == 0 ? std::vector<double>(n, 0.0) : reference;
          const long before = allocation_count;
          const int count = solve(s, rhs, x);
          if (repeat == 2) {
            EXPECT_EQ(allocation_count - before, 0) << "repeated solve allocates";
          }
          EXPECT_GT(count, 0);
          EXPECT_LT(count, 500);
          for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], reference[i], 1e-8) << "start " << start;
          // Every red node satisfies its own equation with the final values.
          const std::vector<double> ax = product(s, x);
          const auto& f = xmd_factor_storage;
          for (int k = f.BLACK_COUNT + 1; k <= n; ++k) {
            const int r = f.NODE_AT_POSITION(k) - 1;
            EXPECT_NEAR(ax[r], b[r], 1e-12 * (1 + std::abs(b[r])));
          }
        }
      }
      // The model's own structure is never reordered.
      for (int k = 0; k < s.nja(); ++k) ASSERT_EQ(global_connectivity.JA[k], s.ja[k]);
      XMD_DEALLOCATE();
      XMD_DEALLOCATE_WORK();
    }
  }
}

TEST_F(XmdSolve, TimingLinesLimitCopyAndInnerCount) {
  const sparse_system s = grid(4, 4, 0.0);
  read_settings(s, "0 0 0 0 0 0.0 0 0.0", 0, 2);
  int tick = 0;
  set_calendar_clock([&tick] { return calendar_values{2026, 1, 1, 0, 10, 0, 0, 100 * tick++}; });
  std::vector<double> b(16, 1.0), x(16, 0.0);
  const int count = solve(s, b, x, 1e-10);
  EXPECT_GT(count, 1);
  EXPECT_EQ(sms_controls.ITER1, 500);  // the accelerator counted on a copy
  // Without a new factorisation the timing lines come all the same.
  solve(s, b, x, 1e-10, 0);
  std::vector<std::string> timing;
  for (const std::string& l : list_lines())
    if (l.find("timing") != std::string::npos || l.find("Elapsed run time") != std::string::npos)
      timing.push_back(l);
  EXPECT_EQ(timing, (std::vector<std::string>{" timing preconditioner", " Elapsed run time:  0.100 Seconds",
                                              " timing accelerator", " Elapsed run time:  0.100 Seconds",
                                              " timing preconditioner", " Elapsed run time:  0.100 Seconds",
                                              " timing accelerator", " Elapsed run time:  0.100 Seconds"}));
}

TEST_F(XmdSolve, DropToleranceStructureIsBuiltOnceFromTheFirstMatrix) {
  const sparse_system s = grid(4, 4, 1.0);
  read_settings(s, "2 0 1 0 0 0.0 1 1.0E-1");
  EXPECT_FALSE(xmd_options.FACTOR_STRUCTURE_DONE);
  std::vector<double> b(16, 1.0), x(16, 0.0);
  solve(s, b, x);
  EXPECT_TRUE(xmd_options.FACTOR_STRUCTURE_DONE);
  const auto& f = xmd_factor_storage;
  const std::vector<int> columns(f.FACTOR_COLUMN.begin(), f.FACTOR_COLUMN.end());
  // A second matrix whose off-diagonals would all pass the tolerance: the
  // structure stays that of the first, only the values change.
  sparse_system strong = s;
  for (int i = 0; i < s.n(); ++i) strong.values[s.ia[i] - 1] = 4.01;
  const std::vector<double> before(f.FACTOR_VALUES.begin(), f.FACTOR_VALUES.end());
  std::vector<double> rhs = product(strong, std::vector<double>(16, 1.0));
  x.assign(16, 0.0);
  solve(strong, rhs, x);
  EXPECT_EQ(std::vector<int>(f.FACTOR_COLUMN.begin(), f.FACTOR_COLUMN.end()), columns);
  EXPECT_NE(std::vector<double>(f.FACTOR_VALUES.begin(), f.FACTOR_VALUES.end()), before);
  for (double v : x) EXPECT_NEAR(v, 1.0, 1e-8);
}

}  // namespace
