// Edit-descriptor output, list-directed records and numeric field input.
// Expected texts are worked out by hand from the editing rules in format.h.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "simulator/utilities/format.h"

using namespace sim;

namespace {

// Checks the format engine in both directions: values edited into records by a format or
// list-directed, and fields and records read back into variables. The output cases go through one
// parameterized test, which takes a format, one item and the exact text expected. Number fields
// are also compared with an older reader kept here as a reference, on chosen and on generated
// fields. The record readers take their input from text held in memory and store through targets
// bound to the test's own variables, which are therefore preset to values that show whether they
// were written.
struct field_case {
  const char* format;
  format_item item;
  const char* expected;
};

// Test names: the format and the item, e.g. "(I3) of -999".
void PrintTo(const field_case& c, std::ostream* os) {
  *os << c.format << " of ";
  // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
  // field_case; otherwise a failing case would be shown as raw bytes.
  switch (c.item.type) {
    case format_item::kind::integer: *os << c.item.integer; break;
    case format_item::kind::text: *os << c.item.text; break;
    default: *os << c.item.real; break;
  }
}

// Has no state of its own; the INSTANTIATE_TEST_SUITE_P blocks below supply the cases, grouped by
// kind of edit descriptor.
class single_field : public ::testing::TestWithParam<field_case> {};

TEST_P(single_field, writes_the_hand_worked_text) {
  const field_case& c = GetParam();
  auto records = format_records(c.format, {c.item});
  // An ASSERT, because records[0] on the next line must not be reached with an empty result.
  ASSERT_EQ(records.size(), 1u) << c.format;
  EXPECT_EQ(records[0], c.expected) << c.format;
}

// A number that does not fit fills its field with asterisks, and the sign takes a column: -999
// fits I4 but not I3. I5.3 pads to at least three digits, I3.0 writes zero as blanks, and I0 takes
// just the width needed.
INSTANTIATE_TEST_SUITE_P(
    integers, single_field,
    ::testing::Values(field_case{"(I5)", 42, "   42"}, field_case{"(I4)", 12345, "****"},
                      field_case{"(I4)", -999, "-999"}, field_case{"(I3)", -999, "***"},
                      field_case{"(I5.3)", 7, "  007"}, field_case{"(I5.3)", -7, " -007"},
                      field_case{"(I3.0)", 0, "   "}, field_case{"(I0)", -12, "-12"},
                      field_case{"(I4)", 1000, "1000"}, field_case{"(I3)", 1000, "***"},
                      field_case{"(SP,I4)", 5, "  +5"}, field_case{"(G5.1)", 42, "   42"}));

// A leading zero is given up before the field overflows: 0.5 is 0.50 in F4.2, .50 in F3.2 and
// asterisks in F2.2. A negative value that rounds to zero keeps its sign. Under 1P the expected
// text is still 1.50, not 15.00. 2.25 is exact in binary, so F5.1 meets a true tie and gives the
// even 2.2.
INSTANTIATE_TEST_SUITE_P(
    fixed, single_field,
    ::testing::Values(field_case{"(F7.2)", 3.14159, "   3.14"}, field_case{"(F5.0)", 12.0, "  12."},
                      field_case{"(F7.1)", -0.04, "   -0.0"}, field_case{"(F4.2)", 0.5, "0.50"},
                      field_case{"(F3.2)", 0.5, ".50"}, field_case{"(F2.2)", 0.5, "**"},
                      field_case{"(F6.3)", 123.4567, "******"}, field_case{"(F8.3)", -1.5, "  -1.500"},
                      // the scale factor multiplies F values
                      field_case{"(1P,F8.2)", 1.5, "    1.50"},  // F is never scaled
                      field_case{"(1PF8.2)", 1.5, "    1.50"},
                      field_case{"(F6.2)", std::nan(""), "   NaN"},
                      field_case{"(F10.1)", -std::numeric_limits<double>::infinity(), " -Infinity"},
                      field_case{"(F4.1)", std::numeric_limits<double>::infinity(), " Inf"},
                      field_case{"(F5.1)", 2.25f, "  2.2"},
                      field_case{"(F0.2)", -0.5, "-0.50"}));  // exact tie: to even

// With 1P one digit stands before the point and the exponent drops by one: 0.1235E+04 becomes
// 1.2346E+03. 2P puts two digits there and leaves one decimal fewer, 12.346E+02. A three-digit
// exponent pushes out the letter, as in 1.0000+100. 9.99999999 rounds up to ten at seven decimals,
// so the exponent has to be settled after rounding.
INSTANTIATE_TEST_SUITE_P(
    exponent, single_field,
    ::testing::Values(field_case{"(E12.4)", 1234.5678, "  0.1235E+04"},
                      field_case{"(1PE12.4)", 1234.5678, "  1.2346E+03"},
                      field_case{"(1PE15.6)", -0.000123456789, "  -1.234568E-04"},
                      field_case{"(E10.4)", 0.0, "0.0000E+00"},
                      field_case{"(1PE14.7)", 0.0, " 0.0000000E+00"},
                      field_case{"(1PE12.4)", 1e100, "  1.0000+100"},
                      field_case{"(1PE10.3)", 1e-100, " 1.000-100"},
                      field_case{"(E9.4)", 1234.6, ".1235E+04"},
                      field_case{"(E8.4)", 1234.6, "********"},
                      field_case{"(E12.4E3)", 1.5, " 0.1500E+001"},
                      field_case{"(D12.4)", 1.5, "  0.1500D+01"},
                      field_case{"(1PE14.7)", 9.99999999, " 1.0000000E+01"},
                      field_case{"(2PE12.4)", 1234.5678, "  12.346E+02"},
                      field_case{"(-1PE12.4)", 1234.5678, "  0.0123E+05"}));

// The choice between F and E form depends on the rounded value. With G12.4, 9999.9 rounds to
// 10000, which needs five digits, and goes to E form, while 0.099996 rounds to 0.1000 and stays in
// F form. F form leaves four blanks where the exponent would stand, and 1P changes the E form
// alone: 0.5 is still 0.5000.
INSTANTIATE_TEST_SUITE_P(
    general, single_field,
    ::testing::Values(field_case{"(G12.4)", 1234.5678, "   1235.    "},
                      field_case{"(G12.4)", 12346.0, "  0.1235E+05"},
                      field_case{"(1PG12.4)", 12346.0, "  1.2346E+04"},
                      field_case{"(1PG12.4)", 0.5, "  0.5000    "},
                      field_case{"(G12.4)", 0.05, "  0.5000E-01"},
                      field_case{"(1PG12.4)", 0.05, "  5.0000E-02"},
                      field_case{"(G10.3)", 0.0, "  0.00    "},
                      field_case{"(G12.4)", 9999.9, "  0.1000E+05"},
                      field_case{"(1PG11.4)", 1.0, "  1.000    "},
                      field_case{"(1PG13.6)", 3.14159265, "  3.14159    "},
                      field_case{"(1PG14.6)", 123456789.0, "  1.234568E+08"},
                      field_case{"(1PG14.6)", -2.5, "  -2.50000    "},
                      field_case{"(G12.4)", 0.099996, "  0.1000    "},  // rounds up into F form
                      field_case{"(G12.4)", 0.09999, "  0.9999E-01"},
                      field_case{"(1PG9.2)", 150.0, " 1.50E+02"},
                      field_case{"(1PG10.3)", -1e-7, "-1.000E-07"},
                      field_case{"(1PG10.3)", -1.5e-7, "-1.500E-07"},
                      field_case{"(1PG9.2)", -123456.0, "-1.23E+05"},
                      field_case{"(1PG8.2)", -123456.0, "********"}));

// A short text is set to the right of its field and a long one keeps its leftmost characters. T4
// moves to column 4, which leaves three blanks before the text.
INSTANTIATE_TEST_SUITE_P(
    text, single_field,
    ::testing::Values(field_case{"(A5)", "ab", "   ab"}, field_case{"(A2)", "abcdef", "ab"},
                      field_case{"(A)", "xyz", "xyz"}, field_case{"(1X,A)", "q", " q"},
                      field_case{"('it''s',A)", "!", "it's!"}, field_case{"(3Habc,A)", "d", "abcd"},
                      field_case{"(T4,A)", "z", "   z"}));

TEST(format_layouts, literals_groups_and_blanks) {
  EXPECT_EQ(format_records("(1X,'A=',I3,2X,'B=',F6.2)", {5, 2.5}),
            std::vector<std::string>{" A=  5  B=  2.50"});
  // Blanks in the format text and letter case do not matter.
  EXPECT_EQ(format_records("( 1x , i 3 , 2 x , f6 . 2 )", {5, 2.5}),
            std::vector<std::string>{"   5    2.50"});
  // A group repeated with its count.
  EXPECT_EQ(format_records("(2(1X,I2,'/'))", {1, 2}), std::vector<std::string>{"  1/  2/"});
}

// The first record takes 1 + 3 = 4 items. Reversion restarts at the group together with its repeat
// count, so the next record takes three items and the last takes the remaining two, without the
// leading I2.
TEST(format_layouts, reversion_goes_back_to_the_last_top_level_group) {
  EXPECT_EQ(format_records("(1X,I2,3(1X,I2))", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
            (std::vector<std::string>{"  1  2  3  4", "  5  6  7", "  8  9"}));
  // Without a group, back to the start: (10G12.4) with 12 values.
  std::vector<format_item> items;
  for (int k = 1; k <= 12; ++k) items.emplace_back(static_cast<float>(k));
  // Twelve values at ten per record make two records: 10 fields of 12 columns are 120 characters,
  // and the two values left over take 24. The blanks that end each G field are part of the record.
  auto records = format_records(cached_format("(10G12.4)"), items);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].size(), 120u);
  EXPECT_EQ(records[0].substr(0, 24), "   1.000       2.000    ");
  EXPECT_EQ(records[1], "   11.00       12.00    ");
  // The scale factor holds across reversion.
  EXPECT_EQ(format_records("(1P,(E10.2))", {1500.0, 25.0}),
            (std::vector<std::string>{"  1.50E+03", "  2.50E+01"}));
}

