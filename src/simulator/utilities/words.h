#pragma once

// Line reading, word parsing and the stop routine of the simulator's input.
//
// A line is a caller-owned std::string whose size is its fixed length L
// (200 for package lines, 300 for name-file lines, ...); columns are numbered
// 1 to L. Records read into it are blank-padded to L; a longer record is cut
// at L, and column L is the parser's sentinel blank. What a cut takes is lost
// only where no reader wants it (a comment line, a note after the values):
// when PARSE_NEXT_WORD is asked for a word that lay beyond column L-1, or
// finds one the cut split, the run stops naming the unit, its file, the line
// and the lengths, since a value would otherwise be lost without a word.
//
// Walking a line:
//   std::string line(200, ' ');
//   READ_LINE_SKIP_COMMENTS(in, iout, line);
//   int col = 1, istart, istop, n; float r;
//   PARSE_NEXT_WORD(line, col, istart, istop, 1, n, r, iout, in);  // keyword
//   std::string key = word_text(line, istart, istop);
//   PARSE_NEXT_WORD(line, col, istart, istop, 2, n, r, iout, in);  // integer

#include <string>
#include <string_view>

#include "simulator/utilities/stop.h"

namespace sim {

// Upper-cases the lower-case ASCII letters among the first `length`
// characters (at most the text's size); nothing for length <= 0.
void UPPER_CASE_TEXT(std::string& text, int length);

// True for a line of blanks and tabs only (or none): a tab separates words
// as a blank does, so a line holding nothing else holds no word.
bool is_blank_line(std::string_view text);

// Reads the next record of `unit` into `line` (blank-padded to its size, or
// cut at it; a line of size 0 is given 200 columns). False at end of file.
// A value wanted from beyond a cut stops as above, also reported on
// `list_unit` when it is > 0.
bool read_fixed_record(int unit, std::string& line, int list_unit = 0);

// Reads records of `input_unit` into `line` until one does not begin with
// "#"; each skipped comment, cut at the line's length, is echoed on
// `list_unit` (when > 0) as one blank and the comment without trailing
// blanks. End of file is an error naming the unit and its file.
void READ_LINE_SKIP_COMMENTS(int input_unit, int list_unit, std::string& line);

// The same, but false at end of file instead of stopping (for readers of
// optional records).
bool try_read_line_skip_comments(int input_unit, int list_unit, std::string& line);

// Finds the next word of `line` from `column` (see the header comment of
// words.cpp for the exact column arithmetic). Mode 0 locates, 1 upper-cases
// the word in the line, 2 converts it to an integer, 3 to a single-precision
// real. A failed conversion with error_unit < 0 zeroes both values and puts
// "E" in column L; with error_unit 0 (console) or > 0 it writes a three-record
// report there and stops the simulator.
void PARSE_NEXT_WORD(std::string& line, int& column, int& word_start, int& word_end, int mode,
                     int& integer_value, float& real_value, int error_unit, int input_unit);

// Columns first..last (1-based) of the line: the word PARSE_NEXT_WORD found.
std::string word_text(const std::string& line, int first, int last);

// A line taken apart word by word with PARSE_NEXT_WORD from `column`: each
// call parses the next word and returns its text; the word's columns and its
// converted value stay in the members. Conversion failures are reported on
// `list_unit` (or the error unit given) naming `input_unit`.
struct word_reader {
  std::string& line;
  int input_unit;
  int list_unit;
  int column = 1, start = 0, end = 0, integer = 0;
  float real = 0.0f;

  std::string next(int mode, int error_unit);
  std::string next(int mode) { return next(mode, list_unit); }
  // The next word converted to an integer, or to a single-precision real.
  int next_integer() {
    next(2);
    return integer;
  }
  float next_real() {
    next(3);
    return real;
  }
};

// Writes " " + text on the console when the text is not all blanks, then
// stops the simulator: throws simulator_stop (status 1) after the standard-
// error notice and a flush of every unit (stop.h). Never returns.
[[noreturn]] void STOP_WITH_MESSAGE(const std::string& text);

// The same for a value read earlier (a check made when the value is used):
// the stop names `origin`, the file and line the value came from, in place
// of the line read last.
[[noreturn]] void STOP_WITH_MESSAGE_AT(const std::string& text, const read_position& origin);
// The same for a position that may be unknown (null, or without a file):
// then the stop names the line read last.
[[noreturn]] void STOP_WITH_MESSAGE_AT(const std::string& text, const read_position* origin);

}  // namespace sim
