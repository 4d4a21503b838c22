#pragma once

// The shape of a record that a reader takes list-directed from a unit, for
// inputs whose records follow one another without separators: a block of
// change records after its count record, a stress period's rows after its
// count line. A record left over or missing there is read as the next
// record of another kind, and its numbers are taken silently as counts or
// values. A count record has a shape of its own (so many numbers on one
// line) that a row does not share, so the reader can tell and stop at the
// line that is out of place.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"

namespace sim {

// The records of a unit as a list-directed read takes them, keeping the
// first and the last one that holds a word (blank records, which the read
// passes over, are not counted).
class watched_records : public record_source {
 public:
  explicit watched_records(int unit) : source_(unit) {}
  // A read that must find its values on one line: when it asks for a second
  // record with a word, the run stops with the text `message` makes of the
  // first, naming where that was read.
  using message_maker = std::function<std::string(const std::string& first_record)>;
  watched_records(int unit, message_maker message) : source_(unit), one_line_message_(std::move(message)) {}
  bool next(std::string& record) override;
  std::string describe() const override { return source_.describe(); }
  // Where the first record with a word was read, and the last such record.
  const read_position& first_position() const { return first_; }
  const std::string& last_record() const { return last_; }

 private:
  unit_records source_;
  message_maker one_line_message_;
  int with_words_ = 0;
  read_position first_;
  std::string first_record_;
  std::string last_;
};

// The words of a record (separated by blanks, tabs and commas) that read as
// numbers, up to the first that does not: a note after the values, as
// "1 1  layers of systems 1 and 2", ends the count.
int leading_numbers_in_record(std::string_view record);

}  // namespace sim
