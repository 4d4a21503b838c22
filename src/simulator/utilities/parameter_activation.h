#pragma once

// Named parameters put to use in each stress period: activation of array and
// list parameters (and of one of their instances), substitution into layer
// arrays through the multiplier and zone arrays, list substitution, and the
// check that the parameters of a type cover every active cell.
//
// The share of an instance: a parameter's clusters or list rows divided into
// equal consecutive shares, one per instance; instance k's share begins at
// first location + (k - 1) x share size. Without instances (or with one) the
// share is the whole range.
//
// Layer arrays hold NCOL x NROW values row after row (unstructured grids: the
// layer's node count as NCOL and 1 as NROW); the multiplier and zone arrays of
// mult_zone_arrays.h use the same positions. Every array's size, every cluster
// and every list row is checked before it is used.
//
// Every failure writes its records to the list unit and stops the simulator
// through STOP_WITH_MESSAGE with a blank text.

#include <span>
#include <string>
#include <string_view>

namespace sim {

// Makes every parameter of `type` inactive (start of each stress period).
void RESET_PARAMETER_ACTIVE_FLAGS(std::string_view type);

// Activates `line_count` parameter lines of a stress period and builds the
// array from them (zeroed before the first); the print code may be replaced
// by a word after the parameter name. Prints the array when done.
void UPARARRSUB2(std::span<float> array, int ncol, int nrow, int layer, int line_count,
                 int input_unit, int list_unit, std::string_view type,
                 std::string_view array_name, std::string_view package_name, int& print_code);

// Builds one layer array from all parameters of a type and prints it.
void SUBSTITUTE_ARRAY_PARAMETERS(std::span<float> array, int ncol, int nrow, int layer,
                                 std::string_view type, int list_unit,
                                 std::string_view array_name, int print_code);

// Adds the clusters of one parameter's active share (its whole range without
// instances) on `layer`; zeroes the array first when asked. `cells_changed`
// counts the cell additions.
void SUBSTITUTE_ONE_ARRAY_PARAMETER(std::span<float> array, int ncol, int nrow,
                                    int parameter_index, int layer, bool zero_first,
                                    int& cells_changed);

// Checks that the parameters of `type` cover every active cell of a layer.
// `boundary` is the whole boundary array of a layered grid (layer `layer`
// used), or the layer's own part on an unstructured grid.
void UPARARRCK(std::span<float> work, std::span<const int> boundary, int list_unit, int layer,
               int ncol, int nlay, int nrow, int unstructured_flag, std::string_view type);

// Activates one list parameter and appends its share of rows to the active
// rows of the list. A negative list unit reports on its absolute value but
// prints neither heading nor rows.
void UPARLSTSUB(int input_unit, std::string_view package_name, int list_unit,
                std::string_view type, std::span<float> list_array, int row_width,
                int row_capacity, int columns_copied, int last_usable_active_row,
                int& active_rows, int first_scaled_column, int last_scaled_column,
                std::string_view label, std::span<const std::string> auxiliary_names,
                int auxiliary_capacity, int auxiliary_count);

// Activates one list parameter and returns its share's rows and its value.
void UPARLSTLOC(int input_unit, std::string_view package_name, int list_unit,
                std::string_view type, int& first_row, int& last_row, float& value);

// UPARLSTLOC for a package with an activation routine of its own, named
// `caller` in the messages: a blank line before the parameter echo, then the
// checks of UPARLSTSUB; returns the slot, its share's rows and its value.
void activate_list_parameter(int input_unit, std::string_view package_name, int list_unit,
                             std::string_view type, std::string_view caller, int& parameter_index,
                             int& first_row, int& last_row, float& value);

// Finds a defined parameter by name for a package that reads names itself.
void FIND_PARAMETER_BY_NAME(std::string_view name, std::string_view type,
                            std::string_view package_name, int& parameter_index, int list_unit);

}  // namespace sim
