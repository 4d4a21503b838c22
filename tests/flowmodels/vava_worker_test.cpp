// Loading a VAVA event's head grid into the cells, the choice of velocity
// method, and the velocities of closed-form head fields.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "cells/drift.h"
#include "cells/kriged_velocity.h"
#include "flowmodels/vava_model.h"
#include "support/flow_files.h"
#include "support/log_helpers.h"
#include "support/vava_files.h"

namespace {

using vava_files::rect_grid;

// Keeps the velocity methods' messages and key waits off the console.
struct quiet_console {
  std::ostringstream out;
  std::istringstream in{std::string(64, '\n')};
  quiet_console() { set_worker_console(&out, &in); }
  ~quiet_console() { set_worker_console(nullptr, nullptr); }
};

struct vava_load : ::testing::Test {
  flow_files::temp_dir dir{"vava_worker"};
  rect_grid grid;
  std::string gsf;
  quiet_console console;

  void SetUp() override {
    gsf = dir.file("grid.gsf");
    vava_files::write_gsf(gsf, grid);
    take_kriging_failures();
  }

  // A model of the section, read, timed and given the whole sequence.
  std::unique_ptr<cls_vava> open(const Json::Value& section) {
    auto model = std::make_unique<cls_vava>(section);
    EXPECT_FALSE(model->error_flag) << model->log.toStyledString();
    model->read_model();
    model->set_master_timing();
    EXPECT_FALSE(model->error_flag) << model->log.toStyledString();
    model->set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
    return model;
  }

  // What a simulation does before each step: every cell reset, then the
  // step loaded.
  static time_step_record* next_step(cls_vava& model) {
    for (cls_cell* cell : model.cells) cell->reset_flows();
    return model.advance_time_step();
  }

  static std::vector<double> heads(const cls_vava& model) {
    std::vector<double> h;
    for (const cls_cell* cell : model.cells) h.push_back(cell->head);
    return h;
  }
};

std::vector<double> numbered(std::size_t n) {
  std::vector<double> v;
  for (std::size_t k = 1; k <= n; ++k) v.push_back(static_cast<double>(k));
  return v;
}

TEST_F(vava_load, TheFileNameTellsTheHeaderAndTheRowOrder) {
  // Values 1 to 25 in file order: a .GRD file puts them on cells 1 to 25;
  // any other file puts its first row on the last grid row.
  const std::string grd = dir.file("heads.GRD");
  const std::string asc = dir.file("heads.asc");
  vava_files::write_values(grd, 5, numbered(25), 5);
  vava_files::write_values(asc, 6, numbered(25), 5);
  auto model = open(vava_files::section(gsf, grid, 1.0, 0.25, 10.0, {grd, asc}));
  ASSERT_NE(next_step(*model), nullptr) << model->log.toStyledString();
  EXPECT_EQ(heads(*model), numbered(25));
  ASSERT_NE(next_step(*model), nullptr) << model->log.toStyledString();
  std::vector<double> expected;
  for (int r = 4; r >= 0; --r)
    for (int c = 1; c <= 5; ++c) expected.push_back(r * 5 + c);
  EXPECT_EQ(heads(*model), expected);
  for (const cls_cell* cell : model->cells) EXPECT_EQ(cell->saturated_top, cell->head);
}

TEST_F(vava_load, LineBreaksNeedNotMatchTheGridRows) {
  std::vector<std::string> files;
  for (const int per_line : {1, 0, 7}) {
    files.push_back(dir.file("heads" + std::to_string(per_line) + ".txt"));
    vava_files::write_values(files.back(), 6, numbered(25), per_line);
  }
  auto model = open(vava_files::section(gsf, grid, 1.0, 0.25, 10.0, files));
  std::vector<double> first;
  for (std::size_t k = 0; k < files.size(); ++k) {
    ASSERT_NE(next_step(*model), nullptr) << model->log.toStyledString();
    if (k == 0) first = heads(*model);
    EXPECT_EQ(heads(*model), first);
  }
}

TEST_F(vava_load, InnerCellsAverageByAreaAndTheOthersKrigeWithTheFallbackFlag) {
  const std::string asc = dir.file("heads.asc");
  vava_files::write_values(asc, 6, std::vector<double>(25, 3.0), 5);
  for (const bool krige_only : {false, true}) {
    SCOPED_TRACE(krige_only ? "krige_only" : "default");
    Json::Value s = vava_files::section(gsf, grid, 1.0, 0.25, 10.0, {asc});
    if (krige_only) s["OPTIONS"].append("krige_only");
    auto model = open(s);
    ASSERT_NE(next_step(*model), nullptr);
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) {
        const cls_cell& cell = *model->cells[static_cast<std::size_t>(r * 5 + c)];
        const bool inner = r > 0 && r < 4 && c > 0 && c < 4;
        const bool area = inner && !krige_only;
        EXPECT_EQ(cell.velocity_function, area ? &area_weighted_velocity : &kriged_velocity) << cell.node;
        EXPECT_EQ(cell.kriging_fallback_flag.load(), !inner && !krige_only) << cell.node;
        EXPECT_NE(cell.vava->kriging_system, nullptr);
      }
    }
  }
}

