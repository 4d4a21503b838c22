// Extreme values and unreadable files given to the real tracker, one edit of
// a bundled example each: a run must either go through in reasonable time
// with sound results, or stop with status 1 naming the file, and never
// change an input.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/output_reader.h"
#include "support/vava_files.h"
#include "tracker_table.h"
#include "tracker_variant.h"

namespace {

using sim_test::tracker_edit;
using sim_test::tracker_example;
using sim_test::tracker_run;
using sim_test::vava_with_well;
namespace fs = std::filesystem;

// `name` (relative to the test folder) made a link to `device`.
std::function<void(const fs::path&)> device_in_place_of(const std::string& name, const std::string& device) {
  return [name, device](const fs::path& folder) {
    fs::remove(folder / name);
    fs::create_symlink(device, folder / name);
  };
}

// A GSF file that is a device with no end (/dev/zero) would be read into
// memory without bound; one that is empty (/dev/null) holds no grid.
TEST(TrackerTrials, GsfFileThatIsADeviceIsRefusedNamingIt) {
  struct row {
    const char* device;
    const char* message;
  };
  const std::vector<row> rows = {
      {"/dev/zero",
       "GSF file \\\"../model/example.gsf\\\": it is not a regular file, and it holds a NUL byte: it is not a text "
       "file."},
      {"/dev/null", "Unable to open GSF file. It does not exist or is empty."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.device);
    temp_folder folder;
    const tracker_run run = sim_test::run_tracker_variant(folder, tracker_example::framework, {},
                                                          device_in_place_of("model/example.gsf", r.device), "", 30);
    sim_test::expect_tracker_error(run, {r.message, "\"File\" : \"../model/example.gsf\""});
    EXPECT_LT(run.seconds, 10.0);
  }
}

// The FRAMEWORK example (one layer, flow along x only) with the dispersion
// option in both simulations and the vertical dispersivity `dtv`.
std::vector<tracker_edit> vertical_dispersivity(const std::string& dtv) {
  return {{"model/example.path", "CONSTANT 1\nCONSTANT 0\nCONSTANT 0\nCONSTANT 0",
           "CONSTANT 1\nCONSTANT 0\nCONSTANT 0\nCONSTANT " + dtv},
          {"example.json", "\"OPTIONS\": [\"dopri\"]", "\"OPTIONS\": [\"dopri\", \"dispersion\"]"},
          {"example.json", "\"NAME\": \"example_endpoints\",",
           "\"NAME\": \"example_endpoints\", \"OPTIONS\": [\"dispersion\"],"}};
}

// A huge vertical dispersivity in a single layer, closed above and below,
// mixes the particles across the layer's thickness many times in each step.
// The run must end in about the time of an ordinary one, keep every particle
// inside its layer, and leave the horizontal motion (which no vertical
// mixing changes here) as it is without vertical dispersion.
TEST(TrackerTrials, HugeVerticalDispersivityBetweenClosedFacesEndsInTime) {
  temp_folder plain_folder;
  const tracker_run plain =
      sim_test::run_tracker_variant(plain_folder, tracker_example::framework, vertical_dispersivity("0"));
  sim_test::expect_tracker_success(plain);
  const output_file_contents expected =
      read_output_file((plain_folder.path() / "out/example_endpoints_ENDPOINT.bin").string());
  ASSERT_EQ(expected.records.size(), 5u);

  for (const char* dtv : {"1e6", "1e30"}) {
    SCOPED_TRACE(dtv);
    temp_folder folder;
    const tracker_run run =
        sim_test::run_tracker_variant(folder, tracker_example::framework, vertical_dispersivity(dtv), {}, "", 60);
    sim_test::expect_tracker_success(run);
    EXPECT_LT(run.seconds, 20.0);
    const output_file_contents ends =
        read_output_file((folder.path() / "out/example_endpoints_ENDPOINT.bin").string());
    ASSERT_EQ(ends.records.size(), expected.records.size());
    for (std::size_t i = 0; i < ends.records.size(); ++i) {
      EXPECT_EQ(ends.text(i, "PTERM"), expected.text(i, "PTERM"));
      EXPECT_EQ(ends.integer(i, "PLAYER"), 1);
      EXPECT_NEAR(ends.real(i, "PTIME"), expected.real(i, "PTIME"), 1e-6 * expected.real(i, "PTIME"));
      EXPECT_NEAR(ends.real(i, "PX"), expected.real(i, "PX"), 1e-6);
      EXPECT_NEAR(ends.real(i, "PY"), expected.real(i, "PY"), 1e-6);
      const double z = ends.real(i, "PZLOC");
      EXPECT_TRUE(std::isfinite(z) && z >= 0.0 && z <= 1.0) << z;
    }
  }
}

// A stop of the simulator while it reads a QUARLEN-ZEB model for the tracker:
// its text most often names no file, so the log names the file whose line
// the stop named on the console.
TEST(TrackerTrials, SimulatorStopDuringTheLoadNamesItsFile) {
  struct row {
    const char* title;
    tracker_edit edit;
    std::string message;
    std::string file;
  };
  const std::vector<row> rows = {
      {"a package file that is no package file",
       {"simulator/example.lpf", "", "this is not a flow package\n"},
       "ERROR CONVERTING \\\"this\\\" TO AN INTEGER",
       "../simulator/example.lpf"},
      {"a package file cut short",
       {"simulator/example.chd", "", ""},
       "END OF FILE ON UNIT 19 (FILE ../simulator/example.chd) WHILE READING A LINE",
       "../simulator/example.chd"},
      // The fault is the name file's line that names a missing file.
      {"a package file that does not exist",
       {"simulator/example.nam", "../simulator/example.wel", "../simulator/missing.wel"},
       "*** ERROR OPENING FILE \\\"../simulator/missing.wel\\\"",
       "../simulator/example.nam"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    temp_folder folder;
    const tracker_run run = sim_test::run_tracker_variant(folder, tracker_example::simulator, {r.edit});
    sim_test::expect_tracker_error(run, {r.message, "\"File\" : \"" + r.file + "\""});
  }
}

// A drift file with no line end (a device that never ends) is refused at
// its first line, at once, rather than read into memory without bound.
TEST(TrackerTrials, DriftFileThatNeverEndsIsRefusedAtItsFirstLine) {
  temp_folder folder;
  const tracker_run run = sim_test::run_tracker_variant(
      folder, tracker_example::framework, {},
      vava_with_well(device_in_place_of("model/wells.csv", "/dev/zero")), "", 30);
  sim_test::expect_tracker_error(
      run, {"Error reading WELL drift file ../model/wells.csv. Line 1 is longer than 255 characters.",
            "\"File\" : \"../model/wells.csv\""});
  EXPECT_LT(run.seconds, 10.0);
}

// Lines of the longest length the drift reader holds (255 characters), with
// Windows line ends, are read: the bound refuses only what lies beyond it.
TEST(TrackerTrials, DriftFileLinesOfTheLongestLengthAreRead) {
  const std::string header = "X,Y,Q,EVENT,TERM,NAME";
  const std::string row = "25,25,1,E1,1,";
  const std::string longest_row = row + std::string(255 - row.size(), 'W');
  ASSERT_EQ(longest_row.size(), 255u);
  temp_folder folder;
  const tracker_run run = sim_test::run_tracker_variant(
      folder, tracker_example::framework, {}, vava_with_well([&](const fs::path& f) {
        std::ofstream(f / "model/wells.csv", std::ios::binary) << header << "\r\n" << longest_row << "\r\n";
      }));
  sim_test::expect_tracker_success(run);

  // One character more is refused, naming the line.
  temp_folder longer;
  const tracker_run refused = sim_test::run_tracker_variant(
      longer, tracker_example::framework, {}, vava_with_well([&](const fs::path& f) {
        std::ofstream(f / "model/wells.csv", std::ios::binary) << header << "\r\n" << longest_row << "W\r\n";
      }));
  sim_test::expect_tracker_error(
      refused, {"Error reading WELL drift file ../model/wells.csv. Line 2 is longer than 255 characters."});
}

}  // namespace
