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
  // The line buffer every record of the file is read into, and the one
  // every echo line is made in.
  std::string line = std::string(200, ' ');
  std::string echo;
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
  std::int32_t integer() const { return *static_cast<const std::int32_t*>(target); }
  float real() const { return *static_cast<const float*>(target); }
};

// A record of the file as messages name it ("NODE RECORD 3"); the text is
// made only when a message needs it.
struct cln_record_name {
  std::string_view kind;
  int number = 0;
  std::string text() const { return number > 0 ? std::string(kind) + " " + std::to_string(number) : std::string(kind); }
};

// Reads the next record of the network file (comment lines skipped and
// echoed) and takes its values in order: words with free input, otherwise
// fields of 10 columns (a real written without a point has 3 implied
// decimals). A missing word or field reads as 0. `record` names the record in
// the message when a field is not a number. Leaves the record in
// cln_reading.line; returns the column after the last value taken.
int cln_read_record(std::initializer_list<cln_field> fields, const cln_record_name& record);

// A column of an echo table: its heading, right-aligned in `width`.
struct cln_echo_column {
  std::string_view heading;
  int width;
};
// The table's title, a line of 40 dashes, the headings and dashes under each.
void cln_write_echo_heading(std::string_view title, std::span<const cln_echo_column> columns);
// One line of an echo table: the values in the columns' order, integers as
// integers, reals in exponent form, each right-aligned in its column.
void cln_write_echo_line(std::span<const cln_echo_column> columns, std::initializer_list<cln_field> values);

}  // namespace sim
