#pragma once

// The two return-flow packages, QRT (sinks whose removed water is partly
// handed to recipient cells) and DRT (drains that hand part of their water to
// one recipient): their module records, their shared header and per-period
// input, their list readers and their parameter activation, each one routine
// over a table of the two members.
//
// A list row (4-byte reals, columns from 1): 1 node (the layer while a
// layered row is being read), 2 row, 3 column, then the package's values
// (QRT: 4 SinkQ, with RETURNFLOW 5 recipient count and 6 proportion; DRT: 4
// drain elevation, 5 conductance, with RETURNFLOW 6 recipient node, 7 and 8
// recipient row and column, 9 proportion), the auxiliary values, and the flow
// columns of the last budget (QRT the sink rate; DRT the return flow, then
// the drain rate). Rows 1..max_active are the period's active part, the rows
// after them the parameter definitions.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/list_package.h"

namespace sim {

// The module record of one return-flow package.
struct return_flow_state {
  int count = 0;               // QRT_COUNT, DRT_COUNT
  int nonparameter_count = 0;  // QRT_NONPARAMETER_COUNT, DRT_NONPARAMETER_COUNT
  int list_rows = 0;           // QRT_LIST_ROWS, DRT_LIST_ROWS
  int row_width = 0;           // QRT_ROW_WIDTH, DRT_ROW_WIDTH
  int budget_unit = 0;         // QRT_BUDGET_UNIT, DRT_BUDGET_UNIT
  int parameter_count = 0;     // QRT_PARAMETER_COUNT, DRT_PARAMETER_COUNT
  int max_active = 0;          // MXAQRT, MXADRT
  int return_columns = 0;      // QRT_RETURNFLOW (2), DRT_RETURN_COLUMNS (4)
  int noprint = 0;             // QRT_NOPRINT_FLAG, DRT_NOPRINT_FLAG
  int auxiliary_count = 0;     // NAUX
  std::vector<std::string> aux_names;  // 20 names of 16 characters
  boundary_list list;          // QRT_LIST, DRT_LIST
  list_row_origins origins;    // where the period's rows were read
  // QRT only.
  int autoflowreduce = 0;      // QRT_AUTOFLOWREDUCE
  int max_recipients = 0;      // MXRTCELLS
  std::vector<int> recipient_nodes;           // QRT_RECIPIENT_NODES
  std::vector<float> recipient_flows;         // QRT_RECIPIENT_FLOWS
  std::vector<float> active_recipient_area;   // QRT_ACTIVE_RECIPIENT_AREA, per list row
  // The recipients of each parameter row, kept from its definition so that
  // an activation appends them after those of the rows before it.
  std::vector<std::vector<int>> parameter_recipients;
  // DRT only.
  int return_count = 0;        // DRT_RETURN_COUNT
};

inline return_flow_state qrt_state;
inline return_flow_state drt_state;

// Where the two members differ.
struct return_flow_member {
  std::string_view package;          // name and parameter type, "QRT" or "DRT"
  std::string_view banner;           // without the leading blank line
  int first_record_fields;           // 5 or 4
  int value_count;                   // values after the cell: 1 or 2
  int return_fields;                 // columns read with RETURNFLOW: 2 or 4
  int returnflow_columns;            // QRT_RETURNFLOW 2, DRT_RETURN_COLUMNS 4
  int flow_columns;                  // trailing budget columns: 1 or 2
  int scaled_column;                 // 4 or 5
  std::string_view auxiliary_echo;
  std::string_view noprint_echo;
  std::string_view parameter_echo;
  std::string_view reuse_message;
  std::string_view over_capacity_format;
  std::string_view count_format;
  std::string_view heading_layered, heading_node;
  std::string_view return_heading, return_heading_layered, return_heading_node;
  std::string_view activation_routine;
  std::string_view activation_heading_layered, activation_heading_node;
  std::string_view activation_return_heading;
  std::string_view activation_return_layered, activation_return_node;
  bool qrt() const { return package == "QRT"; }
};

extern const return_flow_member QRT_MEMBER, DRT_MEMBER;

// Header, options and parameter definitions (allocate-and-read).
void return_flow_allocate_read(const return_flow_member& m, return_flow_state& s, int input_unit);
// The rows and activated parameters of one stress period (QRT distributes
// its return flows afterwards, DRT counts its recipients).
void return_flow_read_period(const return_flow_member& m, return_flow_state& s, int input_unit);

// Reads rows first_row .. first_row + count - 1 with their return data; for
// QRT returns the recipient nodes of the rows with a non-zero count, row after
// row. print_flag 1 echoes, 99 does not.
std::vector<int> read_return_flow_list(const return_flow_member& m, return_flow_state& s, int count,
                                       int first_row, int input_unit, int print_flag);
// Activates one parameter instance and appends its rows (QRT: with their
// recipients) after the active rows. A negative output unit echoes nothing.
void activate_return_flow_parameter(const return_flow_member& m, return_flow_state& s,
                                    int input_unit, int output_unit);

// The named routines of both packages.
void QRT_READ_LIST(return_flow_state& s, int count, int first_row, int input_unit, int print_flag);
void DRT_READ_LIST(return_flow_state& s, int count, int first_row, int input_unit, int print_flag);
void SGWF2QRT7LS(int input_unit, int output_unit);
void SGWF2DRT7LS(int input_unit, int output_unit);

// The sum of the positive recipient counts of active rows 1..rows.
int qrt_recipient_entries(const return_flow_state& s, int rows);

// The frame of a return-flow budget step, the same for both packages: made
// at the start of the step, it writes the compact-list header (of `entries`
// records: the rows and their recipients) and clears the budget buffer;
// print_heading() writes the listing's heading before its first row;
// entry() writes one compact record with the row's auxiliary values, which
// start in column first_aux; finish() writes the array records and adds the
// budget-table row of the rates rounded to single precision.
struct return_flow_budget {
  return_flow_budget(return_flow_state& state, std::string_view label, int kstp, int kper, int first_aux,
                     int entries);
  void print_heading();
  void entry(int node, float value, std::span<const float> row) const;
  void finish(double rate_in, double rate_out) const;

  return_flow_state& s;
  std::string_view label;
  int kstp, kper;
  int first_aux;
  budget_output mode;
  int naux;  // auxiliary values saved: the package's count when output control asks, else 0
  bool heading_printed = false;
};

}  // namespace sim
