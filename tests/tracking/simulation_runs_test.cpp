#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <new>
#include <regex>
#include <sstream>
#include <thread>

#include "cells/cell.h"
#include "shell/console.h"
#include "shell/temp_folder.h"
#include "support/console_capture.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"
#include "support/stepped_grid_model.h"
#include "tracking/simulation_runs.h"
#include "tracking/tracking_worker.h"

namespace {

// Uniform flow along x through a strip of 10 columns by 3 rows of 10 x 10 x
// 10 cells: a constant-head inflow Q booked on every cell of the first
// column, the same outflow on every cell of the last. The pore velocity is
// then v = Q / (n b dy) everywhere.
constexpr double Q = 5.0;
constexpr double dx = 10.0, dy = 10.0, b = 10.0;
constexpr int ncol = 10, nrow = 3;

grid_flow_model::layout strip(int nlay = 1) {
  grid_flow_model::layout g;
  g.ncol = ncol;
  g.nrow = nrow;
  g.nlay = nlay;
  g.dx = dx;
  g.dy = dy;
  g.dz = b;
  g.top = b * nlay;
  return g;
}

void book_boundaries(stepped_grid_model& m, time_step_record&) {
  for (int layer = 1; layer <= m.shape.nlay; ++layer)
    for (int row = 1; row <= nrow; ++row) {
      m.cell_at(1, row, layer)->add_face_tag("INTERNAL", "CONSTANT HEAD");
      m.cell_at(1, row, layer)->add_named_flow("CONSTANT HEAD", Q);
      m.cell_at(ncol, row, layer)->add_face_tag("INTERNAL", "CONSTANT HEAD");
      m.cell_at(ncol, row, layer)->add_named_flow("CONSTANT HEAD", -Q);
    }
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() : model(strip(), uniform_velocity, {100.0, 200.0, 300.0, 600.0}) {
    model.on_load = book_boundaries;
    const cls_cell* c = model.cells[0];
    v = Q / (c->porosity * (c->saturated_top - c->bottom) * dy);
    field = analytic_field{};
    field.vx = v;
  }

  Json::Value section(const std::string& name, const std::vector<start_point>& points) {
    write_start_locations(folder.file(name + "_start"), points);
    Json::Value s;
    s["NAME"] = folder.file(name);
    s["MAX_STEPSIZE"] = 6.0;  // a move covers at most 1 length unit
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = folder.file(name + "_start.shp");
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["CELLID_ATTR"] = "CELLID";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["TIME_ATTR"] = "TIME";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "ZLOC";
    return s;
  }

  // Cell number of column and row in layer 1.
  static int cell(int col, int row) { return (row - 1) * ncol + col; }
  // Cell number of the layer-1 cell holding (x, y).
  static int cell_of(double x, double y) {
    return cell(static_cast<int>(x / dx) + 1, nrow - static_cast<int>(y / dy));
  }

  temp_folder folder;
  stepped_grid_model model;
  console_capture console;
  double v = 0.0;
};

constexpr double eps = 1.0 / 8388608.0;

// Every record of a pathline satisfies x - x0 = v (t - t0), y and z stay;
// the particle ends on the first move into the outflow column, captured by
// its sink, at the time the closed form gives for its place.
void expect_uniform_pathlines(const output_file_contents& file, double v, bool backward,
                              const std::vector<start_point>& starts) {
  ASSERT_FALSE(file.records.empty());
  std::map<int, std::vector<std::size_t>> by_particle;
  for (std::size_t i = 0; i < file.records.size(); ++i) by_particle[file.integer(i, "PID")].push_back(i);
  ASSERT_EQ(by_particle.size(), starts.size());
  for (const auto& [pid, rows] : by_particle) {
    SCOPED_TRACE("particle " + std::to_string(pid));
    const start_point& s = starts[static_cast<std::size_t>(pid - 1)];
    const double x0 = s.x + eps, y0 = s.y + eps;
    EXPECT_EQ(file.text(rows.front(), "PTERM"), "Starting_Location");
    double last_t = s.time;
    for (std::size_t r : rows) {
      const double t = file.real(r, "PTIME"), x = file.real(r, "PX");
      EXPECT_NEAR(x - x0, v * (t - s.time), 1e-9 * (1.0 + std::fabs(x)));
      EXPECT_EQ(file.real(r, "PY"), y0);
      EXPECT_EQ(file.real(r, "PZLOC"), s.zloc);
      EXPECT_EQ(file.real(r, "PTSTART"), s.time);
      if (backward) EXPECT_LE(t, last_t);
      else EXPECT_GE(t, last_t);
      last_t = t;
    }
    const std::size_t end = rows.back();
    EXPECT_EQ(file.text(end, "PTERM"), "Internal sink/source: {CONSTANT HEAD}");
    const double x_end = file.real(end, "PX");
    const double face = backward ? dx : (ncol - 1) * dx;  // face of the boundary column
    const double t_face = s.time + (face - x0) / v;
    if (backward) {
      EXPECT_LE(x_end, face);
      EXPECT_GT(x_end, face - 1.0);
      EXPECT_LE(file.real(end, "PTIME"), t_face);
    } else {
      EXPECT_GE(x_end, face);
      EXPECT_LT(x_end, face + 1.0);
      EXPECT_GE(file.real(end, "PTIME"), t_face);
    }
    EXPECT_NEAR(file.real(end, "PTIME"), t_face, 6.0);
    EXPECT_EQ(file.real(end, "PVX_ADV"), v);
  }
}

}  // namespace

