// Whole tracker runs on QUARLEN-ZEB models: uniform flow tracked forward
// and backward against its closed form, and the end of a run whose model
// the simulator's input refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "loader/loader_support.h"
#include "loader/tracker_run.h"
#include "simulator/core/package_table.h"
#include "support/flow_files.h"
#include "support/framework_files.h"
#include "loader/uniform_run.h"
#include "support/log_helpers.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"

namespace {

using quarlen_fixture::model;

using loader_test::run_result;
using loader_test::run_tracker_on;

// Pore velocity of the uniform model: K i / n = 10 x 0.001 / 0.25.
constexpr double pore_velocity = 0.04;

// Each case goes through the whole tracker in its own folder: the model and start locations are
// written, four simulations run, and their endings are compared with travel times of distance over
// pore velocity. From x = 5 to x = 190 that is 185 / 0.04 = 4625.
TEST(TrackerRun, UniformFlowForwardAndBackwardFollowsTheClosedForm) {
  // With a CHD package, and with the constant heads of the boundary array
  // alone, whose flows only the flow package's budget file holds.
  struct flow_case {
    const char* flow_package;
    bool chd_package;
  };
  for (const flow_case& c : {flow_case{"LPF", true}, flow_case{"LPF", false}, flow_case{"BCF6", false}}) {
    SCOPED_TRACE(std::string(c.flow_package) + (c.chd_package ? " with CHD" : " without CHD"));
    // The flow package and the CHD suffix together give each of the three cases a folder name of
    // its own.
    framework_dir d(std::string("tracker_uniform_") + c.flow_package + (c.chd_package ? "_chd" : ""));
    // Five active rows between two inactive border rows, so that every
    // active cell's constant-head face is its west or east one.
    model m;
    m.nrow = 7;
    m.flow_package = c.flow_package;
    m.chd_package = c.chd_package;
    // Filled row by row with the column running fastest, 7 x 20 = 140 values: 0 is inactive, -1
    // held, 1 active.
    for (int r = 1; r <= 7; ++r)
      for (int col = 1; col <= 20; ++col)
        m.ibound.push_back(r == 1 || r == 7 ? 0 : (col == 1 || col == 20 ? -1 : 1));
    quarlen_fixture::write_model(std::filesystem::current_path(), m);
    Json::Value input;
    input["FLOW_MODEL_TYPE"]["QUARLEN"] = quarlen_fixture::section();
    uniform_run::add_simulations(input);
    const run_result r = run_tracker_on(input);
    ASSERT_EQ(r.status, 0) << r.out << r.log.toStyledString();
    const Json::Value& flow_model = r.log[2]["Flow Model"];
    EXPECT_EQ(flow_model["Model type"].asString(), "QUARLEN");
    EXPECT_EQ(flow_model["Master Timing Info"]["Table"].size(), 10u);
    EXPECT_EQ(flow_model["Flow_Package"]["Binary_File"].asString(), "model.cbb");
    // Held cells that come from the boundary array must not be listed as a CHD package.
    EXPECT_EQ(flow_model["Boundary_Packages"].isMember("CHD"), c.chd_package);
    loader_test::expect_simulator_released();

    uniform_run::expect_closed_form_endings(pore_velocity);
  }
}

// Gives the model one refused package at a time and expects status 1, a log that still parses, and
// a released simulator.
TEST(TrackerRun, RefusedPackageEndsTheRunWithItsNameInTheLog) {
  for (const std::string_view type : sim::UNSUPPORTED_PACKAGE_TYPES) {
    std::string padded(type);
    // The package table is searched with names of four characters, so a type of three letters gets
    // one trailing blank. Longer types, which this would cut short, are skipped below together
    // with those the table has no row for.
    padded.resize(4, ' ');
    if (type.size() > 4 || sim::package_row(sim::LOADER_PACKAGE_TYPES, padded) == 0) continue;
    framework_dir d("tracker_refused_" + std::string(type));
    model m;
    m.extra_name_lines = {std::string(type) + " 20 model.extra"};
    // The named file does exist, so a missing file cannot be what ends the run.
    m.extra_files = {{"model.extra", "0\n"}};
    quarlen_fixture::write_model(std::filesystem::current_path(), m);
    Json::Value input;
    input["FLOW_MODEL_TYPE"]["QUARLEN"] = quarlen_fixture::section();
    const run_result r = run_tracker_on(input);
    EXPECT_EQ(r.status, 1) << type;
    // Must hold before the log is indexed by position, which jsoncpp allows on arrays and null
    // values but not on other kinds.
    ASSERT_TRUE(r.log.isArray()) << type << " has no valid run log";
    const Json::Value& errors = r.log[2]["Flow Model"]["Error(s)"];
    EXPECT_NE(errors["Message"].asString().find(std::string(type) + " package"), std::string::npos)
        << type << ": " << errors.toStyledString();
    EXPECT_EQ(errors["Possible Action(s)"].asString(), "Check console and kvtxi_quarlen.lst for details.");
    EXPECT_NE(r.log.toStyledString().find("There was a problem with the FLOW MODEL input file(s)."),
              std::string::npos)
        << type;
    // A refused run has to let go of the simulator as well, because the next type is loaded in the
    // same process.
    loader_test::expect_simulator_released();
  }
}

TEST(TrackerRun, AdaptiveModelTakesItsStepsFromTheBudgetFile) {
  framework_dir d("tracker_adaptive_model");
  model m;
  m.adaptive = true;
  // One period of 10 in two steps, each 1.5 times the one before: the first is 10 x 0.5 / (1.5 x
  // 1.5 - 1) = 4, the second 6, so the steps end at 4 and 10.
  m.periods = {{10.0, 2, 1.5}};
  const auto loaded = loader_test::load(m);
  cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
  EXPECT_EQ(q.adaptive_time_stepping, 1);
  // Loading leaves the steps empty; set_master_timing below fills them from the budget file.
  EXPECT_TRUE(q.master_time_steps.empty());
  EXPECT_EQ(q.log["Stress period(s)"]["Note(s)"][0].asString(), "Adaptive timestepping used.");
  EXPECT_FALSE(q.log["Stress period(s)"].isMember("Periods"));
  q.set_master_timing();
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
  ASSERT_EQ(q.master_time_steps.size(), 2u);
  EXPECT_NEAR(q.master_time_steps[0]->TOTIM, 4.0, 1e-6);
  EXPECT_NEAR(q.master_time_steps[1]->TOTIM, 10.0, 1e-6);
  EXPECT_NEAR(q.master_time_steps[1]->DELT, 6.0, 1e-6);
  loader_test::expect_simulator_released();
}

// Loads an ordinary model and turns it into an adaptive one by hand, so that the step times can
// differ from those its periods give.
TEST(TrackerRun, AdaptiveSteppingTakesTheStepsOfTheFirstBudgetFile) {
  framework_dir d("tracker_adaptive");
  const auto loaded = loader_test::load(model{});
  cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
  // A budget file with three steps at other times than the periods say.
  flow_files::writer budget(4);
  const double times[] = {7.0, 20.0, 5000.0};
  for (int t = 1; t <= 3; ++t) {
    flow_files::budget_header h;
    h.tstp = t;
    h.ncol = 20;
    h.nrow = 5;
    h.nlay = -1;
    h.imeth = 2;
    h.text = "   CONSTANT HEAD";
    h.totim = h.pertim = times[t - 1];
    // The step lengths follow from the end times: 7, 20 - 7 = 13 and 5000 - 20 = 4980.
    h.delt = t == 1 ? 7.0 : times[t - 1] - times[t - 2];
    // A list without entries is enough, as the test needs nothing but the times in the record's
    // header.
    budget.budget_list(h, {});
  }
  budget.save("adaptive.cbb");
  auto reader = std::make_unique<quarlen_cbb_file>("adaptive.cbb", "single");
  reader->index_budget(0, 1, 100);
  ASSERT_FALSE(reader->error_flag);
  // The list holds a plain pointer and the map below takes ownership, so the pointer is taken
  // before the move empties reader. At the front, this file comes before those the loader opened.
  q.budget_files.insert(q.budget_files.begin(), reader.get());
  q.budget_file_by_name["adaptive.cbb"] = std::move(reader);
  q.adaptive_time_stepping = 1;
  q.set_master_timing();
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
  ASSERT_EQ(q.master_time_steps.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    // Exact comparison works here: 7, 20 and 5000 are whole numbers that single precision holds
    // without rounding.
    EXPECT_EQ(q.master_time_steps[k]->TOTIM, times[k]);
    EXPECT_EQ(q.master_time_steps[k]->TSTP, static_cast<int>(k) + 1);
  }
  EXPECT_EQ(q.master_time_steps[1]->DELT, 13.0);
  EXPECT_EQ(q.master_time_steps[1]->start_time, 7.0);

  // Empties just the list of pointers; the readers stay owned by the map. Adaptive stepping is
  // still on, so the second call has no file to take times from and must report an error.
  q.budget_files.clear();
  q.set_master_timing();
  EXPECT_TRUE(q.error_flag);
  EXPECT_EQ(q.log["Error(s)"]["Message"].asString(),
            "Adaptive time stepping active - but there are no CBB files to process. With adaptive time stepping, CBB "
            "is required to get time.");
}

}  // namespace
