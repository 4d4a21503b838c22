#include "simulator/driver/driver.h"

#include <iostream>
#include <new>
#include <optional>
#include <utility>

#include "simulator/boundaries/head_dependent.h"
#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/boundaries/sgb_package.h"
#include "simulator/boundaries/chd_package.h"
#include "simulator/boundaries/wells.h"
#include "simulator/boundaries/drt_package.h"
#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/fhb_package.h"
#include "simulator/boundaries/qrt_package.h"
#include "simulator/cln/cln_budget.h"
#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_input.h"
#include "simulator/core/adaptive_stepping.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/bas_deallocate.h"
#include "simulator/core/fast_forward.h"
#include "simulator/core/ghost_nodes.h"
#include "simulator/core/transient_ibound.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"
#include "simulator/core/step_output.h"
#include "simulator/core/time_steps.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/flow_barriers.h"
#include "simulator/flow/formulate.h"
#include "simulator/flow/ghost_node_formulate.h"
#include "simulator/flow/wet_dry.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/processes/ddf_package.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/processes/sub_package.h"
#include "simulator/processes/tvm_package.h"
#include "simulator/solvers/sms.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/solvers/xmd.h"
#include "simulator/streams/sfr_input.h"
#include "simulator/streams/sfr_solution.h"
#include "simulator/transport/bct_input.h"
#include "simulator/transport/bct_solve.h"
#include "simulator/transport/pcb_package.h"
#include "simulator/streams/gage_streams.h"
#include "simulator/streams/str_state.h"
#include "simulator/cln/cln_network.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/streams/sfr_state.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// Package rows of PACKAGE_UNITS the main program tests.
enum package_row : int {
  ROW_BCF = 1, ROW_WEL = 2, ROW_DRN = 3, ROW_RIV = 4, ROW_EVT = 5, ROW_EVS = 6, ROW_GHB = 7,
  ROW_RCH = 8, ROW_RTS = 9, ROW_TIB = 10, ROW_DPF = 11, ROW_OC = 12, ROW_SMS = 13, ROW_PCB = 14,
  ROW_BCT = 15, ROW_FHB = 16, ROW_STR = 18, ROW_CHD = 20, ROW_HFB = 21, ROW_LAK = 22,
  ROW_LPF = 23, ROW_SGB = 27, ROW_CLN = 29, ROW_DPT = 30, ROW_DDF = 37, ROW_ETS = 39,
  ROW_DRT = 40, ROW_QRT = 41, ROW_SFR = 44, ROW_GAGE = 46, ROW_SUB = 54,
  ROW_TVM = 64, ROW_MNW1 = 50
};

int& unit(int row) { return PACKAGE_UNITS(row); }
// UZF (row 55) is one of the name-file types opened with a warning and never
// read: the lake and gage routines get no unit for it, or a name file's UZF
// line would switch the lake gages to their unsaturated-zone forms, filled
// with zeros.
constexpr int UZF_NOT_READ = 0;
std::function<bool()> present(int row) {
  return [row] { return PACKAGE_UNITS(row) > 0; };
}
std::function<bool()> ghost_nodes() {
  return [] { return global_options.GNC_UNIT != 0; };
}
// Lake cells are marked around an areal package that puts its flux on the
// highest active cell (option 3), so that the flux reaches the lake rather
// than the cell beneath it.
std::function<bool()> lake_marking(const int& option) {
  return [&option] { return PACKAGE_UNITS(ROW_LAK) > 0 && option == 3; };
}
call_row mark_lake_cells(const int& option) {
  return {"LAK_MARK_LAKE_CELLS(0)", lake_marking(option), [] { LAK_MARK_LAKE_CELLS(0); }};
}
call_row clear_lake_cells(const int& option) {
  return {"LAK_MARK_LAKE_CELLS(1)", lake_marking(option), [] { LAK_MARK_LAKE_CELLS(1); }};
}
std::function<bool()> adaptive_stepping() {
  return [] { return ats_controls.ATS_FLAG > 0; };
}

bool holds(const call_row& row) { return !row.condition || row.condition(); }

// A failure that is not one of the simulator's own stops, met while a time
// step runs: a stop of the run, said while the phase's scope still tells
// where the run stood.
[[noreturn]] void stop_run_failure(const std::string& text) {
  const run_failure_scope failure;
  STOP_WITH_MESSAGE(text);
}

// Runs one phase of a time step (its solution, budget, output or transport
// solution) in a run-phase scope: a stop in it that no value read caused
// says so, names the phase, the step and the period, and not the line read
// last, which has nothing to do with it.
template <class F>
void in_run_phase(const char* phase, const driver_values& v, F&& body) {
  const run_phase_scope scope(phase, v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER);
  try {
    std::forward<F>(body)();
  } catch (const simulator_stop&) {
    throw;
  } catch (const std::bad_alloc&) {
    stop_run_failure(std::string(MEMORY_EXHAUSTED_TEXT));
  } catch (const std::exception& failure) {
    stop_run_failure(std::string(UNEXPECTED_FAILURE_TEXT) + failure.what());
  }
}

const call_row* find_row(const call_table& table, std::string_view name) {
  for (const call_row& r : table)
    if (r.name == name) return &r;
  return nullptr;
}

int list_file_unit() { return global_dimensions.LIST_UNIT; }

// ---- output units ------------------------------------------------------------

// A unit on which the run will write its results, and who named it.
struct output_unit {
  std::string who;   // "WEL", "OUTPUT CONTROL"
  std::string what;  // "ITS CELL-BY-CELL BUDGET", "HEADS"
  int unit = 0;
  bool binary = true;
  read_position origin;  // where the unit was read: the line, or the package's file
  // Text saves: output control's format for them, where it was read, and
  // whether the values saved are integers (a boundary array) or reals.
  const std::string* format = nullptr;
  const read_position* format_origin = nullptr;
  bool integer_values = false;
};

// A package's own file, where its budget unit was read.
read_position file_of_row(int row) {
  const int unit = PACKAGE_UNITS(row);
  return {unit_file_name(unit), unit, 0};
}

// "WEL SAVES ITS CELL-BY-CELL BUDGET ON UNIT 50, BUT <why>".
std::string output_unit_message(const output_unit& u, const std::string& why) {
  return u.who + " SAVES " + u.what + " ON UNIT " + std::to_string(u.unit) + ", BUT " + why;
}

// Why nothing can be written on `u` while no file is open on it.
std::string no_file_reason(const output_unit& u) {
  const std::string missing = missing_file_name(u.unit);
  return "NO FILE IS OPEN ON UNIT " + std::to_string(u.unit) +
         (missing.empty() ? std::string() : " (ITS FILE \"" + missing + "\" WAS NOT OPENED)") +
         "; NAME ONE FOR IT IN THE NAME FILE (" + (u.binary ? "DATA(BINARY) " : "DATA ") +
         std::to_string(u.unit) + " file) OR SET THE UNIT TO 0";
}

// Why the file open on `u` cannot take the run's output, or "" when it can.
std::string output_unit_refusal(const output_unit& u) {
  if (u.unit == global_dimensions.LIST_UNIT) return "UNIT " + std::to_string(u.unit) + " IS THE LIST FILE";
  if (unit_file_action(u.unit) == unit_action::read)
    return describe_unit(u.unit) + " IS AN INPUT FILE, OPEN FOR READING ONLY; NO RUN CHANGES AN INPUT FILE";
  const bool binary = unit_file_form(u.unit) == unit_form::binary;
  if (binary != u.binary)
    return describe_unit(u.unit) + " IS OPEN AS A " + (binary ? "BINARY" : "TEXT") + " FILE, BUT THESE RECORDS ARE " +
           (u.binary ? "BINARY (NAME IT DATA(BINARY) IN THE NAME FILE)" : "TEXT (NAME IT DATA IN THE NAME FILE)");
  return {};
}

