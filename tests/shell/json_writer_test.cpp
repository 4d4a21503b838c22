/*
 * Compares, byte for byte, the text that log_json_writer, the quoting functions and the readers of
 * input texts produce. Writer tests pass a Json::Value through written() and compare it with
 * literal text or with text assembled by right_aligned(), one_per_line() or one_line(), so a
 * change in padding or line breaks shows at once. Two tests also feed the result to JsonCpp's
 * strict reader, which checks that it is JSON and not just the expected bytes. The last tests
 * cover value_as_text() and the functions that hand back either a text or a refusal naming its
 * source.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "shell/json_writer.h"

namespace {

// Makes a new writer for each call, with a tab as its indent. The result ends with the line feed
// that write() puts after the value, so callers append one to what they expect.
std::string written(const Json::Value& value) {
  std::ostringstream out;
  log_json_writer writer("\t");
  writer.write(out, value);
  return out.str();
}

// Builds the 18-column field of numbers in arrays: "7" gets 17 blanks in front, "1.50000000e+000"
// gets three. Longer texts come back as they are; without the size check the unsigned subtraction
// would wrap to a huge count.
std::string right_aligned(const std::string& text) {
  return text.size() < 18 ? std::string(18 - text.size(), ' ') + text : text;
}

struct scalar_case {
  const char* label;
  Json::Value value;
  const char* text;
};

TEST(LogJsonWriter, ScalarsHaveTheirFixedForms) {
  // Reals carry nine significant digits and a three-digit exponent. Thus 123456.789 keeps its
  // digits, while 9.999999999 has ten, rounds up to 10 and moves to exponent 001. Integers stay
  // plain over the whole signed and unsigned 64-bit ranges.
  const scalar_case cases[] = {
      {"zero", Json::Value(0.0), "0.00000000e+000"},
      {"negative zero", Json::Value(-0.0), "-0.00000000e+000"},
      {"one", Json::Value(1.0), "1.00000000e+000"},
      {"negative", Json::Value(-2.5), "-2.50000000e+000"},
      {"rounded to nine digits", Json::Value(123456.789), "1.23456789e+005"},
      {"rounding carries", Json::Value(9.999999999), "1.00000000e+001"},
      {"small exponent", Json::Value(1e-7), "1.00000000e-007"},
      {"three-digit exponent", Json::Value(1e100), "1.00000000e+100"},
      {"largest", Json::Value(DBL_MAX), "1.79769313e+308"},
      {"smallest subnormal", Json::Value(std::numeric_limits<double>::denorm_min()), "4.94065646e-324"},
      {"integer zero", Json::Value(0), "0"},
      {"negative integer", Json::Value(-42), "-42"},
      {"most negative integer", Json::Value(Json::Int64(INT64_MIN)), "-9223372036854775808"},
      {"largest unsigned", Json::Value(Json::UInt64(UINT64_MAX)), "18446744073709551615"},
      {"true", Json::Value(true), "true"},
      {"false", Json::Value(false), "false"},
      {"null", Json::Value(), "null"},
      {"empty array", Json::Value(Json::arrayValue), "[]"},
      {"empty object", Json::Value(Json::objectValue), "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.value), std::string(c.text) + "\n") << c.label;
    // value_as_text() agrees with the log for numbers but not for null, which it gives as an empty
    // text. The isBool() test keeps booleans out even if isNumeric() should count them.
    if (c.value.isNumeric() && !c.value.isBool()) {
      EXPECT_EQ(value_as_text(c.value), c.text) << c.label;
    }
  }
}

TEST(LogJsonWriter, NonFiniteRealsStayValidJson) {
  // JSON has no token for infinity or NaN, so they become strings, yet they are padded like
  // numbers: "Infinity" with its quotes is 10 characters and gets eight blanks.
  Json::Value values(Json::arrayValue);
  values.append(std::numeric_limits<double>::infinity());
  values.append(-std::numeric_limits<double>::infinity());
  values.append(std::numeric_limits<double>::quiet_NaN());
  values.append(1.0);
  const std::string text = written(values);
  EXPECT_EQ(text, "[ " + right_aligned("\"Infinity\"") + ", " + right_aligned("\"-Infinity\"") + ", " +
                      right_aligned("\"NaN\"") + ", " + right_aligned("1.00000000e+000") + " ]\n");

  Json::CharReaderBuilder builder;
  // Strict mode turns off the reader's extensions, so a bare Infinity or NaN would be an error
  // here.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) << errors;
}

TEST(LogJsonWriter, StringsAreEscapedByteForByte) {
  const struct {
    std::string bytes;
    std::string quoted;
  } cases[] = {
      {"plain text / slash", "\"plain text / slash\""},
      {std::string("tab\tzero\0unit\x1f", 14), "\"tab\\tzero\\u0000unit\\u001F\""},
      {"quote \" backslash \\", "\"quote \\\" backslash \\\\\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {"\x7f\xc3\xa9", "\"\x7f\xc3\xa9\""},
      {"line\nend\x01", "\"line\\nend\\u0001\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_json_text(c.bytes.data(), c.bytes.size()), c.quoted);
    EXPECT_EQ(written(Json::Value(c.bytes)), c.quoted + "\n");
  }
  EXPECT_EQ(quote_json_name("na\tme"), "\"na\\tme\"");
}

// UTF-8 stays as it is; a byte that is not part of a UTF-8 sequence is
// written as the character of its number, so the log is JSON whatever bytes
// reach it (a Latin-1 file name, bytes of a damaged file).
TEST(LogJsonWriter, BytesThatAreNotUtf8AreWrittenAsCharacters) {
  // Each byte of a broken sequence is written by itself, so C0 AF gives two characters. The
  // literal with \xe9 is split because a hex escape takes in all hex digits that follow, and the e
  // of "es" is one.
  const struct {
    std::string bytes;
    std::string quoted;
  } cases[] = {
      {"\xff\xfe", "\"\\u00FF\\u00FE\""},
      {"donn\xe9" "es", "\"donn\\u00E9es\""},                      // Latin-1
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a\""},  // 2, 3 and 4 bytes
      {"\xc3", "\"\\u00C3\""},                                   // cut short
      {"\xc0\xaf", "\"\\u00C0\\u00AF\""},                         // overlong "/"
      {"\xed\xa0\x80", "\"\\u00ED\\u00A0\\u0080\""},                // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},       // above U+10FFFF
      {"a\x80\"", "\"a\\u0080\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_json_text(c.bytes.data(), c.bytes.size()), c.quoted) << c.bytes;
    EXPECT_EQ(quote_json_name(c.bytes.c_str()), c.quoted) << c.bytes;
  }
  Json::Value object;
  object["\xff name"] = "\xfe value";
  const std::string text = written(object);
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) << errors;
  EXPECT_EQ(parsed["\xc3\xbf name"].asString(), "\xc3\xbe value");  // U+00FF and U+00FE
  EXPECT_EQ(invalid_utf8_offset(text.data(), text.size()), std::string::npos);
}

TEST(Utf8, SequenceLengthsAndTheFirstInvalidByte) {
  // Neighbours on both sides of the UTF-8 limits: ED 9F BF is accepted and ED A0 80, the first
  // surrogate, is not; F4 8F BF BF and F4 90 80 80 do the same at the top.
  const struct {
    std::string text;
    std::size_t first;  // length of the sequence at the start (0: not one)
    // Zero-based offset of the first byte outside any valid sequence, npos if there is none. In
    // the last case 2 + 3 + 2 bytes come before 0xFF, hence 7, while `first` is 1 for the leading
    // letter.
    std::size_t invalid;
  } cases[] = {
      {"a", 1, std::string::npos},
      {"\xc2\x80", 2, std::string::npos},         // U+0080, the lowest two-byte one
      {"\xdf\xbf", 2, std::string::npos},         // U+07FF
      {"\xe0\xa0\x80", 3, std::string::npos},     // U+0800
      {"\xed\x9f\xbf", 3, std::string::npos},     // U+D7FF, below the surrogates
      {"\xef\xbf\xbf", 3, std::string::npos},     // U+FFFF
      {"\xf0\x90\x80\x80", 4, std::string::npos}, // U+10000
      {"\xf4\x8f\xbf\xbf", 4, std::string::npos}, // U+10FFFF, the highest
      {"\xc1\xbf", 0, 0},                         // overlong
      {"\xe0\x9f\xbf", 0, 0},                     // overlong
      {"\xed\xa0\x80", 0, 0},                     // U+D800
      {"\xf4\x90\x80\x80", 0, 0},                 // U+110000
      {"\xf5\x80\x80\x80", 0, 0},
      {"\x80", 0, 0},                             // a continuation alone
      {"\xe2\x82", 0, 0},                         // cut short
      {"ok\xe2\x82\xacok\xff", 1, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.text.data(), c.text.size()), c.first) << c.text;
    EXPECT_EQ(invalid_utf8_offset(c.text.data(), c.text.size()), c.invalid) << c.text;
  }
}

TEST(LogJsonWriter, MembersInByteOrderWithNestedContainersOnTheirOwnLine) {
  Json::Value object;
  // Insertion order plays no part: B (0x42) sorts before a (0x61), and ab falls between a and b. A
  // filled object starts on a line of its own, which leaves a blank after the colon; an empty
  // object and a short array stay beside their name.
  object["b"] = 1;
  object["a"] = "x";
  object["B"] = Json::Value(Json::objectValue);
  object["ab"]["inner"] = true;
  object["c"].append(1);
  EXPECT_EQ(written(object),
            "{\n"
            "\t\"B\" : {},\n"
            "\t\"a\" : \"x\",\n"
            "\t\"ab\" : \n"
            "\t{\n"
            "\t\t\"inner\" : true\n"
            "\t},\n"
            "\t\"b\" : 1,\n"
            "\t\"c\" : [                  1 ]\n"
            "}\n");
}

Json::Value array_of(int count, const Json::Value& element) {
  Json::Value array(Json::arrayValue);
  for (int i = 0; i < count; ++i) array.append(element);
  return array;
}

std::string one_per_line(int count, const std::string& element_text) {
  std::string text = "[";
  // The last element gets no comma. The count must be at least one: zero would give brackets on
  // two lines, whereas the writer gives [] for an empty array.
  for (int i = 0; i < count; ++i) text += "\n\t" + element_text + (i + 1 < count ? "," : "");
  return text + "\n]\n";
}

std::string one_line(int count, const std::string& element_text) {
  std::string text = "[ ";
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", " : "") + element_text;
  return text + " ]\n";
}

TEST(LogJsonWriter, ArrayLayoutFollowsTheLengthRules) {
  const std::string real = "1.50000000e+000";
  const std::string string20(20, 's');
  const std::string string21(21, 's');
  const std::string string300(300, 'w');
  // Twelve 18-column reals stay on one line and a thirteenth splits the array. Integers go one per
  // line at both 84 and 85, but from 85 on they lose their columns. A pair of strings already
  // splits between 20 and 21 bytes each.
  const struct {
    const char* label;
    Json::Value array;
    std::string text;
  } cases[] = {
      {"12 reals fit one line", array_of(12, 1.5), one_line(12, right_aligned(real))},
      {"13 reals go one per line, aligned", array_of(13, 1.5), one_per_line(13, right_aligned(real))},
      {"84 integers by the estimate, aligned", array_of(84, 7), one_per_line(84, right_aligned("7"))},
      {"85 integers by the count, unaligned", array_of(85, 7), one_per_line(85, "7")},
      {"two long strings, unaligned", array_of(2, string21), one_per_line(2, "\"" + string21 + "\"")},
      {"two 20-byte strings on one line", array_of(2, string20), one_line(2, "\"" + string20 + "\"")},
      {"one very long string from the collected text", array_of(1, string300), one_per_line(1, "\"" + string300 + "\"")},
      {"null and empty containers are not aligned", array_of(1, Json::Value()), one_line(1, "null")},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.array), c.text) << c.label;

  // Just the number is padded in a mixed array: 1.00000000e+000 gets three blanks beyond the one
  // after the comma, while null, [] and {} keep their own width.
  Json::Value mixed(Json::arrayValue);
  mixed.append(Json::Value());
  mixed.append(1.0);
  mixed.append(Json::Value(Json::arrayValue));
  mixed.append(Json::Value(Json::objectValue));
  EXPECT_EQ(written(mixed), "[ null,    1.00000000e+000, [], {} ]\n");
  // Two for each bracket with its blank, 12 times 18 for the elements and 11 times 2 for the
  // separators make 242; the last one is the line feed.
  EXPECT_EQ(written(array_of(12, 1.5)).size(), 242u + 1u);
}

TEST(LogJsonWriter, ArraysHoldingContainersGoOnePerLine) {
  // A filled container as an element forces one element per line, however short the text. The rule
  // applies to each array by itself, so the inner array of two numbers still stays on one line.
  Json::Value inner;
  inner["k"] = 1;
  Json::Value array(Json::arrayValue);
  array.append(inner);
  array.append(Json::Value());
  Json::Value nested(Json::arrayValue);
  nested.append(array_of(2, 3));
  EXPECT_EQ(written(array), "[\n\t{\n\t\t\"k\" : 1\n\t},\n\tnull\n]\n");
  EXPECT_EQ(written(nested), "[\n\t[                  3,                  3 ]\n]\n");
}

TEST(LogJsonWriter, CommentsAreWrittenWhereTheyStand) {
  Json::Value array(Json::arrayValue);
  array.append(1);
  array.append(2);
  // A comment forces one element per line even for two short numbers, as text after // would
  // swallow the rest of the line. The comma goes before the comment for the same reason.
  array[0].setComment(std::string("// one"), Json::commentAfterOnSameLine);
  EXPECT_EQ(written(array), "[\n\t                 1, // one\n\t                 2\n]\n");

  Json::Value object;
  object["a"] = 1;
  object["a"].setComment(std::string("// note\n// more"), Json::commentBefore);
  EXPECT_EQ(written(object), "{\n\t// note\n\t// more\n\t\"a\" : 1\n}\n");
}

TEST(LogJsonWriter, WritingTwiceGivesTheSameText) {
  Json::Value object;
  object["list"] = array_of(13, 2);
  object["name"] = "x";
  // One writer serves both calls, so an indent or text left over from the first would show in the
  // second.
  log_json_writer writer("\t");
  std::ostringstream first;
  std::ostringstream second;
  writer.write(first, object);
  writer.write(second, object);
  EXPECT_EQ(first.str(), second.str());
}

TEST(ValueAsText, GivesScalarsAndRefusesContainers) {
  EXPECT_EQ(value_as_text(Json::Value()), "");
  EXPECT_EQ(value_as_text(Json::Value("a b")), "a b");
  EXPECT_EQ(value_as_text(Json::Value(true)), "true");
  EXPECT_EQ(value_as_text(Json::Value(2.0)), "2.00000000e+000");
  EXPECT_EQ(value_as_text(Json::Value(7u)), "7");
  EXPECT_THROW(value_as_text(Json::Value(Json::arrayValue)), Json::LogicError);
  EXPECT_THROW(value_as_text(Json::Value(Json::objectValue)), Json::LogicError);
  try {
    value_as_text(Json::Value(Json::arrayValue));
  } catch (const Json::LogicError& error) {
    EXPECT_STREQ(error.what(), "Type is not convertible to string");
  }
}

TEST(ValueAsText, MembersOfTheInputReadAsTexts) {
  Json::Value section;
  section["NAME"] = 5;
  section["REAL"] = 2.5;
  section["NULL"] = Json::Value();
  section["TEXT"] = "t";
  section["LIST"].append("a");
  struct member_case {
    const char* key;
    bool read;
    const char* text;  // or the refusal
  };
  // A null or absent member counts as read and gives the fallback; a container is refused with a
  // reason that starts with the key.
  for (const member_case& c : {member_case{"NAME", true, "5"}, member_case{"REAL", true, "2.50000000e+000"},
                               member_case{"TEXT", true, "t"}, member_case{"NULL", true, "fallback"},
                               member_case{"ABSENT", true, "fallback"},
                               member_case{"LIST", false,
                                           "LIST cannot be read as a text: Type is not convertible to string."}}) {
    SCOPED_TRACE(c.key);
    // No case expects this first value, so a true result that left `text` untouched would fail.
    std::string text = "unchanged", refusal;
    EXPECT_EQ(input_member_text(section, c.key, "fallback", text, refusal), c.read);
    EXPECT_EQ(c.read ? text : refusal, c.text);
  }
  // A text that holds a zero byte, or bytes that are not UTF-8, is refused
  // naming the key: a file name made from it would be cut at the zero byte,
  // and the bytes could not go into the run log.
  section["ZERO"] = std::string("../input.json\0", 14);
  // Positions in the refusals count from one, unlike invalid_utf8_offset(): ../input.json takes 13
  // bytes, so its zero byte is byte 14, and 0xE9 after donn is byte 5.
  section["LATIN"] = "donn\xe9" "es";
  section["UTF8"] = "donn\xc3\xa9" "es";
  for (const member_case& c :
       {member_case{"ZERO", false,
                    "ZERO holds a zero byte (\\u0000, byte 14 of the text), which no text of the input may hold: a "
                    "file name would end there."},
        member_case{"LATIN", false,
                    "LATIN is not valid UTF-8 text (byte 0xE9, byte 5 of the text); save the input file in UTF-8."},
        member_case{"UTF8", true, "donn\xc3\xa9" "es"}}) {
    SCOPED_TRACE(c.key);
    std::string text, refusal;
    EXPECT_EQ(input_member_text(section, c.key, "fallback", text, refusal), c.read);
    EXPECT_EQ(c.read ? text : refusal, c.text);
  }
  std::string entry, why;
  // The caller supplies the words that open the refusal, which suits values such as array entries
  // that have no key.
  EXPECT_FALSE(input_value_text(Json::Value("a\xff"), "An entry of OPTIONS", entry, why));
  EXPECT_EQ(why, "An entry of OPTIONS is not valid UTF-8 text (byte 0xFF, byte 2 of the text); save the input file in "
                 "UTF-8.");

  // A section that is not an object gives every member its default.
  std::string text, refusal;
  // JsonCpp throws when a member is asked of a string, so getting the fallback shows that no such
  // throw comes out.
  EXPECT_TRUE(input_member_text(Json::Value("x"), "NAME", "fallback", text, refusal));
  EXPECT_EQ(text, "fallback");
}

}  // namespace
