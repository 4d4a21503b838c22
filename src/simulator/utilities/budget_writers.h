#pragma once

// Budget record writers: the cell-by-cell budget records (one per term and
// time step) on binary budget units, and the line most of them add to the
// list file.
//
// A record, as the bytes follow one another on the unit (little-endian int32
// and float32, no record markers):
//   header, 36 bytes     TSTP, SPER, ITEM (16 characters), NCOL, NROW, NLAY
//                        NLAY > 0: full record; NLAY < 0: compact record
//   compact header, 16   IMETH, DELT, PERTIM, TOTIM (times rounded to float32)
//   body by form         full and IMETH 1: N values (N = NCOL x NROW x |NLAY|)
//                        IMETH 2: NLIST, then NLIST x (number, value)
//                        IMETH 3: NCOL x NROW layer indicators, then the value
//                          at each indicated layer (node form: node numbers,
//                          then their values)
//                        IMETH 4: layer 1's NCOL x NROW values (node form: the
//                          listed nodes' values)
//                        IMETH 5: NAUX + 1, NAUX names of 16 characters,
//                          NLIST, then NLIST x (number, value, NAUX values)
// Layered forms address a cell by column, row and layer and write the cell
// number ((layer - 1) x NROW + row - 1) x NCOL + column; the node forms (names
// ending in U) write node numbers and 1 as NROW (and -1 or +1 as NLAY).
//
// List records (IMETH 2 and 5) are announced by a header routine with their
// entry count and completed by exactly that many entry writes on the same
// unit. The writers hold a list record back until its last entry arrives and
// then write it whole, so that a budget file never holds a list whose count
// does not match its entries: an entry with no list waiting for it (more
// entries than announced), an entry of another size than the header's form,
// a new record on the unit before the list is complete, and a negative entry
// count are refused, and the run stops with nothing of that list written.
// check_budget_lists_complete() refuses lists that are still short (the budget
// routine's end, or the end of a time step).
//
// Arrays must hold the values their header announces; an array too small, a
// layer indicator outside 1..NLAY or a listed node outside the value array
// stops the run before the record is written. Failures write their message to
// the list unit and stop the simulator (STOP_WITH_MESSAGE).

#include <span>
#include <string>
#include <string_view>

namespace sim {

// Full records: list line always.
void UBUDSV(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
            int ncol, int nrow, int nlay, int list_unit);
void UBUDSVU(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
             int nodes, int list_unit);

// Compact records: list line when list_unit > 0.
void UBDSV1(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
            int ncol, int nrow, int nlay, int list_unit, double delt, double pertim, double totim);
void UBDSV1U(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
             int nodes, int list_unit, double delt, double pertim, double totim);
void UBDSV2(int kstp, int kper, std::string_view text, int unit, int ncol, int nrow, int nlay,
            int nlist, int list_unit, double delt, double pertim, double totim);
void UBDSV2U(int kstp, int kper, std::string_view text, int unit, int nodes, int nlist,
             int list_unit, double delt, double pertim, double totim);
// option 1: IMETH 4 (layer 1's values); otherwise IMETH 3 with the indicators.
void UBDSV3(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
            std::span<const int> layer_indicators, int option, int ncol, int nrow, int nlay,
            int list_unit, double delt, double pertim, double totim);
void UBDSV3U(int kstp, int kper, std::string_view text, int unit, std::span<const float> values,
             std::span<const int> node_list, int count, int option, int nodes, int list_unit,
             double delt, double pertim, double totim);
void UBDSV4(int kstp, int kper, std::string_view text, int naux,
            std::span<const std::string> auxiliary_names, int unit, int ncol, int nrow, int nlay,
            int nlist, int list_unit, double delt, double pertim, double totim);
void UBDSV4U(int kstp, int kper, std::string_view text, int naux,
             std::span<const std::string> auxiliary_names, int unit, int nodes, int nlist,
             int list_unit, double delt, double pertim, double totim);

// Entries of IMETH 2 records.
void WRITE_BUDGET_LIST_ENTRY(int unit, int ncol, int nrow, int column, int row, int layer,
                             float value);
void WRITE_BUDGET_LIST_ENTRY_NODE(int unit, int nodes, int node, float value);
// Entries of IMETH 5 records: the auxiliary values are the list row's columns
// first_auxiliary_column .. first_auxiliary_column + naux - 1 (1-based).
void WRITE_BUDGET_LIST_ENTRY_CELL_AUX(int unit, int ncol, int nrow, int column, int row,
                                      int layer, float value, std::span<const float> list_row,
                                      int row_size, int naux, int first_auxiliary_column);
void WRITE_BUDGET_LIST_ENTRY_NODE_AUX(int unit, int nodes, int node, float value,
                                      std::span<const float> list_row, int row_size, int naux,
                                      int first_auxiliary_column);

// A boundary list whose rows may name connected-linear-network nodes (global
// node numbers above `nodes`): the IMETH 5 header of the grid rows on `unit`
// and, when cln_unit > 0, of the network rows on `cln_unit`. `list` holds
// nlist rows of row_width values, the node in column 1.
void SAVE_LIST_BUDGET_SPLIT_CLN(int unstructured_flag, int kstp, int kper, int list_unit,
                                int unit, int cln_unit, int nodes, int cln_nodes, int ncol,
                                int nrow, int nlay, int nlist, int row_width, int naux,
                                std::span<const int> boundary, std::string_view text,
                                std::span<const std::string> auxiliary_names, double delt,
                                double pertim, double totim, std::span<const float> list);
// The same two headers for lists counted by the caller: grid_count entries on
// `unit`, cln_count on `cln_unit` (none when cln_unit <= 0). When both are one
// unit the network record follows the grid record whole.
void BEGIN_SPLIT_CLN_LISTS(int unstructured_flag, int kstp, int kper, int list_unit, int unit, int cln_unit,
                           int nodes, int cln_nodes, int ncol, int nrow, int nlay, int grid_count, int cln_count,
                           int naux, std::string_view text, std::span<const std::string> auxiliary_names,
                           double delt, double pertim, double totim);
// One row's entry, on the unit its node belongs to (network nodes numbered
// from 1 on the network's unit, dropped when cln_unit <= 0).
void WRITE_BUDGET_LIST_ENTRY_SPLIT_CLN(int unstructured_flag, int node, int nodes, int cln_nodes,
                                       int unit, int cln_unit, int row_size,
                                       int first_auxiliary_column, int naux, float value,
                                       std::span<const float> list_row,
                                       std::span<const int> boundary, int ncol, int nrow);

// Stops when a list record on any unit still waits for entries.
void check_budget_lists_complete();
// Entries a list record on `unit` still waits for (0 when none waits).
int pending_budget_entries(int unit);
// Drops every waiting list record unwritten (a new model read, tests).
void discard_budget_lists();

}  // namespace sim