TEST(format_layouts, colon_and_slash) {
  EXPECT_EQ(format_records("(1X,'X=',I3,:,' Y=',I3)", {1}), std::vector<std::string>{" X=  1"});
  // Without the colon the literal before the next field is still written.
  EXPECT_EQ(format_records("(1X,'X=',I3,' Y=',I3)", {1}), std::vector<std::string>{" X=  1 Y="});
  // Each slash ends a record, even one with nothing in it, so n slashes with no items give n + 1
  // records: two slashes make three empty ones.
  EXPECT_EQ(format_records("(1X,'A',/,1X,'B')", {}), (std::vector<std::string>{" A", " B"}));
  EXPECT_EQ(format_records("(/,1X,'C')", {}), (std::vector<std::string>{"", " C"}));
  EXPECT_EQ(format_records("(/,/)", {}), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(format_records("(1X)", {}), std::vector<std::string>{" "});
  // A skip after the last field adds no blanks to the record, although a format holding nothing
  // but 1X gives one blank.
  EXPECT_EQ(format_records("(1X,I3,4X)", {7}), std::vector<std::string>{"   7"});
  // The text fills A16 exactly, so its three leading blanks come from the item and not from
  // padding. Inside apostrophes a double quote is an ordinary character.
  EXPECT_EQ(format_records("(1X,'UBDSV2 SAVING \"',A16,'\" ON UNIT',I4)", {"   CONSTANT HEAD", 50}),
            std::vector<std::string>{" UBDSV2 SAVING \"   CONSTANT HEAD\" ON UNIT  50"});
}

TEST(format_layouts, malformed_texts_and_mismatched_items_stop_with_the_text_named) {
  // Besides syntax errors the list holds repeat counts of zero and counts too large to accept: the
  // nested groups alone would expand to 9999 * 99 = 989901 skips.
  for (const char* bad : {"1X,I5", "(1X,I5", "(I)", "(F8)", "(Q5)", "(1X,'open)", "(0I3)",
                          "(9999(99(1X)),I3)", "(100001F8.3)"}) {
    try {
      edit_format f(bad);
      // ADD_FAILURE does not leave the loop, so one format accepted by mistake does not hide the
      // results of those after it.
      ADD_FAILURE() << bad << " was accepted";
    } catch (const simulator_stop& stop) {
      EXPECT_NE(std::string(stop.what()).find(bad), std::string::npos) << stop.what();
      EXPECT_EQ(stop.status(), 1);
    }
  }
  EXPECT_THROW(format_records("(I5)", {2.5}), simulator_stop);
  EXPECT_THROW(format_records("(1X,'no fields')", {1}), simulator_stop);
  // Reverting to a group without fields would write records for ever.
  EXPECT_THROW(format_records("(I3,(1X,'x'))", {1, 2}), simulator_stop);
  // The same format is valid with one item, since nothing is left over that would call for a
  // reversion.
  EXPECT_EQ(format_records("(I3,(1X,'x'))", {1}), std::vector<std::string>{"  1 x"});
  // Very many significant digits need no fixed buffer.
  EXPECT_EQ(format_records("(E100.90)", {0.5})[0].substr(0, 7), "    0.5");  // 96 characters
  // A std::size_t must convert to an integer item without a cast at the call.
  std::size_t count = 3;
  EXPECT_EQ(format_records("(I2)", {count}), std::vector<std::string>{" 3"});
}

TEST(list_directed_output, one_blank_then_the_items) {
  std::vector<format_item> a{"timing preconditioner"};
  EXPECT_EQ(list_record(a), " timing preconditioner");
  // Neighbouring texts are joined without a separator, so the blanks around WEL come from the
  // texts themselves. The two blanks in front are the record's own and the first text's.
  std::vector<format_item> b{" Blank parameter name in the ", "WEL", " file."};
  EXPECT_EQ(list_record(b), "  Blank parameter name in the WEL file.");
  // Numbers are set off by one blank, from texts as well. 0.1f must print as 0.1, which needs the
  // item to remember that it is single precision; as a double it would show further digits.
  std::vector<format_item> c{"slot", 12, 2.5f, 1.0e20, 0.1f, "end"};
  EXPECT_EQ(list_record(c), " slot 12 2.5 1.0E+20 0.1 end");
  std::vector<format_item> d{1500.0, -3, 0.0};
  EXPECT_EQ(list_record(d), " 1500.0 -3 0.0");
}

TEST(numeric_fields, integers_and_reals_with_blanks_and_d_exponents) {
  std::int32_t i = -1;
  // Blanks inside a field are dropped, not taken as its end, so "1 2" reads as 12. A field of
  // blanks is a valid zero and overwrites the old value.
  EXPECT_TRUE(parse_integer_field("  1 2 ", i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(parse_integer_field("     ", i));
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(parse_integer_field("-2147483648", i));
  // Written as a difference because 2147483648 does not fit a 32-bit int, so the minimum has no
  // plain int literal.
  EXPECT_EQ(i, -2147483647 - 1);
  EXPECT_FALSE(parse_integer_field("2147483648", i));
  EXPECT_FALSE(parse_integer_field("12.5", i));
  EXPECT_FALSE(parse_integer_field("-", i));
  float r = -1;
  EXPECT_TRUE(parse_real_field("1.5D3", r));
  EXPECT_EQ(r, 1500.0f);
  EXPECT_TRUE(parse_real_field(" -.5e-1 ", r));
  EXPECT_EQ(r, -0.05f);
  // A sign after the digits starts an exponent even without a letter: 1.5+3 is 1500.
  EXPECT_TRUE(parse_real_field("1.5+3", r));
  EXPECT_EQ(r, 1500.0f);
  EXPECT_TRUE(parse_real_field("12", r));
  EXPECT_EQ(r, 12.0f);
  EXPECT_TRUE(parse_real_field("12345", r, 3));  // the old implied-decimal rule
  EXPECT_EQ(r, 12.345f);
  EXPECT_TRUE(parse_real_field("1e-60", r));  // underflow reads as zero
  EXPECT_EQ(r, 0.0f);
  // Overflow is refused where underflow is not, and the words nan and inf are not numbers to this
  // reader.
  for (const char* bad : {"abc", "1.5.2", "1e", "1e400", ".", "1,5", "nan", "inf"})
    EXPECT_FALSE(parse_real_field(bad, r)) << bad;
  double d = 0;
  EXPECT_TRUE(parse_real_field("0.1", d));
  EXPECT_EQ(d, 0.1);
}

// The field reading as it was before it stopped building strings: blanks
// dropped into one text, the mantissa into another, then from_chars (strtod
// for a value out of range). The reader of today must agree with it on every
// field, value and refusal alike.
template <class T>
bool reference_real(std::string_view field, T& value, int implied_decimals) {
  std::string s;
  for (char c : field)
    if (c != ' ' && c != '\t') s.push_back(c);
  std::string out;
  if (s.empty()) {
    out = "0";
  } else {
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') {
      // A plus sign is skipped but not copied, because std::from_chars does not accept one in
      // front of a number.
      if (s[i] == '-') out.push_back('-');
      ++i;
    }
    std::size_t digits = 0;
    bool point = false;
    std::string mantissa;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c >= '0' && c <= '9') {
        ++digits;
        mantissa.push_back(c);
      } else if (c == '.' && !point) {
        // A second point ends the mantissa here and is then refused below, as it cannot start an
        // exponent.
        point = true;
        mantissa.push_back(c);
      } else {
        break;
      }
    }
    // At least one digit is required, which refuses "." and a lone sign.
    if (digits == 0) return false;
    long exponent = 0;
    if (i < s.size()) {
      char c = s[i];
      // The letter is optional if a sign follows the digits. The sign is not consumed here but
      // left for the exponent code below.
      if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') ++i;
      else if (c != '+' && c != '-') return false;
      bool negative = false;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
      if (i >= s.size()) return false;
      for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // Further digits are checked but no longer added once the exponent reaches 100000. It can
        // thus never exceed 999999, and a long row of digits cannot overflow it.
        if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
      }
      if (negative) exponent = -exponent;
    }
    // A written point switches the implied decimals off. With two of them "125" becomes 125e-2 =
    // 1.25 and "125E1" becomes 125e-1 = 12.5, while "1.25" stays as it is.
    if (!point && implied_decimals > 0) exponent -= implied_decimals;
    out += mantissa;
    if (exponent != 0) out += "e" + std::to_string(exponent);
  }
  T v{};
  auto r = std::from_chars(out.data(), out.data() + out.size(), v);
  if (r.ptr != out.data() + out.size()) return false;
  // from_chars reports overflow and underflow with the same code and leaves v unchanged, so strtod
  // is asked for the size of the value.
  if (r.ec == std::errc::result_out_of_range) {
    double d = std::strtod(out.c_str(), nullptr);
    if (std::isinf(d) || std::fabs(d) >= 1.0) return false;
    // A value too small for T is converted, giving a subnormal or a zero that keeps its sign. As a
    // float, 1e-60 becomes 0, whereas 1e300 was refused by the test above.
    if (std::fabs(d) < static_cast<double>(std::numeric_limits<T>::min())) v = static_cast<T>(d);
    else return false;
  } else if (r.ec != std::errc()) {
    return false;
  }
  // Stored on success alone, so a refused field leaves the caller's value as it was.
  value = v;
  return true;
}