TEST_F(RunTest, UniformFlowForwardPathlinesFollowTheClosedForm) {
  const std::vector<start_point> starts = {
      {15.0, 25.0, cell(2, 1), 0.0, 0.5}, {35.5, 15.0, cell(4, 2), 50.0, 0.25}, {52.0, 5.0, cell(6, 3), 120.0, 0.9}};
  auto record = run_pathline_simulation(section("fwd", starts), &model);
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  const output_file_contents file = read_output_file(folder.file("fwd_PATHLINE.bin"));
  expect_uniform_pathlines(file, v, false, starts);
  EXPECT_TRUE(record->particles.empty());  // deleted at the end of the run
  const std::string out = console.str();
  EXPECT_NE(out.find("1 threads initialized"), std::string::npos);
  EXPECT_TRUE(std::regex_search(out, std::regex("Tracking: [0-9]+\\.[0-9]{3} Reading: [0-9]+\\.[0-9]{3} \\(time\\)")));
  EXPECT_NE(out.find("Done"), std::string::npos);
}

TEST_F(RunTest, UniformFlowBackwardRetracesThePath) {
  const std::vector<start_point> starts = {{55.0, 25.0, cell(6, 1), 600.0, 0.5}, {75.0, 5.0, cell(8, 3), 450.0, 0.5}};
  Json::Value s = section("back", starts);
  s["DIRECTION"] = "backward";
  s["THREAD_COUNT"] = 2;
  auto record = run_pathline_simulation(s, &model);
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  expect_uniform_pathlines(read_output_file(folder.file("back_PATHLINE.bin")), v, true, starts);
}

TEST_F(RunTest, EndpointFilesAreTheSameForOneAndFourThreads) {
  std::vector<start_point> starts;
  for (int i = 0; i < 60; ++i)
    starts.push_back({12.0 + (i % 7) * 9.5, 1.0 + (i % 29), cell_of(12.0 + (i % 7) * 9.5, 1.0 + (i % 29)), 7.0 * i, 0.5});
  Json::Value s = section("one", starts);
  auto one = run_endpoint_simulation(s, &model);
  ASSERT_FALSE(one->error_flag) << one->log.toStyledString();
  s["NAME"] = folder.file("four");
  s["THREAD_COUNT"] = 4;
  auto four = run_endpoint_simulation(s, &model);
  ASSERT_FALSE(four->error_flag);
  const std::string a = folder.read("one_ENDPOINT.bin"), b4 = folder.read("four_ENDPOINT.bin");
  EXPECT_EQ(a, b4);
  const output_file_contents file = read_output_bytes(a);
  ASSERT_EQ(file.records.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(file.integer(i, "PID"), static_cast<int>(i + 1));  // creation order
    const double x = file.real(i, "PX"), t = file.real(i, "PTIME");
    if (file.text(i, "PTERM") == "Interim") {
      EXPECT_EQ(t, 600.0);  // still on its way at the model's end
    } else {
      EXPECT_EQ(file.text(i, "PTERM"), "Internal sink/source: {CONSTANT HEAD}");
    }
    EXPECT_NEAR(x - starts[i].x - eps, v * (t - starts[i].time), 1e-9 * x);
  }
  EXPECT_NE(console.str().find("Writing final particle locations"), std::string::npos);
}

