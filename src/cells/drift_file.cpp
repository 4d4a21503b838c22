/*
 * Turns comma-separated drift tables into the wells, no-flow boundaries and line sinks that each
 * event of the model uses. A constructor takes the file name and column names from a JSON section.
 * read_file then clears the old contents, has read_table split and check the rows, converts their
 * number fields and books each row under event, term and name. prepare_event looks up one event in
 * those maps and builds its elements, which refer to points and segments kept here. So read_file
 * must come before prepare_event, and a failure while reading empties the maps again.
 */
#include "cells/drift_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <utility>

#include "shell/json_writer.h"

namespace {

// Marks a key as missing. The constructors compare against it, so a key whose text is literally
// NOT_SET counts as missing too.
const char* const not_set = "NOT_SET";
const char* const update_input = "Update input file and try again.";
const char* const check_files = "Check files and try again.";

// Why a line of a drift file is no text ("holds a zero byte ...", "is not
// UTF-8 text ..."), or "" when it is.
std::string text_line_fault(const std::string& line) {
  // A zero byte is valid UTF-8, so the encoding test below would let it through; it needs its own
  // search. Offsets count from 0 and messages from 1: a zero byte at offset 4 is reported as byte
  // 5.
  const std::size_t zero = line.find('\0');
  if (zero != std::string::npos)
    return "holds a zero byte (byte " + std::to_string(zero + 1) + " of the line), which no text may hold";
  const std::size_t invalid = invalid_utf8_offset(line.data(), line.size());
  if (invalid == std::string::npos) return {};
  return "is not UTF-8 text (byte " + byte_hex_text(static_cast<unsigned char>(line[invalid])) + ", byte " +
         std::to_string(invalid + 1) + " of the line)";
}

// The keys of a drift section as texts, "NOT_SET" for a key that is absent
// (or the whole section when it is not an object). A key holding an array or
// an object is left "NOT_SET" too; the first such refusal is kept in
// `refusal`.
void read_section_texts(const Json::Value& section, std::initializer_list<std::pair<const char*, std::string*>> keys,
                        std::string& refusal) {
  // The loop goes on after a refusal, so that each target string ends up holding either its text
  // or NOT_SET.
  for (const auto& key : keys) {
    std::string why;
    if (!input_member_text(section, key.first, not_set, *key.second, why)) {
      *key.second = not_set;
      if (refusal.empty()) refusal = why;
    }
  }
}

// The fields of a line: split at every comma (two adjacent commas give an
// empty field, a comma at the end adds none, an empty line has none), every
// double quote removed, nothing trimmed.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // A comma at the end leaves start equal to the size and ends the loop: "a,b," gives two fields,
  // while "a,,b" gives three, the middle one empty.
  while (start < line.size()) {
    const std::size_t comma = line.find(',', start);
    const std::size_t end = comma == std::string::npos ? line.size() : comma;
    std::string field = line.substr(start, end - start);
    // Quotes go only after the split, so they do not protect a comma: "Smith, A" in quotes becomes
    // the two fields Smith and A, the second with its leading blank.
    field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
    fields.push_back(std::move(field));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

// A number: leading blanks, the number, and nothing but blanks after it. Not
// a number, or one that is not finite (nan, inf, or beyond a double), is
// refused.
bool parse_number(const std::string& field, double& value) {
  const char* begin = field.c_str();
  char* end = nullptr;
  // strtod skips leading white space and leaves end at begin when it finds no number, which is how
  // an empty or blank field is refused.
  value = std::strtod(begin, &end);
  if (end == begin) return false;
  // Runs to the field's size, so text after the number is refused: "12 " passes and "12 m" does
  // not.
  for (std::size_t i = static_cast<std::size_t>(end - begin); i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\t') return false;
  // A number too large for a double, such as 1e400, comes back from strtod as infinity and is
  // refused here.
  return std::isfinite(value);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// ---------------------------------------------------------------------------
// cls_uk_drift_file

cls_uk_drift_file::cls_uk_drift_file(const Json::Value& section) {
  std::string refusal;
  read_section_texts(section,
                     {{"FILE_NAME", &file_name}, {"XCOORDS", &xcoords}, {"YCOORDS", &ycoords}, {"VAL", &val},
                      {"EVENT", &event}, {"TERM", &term}, {"NAME", &name}},
                     refusal);
  // Returns before the general check below. A refused key has been left NOT_SET, so that check
  // would also fire and its message would replace this more precise one.
  if (!refusal.empty()) {
    attributes_present = false;
    record_error(refusal, update_input);
    return;
  }
  // One message names the whole set of required keys, so the loop stops at the first missing one;
  // three missing keys still give one record.
  for (const std::string* text : {&file_name, &xcoords, &ycoords, &val, &event, &term, &name}) {
    if (*text == not_set) {
      attributes_present = false;
      record_error("Required attributes are not present. Include: FILE_NAME, XCOORDS, YCOORDS, VAL, EVENT, "
                   "TERM, and NAME.",
                   update_input);
      break;
    }
  }
}

cls_uk_drift_file::~cls_uk_drift_file() = default;

void cls_uk_drift_file::read_file() {}

void cls_uk_drift_file::prepare_event(std::string /*event_name*/, drift_list& /*drifts*/) {}

void cls_uk_drift_file::record_error(const std::string& message, const std::string& action) {
  log["Error(s)"]["Message"] = message;
  log["Error(s)"]["Possible Action(s)"].append(action);
  error_flag = true;
}

// Destroys the points that elements built earlier refer to, so a file must not be read again while
// a drift list still holds its elements.
void cls_uk_drift_file::clear_contents() {
  values.clear();
  names.clear();
  terms.clear();
  points.clear();
}

// Only the flag and the contents are reset; the log keeps its earlier entries. When keys were
// missing, the flag is raised again and the constructor's message still explains why. The clearing
// is virtual, so the maps of the derived kinds are emptied as well.
bool cls_uk_drift_file::begin_read() {
  error_flag = false;
  clear_contents();
  if (attributes_present) return true;
  error_flag = true;
  return false;
}

// Keeps the three maps in step, which add_event_groups relies on when it looks up names and
// strengths with at(). A repeated event, term and name overwrites the strength: rows with 10 and
// then 20 leave one element of strength 20.
void cls_uk_drift_file::add_element(const std::string& event_name, const std::string& term_name,
                                    const std::string& element_name, double strength) {
  values[event_name][term_name][element_name] = strength;
  terms[event_name].insert(term_name);
  names[event_name][term_name].insert(element_name);
}

// Needs begin_read to have run first: error_flag must be down on entry, because it is what tells a
// refused line from the end of the file.
bool cls_uk_drift_file::read_table(const std::string& open_word, const std::string& type_word,
                                   const std::vector<column_key>& keys, bool notes, table& out) {
  out = table{};
  const std::string reading = "Error reading " + type_word + " drift file";
  // Binary mode delivers the bytes as stored, so a carriage return is handled by the code below in
  // the same way on each platform.
  std::ifstream file(file_name, std::ios::binary);
  // peek makes an empty file fail here, under the same message as one that cannot be opened.
  if (!file.is_open() || file.peek() == std::char_traits<char>::eof()) {
    record_error("Unable to open " + open_word + " drift input file. It does not exist or is empty.",
                 "Check file and try again.");
    return false;
  }

  std::string line;
  // Counts the header and blank lines too, so the numbers in messages match those of a text
  // editor.
  long line_number = 0;
  // The next line without its line end; false at the end of the file or on a
  // line the reader cannot hold (recorded).
  auto next_line = [&]() -> bool {
    // Read a character at a time, and no further than one past the longest
    // line with its "\r": a file with no line end (a device such as
    // /dev/zero) would otherwise be read into memory without bound.
    line.clear();
    // An empty line and the end of the file both leave line empty; only this flag tells them
    // apart. A last line without a line feed is still accepted.
    bool any = false;
    for (char c; line.size() <= line_limit + 1 && file.get(c);) {
      any = true;
      if (c == '\n') break;
      line.push_back(c);
    }
    if (!any) return false;
    ++line_number;
    // With the limit of 255, a line of 255 characters and "\r" reaches 256, loses the "\r" and
    // passes. At 257 reading stopped before the line's end was seen, so a "\r" there is left alone
    // and the line is refused as too long.
    if (!line.empty() && line.back() == '\r' && line.size() <= line_limit + 1) line.pop_back();
    if (line.size() > line_limit) {
      record_error(reading + " " + file_name + ". Line " + std::to_string(line_number) + " is longer than " +
                       std::to_string(line_limit) + " characters.",
                   check_files);
      return false;
    }
    // A name is written into the particle files as it stands: a zero byte
    // would cut it there, and bytes that are not UTF-8 would leave the
    // output's texts unreadable.
    const std::string fault = text_line_fault(line);
    if (!fault.empty()) {
      record_error(reading + " " + file_name + ". Line " + std::to_string(line_number) + " " + fault + ".",
                   "Save the file as UTF-8 text without zero bytes and try again.");
      return false;
    }
    return true;
  };

  const bool header_read = next_line();
  // next_line gives false both at the end of the file and on a refused line; only the latter
  // raises the flag.
  if (error_flag) return false;
  const std::vector<std::string> header = header_read ? split_fields(line) : std::vector<std::string>{};
  // One past the last header index, so it cannot be mistaken for a found column.
  const std::size_t missing = header.size();  // no such column
  out.columns.assign(keys.size(), missing);
  for (std::size_t f = 0; f < header.size(); ++f) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (header[f] == *keys[k].header) {
        out.columns[k] = f;
        // A header field serves one key only. If two keys name the same column, the second stays
        // missing and the file is refused below.
        break;
      }
    }
  }
  if (header.empty() || std::find(out.columns.begin(), out.columns.end(), missing) != out.columns.end()) {
    record_error(reading + ". Columns in file do not correspond to attributes specified in input file.",
                 check_files);
    return false;
  }
  if (notes) log["WELL_DRIFT_FILE"]["Note(s)"].append("Found required attributes in file.");

  // The rightmost column in use decides how long a row must be: with columns 0, 1, 2, 3, 4 and 6,
  // a row needs 7 fields. Further fields are allowed and ignored. This check is what makes the
  // later indexing by column valid.
  const std::size_t needed = *std::max_element(out.columns.begin(), out.columns.end()) + 1;
  while (next_line()) {
    if (line.empty()) continue;  // a blank line holds no element
    std::vector<std::string> fields = split_fields(line);
    if (fields.size() < needed) {
      record_error(reading + " " + file_name + ". Line " + std::to_string(line_number) + " has " +
                       std::to_string(fields.size()) + " field(s); the columns of the header need " +
                       std::to_string(needed) + ".",
                   check_files);
      return false;
    }
    out.rows.push_back(std::move(fields));
    out.line_numbers.push_back(line_number);
  }
  if (error_flag) return false;
  // A read failure ends the loop just as the end of the file does; without this test a partly read
  // table would pass as complete.
  if (file.bad()) {
    record_error(reading + " " + file_name + ". The file could not be read after line " +
                     std::to_string(line_number) + ".",
                 check_files);
    return false;
  }
  // Counts the rows kept, so neither the header nor blank lines are included.
  if (notes) log["WELL_DRIFT_FILE"]["Number of Lines"] = static_cast<Json::Int64>(out.rows.size());
  return true;
}

// k indexes both keys and t.columns, so keys must be the same list, in the same order, that was
// given to read_table.
bool cls_uk_drift_file::number_field(const table& t, std::size_t row, std::size_t k,
                                     const std::vector<column_key>& keys, const std::string& type_word,
                                     double& value) {
  const std::string& field = t.rows[row][t.columns[k]];
  if (parse_number(field, value)) return true;
  record_error("Error reading " + type_word + " drift file " + file_name + ". Line " +
                   std::to_string(t.line_numbers[row]) + ": the " + keys[k].key + " field " + quoted(field) +
                   " is not a number.",
               check_files);
  return false;
}

// ---------------------------------------------------------------------------
// cls_well_drift_file

cls_well_drift_file::cls_well_drift_file(const Json::Value& section) : cls_uk_drift_file(section) {}

void cls_well_drift_file::clear_contents() {
  cls_uk_drift_file::clear_contents();
  well_points.clear();
}

void cls_well_drift_file::read_file() {
  if (!begin_read()) return;
  // Header matching order.
  enum { x_col, y_col, name_col, term_col, event_col, val_col };
  // The order must follow the enum above, since its values serve as positions in this list.
  const std::vector<column_key> keys = {{"XCOORDS", &xcoords}, {"YCOORDS", &ycoords}, {"NAME", &name},
                                        {"TERM", &term},       {"EVENT", &event},     {"VAL", &val}};
  table t;
  if (!read_table("WEL", "WELL", keys, true, t)) {
    clear_contents();
    return;
  }
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    double x = 0.0, y = 0.0, strength = 0.0;
    // Fields are tried in the order x, y, strength, and the first bad one is reported. The rows
    // already booked are then dropped as well, so a file counts either whole or not at all.
    if (!number_field(t, r, x_col, keys, "WELL", x) || !number_field(t, r, y_col, keys, "WELL", y) ||
        !number_field(t, r, val_col, keys, "WELL", strength)) {
      clear_contents();
      return;
    }
    const std::vector<std::string>& row = t.rows[r];
    const std::string& event_name = row[t.columns[event_col]];
    const std::string& term_name = row[t.columns[term_col]];
    const std::string& element_name = row[t.columns[name_col]];
    // A deque does not move its elements when it grows at the end, so the address stored below
    // stays valid; a vector could move them.
    const point& well = points.emplace_back(x, y);
    add_element(event_name, term_name, element_name, strength);
    // A repeated name redirects the entry to the newer point; the older one stays in points,
    // unused by the map.
    well_points[event_name][term_name][element_name] = &well;
  }
}

void cls_well_drift_file::prepare_event(std::string event_name, drift_list& drifts) {
  const auto event_wells = well_points.find(event_name);
  if (event_wells == well_points.end()) return;
  // The at() lookups succeed because read_file books the position and the name from the same row.
  // The element receives a reference to the file's point, not a pointer it would own.
  add_event_groups(event_name, drifts, [&](const std::string& t, const std::string& n, double strength) {
    return std::make_unique<cls_well_drift>(strength, n, *event_wells->second.at(t).at(n));
  });
}

// ---------------------------------------------------------------------------
// Segment files

cls_segment_drift_file::cls_segment_drift_file(const Json::Value& section, std::string type_word_)
    : cls_uk_drift_file(section), type_word(std::move(type_word_)) {
  // The base constructor has already run and may have recorded an error. A message recorded here
  // replaces that one, while its action is added to the list.
  std::string refusal;
  read_section_texts(section, {{"XCOORDS_2", &xcoords_2}, {"YCOORDS_2", &ycoords_2}}, refusal);
  if (!refusal.empty()) {
    attributes_present = false;
    record_error(refusal, update_input);
  } else if (xcoords_2 == not_set || ycoords_2 == not_set) {
    attributes_present = false;
    record_error(type_word + " drift type required attributes are not present. Include: XCOORDS_2 and YCOORDS_2.",
                 update_input);
  }
}

void cls_segment_drift_file::clear_contents() {
  cls_uk_drift_file::clear_contents();
  segments.clear();
  owned_segments.clear();
}

void cls_segment_drift_file::read_file() {
  if (!begin_read()) return;
  enum { x_col, y_col, x2_col, y2_col, name_col, term_col, event_col, val_col };
  const std::vector<column_key> keys = {{"XCOORDS", &xcoords}, {"YCOORDS", &ycoords}, {"XCOORDS_2", &xcoords_2},
                                        {"YCOORDS_2", &ycoords_2}, {"NAME", &name}, {"TERM", &term},
                                        {"EVENT", &event},     {"VAL", &val}};
  table t;
  if (!read_table(type_word, type_word, keys, false, t)) {
    clear_contents();
    return;
  }
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    double x = 0.0, x2 = 0.0, y = 0.0, y2 = 0.0, strength = 0.0;
    if (!number_field(t, r, x_col, keys, type_word, x) || !number_field(t, r, x2_col, keys, type_word, x2) ||
        !number_field(t, r, y_col, keys, type_word, y) || !number_field(t, r, y2_col, keys, type_word, y2) ||
        !number_field(t, r, val_col, keys, type_word, strength)) {
      clear_contents();
      return;
    }
    const std::vector<std::string>& row = t.rows[r];
    const std::string& event_name = row[t.columns[event_col]];
    const std::string& term_name = row[t.columns[term_col]];
    const std::string& element_name = row[t.columns[name_col]];
    // Both references must survive the second emplace_back and later rows, since the segment is
    // built from their addresses; growth at the end of a deque guarantees that.
    point& start = points.emplace_back(x, y);
    point& end = points.emplace_back(x2, y2);
    // Segments accumulate while the strength is overwritten: three rows of one event, term and
    // name with strengths 5, 5 and 7 give one chain of three segments with strength 7.
    segments[event_name][term_name][element_name].push_back(&owned_segments.emplace_back(&start, &end));
    add_element(event_name, term_name, element_name, strength);
  }
}