// Reads one field with both readers and requires the same verdict. Values are compared just for
// accepted fields, as a refusal has none.
template <class T>
void expect_same_as_reference(const std::string& field, int implied) {
  T got = T(-7), expected = T(-7);
  const bool ok = parse_real_field(field, got, implied);
  const bool reference_ok = reference_real(field, expected, implied);
  ASSERT_EQ(ok, reference_ok) << "\"" << field << "\" implied " << implied;
  if (!ok) return;
  // Compares the bytes, since == would let 0.0 pass for -0.0.
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof(T)), 0) << "\"" << field << "\" implied " << implied;
}

TEST(numeric_fields, odd_real_forms_read_as_derived_by_hand_and_as_before) {
  struct real_case {
    const char* field;
    int implied;
    bool ok;
    double value;  // as a double; a float field is compared with its rounding
  };
  const real_case cases[] = {
      {"1.5D3", 0, true, 1500.0},         {"1.5d-3", 0, true, 0.0015},   {"-.5", 0, true, -0.5},
      {"+.5", 0, true, 0.5},              {"1e+300", 0, true, 1e300},    {"  1 2 . 5 ", 0, true, 12.5},
      {"1.5 + 3", 0, true, 1500.0},       {"2.5Q1", 0, true, 25.0},      {"", 0, true, 0.0},
      {"\t \t", 0, true, 0.0},            {"125", 2, true, 1.25},        {"1.25", 2, true, 1.25},
      {"125E1", 2, true, 12.5},           {"-0", 0, true, -0.0},         {"1e-400", 0, true, 0.0},
      {"1E 2", 0, true, 100.0},           {"1E- 2", 0, true, 0.01},      {"1e400", 0, false, 0},
      {"1e", 0, false, 0},                {"1e+", 0, false, 0},          {"+", 0, false, 0},
      {".", 0, false, 0},                 {"1.5.2", 0, false, 0},        {"1,5", 0, false, 0},
      {"3*2.0", 0, false, 0},             {"1x", 0, false, 0},           {"nan", 0, false, 0},
      {"--1", 0, false, 0}};
  for (const real_case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.field + "\"");
    double d = -7;
    EXPECT_EQ(parse_real_field(c.field, d, c.implied), c.ok);
    if (c.ok) {
      EXPECT_EQ(d, c.value);
      // -0.0 == 0.0 holds, so the sign of the "-0" case needs a check of its own.
      EXPECT_EQ(std::signbit(d), std::signbit(c.value));
    }
    expect_same_as_reference<double>(c.field, c.implied);
    expect_same_as_reference<float>(c.field, c.implied);
  }
  // 1e+300 does not fit a single-precision value.
  float f = 0;
  EXPECT_FALSE(parse_real_field("1e+300", f));
}