TEST_F(RunTest, VelocityRecordsTheReleaseStepsVelocity) {
  field.vz = 0.5;  // length per time: PVZ_ADV carries it back in those units
  const std::vector<start_point> starts = {{15.0, 25.0, cell(2, 1), 0.0, 0.5}, {45.0, 15.0, cell(5, 2), 250.0, 0.1}};
  auto record = run_velocity_simulation(section("vel", starts), &model);
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  const output_file_contents file = read_output_file(folder.file("vel_VELOCITY.bin"));
  ASSERT_EQ(file.records.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(file.real(i, "PTIME"), starts[i].time);  // nothing moves
    EXPECT_EQ(file.real(i, "PX"), starts[i].x + eps);
    EXPECT_NEAR(file.real(i, "PVX_ADV"), v, 1e-12);
    EXPECT_NEAR(file.real(i, "PVZ_ADV"), 0.5, 1e-12);
    EXPECT_EQ(file.text(i, "PTERM"), "Interim");
  }
}

TEST_F(RunTest, UnreleasedParticlesKeepTheirCreationState) {
  // The second starts after the model's end: it is never released.
  const std::vector<start_point> starts = {{15.0, 25.0, cell(2, 1), 0.0, 0.5}, {25.0, 25.0, cell(3, 1), 700.0, 0.5}};
  Json::Value s = section("late", starts);
  s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 1000.0;
  auto end = run_endpoint_simulation(s, &model);
  ASSERT_FALSE(end->error_flag) << end->log.toStyledString();
  const output_file_contents file = read_output_file(folder.file("late_ENDPOINT.bin"));
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.real(1, "PTIME"), 700.0);
  EXPECT_EQ(file.real(1, "PX"), 25.0 + eps);
  EXPECT_EQ(file.real(1, "PVX_ADV"), 0.0);
  EXPECT_EQ(file.text(1, "PTERM"), "Interim");
  auto path = run_pathline_simulation(s, &model);
  const output_file_contents lines = read_output_file(folder.file("late_PATHLINE.bin"));
  for (std::size_t i = 0; i < lines.records.size(); ++i) EXPECT_EQ(lines.integer(i, "PID"), 1);
}

TEST_F(RunTest, PathlineWithoutAReleaseHoldsTheHeaderAlone) {
  // One particle due in the second step, one never: no record of the second.
  Json::Value s = section("none", {{15.0, 25.0, cell(2, 1), 150.0, 0.5}, {25.0, 25.0, cell(3, 1), 700.0, 0.5}});
  s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 1000.0;
  s["SIMULATION_END_TIME"] = 50.0;  // ends in the first step, before either is due
  auto record = run_pathline_simulation(s, &model);
  ASSERT_TRUE(record->error_flag);
  EXPECT_FALSE(std::filesystem::exists(folder.file("none_PATHLINE.bin")));
  s["SIMULATION_END_TIME"] = 250.0;
  record = run_pathline_simulation(s, &model);
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  const output_file_contents lines = read_output_file(folder.file("none_PATHLINE.bin"));
  ASSERT_GE(lines.records.size(), 1u);
  for (std::size_t i = 0; i < lines.records.size(); ++i) EXPECT_EQ(lines.integer(i, "PID"), 1);
}

