// A QUARLEN-ZEB model with simple streams, tracked through by the whole
// tracker: the loader names the package's budget file, the stream leakage
// is a sink of the cells its reaches lie in, and a particle stops in the
// cell of a gaining reach that takes all the water entering it. The budget
// file also holds the reaches' flow out, as the simulator writes it when
// both of the package's units are the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "loader/loader_support.h"
#include "loader/tracker_run.h"
#include "loader/uniform_run.h"
#include "support/flow_files.h"
#include "support/framework_files.h"
#include "support/output_reader.h"
#include "support/shapefile_writer.h"

namespace {

using quarlen_fixture::model;

// Seven rows of 20 cells of 10 x 10 x 10 (rows 1 and 7 inactive), held at
// column 1; a gaining reach in each cell of column 20, rows 2 to 6, takes
// the Q = K i delc b = 10 x 0.001 x 10 x 10 = 1 that enters the cell from
// the west, and nothing leaves the model east of it.
constexpr int NROW = 7, NCOL = 20;

model stream_model() {
  model m;
  m.nrow = NROW;
  m.periods = {{5000.0, 1, 1.0}};
  m.chd_package = false;
  m.outputs = false;
  for (int r = 1; r <= NROW; ++r)
    for (int c = 1; c <= NCOL; ++c) m.ibound.push_back(r == 1 || r == NROW ? 0 : (c == 1 ? -1 : 1));
  m.extra_name_lines = {"STR 33 model.str"};
  // Five reaches of one segment, stages given; leakage and flow out both
  // saved in model.cbb (unit 50). The loader reads the first record only.
  std::string str = "5 1 0 0 0 0.0 50 50\n5 0 0\n";
  for (int r = 2; r <= 6; ++r)
    str += "1 " + std::to_string(r) + " 20 1 " + std::to_string(r - 1) + " " + (r == 2 ? "500.0" : "0.0") +
           " 99.0 10.0 90.0 91.0\n";
  m.extra_files = {{"model.str", str}};
  return m;
}

// The simulator's outputs of that model: heads falling by i = 0.001 from
// 100, face flows of 1 from column 1 to 20, the held cells' inflow, the
// reaches' leakage of -1 (the stream gains) and a large flow out of each
// reach, as a stream carrying 500 would have.
void write_outputs(const model& m) {
  const double q = quarlen_fixture::face_flow(m);
  flow_files::writer heads(4), budget(4);
  std::vector<double> h, right, zero(NROW * NCOL, 0.0);
  std::vector<flow_files::list_entry> held, leakage, flow_out;
  for (int r = 1; r <= NROW; ++r)
    for (int c = 1; c <= NCOL; ++c) {
      const bool active = r != 1 && r != NROW;
      const int node = (r - 1) * NCOL + c;
      h.push_back(active ? quarlen_fixture::head_at(m, (c - 0.5) * m.delr) : -999.0);
      right.push_back(active && c < NCOL ? q : 0.0);
      if (!active) continue;
      if (c == 1) held.push_back({node, q});
      if (c == NCOL) {
        leakage.push_back({node, -q});
        flow_out.push_back({node, 500.0 - (r - 1) * q});
      }
    }
  flow_files::head_header hh;
  hh.pertim = hh.totim = 5000.0;
  hh.text = "            HEAD";
  hh.ncol = NCOL;
  hh.nrow = NROW;
  heads.head_record(hh, h);
  flow_files::budget_header bh;
  bh.ncol = NCOL;
  bh.nrow = NROW;
  bh.nlay = -1;
  bh.delt = bh.pertim = bh.totim = 5000.0;
  bh.imeth = 1;
  for (const auto& [text, values] : {std::pair{"FLOW RIGHT FACE ", right}, std::pair{"FLOW FRONT FACE ", zero}}) {
    bh.text = text;
    budget.budget_array(bh, values);
  }
  bh.imeth = 2;
  for (const auto& [text, entries] : {std::pair{"   CONSTANT HEAD", held}, std::pair{"  STREAM LEAKAGE", leakage},
                                      std::pair{"STREAM FLOW OUT ", flow_out}}) {
    bh.text = text;
    budget.budget_list(bh, entries);
  }
  heads.save("model.hds");
  budget.save("model.cbb");
}

TEST(StreamTracking, ParticlesEndInTheCellsOfTheGainingReaches) {
  framework_dir d("tracker_str_gaining");
  const model m = stream_model();
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  write_outputs(m);
  // Centres of column 2, rows 2 to 6, at time 0.
  std::vector<start_point> starts;
  for (int row = 2; row <= 6; ++row) starts.push_back({15.0, 75.0 - 10.0 * row, (row - 1) * NCOL + 2, 0.0});
  write_start_locations("starts", starts);
  Json::Value input;
  input["FLOW_MODEL_TYPE"]["QUARLEN"] = quarlen_fixture::section();
  input["SIMULATIONS"].append(uniform_run::simulation("ENDPOINT", "stream_end", "FORWARD", "starts"));
  const loader_test::run_result r = loader_test::run_tracker_on(input);
  ASSERT_EQ(r.status, 0) << r.out << r.log.toStyledString();
  const Json::Value& flow_model = r.log[2]["Flow Model"];
  EXPECT_EQ(flow_model["Boundary_Packages"]["STR"]["Binary_File"].asString(), "model.cbb")
      << flow_model.toStyledString();
  EXPECT_EQ(flow_model["Boundary_Packages"]["STR"]["Binary_Header"].asString(), "STREAM LEAKAGE");
  loader_test::expect_simulator_released();

  // Pore velocity K i / n = 10 x 0.001 / 0.25 = 0.04: each particle reaches
  // the reach's cell (x = 190) after 175 / 0.04 = 4375 and stops there.
  const output_file_contents ends = read_output_file("stream_end_ENDPOINT.bin");
  std::map<int, std::size_t> last;
  for (std::size_t i = 0; i < ends.records.size(); ++i) last[ends.integer(i, "PID")] = i;
  ASSERT_EQ(last.size(), 5u) << ends.to_text();
  for (const auto& [pid, i] : last) {
    SCOPED_TRACE("particle " + std::to_string(pid));
    EXPECT_EQ(ends.integer(i, "CELLID"), pid * NCOL + NCOL) << ends.to_text();
    EXPECT_EQ(ends.text(i, "PTERM"), "Internal sink/source: {STREAM LEAKAGE}");
    const double x = ends.real(i, "PX"), t = ends.real(i, "PTIME");
    EXPECT_GE(x, 190.0 - 1e-6);
    EXPECT_LE(x, 200.0);
    EXPECT_NEAR(t, (x - 15.0) / 0.04, 1e-3 * (x - 15.0) / 0.04);
  }
}

}  // namespace
