#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "cells/cell.h"
#include "flowmodels/framework_reader.h"
#include "flowmodels/path_package.h"
#include "flowmodels/veva_model.h"
#include "flowmodels/framework_test_support.h"
#include "support/framework_files.h"
#include "support/log_helpers.h"

namespace {

using framework_files::period;

Json::Value section_for(const std::string& dir, const std::string& gsf_type = "GSF_V.1.1.0") {
  Json::Value s;
  s["GRB_FILE"] = dir + "/model.grb";
  s["TDIS_FILE"] = dir + "/model.tdis";
  s["HDS_FILE"] = dir + "/model.hds";
  s["CBB_FILE"] = dir + "/model.cbb";
  s["PATH_FILE"] = dir + "/model.path";
  s["GSF_FILE"]["TYPE"] = gsf_type;
  s["GSF_FILE"]["FILE_NAME"] = dir + "/model.gsf";
  s["THREAD_COUNT"] = 2;
  return s;
}

std::string dir_of(const framework_dir& d) {
  const std::string f = d.file("x");
  return f.substr(0, f.size() - 2);
}

TEST(VevaModel, UniformFlowModelIsReadTimedAndLoadedStepByStep) {
  framework_dir d("veva_uniform");
  const std::string dir = dir_of(d);
  const std::vector<double> flows = framework_files::write_uniform_model(dir, {});
  std::ostringstream console_text;

  cls_veva model(section_for(dir));
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.log["Model type"].asString(), "NARG Hydrologic Framework");
  EXPECT_EQ(model.log["Output precision"].asString(), "double");
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  model.set_master_timing();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();

  EXPECT_EQ(model.cell_count, 10);
  EXPECT_EQ(model.layer_count, 1);
  EXPECT_EQ(model.log["Grid"]["Type"].asString(), "Structured");
  EXPECT_EQ(model.log["Grid"]["Number of nodes"].asInt(), 10);
  EXPECT_DOUBLE_EQ(model.x_extent, 100.0);
  EXPECT_DOUBLE_EQ(model.y_extent, 10.0);
  EXPECT_DOUBLE_EQ(model.vertical_extent, 10.0);

  // TSMULT 1.5, NSTP 3, PERLEN 19: 19 x 0.5 / (1.5^3 - 1) = 4, then 6 and 9.
  ASSERT_EQ(model.master_time_steps.size(), 3u);
  const double lengths[] = {4.0, 6.0, 9.0};
  const double ends[] = {4.0, 10.0, 19.0};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(model.master_time_steps[k]->DELT, lengths[k], 1e-12);
    EXPECT_NEAR(model.master_time_steps[k]->TOTIM, ends[k], 1e-12);
    EXPECT_NEAR(model.master_time_steps[k]->start_time, ends[k] - lengths[k], 1e-12);
    EXPECT_EQ(model.master_time_steps[k]->TSTP, static_cast<int>(k + 1));
  }

  double end_time = 19.0;
  model.set_tracking_time_steps("forward", &end_time, 0.0, 0.0);
  for (std::size_t k = 0; k < 3; ++k) {
    for (cls_cell* c : model.cells) c->reset_flows();
    const time_step_record* step = model.advance_time_step();
    ASSERT_NE(step, nullptr) << model.log.toStyledString();
    for (int n = 0; n < 10; ++n) {
      cls_cell* c = model.cells[static_cast<std::size_t>(n)];
      EXPECT_DOUBLE_EQ(c->head, 100.0 - n);
      if (n > 0) {
        EXPECT_DOUBLE_EQ(c->face_flow.at(model.cells[n - 1]), flows[k]);
      }
      if (n < 9) {
        EXPECT_DOUBLE_EQ(c->face_flow.at(model.cells[n + 1]), -flows[k]);
      }
    }
  }
}

}  // namespace
