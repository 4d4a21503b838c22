#pragma once

// Formatted record I/O of the simulator: edit-descriptor formats, list-
// directed (free-form) records and the numeric field conversions under them.
//
// FORMAT TEXTS  "(1X,I5,2X,1P,E12.4,A)"; blanks outside quotes and letter case
// do not matter. Parse once: `edit_format f("(...)")`, or `cached_format(text)`
// which keeps every parsed text for the rest of the run. A malformed text is an
// error (simulator_stop) that quotes the text.
//
// OUTPUT EDITING (standard Fortran rules; rounding is to nearest on the exact
// binary value, ties to even, as C's printf does):
//   'text' "text" nH  literal text ('' inside '...' is one apostrophe)
//   nX          n blanks; blanks at the end of a record are not written,
//               except in a record that holds nothing else ("(1X)" is " ")
//   Tn TLn TRn  move to column n / n left / n right
//   /           end the record, start a new one (n/ repeats)
//   :           stop here when no items remain
//   kP          scale factor for the E, D and G items after it in the same
//               write (it survives reversion). E,D: k digits before the point,
//               d-k+1 after (k=1: d.ddddE+ee); G in F form: no effect; G in
//               E form: as E. F items are never scaled: the simulator's list
//               layouts put F fields after 1P and expect their plain values.
//   Iw  Iw.m    integer right-justified, at least m digits (Iw.0 of 0 is all
//               blanks); I0 minimal width
//   Fw.d        fixed, d decimals; "0." keeps its zero only when it fits;
//               F0.d minimal width
//   Ew.d Ew.dEe Dw.d   exponent form 0.dddE+ee (or with kP as above); exponent
//               beyond 99 drops the letter: 0.123+100; with Ee, e digits
//   Gw.d Gw.dEe general: for a value that rounds (to d significant digits) to
//               0.1 <= |x| < 10**d, or 0, F(w-n).(d-i) then n blanks (n=4, or
//               e+2), with i digits before the point; otherwise Ew.d (with kP)
//               An integer item under G is written as Iw.
//   Aw  A       text: Aw right-justifies a shorter text, keeps the first w
//               characters of a longer one; A writes the text at its length
//   n(...)      group repeated n times; nIw, nFw.d ... repeat a descriptor
//   S SP SS BN BZ accepted; SP writes + before non-negative numbers
// A minus sign is written for negative values, also when they round to zero
// (-0.001 in F5.2 is "-0.00"). NaN and infinities are written as "NaN",
// "Infinity" or "Inf" right-justified. A number that does not fit its field
// is written as w asterisks.
// Items run out: editing stops at the next data descriptor or ":". Items
// remain at the end of the format: a new record starts and editing goes on
// from the last top-level parenthesised group (its repeat count included), or
// from the start when there is none.
//
// INPUT EDITING (`read_formatted`): each read starts on a new record; a field
// beyond the end of the record reads as blanks; blanks inside a numeric field
// are ignored (after BZ they are zeros), an all-blank field is 0. Iw: optional sign and digits. Fw.d,
// Ew.d, Dw.d, Gw.d: optional sign, digits with an optional point, optional
// exponent with E, D, e or d (or a bare signed exponent, 1.5+3); no implied
// decimals: a field without a point is a whole number (set
// `implied_decimals` on the reader for the old rule where the last d digits
// are decimals). Aw takes w characters, A the rest of the record. Reversion
// as for output. An end of file or a bad field is an error naming unit, file
// and record.
//
// LIST-DIRECTED OUTPUT (`write_list`): one blank, then the items; a blank
// before every number and before a text that follows a number; adjacent texts
// are joined. Integers in their digits; reals in their shortest exact form
// (float32 items at float precision): fixed for 0.001 <= |x| < 1e7
// ("2.5", "1500.0"), else exponent form "1.5E+20"; 0 as "0.0".
//
// LIST-DIRECTED INPUT (`read_list`): starts on a new record, takes values
// separated by blanks, commas or line ends across as many records as needed;
// r*value repeats a value r times, r* and an empty field between commas are
// null values (the target keeps its value); "/" ends the read (the remaining
// targets keep their values); the rest of the last record is skipped. Texts
// may be quoted with ' or ".

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/utilities/stop.h"

namespace sim {

// One value of a write: integer, single or double real, or text. Texts are
// viewed, not copied: items live for the statement that writes them.
struct format_item {
  enum class kind { integer, real32, real64, text };
  kind type;
  long long integer = 0;
  double real = 0.0;
  std::string_view text;

