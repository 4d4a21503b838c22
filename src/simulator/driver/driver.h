#pragma once

// The stand-alone simulator's main program: it takes a name file, lets every
// package named there read its input, runs every stress period, time step and
// outer iteration, writes the budgets and output, and releases everything.
//
// The order of the packages' phases is kept as data: each phase is a table of
// rows (name, condition, call). The conditions read the shared model state
// (mostly PACKAGE_UNITS); the calls are the packages' routines. Tests replace
// the calls by recording stand-ins (`simulation_driver::replace`) and drive
// the control flow without any package.
//
// Exit status: 0 only after " Normal termination of simulation"; 1 after
// " Failure to converge", after any stop and when memory runs out.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/core/basic_input.h"
#include "simulator/utilities/elapsed_time.h"

namespace sim {

inline constexpr std::string_view NAME_FILE_PROMPT = " Enter the name of the NAME FILE: ";
inline constexpr std::string_view NAME_FILE_EXTENSION = ".nam";
inline constexpr std::string_view USING_NAME_FILE_TEXT = " Using NAME file: ";
inline constexpr std::string_view SMS_REQUIRED_TEXT =
    "Error.  Sparse Matrix Solver (SMS) Package is required.";
inline constexpr std::string_view FAILURE_TO_CONVERGE_TEXT = "Failure to converge";
inline constexpr std::string_view NORMAL_TERMINATION_TEXT = "Normal termination of simulation";
inline constexpr std::string_view MEMORY_EXHAUSTED_TEXT =
    "Memory exhausted: the simulator cannot continue";
inline constexpr std::string_view UNEXPECTED_FAILURE_TEXT =
    "The simulator cannot continue after an unexpected failure: ";
inline constexpr std::string_view SOLVING_TITLE = "SOLVING FOR HEAD";

// The five banner lines (the first and last empty).
std::vector<std::string> banner_lines();

// " Run start date and time (yyyy/mm/dd hh:mm:ss): 2024/03/05  9:07:04"
std::string run_start_line(const calendar_values& start);

// " Solving:  Stress period:     1    Time step:     1    Groundwater Flow Eqn."
std::string solving_line(int period, int step);

// The name of an existing name file: `argument` when it is not blank, else
// the first word of the console answers to the prompt (a blank answer asks
// again; end of input is a stop). When no file of that name exists the name
// with ".nam" is tried; when neither exists the console gets " Can't find
// name file X or X.nam" and the simulator stops.
void GET_NAME_FILE(std::string& name, const std::string& argument);

// Before the first stress period: every unit that a present package names for
// its cell-by-cell budget, and every unit that output control names for
// saved heads, drawdowns, concentrations or boundary arrays, and on which a
// file is open, is open for writing in the form its records take (binary, or
// text for a formatted save). Otherwise the run stops naming the package (or
// output control), what it saves and the unit: an input file, the list file,
// a text file for binary records. A unit with no file open stops the run only
// when something is written on it, with the same kind of message, naming
// where the unit was read (units.h, expect_output_unit).
void check_output_units();

// Values the main program owns.
struct driver_values {
  int STRESS_PERIOD_NUMBER = 0;
  int TIME_STEP_NUMBER = 0;
  int OUTER_ITERATION_NUMBER = 0;
  // Starts at 1: a run that solves no step (all transport or fast-forward)
  // has nothing that failed to converge.
  int OUTER_CONVERGENCE_FLAG = 1;
  int ATS_ACCEPT_FLAG = 0;
  int PERIOD_END_FLAG = 0;
  // Where the stream input lists its segments' solute tables: the list file,
  // set when the stream package is read (0, the console, would scatter the
  // input echo over two places).
  int STREAM_OUTPUT_UNIT = 0;
  int NSOL = 1;
  basic_headings headings;
  calendar_values start{};
};

// One row of a call table.
struct call_row {
  std::string name;
  std::function<bool()> condition;  // empty: always
  std::function<void()> call;
};
using call_table = std::vector<call_row>;

// How a run ended.
enum class run_end { normal, not_converged };

class simulation_driver {
 public:
  simulation_driver();
  simulation_driver(const simulation_driver&) = delete;
  simulation_driver& operator=(const simulation_driver&) = delete;

  driver_values values;

  // The phases, in the order they run.
  call_table allocate_read;  // once, after start-up
  call_table period_input;   // per stress period
  call_table step_start;     // FST_FASTFORWARD, BAS_ADVANCE, DPF_ADVANCE (single calls)
  call_table advance;        // package advance routines of a solved step
  call_table formulate;      // one outer iteration, ending with SMS_OUTER_ITERATION
  call_table decide;         // OC_READ_PERIOD, ATS_OUTPUT_STEP, ATS_CUT_STEP, DPF_RESTORE_STEP
  call_table budget;         // GNC_POST_SOLVE is its own single call, first
  call_table output;
  call_table transport;      // BCT_SOLVE_TRANSPORT, DDF_UPDATE_DENSITY, ATS_PREPARE_NEXT_STEP
  call_table finish;         // the section title of a step, FST_CHECK_TARGET, PRINT_ELAPSED_TIME
  call_table release;

  // Replaces the call of every row named `name` (in any table); false when
  // no row has that name.
  bool replace(std::string_view name, std::function<void()> call);
  // Gives every row named `name` back the call the driver builds.
  void restore(std::string_view name);
  // Replaces every call by one that appends the row's name to `log`.
  void record_all(std::vector<std::string>& log);
  // Every table, for tests that inspect the rows.
  std::vector<call_table*> tables();

  // After start-up (name file open on unit 99): input, stress periods and
  // the end of the run up to the closing console line (written here).
  run_end run_model();

 private:
  void run_table(const call_table& table);
  void call_named(const call_table& table, std::string_view name);
  // How a time step ends: passed by fast-forward (the step, or the rest of
  // the period), on to the transport phase, or the end of the run.
  enum class step_outcome { skip_step, skip_period, transport, end_run };
  bool run_periods();  // false when the run ended early
  step_outcome run_step();
  void outer_iterations();
  void budget_phase();
  void build_tables();
};

// Runs `body` and gives the process exit status: 0 for a normal end, 1 for
// a run that did not converge, a stop's status after a stop, 1 with a
// message on the console and standard error when memory runs out. Every
// unit is flushed and closed.
int run_exit_status(const std::function<run_end()>& body);

// Start-up (banner, name file, its opening on unit 99, the "Using" and run
// start lines), then the run. Returns the process exit status; every stop and
// memory exhaustion give 1, and every unit is flushed and closed.
int SIMULATOR_MAIN(int argc, const char* const* argv);

}  // namespace sim
