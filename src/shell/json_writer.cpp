/*
 * Turns a Json::Value tree into the indented text of the run log, and reads and checks texts of
 * the JSON input. For the log, write sets the stream and layout state, then write_value recurses
 * through objects and arrays. Scalars pass through push_value or push_plain, which write to the
 * stream or, while is_multiline_array measures an array, collect the finished texts in
 * childValues_. Between calls lineIndented_ tells whether the next text may follow where the
 * output stands (true) or needs a new line first (false). Quoting and input checks share one UTF-8
 * test, utf8_sequence_length.
 */
#include "shell/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Width of the column into which collected scalars are right-aligned.
constexpr std::size_t aligned_field_width = 18;
// A string element longer than this, in every element of an array of two or
// more, puts the array one element per line.
constexpr std::size_t long_string_bytes = 20;

bool needs_escaping(unsigned char c) { return c == '"' || c == '\\' || c < 32; }

// Bytes from 128 up are written as they stand where they form UTF-8; a byte
// that does not (a text of some other encoding, from a file name or a model
// file) is written as the character of that number, "\u00FF" for byte 255,
// so that the log stays JSON whatever bytes reached it.
std::string quote_bytes(const char* text, std::size_t length) {
  // A text that needs no escape and is valid UTF-8 is copied in one piece; only other texts take
  // the byte loop below.
  bool plain = true;
  for (std::size_t i = 0; i < length && plain; ++i) plain = !needs_escaping(static_cast<unsigned char>(text[i]));
  if (plain) plain = invalid_utf8_offset(text, length) == std::string::npos;
  std::string out;
  out.reserve(length + 2);
  out += '"';
  if (plain) {
    out.append(text, length);
    out += '"';
    return out;
  }
  static const char hex_digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t sequence = utf8_sequence_length(text + i, length - i);
      if (sequence > 0) {
        out.append(text + i, sequence);
        // The loop's own increment adds the last byte, so a three-byte sequence moves i on by 2
        // here.
        i += sequence - 1;
      } else {
        out += "\\u00";
        out += hex_digits[c >> 4];
        out += hex_digits[c & 0xF];
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 32) {
          out += "\\u00";
          out += hex_digits[c >> 4];
          out += hex_digits[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Empty containers do not count: they are written as plain [] or {} and fit on an array's line as
// scalars do.
bool is_non_empty_container(const Json::Value& v) {
  return (v.isArray() || v.isObject()) && !v.empty();
}

// Counts the stored bytes without quotes or escapes: 20 bytes are not long, 21 are.
bool is_long_string(const Json::Value& v) {
  if (!v.isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  v.getString(&begin, &end);
  return static_cast<std::size_t>(end - begin) > long_string_bytes;
}

bool has_any_comment(const Json::Value& v) {
  return v.hasComment(Json::commentBefore) || v.hasComment(Json::commentAfterOnSameLine) ||
         v.hasComment(Json::commentAfter);
}

}  // namespace

// The lead byte gives the length, then the following bytes are checked against it. E2 82 AC gives
// 3; ED A0 80 gives 0, because after ED the second byte may be at most 9F. Leads 80 to C1 and F5
// to FF begin no sequence.
std::size_t utf8_sequence_length(const char* text, std::size_t available) {
  if (available == 0) return 0;
  const auto byte = [text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The range of the second byte narrows for the leads that would otherwise
  // allow an overlong form, a surrogate or a code point above U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so no byte beyond the available ones is read.
  if (available < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return length;
}

// Each step moves on by at least one byte, so the loop ends; an empty text gives npos. For the
// bytes 61 C3 28 it steps over 61 and returns 1, since 28 cannot follow C3.
std::size_t invalid_utf8_offset(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    const std::size_t sequence = utf8_sequence_length(text + i, length - i);
    if (sequence == 0) return i;
    i += sequence;
  }
  return std::string::npos;
}

std::string real_to_text(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-NaN" : "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // to_chars is locale-independent and correctly rounded, so the decimal
  // separator is always "." and the digits match a C-locale "%.8e".
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 8);
  std::string text(buffer, result.ptr);
  // The exponent's digits start two places after the letter, behind its sign: 0.5 gives
  // 5.00000000e-01, whose digits 01 become 001.
  const std::size_t e = text.find('e');
  // The exponent always gets at least three digits: e+00 becomes e+000.
  std::string digits = text.substr(e + 2);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return text.substr(0, e + 2) + digits;
}

std::string int_to_text(std::int64_t value) {
  // The longest 64-bit value, signed or unsigned, takes 20 characters, so to_chars cannot run out
  // of room.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string uint_to_text(std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string quote_json_text(const char* text, std::size_t length) { return quote_bytes(text, length); }

std::string quote_json_name(const char* name) { return quote_bytes(name, std::strlen(name)); }

std::string value_as_text(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: return {};
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      // Built from both ends, not from a zero-terminated pointer, so that a zero byte inside
      // survives for input_text_fault to find.
      return std::string(begin, end);
    }
    case Json::booleanValue: return value.asBool() ? "true" : "false";
    case Json::intValue: return int_to_text(value.asLargestInt());
    case Json::uintValue: return uint_to_text(value.asLargestUInt());
    case Json::realValue: return real_to_text(value.asDouble());
    default: Json::throwLogicError("Type is not convertible to string");
  }
}

std::string byte_hex_text(unsigned char byte) {
  static const char hex_digits[] = "0123456789ABCDEF";
  return std::string("0x") + hex_digits[byte >> 4] + hex_digits[byte & 0xF];
}

// The zero byte needs its own search because it is valid UTF-8 and would pass the second test.
// Offsets count from 0 but the message counts from 1: a zero at offset 2 is reported as byte 3.
std::string input_text_fault(const std::string& text) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) {
    return "holds a zero byte (\\u0000, byte " + std::to_string(zero + 1) +
           " of the text), which no text of the input may hold: a file name would end there";
  }
  const std::size_t invalid = invalid_utf8_offset(text.data(), text.size());
  if (invalid != std::string::npos) {
    return "is not valid UTF-8 text (byte " + byte_hex_text(static_cast<unsigned char>(text[invalid])) + ", byte " +
           std::to_string(invalid + 1) + " of the text); save the input file in UTF-8";
  }
  return {};
}