TEST_F(vava_load, AStepLoadedAgainByALaterSimulationGivesTheSameHeads) {
  const std::string asc = dir.file("heads.asc");
  vava_files::write_values(asc, 6, numbered(25), 5);
  Json::Value s = vava_files::section(gsf, grid, 1.0, 0.25, 10.0, {asc});
  s["THREAD_COUNT"] = 4;
  auto model = open(s);
  ASSERT_NE(next_step(*model), nullptr);
  const std::vector<double> first = heads(*model);
  for (cls_cell* cell : model->cells) cell->head = -1.0;
  model->set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
  ASSERT_NE(next_step(*model), nullptr) << model->log.toStyledString();
  EXPECT_EQ(heads(*model), first);
  EXPECT_EQ(model->log["Tracking Stress Periods"]["Table"].size(), 4u);
}

TEST_F(vava_load, AShortOrBrokenHeadGridIsARecordedErrorAndChangesNoCell) {
  struct broken_case {
    const char* name;
    int header_lines;
    std::vector<double> values;
    const char* problem;
  };
  const std::vector<broken_case> cases = {
      {"short.asc", 6, std::vector<double>(24, 2.0), "it ends before value 25 of 25; it holds only 24."},
      {"header.grd", 0, {}, "it ends within its 5 header lines."},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string good = dir.file("good.grd");
    vava_files::write_values(good, 5, numbered(25), 5);
    const std::string bad = dir.file(c.name);
    // The master timing already refuses a grid without values, so the file
    // breaks after it (rewritten while the run goes on): the load must
    // still find the fault.
    vava_files::write_values(bad, 5, numbered(25), 5);
    auto model = open(vava_files::section(gsf, grid, 1.0, 0.25, 10.0, {good, bad}));
    if (c.header_lines == 0) {
      std::ofstream(bad) << "only\ntwo lines";
    } else {
      vava_files::write_values(bad, c.header_lines, c.values, 5);
    }
    ASSERT_NE(next_step(*model), nullptr);
    EXPECT_EQ(next_step(*model), nullptr);
    EXPECT_TRUE(model->error_flag);
    EXPECT_EQ(model->log["Error(s)"]["Message"].asString(),
              "The head grid file (" + bad + ") of 5 x 5 values cannot be read: " + c.problem);
    EXPECT_EQ(heads(*model), numbered(25));
  }
}

