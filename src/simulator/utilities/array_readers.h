#pragma once

// Input arrays read through their array control records (array_control.h).
//
// Layer readers: one layer or cross section of rows x columns values, stored
// row after row, the columns of a row contiguous. The layer argument is > 0
// for a layer, 0 for none, < 0 for a cross section; it only words the
// listing. A "(BINARY)" or negative-unit source is one head-save record
// (array_savers.h): the real reader skips its 44-byte header, the double
// reader a 52-byte header with float64 times, the integer reader reads the
// values from the unit's position without a header.
//
// One-dimensional readers: `count` values from the first element of the span
// (the caller passes the range to fill, for a layer its first node on). The
// layer argument (0 or a layer number) only words the listing. A binary
// source (negative unit) stores the values as read: no multiplier, no echo.
// The integer reader has no binary form: a negative unit gives a constant
// array of the multiplier.
//
// Connection readers: values given per connection of an unstructured grid's
// input, stored once per connection pair at SYMMETRIC_INDEX of the shared
// model state (model_state.h), which also provides NODES, NJA, NJAS, IA and
// JA. `input_row_pointer` is the input's own row pointer (NODES + 1 entries,
// GRID_IA): the values of node n occupy input positions row_pointer(n) to
// row_pointer(n+1) - 1, and entry j of node n is the model position IA(n) + j.
// Entries of pairs the input does not cover keep the caller's values.
//
// Every size, row pointer, binary header and pair number is checked before
// anything is stored; a failure writes its message to the list unit and stops
// the run (STOP_WITH_MESSAGE), as does any input error.

#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

void READ_ARRAY_REAL_LAYER(std::span<float> array, std::string_view name, int rows, int columns,
                           int layer, int input_unit, int list_unit);
void READ_ARRAY_INTEGER_LAYER(std::span<std::int32_t> array, std::string_view name, int rows,
                              int columns, int layer, int input_unit, int list_unit);
void READ_ARRAY_DOUBLE_LAYER(std::span<double> array, std::string_view name, int rows,
                             int columns, int layer, int input_unit, int list_unit);

void READ_ARRAY_REAL_1D(std::span<float> array, std::string_view name, int count, int layer,
                        int input_unit, int list_unit);
void READ_ARRAY_INTEGER_1D(std::span<std::int32_t> array, std::string_view name, int count,
                           int layer, int input_unit, int list_unit);
void READ_ARRAY_DOUBLE_1D(std::span<double> array, std::string_view name, int count, int layer,
                          int input_unit, int list_unit);

// symmetric_flag 1: the input holds one value per connection pair: NJAS
// values when the input count equals NJA (value k for pair k), otherwise
// (input count - NODES) / 2 values, one per pair of the input layout, taken in
// the order the input's rows list their pairs (each pair in the row of its
// lower-numbered node). Any other flag: one value per input position
// (diagonals included), of which each pair takes the one listed in the row of
// its lower-numbered node.
void READ_CONNECTION_ARRAY_REAL(std::span<float> per_pair,
                                std::span<const std::int32_t> input_row_pointer,
                                std::string_view name, int input_count, int input_unit,
                                int list_unit, int symmetric_flag);
void READ_CONNECTION_ARRAY_INTEGER(std::span<std::int32_t> per_pair,
                                   std::span<const std::int32_t> input_row_pointer,
                                   std::string_view name, int input_count, int input_unit,
                                   int list_unit, int symmetric_flag);
// One value per input position, split by direction: for the pair of nodes
// n < m, `upper` takes the value listed in n's row and `lower` the value
// listed in m's row. The input count may not exceed NJA. The listing shows
// the array as layer 1.
void READ_CONNECTION_ARRAY_REAL_SYMMETRIC(std::span<float> upper, std::span<float> lower,
                                          std::string_view name,
                                          std::span<const std::int32_t> input_row_pointer,
                                          int input_count, int input_unit, int list_unit);

}  // namespace sim
