#pragma once

// Record reading of the lake file, shared by its readers.
//
// One `lak_statement` is one read of the lake file: it starts at the next
// record and takes values from as many records as it needs, either as words
// (free format: blanks, commas and tabs separate them) or as fixed fields of
// a given width, `per_record` fields to a record. Reals of fixed fields
// written without a point take the implied decimals the caller gives.
//
// End of file inside a statement stops the run naming the lake file, unless
// the statement is tolerant: then `at_end()` turns true and the values read
// are 0. A value that does not convert stops the run naming the file and the
// text.

#include <string>
#include <string_view>

#include "simulator/core/value_ranges.h"

namespace sim {

// ---- the package's physical inputs and their ranges ---------------------------
//
// A negative lakebed leakance would turn the seepage of its interface round
// (a lake above a low water table drawing water up from it). A leakance is
// used where it becomes an interface's leakance and that interface feeds an
// active cell: only there is it checked, so cells away from the lakes, and
// interfaces over inactive columns, may hold anything. The volumes and areas
// of the table files (TABLEINPUT), which every lookup uses, are checked row
// by row as they are read. THETA, NSSITR, SSCNCR and the surface depth are
// settings with a meaning at every value; stages and sills are
// elevations; the rates of precipitation, evaporation, runoff (negative: a
// share of the precipitation) and withdrawal are specified flows whose sign
// the lake's balance reads.
inline constexpr value_rule LAK_LEAKANCE{"LAKEBED LEAKANCE", value_range::zero_or_more};
inline constexpr value_rule LAK_TABLE_VOLUME{"VOLUME", value_range::zero_or_more};
inline constexpr value_rule LAK_TABLE_AREA{"AREA", value_range::zero_or_more};

// The banner of the lake file's input, and one row of a lake's
// stage/volume/area table, as the list file shows them.
inline constexpr std::string_view LAK_BANNER =
    "(1X,/1X,'LAK7 -- LAKE PACKAGE, VERSION 7, 6/28/2006 INPUT READ FROM UNIT',I3)";
inline constexpr std::string_view LAK_TABLE_ROW_FORMAT = "(3(1X,1PE13.5))";

class lak_statement {
 public:
  lak_statement(int unit, bool free_format, int per_record = 1000000, bool tolerant = false)
      : unit_(unit), free_(free_format), per_record_(per_record), tolerant_(tolerant) {}

  int next_integer(int width);
  float next_real(int width, int implied_decimals);
  bool at_end() const { return at_end_; }

 private:
  // The next field's text ("" at a tolerated end of file).
  std::string next_field(int width);
  bool load_record();
  template <class Real>
  Real next_value(int width, int implied_decimals);

  int unit_;
  bool free_;
  int per_record_;
  bool tolerant_;
  bool at_end_ = false;
  bool loaded_ = false;
  std::string record_;
  std::size_t position_ = 0;
  int fields_in_record_ = 0;
};

// The words of one line (blanks, commas and tabs separate them).
std::size_t split_line_words(std::string_view line, std::string_view* words, std::size_t capacity);

// " LAK INPUT (FILE lake.lak): " + message on the list file, and a stop.
[[noreturn]] void stop_lake_input(const std::string& message);
// The same for a value read earlier: the stop names `origin` (the value's
// line), or the line read last when it is null.
[[noreturn]] void stop_lake_input_at(const std::string& message, const read_position* origin);
// "FILE lake.lak" of the lake unit now open.
std::string lake_file_text();

}  // namespace sim