// Fields built from the characters that matter to the rules, including
// fields longer than any number needs, against the reader of before.
TEST(numeric_fields, generated_fields_read_as_before) {
  // The x stands for characters that no number may contain; the repeated exponent letters and
  // signs make malformed exponents frequent.
  const char alphabet[] = "0123456789.+-eEdDqQ \t1x";
  // The fixed start value gives the same fields on every run, so a failure can be repeated. The
  // low eight bits are shifted out because in a generator of this kind, modulo 2^32, they repeat
  // after at most 256 steps.
  std::uint32_t state = 12345u;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int n = 0; n < 40000; ++n) {
    std::string field;
    // Every fiftieth field may have up to 139 characters, the others up to 13. Length zero occurs
    // too and tests the empty field.
    const std::size_t length = next() % (n % 50 == 0 ? 140 : 14);
    // The 1 taken from sizeof keeps the terminating null out of the choice.
    for (std::size_t i = 0; i < length; ++i) field.push_back(alphabet[next() % (sizeof alphabet - 1)]);
    const int implied = static_cast<int>(next() % 4);
    expect_same_as_reference<double>(field, implied);
    expect_same_as_reference<float>(field, implied);
    // One disagreement is enough; going on could bury it under thousands of messages.
    if (::testing::Test::HasFailure()) break;
  }
  // The second field is 1e-101 * 1e101 = 1, so neither its zeros nor its exponent may be cut
  // short. The last is 1e3 with its parts far apart; having no point, it alone changes with three
  // implied decimals, from 1000 to 1.
  for (const std::string& field :
       {std::string(70, '9') + ".5", "." + std::string(100, '0') + "1e101", std::string(80, ' ') + "-1.5D+2",
        "1" + std::string(90, ' ') + "e" + std::string(60, ' ') + "3"}) {
    expect_same_as_reference<double>(field, 0);
    expect_same_as_reference<float>(field, 0);
    expect_same_as_reference<double>(field, 3);
  }
}