// h = h0 - g x: the Darcy velocity K g / n in x, 0 in y.
TEST_F(vava_load, APlanarHeadFieldGivesTheDarcyVelocityInTheInnerCells) {
  const double hk = 2.0, porosity = 0.25, g = 0.01;
  const std::string asc = dir.file("heads.asc");
  vava_files::write_values(asc, 6,
                           vava_files::grid_values(grid, false, [&](double x, double) { return 100.0 - g * x; }), 5);
  for (const bool krige_only : {false, true}) {
    SCOPED_TRACE(krige_only ? "kriged" : "area-weighted");
    Json::Value s = vava_files::section(gsf, grid, hk, porosity, 10.0, {asc});
    if (krige_only) s["OPTIONS"].append("krige_only");
    auto model = open(s);
    ASSERT_NE(next_step(*model), nullptr);
    for (int r = 1; r < 4; ++r) {
      for (int c = 1; c < 4; ++c) {
        cls_cell* cell = model->cells[static_cast<std::size_t>(r * 5 + c)];
        for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{{0, 0}, {-3.7, 2.1}, {4.5, -4.5}}) {
          double vx = 1, vy = 1, vz = 1;
          cell->velocity_function(cell, grid.centre_x(c) + dx, grid.centre_y(r) + dy, 0.5, &vx, &vy, &vz);
          EXPECT_NEAR(vx, hk * g / porosity, 1e-9) << cell->node;
          EXPECT_NEAR(vy, 0.0, 1e-9) << cell->node;
          EXPECT_EQ(vz, 0.0);
        }
      }
    }
  }
  EXPECT_TRUE(take_kriging_failures().empty());
}

// A well drift file of one well at the centre of cell 13 in event E1.
struct well_fixture : vava_load {
  std::string wells;
  void SetUp() override {
    vava_load::SetUp();
    wells = dir.file("wells.csv");
    std::ofstream(wells) << "\"X\",\"Y\",\"Q\",\"EVENT\",\"TERM\",\"NAME\"\n25,25,1.0,E1,1,W1\n";
  }
  Json::Value well_section() const {
    Json::Value well;
    const char* keys[][2] = {{"XCOORDS", "X"}, {"YCOORDS", "Y"}, {"VAL", "Q"},
                             {"EVENT", "EVENT"}, {"TERM", "TERM"}, {"NAME", "NAME"}};
    for (const auto& key : keys) well["wELL"][key[0]] = key[1];
    well["wELL"]["FILE_NAME"] = wells;
    return well;
  }
};

TEST_F(well_fixture, AWellMarksItsCellAndTheKrigingFollowsItsDrift) {
  // h = 100 - g x + a ln r about the well: the drift groups of the event
  // reproduce it exactly, so the velocity is Darcy's law on the central
  // difference of the field itself.
  const double hk = 2.0, porosity = 0.25, g = 0.01, a = 0.5;
  const auto head = [&](double x, double y) {
    const double r = std::hypot(x - 25.0, y - 25.0);
    // The well cell's own head is left out of the kriging: any finite value.
    return 100.0 - g * x + (r > 0.0 ? a * std::log(r) : 0.0);
  };
  const std::string e1 = dir.file("e1.asc"), e2 = dir.file("e2.asc");
  vava_files::write_values(e1, 6, vava_files::grid_values(grid, false, head), 5);
  vava_files::write_values(e2, 6, std::vector<double>(25, 1.0), 5);
  Json::Value s = vava_files::section(gsf, grid, hk, porosity, 10.0, {e1, e2});
  s["DRIFTS"].append(well_section());
  auto model = open(s);
  ASSERT_EQ(model->drift_files.size(), 1u);
  EXPECT_EQ(model->log["Drift_Files"][0]["WELL_DRIFT_FILE"]["Number of Lines"].asInt(), 1);

  ASSERT_NE(next_step(*model), nullptr) << model->log.toStyledString();
  ASSERT_NE(model->drift_list, nullptr);
  ASSERT_EQ(model->drift_list->group_count(), 1u);
  ASSERT_EQ(model->drift_list->groups[0].size(), 1u);
  EXPECT_EQ(model->drift_list->groups[0][0]->name, "W1");
  cls_cell* well_cell = model->cells[12];
  EXPECT_TRUE(well_cell->well_flag);
  EXPECT_EQ(well_cell->velocity_function, &kriged_velocity);
  EXPECT_FALSE(well_cell->kriging_fallback_flag.load());
  for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(model->cells[i]->well_flag, i == 12);

  // A particle within the capture radius of the well is captured by it.
  double last = 1.0, next = 1.0, x = 25.5, y = 25.0;
  const cls_uk_drift* captor = model->drift_list->first_capture(last, next, 1.0, 0.0, 0.0, x, y, 0.0, 1.0);
  ASSERT_NE(captor, nullptr);
  EXPECT_EQ("Capture drift element: " + captor->name, "Capture drift element: W1");

  // Cell 7 (row 1, column 1) is kriged from its eight neighbours without the
  // well cell, with the linear drift and the well's.
  cls_cell* cell = model->cells[6];
  cell->velocity_function = kriged_velocity;
  const double px = 13.0, py = 17.0;
  double vx = 0, vy = 0, vz = 0;
  cell->velocity_function(cell, px, py, 0.5, &vx, &vy, &vz);
  const double ex = -(head(px + 0.1, py) - head(px - 0.1, py)) / 0.2 * hk / porosity;
  const double ey = -(head(px, py + 0.1) - head(px, py - 0.1)) / 0.2 * hk / porosity;
  EXPECT_NEAR(vx, ex, 1e-8);
  EXPECT_NEAR(vy, ey, 1e-8);

  // The next event has no wells: no group, no well cell.
  ASSERT_NE(next_step(*model), nullptr);
  EXPECT_EQ(model->drift_list->group_count(), 0u);
  EXPECT_FALSE(model->cells[12]->well_flag);
  EXPECT_EQ(model->cells[12]->velocity_function, &area_weighted_velocity);
}