// The result must be tested before text is used: after a conversion error text keeps its earlier
// content, and after a failed text check it already holds the refused bytes. On success refusal is
// left untouched.
bool input_value_text(const Json::Value& value, const std::string& what, std::string& text,
                      std::string& refusal) {
  try {
    text = value_as_text(value);
  } catch (const Json::LogicError& error) {
    refusal = what + " cannot be read as a text: " + error.what() + ".";
    return false;
  }
  const std::string fault = input_text_fault(text);
  if (fault.empty()) return true;
  refusal = what + " " + fault + ".";
  return false;
}

bool input_member_text(const Json::Value& section, const char* key, const std::string& fallback,
                       std::string& text, std::string& refusal) {
  // The section's type is tested first because find accepts only an object or null. A null member
  // takes the fallback here, whereas value_as_text would turn it into an empty text. The fallback
  // itself is not checked.
  const Json::Value* member =
      section.isObject() ? section.find(key, key + std::char_traits<char>::length(key)) : nullptr;
  if (member == nullptr || member->isNull()) {
    text = fallback;
    return true;
  }
  return input_value_text(*member, key, text, refusal);
}

log_json_writer::log_json_writer(std::string indentation) : indentation_(std::move(indentation)) {}

// The layout state is set anew on each call, so one writer can write several documents.
// lineIndented_ starts as true to keep a blank line from opening the output; a comment before the
// root clears it, and the root then starts on the next line.
void log_json_writer::write(std::ostream& stream, const Json::Value& root) {
  stream_ = &stream;
  collectChildren_ = false;
  indentString_.clear();
  lineIndented_ = true;
  write_comment_before(root);
  if (!lineIndented_) write_indent();
  lineIndented_ = true;
  write_value(root);
  write_comments_after(root);
  *stream_ << '\n';
  stream_ = nullptr;
}

void log_json_writer::write_value(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: push_plain("null"); break;
    case Json::intValue: push_value(int_to_text(value.asLargestInt())); break;
    case Json::uintValue: push_value(uint_to_text(value.asLargestUInt())); break;
    case Json::realValue: {
      const double real = value.asDouble();
      const std::string text = real_to_text(real);
      // A bare Infinity or NaN is not JSON; such a value is kept as a text.
      push_value(std::isfinite(real) ? text : quote_json_text(text.data(), text.size()));
      break;
    }
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      push_value(quote_json_text(begin, static_cast<std::size_t>(end - begin)));
      break;
    }
    case Json::booleanValue: push_value(value.asBool() ? "true" : "false"); break;
    case Json::arrayValue: write_array_value(value); break;
    case Json::objectValue: {
      const std::vector<std::string> names = value.getMemberNames();
      if (names.empty()) {
        push_plain("{}");
        break;
      }
      // After a member name lineIndented_ is false, so the brace opens a line of its own; for the
      // root or an array element it is true and the brace stays on the current line.
      write_with_indent("{");
      indent();
      for (std::size_t i = 0; i < names.size(); ++i) {
        const Json::Value& member = value[names[i]];
        write_comment_before(member);
        write_with_indent(quote_json_name(names[i].c_str()));
        *stream_ << " : ";
        write_value(member);
        // The comma goes out before the comments, since behind a // comment it would become part
        // of it.
        if (i + 1 < names.size()) *stream_ << ',';
        write_comments_after(member);
      }
      unindent();
      write_with_indent("}");
      break;
    }
  }
}

