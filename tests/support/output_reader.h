#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Reads a particle output file (pathline, endpoint or velocity: the three
// share one self-describing format) and turns it into text, so tests can
// compare whole files or single values. Knows the format from its layout
// alone: a 16-byte header, a field table, then records of the described
// fields.
struct output_file_contents {
  struct field {
    std::string name;  // the name bytes before the NUL, trailing blanks cut
    std::int32_t size = 0;
    std::int32_t type = 0;  // 1 int32, 2 float64, 3 text
  };
  using value = std::variant<std::int32_t, double, std::string>;

  std::string header;  // the 16 header bytes as they are
  bool has_table = false;
  std::vector<field> fields;
  std::vector<std::vector<value>> records;

  // Index of the named field; throws when there is none.
  std::size_t column(const std::string& name) const;
  std::int32_t integer(std::size_t record, const std::string& name) const;
  double real(std::size_t record, const std::string& name) const;
  std::string text(std::size_t record, const std::string& name) const;  // blanks at the end cut

  // The whole file as text: "header <version>", then "fields" and one
  // "NAME size type" line per field, then one line per record with
  // NAME=value pairs (reals to 17 significant digits, texts quoted).
  std::string to_text() const;
};

// Throws std::runtime_error naming the problem for a file that cannot be
// read, is truncated or does not follow the format.
output_file_contents read_output_bytes(const std::string& bytes);
output_file_contents read_output_file(const std::string& path);

// Forms in which two runs' outputs are compared byte for byte (the
// golden-output test and bench/identity_check.sh through the framework model
// generator's "canonical" and "untimed" modes).
//
// The file with its records in byte order: the workers of a run with several
// threads write whole records in an order of their own. A file of the
// header alone is returned as it is; throws for a file that ends inside a
// record.
std::string with_records_sorted(const std::string& bytes);

// A console transcript or run log without the lines that hold clock times
// and timings (those containing "Tracking:", "Reading:", "Elapsed",
// "Started", "Finished", "\"minutes\"" or "\"seconds\""), which differ from
// run to run.
std::string without_clock_lines(const std::string& text);

// A console transcript without its progress bars ("[|||   ]  30 %" and the
// carriage return after it): which percentages are shown depends on
// timing, even with one thread.
std::string without_progress_bars(const std::string& text);
