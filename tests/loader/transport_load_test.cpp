// A model with transport files: the loader opens the BCT, PCB and DPT files
// the name file gives and reads none (their contents never matter), and the
// packages it does read see no species.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flowmodels/framework_test_support.h"
#include "loader/loader_support.h"
#include "loader/tracker_run.h"
#include "loader/uniform_run.h"
#include "simulator/transport/bct_state.h"

namespace {

using loader_test::expect_simulator_released;
using quarlen_fixture::model;

TEST(TransportLoad, TransportFilesAreOpenedButNeverRead) {
  framework_dir d("loader_transport_unread");
  model m;
  m.extra_name_lines = {"BCT 25 model.bct", "PCB 26 model.pcb", "DPT 27 model.dpt"};
  m.extra_files = {{"model.bct", "not transport input\n"},
                   {"model.pcb", "not prescribed concentrations\n"},
                   {"model.dpt", "not dual-porosity transport\n"}};
  sim::bct_transport.MCOMP = 3;  // left by an earlier run in this process
  const auto loaded = loader_test::load(m);
  cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
  EXPECT_EQ(sim::bct_transport.MCOMP, 0);
  expect_simulator_released();
  const std::string list = loader_test::bytes_of("kvtxi_quarlen.lst");
  EXPECT_NE(list.find("model.bct"), std::string::npos);
  EXPECT_EQ(list.find("not transport input"), std::string::npos);
  EXPECT_NE(list.find("model.dpt"), std::string::npos);
  EXPECT_EQ(list.find("DUAL POROSITY TRANSPORT"), std::string::npos);
}

// The tracker's endpoints through the uniform model with transport files
// beside it are those without them: the closed-form endings.
TEST(TransportLoad, TransportFilesLeaveTheTrackingAlone) {
  framework_dir d("loader_transport_tracking");
  model m;
  m.nrow = 7;
  m.chd_package = true;
  for (int r = 1; r <= 7; ++r)
    for (int col = 1; col <= 20; ++col)
      m.ibound.push_back(r == 1 || r == 7 ? 0 : (col == 1 || col == 20 ? -1 : 1));
  m.extra_name_lines = {"BCT 25 model.bct", "PCB 26 model.pcb"};
  m.extra_files = {{"model.bct", "1 0 1 1\nCONSTANT 0.25\nCONSTANT 0.0\n"}, {"model.pcb", "1 0\n1\n1 2 2 1 1.0\n"}};
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  Json::Value input;
  input["FLOW_MODEL_TYPE"]["QUARLEN"] = quarlen_fixture::section();
  uniform_run::add_simulations(input);
  const loader_test::run_result r = loader_test::run_tracker_on(input);
  ASSERT_EQ(r.status, 0) << r.out << r.log.toStyledString();
  loader_test::expect_simulator_released();
  // Pore velocity K i / n = 10 x 0.001 / 0.25, as without the files.
  uniform_run::expect_closed_form_endings(0.04);
}

}  // namespace
