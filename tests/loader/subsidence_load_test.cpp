// Models with subsidence and time-variant materials: the loader lists their
// files but never reads them, and the interbed storage the subsidence
// package saves with the flow package's flows reaches the cells as storage,
// so that every cell of a run the simulator made balances.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "flowmodels/framework_test_support.h"
#include "loader/loader_support.h"
#include "support/framework_files.h"
#include "support/process_run.h"
#include "support/simulator_model.h"

namespace {

using loader_test::expect_simulator_released;
using quarlen_fixture::model;

bool has_note(const Json::Value& notes, const std::string& text) {
  for (const Json::Value& note : notes)
    if (note.asString() == text) return true;
  return false;
}

const std::string sub_note =
    "The SUB package is not read: its interbed storage (INST. IB STORAGE, DELAY IB STORAGE) reaches the cells only "
    "from the budget files that other packages name.";

// The files are opened by the name file and released unread: their
// contents (here no valid input at all) never matter.
TEST(SubsidenceLoad, SubsidenceAndTimeVariantFilesAreListedButNeverRead) {
  framework_dir d("loader_sub_tvm_unread");
  model m;
  m.extra_name_lines = {"SUB 25 model.sub", "TVM 26 model.tvm"};
  m.extra_files = {{"model.sub", "not subsidence input\n"}, {"model.tvm", "not time-variant input\n"}};
  const auto loaded = loader_test::load(m);
  cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
  EXPECT_TRUE(has_note(q.log["Note(s)"], sub_note)) << q.log.toStyledString();
  EXPECT_FALSE(q.log.isMember("Boundary_Packages") && q.log["Boundary_Packages"].isMember("SUB"));
  expect_simulator_released();
  const std::string list = loader_test::bytes_of("kvtxi_quarlen.lst");
  EXPECT_NE(list.find("Finished clearing memory."), std::string::npos);

  // Without a SUB file there is no note.
  framework_dir plain("loader_sub_tvm_plain");
  const auto without = loader_test::load(model{});
  ASSERT_FALSE(without.model->error_flag);
  EXPECT_FALSE(has_note(without.model->log["Note(s)"], sub_note));
  expect_simulator_released();
}

// The net inflow of a cell from everything the step booked on it.
double net_inflow(const cls_cell& c) {
  double net = c.storage_flow + c.well_flow + c.bottom_face_flow + c.side_face_flow - c.top_internal_flow;
  for (const auto& [neighbour, q] : c.face_flow) net += q;
  return net;
}

// 3 x 3 confined cells of 10 x 10 x 10 pumped at the centre; every cell has
// a no-delay interbed whose preconsolidation head lies just below the
// start, so the first step releases elastic and then virgin water. The
// interbeds save on the flow package's budget unit.
TEST(SubsidenceLoad, InterbedStorageSavedWithTheFlowsBalancesEveryCell) {
  framework_dir d("loader_sub_balance");
  const std::string folder = std::filesystem::current_path().string();
  constexpr double pumping = 50.0;
  sim_test::simulator_model m;
  m.rows = m.columns = 3;
  m.delr.assign(3, 10.0);
  m.delc.assign(3, 10.0);
  m.top = 10.0;
  m.bottoms = {0.0};
  m.start_head = 10.0;
  m.hk = m.vk = 1.0;
  m.ss = 1.0e-5;
  m.periods = {sim_test::simulator_period{1.0, 2, 1.0, false}};
  m.wel = {{{1, 2, 2, -pumping}}};
  m.path = true;
  m.extra_name_lines = "SUB 60 m.sub\n";
  sim_test::write_simulator_model(m, folder);
  framework_files::write_text("m.sub",
                              "50 0 1 0\n1\nCONSTANT 9.99\nCONSTANT 0.01\nCONSTANT 0.1\nCONSTANT 0.0\n");
  framework_files::write_text("m.gsf", framework_files::gsf_rect_text(1, m.delr, m.delc));
  const sim_test::process_result simulator =
      sim_test::run_command("cd '" + folder + "' && '" KVTXI_SIMULATOR_EXE "' m.nam < /dev/null 2>&1");
  ASSERT_EQ(simulator.status, 0) << simulator.out;
  ASSERT_NE(loader_test::bytes_of("m.cbb").find("INST. IB STORAGE"), std::string::npos);

  Json::Value section;
  section["NAME_FILE"] = "m.nam";
  section["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0";
  section["GSF_FILE"]["FILE_NAME"] = "m.gsf";
  section["THREAD_COUNT"] = 1;
  const auto loaded = loader_test::load(section);
  cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
  EXPECT_TRUE(has_note(q.log["Note(s)"], sub_note));
  q.set_master_timing();
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
  q.set_tracking_time_steps("forward", nullptr, 0.0, 0.0);
  for (int step = 1; step <= 2; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (cls_cell* c : q.cells) c->reset_flows();
    ASSERT_NE(q.advance_time_step(), nullptr) << q.log.toStyledString();
    // All the water pumped comes from storage, the aquifer's and the
    // interbeds', released within each cell: no cell but the pumped one has
    // a sink or source (the interbeds' release is no top-face term).
    double released = 0.0;
    for (const cls_cell* c : q.cells) {
      EXPECT_NEAR(net_inflow(*c), 0.0, 1e-4 * pumping) << "node " << c->node;
      if (c->node != 5) {
        EXPECT_EQ(c->top_internal_flow, 0.0) << "node " << c->node;
      }
      released += c->storage_flow;
    }
    EXPECT_NEAR(released, pumping, 1e-3 * pumping);
  }
  expect_simulator_released();
}

}  // namespace
