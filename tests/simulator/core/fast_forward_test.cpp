#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/core/cln_hooks.h"
#include "simulator/core/fast_forward.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"

namespace {

using namespace sim;

constexpr int head_unit = 40;

// One head record per step of the earlier run: (period, step, pertim, totim).
struct saved_step {
  int period, step;
  double pertim, totim;
};

class FastForward : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    global_dimensions_record& d = global_dimensions;
    d.NLAY = 2;
    d.NROW = 1;
    d.NCOL = 2;
    d.NODES = d.NEQS = 4;
    d.LIST_UNIT = list;
    global_connectivity.LAST_NODE_IN_LAYER.allocate(3, 0, 0);
    for (int k = 1; k <= 2; ++k) global_connectivity.LAST_NODE_IN_LAYER(k) = 2 * k;
    global_cell_arrays.HNEW.allocate(4, 0.0);
    global_cell_arrays.IBOUND.allocate(4, 1);
  }
  void TearDown() override {
    release_fast_forward();
    release_output_control();
    array_reader_test::TearDown();
  }

  void periods(const std::vector<int>& steps, float tsmult) {
    time_discretization_record& t = time_discretization;
    global_dimensions.NPER = static_cast<int>(steps.size());
    t.NSTP.allocate(steps.size());
    t.TSMULT.allocate(steps.size(), tsmult);
    t.PERLEN.allocate(steps.size(), 1.0f);
    for (std::size_t i = 0; i < steps.size(); ++i) t.NSTP[i] = steps[i];
  }

  // Heads of a saved step: node n holds 100 period + 10 step + n.
  static float saved_head(int period, int step, int n) { return static_cast<float>(100 * period + 10 * step + n); }

  // Writes the head file of the earlier run with the project's saver, layer
  // by layer, and opens it for reading.
  void head_file(const std::vector<saved_step>& steps) {
    const std::string name = path("run.hds");
    // Written by an earlier run: the run that read the file before is over.
    forget_files_read();
    open_unit(head_unit, name, unit_form::binary, unit_status::replace, unit_action::write);
    for (const saved_step& s : steps) {
      for (int k = 1; k <= 2; ++k) {
        const std::vector<float> layer = {saved_head(s.period, s.step, 2 * k - 1), saved_head(s.period, s.step, 2 * k)};
        SAVE_ARRAY_REAL_LAYER_BINARY(layer, "            HEAD", s.step, s.period, s.pertim, s.totim, 2, 1, k,
                                     head_unit);
      }
    }
    close_unit(head_unit);
    open_unit(head_unit, name, unit_form::binary, unit_status::old_file, unit_action::read);
  }

  void target(int period, int step) {
    fst_controls.FST_FLAG = 1;
    fst_controls.FST_PERIOD = period;
    fst_controls.FST_STEP = step;
    fst_controls.FST_HEAD_UNIT = head_unit;
  }

  // The driver's loop: per period the target check, per step the
  // fast-forward routine while fast-forwarding; `solve` runs a step that is
  // not skipped. Returns (period, step) of every solved step.
  template <class Solve>
  std::vector<std::pair<int, int>> drive(Solve&& solve, int last_step_of_period = 0) {
    std::vector<std::pair<int, int>> solved;
    for (int p = 1; p <= global_dimensions.NPER; ++p) {
      FST_CHECK_TARGET(p);
      const int nstp = last_step_of_period > 0 ? last_step_of_period : time_discretization.NSTP(p);
      for (int s = 1; s <= nstp; ++s) {
        if (fst_controls.FST_FLAG != 0) {
          int pp = p, ss = s;
          FST_FASTFORWARD(pp, ss);
          if (fst_controls.FST_FLAG == 2) break;
          if (fst_controls.FST_FLAG == 3) fst_controls.FST_FLAG = 0;
          continue;
        }
        solve(p, s);
        solved.emplace_back(p, s);
      }
    }
    FST_CHECK_TARGET(global_dimensions.NPER + 1);
    return solved;
  }
};

TEST_F(FastForward, RecordOfALaterPeriodIsKeptForThatPeriod) {
  // Period 1 took three adaptive steps; the driver tries step 4, whose record
  // is period 2's first. That record must serve period 2, step 1.
  periods({1000000, 1000000}, 1.0f);
  head_file({{1, 1, 1, 1}, {1, 2, 2, 2}, {1, 3, 3, 3}, {2, 1, 1, 4}, {2, 2, 2, 5}, {2, 3, 3, 6}});
  target(2, 2);
  ats_controls.ATS_FLAG = 1;
  ats_controls.DELTAT = 0.5;
  std::vector<double> heads_at_resume;
  const auto solved = drive(
      [&](int, int) {
        if (heads_at_resume.empty())
          heads_at_resume.assign(global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end());
      },
      3);
  ASSERT_FALSE(solved.empty());
  EXPECT_EQ(solved.front(), (std::pair<int, int>{2, 3}));
  EXPECT_EQ(heads_at_resume, (std::vector<double>{221, 222, 223, 224}));
  EXPECT_EQ(time_discretization.TOTIM, 5.0);
  EXPECT_EQ(time_discretization.PERTIM, 2.0);
  EXPECT_EQ(time_discretization.DELT, 0.5);
  const std::vector<std::string> lines = listing();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "          *** FASTFORWARD FILE READ FOR STRESS PERIOD =          2, AND TIME-STEP =          1 ***"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "         GROUNDWATER HEAD FILE UNIT IS 40. ENTER SUBROUTINE FOR STRESS PERIOD         2 AND TIME STEP         2"),
            lines.end());
}