// Backward from the model's start, or forward from its end (an endpoint run
// releases a particle only in a step that ends after its time), nothing is
// tracked: the run ends as one whose range holds no time step, and writes
// nothing.
TEST_F(RunTest, NothingToTrackIsAnErrorInEitherDirection) {
  struct empty_case {
    const char* label;
    const char* direction;
    double time;
    std::unique_ptr<simulation_record> (*run)(const Json::Value&, cls_flowmodel*);
    const char* output;
  };
  for (const empty_case& c : {empty_case{"backward from 0", "backward", 0.0, &run_pathline_simulation, "_PATHLINE.bin"},
                              empty_case{"backward from 0", "backward", 0.0, &run_endpoint_simulation, "_ENDPOINT.bin"},
                              empty_case{"forward from the end", "forward", 600.0, &run_endpoint_simulation,
                                         "_ENDPOINT.bin"}}) {
    SCOPED_TRACE(c.label);
    Json::Value s = section("idle", {{15.0, 25.0, cell(2, 1), c.time, 0.5}});
    s["DIRECTION"] = c.direction;
    auto record = c.run(s, &model);
    EXPECT_TRUE(record->error_flag);
    EXPECT_EQ(record->log[record->name]["Error(s)"]["Message"].asString(),
              "No time step of the flow model lies within the tracking range of this simulation.");
    EXPECT_FALSE(std::filesystem::exists(folder.file(std::string("idle") + c.output)));
  }
  // A pathline run does release a particle at the end of the last step.
  Json::Value s = section("idle", {{15.0, 25.0, cell(2, 1), 600.0, 0.5}});
  auto record = run_pathline_simulation(s, &model);
  EXPECT_FALSE(record->error_flag) << record->log.toStyledString();
}

TEST_F(RunTest, DryColumnsAtRelease) {
  stepped_grid_model deep(strip(2), uniform_velocity, {100.0, 200.0});
  deep.on_load = [](stepped_grid_model& m, time_step_record& step) {
    book_boundaries(m, step);
    for (int layer = 1; layer <= 2; ++layer) {
      cls_cell* c = m.cell_at(3, 1, layer);  // column 3, row 1: dry to the bottom
      c->saturated_top = c->bottom - 1.0;
    }
    cls_cell* upper = m.cell_at(5, 1, 1);  // column 5: dry on top, wet below
    upper->saturated_top = upper->bottom - 1.0;
  };
  const std::vector<start_point> starts = {{25.0, 25.0, 3, 0.0, 0.5}, {45.0, 25.0, 5, 0.0, 0.5}};
  Json::Value s = section("dry", starts);
  auto path = run_pathline_simulation(s, &deep);
  ASSERT_FALSE(path->error_flag) << path->log.toStyledString();
  const output_file_contents lines = read_output_file(folder.file("dry_PATHLINE.bin"));
  std::vector<std::size_t> first;
  for (std::size_t i = 0; i < lines.records.size(); ++i)
    if (lines.integer(i, "PID") == 1) first.push_back(i);
  ASSERT_EQ(first.size(), 1u);  // the release record alone
  EXPECT_EQ(lines.text(first[0], "PTERM"), "Starting_Location");

  auto end = run_endpoint_simulation(s, &deep);
  const output_file_contents ends = read_output_file(folder.file("dry_ENDPOINT.bin"));
  EXPECT_EQ(ends.text(0, "PTERM"), "At X,Y location all layers are dry.");
  EXPECT_EQ(ends.integer(1, "PLAYER"), 2);  // dropped to the wet cell below
  s["OPTIONS"].append("do_not_drop");
  end = run_endpoint_simulation(s, &deep);
  const output_file_contents kept = read_output_file(folder.file("dry_ENDPOINT.bin"));
  EXPECT_EQ(kept.text(0, "PTERM"), "Above water table.");
  EXPECT_EQ(kept.text(1, "PTERM"), "Above water table.");
}

// Towards (field.x0, field.y0) from every side: at field.vx in x and in y
// from below, at 2.5 times that from above. A place every cell's velocity
// points to and no sink takes, as a vertex of outlines that do not fit
// their cells' flows can be. (Speeds the same on both sides would let the
// classic Runge-Kutta stages cancel exactly: a step with no motion and no
// error, the particle at rest.)
void converging_velocity(cls_cell*, double x, double y, double, double* vx, double* vy, double* vz) {
  const auto towards = [](double from, double to) { return from < to ? field.vx : from > to ? -2.5 * field.vx : 0.0; };
  *vx = towards(x, field.x0);
  *vy = towards(y, field.y0);
  *vz = 0.0;
}

