#pragma once

// The gage package: one text file per gage holding a time series of a lake's
// or a stream reach's values.
//
// The gage list is read once (GAGE_ALLOCATE_READ); the header writer
// (GAGE_WRITE_HEADERS, with the stream package since it reads the reach
// list) places each gage and starts its file; the lake budget then calls
// GAGE_WRITE_LAKE once per time step and the stream budget GAGE_WRITE_STREAM
// once per routing sub-step.
//
// The record has three states:
//   never allocated: no count, no table (the tracker's loader releases the
//                    package without ever reading it);
//   turned off:      the count exists and is 0, no table;
//   active:          the count is positive and the table holds one row per
//                    gage, in input order (row number = gage number).
// GAGE_DEALLOCATE returns any of them to never allocated.

#include <span>
#include <string>
#include <vector>

namespace sim {

struct gage_state_record {
  // The NUMGAGE cell exists (allocated before any check of the input).
  bool count_allocated = false;
  int NUMGAGE = 0;
  // 4 x NUMGAGE, one row of four columns per gage; empty unless active.
  std::vector<int> gage_table;

  // Column 1: segment number (> 0) of a stream gage, negated lake number
  // (< 0) of a lake gage.
  int& gage_location(int gage) { return cell(1, gage); }
  // Column 2: reach within the segment as read; after the headers the
  // reach's position in the stream reach list (0: not placed).
  int& gage_reach(int gage) { return cell(2, gage); }
  // Column 3: output unit; negative for a lake gage whose record also gives
  // OUTTYPE (the output goes to the absolute value).
  int& gage_unit(int gage) { return cell(3, gage); }
  // Column 4: kind of output record.
  int& OUTTYPE(int gage) { return cell(4, gage); }
  bool table_allocated() const { return !gage_table.empty(); }

 private:
  int& cell(int column, int gage) {
    return gage_table[static_cast<std::size_t>(4 * (gage - 1) + column - 1)];
  }
};

inline gage_state_record gage_state;

// Reads the gage list from `gage_unit` and echoes it to the list file. With
// neither streams (`stream_unit`) nor lakes (`lake_unit`), or no gages, the
// package turns itself off: `gage_unit` becomes 0.
void GAGE_ALLOCATE_READ(int& gage_unit, int stream_unit, int lake_unit);

// Releases the gage list; harmless in every state, and when called twice.
void GAGE_DEALLOCATE();

// True once GAGE_ALLOCATE_READ has run and until GAGE_DEALLOCATE (active or
// turned off).
bool gage_state_allocated();

// One line per lake gage to its file, for the time step the lake budget has
// just closed. Per-lake arrays are numbered from 1 (element 0 is lake 1):
// ground-water inflow and outflow rates, connected-lake influx volumes of
// the step, volumes at the start of the step. The lines never carry solute
// columns, so the caller passes no solute values.
// `period` and `step` name the step in a stop for a figure that is not
// finite.
void GAGE_WRITE_LAKE(int uzf_unit, float time, std::span<const float> gw_inflow,
                     std::span<const float> gw_outflow, std::span<const float> connected_influx,
                     std::span<const float> volume_start, int period, int step);

// ---- shared with the header writer ------------------------------------------

// The output unit of a gage: the absolute value of its unit. Stops naming the
// gage and the unit unless a text file is open on it for writing (a binary
// budget file or an input file would otherwise take the lines).
int gage_output_unit(int gage);
// "" when a gage's unit takes its lines, else the reason it does not.
std::string gage_unit_problem(int gage);

// Warnings W1 (lakes not active) and W2 (lake not found) on the list file.
void gage_warn_lakes_inactive(int gage);
void gage_warn_lake_missing(int gage);

// The identification line, header and initial line of lake gage `gage` on
// lake `lake`, written to `unit`; with transport (`solutes` concentrations
// per lake) in the solute forms.
void gage_write_lake_header(int gage, int lake, int unit, bool transport, bool uzf, int solutes);

// Text helpers of the gage lines: `n` blanks then the text; a value in the
// number fields of the data lines.
void gage_append(std::string& line, int blanks, std::string_view text);
void gage_append_exponent(std::string& line, int blanks, double value);  // 1PE14.7
void gage_append_fixed(std::string& line, int blanks, double value, int width = 14);  // 0PFw.7

}  // namespace sim
