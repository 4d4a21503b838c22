#include "simulator/utilities/words.h"

#include <algorithm>
#include <string_view>

#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

constexpr int default_line_length = 200;
constexpr int conversion_field_length = 30;

bool is_delimiter(char c) { return c == ' ' || c == ',' || c == '\t'; }

std::string trim_right(const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// `detail_written_to` is the unit on which the caller has written the
// detail already, so that the list file does not show it twice;
// `detail_on_console` is false where the console has it already.
[[noreturn]] void stop_with_detail(const std::string& console_text, const std::string& detail,
                                   int detail_written_to = -1, bool detail_on_console = true) {
  if (console_text.find_first_not_of(' ') != std::string::npos)
    write_record(CONSOLE_UNIT, blanks_then(1, console_text));
  announce_stop(detail, detail_written_to == list_unit(), detail_on_console && detail_written_to != CONSOLE_UNIT);
  std::string message = trim_right(console_text);
  if (message.find_first_not_of(' ') == std::string::npos) message = detail;
  if (message.empty()) message = stop_notice();
  else message = message.substr(message.find_first_not_of(' '));
  throw simulator_stop(message, 1);
}

}  // namespace

void UPPER_CASE_TEXT(std::string& text, int length) {
  std::size_t n = length <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), text.size());
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
}