// A particle drawn to such a place gets there when the closed form says:
// from (25, 5) to (45.3, 15.7) at 0.1 in x and in y, y is reached after 107
// days and the particle then slides along that line, its steps crossing it
// to and fro (tens or hundreds of thousands of steps: it gets somewhere),
// until x is reached after 203 days. There the error control lets it go to
// and fro with steps of about the tolerance's length over the speed, far
// above STAGNATION_DT, for the rest of the run's 600 days: hundreds of
// thousands of steps that go nowhere. It stagnates on the place within a
// few days of its arrival, with either scheme, in either kind of
// simulation, after a few thousand steps there.
TEST_F(RunTest, AParticleTremblingWhereTheVelocitiesMeetStagnatesThere) {
  model.set_velocity(converging_velocity);
  field.vx = 0.1;
  field.x0 = 45.3;
  field.y0 = 15.7;
  const std::vector<start_point> starts = {{25.0, 5.0, cell(3, 3), 0.0, 0.5}};
  for (const bool dopri : {false, true})
    for (const bool pathline : {false, true}) {
      SCOPED_TRACE(std::string(dopri ? "Dormand-Prince" : "Runge-Kutta") + (pathline ? " pathline" : " endpoint"));
      const std::string name = std::string(dopri ? "dopri" : "rk") + (pathline ? "_path" : "_end");
      Json::Value s = section(name, starts);
      if (dopri) s["OPTIONS"].append("dopri");
      auto record = pathline ? run_pathline_simulation(s, &model) : run_endpoint_simulation(s, &model);
      ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
      const output_file_contents file =
          read_output_file(folder.file(name + (pathline ? "_PATHLINE.bin" : "_ENDPOINT.bin")));
      ASSERT_FALSE(file.records.empty());
      const std::size_t end = file.records.size() - 1;
      EXPECT_EQ(file.text(end, "PTERM"), "Stagnated - DT very small.");
      EXPECT_GE(file.real(end, "PTIME"), 203.0 - 1e-3);
      EXPECT_LT(file.real(end, "PTIME"), 210.0);
      EXPECT_NEAR(file.real(end, "PX"), 45.3, 1e-3);
      EXPECT_NEAR(file.real(end, "PY"), 15.7, 1e-3);
      if (pathline) {
        // On the place it takes a few runs of progress_watch::window steps.
        std::size_t there = 0;
        for (std::size_t r = 0; r < file.records.size(); ++r) there += file.real(r, "PTIME") > 203.0 ? 1 : 0;
        EXPECT_LT(there, 3u * progress_watch::window);
      }
    }
}

TEST_F(RunTest, InstantCaptureRunsEachParticleToItsEndInOneStep) {
  Json::Value s = section("instant", {{15.0, 25.0, cell(2, 1), 0.0, 0.5}});
  s["OPTIONS"].append("instant_capture");
  auto record = run_endpoint_simulation(s, &model);
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  const output_file_contents file = read_output_file(folder.file("instant_ENDPOINT.bin"));
  EXPECT_EQ(file.text(0, "PTERM"), "Internal sink/source: {CONSTANT HEAD}");
  EXPECT_GT(file.real(0, "PTIME"), 100.0);  // beyond the end of its release step
  EXPECT_EQ(model.master_time_steps[0]->TOTIM, 100.0);  // the model's own step is not widened
  // The in-step progress never shows more than the whole.
  const std::string out = console.str();
  std::smatch m;
  std::string rest = out;
  int drawings = 0;
  while (std::regex_search(rest, m, std::regex("\\]( *[0-9]+) %\\r"))) {
    EXPECT_LE(std::stoi(m[1].str()), 100);
    ++drawings;
    rest = m.suffix();
  }
  EXPECT_GE(drawings, 1);
}