TEST(formatted_input, fields_by_format_with_reversion) {
  // (20F5.0): twenty 5-column fields per record; a row of 25 continues on a
  // second record by reversion.
  std::string first, second;
  // Each number is written with its point, as in "  12.", so F5.0 reads it back unchanged.
  for (int k = 1; k <= 20; ++k) first += edit_fixed(k, 5, 0);
  for (int k = 21; k <= 25; ++k) second += edit_fixed(k, 5, 0);
  text_records source({first, second});
  std::vector<float> row(25, -1.0f);
  // The targets are bound to the elements of `row`, so the vector must not be resized before the
  // read is done.
  std::vector<input_target> targets(row.begin(), row.end());
  read_formatted(source, cached_format("(20F5.0)"), targets);
  for (int k = 1; k <= 25; ++k) EXPECT_EQ(row[k - 1], static_cast<float>(k));

  // Integers, a skip, a text and blank fields past the end of the record.
  text_records more({"  12xx3.25ABC"});
  std::int32_t a = -1, b = -1;
  float f = 0;
  std::string t;
  // I4 takes "  12", 2X passes over "xx", and the point in "3.25" overrules the zero decimals of
  // F4.0. I5 lies beyond the end of the record and reads as blanks, so b becomes 0 and does not
  // keep its -1.
  std::vector<input_target> mixed{a, f, t, b};
  read_formatted(more, cached_format("(I4,2X,F4.0,A3,I5)"), mixed);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(f, 3.25f);
  EXPECT_EQ(t, "ABC");
  EXPECT_EQ(b, 0);

  // BZ makes blanks zeros until BN.
  text_records zeros({"1 2 1 2 "});
  std::vector<input_target> pair{a, b};
  // Both fields hold "1 2 ": with blanks as zeros that is 1020, with blanks ignored 12.
  read_formatted(zeros, cached_format("(BZ,I4,BN,I4)"), pair);
  EXPECT_EQ(a, 1020);
  EXPECT_EQ(b, 12);
}

