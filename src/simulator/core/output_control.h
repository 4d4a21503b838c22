#pragma once

// Output control: which time steps print or save heads, drawdowns, budgets,
// cell-by-cell flows and (transport runs) concentrations, and the start-up
// words of adaptive time stepping and of the fast-forward start.
//
// The OC file comes in two forms:
//   numeric  a first line of print codes and save units, then per time step a
//            record of flags (and, when its layer code asks, per-layer flags);
//   word     header lines (HEAD SAVE UNIT 51, COMPACT BUDGET, ...) and records
//            "PERIOD p STEP s" followed by PRINT and SAVE lines, only for the
//            steps that want output.
// Without an OC file heads and the budget are printed at the end of every
// stress period and after a step that did not converge.
//
// OC_ALLOCATE_READ runs once inside the basic-package input and gives every
// field below its start value; OC_READ_PERIOD runs once per time step in the
// stand-alone driver. The records are process-wide like the rest of the
// shared model state and are released with it (release_output_control).
//
// A transport run is one with a BCT unit at start-up (OC_ALLOCATE_READ's
// argument) and, afterwards, a non-zero TRANSPORT_FLAG.

#include <array>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/core/model_array.h"
#include "simulator/utilities/stop.h"

namespace sim {

// Columns of LAYER_OUTPUT_FLAGS.
inline constexpr int OC_HEAD_PRINT = 1;
inline constexpr int OC_DRAWDOWN_PRINT = 2;
inline constexpr int OC_HEAD_SAVE = 3;
inline constexpr int OC_DRAWDOWN_SAVE = 4;
inline constexpr int OC_CONC_PRINT = 5;
inline constexpr int OC_CONC_SAVE = 6;
// No output-control input sets the IBOUND-save column: the header's IBOUND
// SAVE words give the unit, format and label, but neither form of the period
// records marks a layer for it, so it stays 0 until a later input asks.
inline constexpr int OC_IBOUND_SAVE = 7;
inline constexpr int OC_FLAG_COLUMNS = 7;

// Width of the save-format texts.
inline constexpr std::size_t OC_FORMAT_LENGTH = 20;

// Per-layer output flags, NLAY rows of 7 columns, indexed (layer, column)
// from 1.
struct layer_output_flag_table {
  std::vector<std::array<int, OC_FLAG_COLUMNS>> rows;