TEST(ProgressBar, TextAndClamping) {
  EXPECT_EQ(progress_bar_text(0.5), std::string(16, ' ') + "[" + std::string(15, '|') + std::string(15, ' ') + "]  50 %\r");
  EXPECT_EQ(progress_bar_text(2.0), std::string(16, ' ') + "[" + std::string(30, '|') + "] 100 %\r");
  EXPECT_EQ(progress_bar_text(0.0), std::string(16, ' ') + "[" + std::string(30, ' ') + "]   0 %\r");
}

// Failures of a run: recorded in its message section, no "Done", every
// thread joined (the test would hang otherwise).
TEST_F(RunTest, OutputFileThatCannotBeOpenedIsAnError) {
  Json::Value s = section("x", {{15.0, 25.0, cell(2, 1), 0.0, 0.5}});
  s["NAME"] = folder.file("no/such/folder/x");
  auto record = run_pathline_simulation(s, &model);
  EXPECT_TRUE(record->error_flag);
  EXPECT_EQ(record->log[record->name]["Error(s)"]["Message"].asString(),
            "Unable to open the output file " + folder.file("no/such/folder/x") + "_PATHLINE.bin.");
  EXPECT_EQ(console.str().find("Done"), std::string::npos);
}

TEST_F(RunTest, NoParticlesRemovesAStaleOutputFile) {
  folder.write("stale_ENDPOINT.bin", "an earlier run's results");
  Json::Value s;
  s["NAME"] = folder.file("stale");
  auto record = run_endpoint_simulation(s, &model);
  EXPECT_FALSE(record->error_flag);
  EXPECT_FALSE(std::filesystem::exists(folder.file("stale_ENDPOINT.bin")));
  EXPECT_EQ(record->log[record->name]["Note(s)"].size(), 1u);
}

TEST_F(RunTest, EmptyTrackingSequenceIsAnError) {
  Json::Value s = section("empty", {{15.0, 25.0, cell(2, 1), 700.0, 0.5}});
  s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 1000.0;
  auto record = run_endpoint_simulation(s, &model);
  EXPECT_TRUE(record->error_flag);
  EXPECT_EQ(record->log[record->name]["Error(s)"]["Message"].asString(),
            "No time step of the flow model lies within the tracking range of this simulation.");
}

TEST_F(RunTest, StepThatCannotBeLoadedIsAnError) {
  model.fail_at_load = 2;
  Json::Value s = section("load", {{15.0, 25.0, cell(2, 1), 0.0, 0.5}});
  s["THREAD_COUNT"] = 3;
  auto record = run_pathline_simulation(s, &model);
  EXPECT_TRUE(record->error_flag);
  EXPECT_EQ(record->log[record->name]["Error(s)"]["Message"].asString(),
            "Unable to load a time step of the flow model for this simulation.");
}

TEST_F(RunTest, ThreadCountBelowOneIsAnError) {
  Json::Value s = section("t0", {{15.0, 25.0, cell(2, 1), 0.0, 0.5}});
  s["THREAD_COUNT"] = 0;
  auto record = run_pathline_simulation(s, &model);
  EXPECT_TRUE(record->error_flag);
  EXPECT_TRUE(record->threads.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.file("t0_PATHLINE.bin")));
}

namespace {
std::atomic<int> exhausted_calls{0};
// Runs out of memory past x = 60.
void exhausting_velocity(cls_cell* c, double x, double y, double z, double* vx, double* vy, double* vz) {
  if (x > 60.0) {
    ++exhausted_calls;
    throw std::bad_alloc();
  }
  uniform_velocity(c, x, y, z, vx, vy, vz);
}
}  // namespace