TEST(formatted_input, bad_fields_and_end_of_file_are_errors_naming_the_source) {
  text_records bad({"  1x"});
  std::int32_t a = 0;
  std::vector<input_target> one{a};
  try {
    read_formatted(bad, cached_format("(I4)"), one);
    FAIL();
  } catch (const simulator_stop& stop) {
    // The message must quote the field with its leading blanks, as it stood in the record.
    EXPECT_NE(std::string(stop.what()).find("\"  1x\" TO AN INTEGER"), std::string::npos) << stop.what();
  }
  text_records empty({});
  EXPECT_THROW(read_formatted(empty, cached_format("(I4)"), one), simulator_stop);
}

TEST(list_directed_input, separators_repeats_nulls_and_slash) {
  text_records source({"1, 2 3,,5", " 2*7.5 , 3* /", "not read"});
  std::vector<float> v(10, -1.0f);
  std::vector<input_target> targets(v.begin(), v.end());
  read_list(source, targets);
  // The empty place between the commas and the three nulls of "3*" leave their targets at -1. With
  // those, all ten targets are accounted for, so the third record is never needed.
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3, -1, 5, 7.5f, 7.5f, -1, -1, -1}));

  // A comma after the end of a record belongs to the value before it.
  text_records next({"4", ", 5"});
  std::int32_t a = 0, b = 0;
  std::vector<input_target> two{a, b};
  // If the comma opening the second record counted as a null value, b would keep its 0.
  read_list(next, two);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);

  // Quoted texts; the rest of the last record is skipped.
  text_records words({"'a b', c 9 10"});
  std::string s1, s2;
  std::int32_t n = 0;
  std::vector<input_target> three{s1, s2, n};
  read_list(words, three);
  EXPECT_EQ(s1, "a b");
  EXPECT_EQ(s2, "c");
  EXPECT_EQ(n, 9);
}

