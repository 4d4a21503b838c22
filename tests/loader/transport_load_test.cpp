// A model with transport files: the loader opens the BCT and PCB files the
// name file gives and reads neither (their contents never matter), and the
// packages it does read see no species.
#include <gtest/gtest.h>

#include <string>

#include "flowmodels/framework_test_support.h"
#include "loader/loader_support.h"
#include "simulator/transport/bct_state.h"

namespace {

using loader_test::expect_simulator_released;
using quarlen_fixture::model;

TEST(TransportLoad, TransportFilesAreOpenedButNeverRead) {
  framework_dir d("loader_transport_unread");
  model m;
  m.extra_name_lines = {"BCT 25 model.bct", "PCB 26 model.pcb"};
  m.extra_files = {{"model.bct", "not transport input\n"}, {"model.pcb", "not prescribed concentrations\n"}};
  sim::bct_transport.MCOMP = 3;  // left by an earlier run in this process
  const auto loaded = loader_test::load(m);
  cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
  EXPECT_EQ(sim::bct_transport.MCOMP, 0);
  expect_simulator_released();
  const std::string list = loader_test::bytes_of("kvtxi_quarlen.lst");
  EXPECT_NE(list.find("model.bct"), std::string::npos);
  EXPECT_EQ(list.find("not transport input"), std::string::npos);
}

}  // namespace