// The units every present package and output control name for their
// results, as read; a unit of 0 or less saves nothing there.
std::vector<output_unit> named_output_units() {
  std::vector<output_unit> units;
  const auto budget = [&](int row, std::string_view package, int unit) {
    if (PACKAGE_UNITS(row) > 0 && unit > 0)
      units.push_back({std::string(package), "ITS CELL-BY-CELL BUDGET", unit, true, file_of_row(row)});
  };
  const bcf_flow_properties_record& f = bcf_flow_properties;
  if (PACKAGE_UNITS(ROW_BCF) > 0 && f.BCF_CBC_UNIT > 0)
    units.push_back({PACKAGE_UNITS(ROW_LPF) > 0 && PACKAGE_UNITS(ROW_LPF) == PACKAGE_UNITS(ROW_BCF) ? "LPF" : "BCF",
                     "ITS CELL-BY-CELL BUDGET", f.BCF_CBC_UNIT, true, file_of_row(ROW_BCF)});
  budget(ROW_WEL, "WEL", IWELCB());
  budget(ROW_DRN, "DRN", DRN_BUDGET_UNIT());
  budget(ROW_RIV, "RIV", RIV_BUDGET_UNIT());
  budget(ROW_EVT, "EVT", evt_state.EVT_BUDGET_UNIT);
  budget(ROW_GHB, "GHB", GHB_BUDGET_UNIT());
  budget(ROW_RCH, "RCH", rch_state.RCH_BUDGET_UNIT);
  budget(ROW_FHB, "FHB", fhb.FHB_BUDGET_UNIT);
  budget(ROW_STR, "STR", str_state.STR_BUDGET_UNITS[0]);
  budget(ROW_STR, "STR", str_state.STR_BUDGET_UNITS[1]);
  budget(ROW_SGB, "SGB", ISGBCB());
  budget(ROW_SFR, "SFR", sfr_state.SFR_BUDGET_UNIT);
  budget(ROW_LAK, "LAK", lak_state.LAK_BUDGET_UNIT);
  budget(ROW_ETS, "ETS", ets_state.ETS_BUDGET_UNIT);
  budget(ROW_DRT, "DRT", DRT_BUDGET_UNIT());
  budget(ROW_QRT, "QRT", QRT_BUDGET_UNIT());
  budget(ROW_SUB, "SUB", sub_state.SUB_CBC_UNIT);
  budget(ROW_DPF, "DPF", dpf_immobile_state.IDPNCB);
  budget(ROW_BCT, "BCT", bct_transport.IBCTCB);
  budget(ROW_PCB, "PCB", pcb_state.IPCBCB);
  budget(ROW_DPT, "DPT", dpt_immobile_transport.IDPTCB);
  budget(ROW_CLN, "CLN", cln_network.ICLNCB);
  const output_control_record& oc = output_control;
  const auto saved = [&](std::string_view who, std::string_view what, int unit, const std::string& format,
                         const read_position& origin, const read_position& format_origin,
                         bool integer_values = false) {
    if (unit > 0)
      // A boundary array is saved as text whatever its format says.
      units.push_back({std::string(who), std::string(what), unit,
                       !integer_values && format.find_first_not_of(' ') == std::string::npos, origin, &format,
                       &format_origin, integer_values});
  };
  saved("OUTPUT CONTROL", "HEADS", oc.IHEDUN, oc.HEAD_SAVE_FORMAT, oc.IHEDUN_ORIGIN, oc.HEAD_SAVE_FORMAT_ORIGIN);
  saved("OUTPUT CONTROL", "DRAWDOWNS", oc.IDDNUN, oc.DRAWDOWN_SAVE_FORMAT, oc.IDDNUN_ORIGIN,
        oc.DRAWDOWN_SAVE_FORMAT_ORIGIN);
  saved("OUTPUT CONTROL", "THE BOUNDARY ARRAY", oc.IBOUUN, oc.IBOUND_SAVE_FORMAT, oc.IBOUUN_ORIGIN,
        oc.IBOUND_SAVE_FORMAT_ORIGIN, true);
  if (global_options.TRANSPORT_FLAG != 0)
    saved("OUTPUT CONTROL", "CONCENTRATIONS", oc.CONC_SAVE_UNIT, oc.CONC_SAVE_FORMAT, oc.CONC_SAVE_UNIT_ORIGIN,
          oc.CONC_SAVE_FORMAT_ORIGIN);
  if (PACKAGE_UNITS(ROW_DPF) > 0) {
    const read_position immobile = file_of_row(ROW_DPF);
    saved("DPF", "IMMOBILE HEADS", dpf_immobile_state.IDPNHD, oc.HEAD_SAVE_FORMAT, immobile,
          oc.HEAD_SAVE_FORMAT_ORIGIN);
    saved("DPF", "IMMOBILE DRAWDOWNS", dpf_immobile_state.IDPNDD, oc.DRAWDOWN_SAVE_FORMAT, immobile,
          oc.DRAWDOWN_SAVE_FORMAT_ORIGIN);
  }
  if (PACKAGE_UNITS(ROW_DPT) > 0)
    saved("DPT", "IMMOBILE CONCENTRATIONS", dpt_immobile_transport.IDPTCON, oc.CONC_SAVE_FORMAT,
          file_of_row(ROW_DPT), oc.CONC_SAVE_FORMAT_ORIGIN);
  if (PACKAGE_UNITS(ROW_CLN) > 0) {
    // Negative network units took output control's (set when it was read).
    const cln_network_record& cln = cln_network;
    const read_position network = file_of_row(ROW_CLN);
    saved("CLN", "NETWORK HEADS", cln.ICLNHD, oc.HEAD_SAVE_FORMAT, network, oc.HEAD_SAVE_FORMAT_ORIGIN);
    saved("CLN", "NETWORK DRAWDOWNS", cln.ICLNDD, oc.DRAWDOWN_SAVE_FORMAT, network, oc.DRAWDOWN_SAVE_FORMAT_ORIGIN);
    saved("CLN", "THE NETWORK'S BOUNDARY ARRAY", cln.ICLNIB, oc.IBOUND_SAVE_FORMAT, network,
          oc.IBOUND_SAVE_FORMAT_ORIGIN, true);
  }
  return units;
}

}  // namespace

// A text save's format must be able to write the values saved with it (a
// format that does not parse, or that edits reals with I or A): a fault of
// the output control's FORMAT line, named there before the first step rather
// than found by the first save as a failure of the run.
void check_save_format(const output_unit& u) {
  if (u.binary || u.format == nullptr) return;
  const stop_origin_scope origin(u.format_origin);
  const format_item sample = u.integer_values ? format_item(1) : format_item(1.0f);
  (void)format_records(cached_format(trimmed(*u.format)), std::span<const format_item>(&sample, 1));
}