void log_json_writer::write_array_value(const Json::Value& value) {
  const Json::ArrayIndex size = value.size();
  if (size == 0) {
    push_plain("[]");
    return;
  }
  // This call also fills childValues_, with one text per element whenever it returns false.
  if (!is_multiline_array(value)) {
    *stream_ << "[ ";
    for (std::size_t i = 0; i < childValues_.size(); ++i) {
      if (i > 0) *stream_ << ", ";
      *stream_ << childValues_[i];
    }
    *stream_ << " ]";
    return;
  }
  write_with_indent("[");
  indent();
  // The collected texts are written as they stand; nested containers (which
  // only occur when nothing was collected) may reuse the member list.
  const std::vector<std::string> collected = std::move(childValues_);
  // A moved-from vector has unspecified content, so it is emptied explicitly.
  childValues_.clear();
  const bool has_child_values = !collected.empty();
  for (Json::ArrayIndex i = 0; i < size; ++i) {
    const Json::Value& element = value[i];
    write_comment_before(element);
    if (has_child_values) {
      write_with_indent(collected[i]);
    } else {
      // The indentation is written here and the flag set, so that a nested container opens on this
      // line instead of breaking it again.
      if (!lineIndented_) write_indent();
      lineIndented_ = true;
      write_value(element);
      lineIndented_ = false;
    }
    if (i + 1 < size) *stream_ << ',';
    write_comments_after(element);
  }
  unindent();
  write_with_indent("]");
}

// Decides the layout by cheap tests first, which return true with nothing collected; then it
// renders the elements to measure them. The caller tells the two apart by whether childValues_ is
// empty.
bool log_json_writer::is_multiline_array(const Json::Value& value) {
  const Json::ArrayIndex size = value.size();
  childValues_.clear();
  // With the margin of 255 this holds from 85 elements on, whatever they contain.
  if (3u * size >= marginWidth_) return true;
  for (Json::ArrayIndex i = 0; i < size; ++i) {
    if (is_non_empty_container(value[i])) return true;
  }
  if (size >= 2) {
    bool all_long = true;
    for (Json::ArrayIndex i = 0; i < size && all_long; ++i) all_long = is_long_string(value[i]);
    if (all_long) return true;
  }
  childValues_.reserve(size);
  collectChildren_ = true;
  bool commented = false;
  // Counts the brackets with their blanks (4) and the separators (2 for each gap). Twelve numbers
  // of 18 columns make 26 + 216 = 242 and stay on one line; thirteen make 262 and do not.
  std::size_t line_length = 2u * size + 2u;
  for (Json::ArrayIndex i = 0; i < size; ++i) {
    const Json::Value& element = value[i];
    commented = commented || has_any_comment(element);
    // Only scalars and empty containers get this far, and each adds exactly one text, so back() is
    // this element's and the indices match.
    write_value(element);
    line_length += childValues_.back().size();
  }
  collectChildren_ = false;
  return commented || line_length >= marginWidth_;
}

// Padding applies only to collected texts: 42 gets 16 blanks in front, while a text of 18 or more
// bytes stays as it is.
void log_json_writer::push_value(const std::string& text) {
  if (!collectChildren_) {
    *stream_ << text;
    return;
  }
  if (text.size() < aligned_field_width) {
    childValues_.push_back(std::string(aligned_field_width - text.size(), ' ') + text);
  } else {
    childValues_.push_back(text);
  }
}

void log_json_writer::push_plain(const std::string& text) {
  if (collectChildren_) {
    childValues_.push_back(text);
  } else {
    *stream_ << text;
  }
}

void log_json_writer::write_indent() { *stream_ << '\n' << indentString_; }

void log_json_writer::write_with_indent(const std::string& text) {
  if (!lineIndented_) write_indent();
  *stream_ << text;
  lineIndented_ = false;
}

void log_json_writer::indent() { indentString_ += indentation_; }

// Each indent needs one unindent; the size test keeps the subtraction from wrapping below zero.
void log_json_writer::unindent() {
  if (indentString_.size() >= indentation_.size()) indentString_.resize(indentString_.size() - indentation_.size());
}

void log_json_writer::write_comment_before(const Json::Value& value) {
  if (!value.hasComment(Json::commentBefore)) return;
  if (!lineIndented_) write_indent();
  const std::string comment = value.getComment(Json::commentBefore);
  for (std::size_t i = 0; i < comment.size(); ++i) {
    *stream_ << comment[i];
    // Only a following line that starts with a slash is indented, which lines up // comments;
    // other lines of a block comment keep their own spacing.
    if (comment[i] == '\n' && i + 1 < comment.size() && comment[i + 1] == '/') *stream_ << indentString_;
  }
  lineIndented_ = false;
}

void log_json_writer::write_comments_after(const Json::Value& value) {
  if (value.hasComment(Json::commentAfterOnSameLine)) *stream_ << ' ' << value.getComment(Json::commentAfterOnSameLine);
  if (value.hasComment(Json::commentAfter)) {
    write_indent();
    *stream_ << value.getComment(Json::commentAfter);
  }
  // Cleared even when there is no comment: this makes the next member, element or closing bracket
  // start a new line.
  lineIndented_ = false;
}