// The record each value came from, counted from 1: blank records passed
// over count, a repeat stays on its record, nulls count where they stand,
// and targets after a "/" keep their entry.
TEST(list_directed_input, record_of_each_value) {
  text_records source({"1 2", "", "  3,,", "2*4 /", "9"});
  std::vector<float> v(8, 0.0f);
  std::vector<input_target> targets(v.begin(), v.end());
  std::vector<int> records(8, -1);
  read_list(source, targets, records);
  // The blank second record moves the count on, so the 3 comes from record 3. The null after it
  // also counts there, though its target in `v` keeps 0.
  EXPECT_EQ(records, (std::vector<int>{1, 1, 3, 3, 4, 4, -1, -1}));
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 0, 4, 4, 0, 0}));
}

// Values are handed on as views into the record being scanned, into the
// text of a quoted value or into the value of a repeat: each must still be
// right when the value is stored after records, quotes and repeats change.
TEST(list_directed_input, odd_forms_across_records_read_as_worked_by_hand) {
  struct list_case {
    std::vector<std::string> records;
    std::vector<double> expected;  // -1: left as it was (a null value or after the slash)
  };
  // Seven targets are offered each time. In the fourth case the 3 already has its comma, so the
  // one opening the next record makes a null, unlike a comma after a bare value. In the fifth the
  // eighth number is left unread.
  const list_case cases[] = {
      {{"1.5D3 3*2.0", "-.5,,1e+300"}, {1500, 2, 2, 2, -0.5, -1, 1e300}},
      {{"2*", "4*1.25D-1 /"}, {-1, -1, 0.125, 0.125, 0.125, 0.125, -1}},
      {{"7", "8", "9 /", "10"}, {7, 8, 9, -1, -1, -1, -1}},
      {{",,3,", ",5/"}, {-1, -1, 3, -1, 5, -1, -1}},
      {{"1 2 3 4 5 6 7 8"}, {1, 2, 3, 4, 5, 6, 7}},
      {{"   6*0.25   ", "1.0E-1"}, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.1}}};
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.records.front());
    text_records source(c.records);
    std::vector<double> v(7, -1.0);
    std::vector<input_target> targets(v.begin(), v.end());
    read_list(source, targets);
    EXPECT_EQ(v, c.expected);
  }
  text_records mixed({"'it''s' 2*ab 'x y'", "4"});
  std::string t1, t2, t3, t4;
  std::int32_t n = 0;
  // The texts come from a quoted value with a doubled apostrophe, a repeat and another quoted
  // value, and the integer from the next record. Storing must therefore finish before the scanner
  // reuses the text behind a view.
  std::vector<input_target> targets{t1, t2, t3, t4, n};
  read_list(mixed, targets);
  EXPECT_EQ(t1, "it's");
  EXPECT_EQ(t2, "ab");
  EXPECT_EQ(t3, "ab");
  EXPECT_EQ(t4, "x y");
  EXPECT_EQ(n, 4);
  // The bad value is named as it stands in the record, also when repeated.
  text_records bad({"1 2*x"});
  std::int32_t a = 0, b = 0;
  std::vector<input_target> two{a, b};
  try {
    read_list(bad, two);
    ADD_FAILURE() << "no stop";
  } catch (const simulator_stop& stop) {
    // The message names "x" without its repeat count, followed by the whole record.
    EXPECT_NE(std::string(stop.what()).find("ERROR CONVERTING \"x\" TO AN INTEGER IN A FREE-FORMAT READ FROM TEXT IN "
                                            "MEMORY, RECORD: 1 2*x"),
              std::string::npos)
        << stop.what();
  }
}

TEST(list_directed_input, bad_values_and_running_out_are_errors) {
  text_records bad({"1 2.5"});
  std::int32_t a = 0, b = 0;
  std::vector<input_target> two{a, b};
  // 2.5 is not cut down to 2 for an integer target.
  EXPECT_THROW(read_list(bad, two), simulator_stop);
  text_records short_input({"1"});
  // Running out of records with a target still open is an error; without a slash the second target
  // may not just keep its old value.
  EXPECT_THROW(read_list(short_input, two), simulator_stop);
}

}  // namespace
