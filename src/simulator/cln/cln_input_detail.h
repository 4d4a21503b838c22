#pragma once

// What the network file's readers share (cln_input.cpp, cln_section_input.cpp):
// the file being read, the temporary segment lists, the record reader for
// fixed and free input, the echo tables' layout and the input stop.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The network file being read. The named steps of the discretization input
// take no arguments: they work on this and on cln_network.
struct cln_read_state {
  int input_unit = 0;
  int list_unit = 0;
  bool print_ia_ja = false;
  // Segment form only: the cumulative node counts (entries 0 to NCLN) and
  // the node list of all segments, released once the connectivity is built.
  std::vector<int> segment_ends;
  std::vector<int> segment_nodes;
  // The line buffer every record of the file is read into.
  std::string line = std::string(200, ' ');
};
inline cln_read_state cln_reading;

// Stops on an input error of the network file: the message names the file
// and what is wrong (the record among it), goes to the list file and is the
// stop's text.
[[noreturn]] void cln_input_stop(const std::string& what);

// One value a record gives: an integer or a single-precision real.
struct cln_field {
  enum class kind { integer, real };
  kind type;
  void* target;
  cln_field(std::int32_t& v) : type(kind::integer), target(&v) {}
  cln_field(float& v) : type(kind::real), target(&v) {}
};

// Reads the next record of the network file (comment lines skipped and
// echoed) and takes its values in order: words with free input, otherwise
// fields of 10 columns (a real written without a point has 3 implied
// decimals). A missing word or field reads as 0. `record` names the record in
// the message when a field is not a number. Leaves the record in
// cln_reading.line; returns the column after the last value taken.
int cln_read_record(std::initializer_list<cln_field> fields, std::string_view record);

// A column of an echo table: its heading, right-aligned in `width`.
struct cln_echo_column {
  std::string_view heading;
  int width;
};
// The table's title, a line of 40 dashes, the headings and dashes under each.
void cln_write_echo_heading(std::string_view title, std::span<const cln_echo_column> columns);
// Fields of an echo line, each right-aligned in its column's width.
void cln_echo_integer(std::string& text, int value, const cln_echo_column& column);
void cln_echo_real(std::string& text, float value, const cln_echo_column& column);

}  // namespace sim