TEST_F(well_fixture, ADriftFileThatCannotBeReadEndsTheReadWithAnError) {
  const std::string asc = dir.file("heads.asc");
  vava_files::write_values(asc, 6, std::vector<double>(25, 1.0), 5);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Unable to open WEL drift input file. It does not exist or is empty."},
      {"X,Y,Q,EVENT,TERM,NAME\n25,25,abc,E1,1,W1\n", ""},
      {"X,Y,Q,EVENT,TERM\n25,25,1,E1,1\n",
       "Error reading WELL drift file. Columns in file do not correspond to attributes specified in input file."},
  };
  for (const auto& [content, message] : cases) {
    SCOPED_TRACE(content);
    std::filesystem::remove(wells);
    if (!content.empty()) std::ofstream(wells) << content;
    Json::Value s = vava_files::section(gsf, grid, 1.0, 0.25, 10.0, {asc});
    s["DRIFTS"].append(well_section());
    cls_vava model(s);
    ASSERT_FALSE(model.error_flag);
    model.read_model();
    EXPECT_TRUE(model.error_flag);
    const std::string text = model.log["Error(s)"]["Message"].asString();
    EXPECT_EQ(text.rfind("A drift input file (" + wells + ") cannot be used: ", 0), 0u) << text;
    if (!message.empty()) {
      EXPECT_NE(text.find(message), std::string::npos) << text;
    }
    EXPECT_EQ(model.log["Drift_Files"].size(), 1u);
    EXPECT_EQ(model.kriging_variogram, nullptr);
  }
}

TEST_F(vava_load, AKrigingSystemThatCannotBeSolvedIsLoggedWithTheNextStep) {
  // A search radius below half a cell leaves each cell with itself as its
  // only data point: the linear drift is undetermined.
  const std::string asc = dir.file("heads.asc");
  vava_files::write_values(asc, 6, numbered(25), 5);
  Json::Value s = vava_files::section(gsf, grid, 1.0, 0.25, 1.0, {asc, asc});
  s["OPTIONS"].append("krige_only");
  auto model = open(s);
  ASSERT_NE(next_step(*model), nullptr);
  cls_cell* cell = model->cells[12];
  double vx = 1, vy = 1, vz = 1;
  cell->velocity_function(cell, 25.0, 25.0, 0.5, &vx, &vy, &vz);
  EXPECT_EQ(vx, 0.0);
  EXPECT_EQ(vy, 0.0);
  ASSERT_NE(next_step(*model), nullptr);
  EXPECT_EQ(model->log["Warnings(s)"]["Message"],
            parse_json(R"(["EVENT E1: the kriging system of cell 13 could not be factorised; the cell gives no )"
                       R"(velocity and its particles stop there."])"));
}

}  // namespace
