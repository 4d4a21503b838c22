#pragma once

// Runs the simulator's basic input on a fixture model, as the loader and the
// driver do, and returns what a test compares: the stop text, the list file,
// the console and standard-error text and a dump of the shared model state.
//
//   auto run = run_basic_input(KVTXI_TEST_DATA_DIR "/simulator/core/layered",
//                              "model.nam", name_file_variant::loader);
//   EXPECT_FALSE(run.stopped);
//   EXPECT_NE(run.state.find("NJA = 32"), std::string::npos);
//
// The fixture folder is copied into a fresh temporary working directory (the
// list file's name is fixed, so two runs must not share a folder); the
// working directory, the console stream and the units are restored whatever
// happens.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "simulator/core/package_table.h"

namespace sim_test {

enum class name_file_variant {
  loader,  // name file on unit 141, LOADER_PACKAGE_TYPES
  driver   // name file on unit 99, PACKAGE_NAMES
};

struct basic_input_run {
  bool stopped = false;
  std::string stop_text;     // the simulator_stop's message, "" when none
  std::string list_file;     // "kvtxi_quarlen.lst" as left by the run ("" when absent)
  std::string console;       // what the run wrote on the console unit
  std::string error_output;  // what the run wrote on standard error
  std::string state;         // dump_model_state() right after the run
};

basic_input_run run_basic_input(const std::string& folder, const std::string& name_file,
                                name_file_variant variant);

// Writes `files` (name, content) into a fresh folder and runs it: for tests
// whose fixture is a few lines.
struct fixture_file {
  std::string name;
  std::string content;
};
basic_input_run run_basic_input_files(std::initializer_list<fixture_file> files,
                                      const std::string& name_file, name_file_variant variant);

// The basic input and then `after` (the input of further packages, such as
// the flow properties) in the same guarded run: a stop in either ends it.
// A package table of the caller's own for a run: the table and the row it
// gives the ghost-node file (the standard table and rows when `names` is
// null).
struct package_rows {
  const sim::package_name_table* names = nullptr;
  int gnc_row = 0;
};
// The driver's package table with a spare row given to the ghost-node file
// under the type "GNCT" (the standard tables ignore a "GNC" file), and one
// given to a streamflow-routing file under the type "SFRT" (the stream
// input tests read a stream file alone through it, beside the driver's own
// SFR rows).
inline constexpr int GHOST_NODE_ROW = 45;
inline constexpr int STREAM_INPUT_ROW = 48;
const sim::package_name_table& driver_table_with_ghost_row();

// The same table with row 22 given to the lake file under the type "LAKT"
// as well: the lake tests' name files use that type, so that they run the
// lake input alone through tables that also hold the ghost-node row. Row 15
// keeps the transport file's own type "BCT".
inline constexpr int LAKE_ROW = 22;
inline constexpr int TRANSPORT_ROW = 15;
const sim::package_name_table& driver_table_with_test_rows();

basic_input_run run_model_files(const std::vector<fixture_file>& files, const std::string& name_file,
                                name_file_variant variant, const std::function<void()>& after,
                                const package_rows& rows = {});

// The shared model state as "NAME = values" lines, one per scalar and array
// that is set (arrays allocated, in a fixed order), reals written so that
// they read back exactly; an array that refers to another's storage is
// written "NAME -> OTHER". Later records add their lines here.
std::string dump_model_state();

}  // namespace sim_test
