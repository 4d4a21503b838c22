// Whole simulations on a VAVA model: a 5 x 5 grid of 10 x 10 cells with a
// planar head field h = 100 - g x, and the same field with a pumping well.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cells/kriged_velocity.h"
#include "flowmodels/vava_model.h"
#include "support/console_capture.h"
#include "support/flow_files.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"
#include "support/vava_files.h"
#include "tracking/simulation_runs.h"

namespace {

// These give a planar-field velocity of hk * g / porosity = 2.0 * 0.01 / 0.25 = 0.08, so the 1000
// time units of the event allow 80 units of travel, more than the grid's width of 50.
constexpr double hk = 2.0, porosity = 0.25, g = 0.01;

// Tests build a model with model_of, pass it with a section from simulation to one of the run
// functions, then read back the binary file written under dir. Paths all derive from dir, so
// nothing is shared between tests.
class vava_run : public ::testing::Test {
 protected:
  void SetUp() override {
    gsf = dir.file("grid.gsf");
    vava_files::write_gsf(gsf, grid);
    // The 64 newlines in quiet_in answer any key wait, so a run cannot block on the console.
    set_worker_console(&quiet_out, &quiet_in);
  }
  // The streams are members of the fixture, so the console must let go of them before they are
  // destroyed.
  void TearDown() override { set_worker_console(nullptr, nullptr); }

  // A model whose single event of 1000 time units has the heads of f.
  std::unique_ptr<cls_vava> model_of(const std::function<double(double, double)>& f, const Json::Value& drifts) {
    const std::string heads = dir.file("heads.asc");
    // A .asc head file goes with 6 header lines and has the last grid row first; a .grd file has 5
    // and keeps the grid order.
    vava_files::write_values(heads, 6, vava_files::grid_values(grid, false, f), 5);
    Json::Value s = vava_files::section(gsf, grid, hk, porosity, 10.0, {heads}, 1000.0);
    // Null drifts leave the key out of the section altogether.
    if (!drifts.isNull()) s["DRIFTS"] = drifts;
    auto model = std::make_unique<cls_vava>(s);
    model->read_model();
    model->set_master_timing();
    // ASSERT_FALSE needs a function returning void, so a failure here is recorded and the model is
    // still returned.
    EXPECT_FALSE(model->error_flag) << model->log.toStyledString();
    return model;
  }

  Json::Value simulation(const std::string& name, const std::vector<start_point>& points) {
    // The base name goes without an extension here, while the section below names the .shp file.
    write_start_locations(dir.file(name + "_start"), points);
    Json::Value s;
    s["NAME"] = dir.file(name);
    s["MAX_STEPSIZE"] = 5.0;
    s["CAPTURE_RADIUS"] = 1.0;
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = dir.file(name + "_start.shp");
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["CELLID_ATTR"] = "CELLID";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["TIME_ATTR"] = "TIME";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "ZLOC";
    return s;
  }

  // The last record of each particle, by particle number.
  static std::map<int, std::size_t> last_records(const output_file_contents& file) {
    std::map<int, std::size_t> last;
    // Later rows overwrite earlier ones, so the highest row index of each PID remains.
    for (std::size_t i = 0; i < file.records.size(); ++i) last[file.integer(i, "PID")] = i;
    return last;
  }

