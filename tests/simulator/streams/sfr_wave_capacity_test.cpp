// The four stops of a column that runs out of wave slots: each writes its
// text, the reach and the wave count to the console and, with the hint to
// raise NSFRSETS, to the list file, then stops with status 1.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_waves.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using sim::sfr_state;

constexpr double theta_r = 0.1, theta_s = 0.4, eps = 3.5;

// Two columns' worth of slots, `trailing` x `sets` per column.
struct slots {
  std::vector<double> depth, theta, flux, speed;
  std::vector<int> fan, trailing;
  explicit slots(int n) : depth(n), theta(n, theta_r), flux(n), speed(n), fan(n), trailing(n) {}
  sim::wave_column view() { return {depth.data(), theta.data(), flux.data(), speed.data(), fan.data(), trailing.data()}; }
  // Waves 1..n from the bottom, contents falling to the top's.
  void fill(const std::vector<double>& d, const std::vector<double>& th) {
    for (std::size_t k = 0; k < d.size(); ++k) {
      depth[k] = d[k];
      theta[k] = th[k];
      flux[k] = std::pow((th[k] - theta_r) / (theta_s - theta_r), eps);
    }
  }
};

class SfrWaveCapacity : public unit_test_base {
 protected:
  static constexpr int list_unit = 6;
  void SetUp() override {
    unit_test_base::SetUp();
    sim::open_unit(list_unit, path("m.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::set_list_unit(list_unit);
    sim::global_dimensions.LIST_UNIT = list_unit;
  }
  void TearDown() override {
    sim::SFR_DEALLOCATE();
    unit_test_base::TearDown();
  }
  void capacity(int columns, int trailing, int sets) {
    sim::SFR_DEALLOCATE();
    sfr_state.trailing_wave_count = trailing;
    sfr_state.NSFRSETS = sets;
    sfr_state.unsat_column_count = columns;
    sfr_state.wave_capacity = columns * trailing * sets;
  }
};

struct capacity_case {
  const char* name;
  int columns, trailing, sets;
  std::function<void(slots&)> run;
  std::string text, where;
  int reach, count;
};

TEST_F(SfrWaveCapacity, EachFullColumnStopsWithItsText) {
  const double d_old = 1.0;
  // Five waves in the column when its infiltration stops.
  const auto infiltration_stops = [](int reach) {
    return [reach](slots& s) {
      s.fill({1.0, 0.8, 0.6, 0.4, 0.2}, {0.15, 0.2, 0.25, 0.3, 0.35});
      double infiltration = 0.0;
      int n = 5;
      sim::TRAILWAVE(n, reach, s.view(), 1.0f, eps, theta_s, theta_r, infiltration, 1);
    };
  };
  const std::vector<capacity_case> cases = {
      // The water table falls under a wet bottom: a new bottom wave, a third
      // in a column of 1 x 2 slots.
      {"bottom wave", 1, 1, 2,
       [&](slots& s) {
         s.fill({1.0, 0.5}, {0.2, 0.3});
         double infiltration = s.flux[1], d_new = 2.0, recharge = 0.0, top = 0.0;
         int n = 2;
         sim::UZFLOW(7, infiltration, d_new, d_old, s.view(), recharge, n, theta_r, theta_s, 1.0f, eps, top, 1, 1.0);
       },
       "TOO MANY WAVES IN STREAM CELL", "UZFLOW-1", 7, 3},
      // The infiltration changes: a new top wave, a third in 1 x 2 slots.
      {"top wave", 1, 1, 2,
       [&](slots& s) {
         s.fill({1.0, 0.5}, {0.2, 0.3});
         double infiltration = 2.0 * s.flux[1], d_new = 1.0, recharge = 0.0, top = 0.0;
         int n = 2;
         sim::UZFLOW(4, infiltration, d_new, d_old, s.view(), recharge, n, theta_r, theta_s, 1.0f, eps, top, 1, 1.0);
       },
       "TOO MANY WAVES IN STREAM CELL", "UZFLOW-2", 4, 3},
      // Infiltration falls with 5 waves in the reach's 6 slots: three
      // trailing waves need slot 7 (count before them: 5).
      {"trailing waves past the reach's slots", 1, 3, 2,
       infiltration_stops(2),
       "TOO MANY WAVES IN UNSAT CELL", "TRAILWAVE SFR2", 2, 5},
      // The same in the first of two columns: the reach has 12 slots but the
      // column only 6 (count after the trailing waves: 7).
      {"trailing waves past the column's slots", 2, 3, 2,
       infiltration_stops(9),
       "TOO MANY WAVES IN STREAM CELL", "UZFLOW-4", 9, 7},
  };
  for (const capacity_case& c : cases) {
    SCOPED_TRACE(c.name);
    capacity(c.columns, c.trailing, c.sets);
    slots s(c.columns * c.trailing * c.sets + 4);
    console_.str("");
    sim::rewind_unit(list_unit);
    bool stopped = false;
    try {
      c.run(s);
    } catch (const sim::simulator_stop& stop) {
      stopped = true;
      EXPECT_EQ(stop.status(), 1);
    }
    EXPECT_TRUE(stopped);
    sim::flush_all_units();
    const std::string head = "^ " + c.text + " +" + std::to_string(c.reach) + " +" + std::to_string(c.count) +
                             " +   PROGRAM TERMINATED IN " + c.where;
    const std::regex console(head + "\n"), list(head + "; INCREASE NSFRSETS\n");
    EXPECT_TRUE(std::regex_search(console_.str(), console)) << console_.str();
    EXPECT_TRUE(std::regex_search(read_file("m.lst"), list)) << read_file("m.lst");
  }
}

}  // namespace
