// A model with transport files: the loader opens the BCT, PCB and DPT files
// the name file gives and reads none (their contents never matter), and the
// packages it does read see no species.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flowmodels/framework_test_support.h"
#include "loader/loader_support.h"
#include "loader/tracker_run.h"
#include "loader/uniform_run.h"
#include "simulator/transport/bct_state.h"
#include "support/output_reader.h"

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

// The uniform model of 7 x 20 cells (rows 1 and 7 inactive, columns 1 and
// 20 held) that uniform_run tracks through.
model uniform_model() {
  model m;
  m.nrow = 7;
  m.chd_package = true;
  for (int r = 1; r <= 7; ++r)
    for (int col = 1; col <= 20; ++col)
      m.ibound.push_back(r == 1 || r == 7 ? 0 : (col == 1 || col == 20 ? -1 : 1));
  return m;
}

// Writes `m` into the working folder and tracks the four simulations
// through it: a clean run, the simulator released, the closed-form endings.
void track_uniform(const model& m) {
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

// The tracker's endpoints through the uniform model with transport files
// beside it are those without them: the closed-form endings.
TEST(TransportLoad, TransportFilesLeaveTheTrackingAlone) {
  framework_dir d("loader_transport_tracking");
  model m = uniform_model();
  m.extra_name_lines = {"BCT 25 model.bct", "PCB 26 model.pcb"};
  m.extra_files = {{"model.bct", "1 0 1 1\nCONSTANT 0.25\nCONSTANT 0.0\n"}, {"model.pcb", "1 0\n1\n1 2 2 1 1.0\n"}};
  track_uniform(m);
}

// The uniform model of above with its tracking run, once as a flow model
// alone and once as a transport model: BCT and PCB files, a well with a
// species column "C01", and the mass records the transport budgets write on
// the flow package's budget unit (compact lists beside the water records).
// Masses are no water: the endpoints of both runs are the same, and those
// of the closed form.
struct ending {
  int pid, cell;
  double x, time;
  bool operator==(const ending&) const = default;
};

std::vector<ending> track_uniform_model(bool transport) {
  model m = uniform_model();
  if (transport) {
    // A well of rate 0 in row 4, column 10 (node 70) with concentration 10.
    m.extra_name_lines = {"BCT 25 model.bct", "PCB 26 model.pcb", "WEL 27 model.wel"};
    m.extra_files = {{"model.bct", "1 0 1 1 1 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 1.0\n"
                                   "CONSTANT 0.0\nCONSTANT 0.0\n"},
                     {"model.pcb", "5 0\n5\n1 2 1 1 1.0\n1 3 1 1 1.0\n1 4 1 1 1.0\n1 5 1 1 1.0\n1 6 1 1 1.0\n"},
                     {"model.wel", "1 50 AUX C01\n1\n1 4 10 0.0 10.0\n"}};
    // Mass flux Q C through the held columns (C 1), the prescribed
    // concentrations' share at the inlet, mass into storage along column 10
    // and a flux at the well: each of them a source or sink of water if it
    // were booked as one.
    const double q = quarlen_fixture::face_flow(m);
    model::budget_list held{"CNST H MASS FLUX", {}}, prescribed{"PRESCRIBED CONCS", {}},
        stored{"    MASS STORAGE", {}}, well_mass{"  WELL MASS FLUX", {{70, 3.0}}}, wells{"           WELLS", {{70, 0.0}}};
    for (int r = 2; r <= 6; ++r) {
      held.entries.push_back({(r - 1) * 20 + 1, q});
      held.entries.push_back({(r - 1) * 20 + 20, -q});
      prescribed.entries.push_back({(r - 1) * 20 + 1, q});
      stored.entries.push_back({(r - 1) * 20 + 10, -0.5 * q});
    }
    m.extra_budget_lists = {wells, well_mass, held, prescribed, stored};
  }
  track_uniform(m);
  EXPECT_EQ(sim::bct_transport.MCOMP, 0);
  std::vector<ending> endings;
  for (const char* file : {"forward_end_ENDPOINT.bin", "backward_end_ENDPOINT.bin"}) {
    const output_file_contents out = read_output_file(file);
    for (std::size_t i = 0; i < out.records.size(); ++i)
      endings.push_back({out.integer(i, "PID"), out.integer(i, "CELLID"), out.real(i, "PX"), out.real(i, "PTIME")});
  }
  return endings;
}

TEST(TransportLoad, MassRecordsOnTheFlowUnitsLeaveTheEndpointsAlone) {
  std::vector<ending> flow_only, with_transport;
  {
    framework_dir d("loader_transport_flow_only");
    flow_only = track_uniform_model(false);
  }
  {
    framework_dir d("loader_transport_mass_records");
    with_transport = track_uniform_model(true);
  }
  ASSERT_EQ(flow_only.size(), 10u);
  EXPECT_EQ(with_transport, flow_only);
}

}  // namespace