cls_noflow_drift_file::cls_noflow_drift_file(const Json::Value& section)
    : cls_segment_drift_file(section, "NOFLOW") {}

void cls_noflow_drift_file::prepare_event(std::string event_name, drift_list& drifts) {
  const auto event_segments = segments.find(event_name);
  if (event_segments == segments.end()) return;
  // The name only selects the segments here and is not passed on, so differently named rows still
  // form separate elements. Each element refers to the vector inside the map, which therefore must
  // stay unchanged while the element lives.
  add_event_groups(event_name, drifts, [&](const std::string& t, const std::string& n, double strength) {
    return std::make_unique<cls_noflow_drift>(strength, event_segments->second.at(t).at(n));
  });
}

cls_linesink_drift_file::cls_linesink_drift_file(const Json::Value& section)
    : cls_segment_drift_file(section, "LINESINK") {}

void cls_linesink_drift_file::prepare_event(std::string event_name, drift_list& drifts) {
  const auto event_segments = segments.find(event_name);
  if (event_segments == segments.end()) return;
  // Here the name does go to the element, along with a reference to the map's own segment vector,
  // under the same lifetime rule as for no-flow boundaries.
  add_event_groups(event_name, drifts, [&](const std::string& t, const std::string& n, double strength) {
    return std::make_unique<cls_linesink_drift>(strength, n, event_segments->second.at(t).at(n));
  });
}
