// A grid rounded past what the GSF check allows, tracked with that check
// held off: every particle still ends. The simulator example with cells of
// 1 m (its DELR and DELC times 0.01, its GSF file and starting locations
// scaled alike) run by zeb-transport, its GSF file then turned by 30
// degrees, moved to (512345.678, 4123456.789) and written with 7
// significant digits: x to 0.1 m and y to 1 m, a tenth and a whole of a
// cell. The check refuses that grid (the row "1 m cells at map coordinates
// with 7 significant digits" of gsf_rounding_quarlen_test.cpp); tracked
// anyway, particle 6 of the endpoint simulation (step doubling) comes to a
// rounded vertex near (512351.1, 4123471) where the velocities of the cells
// about it all point at it. There the error control shortens its steps to
// about 6e-7 days, and it went to and fro for ever; now, after 1000 such
// steps that leave it where they began, it stagnates.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <json/json.h>

#include "apps/gsf_variant.h"
#include "apps/quarlen_grid_kinds.h"
#include "apps/tracker_variant.h"
#include "flowmodels/flowmodel_factory.h"
#include "loader/quarlen_model.h"
#include "loader/tracker_run.h"
#include "support/log_helpers.h"
#include "support/output_reader.h"

namespace {

using namespace sim_test;

// The QUARLEN kind with the GSF check held off: any outlines are taken.
class unchecked_quarlen : public cls_quarlen {
 public:
  using cls_quarlen::cls_quarlen;

 private:
  bool gsf_cells_match(const sim::loaded_model_arrays&) override { return true; }
};

void register_unchecked_quarlen() {
  set_flow_model_kind("QUARLEN",
                      [](const Json::Value& section) { return std::make_unique<unchecked_quarlen>(section); });
}

// Runs in `folder` while it lives, then goes back.
class folder_entered {
 public:
  explicit folder_entered(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~folder_entered() { std::filesystem::current_path(saved_); }
  folder_entered(const folder_entered&) = delete;
  folder_entered& operator=(const folder_entered&) = delete;

 private:
  std::filesystem::path saved_;
};

// Each particle's status at the end of the file, by id.
std::map<int, std::string> final_statuses(const std::string& file) {
  const output_file_contents ends = last_records(read_output_file(file));
  std::map<int, std::string> statuses;
  for (std::size_t r = 0; r < ends.records.size(); ++r) statuses[ends.integer(r, "PID")] = ends.text(r, "PTERM");
  return statuses;
}

TEST(RoundedGridStagnation, ParticleAtARoundedVertexStagnatesAndTheRunEnds) {
  temp_folder folder;
  ASSERT_EQ(prepare_tracker_example(folder, tracker_example::simulator, simulator_grid(grid_kind::dis, 1.0)), "");
  gsf_written("simulator/example.gsf",
              {.scale = 0.01, .angle = 30.0 * degree, .dx = 512345.678, .dy = 4123456.789, .significant = 7},
              "simulator/example_starts.shp")(folder.path());
  const Json::Value input = parse_json(read_whole_file(folder.path() / "example.json"));
  ASSERT_TRUE(input.isObject());

  loader_test::run_result r;
  const auto start = std::chrono::steady_clock::now();
  {
    const folder_entered out(folder.path() / "out");
    r = loader_test::run_tracker_on(input, register_unchecked_quarlen);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  register_quarlen_flow_model();
  ASSERT_EQ(r.status, 0) << r.out << r.log.toStyledString();
  EXPECT_LT(seconds, 10.0);

  // Both simulations end all six particles: the pathlines (the dopri
  // integrator) and the endpoints (step doubling).
  for (const char* file : {"simulator_forward_PATHLINE.bin", "simulator_endpoints_ENDPOINT.bin"}) {
    SCOPED_TRACE(file);
    const std::map<int, std::string> statuses = final_statuses((folder.path() / "out" / file).string());
    ASSERT_EQ(statuses.size(), 6u);
    for (const auto& [pid, status] : statuses) {
      EXPECT_NE(status, "") << pid;
      EXPECT_NE(status, "Starting_Location") << pid;
    }
  }
  // Particle 6 of the endpoint simulation stagnates at the vertex that was
  // (1200, 1000) of the bundled grid: (12, 10) in 1 m cells, turned and
  // moved to (512345.678 + 12 cos 30 - 10 sin 30, 4123456.789 + 12 sin 30 +
  // 10 cos 30) = (512351.070, 4123471.449), written (512351.1, 4123471).
  const output_file_contents ends =
      read_output_file((folder.path() / "out/simulator_endpoints_ENDPOINT.bin").string());
  std::size_t six = 0;
  while (six < ends.records.size() && ends.integer(six, "PID") != 6) ++six;
  ASSERT_LT(six, ends.records.size());
  const std::string status = ends.text(six, "PTERM");
  EXPECT_TRUE(status.ends_with("Stagnated - DT very small.")) << status;
  EXPECT_NEAR(ends.real(six, "PX"), 512351.1, 0.01);
  EXPECT_NEAR(ends.real(six, "PY"), 4123471.0, 0.01);
}

}  // namespace