TEST_F(FastForward, ResumedRunContinuesTheFullRunsSteps) {
  // Steps of 1, 2, 4 and 8 (TSMULT 2). A cell whose head excess keeps
  // 1 / (1 + dt / 4) per step: the full run saves every step; a run
  // fast-forwarded to step 3 resumes with a step of 8 ending at 15 and the
  // same final head.
  periods({4}, 2.0f);
  const auto step_head = [](double h, double dt) { return h / (1.0 + dt / 4.0); };
  std::vector<double> full = {64.0};
  std::vector<saved_step> saved;
  double totim = 0.0, dt = 1.0;
  for (int s = 1; s <= 4; ++s, dt *= 2.0) {
    totim += dt;
    full.push_back(step_head(full.back(), dt));
    saved.push_back({1, s, totim, totim});
  }
  // The saved heads: node 1 carries the cell's head.
  const std::string name = path("run.hds");
  open_unit(head_unit, name, unit_form::binary, unit_status::replace, unit_action::write);
  for (int s = 1; s <= 4; ++s)
    for (int k = 1; k <= 2; ++k) {
      const std::vector<float> layer = {static_cast<float>(full[static_cast<std::size_t>(s)]), 0.0f};
      SAVE_ARRAY_REAL_LAYER_BINARY(layer, "            HEAD", s, 1, saved[static_cast<std::size_t>(s - 1)].pertim,
                                   saved[static_cast<std::size_t>(s - 1)].totim, 2, 1, k, head_unit);
    }
  close_unit(head_unit);
  open_unit(head_unit, name, unit_form::binary, unit_status::old_file, unit_action::read);
  target(1, 3);
  time_discretization_record& t = time_discretization;
  t.DELT = 1.0;  // the period's first length, as the period start leaves it
  const auto solved = drive([&](int, int) {
    t.DELT *= widen(t.TSMULT(1));
    t.TOTIM += t.DELT;
    global_cell_arrays.HNEW(1) = step_head(global_cell_arrays.HNEW(1), t.DELT);
  });
  EXPECT_EQ(solved, (std::vector<std::pair<int, int>>{{1, 4}}));
  EXPECT_EQ(t.DELT, 8.0);
  EXPECT_EQ(t.TOTIM, 15.0);
  EXPECT_NEAR(global_cell_arrays.HNEW(1), full[4], 1e-5);
}