  flow_files::temp_dir dir{"vava_run"};
  vava_files::rect_grid grid;
  std::string gsf;
  console_capture console;
  std::ostringstream quiet_out;
  std::istringstream quiet_in{std::string(64, '\n')};
};

double planar(double x, double) { return 100.0 - g * x; }

TEST_F(vava_run, AVelocitySimulationReportsTheDarcyVelocityInTheInnerCells) {
  auto model = model_of(planar, Json::Value());
  std::vector<start_point> points;
  // Cell numbers count from 1 along the rows: r = 1, c = 1 gives 7. The offsets keep each point
  // inside its cell but away from the centre.
  for (int r = 1; r < 4; ++r)
    for (int c = 1; c < 4; ++c) points.push_back({grid.centre_x(c) - 2.0, grid.centre_y(r) + 3.0, r * 5 + c + 1, 0.0});
  const auto record = run_velocity_simulation(simulation("velocity", points), model.get());
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  const output_file_contents file = read_output_file(dir.file("velocity_VELOCITY.bin"));
  const auto last = last_records(file);
  ASSERT_EQ(last.size(), points.size());
  for (const auto& [pid, row] : last) {
    SCOPED_TRACE(pid);
    EXPECT_NEAR(file.real(row, "PVX_ADV"), hk * g / porosity, 1e-9);
    EXPECT_NEAR(file.real(row, "PVY_ADV"), 0.0, 1e-9);
  }
}

TEST_F(vava_run, ParticlesStopWhereTheyEnterABorderCell) {
  auto model = model_of(planar, Json::Value());
  // Down the gradient (+x) from the inner cells of the middle row; the
  // border column starts at x = 40.
  const std::vector<start_point> points = {{12.0, 25.0, 12, 0.0}, {25.0, 33.0, 18, 0.0}};
  const auto record = run_endpoint_simulation(simulation("endpoint", points), model.get());
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  const output_file_contents file = read_output_file(dir.file("endpoint_ENDPOINT.bin"));
  const auto last = last_records(file);
  ASSERT_EQ(last.size(), 2u);
  const double v = hk * g / porosity;
  for (const auto& [pid, row] : last) {
    SCOPED_TRACE(pid);
    // PID counts from 1 in the order of the start points.
    const start_point& start = points[static_cast<std::size_t>(pid - 1)];
    EXPECT_EQ(file.text(row, "PTERM"), "Model Boundary");
    const double x = file.real(row, "PX");
    // A particle may stop slightly past the border at x = 40, but by less than 1. The starts at 12
    // and 25 need about 350 and 187.5 time units, well within the event.
    EXPECT_GE(x, 40.0);
    EXPECT_LT(x, 41.0);
    EXPECT_NEAR(file.real(row, "PY"), start.y, 1e-6);
    // x - x0 = v t along the whole path.
    EXPECT_NEAR(x - start.x, v * file.real(row, "PTIME"), 1e-6);
  }
}

TEST_F(vava_run, AWellCapturesTheParticlesThatReachItsRadius) {
  const std::string wells = dir.file("wells.csv");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // model reads it.
  std::ofstream(wells) << "X,Y,Q,EVENT,TERM,NAME\n25,25,1,E1,1,Pump\n";
  Json::Value drifts(Json::arrayValue);
  drifts.append(vava_files::well_drift(wells));
  // Heads fall towards the well, and along x: flow converges on it. The
  // well cell's own head is not used by the kriging (any finite value).
  auto model = model_of(
      [](double x, double y) {
        const double r = std::hypot(x - 25, y - 25);
        // The guard avoids log(0) at the centre of cell 13, where the well sits. The well's slope
        // 0.5 / r exceeds g = 0.01 for r below 50, so it dominates at both starts, 12 and about
        // 8.2 away.
        return planar(x, y) + (r > 0 ? 0.5 * std::log(r) : 0.0);
      },
      drifts);
  const std::vector<start_point> points = {{13.0, 25.0, 12, 0.0}, {23.0, 17.0, 8, 0.0}};
  const auto record = run_pathline_simulation(simulation("pathline", points), model.get());
  ASSERT_FALSE(record->error_flag) << record->log.toStyledString();
  const output_file_contents file = read_output_file(dir.file("pathline_PATHLINE.bin"));
  const auto last = last_records(file);
  ASSERT_EQ(last.size(), 2u);
  for (const auto& [pid, row] : last) {
    SCOPED_TRACE(pid);
    EXPECT_EQ(file.text(row, "PTERM"), "Capture drift element: Pump");
    // The bound is the CAPTURE_RADIUS of 1.0 set in simulation, plus a margin for rounding.
    EXPECT_LE(std::hypot(file.real(row, "PX") - 25.0, file.real(row, "PY") - 25.0), 1.0 + 1e-9);
  }
}

}  // namespace
