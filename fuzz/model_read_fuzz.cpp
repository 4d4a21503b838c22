// The stand-alone simulator's whole input, read as its driver reads it: the
// input is a packed model folder (see model_folder.h) whose first file is
// the name file. The driver's input rows run (basic package, discretization
// or DISU, output control, multiplier and zone arrays, ghost nodes, BCF or
// LPF, HFB, the boundary packages, SMS with PCGU or XMD), then for the first
// stress periods (at most four) the period input rows (TIB, WEL, SGB, DRN,
// RIV, EVT, GHB, RCH, STR, CHD, LAK, ETS, DRT, QRT) and the output control of the
// first steps (at most four); nothing is solved. The standard package table
// ignores the ghost-node file, so the table here gives it a spare row under
// the type "GNCT" (as the ghost-node tests do); "GNC" stays ignored. A
// lake file is read through row 22 under its own type "LAK" or the tests'
// "LAKT", its header and period input included, and released by the lake
// release. A stream file named "SFR" is read by the driver's own rows (row
// 44: allocate-and-read, the per-period input, the release); one named
// "SFRT" (the spare row of the same table, as the stream input tests use)
// is read beside them: its allocate-and-read after the driver's input rows,
// its per-period input after each period's rows. A gage list ("GAGE") is
// read by the driver's rows too, its file headers written in period 1, and
// released with the rest. After a run without a
// stop the driver's release rows run; on every path the release of
// everything a model read can leave follows, as after a stop. The transport
// files (BCT, PCB) are read by the driver's own rows.
#include <algorithm>
#include <string_view>

#include "loader/model_loader.h"
#include "model_folder.h"
#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"
#include "simulator/driver/driver.h"
#include "simulator/flow/flow_barriers.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/streams/sfr_input.h"
#include "support/basic_input_run.h"

namespace {

constexpr int most_periods = 4;
constexpr int most_steps = 4;

bool holds(const sim::call_row& r) { return !r.condition || r.condition(); }

void run_rows(const sim::call_table& table) {
  for (const sim::call_row& r : table)
    if (holds(r)) r.call();
}

void run_named(const sim::call_table& table, std::string_view name) {
  for (const sim::call_row& r : table)
    if (r.name == name && holds(r)) r.call();
}

void read_model(sim::simulation_driver& driver, const std::string& name_file) {
  sim::open_unit(sim::DRIVER_NAME_FILE_UNIT, name_file, sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  run_rows(driver.allocate_read);
  int& stream_unit = sim::PACKAGE_UNITS(sim_test::STREAM_INPUT_ROW);
  const int list = sim::global_dimensions.LIST_UNIT;
  if (stream_unit > 0)
    sim::SFR_ALLOCATE_READ(stream_unit, sim::PACKAGE_UNITS(sim::BCF_ROW), sim::PACKAGE_UNITS(23),
                           sim::PACKAGE_UNITS(37), 0, 1, list);
  sim::driver_values& v = driver.values;
  const int periods = std::min(sim::global_dimensions.NPER, most_periods);
  for (v.STRESS_PERIOD_NUMBER = 1; v.STRESS_PERIOD_NUMBER <= periods; ++v.STRESS_PERIOD_NUMBER) {
    run_rows(driver.period_input);
    if (stream_unit > 0) sim::SFR_READ_PERIOD(stream_unit, 0, 0, v.STRESS_PERIOD_NUMBER, 1, list);
    const sim::model_array<int>& nstp = sim::time_discretization.NSTP;
    const int steps = nstp.in_range(v.STRESS_PERIOD_NUMBER) ? std::min(nstp(v.STRESS_PERIOD_NUMBER), most_steps) : 0;
    for (v.TIME_STEP_NUMBER = 1; v.TIME_STEP_NUMBER <= steps; ++v.TIME_STEP_NUMBER)
      run_named(driver.decide, "OC_READ_PERIOD");
  }
  run_rows(driver.release);
}

void read_with_driver(const std::string& name_file) {
  sim::simulation_driver driver;
  driver.replace("BAS_ALLOCATE_READ", [&driver] {
    int highest = sim::HIGHEST_NAME_FILE_UNIT;
    sim::BAS_ALLOCATE_READ(sim::DRIVER_NAME_FILE_UNIT, sim_test::driver_table_with_test_rows(), sim::VERSION_TEXT,
                           sim::DIS_ROW, sim::ZONE_ROW, sim::MULT_ROW, highest, sim::OC_ROW, driver.values.headings,
                           sim::PVAL_ROW, sim::PROGRAM_NAME_TEXT, sim::CLN_ROW, sim::SGB_ROW, sim::DPT_ROW,
                           sim_test::GHOST_NODE_ROW);
  });
  read_model(driver, name_file);
}

void release_all() {
  sim::HFB_DEALLOCATE();
  sim::LAK_DEALLOCATE(0);
  sim::SFR_DEALLOCATE();
  sim::GAGE_DEALLOCATE();
  sim::release_loaded_model();
  sim::close_all_units();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::read_model_folder(data, size, read_with_driver, release_all);
}
