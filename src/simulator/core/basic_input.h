#pragma once

// The simulator input's entry: name file, basic-package file, discretization
// and parameter value file, for both callers (the tracker's model loader and
// the stand-alone driver).
//
// BAS_ALLOCATE_READ starts from a clean shared state (model_state.h, the
// named-parameter table, the multiplier and zone arrays, pending budget
// lists), reads the name file through SGWF2BAS7OPEN, which connects every
// listed file to its unit and opens the list file "kvtxi_quarlen.lst", then
// the basic package's headings and options, the discretization
// (discretization.h) and the parameter value file. Every failure stops
// through simulator_stop (stop.h); nothing is returned to the caller.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "simulator/core/model_state.h"
#include "simulator/core/package_table.h"

namespace sim {

// Heading lines of the basic-package file, 80 characters each.
using basic_headings = std::array<std::string, 2>;

// Reads the name file open on `name_unit` (closed at its end). Arguments in
// the order the callers pass them: name-file unit, list unit (out), unit
// table (out), package table, its row count (100), version text (40
// characters), basic-package unit (out), highest unit number (in/out),
// program name (14 characters).
void SGWF2BAS7OPEN(int name_unit, int& list_unit, package_unit_table& units,
                   const package_name_table& names, int row_count, std::string_view version,
                   int& bas_unit, int& highest_unit, std::string_view program_name);

// The name file SGWF2BAS7OPEN read last ("" before any): a stop on an entry
// the name file lacks names it, since it is closed by then.
const std::string& name_file_read_last();

// The entry of that name file that gave package row `row` its unit: the file
// type as written and its line (0 when no entry gave the row a unit).
struct name_file_entry {
  std::string type;
  long line = 0;
};
const name_file_entry& name_file_entry_of(int row);

// The trailer of a stop that entries of the name file cause together, such
// as two packages that cannot run in one model: no line of either package's
// file is at fault, so the stop names the entries of the rows given (those
// the name file has) and the name file, e.g.
// " THE STOP IS CAUSED BY THE ENTRIES LAK (LINE 10) AND BCT (LINE 12) OF THE
// NAME FILE "lake.nam"".
std::string name_file_entries_trailer(std::initializer_list<int> rows);

// How SGWF2BAS7OPEN connects the name file's DATA entries. The simulator's
// own runs write their outputs there: status UNKNOWN, read-write, a missing
// file created. The tracker's model loader only reads what an earlier run
// wrote and must neither create nor empty a file: with read_only a DATA
// entry is opened with status OLD and action READ, and one whose file does
// not exist is left unconnected (the loader names it in its own report).
// In both modes an entry of a type that nothing reads is opened read-only,
// and only when its file exists.
enum class data_file_mode { simulation, read_only };
// Sets the mode of the following name-file passes and returns the one it
// replaces (simulation until set), for the caller to restore.
data_file_mode set_data_file_mode(data_file_mode mode);
// An entry left unconnected is known to the record layer by its unit
// (missing_file_name, forget_missing_files in units.h).

// The whole basic input. Row arguments are rows of `names`.
void BAS_ALLOCATE_READ(int name_unit, const package_name_table& names, std::string_view version,
                       int dis_row, int zone_row, int mult_row, int& highest_unit, int oc_row,
                       basic_headings& headings, int pval_row, std::string_view program_name,
                       int cln_row, int sgb_row, int dpt_row, int gnc_row);

// BAS_ALLOCATE_READ with the row numbers, texts and highest unit (199) both
// callers pass.
void BAS_ALLOCATE_READ_STANDARD(int name_unit, const package_name_table& names,
                                basic_headings& headings);

// Steps of the basic input carried out by the input of other records, each
// called at its place in BAS_ALLOCATE_READ (basic_input_steps.cpp):
// the boundary array and starting heads (after the node arrays are created),
void basic_input_boundary_and_heads();
// the output control on PACKAGE_UNITS(oc_row),
void basic_input_output_control(int oc_row, int cln_row);
// the budget rows set to zero,
void basic_input_budget_rows();
// and the multiplier and zone arrays of the zone and multiplier rows.
void basic_input_mult_zone(int zone_row, int mult_row);

}  // namespace sim
