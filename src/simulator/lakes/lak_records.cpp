/*
 * Hands out the lake file's values one at a time, loading a record only when a value needs it. The
 * integer and real readers share next_field, which cuts the text and calls load_record; position,
 * field count and end flag persist between calls, so values must be requested in file order.
 */
#include "simulator/lakes/lak_records.h"

#include <cstdint>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/utilities/records.h"

namespace sim {

namespace {

bool separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

}  // namespace

// The words are views into `line`, which must outlive them. Runs of separators collapse, so "1,,2"
// gives two words; words beyond `capacity` are dropped.
std::size_t split_line_words(std::string_view line, std::string_view* words, std::size_t capacity) {
  std::size_t count = 0, i = 0;
  while (i < line.size() && count < capacity) {
    while (i < line.size() && separator(line[i])) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !separator(line[i])) ++i;
    words[count++] = line.substr(start, i - start);
  }
  return count;
}

std::string lake_file_text() { return input_file_text(lak_state.LAK_INPUT_UNIT); }

void stop_lake_input(const std::string& message) {
  stop_boundary_input("LAK INPUT (" + lake_file_text() + "): " + message);
}

void stop_lake_input_at(const std::string& message, const read_position* origin) {
  STOP_WITH_MESSAGE_AT("LAK INPUT (" + lake_file_text() + "): " + message, origin);
}

bool lak_statement::load_record() {
  // Once a tolerated end is met, later requests fail here without reading again.
  if (at_end_) return false;
  if (!read_record(unit_, record_)) {
    if (!tolerant_) stop_lake_input("THE FILE ENDS WHERE A RECORD IS REQUIRED");
    at_end_ = true;
    record_.clear();
    return false;
  }
  // A CRLF file would otherwise leave the carriage return attached to the last word.
  if (!record_.empty() && record_.back() == '\r') record_.pop_back();
  position_ = 0;
  fields_in_record_ = 0;
  loaded_ = true;
  return true;
}

std::string lak_statement::next_field(int width) {
  // With per_record_ 6, the seventh value starts a new record even if text remains.
  if (!loaded_ || fields_in_record_ >= per_record_) {
    if (!load_record()) return std::string();
  }
  if (free_) {
    // Free format passes over blank records until a word turns up.
    for (;;) {
      while (position_ < record_.size() && separator(record_[position_])) ++position_;
      if (position_ < record_.size()) break;
      if (!load_record()) return std::string();
    }
    const std::size_t start = position_;
    while (position_ < record_.size() && !separator(record_[position_])) ++position_;
    ++fields_in_record_;
    return record_.substr(start, position_ - start);
  }
  std::string field;
  // A field past the record's end stays empty; substr would throw beyond the size.
  if (position_ < record_.size()) field = record_.substr(position_, static_cast<std::size_t>(width));
  position_ += static_cast<std::size_t>(width);
  ++fields_in_record_;
  return field;
}

int lak_statement::next_integer(int width) {
  const std::string field = next_field(width);
  std::int32_t value = 0;
  if (at_end_) return 0;
  if (!parse_integer_field(field, value)) stop_lake_input("\"" + field + "\" IS NOT AN INTEGER");
  return value;
}

template <class Real>
Real lak_statement::next_value(int width, int implied_decimals) {
  const std::string field = next_field(width);
  Real value = 0;
  if (at_end_) return 0;
  // Fixed text 12345 with 4 implied decimals means 1.2345; in free format it stays 12345.
  if (!parse_real_field(field, value, free_ ? 0 : implied_decimals))
    stop_lake_input("\"" + field + "\" IS NOT A NUMBER");
  return value;
}

float lak_statement::next_real(int width, int implied_decimals) {
  return next_value<float>(width, implied_decimals);
}

}  // namespace sim