// A unit a package or output control names for its results and on which a
// file is open must take them, before the first step is solved: open for
// writing, in the form its records take, and not the list file; a unit
// opened on an input file would otherwise be written into. A unit with no
// file open is no fault until something is written on it (a run may never
// save what a package names): the record layer keeps who named it, so that
// the first write stops naming the package, the unit and where it was read.
void check_output_units() {
  forget_expected_output_units();
  for (const output_unit& u : named_output_units()) {
    if (!unit_is_open(u.unit)) {
      expect_output_unit(u.unit, output_unit_message(u, no_file_reason(u)), u.origin);
      continue;
    }
    const std::string why = output_unit_refusal(u);
    if (why.empty()) {
      check_save_format(u);
      continue;
    }
    const std::string message = output_unit_message(u, why);
    const int list = list_file_unit();
    if (list > 0 && unit_is_open(list)) write_record(list, " " + message);
    // Named where the unit was read, not at the line the input ended on.
    STOP_WITH_MESSAGE_AT(message, &u.origin);
  }
}

// ---- start-up -------------------------------------------------------------

std::vector<std::string> banner_lines() {
  return {std::string(),
          std::string(34, ' ') + std::string(PROGRAM_NAME_TEXT),
          std::string(4, ' ') + "QUARLEN-ZEB" + " GROUNDWATER FLOW AND TRANSPORT MODEL",
          std::string(29, ' ') + "Version " + std::string(VERSION_TEXT),
          std::string()};
}

std::string run_start_line(const calendar_values& v) {
  return format_records(
      "(1X,'Run start date and time (yyyy/mm/dd hh:mm:ss): ',I4,'/',I2.2,'/',I2.2,1X,I2,':',"
      "I2.2,':',I2.2)",
      {v[0], v[1], v[2], v[4], v[5], v[6]})
      .front();
}

std::string solving_line(int period, int step) {
  return format_records("(1X,'Solving:  Stress period: ',I5,4X,'Time step: ',I5,4X,"
                        "'Groundwater Flow Eqn.')",
                        {period, step})
      .front();
}

void GET_NAME_FILE(std::string& name, const std::string& argument) {
  name.clear();
  if (argument.find_first_not_of(' ') != std::string::npos) {
    // A name given on the command line is used whole, blanks included.
    name = argument;
  } else {
    while (name.empty()) {
      write_list(CONSOLE_UNIT, {NAME_FILE_PROMPT.substr(1)});
      std::string line;
      if (!read_record(CONSOLE_UNIT, line))
        STOP_WITH_MESSAGE("No name file given: end of input at the prompt");
      int column = 1, first = 0, last = 0, ival = 0;
      float rval = 0.0f;
      PARSE_NEXT_WORD(line, column, first, last, 0, ival, rval, -1, CONSOLE_UNIT);
      if (last >= first && first >= 1) name = word_text(line, first, last);
      const std::size_t end = name.find_last_not_of(' ');
      name = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    }
  }
  if (file_exists(name)) return;
  const std::string with_extension = name + std::string(NAME_FILE_EXTENSION);
  if (file_exists(with_extension)) {
    name = with_extension;
    return;
  }
  write_formatted(CONSOLE_UNIT, "(1X,'Can''t find name file ',A,' or ',A)",
                  {std::string_view(name), std::string_view(with_extension)});
  STOP_WITH_MESSAGE(" ");
}

// ---- the tables -------------------------------------------------------------

simulation_driver::simulation_driver() { build_tables(); }

