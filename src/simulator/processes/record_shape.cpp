/*
 * Passes a unit's records on unchanged while noting the first and last that hold a word, and
 * counts the numbers that open a record.
 */
#include "simulator/processes/record_shape.h"

#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

bool has_word(std::string_view record) {
  for (char c : record)
    if (!is_separator(c)) return true;
  return false;
}

}  // namespace

bool watched_records::next(std::string& record) {
  if (!source_.next(record)) return false;
  if (has_word(record)) {
    // The count grows before the test, so the first record is only noted and the second stops the
    // run if a message maker was given.
    if (++with_words_ == 1) {
      first_ = last_read_position();
      first_record_ = record;
    } else if (one_line_message_) {
      STOP_WITH_MESSAGE_AT(one_line_message_(first_record_), first_);
    }
    last_ = record;
  }
  return true;
}

int leading_numbers_in_record(std::string_view record) {
  int count = 0;
  std::size_t i = 0;
  while (i < record.size()) {
    while (i < record.size() && is_separator(record[i])) ++i;
    const std::size_t start = i;
    while (i < record.size() && !is_separator(record[i])) ++i;
    if (i == start) break;
    double value = 0.0;
    // With "1,2 x 3" the count stays 2, since x ends it.
    if (!parse_real_field(record.substr(start, i - start), value)) break;
    ++count;
  }
  return count;
}

}  // namespace sim
