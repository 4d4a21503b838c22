#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <json/json.h>

// Text form of the run log "KVTXI.log": every object member on a line of its
// own, in ascending byte order of the names; arrays on one line or one element
// per line by fixed length rules; reals always as nine significant digits with
// a three-digit exponent, so that logs of different runs line up and compare.
class log_json_writer {
 public:
  explicit log_json_writer(std::string indentation);

  // Writes the whole document, ending with exactly one line feed. The caller
  // opens and closes the stream.
  void write(std::ostream& stream, const Json::Value& root);

 private:
  void write_value(const Json::Value& value);
  void write_array_value(const Json::Value& value);
  bool is_multiline_array(const Json::Value& value);
  void push_value(const std::string& text);
  void push_plain(const std::string& text);
  void write_indent();
  void write_with_indent(const std::string& text);
  void indent();
  void unindent();
  void write_comment_before(const Json::Value& value);
  void write_comments_after(const Json::Value& value);

  std::vector<std::string> childValues_;
  std::ostream* stream_ = nullptr;
  std::string indentString_;
  unsigned marginWidth_ = 255;
  std::string indentation_;
  bool collectChildren_ = false;
  bool lineIndented_ = true;
};

// "%.8e" with a three-digit exponent and "." as decimal separator, e.g.
// 1.23456789e+005. Infinities and not-a-numbers give "Infinity", "-Infinity",
// "NaN" (or "-NaN" with the sign bit set); the writer quotes those so the log
// stays valid JSON.
std::string real_to_text(double value);
std::string int_to_text(std::int64_t value);
std::string uint_to_text(std::uint64_t value);

// Quoted and escaped string value; the bytes may hold zero bytes. Bytes that
// do not form UTF-8 are written as \u0080 to \u00FF, one per byte, so the
// result is always JSON.
std::string quote_json_text(const char* text, std::size_t length);
// Quoted and escaped member name: the bytes before the first zero byte.
std::string quote_json_name(const char* name);

// Text of a scalar value as the tracker reads a member "as text": null gives
// "", a string its bytes, numbers in the forms above. Throws Json::LogicError
// "Type is not convertible to string" for an array or object.
std::string value_as_text(const Json::Value& value);

// The length of the UTF-8 sequence that begins the text (1 to 4), or 0 when
// the bytes there are not one (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut by the end of the text).
std::size_t utf8_sequence_length(const char* text, std::size_t available);
// The offset of the first byte that is not part of a valid UTF-8 sequence,
// or std::string::npos when the whole text is UTF-8.
std::size_t invalid_utf8_offset(const char* text, std::size_t length);

// A byte as "0x" and two upper-case hexadecimal digits ("0xC3"), as a
// refusal of a text that is not UTF-8 names the byte at fault.
std::string byte_hex_text(unsigned char byte);

// Why a text of the JSON input cannot be taken ("holds a zero byte ...",
// "is not valid UTF-8 text ..."), or "" when it can. A zero byte would cut a
// file name made from the text short, so that a run would write to a file
// that the input does not name; bytes that are not UTF-8 cannot be carried
// into the run log.
std::string input_text_fault(const std::string& text);

// A value of the JSON input read as text, the one way every component of the
// tracker reads one: value_as_text, so a number given where a name is
// expected is taken in the log's number forms. An array or an object is
// refused: false, and `refusal` says that `what` cannot be read as a text,
// with the value model's reason; so is a text that input_text_fault refuses,
// `refusal` naming `what` and the fault.
bool input_value_text(const Json::Value& value, const std::string& what, std::string& text,
                      std::string& refusal);

// A member of a section of the JSON input read as text: `fallback` when the
// section is not an object or the member is absent or null; otherwise as
// input_value_text, the refusal naming the key.
bool input_member_text(const Json::Value& section, const char* key, const std::string& fallback,
                       std::string& text, std::string& refusal);