  format_item(int v) : type(kind::integer), integer(v) {}
  format_item(long v) : type(kind::integer), integer(v) {}
  format_item(long long v) : type(kind::integer), integer(v) {}
  format_item(unsigned v) : type(kind::integer), integer(v) {}
  format_item(unsigned long v) : type(kind::integer), integer(static_cast<long long>(v)) {}
  format_item(unsigned long long v) : type(kind::integer), integer(static_cast<long long>(v)) {}
  format_item(float v) : type(kind::real32), real(v) {}
  format_item(double v) : type(kind::real64), real(v) {}
  format_item(const char* v) : type(kind::text), text(v) {}
  format_item(std::string_view v) : type(kind::text), text(v) {}
  format_item(const std::string& v) : type(kind::text), text(v) {}
};

// A parsed format text.
class edit_format {
 public:
  explicit edit_format(std::string_view text);
  const std::string& text() const { return text_; }

  enum class op {
    literal, skip, tab_to, tab_left, tab_right, slash, colon, scale, sign_plus, sign_default,
    blank_null, blank_zero, integer, fixed, exponent, general, text, group_begin, group_end
  };
  struct token {
    op kind;
    int w = 0, d = 0, m = -1, e = 0;  // e: exponent digits (0 = default)
    int count = 1;                    // group repeat, skip/tab distance, scale factor
    int partner = 0;                  // group_begin <-> group_end
    char letter = 'E';                // exponent letter of E and D
    std::string literal;
  };
  const std::vector<token>& tokens() const { return tokens_; }
  std::size_t reversion() const { return reversion_; }
  bool has_data() const { return has_data_; }
  // Whether editing resumed at the reversion point meets a data descriptor.
  bool reversion_has_data() const { return reversion_has_data_; }

 private:
  std::string text_;
  std::vector<token> tokens_;
  std::size_t reversion_ = 0;
  bool has_data_ = false;
  bool reversion_has_data_ = false;
};

// A parsed format kept for the whole run (thread-safe lookup).
const edit_format& cached_format(std::string_view text);

// ---- output ---------------------------------------------------------------
// The records one write produces.
std::vector<std::string> format_records(const edit_format& format,
                                        std::span<const format_item> items);
std::vector<std::string> format_records(std::string_view format,
                                        std::initializer_list<format_item> items);

void write_formatted(int unit, const edit_format& format, std::span<const format_item> items);
void write_formatted(int unit, std::string_view format, std::initializer_list<format_item> items);
// A write of leading items and then the values of a range (vector, span,
// array), e.g. a row label and its values.
template <class Range>
void write_formatted_values(int unit, const edit_format& format, const Range& values,
                            std::initializer_list<format_item> leading = {}) {
  std::vector<format_item> items(leading);
  items.reserve(items.size() + std::size(values));
  for (const auto& v : values) items.emplace_back(v);
  write_formatted(unit, format, items);
}
template <class Range>
void write_formatted_values(int unit, std::string_view format, const Range& values,
                            std::initializer_list<format_item> leading = {}) {
  write_formatted_values(unit, cached_format(format), values, leading);
}

// Single fields, as the descriptors above write them.
std::string edit_integer(long long value, int w, int m = -1, bool plus = false);
std::string edit_fixed(double value, int w, int d, int scale = 0, bool plus = false);
std::string edit_exponent(double value, int w, int d, int scale = 0, int e = 0,
                          char letter = 'E', bool plus = false);
std::string edit_general(double value, int w, int d, int scale = 0, int e = 0,
                         bool plus = false);

// n blanks, then the text: the "nX, A" record ("1X, A" with n = 1).
std::string blanks_then(std::size_t n, std::string_view text);
// The text without its leading and trailing blanks.
std::string trimmed(std::string_view text);
// A value as messages quote it: "NaN", "Infinity" or "-Infinity", any other
// value in the list file's general form G15.6 without its blanks.
std::string value_text(double value);

// ---- list-directed output -------------------------------------------------
std::string list_record(std::span<const format_item> items);
void write_list(int unit, std::initializer_list<format_item> items);
void write_list(int unit, std::span<const format_item> items);

// ---- input ----------------------------------------------------------------
// Where input records come from: a unit, or records in memory (tests, the
// word parser's conversion field).
class record_source {
 public:
  virtual ~record_source() = default;
  // The next record; false at end of file.
  virtual bool next(std::string& record) = 0;
  // "UNIT 12 (FILE a.dat)": for messages.
  virtual std::string describe() const = 0;
};
class unit_records : public record_source {
 public:
  explicit unit_records(int unit) : unit_(unit) {}
  bool next(std::string& record) override;
  std::string describe() const override;

 private:
  int unit_;
};
// The records of a unit, counted, so that a read can be stepped back over
// every line it took (backspace_unit once per record).
class counted_unit_records : public record_source {
 public:
  explicit counted_unit_records(int unit) : source_(unit) {}
  bool next(std::string& record) override {
    const bool got = source_.next(record);
    if (got) ++count_;
    return got;
  }
  std::string describe() const override { return source_.describe(); }
  int count() const { return count_; }