TEST_F(FastForward, FirstStepAsTargetLoadsItsHeads) {
  periods({2}, 1.0f);
  head_file({{1, 1, 1, 1}, {1, 2, 2, 2}});
  target(1, 1);
  const auto solved = drive([](int, int) {});
  EXPECT_EQ(solved, (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(global_cell_arrays.HNEW(4), 114.0);
}

TEST_F(FastForward, TargetsThatCannotBeMetStop) {
  const auto stop_of = [&](auto&& body) -> std::string {
    try {
      body();
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  };
  periods({2, 2}, 1.0f);
  head_file({{1, 1, 1, 1}});
  target(3, 1);
  EXPECT_NE(stop_of([&] { drive([](int, int) {}); })
                .find("FASTFORWARD TO STRESS PERIOD 3, TIME STEP 1 (HEADS FROM UNIT 40 (FILE "),
            std::string::npos);
  target(1, 3);
  EXPECT_NE(stop_of([&] { drive([](int, int) {}); }).find("THE TARGET LIES OUTSIDE THE 2 TIME STEPS OF ITS PERIOD"),
            std::string::npos);
  close_unit(head_unit);

  // Period 1 ends (its third record is period 2's) before its step 3.
  periods({1000000, 2}, 1.0f);
  head_file({{1, 1, 1, 1}, {1, 2, 2, 2}, {2, 1, 1, 3}, {2, 2, 2, 4}});
  target(1, 3);
  EXPECT_NE(stop_of([&] { drive([](int, int) {}, 4); }).find("THE HEAD FILE NEVER REACHED THE TARGET"),
            std::string::npos);
  close_unit(head_unit);

  // A record of the wrong layer.
  periods({2}, 1.0f);
  open_unit(head_unit, path("bad.hds"), unit_form::binary, unit_status::replace, unit_action::write);
  const std::vector<float> layer = {1.0f, 2.0f};
  SAVE_ARRAY_REAL_LAYER_BINARY(layer, "            HEAD", 1, 1, 1.0, 1.0, 2, 1, 2, head_unit);
  close_unit(head_unit);
  open_unit(head_unit, path("bad.hds"), unit_form::binary, unit_status::old_file, unit_action::read);
  target(1, 1);
  EXPECT_NE(stop_of([&] { drive([](int, int) {}); }).find("HEAD RECORD OF LAYER 2 WHERE LAYER 1 WAS EXPECTED"),
            std::string::npos);
}

// A model with two network nodes (equations 5 and 6): their heads come from
// a second file, one record of 2 x 1 values a step.
constexpr int network_unit = 41;

// What the network's saturation update saw when the fast-forward called it.
std::vector<double> heads_at_saturation_update;
void record_saturation_update() {
  heads_at_saturation_update.assign(global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end());
}

class FastForwardNetwork : public FastForward {
 protected:
  void SetUp() override {
    FastForward::SetUp();
    global_dimensions.NEQS = 6;
    global_cell_arrays.HNEW.allocate(6, 0.0);
    global_cell_arrays.IBOUND.allocate(6, 1);
    heads_at_saturation_update.clear();
    cln_state_hooks.saturation_from_heads = record_saturation_update;
  }
  void TearDown() override {
    cln_state_hooks = cln_state_hooks_record{};
    FastForward::TearDown();
  }
  // Network node n of a saved step holds 1000 + 100 period + 10 step + n.
  static float network_head(int period, int step, int n) { return 1000.0f + saved_head(period, step, n); }
  // One record per entry: (period, step, values per record).
  void network_file(const std::vector<saved_step>& steps, int values = 2) {
    const std::string name = path("run.cln.hds");
    open_unit(network_unit, name, unit_form::binary, unit_status::replace, unit_action::write);
    for (const saved_step& s : steps) {
      std::vector<float> heads;
      for (int n = 1; n <= values; ++n) heads.push_back(network_head(s.period, s.step, n));
      SAVE_ARRAY_REAL_LAYER_BINARY(heads, "       CLN HEADS", s.step, s.period, s.pertim, s.totim, values, 1, 1,
                                   network_unit);
    }
    close_unit(network_unit);
    open_unit(network_unit, name, unit_form::binary, unit_status::old_file, unit_action::read);
    fst_controls.FST_CLN_HEAD_UNIT = network_unit;
  }
  std::string stop_of_drive() {
    try {
      drive([](int, int) {});
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }
};

TEST_F(FastForwardNetwork, NetworkHeadsOfTheTargetStepJoinTheGridsBeforeTheSaturationUpdate) {
  periods({3}, 1.0f);
  const std::vector<saved_step> steps = {{1, 1, 1, 1}, {1, 2, 2, 2}, {1, 3, 3, 3}};
  head_file(steps);
  network_file(steps);
  target(1, 2);
  const auto solved = drive([](int, int) {});
  EXPECT_EQ(solved, (std::vector<std::pair<int, int>>{{1, 3}}));
  const std::vector<double> expected = {121, 122, 123, 124, 1121, 1122};
  EXPECT_EQ(heads_at_saturation_update, expected);
  EXPECT_EQ(std::vector<double>(global_cell_arrays.HNEW.begin(), global_cell_arrays.HNEW.end()), expected);
  EXPECT_EQ(time_discretization.TOTIM, 2.0);
}

TEST_F(FastForwardNetwork, NetworkRecordsThatDoNotMatchTheGridsStop) {
  struct row {
    const char* what;
    std::vector<saved_step> network;
    int values;
    bool open;
    const char* message;
  };
  const std::vector<saved_step> grid = {{1, 1, 1, 1}, {1, 2, 2, 2}};
  const std::vector<row> rows = {
      {"no unit", {}, 2, false, "THE NETWORK HEAD UNIT 41 IS NOT OPEN; NAME THE HEAD FILE OF AN EARLIER RUN FOR IT IN THE NAME FILE"},
      {"size", grid, 3, true, "RECORD \"       CLN HEADS\" HOLDS 3 x 1 VALUES WHERE 2 x 1 ARE EXPECTED"},
      {"step", {{1, 2, 2, 2}}, 2, true,
       "RECORD OF STRESS PERIOD 1, TIME STEP 2 WHERE THE GRID'S RECORD IS OF STRESS PERIOD 1, TIME STEP 1"},
      {"period", {{2, 1, 2, 2}}, 2, true,
       "RECORD OF STRESS PERIOD 2, TIME STEP 1 WHERE THE GRID'S RECORD IS OF STRESS PERIOD 1, TIME STEP 1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    periods({2}, 1.0f);
    head_file(grid);
    if (r.open) network_file(r.network, r.values);
    fst_controls.FST_CLN_HEAD_UNIT = network_unit;
    target(1, 2);
    const std::string message = stop_of_drive();
    EXPECT_NE(message.find("(HEADS FROM UNIT 40 (FILE "), std::string::npos) << message;
    EXPECT_NE(message.find(r.message), std::string::npos) << message;
    if (r.open) {
      EXPECT_NE(message.find("UNIT 41 (FILE "), std::string::npos) << message;
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