namespace {

// The record read last, kept between reads so that reading a line allocates
// nothing once the longest record has been met.
std::string& record_buffer() {
  static std::string record;
  return record;
}

bool is_delimiter_char(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The record placed last whose text ran past its line. It is cut at the
// line's length, as every record is, and the cut is silent while no reader
// wants a word from beyond it (a comment at the end of a data line, blank
// padding and a note); a reader that does (a value beyond the line, or a
// word the cut splits) stops instead of taking a blank or half a value.
struct cut_record {
  bool active = false;
  const char* buffer = nullptr;  // the line it went into (cleared by the next record placed there)
  std::size_t length = 0;        // that line's length L
  std::string kept;              // columns 1 to L-1 as placed, to know the line again
  std::string text;              // the record's text, trailing blanks cut
  std::string unit_text;         // "UNIT 11 (FILE m.dis)"
  read_position position;        // the record's own line
  int list_unit = 0;
};
cut_record last_cut;

bool same_letters(char a, char b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return upper(a) == upper(b);
}

// The line holds the cut record (its words may have been upper-cased since).
bool holds_cut_record(const std::string& line) {
  if (!last_cut.active || line.size() != last_cut.length) return false;
  for (std::size_t i = 0; i + 1 < last_cut.length; ++i)
    if (!same_letters(line[i], last_cut.kept[i])) return false;
  return true;
}

[[noreturn]] void stop_on_cut_record() {
  const cut_record cut = last_cut;
  last_cut.active = false;
  const std::string report = "RECORD TOO LONG ON " + cut.unit_text + ": ITS TEXT HAS " +
                             std::to_string(cut.text.size()) + " CHARACTERS, BUT ONLY " +
                             std::to_string(cut.length - 1) +
                             " ARE READ, AND A VALUE IS WANTED FROM BEYOND THEM:";
  const bool listed = cut.list_unit > 0 && unit_is_open(cut.list_unit);
  if (listed) {
    write_record(cut.list_unit, blanks_then(1, report));
    write_record(cut.list_unit, blanks_then(1, cut.text));
  }
  const stop_origin_scope origin(cut.position);
  announce_stop(report + "\n" + cut.text, listed && cut.list_unit == sim::list_unit(), true);
  throw simulator_io_error(report + " " + cut.text);
}

// Called by the word parser when it wanted a word at or beyond the end of a
// line (`at_end`), or found one that runs to the line's last column L-1
// (`quoted` when it opened with an apostrophe): stops when the line holds
// the cut record and the cut has taken that word or part of it.
void check_cut_reached(const std::string& line, bool at_end, bool quoted) {
  if (!holds_cut_record(line)) return;
  const std::string_view beyond = std::string_view(last_cut.text).substr(last_cut.length - 1);
  bool lost;
  if (at_end)
    lost = std::any_of(beyond.begin(), beyond.end(), [](char c) { return !is_delimiter_char(c); });
  else if (quoted)
    lost = beyond.find_first_not_of(' ') != std::string_view::npos;
  else
    lost = !beyond.empty() && !is_delimiter_char(beyond.front());
  if (lost) stop_on_cut_record();
}

// Puts a record into a line of fixed length. A record whose text runs past
// column L-1 (column L is the parser's sentinel blank) is cut there and
// remembered: a comment line (a "#" in column 1) is taken as cut, any other
// stops when a reader wants what the cut took.
void place_record(int unit, const std::string& record, std::string& line, int list_unit) {
  const std::size_t length = line.empty() ? default_line_length : line.size();
  // Copied into the caller's line, so that its buffer stays the same from
  // one record to the next.
  if (line.size() != length) line.assign(length, ' ');
  const std::size_t n = std::min(record.size(), length);
  line.replace(0, n, record, 0, n);
  std::fill(line.begin() + static_cast<std::ptrdiff_t>(n), line.end(), ' ');
  if (last_cut.active && last_cut.buffer == line.data()) last_cut.active = false;
  const std::size_t end = record.find_last_not_of(' ');
  const std::size_t text = end == std::string::npos ? 0 : end + 1;
  if (text <= length - 1 || record[0] == '#') return;
  last_cut.active = true;
  last_cut.buffer = line.data();
  last_cut.length = length;
  last_cut.kept.assign(line, 0, length - 1);
  last_cut.text.assign(record, 0, text);
  last_cut.unit_text = describe_unit(unit);
  last_cut.position = last_read_position();
  last_cut.list_unit = list_unit > 0 && list_unit != unit ? list_unit : 0;
}

}  // namespace

bool read_fixed_record(int unit, std::string& line, int list_unit) {
  std::string& record = record_buffer();
  if (!read_record(unit, record)) return false;
  place_record(unit, record, line, list_unit);
  return true;
}

bool try_read_line_skip_comments(int input_unit, int list_unit, std::string& line) {
  // A comment is cut at the line's length like any record, then echoed
  // without its trailing blanks.
  std::string& record = record_buffer();
  const std::size_t length = line.empty() ? default_line_length : line.size();
  while (read_record(input_unit, record)) {
    if (!record.empty() && record[0] == '#') {
      if (list_unit > 0) write_record(list_unit, blanks_then(1, trim_right(record.substr(0, length))));
      continue;
    }
    place_record(input_unit, record, line, list_unit);
    return true;
  }
  return false;
}

void READ_LINE_SKIP_COMMENTS(int input_unit, int list_unit, std::string& line) {
  if (try_read_line_skip_comments(input_unit, list_unit, line)) return;
  std::string message = "END OF FILE ON " + describe_unit(input_unit) + " WHILE READING A LINE";
  announce_stop(message, false, true);
  throw simulator_io_error(message);
}

// Word scan, columns 1-based, L the line's length:
//  1. column L := blank; start = end = L.
//  2. column < 1 or > L-1: column unchanged, the blank word at L.
//  3. skip blanks, commas and tabs up to L-1; none other: column = L, blank word.
//  4. at i: an apostrophe opens a quoted word from i+1 to the next apostrophe
//     (at most L-1; else the terminator is L); otherwise the word runs to the
//     next delimiter (at most L-1; else the terminator is L).
//  5. column = terminator+1, end = terminator-1; an empty word is the blank at L.
void PARSE_NEXT_WORD(std::string& line, int& column, int& word_start, int& word_end, int mode,
                     int& integer_value, float& real_value, int error_unit, int input_unit) {
  const int L = static_cast<int>(line.size());
  if (L == 0) {
    word_start = word_end = 0;
    if (mode == 2) integer_value = 0;
    if (mode == 3) real_value = 0.0f;
    return;
  }
  auto at = [&](int c) -> char& { return line[static_cast<std::size_t>(c - 1)]; };
  at(L) = ' ';
  word_start = word_end = L;
  // A word wanted past the line's end, or one that runs into its last
  // column: the record may have been cut there.
  bool at_end = column > L - 1, to_last_column = false, quoted = false;
  if (column >= 1 && column <= L - 1) {
    int i = column;
    while (i <= L - 1 && is_delimiter(at(i))) ++i;
    if (i > L - 1) {
      column = L;
      at_end = true;
    } else {
      int terminator = L;
      quoted = at(i) == '\'';
      if (quoted) {
        word_start = i + 1;
        for (int k = i + 1; k <= L - 1; ++k)
          if (at(k) == '\'') {
            terminator = k;
            break;
          }
      } else {
        word_start = i;
        for (int k = i; k <= L - 1; ++k)
          if (is_delimiter(at(k))) {
            terminator = k;
            break;
          }
      }
      column = terminator + 1;
      word_end = terminator - 1;
      to_last_column = terminator == L;
      if (word_end < word_start) word_start = word_end = L;
    }
  }
  if (last_cut.active && (at_end || to_last_column)) check_cut_reached(line, at_end, quoted);
  if (mode == 1) {
    for (int k = word_start; k <= word_end; ++k)
      if (at(k) >= 'a' && at(k) <= 'z') at(k) = static_cast<char>(at(k) - 32);
    return;
  }
  if (mode != 2 && mode != 3) return;

  std::string word = word_text(line, word_start, word_end);
  bool ok = static_cast<int>(word.size()) <= conversion_field_length;
  if (ok) {
    if (mode == 2) {
      std::int32_t v = 0;
      ok = parse_integer_field(word, v);
      if (ok) integer_value = v;
    } else {
      float v = 0.0f;
      ok = parse_real_field(word, v);
      if (ok) real_value = v;
    }
  }
  if (ok) return;
  if (error_unit < 0) {
    integer_value = 0;
    real_value = 0.0f;
    at(L) = 'E';
    return;
  }
  std::string type = mode == 2 ? "AN INTEGER" : "A REAL NUMBER";
  std::string where = input_unit > 0 ? "FILE UNIT " + edit_integer(input_unit, 4) + " :"
                                     : std::string("KEYBOARD INPUT :");
  std::string report = blanks_then(1, where) + " ERROR CONVERTING \"" + word + "\" TO " + type + " IN LINE:";
  write_record(error_unit, " ");
  write_record(error_unit, report);
  write_record(error_unit, blanks_then(1, line));
  stop_with_detail(" ", report.substr(1) + "\n" + trim_right(line), error_unit);
}

std::string word_text(const std::string& line, int first, int last) {
  int L = static_cast<int>(line.size());
  if (first < 1 || last > L || last < first) return {};
  return line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

std::string word_reader::next(int mode, int error_unit) {
  PARSE_NEXT_WORD(line, column, start, end, mode, integer, real, error_unit, input_unit);
  return word_text(line, start, end);
}

bool is_blank_line(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

namespace {

bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

[[noreturn]] void stop_with_report(std::span<const std::string> records, int list) {
  std::string message;
  if (list > 0 && unit_is_open(list))
    for (const std::string& record : records) write_report_record(list, record);
  for (const std::string& record : records) {
    if (is_blank(record)) continue;
    write_report_record(CONSOLE_UNIT, record);
    if (!message.empty()) message += ' ';
    message += trimmed(record);
  }
  stop_with_detail(" ", message, list_unit(), false);
}

}  // namespace

void STOP_WITH_MESSAGE(const std::string& text) {
  // The text belongs in the list file as well as on the console; most callers
  // have written it there just before.
  const int list = list_unit();
  if (!is_blank(text) && list > 0 && unit_is_open(list) &&
      trimmed(last_record_written(list)) != trimmed(text))
    write_report_record(list, blanks_then(1, trim_right(text)));
  stop_with_detail(text, std::string());
}

void STOP_WITH_MESSAGE_AT(const std::string& text, const read_position& origin) {
  const stop_origin_scope scope(origin);
  STOP_WITH_MESSAGE(text);
}

void STOP_WITH_MESSAGE_AT(const std::string& text, const read_position* origin) {
  const stop_origin_scope scope(origin);
  STOP_WITH_MESSAGE(text);
}

void STOP_WITH_REPORT(int list, std::span<const std::string> records) { stop_with_report(records, list); }

void STOP_WITH_REPORT(int list, std::string_view layout, std::initializer_list<format_item> items) {
  const std::vector<std::string> records = format_records(layout, items);
  stop_with_report(records, list);
}

void STOP_WITH_REPORT(int list, std::initializer_list<std::string> records) {
  stop_with_report(std::span<const std::string>(records.begin(), records.size()), list);
}

void STOP_AFTER_LISTED_REPORT(std::span<const std::string> records) { stop_with_report(records, -1); }

report_records& report_records::add(std::string_view record) {
  records_.emplace_back(record);
  return *this;
}

report_records& report_records::add(std::string_view layout, std::initializer_list<format_item> items) {
  for (std::string& record : format_records(layout, items)) records_.push_back(std::move(record));
  return *this;
}

report_records& report_records::add_list(std::initializer_list<format_item> items) {
  records_.push_back(list_record(std::span<const format_item>(items.begin(), items.size())));
  return *this;
}

void report_records::stop(int list) const { stop_with_report(records_, list); }

}  // namespace sim
