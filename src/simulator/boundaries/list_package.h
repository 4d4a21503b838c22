#pragma once

// The list-based boundary packages WEL, GHB, DRN, RIV, CHD and SGB: one input
// frame driven by a table of members.
//
// A package keeps its cells in a list of 4-byte reals, row after row
// (`boundary_list`). Columns of a row (1-based): 1 node (the layer while a
// layered row is being read), 2 row, 3 column (1.0 in node form), 4 .. 3+V the
// package's values, then one column per auxiliary name, then (not CHD) the
// flow column that the budget step fills. Rows 1..MX are the active part of
// the stress period (non-parameter rows, WEL's network wells, then activated
// parameter rows); rows MX+1.. hold the parameter definitions.
//
// Allocate-and-read sets the budget-unit field before anything can stop, so
// that the model loader finds it; a release works after allocate-and-read
// alone, after a stop, and twice.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/utilities/stop.h"

namespace sim {

inline constexpr int MAX_AUXILIARY_NAMES = 20;

// The list of one package.
struct boundary_list {
  std::vector<float> values;  // row_width x rows
  int row_width = 0;
  int rows = 0;
  bool allocated() const { return row_width > 0 && !values.empty(); }
  // Column c (1-based) of row r (1-based).
  float& operator()(int r, int c) { return values[static_cast<std::size_t>(r - 1) * row_width + c - 1]; }
  float operator()(int r, int c) const {
    return values[static_cast<std::size_t>(r - 1) * row_width + c - 1];
  }
  std::span<const float> row(int r) const {
    return {values.data() + static_cast<std::size_t>(r - 1) * row_width, static_cast<std::size_t>(row_width)};
  }
  // The node of row r, truncated from column 1.
  int node(int r) const { return static_cast<int>((*this)(r, 1)); }
};

// Where the rows of a stress period were read. A value is checked where it
// is used (the formulate step, on a node with IBOUND > 0), long after its
// line was read: the stop then names the row's own line. Each list row is one
// line, so the non-parameter rows read in a period stand on the last `rows`
// lines read: row i on line rows_end.line - (rows - i). A list read from an
// OPEN/CLOSE file leaves no lines to count back (its unit is closed): its rows
// are named by the line that opened the file. Rows of activated parameters
// are named by the end of the period's input, where the parameters are named.
struct list_row_origins {
  read_position rows_end;
  int rows = 0;
  bool located = false;
  read_position period_end;
  // `before` and `after`: last_read_position() before and after the rows
  // were read.
  void note_rows(const read_position& before, const read_position& after, int count);
  read_position of_row(int row) const;
};

// The module record of one list package.
struct list_package_state {
  int max_active = 0;          // MXACTW, MXACTB, MXACTD, MXACTR, MXACTC, MXACTS
  int list_rows = 0;           // WEL_LIST_ROWS ... MXSGB
  int count = 0;               // WEL_COUNT ... SGB_COUNT
  int nonparameter_count = 0;  // WEL_NONPARAMETER_COUNT ...
  int cln_count = 0;           // WEL_CLN_COUNT
  int parameter_count = 0;     // WEL_PARAMETER_COUNT ...
  int row_width = 0;           // WEL_ROW_WIDTH ...
  int budget_unit = 0;         // IWELCB, GHB_BUDGET_UNIT, ... ISGBCB (CHD none)
  int print_flag = 1;          // WEL_PRINT_FLAG ...
  std::vector<std::string> aux_names;  // 20 names of 16 characters once allocated
  boundary_list list;
  int auxiliary_count = 0;     // row width less the member's fixed columns
  list_row_origins origins;    // where the period's rows were read
  // WEL only.
  int autoflowreduce = 0;      // WEL_AUTOFLOWREDUCE
  int reduction_unit = 0;      // IUNITAFR
};

// The points in which the members of the frame differ.
struct list_member {
  std::string_view package;         // package name handed to the parameter routines
  std::string_view parameter_type;
  std::string_view banner_format;   // edit format writing the banner with the unit
  int first_record_fields;          // 2, CHD 1
  int option_column;                // fixed-format first column of the options
  std::string_view capacity_format;
  std::string_view maximum_lines_format;  // WEL and SGB: the two "MAXIMUM NUMBER OF" lines
  int auxiliary_limit;
  std::string_view auxiliary_echo;
  std::string_view noprint_echo;
  int value_count;                  // V
  int flow_columns;                 // 1, CHD 0
  int first_scaled, last_scaled;
  std::string_view parameter_count_echo;
  std::string_view definition_label_layered;
  std::string_view definition_label_node;
  std::string_view definition_label_node_instances;  // RIV differs with instances
  std::string_view period_label_layered;
  std::string_view period_label_node;
  std::string_view activation_label;
  bool node_form_always;            // SGB
  bool parameter_count_always;      // WEL and SGB read NP on every period line
  std::string_view reuse_message;
  std::string_view over_capacity_format;
  std::string_view count_format;    // count echo for n != 1
  std::string_view count_format_one;
  std::string_view budget_label;    // blank for CHD
  int fixed_columns() const { return 3 + value_count + flow_columns; }
};

extern const list_member WEL_MEMBER, GHB_MEMBER, DRN_MEMBER, RIV_MEMBER, CHD_MEMBER, SGB_MEMBER;

inline list_package_state wel_state;
inline list_package_state ghb_state;
inline list_package_state drn_state;
inline list_package_state riv_state;
inline list_package_state chd_state;
inline list_package_state sgb_state;

// The budget-unit fields the model loader reads after allocate-and-read.
inline int& IWELCB() { return wel_state.budget_unit; }
inline int& GHB_BUDGET_UNIT() { return ghb_state.budget_unit; }
inline int& DRN_BUDGET_UNIT() { return drn_state.budget_unit; }
inline int& RIV_BUDGET_UNIT() { return riv_state.budget_unit; }
inline int& ISGBCB() { return sgb_state.budget_unit; }
inline int& MXACTW() { return wel_state.max_active; }
inline int& WEL_COUNT() { return wel_state.count; }
inline int& GHB_COUNT() { return ghb_state.count; }
inline int& DRN_COUNT() { return drn_state.count; }
inline int& RIV_COUNT() { return riv_state.count; }
inline int& CHD_COUNT() { return chd_state.count; }
inline int& SGB_COUNT() { return sgb_state.count; }
inline int& MXSGB() { return sgb_state.list_rows; }

// The frame itself, for one member and its state.
void list_allocate_read(const list_member& member, list_package_state& state, int& input_unit);
void list_read_period(const list_member& member, list_package_state& state, int input_unit);
void list_deallocate(list_package_state& state);

// Allocate-and-read (steps of the header), read-per-period and release of
// each member. SGB may set its unit entry to 0 (no cells for the run).
void WEL_ALLOCATE_READ(int& input_unit);
void GHB_ALLOCATE_READ(int& input_unit);
void DRN_ALLOCATE_READ(int& input_unit);
void RIV_ALLOCATE_READ(int& input_unit);
void CHD_ALLOCATE_READ(int& input_unit);
void SGB_ALLOCATE_READ(int& input_unit);
void WEL_READ_PERIOD(int input_unit);
void GHB_READ_PERIOD(int input_unit);
void DRN_READ_PERIOD(int input_unit);
void RIV_READ_PERIOD(int input_unit);
void CHD_READ_PERIOD(int input_unit);  // ends by marking the cells (chd_package.h)
void SGB_READ_PERIOD(int input_unit);
void WEL_DEALLOCATE();
void GHB_DEALLOCATE();
void DRN_DEALLOCATE();
void RIV_DEALLOCATE();
void CHD_DEALLOCATE();
void SGB_DEALLOCATE();

}  // namespace sim