// Memory exhausted on a worker ends the simulation, not the program: every
// worker is joined, the particles go, and the record keeps its section with
// the error naming the simulation, its particle count and their memory.
TEST_F(RunTest, MemoryExhaustionOnAWorkerEndsTheSimulationWithItsSection) {
  model.set_velocity(exhausting_velocity);
  std::vector<start_point> starts;
  for (int i = 0; i < 12; ++i) starts.push_back({11.0 + 0.5 * i, 25.0, cell(2, 1), 0.0, 0.5});
  for (auto* run : {&run_pathline_simulation, &run_endpoint_simulation}) {
    Json::Value s = section("oom", starts);
    s["THREAD_COUNT"] = 4;
    exhausted_calls = 0;
    std::unique_ptr<simulation_record> record;
    ASSERT_NO_THROW(record = (*run)(s, &model));
    EXPECT_GE(exhausted_calls.load(), 1);
    ASSERT_TRUE(record->error_flag);
    const Json::Value& section = record->log[record->name];
    const std::string message = section["Error(s)"]["Message"].asString();
    EXPECT_EQ(message.rfind("The simulation " + folder.file("oom") +
                                " ran out of memory while tracking its 12 particles (about ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(" kB asked for)."), std::string::npos) << message;
    EXPECT_EQ(section["Particle_Start_Locations"]["Number_of_Particles"].asInt(), 12);
    EXPECT_TRUE(record->particles.empty());
    for (const std::thread& t : record->threads) EXPECT_FALSE(t.joinable());
  }
}

// A particle file that is one of the run's input files (here through a link
// to the starting locations' table) is neither written nor removed.
TEST_F(RunTest, AnOutputThatIsAnInputIsNotWritten) {
  Json::Value s = section("loop", {{15.0, 25.0, cell(2, 1), 0.0, 0.5}});
  const std::string table = folder.file("loop_start.dbf");
  const std::string before = folder.read("loop_start.dbf");
  std::filesystem::create_symlink(table, folder.file("loop_ENDPOINT.bin"));
  auto record = run_endpoint_simulation(s, &model);
  ASSERT_TRUE(record->error_flag);
  EXPECT_EQ(record->log[record->name]["Error(s)"]["Message"].asString(),
            "The output file " + folder.file("loop_ENDPOINT.bin") + " is the input file " + table +
                " of this run; writing it would replace that input, so it is not written.");
  EXPECT_EQ(record->log[record->name]["Error(s)"]["File"].asString(), folder.file("loop_ENDPOINT.bin"));
  EXPECT_EQ(folder.read("loop_start.dbf"), before);
  // A failed simulation of that NAME does not remove it either.
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "nowhere";
  record = run_endpoint_simulation(s, &model);
  ASSERT_TRUE(record->error_flag);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.file("loop_ENDPOINT.bin")));
  EXPECT_EQ(folder.read("loop_start.dbf"), before);
}

// The uniform velocity, slowed down so that a step takes long enough for
// the bar to be redrawn while the step runs.
void slow_uniform_velocity(cls_cell* c, double x, double y, double z, double* vx, double* vy, double* vz) {
  std::this_thread::sleep_for(std::chrono::microseconds(300));
  uniform_velocity(c, x, y, z, vx, vy, vz);
}

// The percentages the bars drew, in order.
std::vector<int> drawn_percentages(const std::string& console_text) {
  std::vector<int> shown;
  std::string rest = console_text;
  std::smatch m;
  while (std::regex_search(rest, m, std::regex("\\]( *[0-9]+) %\\r"))) {
    shown.push_back(std::stoi(m[1].str()));
    rest = m.suffix();
  }
  return shown;
}

// While a long step runs the bar moves with the particles handed back, within
// the step's share of the run, and it shows the whole only once the last
// step is done: never while a step is still to be loaded.
TEST_F(RunTest, ProgressMovesWithinALongStepAndShowsTheWholeOnlyAtTheEnd) {
  model.set_velocity(slow_uniform_velocity);
  bool whole_too_early = false;
  model.on_load = [&](stepped_grid_model& m, time_step_record& step) {
    book_boundaries(m, step);
    if (console.str().find("100 %") != std::string::npos) whole_too_early = true;
  };
  std::vector<start_point> starts;
  for (int row = 1; row <= nrow; ++row) starts.push_back({15.0, 35.0 - 10.0 * row, cell(2, row), 0.0, 0.5});
  starts.push_back({25.0, 25.0, cell(3, 1), 0.0, 0.5});
  auto record = run_endpoint_simulation(section("slow", starts), &model);
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  EXPECT_FALSE(whole_too_early);
  const std::vector<int> shown = drawn_percentages(console.str());
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(shown.back(), 100);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 100), 1);
  // At least one drawing between the steps' own shares of 25 %.
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int p) { return p % 25 != 0; })) << ::testing::PrintToString(shown);
}