 private:
  unit_records source_;
  int count_ = 0;
};
class text_records : public record_source {
 public:
  explicit text_records(std::vector<std::string> records) : records_(std::move(records)) {}
  bool next(std::string& record) override;
  std::string describe() const override { return "TEXT IN MEMORY"; }

 private:
  std::vector<std::string> records_;
  std::size_t next_ = 0;
};

// Where the values of one input array begin their records, so that a check
// made on a value after the array was read can name the line that holds it.
// An array may come in several reads (a layer row by row): each read adds
// its values and records behind those of the reads before. A record that
// starts a value is noted, as runs of records starting `step` values apart,
// so that regular lines (and the short last line of each row) cost one run,
// not one entry a line.
class value_line_log {
 public:
  void clear() {
    runs_.clear();
    values_before_ = 0;
    records_before_ = 0;
  }
  // The reader's notes: value `value` of the current read begins in record
  // `record` (1 for the read's first record) of the read.
  void note(std::size_t value, long record) {
    const std::uint64_t v = values_before_ + value;
    const std::uint64_t r = records_before_ + static_cast<std::uint64_t>(record);
    if (!runs_.empty()) {
      run& last = runs_.back();
      const std::uint64_t next = last.first_record + last.records;
      if (r == next - 1) return;  // a further value of the record noted last
      if (r == next && v > last.first_value && (last.records == 1 || v == last.first_value + last.step * last.records)) {
        if (last.records == 1) last.step = v - last.first_value;
        ++last.records;
        return;
      }
    }
    runs_.push_back({v, r, 0, 1});
  }
  // The end of a read of `values` values that took `records` records.
  void end_read(std::size_t values, long records) {
    values_before_ += values;
    records_before_ += static_cast<std::uint64_t>(records);
  }
  // The record (1 for the array's first) where value `value` (from 0)
  // begins; 0 when no record was noted for it.
  std::uint64_t record_of(std::uint64_t value) const;
  std::uint64_t values() const { return values_before_; }
  std::size_t runs() const { return runs_.size(); }

 private:
  struct run {
    std::uint64_t first_value, first_record, step, records;
  };
  std::vector<run> runs_;
  std::uint64_t values_before_ = 0, records_before_ = 0;
};

// One variable a read fills.
struct input_target {
  enum class kind { integer, real32, real64, text };
  kind type;
  void* target;
  input_target(std::int32_t& v) : type(kind::integer), target(&v) {}
  input_target(float& v) : type(kind::real32), target(&v) {}
  input_target(double& v) : type(kind::real64), target(&v) {}
  input_target(std::string& v) : type(kind::text), target(&v) {}
};

struct read_options {
  bool implied_decimals = false;  // a field without a point has d decimals
};

// With `log`, the records where the values begin are noted in it.
void read_formatted(record_source& source, const edit_format& format,
                    std::span<const input_target> targets, read_options options = {},
                    value_line_log* log = nullptr);
void read_formatted(int unit, std::string_view format, std::initializer_list<input_target> targets);
// Reads the values of a range (vector, span, array of int32, float, double).
template <class Range>
void read_formatted_values(int unit, const edit_format& format, Range&& values,
                           read_options options = {}, value_line_log* log = nullptr) {
  std::vector<input_target> targets;
  targets.reserve(std::size(values));
  for (auto& v : values) targets.emplace_back(v);
  unit_records source(unit);
  read_formatted(source, format, targets, options, log);
}
template <class Range>
void read_formatted_values(int unit, std::string_view format, Range&& values,
                           read_options options = {}) {
  read_formatted_values(unit, cached_format(format), std::forward<Range>(values), options);
}

void read_list(record_source& source, std::span<const input_target> targets);
// The same, noting for each target the record that held its value (or null
// value) as a count of the records the read took, from 1; a target the read
// did not reach (after a "/") keeps its entry.
void read_list(record_source& source, std::span<const input_target> targets, std::span<int> records_of_values);
// The same, noting in `log` where the values begin (an array's input).
void read_list(record_source& source, std::span<const input_target> targets, value_line_log& log);
void read_list(int unit, std::initializer_list<input_target> targets);
template <class Range>
void read_list_values(int unit, Range&& values, value_line_log* log = nullptr) {
  std::vector<input_target> targets;
  targets.reserve(std::size(values));
  for (auto& v : values) targets.emplace_back(v);
  unit_records source(unit);
  if (log != nullptr) {
    read_list(source, targets, *log);
  } else {
    read_list(source, targets);
  }
}

// Numeric fields: blanks are ignored, an all-blank field is 0. False when the
// field is not a number of the kind (or does not fit it).
bool parse_integer_field(std::string_view field, std::int32_t& value);
bool parse_real_field(std::string_view field, float& value, int implied_decimals = 0);
bool parse_real_field(std::string_view field, double& value, int implied_decimals = 0);

}  // namespace sim