  int layers() const { return static_cast<int>(rows.size()); }
  int& operator()(int layer, int column) {
    assert(layer >= 1 && layer <= layers() && column >= 1 && column <= OC_FLAG_COLUMNS);
    return rows[static_cast<std::size_t>(layer - 1)][static_cast<std::size_t>(column - 1)];
  }
  int operator()(int layer, int column) const {
    assert(layer >= 1 && layer <= layers() && column >= 1 && column <= OC_FLAG_COLUMNS);
    return rows[static_cast<std::size_t>(layer - 1)][static_cast<std::size_t>(column - 1)];
  }
};

struct output_control_record {
  // Set for each step.
  int HEAD_OUTPUT_FLAG = 0;
  int BUDGET_PRINT_FLAG = 0;
  int ICBCFL = 0;  // when set, the value of COMPACT_BUDGET_FLAG
  int ISPCFL = 0;
  // Print codes of the array printers and save units (0: nothing saved).
  int HEAD_PRINT_CODE = 0;
  int DRAWDOWN_PRINT_CODE = 0;
  int CONC_PRINT_CODE = 0;
  int IHEDUN = 0;
  int IDDNUN = 0;
  int CONC_SAVE_UNIT = 0;
  int IBOUUN = 0;
  // Formats of formatted saves, 20 characters; blank means a binary save.
  std::string HEAD_SAVE_FORMAT = std::string(OC_FORMAT_LENGTH, ' ');
  std::string DRAWDOWN_SAVE_FORMAT = std::string(OC_FORMAT_LENGTH, ' ');
  std::string CONC_SAVE_FORMAT = std::string(OC_FORMAT_LENGTH, ' ');
  std::string IBOUND_SAVE_FORMAT = std::string("(20I4)") + std::string(14, ' ');
  int HEAD_SAVE_LABEL_FLAG = 0;  // also labels formatted concentration saves
  int DRAWDOWN_SAVE_LABEL_FLAG = 0;
  int IBOUND_SAVE_LABEL_FLAG = 0;
  int COMPACT_BUDGET_FLAG = 1;  // 1 full cell-by-cell records, 2 compact
  int AUX_SAVE_FLAG = 0;
  layer_output_flag_table LAYER_OUTPUT_FLAGS;
  // Period and step of the word-form record read last: -1 in the numeric
  // form (the form switch), 9999 once the file is exhausted.
  int OC_RECORD_PERIOD = 0;
  int OC_RECORD_STEP = 0;
  int DDREFERENCE_NEXT = 0;
  int DDREFERENCE_FLAG = 0;
  // Where each save unit was read (its line of the OC file), named when the
  // unit proves unusable before the first step.
  read_position IHEDUN_ORIGIN, IDDNUN_ORIGIN, CONC_SAVE_UNIT_ORIGIN, IBOUUN_ORIGIN;
  // Where each save format was read (its FORMAT line), named when the
  // format cannot write what is saved with it.
  read_position HEAD_SAVE_FORMAT_ORIGIN, DRAWDOWN_SAVE_FORMAT_ORIGIN, CONC_SAVE_FORMAT_ORIGIN,
      IBOUND_SAVE_FORMAT_ORIGIN;
  // Whether OC_ALLOCATE_READ found an OC file and a BCT unit.
  bool has_file = false;
  bool transport_at_start = false;
};

// Adaptive time stepping's controls (created here, used by the stepping).
struct ats_controls_record {
  int ATS_FLAG = 0;
  double DELTAT = 0.0;
  double TMINAT = 0.0;
  double TMAXAT = 0.0;
  double TADJAT = 0.0;
  double TCUTAT = 0.0;
  int NPTIMES = 0;
  int NPSTPS = 0;
  model_array<double> PRINT_TIMES;  // NPTIMES + 1 when print times are given
  int NEXT_PRINT_TIME = 0;
  int SAVED_BUDGET_PRINT_FLAG = 0;
  int SAVED_ICBCFL = 0;
  int SAVED_HEAD_OUTPUT_FLAG = 0;
  int SAVED_ISPCFL = 0;
};

// The fast-forward start's controls.
struct fst_controls_record {
  int FST_FLAG = 0;
  int FST_PERIOD = 0;
  int FST_STEP = 0;
  int FST_HEAD_UNIT = 0;
  int FST_CLN_HEAD_UNIT = 0;
  // Where the FASTFORWARD words were read: a target or a unit that cannot
  // serve is a fault of that line, found only when the run starts.
  read_position FST_ORIGIN;
};

inline output_control_record output_control;
inline ats_controls_record ats_controls;
inline fst_controls_record fst_controls;

// Start-up: creates LAYER_OUTPUT_FLAGS (nlay x 7), clears the budget rows of
// the shared model state (budget_row_count of them at most), gives every field its start value and reads the OC file's
// first line and (word form) its header. An oc_unit <= 0 selects the default.
// The start words of adaptive time stepping and of the fast-forward start
// are parsed and echoed; with adaptive stepping the period step counts, the
// stepping's start values and the print times are set here too
// (adaptive_stepping.h).
void OC_ALLOCATE_READ(int nlay, int oc_unit, int list_unit, int free_format, int budget_row_count,
                      int bct_unit, int cln_unit);

// The output control of one time step; `converged` is 1 when the step's
// solution converged. Reads NLAY, NSTP, LIST_UNIT, FREE_FORMAT_FLAG,
// XSECTION_FLAG and TRANSPORT_FLAG from the shared model state.
void OC_READ_PERIOD(int time_step, int stress_period, int converged, int oc_unit);

// The word-form record of (stress_period, time_step).
void OC_READ_PERIOD_WORDS(int stress_period, int time_step, int oc_unit, int list_unit, int nlay);

// The word-form header from the first line on (its first word already
// parsed: `column` stands after it, word_start/word_end locate it).
void OC_READ_HEADER_WORDS(int oc_unit, int list_unit, std::string& line, int& column,
                          int& word_start, int& word_end);

// The layer list after PRINT HEAD, SAVE DRAWDOWN and the like: layers 1..nlay
// get column `flag_column` set, the first other value (end of line: 0) ends
// the list; no layer listed means all layers. Echoes the list under `label`.
void OC_READ_LAYER_FLAGS(int flag_column, std::string& line, int& column, int nlay,
                         int list_unit, std::string_view label, int oc_unit);

// At the normal end of a run: a word-form record read ahead for a time step
// the run never reached (a period beyond NPER, a step beyond the last
// period's steps) was never applied. The OC file is stepped back over its
// PERIOD line, so that the look at the input left unread (units.h,
// warn_of_unread_input) names that line.
void OC_RETURN_UNAPPLIED_RECORD(int oc_unit);

// Back to the state before start-up: every field of the three records at its
// default, the tables released.
void release_output_control();

}  // namespace sim