// MAX_STEPSIZE against the 600 days the runs track: more than 1e8 steps per
// particle is warned of, with the figure (a pathline run also gives the
// growth of its file); a step lost in the rounding of the times is refused,
// since no particle's time could move; a velocity run takes no steps. The
// particles start in the outflow column and stop at once, so each run is
// short whatever its step limit.
TEST_F(RunTest, StepLimitsFarBelowTheTrackedTimeAreWarnedOfOrRefused) {
  const std::string tracked = " against the 600 time units this simulation tracks (from 0 to 600) means at least ";
  struct limit_case {
    const char* kind;
    double max_stepsize;
    std::string warning;  // its start; "" for none
    bool pathline_growth;
    std::string error;
  };
  for (const limit_case& c : std::vector<limit_case>{
           {"PATHLINE", 1e-6,
            "MAX_STEPSIZE 1e-06" + tracked +
                "6e+08 integration steps for each particle that is not stopped before the end, more than the 1e+08 a "
                "run can hold: it may not end in any time one can wait",
            true, ""},
           {"ENDPOINT", 2.5e-7,
            "MAX_STEPSIZE 2.5e-07" + tracked +
                "2.4e+09 integration steps for each particle that is not stopped before the end, more than the 1e+08 "
                "a run can hold: it may not end in any time one can wait. Increase MAX_STEPSIZE unless the flow "
                "needs steps that short.",
            false, ""},
           {"ENDPOINT", 1e-5, "", false, ""},
           {"VELOCITY", 1e-9, "", false, ""},
           {"ENDPOINT", 1e-14, "", false,
            "MAX_STEPSIZE 1e-14 is lost in the rounding of the 600 time units this simulation tracks (from 0 to "
            "600): a step that short cannot move a particle's time, and the run would never end."}}) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.max_stepsize));
    Json::Value s = section("limit", {{95.0, 25.0, cell(10, 1), 0.0, 0.5}});
    s["MAX_STEPSIZE"] = c.max_stepsize;
    const std::string kind = c.kind;
    auto record = kind == "PATHLINE"   ? run_pathline_simulation(s, &model)
                  : kind == "ENDPOINT" ? run_endpoint_simulation(s, &model)
                                       : run_velocity_simulation(s, &model);
    const Json::Value& section_log = record->log[record->name];
    if (!c.error.empty()) {
      EXPECT_TRUE(record->error_flag);
      EXPECT_EQ(section_log["Error(s)"]["Message"].asString(), c.error);
      EXPECT_EQ(section_log["Error(s)"]["Possible Action(s)"].asString(), "Increase MAX_STEPSIZE and try again.");
      continue;
    }
    ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
    if (c.warning.empty()) {
      EXPECT_FALSE(section_log.isMember("Warning(s)")) << section_log.toStyledString();
      continue;
    }
    ASSERT_EQ(section_log["Warning(s)"].size(), 1u);
    const std::string warning = section_log["Warning(s)"][0].asString();
    EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << warning;
    EXPECT_EQ(warning.find(", and its pathline file would grow by about ") != std::string::npos, c.pathline_growth)
        << warning;
    EXPECT_NE(console.str().find("MAX_STEPSIZE"), std::string::npos);
  }
}

TEST_F(RunTest, StepProgressDrawsTheShareOfStepsDone) {
  auto record = run_endpoint_simulation(section("steps", {{15.0, 25.0, cell(2, 1), 0.0, 0.5}}), &model);
  ASSERT_FALSE(record->error_flag);
  std::vector<int> shown;
  std::string rest = console.str();
  std::smatch m;
  while (std::regex_search(rest, m, std::regex("\\]( *[0-9]+) %\\r"))) {
    shown.push_back(std::stoi(m[1].str()));
    rest = m.suffix();
  }
  EXPECT_EQ(shown, (std::vector<int>{25, 50, 75, 100}));  // four steps, one drawing each
}