void simulation_driver::build_tables() {
  driver_values& v = values;
  const auto always = std::function<bool()>();

  allocate_read = {
      {"BAS_ALLOCATE_READ", always,
       [&v] {
         // The discretization input reads a network file through the core's
         // network hooks.
         install_cln_package();
         BAS_ALLOCATE_READ_STANDARD(DRIVER_NAME_FILE_UNIT, PACKAGE_NAMES, v.headings);
       }},
      // The name-file reader opens an MNW1 file (the tracker's loader reads its
      // header for the budget-file name), but no routine of this program
      // reads it: say so rather than run without the wells unannounced.
      {"MNW1 not read", present(ROW_MNW1),
       [] {
         const int mnw1 = unit(ROW_MNW1);
         const std::string warning = " WARNING: THIS PROGRAM DOES NOT SIMULATE THE MNW1 PACKAGE (UNIT " +
                                     std::to_string(mnw1) + ", FILE " + unit_file_name(mnw1) +
                                     "); ITS WELLS ARE LEFT OUT";
         if (list_file_unit() > 0) write_record(list_file_unit(), warning);
         write_record(CONSOLE_UNIT, warning);
       }},
      {"TVM_ALLOCATE", present(ROW_TVM), [] { TVM_ALLOCATE(); }},
      {"BCF_ALLOCATE_READ", [] { return unit(ROW_BCF) > 0 || unit(ROW_LPF) > 0; },
       [] { BCF_ALLOCATE_READ(unit(ROW_BCF), unit(ROW_LAK), unit(ROW_LPF), unit(ROW_TVM)); }},
      {"DPF_ALLOCATE_READ", present(ROW_DPF), [] { DPF_ALLOCATE_READ(unit(ROW_DPF)); }},
      {"CLN_ALLOCATE_READ", present(ROW_CLN), [] { CLN_ALLOCATE_READ(); }},
      {"BCT_ALLOCATE_READ", present(ROW_BCT), [] { BCT_ALLOCATE_READ(unit(ROW_BCT)); }},
      {"PCB_ALLOCATE_READ", present(ROW_PCB), [] { PCB_ALLOCATE_READ(unit(ROW_PCB)); }},
      {"DPT_ALLOCATE_READ", present(ROW_DPT), [] { DPT_ALLOCATE_READ(unit(ROW_DPT)); }},
      {"DDF_ALLOCATE_READ", present(ROW_DDF), [] { DDF_ALLOCATE_READ(unit(ROW_DDF)); }},
      {"WEL_ALLOCATE_READ", present(ROW_WEL), [] { WEL_ALLOCATE_READ(unit(ROW_WEL)); }},
      {"SGB_ALLOCATE_READ", present(ROW_SGB), [] { SGB_ALLOCATE_READ(unit(ROW_SGB)); }},
      {"DRN_ALLOCATE_READ", present(ROW_DRN), [] { DRN_ALLOCATE_READ(unit(ROW_DRN)); }},
      {"RIV_ALLOCATE_READ", present(ROW_RIV), [] { RIV_ALLOCATE_READ(unit(ROW_RIV)); }},
      {"EVT_ALLOCATE_READ", present(ROW_EVT),
       [] { EVT_ALLOCATE_READ(unit(ROW_EVT), unit(ROW_BCT)); }},
      {"GHB_ALLOCATE_READ", present(ROW_GHB), [] { GHB_ALLOCATE_READ(unit(ROW_GHB)); }},
      {"RCH_ALLOCATE_READ", present(ROW_RCH),
       [] { RCH_ALLOCATE_READ(unit(ROW_RCH), unit(ROW_BCT)); }},
      {"FHB_ALLOCATE_READ", present(ROW_FHB),
       [] { FHB_ALLOCATE_READ(unit(ROW_FHB), unit(ROW_FHB)); }},
      {"STR_ALLOCATE_READ", present(ROW_STR), [] { STR_ALLOCATE_READ(unit(ROW_STR)); }},
      {"CHD_ALLOCATE_READ", present(ROW_CHD), [] { CHD_ALLOCATE_READ(unit(ROW_CHD)); }},
      {"GWF2HFB7U1AR", present(ROW_HFB), [] { GWF2HFB7U1AR(unit(ROW_HFB)); }},
      {"SFR_ALLOCATE_READ", present(ROW_SFR),
       [&v] {
         v.STREAM_OUTPUT_UNIT = global_dimensions.LIST_UNIT;
         SFR_ALLOCATE_READ(unit(ROW_SFR), unit(ROW_BCF), unit(ROW_LPF), unit(ROW_DDF), unit(ROW_BCT), v.NSOL,
                           v.STREAM_OUTPUT_UNIT);
       }},
      {"GWF2LAK7U1AR", [] { return unit(ROW_LAK) > 0 || unit(ROW_SFR) > 0; },
       [&v] { GWF2LAK7U1AR(unit(ROW_LAK), unit(ROW_SFR), unit(ROW_BCT), UZF_NOT_READ, v.NSOL); }},
      {"GAGE_ALLOCATE_READ", present(ROW_GAGE),
       [] { GAGE_ALLOCATE_READ(unit(ROW_GAGE), unit(ROW_SFR), unit(ROW_LAK)); }},
      {"GWF2ETS8U1AR", present(ROW_ETS), [] { GWF2ETS8U1AR(unit(ROW_ETS), unit(ROW_BCT)); }},
      {"DRT_ALLOCATE_READ", present(ROW_DRT), [] { DRT_ALLOCATE_READ(unit(ROW_DRT)); }},
      {"QRT_ALLOCATE_READ", present(ROW_QRT), [] { QRT_ALLOCATE_READ(unit(ROW_QRT)); }},
      {"SUB_ALLOCATE_READ", present(ROW_SUB), [] { SUB_ALLOCATE_READ(unit(ROW_SUB)); }},
      {"TVM_ALLOCATE_READ", present(ROW_TVM),
       [] { TVM_ALLOCATE_READ(unit(ROW_TVM), unit(ROW_LPF), unit(ROW_SFR), unit(ROW_DPF)); }},
      // Without a solver the run cannot go on: the check is the row's call.
      {"SMS_ALLOCATE_READ", always,
       [] {
         if (unit(ROW_SMS) <= 0) {
           const stop_trailer_scope named(name_file_trailer(name_file_read_last()));
           STOP_WITH_MESSAGE(std::string(SMS_REQUIRED_TEXT));
         }
         SMS_ALLOCATE_READ(unit(ROW_SMS));
       }},
      // Only the input routines read the grid's own row starts.
      {"release GRID_IA",
       [] {
         const global_options_record& o = global_options;
         return o.CLN_UNIT != 0 || o.SGB_UNIT != 0 || o.DPT_UNIT != 0 || o.GNC_UNIT != 0;
       },
       [] { global_connectivity.GRID_IA.release(); }},
  };

  period_input = {
      {"FST_CHECK_TARGET", always, [&v] { FST_CHECK_TARGET(v.STRESS_PERIOD_NUMBER); }},
      {"TIB_READ_PERIOD", present(ROW_TIB),
       [&v] { TIB_READ_PERIOD(unit(ROW_TIB), v.STRESS_PERIOD_NUMBER); }},
      {"OC_READ_PERIOD", adaptive_stepping(),
       [&v] {
         OC_READ_PERIOD(1, v.STRESS_PERIOD_NUMBER, v.OUTER_CONVERGENCE_FLAG, unit(ROW_OC));
         ats_save_output_flags();
       }},
      {"BAS_START_PERIOD", always, [&v] { BAS_START_PERIOD(v.STRESS_PERIOD_NUMBER); }},
      {"SUB_SET_PRECONSOLIDATION_HEAD", present(ROW_SUB),
       [&v] { SUB_SET_PRECONSOLIDATION_HEAD(v.STRESS_PERIOD_NUMBER); }},
      {"TVM_READ_PERIOD", present(ROW_TVM),
       [&v] {
         TVM_READ_PERIOD(unit(ROW_TVM), unit(ROW_CLN), unit(ROW_SFR), unit(ROW_DPF),
                         v.STRESS_PERIOD_NUMBER);
       }},
      {"WEL_READ_PERIOD", present(ROW_WEL), [] { WEL_READ_PERIOD(unit(ROW_WEL)); }},
      {"SGB_READ_PERIOD", present(ROW_SGB), [] { SGB_READ_PERIOD(unit(ROW_SGB)); }},
      {"DRN_READ_PERIOD", present(ROW_DRN), [] { DRN_READ_PERIOD(unit(ROW_DRN)); }},
      {"RIV_READ_PERIOD", present(ROW_RIV), [] { RIV_READ_PERIOD(unit(ROW_RIV)); }},
      {"GWF2EVT8U1RPSS", present(ROW_EVT),
       [&v] { GWF2EVT8U1RPSS(unit(ROW_EVT), unit(ROW_EVS), v.STRESS_PERIOD_NUMBER); }},
      {"GHB_READ_PERIOD", present(ROW_GHB), [] { GHB_READ_PERIOD(unit(ROW_GHB)); }},
      {"GWF2RCH8U1RPLL", present(ROW_RCH),
       [&v] { GWF2RCH8U1RPLL(unit(ROW_RCH), unit(ROW_RTS), v.STRESS_PERIOD_NUMBER); }},
      {"STR_READ_PERIOD", present(ROW_STR), [] { STR_READ_PERIOD(unit(ROW_STR)); }},
      {"CHD_READ_PERIOD", present(ROW_CHD), [] { CHD_READ_PERIOD(unit(ROW_CHD)); }},
      {"SFR_READ_PERIOD", present(ROW_SFR),
       [&v] {
         SFR_READ_PERIOD(unit(ROW_SFR), unit(ROW_BCT), unit(ROW_LAK), v.STRESS_PERIOD_NUMBER, v.NSOL,
                         v.STREAM_OUTPUT_UNIT);
       }},
      {"LAK_READ_PERIOD", present(ROW_LAK),
       [&v] {
         LAK_READ_PERIOD(unit(ROW_LAK), unit(ROW_BCF), unit(ROW_BCT), unit(ROW_LPF), unit(ROW_DDF),
                         unit(ROW_SFR), UZF_NOT_READ, v.STRESS_PERIOD_NUMBER, v.NSOL,
                         v.STREAM_OUTPUT_UNIT);
       }},
      {"GAGE_WRITE_HEADERS", [&v] { return unit(ROW_GAGE) > 0 && v.STRESS_PERIOD_NUMBER == 1; },
       [&v] { GAGE_WRITE_HEADERS(unit(ROW_BCT), unit(ROW_LAK), UZF_NOT_READ, v.NSOL); }},
      {"GWF2ETS7RPSS", present(ROW_ETS), [&v] { GWF2ETS7RPSS(unit(ROW_ETS), v.STRESS_PERIOD_NUMBER); }},
      {"DRT_READ_PERIOD", present(ROW_DRT), [] { DRT_READ_PERIOD(unit(ROW_DRT)); }},
      {"QRT_READ_PERIOD", present(ROW_QRT), [] { QRT_READ_PERIOD(unit(ROW_QRT)); }},
      {"PCB_READ_PERIOD", present(ROW_PCB), [] { PCB_READ_PERIOD(unit(ROW_PCB)); }},
      {"TIB_STOP_ON_VALUES_TURNED_ON", present(ROW_TIB),
       [&v] { TIB_STOP_ON_VALUES_TURNED_ON(v.STRESS_PERIOD_NUMBER); }},
  };

  step_start = {
      {"FST_FASTFORWARD", always,
       [&v] { FST_FASTFORWARD(v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER); }},
      {"BAS_ADVANCE", always,
       [&v] { BAS_ADVANCE(v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER); }},
      {"DPF_ADVANCE", present(ROW_DPF), [] { DPF_ADVANCE(); }},
  };

  advance = {
      {"TVM_ADVANCE", present(ROW_TVM),
       [&v] {
         TVM_ADVANCE(unit(ROW_TVM), unit(ROW_CLN), unit(ROW_SFR), unit(ROW_DPF),
                     v.STRESS_PERIOD_NUMBER);
       }},
      {"GWF2CHD7AD", present(ROW_CHD), [&v] { GWF2CHD7AD(v.STRESS_PERIOD_NUMBER); }},
      {"BCF_ADVANCE", present(ROW_BCF), [&v] { BCF_ADVANCE(v.STRESS_PERIOD_NUMBER); }},
      {"FHB_ADVANCE", present(ROW_FHB), [] { FHB_ADVANCE(); }},
      {"LAK_ADVANCE", present(ROW_LAK),
       [&v] { LAK_ADVANCE(v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER, unit(ROW_BCT)); }},
      // The step's specified inflows (tabular files, lake-fed segments) are
      // set once, before the first formulate of the step.
      {"SFR_LAKE_OUTFLOW", present(ROW_SFR), [] { SFR_LAKE_OUTFLOW(unit(ROW_LAK)); }},
  };

  formulate = {
      {"BAS_FORMULATE", always, [] { BAS_FORMULATE(); }},
      {"BCF_FORMULATE", present(ROW_BCF),
       [&v] {
         BCF_FORMULATE(v.OUTER_ITERATION_NUMBER, v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER);
       }},
      {"CLN_FORMULATE", present(ROW_CLN), [&v] { CLN_FORMULATE(v.STRESS_PERIOD_NUMBER); }},
      {"DPF_FORMULATE", present(ROW_DPF), [&v] { DPF_FORMULATE(v.STRESS_PERIOD_NUMBER); }},
      // The buoyancy must see the conductances with the barriers, as the
      // budget does (it divides the saved, barred ones by the weight).
      {"HFB_FORMULATE", [] { return unit(ROW_HFB) > 0 && unit(ROW_DDF) > 0; }, [] { HFB_FORMULATE(); }},
      {"DDF_FORMULATE", present(ROW_DDF),
       [&v] { DDF_FORMULATE(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"GNC_FORMULATE", ghost_nodes(), [] { GNC_FORMULATE(); }},
      {"TVM_FORMULATE", present(ROW_TVM), [] { TVM_FORMULATE(); }},
      {"HFB_FORMULATE", [] { return unit(ROW_HFB) > 0 && unit(ROW_DDF) <= 0; }, [] { HFB_FORMULATE(); }},
      {"WEL_FORMULATE", present(ROW_WEL), [] { WEL_FORMULATE(); }},
      {"SGB_FORMULATE", present(ROW_SGB), [] { SGB_FORMULATE(); }},
      {"DRN_FORMULATE", present(ROW_DRN), [] { DRN_FORMULATE(); }},
      {"RIV_FORMULATE", present(ROW_RIV), [] { RIV_FORMULATE(); }},
      mark_lake_cells(evt_state.NEVTOP),
      {"EVT_FORMULATE", present(ROW_EVT), [] { EVT_FORMULATE(); }},
      clear_lake_cells(evt_state.NEVTOP),
      {"GHB_FORMULATE", present(ROW_GHB), [] { GHB_FORMULATE(); }},
      mark_lake_cells(rch_state.NRCHOP),
      {"RCH_FORMULATE", present(ROW_RCH), [] { RCH_FORMULATE(); }},
      clear_lake_cells(rch_state.NRCHOP),
      {"FHB_FORMULATE", present(ROW_FHB), [] { FHB_FORMULATE(); }},
      {"STR_FORMULATE", present(ROW_STR), [] { STR_FORMULATE(); }},
      mark_lake_cells(ets_state.ETS_LAYER_OPTION),
      {"ETS_FORMULATE", present(ROW_ETS), [] { ETS_FORMULATE(); }},
      clear_lake_cells(ets_state.ETS_LAYER_OPTION),
      {"DRT_FORMULATE", present(ROW_DRT), [] { DRT_FORMULATE(); }},
      {"QRT_FORMULATE", present(ROW_QRT), [] { QRT_FORMULATE(); }},
      {"SFR_FORMULATE", present(ROW_SFR),
       [&v] {
         SFR_FORMULATE(v.OUTER_ITERATION_NUMBER, v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER, unit(ROW_LAK));
       }},
      {"LAK_FORMULATE", present(ROW_LAK),
       [&v] {
         LAK_FORMULATE(v.OUTER_ITERATION_NUMBER, v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER, unit(ROW_SFR),
                       UZF_NOT_READ);
       }},
      {"SUB_FORMULATE", present(ROW_SUB), [&v] { SUB_FORMULATE(v.STRESS_PERIOD_NUMBER); }},
      {"SMS_OUTER_ITERATION", always,
       [&v] {
         SMS_OUTER_ITERATION(list_file_unit(), v.OUTER_ITERATION_NUMBER, v.OUTER_CONVERGENCE_FLAG,
                             v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER);
       }},
  };

  decide = {
      {"OC_READ_PERIOD", always,
       [&v] {
         OC_READ_PERIOD(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, v.OUTER_CONVERGENCE_FLAG,
                        unit(ROW_OC));
       }},
      {"ATS_OUTPUT_STEP", adaptive_stepping(),
       [&v] {
         ATS_OUTPUT_STEP(v.OUTER_ITERATION_NUMBER, v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER,
                         v.OUTER_CONVERGENCE_FLAG, v.ATS_ACCEPT_FLAG);
       }},
      {"ATS_CUT_STEP", adaptive_stepping(),
       [&v] {
         ATS_CUT_STEP(v.OUTER_ITERATION_NUMBER, v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER,
                      v.OUTER_CONVERGENCE_FLAG, unit(ROW_OC), v.ATS_ACCEPT_FLAG, unit(ROW_EVT),
                      unit(ROW_RCH));
       }},
      {"DPF_RESTORE_STEP", present(ROW_DPF), [] { DPF_RESTORE_STEP(); }},
      // The repeated step must start from the capacities of the failed one.
      {"TVM_RESTORE_STEP", present(ROW_TVM), [] { TVM_RESTORE_STEP(); }},
  };

  budget = {
      {"GNC_POST_SOLVE", ghost_nodes(), [] { GNC_POST_SOLVE(); }},
      {"BCF_BUDGET_STORAGE", present(ROW_BCF),
       [&v] { BCF_BUDGET_STORAGE(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, unit(ROW_TVM)); }},
      {"CLN_BUDGET_STORAGE", present(ROW_CLN),
       [&v] { CLN_BUDGET_STORAGE(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"DPF_BUDGET", present(ROW_DPF),
       [&v] { DPF_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"BCF_CELL_TO_CELL_FLOWS", present(ROW_BCF), [] { BCF_CELL_TO_CELL_FLOWS(); }},
      {"CLN_GWF_FLOWS", present(ROW_CLN), [] { CLN_GWF_FLOWS(); }},
      {"GNC_BUDGET", ghost_nodes(), [] { GNC_BUDGET(); }},
      {"DDF_BUDGET", present(ROW_DDF),
       [&v] { DDF_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"BCF_NODE_NET_FLOWS", always, [] { BCF_NODE_NET_FLOWS(); }},
      {"BCF_BUDGET_CONSTANT_HEAD", present(ROW_BCF),
       [&v] { BCF_BUDGET_CONSTANT_HEAD(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"BCF_BUDGET_FACE_FLOWS", present(ROW_BCF),
       [&v] { BCF_BUDGET_FACE_FLOWS(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"GWF2BCFU1BDCLNWR", [] { return unit(ROW_BCF) > 0 && unit(ROW_CLN) > 0; },
       [&v] { GWF2BCFU1BDCLNWR(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"CLN_BUDGET_CONSTANT_HEAD", present(ROW_CLN),
       [&v] { CLN_BUDGET_CONSTANT_HEAD(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"CLN_BUDGET_FACE_FLOWS", present(ROW_CLN),
       [&v] { CLN_BUDGET_FACE_FLOWS(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"CLN1BDGWFWR", [] { return unit(ROW_CLN) > 0 && unit(ROW_BCF) > 0; },
       [&v] { CLN1BDGWFWR(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"release CONNECTION_FLOW", always,
       [] { global_cell_arrays.CONNECTION_FLOW.release(); }},
      {"WEL_BUDGET", present(ROW_WEL), [&v] { WEL_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"SGB_BUDGET", present(ROW_SGB), [&v] { SGB_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"DRN_BUDGET", present(ROW_DRN), [&v] { DRN_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"RIV_BUDGET", present(ROW_RIV), [&v] { RIV_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      mark_lake_cells(evt_state.NEVTOP),
      {"EVT_BUDGET", present(ROW_EVT),
       [&v] { EVT_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, unit(ROW_BCT)); }},
      clear_lake_cells(evt_state.NEVTOP),
      {"GHB_BUDGET", present(ROW_GHB), [&v] { GHB_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      mark_lake_cells(rch_state.NRCHOP),
      {"RCH_BUDGET", present(ROW_RCH),
       [&v] { RCH_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, unit(ROW_BCT)); }},
      clear_lake_cells(rch_state.NRCHOP),
      {"FHB_BUDGET", present(ROW_FHB),
       [&v] { FHB_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"STR_BUDGET", present(ROW_STR),
       [&v] { STR_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      mark_lake_cells(ets_state.ETS_LAYER_OPTION),
      {"ETS_BUDGET", present(ROW_ETS),
       [&v] { ETS_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, unit(ROW_BCT)); }},
      clear_lake_cells(ets_state.ETS_LAYER_OPTION),
      {"DRT_BUDGET", present(ROW_DRT),
       [&v] { DRT_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"QRT_BUDGET", present(ROW_QRT),
       [&v] { QRT_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"SFR_BUDGET", present(ROW_SFR),
       [&v] {
         SFR_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, unit(ROW_BCT), unit(ROW_LAK), unit(ROW_GAGE),
                    UZF_NOT_READ);
       }},
      {"LAK_BUDGET", present(ROW_LAK),
       [&v] {
         LAK_BUDGET(v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER, unit(ROW_GAGE), unit(ROW_SFR), UZF_NOT_READ);
       }},
      {"SUB_BUDGET", present(ROW_SUB),
       [&v] { SUB_BUDGET(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
  };

  output = {
      {"BAS_OUTPUT", always,
       [&v] {
         // The 1: a flow equation was solved in this step.
         BAS_OUTPUT(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, v.OUTER_CONVERGENCE_FLAG, 1);
       }},
      {"DPF_OUTPUT", present(ROW_DPF),
       [&v] { DPF_OUTPUT(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER, v.OUTER_CONVERGENCE_FLAG, 1); }},
      {"SUB_OUTPUT", present(ROW_SUB),
       [&v] { SUB_OUTPUT(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
  };

  transport = {
      {"BCT_SOLVE_TRANSPORT", [] { return global_options.TRANSPORT_FLAG == 1; },
       [&v] { BCT_SOLVE_TRANSPORT(1, v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER); }},
      {"DDF_UPDATE_DENSITY", present(ROW_DDF), [] { DDF_UPDATE_DENSITY(unit(ROW_DDF)); }},
      {"ATS_PREPARE_NEXT_STEP", adaptive_stepping(),
       [&v] {
         ATS_PREPARE_NEXT_STEP(v.OUTER_ITERATION_NUMBER, v.TIME_STEP_NUMBER,
                               v.STRESS_PERIOD_NUMBER, v.OUTER_CONVERGENCE_FLAG, unit(ROW_OC),
                               v.PERIOD_END_FLAG, v.ATS_ACCEPT_FLAG, unit(ROW_EVT), unit(ROW_RCH),
                               unit(ROW_FHB));
       }},
  };

  finish = {
      // A fast-forward whose target was never met solved nothing: a stop.
      {"FST_CHECK_TARGET", always, [] { FST_CHECK_TARGET(global_dimensions.NPER + 1); }},
      {"PRINT_SECTION_TITLE", always,
       [] { PRINT_SECTION_TITLE(std::string(SOLVING_TITLE), " ", list_file_unit()); }},
      {"PRINT_ELAPSED_TIME", always, [&v] { PRINT_ELAPSED_TIME(list_file_unit(), v.start, 1); }},
  };

  release = {
      // Before the flow properties: it releases their FACE_ANGLE too.
      {"BCT_DEALLOCATE", present(ROW_BCT), [] { BCT_DEALLOCATE(); }},
      {"PCB_DEALLOCATE", present(ROW_PCB), [] { PCB_DEALLOCATE(); }},
      {"BCF_DEALLOCATE", present(ROW_BCF), [] { BCF_DEALLOCATE(unit(ROW_LPF)); }},
      {"DDF_DEALLOCATE", present(ROW_DDF), [] { DDF_DEALLOCATE(); }},
      {"DPF_DEALLOCATE", present(ROW_DPF), [] { DPF_DEALLOCATE(); }},
      {"WEL_DEALLOCATE", present(ROW_WEL), [] { WEL_DEALLOCATE(); }},
      {"SGB_DEALLOCATE", present(ROW_SGB), [] { SGB_DEALLOCATE(); }},
      {"DRN_DEALLOCATE", present(ROW_DRN), [] { DRN_DEALLOCATE(); }},
      {"RIV_DEALLOCATE", present(ROW_RIV), [] { RIV_DEALLOCATE(); }},
      {"EVT_DEALLOCATE", present(ROW_EVT), [] { EVT_DEALLOCATE(unit(ROW_BCT)); }},
      {"GHB_DEALLOCATE", present(ROW_GHB), [] { GHB_DEALLOCATE(); }},
      {"RCH_DEALLOCATE", present(ROW_RCH), [] { RCH_DEALLOCATE(); }},
      {"FHB_DEALLOCATE", present(ROW_FHB), [] { FHB_DEALLOCATE(); }},
      {"STR_DEALLOCATE", present(ROW_STR), [] { STR_DEALLOCATE(); }},
      {"CHD_DEALLOCATE", present(ROW_CHD), [] { CHD_DEALLOCATE(); }},
      {"HFB_DEALLOCATE", present(ROW_HFB), [] { HFB_DEALLOCATE(); }},
      // With streams alone the lake state holds nothing to release yet.
      {"LAK_DEALLOCATE", [] { return unit(ROW_LAK) > 0 || unit(ROW_SFR) > 0; },
       [] { LAK_DEALLOCATE(unit(ROW_LAK)); }},
      {"ETS_DEALLOCATE", present(ROW_ETS), [] { ETS_DEALLOCATE(unit(ROW_BCT)); }},
      {"DRT_DEALLOCATE", present(ROW_DRT), [] { DRT_DEALLOCATE(); }},
      {"QRT_DEALLOCATE", present(ROW_QRT), [] { QRT_DEALLOCATE(); }},
      {"SFR_DEALLOCATE", present(ROW_SFR), [] { SFR_DEALLOCATE(); }},
      // A gage package that turned itself off has set its row to 0 but still
      // holds its count: the release runs then too.
      {"GAGE_DEALLOCATE", [] { return unit(ROW_GAGE) > 0 || gage_state_allocated(); },
       [] { GAGE_DEALLOCATE(); }},
      {"SUB_DEALLOCATE", present(ROW_SUB), [] { SUB_DEALLOCATE(); }},
      // Also releases the linear solver's state.
      {"SMS_DEALLOCATE", always, [] { SMS_DEALLOCATE(); }},
      {"GNC_DEALLOCATE", [] { return global_options.GNC_UNIT > 0; }, [] { GNC_DEALLOCATE(); }},
      {"TVM_DEALLOCATE", present(ROW_TVM), [] { TVM_DEALLOCATE(); }},
      {"BAS_DEALLOCATE", always, [] { BAS_DEALLOCATE(); }},
      // SMS_DEALLOCATE released XMD already when it was chosen; these free
      // whatever is left and nothing otherwise.
      {"XMD_DEALLOCATE", always, [] { XMD_DEALLOCATE(); }},
      {"XMD_DEALLOCATE_WORK", always, [] { XMD_DEALLOCATE_WORK(); }},
  };
}

std::vector<call_table*> simulation_driver::tables() {
  return {&allocate_read, &period_input, &step_start, &advance, &formulate, &decide,
          &budget,        &output,       &transport,  &finish,  &release};
}

bool simulation_driver::replace(std::string_view name, std::function<void()> call) {
  bool found = false;
  for (call_table* t : tables())
    for (call_row& r : *t)
      if (r.name == name) {
        r.call = call;
        found = true;
      }
  return found;
}

void simulation_driver::restore(std::string_view name) {
  std::vector<call_table> saved;
  for (call_table* t : tables()) saved.push_back(*t);
  build_tables();
  std::size_t k = 0;
  for (call_table* t : tables()) {
    for (std::size_t i = 0; i < t->size(); ++i)
      if ((*t)[i].name != name) (*t)[i].call = saved[k][i].call;
    ++k;
  }
}

void simulation_driver::record_all(std::vector<std::string>& log) {
  for (call_table* t : tables())
    for (call_row& r : *t) r.call = [&log, name = r.name] { log.push_back(name); };
}

// ---- the control flow -------------------------------------------------------

void simulation_driver::run_table(const call_table& table) {
  for (const call_row& r : table)
    if (holds(r)) r.call();
}

void simulation_driver::call_named(const call_table& table, std::string_view name) {
  const call_row* r = find_row(table, name);
  if (r && holds(*r)) r->call();
}

void simulation_driver::outer_iterations() {
  driver_values& v = values;
  const int mxiter = sms_controls.MXITER;
  bool converged = false;
  for (v.OUTER_ITERATION_NUMBER = 1; v.OUTER_ITERATION_NUMBER <= mxiter;
       ++v.OUTER_ITERATION_NUMBER) {
    // Backtracking formulates again with the same iteration number.
    do {
      run_table(formulate);
    } while (sms_controls.BACKTRACK_FLAG == 1);
    if (v.OUTER_CONVERGENCE_FLAG == 1) {
      converged = true;
      break;
    }
  }
  if (!converged) v.OUTER_ITERATION_NUMBER = mxiter;
}

void simulation_driver::budget_phase() {
  call_named(budget, "GNC_POST_SOLVE");
  // The round-off of the step's flows, from the equations of its last outer
  // iteration, before any budget routine reuses them.
  add_flow_step_round_off();
  budget_accumulators.BUDGET_TERM_COUNT = 1;
  global_cell_arrays.CONNECTION_FLOW.allocate(static_cast<std::size_t>(global_dimensions.NJA), 0.0);
  for (const call_row& r : budget) {
    if (r.name == "GNC_POST_SOLVE" || !holds(r)) continue;
    r.call();
    // A budget list that a routine left short is an error of that routine.
    check_budget_lists_complete();
  }
}

simulation_driver::step_outcome simulation_driver::run_step() {
  driver_values& v = values;
  const bool ats = ats_controls.ATS_FLAG > 0;
  for (;;) {  // runs again, from the fast-forward test, while adaptive stepping cuts the step
    int& fast_forward = fst_controls.FST_FLAG;
    if (fast_forward != 0) {
      call_named(step_start, "FST_FASTFORWARD");
      if (fast_forward == 1) return step_outcome::skip_step;
      if (fast_forward == 2) return step_outcome::skip_period;
      if (fast_forward == 3) {
        fast_forward = 0;
        return step_outcome::skip_step;
      }
    }
    // The step's clock and its start heads: computed, not read.
    in_run_phase("THE SOLUTION", v, [this] {
      call_named(step_start, "BAS_ADVANCE");
      call_named(step_start, "DPF_ADVANCE");
    });

    const bool steady = time_discretization.STEADY_STATE_FLAGS(v.STRESS_PERIOD_NUMBER) == 1;
    if (steady && v.TIME_STEP_NUMBER > 1 && global_options.TRANSPORT_FLAG == 1) {
      // Transport alone on the flow of the period's first step: the
      // iteration number and convergence flag stay those of that step.
      if (!ats) call_named(decide, "OC_READ_PERIOD");
      return step_outcome::transport;
    }

    in_run_phase("THE SOLUTION", v, [this, &v] {
      run_table(advance);
      call_named(finish, "PRINT_SECTION_TITLE");
      write_record(CONSOLE_UNIT, solving_line(v.STRESS_PERIOD_NUMBER, v.TIME_STEP_NUMBER));
      outer_iterations();
    });

    v.ATS_ACCEPT_FLAG = 0;
    v.PERIOD_END_FLAG = 0;
    if (!ats) {
      call_named(decide, "OC_READ_PERIOD");
    } else if (v.OUTER_CONVERGENCE_FLAG == 1) {
      call_named(decide, "ATS_OUTPUT_STEP");
      // A converged step at the shortest length that asks for a shorter one
      // is the last: the stepping could never reach the period end.
      if (v.ATS_ACCEPT_FLAG == 1) v.OUTER_CONVERGENCE_FLAG = 0;
    } else {
      call_named(decide, "ATS_CUT_STEP");
      call_named(decide, "DPF_RESTORE_STEP");
      call_named(decide, "TVM_RESTORE_STEP");
      if (v.ATS_ACCEPT_FLAG == 0) continue;  // the same step, shorter
    }
    // The budgets and output of a step that did not converge are still
    // written; a figure of them that is no longer finite stops the run, and
    // says first that the step failed (the output's failure line, when the
    // output has not written it yet, and the closing line of a failure).
    const bool failed = v.OUTER_CONVERGENCE_FLAG == 0;
    const auto unconverged = [&v, failed](std::optional<unconverged_step_scope>& scope, bool listed) {
      if (failed)
        scope.emplace(listed ? std::string() : failed_to_converge_line(v.TIME_STEP_NUMBER, v.STRESS_PERIOD_NUMBER),
                      " " + std::string(FAILURE_TO_CONVERGE_TEXT));
    };
    in_run_phase("THE BUDGET", v, [this, &unconverged] {
      std::optional<unconverged_step_scope> scope;
      unconverged(scope, false);
      budget_phase();
    });
    in_run_phase("THE OUTPUT", v, [this, &unconverged] {
      // The basic output writes the failure line before any figure.
      std::optional<unconverged_step_scope> scope;
      unconverged(scope, true);
      run_table(output);
      // The step's results are written before the run goes on (or ends as
      // normal): a write that a buffer held must not fail unseen.
      check_unit_writes();
    });
    // A step that failed (or was accepted without converging) ends the run
    // after its output.
    if (v.OUTER_CONVERGENCE_FLAG == 0 || v.ATS_ACCEPT_FLAG == 1) return step_outcome::end_run;
    return step_outcome::transport;
  }
}

namespace {

void adaptive_period_unfinished(int period, int steps) {
  const time_discretization_record& t = time_discretization;
  const std::string text = "**** STRESS PERIOD " + std::to_string(period) + " DID NOT REACH ITS END IN " +
                           std::to_string(steps) + " ADAPTIVE TIME STEPS (PERTIM =" +
                           edit_general(t.PERTIM, 12, 4) + ", PERLEN =" +
                           edit_general(widen(t.PERLEN(period)), 12, 4) +
                           "); THE RUN ENDS AS FAILED TO CONVERGE ****";
  write_record(global_dimensions.LIST_UNIT, "");
  write_record(global_dimensions.LIST_UNIT, std::string(10, ' ') + text);
  write_record(CONSOLE_UNIT, " " + text);
}

}  // namespace

namespace {

// The budgets' round-off tables are sized once, before the first step.
void start_round_off_of_budgets() {
  const bct_transport_record& t = bct_transport;
  const bool transport = global_options.TRANSPORT_FLAG != 0 && t.CONC.allocated() && t.ICBUND.allocated();
  start_budget_round_off(transport ? t.MCOMP : 0, unit(ROW_LAK) > 0 ? lak_state.NLAKES : 0);
}

}  // namespace

bool simulation_driver::run_periods() {
  driver_values& v = values;
  const int nper = global_dimensions.NPER;
  for (v.STRESS_PERIOD_NUMBER = 1; v.STRESS_PERIOD_NUMBER <= nper; ++v.STRESS_PERIOD_NUMBER) {
    run_table(period_input);
    const int nstp = time_discretization.NSTP(v.STRESS_PERIOD_NUMBER);
    bool solved_short_of_end = false;
    for (v.TIME_STEP_NUMBER = 1; v.TIME_STEP_NUMBER <= nstp; ++v.TIME_STEP_NUMBER) {
      solved_short_of_end = false;
      const step_outcome outcome = run_step();
      if (outcome == step_outcome::skip_step) continue;
      if (outcome == step_outcome::skip_period) break;
      if (outcome == step_outcome::end_run) return false;
      in_run_phase("THE TRANSPORT SOLUTION", v, [this] {
        for (const call_row& r : transport)
          if (r.name != "ATS_PREPARE_NEXT_STEP" && holds(r)) r.call();
        // The concentrations saved are written before the run goes on.
        check_unit_writes();
      });
      // Adaptive stepping's next step, last: it may read output control.
      call_named(transport, "ATS_PREPARE_NEXT_STEP");
      if (v.PERIOD_END_FLAG == 1) break;
      // Adaptive stepping found no next step of TMINAT or longer.
      if (ats_controls.ATS_FLAG > 0 && v.ATS_ACCEPT_FLAG == 1) {
        v.OUTER_CONVERGENCE_FLAG = 0;
        return false;
      }
      solved_short_of_end = true;
    }
    // Adaptive steps that run out before the period's end (steps held at a
    // tiny length) would hand the next period a clock that never reached
    // this one's end: the run ends as failed instead of going on.
    if (ats_controls.ATS_FLAG > 0 && solved_short_of_end) {
      adaptive_period_unfinished(v.STRESS_PERIOD_NUMBER, nstp);
      v.OUTER_CONVERGENCE_FLAG = 0;
      return false;
    }
  }
  return true;
}

run_end simulation_driver::run_model() {
  driver_values& v = values;
  // A second run in one process starts with no budget of the first.
  forget_percent_discrepancies();
  // Input left unread is warned of in this program, not by a model read for
  // tracking, which reads only the start of each file.
  set_unread_input_warnings(true);
  run_table(allocate_read);
  check_output_units();
  start_round_off_of_budgets();
  const bool every_period_read = run_periods();
  if (every_period_read) call_named(finish, "FST_CHECK_TARGET");
  call_named(finish, "PRINT_ELAPSED_TIME");
  // Rows after a declared count, a period after the last: every reader has
  // read all it would, so what is left in a file was dropped. A run that
  // ended early left the later periods' input unread, rightly.
  if (every_period_read) {
    OC_RETURN_UNAPPLIED_RECORD(unit(ROW_OC));
    warn_of_unread_input_on_all_units();
  }
  // A budget that did not close is said where the run's end is read, not
  // only in the list file.
  if (const std::string warning = discrepancy_warning(); !warning.empty()) {
    const int list = list_file_unit();
    if (list > 0 && unit_is_open(list)) write_record(list, warning);
    write_record(CONSOLE_UNIT, warning);
  }
  // What the units still hold reaches its files before the run says how it
  // ended: a write failing there stops it, reported in the list file too.
  flush_output_units();
  run_table(release);

  if (v.OUTER_CONVERGENCE_FLAG == 0) {
    write_list(CONSOLE_UNIT, {FAILURE_TO_CONVERGE_TEXT});
    return run_end::not_converged;
  }
  write_list(CONSOLE_UNIT, {NORMAL_TERMINATION_TEXT});
  return run_end::normal;
}

// ---- the entry ----------------------------------------------------------------

namespace {

// Any failure that is not one of the simulator's own stops (memory running
// out, a size the library refuses, ...) still ends the run as a stop: its
// text on the console, in the list file and on standard error beside the
// line read last, every unit flushed and closed, status 1.
int stop_on_failure(const std::string& text) {
  try {
    write_record(CONSOLE_UNIT, blanks_then(1, text));
    announce_stop(text);
    close_all_units(false);
  } catch (const simulator_stop&) {
    // the report itself failed; the status stays
  }
  console_stream().flush();
  return 1;
}

}  // namespace

int run_exit_status(const std::function<run_end()>& body) {
  try {
    const run_end end = body();
    close_all_units();
    console_stream().flush();
    return end == run_end::normal ? 0 : 1;
  } catch (const simulator_stop& stop) {
    return finish_simulator_stop(stop);
  } catch (const std::bad_alloc&) {
    return stop_on_failure(std::string(MEMORY_EXHAUSTED_TEXT));
  } catch (const std::exception& failure) {
    return stop_on_failure(std::string(UNEXPECTED_FAILURE_TEXT) + failure.what());
  }
}

int SIMULATOR_MAIN(int argc, const char* const* argv) {
  return run_exit_status([argc, argv] {
    for (const std::string& line : banner_lines()) write_record(CONSOLE_UNIT, line);
    std::string name;
    GET_NAME_FILE(name, argc > 1 && argv[1] ? std::string(argv[1]) : std::string());
    const std::string problem = try_open_unit(DRIVER_NAME_FILE_UNIT, name, unit_form::formatted,
                                              unit_status::old_file, unit_action::read);
    if (!problem.empty()) STOP_WITH_MESSAGE("Can't open name file " + name + ": " + problem);
    write_record(CONSOLE_UNIT, std::string(USING_NAME_FILE_TEXT) + name + " ");

    simulation_driver driver;
    driver.values.start = read_calendar_clock();
    write_record(CONSOLE_UNIT, run_start_line(driver.values.start));
    write_record(CONSOLE_UNIT, "");
    return driver.run_model();
  });
}

}  // namespace sim
