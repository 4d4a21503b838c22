/*
 * Turns Fortran-style format text into a token list and uses it to lay out output records and to
 * cut input records into values; free-format output and input are handled beside it without a
 * format. A format text given as a string is parsed once and kept in a process-wide cache, and one
 * shared walk pairs its data descriptors with items and calls back for controls and record ends.
 * Output collects all its records before one goes to a unit, while input pulls records from a
 * source as the walk or the free-format scanner needs them. A number too wide for its field
 * becomes stars; a bad format or an unreadable value ends in a thrown stop.
 */
#include "simulator/utilities/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// The largest field width and number of decimals the parser accepts. edit_fixed sizes its buffer
// from it: a double has at most 309 digits before the point, so 2 * 4096 + 400 characters hold one
// with 4096 decimals.
constexpr int max_width = 4096;
// Bounds the repeat count of a data descriptor. number() lets a number grow to ten times this
// before refusing it, because it does not yet know whether the number is a repeat count.
constexpr int max_repeat = 100000;
// Fields and controls of a format with its repeats written out: a bound that
// keeps a mistyped repeat count from running for hours.
constexpr long long max_expanded = 100000;

// Announces the message and then throws with code 1. It does not return, so callers need no return
// value or fallback after it.
[[noreturn]] void fail(const std::string& message) {
  announce_stop(message, false, true);
  throw simulator_stop(message, 1);
}

// ---- format text parser ----------------------------------------------------

class format_parser {
 public:
  // Only a view of the text is kept in original_, so the caller's text must outlive the parser.
  // Tokens are appended to out, and reversion points and group partners are indexes into it, so it
  // has to start out empty.
  format_parser(std::string_view original, std::vector<edit_format::token>& out)
      : original_(original), out_(out) {
    // Blanks outside quotes do not count; letters are upper-cased.
    char quote = 0;
    for (char c : original) {
      if (quote) {
        s_.push_back(c);
        // A doubled quote closes the text here and the next character opens it again, so 'IT''S'
        // is copied unchanged; parse_item later joins the pair into one quote.
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
        s_.push_back(c);
      } else if (c != ' ' && c != '\t') {
        s_.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
      }
    }
  }

  // Returns the reversion point.
  std::size_t parse() {
    if (s_.empty() || s_[0] != '(') error("IT DOES NOT BEGIN WITH (");
    pos_ = 1;
    // Stays 0 when the format holds no inner group, which makes the whole format the part that is
    // repeated for remaining items.
    std::size_t reversion = 0;
    if (parse_list(0, reversion) > max_expanded)
      error("ITS REPEAT COUNTS MAKE IT LONGER THAN " + std::to_string(max_expanded) + " ITEMS");
    // parse_list stops at a ) without consuming it, so whoever opened the list checks for it and
    // steps over it: here for the outer pair, in parse_item for a group.
    if (pos_ >= s_.size() || s_[pos_] != ')') error("A ) IS MISSING");
    ++pos_;
    if (pos_ != s_.size()) error("TEXT FOLLOWS THE CLOSING )");
    return reversion;
  }

 private:
  [[noreturn]] void error(const std::string& why) {
    fail("INVALID FORMAT \"" + std::string(original_) + "\": " + why);
  }
  // False at the end of the text, so the parser can peek at the next character without a bounds
  // check of its own.
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  // Reads an unsigned number at pos_. Without a digit there it returns nothing and leaves pos_
  // alone, so that a missing count can be told from a written 0.
  std::optional<int> number() {
    if (!digit()) return std::nullopt;
    long long v = 0;
    while (digit()) {
      v = v * 10 + (s_[pos_++] - '0');
      // Checked after each digit, so v is at most 1000000 before the next multiplication, and
      // neither that nor the cast to int can overflow.
      if (v > max_repeat * 10LL) error("A NUMBER IN IT IS TOO LARGE");
    }
    return static_cast<int>(v);
  }
  int required_number(const char* what) {
    auto n = number();
    if (!n) error(std::string("A NUMBER IS MISSING AFTER ") + what);
    return *n;
  }
  // Writes a repeated descriptor out as separate tokens: 3I5 becomes three tokens of width 5. The
  // walk then needs a pass counter for groups only.
  void push(edit_format::token t, int repeat) {
    if (repeat < 1) error("A REPEAT COUNT IS 0");
    for (int i = 0; i < repeat; ++i) out_.push_back(t);
  }

  // Returns the number of items with repeats written out (capped).
  long long parse_list(int depth, std::size_t& reversion) {
    long long size = 0;
    while (pos_ < s_.size() && !at(')')) {
      // Commas carry no meaning of their own and are skipped wherever they stand between items, so
      // (I5F8.2) and (I5,F8.2) give the same tokens.
      if (at(',')) {
        ++pos_;
        continue;
      }
      // The sum is held at one past the limit. Nested counts such as 1000(1000(1000(I5)))
      // therefore stay at 100001 on the way out instead of overflowing, and parse still sees that
      // the bound was passed.
      size = std::min(size + parse_item(depth, reversion), max_expanded + 1);
    }
    return size;
  }

  // Parses one descriptor, control or group at pos_, appends its tokens to out_ and returns how
  // many items it stands for with repeats written out. pos_ must lie inside the text and not on a
  // comma or a ), which parse_list sees to.
  long long parse_item(int depth, std::size_t& reversion) {
    using op = edit_format::op;
    edit_format::token t;
    char c = s_[pos_];
    if (c == '\'' || c == '"') {
      ++pos_;
      t.kind = op::literal;
      for (;;) {
        if (pos_ >= s_.size()) error("A QUOTED TEXT IS NOT CLOSED");
        if (s_[pos_] == c) {
          // Two quote characters in a row stand for one and the text goes on; a single one ends
          // it. The other kind of quote is an ordinary character here, because only c is compared.
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == c) {
            t.literal.push_back(c);
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t.literal.push_back(s_[pos_++]);
      }
      out_.push_back(t);
      return 1;
    }
    if (c == ':') {
      ++pos_;
      t.kind = op::colon;
      out_.push_back(t);
      return 1;
    }
    bool negative = false;
    if (at('-') || at('+')) {
      negative = at('-');
      ++pos_;
      if (!digit()) error("A SIGN IS NOT FOLLOWED BY A NUMBER");
    }
    // What this number means depends on the letter after it: a scale factor for P, columns for X,
    // a text length for H, a repeat count for groups, slashes and data descriptors. It stays
    // optional because P and H insist on it, while a missing repeat count is 1.
    std::optional<int> n = number();
    if (pos_ >= s_.size()) error("IT ENDS INSIDE A DESCRIPTOR");
    c = s_[pos_++];
    if (negative && c != 'P') error("A SIGNED NUMBER IS ONLY ALLOWED BEFORE P");
    int repeat = n.value_or(1);
    switch (c) {
      case '(': {
        // Each group at the outer level overwrites this, so the last one wins. In
        // (I5,2(F8.2),3(I4,A)) the tokens before the last group take indexes 0 to 3, so reversion
        // becomes 4. That is the group_begin token itself, so the count of 3 applies again after
        // reversion.
        if (depth == 0) reversion = out_.size();
        std::size_t begin = out_.size();
        t.kind = op::group_begin;
        t.count = repeat;
        if (repeat < 1) error("A REPEAT COUNT IS 0");
        out_.push_back(t);
        // Only a list at depth 0 sets a reversion point, so the nested call leaves this at 0 and
        // the value is dropped.
        std::size_t inner_reversion = 0;
        long long inner = parse_list(depth + 1, inner_reversion);
        if (!at(')')) error("A ) IS MISSING");
        ++pos_;
        edit_format::token end;
        end.kind = op::group_end;
        end.partner = static_cast<int>(begin);
        // Parsing the inner list may have reallocated out_, so the opening token is reached by its
        // index and not by a reference taken earlier.
        out_[begin].partner = static_cast<int>(out_.size());
        out_.push_back(end);
        // A group keeps its count in one token instead of being copied, so the product matters
        // only for the size check. inner is at most 100001 and repeat at most 1000000, which fits
        // a long long before the cap.
        return std::min(inner * repeat, max_expanded + 1);
      }
      case 'P':
        // P is an item by itself, and a number after it belongs to the next descriptor: 1P3E12.4
        // gives a scale token of 1 and then three E tokens.
        if (!n) error("P NEEDS A SCALE FACTOR BEFORE IT");
        t.kind = op::scale;
        t.count = negative ? -*n : *n;
        out_.push_back(t);
        return 1;
      case 'X':
        // 5X stays one token with a count of 5, since moving five columns is a single step for the
        // walk.
        t.kind = op::skip;
        t.count = repeat;
        out_.push_back(t);
        return 1;
      case '/':
        t.kind = op::slash;
        push(t, repeat);
        return repeat;
      case 'H': {
        if (!n || *n < 1) error("H NEEDS A LENGTH BEFORE IT");
        t.kind = op::literal;
        // The Hollerith text counts its blanks: take it from the original.
        t.literal = hollerith(*n);
        out_.push_back(t);
        return 1;
      }
      case 'T':
        t.kind = op::tab_to;
        // TL and TR move by a distance from the current column, while plain T names a column
        // counted from 1. That is why only plain T refuses 0.
        if (at('L') || at('R')) {
          t.kind = s_[pos_] == 'L' ? op::tab_left : op::tab_right;
          ++pos_;
        }
        t.count = required_number("T");
        if (t.kind == op::tab_to && t.count < 1) error("T NEEDS A COLUMN OF 1 OR MORE");
        out_.push_back(t);
        return 1;
      case 'S':
        // S and SS both turn the plus sign off; only SP turns it on.
        t.kind = op::sign_default;
        if (at('P')) {
          t.kind = op::sign_plus;
          ++pos_;
        } else if (at('S')) {
          ++pos_;
        }
        out_.push_back(t);
        return 1;
      case 'B':
        // BN and BZ decide how read_formatted treats blanks inside a field; format_records passes
        // over both tokens.
        if (!at('N') && !at('Z')) error("B MUST BE BN OR BZ");
        t.kind = s_[pos_++] == 'N' ? op::blank_null : op::blank_zero;
        out_.push_back(t);
        return 1;
      case 'I':
        t.kind = op::integer;
        t.w = width("I", true);
        if (at('.')) {
          ++pos_;
          t.m = required_number("THE POINT OF I");
        }
        break;
      case 'F':
        t.kind = op::fixed;
        t.w = width("F", true);
        t.d = decimals("F");
        break;
      case 'E':
      case 'D':
      case 'G':
        // D is exponent editing with another letter, so it shares the token kind and the letter
        // travels in the token. Only E and G may carry an exponent width, as the 3 in E12.4E3.
        t.kind = c == 'G' ? op::general : op::exponent;
        t.letter = c == 'D' ? 'D' : 'E';
        if (c == 'E' && (at('S') || at('N'))) error("ES AND EN ARE NOT SUPPORTED");
        t.w = width(c == 'G' ? "G" : (c == 'D' ? "D" : "E"), false);
        t.d = decimals(c == 'G' ? "G" : "E");
        if (c != 'D' && at('E')) {
          ++pos_;
          t.e = required_number("THE EXPONENT WIDTH");
          if (t.e < 1 || t.e > 9) error("AN EXPONENT WIDTH MUST BE 1 TO 9");
        }
        break;
      case 'A':
        t.kind = op::text;
        // -1 marks an A without a width: output then writes the whole text, and input takes the
        // rest of the record.
        t.w = -1;
        if (digit()) t.w = width("A", false);
        break;
      default:
        error(std::string("UNKNOWN EDIT DESCRIPTOR ") + c);
    }
    // Tested before push makes the copies, so a count such as 900000 is refused before its tokens
    // take up memory. The total for the whole format is only known later, in parse.
    if (repeat > max_repeat) error("A REPEAT COUNT IS TOO LARGE");
    push(t, repeat);
    return repeat;
  }

  int width(const char* what, bool zero_allowed) {
    int w = required_number(what);
    if (w > max_width) error(std::string("A FIELD WIDTH OF ") + what + " IS TOO LARGE");
    if (w == 0 && !zero_allowed) error(std::string("A FIELD WIDTH OF ") + what + " IS 0");
    return w;
  }
  // The point and the decimals are both required: F8.0 is accepted, F8 is not.
  int decimals(const char* what) {
    if (!at('.')) error(std::string(what) + " NEEDS A POINT AND DECIMALS");
    ++pos_;
    int d = required_number(what);
    if (d > max_width) error("A NUMBER OF DECIMALS IS TOO LARGE");
    return d;
  }

  // The n characters after the H in the original text (blanks kept). The
  // compacted text s_ lost them, so find the matching H in the original by
  // counting descriptor characters up to pos_.
  std::string hollerith(int n) {
    // In "(3H A ,I2)" pos_ is 3 just after the H, and three counted characters lead to i = 3. The
    // text is " A " with both blanks, of which s_ holds only the A, so pos_ moves on by 1 and
    // stands on the comma.
    std::size_t seen = 0, i = 0;
    char quote = 0;
    for (; i < original_.size() && seen < pos_; ++i) {
      char c = original_[i];
      if (quote) {
        ++seen;
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
        ++seen;
      } else if (c != ' ' && c != '\t') {
        ++seen;
      }
    }
    // substr would quietly return fewer characters for a length past the end, so the length is
    // tested first.
    if (i + static_cast<std::size_t>(n) > original_.size()) error("AN H TEXT RUNS PAST THE END");
    std::string text(original_.substr(i, static_cast<std::size_t>(n)));
    // Skip the same characters in the compacted text.
    std::size_t skip = 0;
    for (char c : text)
      if (c != ' ' && c != '\t') ++skip;
    pos_ += skip;
    return text;
  }

  // The text as given, needed for error messages and for H texts, where blanks and lower case
  // count.
  std::string_view original_;
  std::string s_;
  // Index into s_, not into original_. Each parsing step leaves it just past what it consumed.
  std::size_t pos_ = 0;
  std::vector<edit_format::token>& out_;
};

// ---- number editing ----------------------------------------------------------

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

// Right-justifies a finished number in w columns. A text that is too long is replaced by stars and
// not cut, since a cut number would read as another value: "123" in 2 columns gives "**". With w
// of 0 or less the text keeps its own length.
std::string right(std::string text, int w) {
  if (w <= 0) return text;
  if (static_cast<int>(text.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

// Deals with NaN and infinities for the real editors, which call it first because their digit
// handling needs a finite value. An empty result means the value is finite and editing goes on.
std::optional<std::string> non_finite(double value, int w, bool plus) {
  if (std::isnan(value)) return right("NaN", w);
  if (!std::isinf(value)) return std::nullopt;
  std::string sign = value < 0 ? "-" : (plus ? "+" : "");
  // 8 is the length of "Infinity". Minus infinity in 8 columns needs 9, so it becomes "-Inf" with
  // four blanks before it; below 4 columns right() turns that into stars.
  if (w <= 0 || static_cast<int>(sign.size()) + 8 <= w) return right(sign + "Infinity", w);
  return right(sign + "Inf", w);
}

// Decimal digits of |value| rounded to `significant` digits and the decimal
// exponent x of the first digit (value ~ d.ddd * 10**x). Without `digits`
// only the exponent is wanted.
void significant_digits(double value, int significant, std::string* digits, int& x) {
  char small[128];
  std::string large;
  char* first = small;
  char* last = small + sizeof small;
  // The 32 extra characters cover the point, the letter e and the exponent with its sign, so the
  // conversion has room for whatever number of digits is asked for.
  if (significant + 32 > static_cast<int>(sizeof small)) {
    large.resize(static_cast<std::size_t>(significant) + 32);
    first = large.data();
    last = first + large.size();
  }
  // The precision counts digits after the first one, so significant must be at least 1.
  // edit_exponent ensures this by its test of the scale, edit_general by calling only when d > 0.
  auto r = std::to_chars(first, last, std::fabs(value), std::chars_format::scientific,
                         significant - 1);
  std::string_view s(first, static_cast<std::size_t>(r.ptr - first));
  std::size_t epos = s.find('e');
  if (digits) {
    digits->clear();
    for (char c : s.substr(0, epos))
      if (c != '.') digits->push_back(c);
  }
  int e = 0;
  // from_chars takes no plus sign, so reading starts behind the sign and the sign is applied
  // below. For 1234 and 3 digits the text is "1.23e+03", giving the digits "123" and x = 3.
  std::from_chars(s.data() + epos + 2, s.data() + s.size(), e);  // after "e+" or "e-"
  x = s[epos + 1] == '-' ? -e : e;
}

// Builds the exponent part, or returns an empty text when it does not fit, which edit_exponent
// turns into stars. With e > 0 exactly e digits are written: 5 with e = 3 gives E+005.
std::string exponent_text(int exponent, int e, char letter) {
  int mag = std::abs(exponent);
  std::string sign = exponent < 0 ? "-" : "+";
  if (e > 0) {
    std::string digits = std::to_string(mag);
    if (static_cast<int>(digits.size()) > e) return {};
    return std::string(1, letter) + sign + std::string(static_cast<std::size_t>(e) - digits.size(), '0') + digits;
  }
  // Without an exponent width the part is always 4 characters: two digits behind the letter, or
  // three digits with the letter left out. 5 gives E+05 and 123 gives +123, a form that
  // normalise_real reads back.
  if (mag <= 99) return std::string(1, letter) + sign + (mag < 10 ? "0" : "") + std::to_string(mag);
  if (mag <= 999) return sign + std::to_string(mag);
  return {};
}

}  // namespace

std::string edit_integer(long long value, int w, int m, bool plus) {
  // Negating the smallest long long would overflow, so 1 is added before the negation and given
  // back in unsigned arithmetic.
  std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ULL : static_cast<unsigned long long>(value));
  // With a minimum of 0 digits the value 0 has none to show, so the field is all blanks, even when
  // plus is set.
  if (m == 0 && value == 0) return std::string(static_cast<std::size_t>(w), ' ');
  // Zeros go in before the sign, so m counts digits only: -7 with I6.4 becomes "0007", then
  // "-0007", then " -0007". A negative m asks for no minimum.
  if (m > 0 && static_cast<int>(digits.size()) < m)
    digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  if (value < 0)
    digits.insert(digits.begin(), '-');
  else if (plus)
    digits.insert(digits.begin(), '+');
  return right(digits, w);
}

std::string edit_fixed(double value, int w, int d, int scale, bool plus) {
  if (auto s = non_finite(value, w, plus)) return *s;
  double v = scale == 0 ? value : value * std::pow(10.0, scale);
  // One buffer per thread, so calls on different threads do not disturb each other. The digits are
  // copied into body before the function returns.
  static thread_local char buf[2 * max_width + 400];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, d);
  // Reached when d is too large for the buffer, which a direct caller can ask for; a parsed format
  // keeps d at 4096 or less.
  if (r.ec != std::errc()) return stars(w);
  std::string body(buf, r.ptr);
  // to_chars writes no point when there are no decimals, but an F field shows one: 12 with F5.0
  // gives "  12.".
  if (d == 0) body.push_back('.');
  std::string sign = v < 0 ? "-" : (plus ? "+" : "");
  // The zero before the point is optional: dropped when the field is full.
  if (w > 0 && body.size() > 1 && body[0] == '0' && body[1] == '.' &&
      static_cast<int>(sign.size() + body.size()) > w)
    body.erase(0, 1);
  return right(sign + body, w);
}

std::string edit_exponent(double value, int w, int d, int scale, int e, char letter, bool plus) {
  if (auto s = non_finite(value, w, plus)) return *s;
  // kP: k <= 0 gives 0.(|k| zeros)ddd with d+k digits; 0 < k < d+2 gives k
  // digits before the point and d-k+1 after.
  if (scale <= -d || scale >= d + 2) return stars(w);
  // For 1234 and d = 3, scale 0 keeps 3 digits: "123" becomes 0.123 and the exponent 3 + 1 - 0 =
  // 4, so 0.123E+04. Scale 1 keeps 4 digits: 1.234 with exponent 3 + 1 - 1 = 3, so 1.234E+03. Both
  // name the same value up to rounding.
  int significant = scale <= 0 ? d + scale : d + 1;
  std::string digits;
  int x = 0;
  // Zero has no leading digit to take an exponent from, so its digits and x are set by hand.
  if (value == 0.0) {
    digits.assign(static_cast<std::size_t>(significant), '0');
    x = scale - 1;  // so that the exponent written is 0
  } else {
    significant_digits(value, significant, &digits, x);
  }
  std::string mantissa;
  if (scale <= 0) {
    mantissa = "0." + std::string(static_cast<std::size_t>(-scale), '0') + digits;
  } else {
    mantissa = digits.substr(0, static_cast<std::size_t>(scale)) + "." +
               digits.substr(static_cast<std::size_t>(scale));
  }
  std::string exponent = exponent_text(x + 1 - scale, e, letter);
  if (exponent.empty()) return stars(w);
  std::string sign = value < 0 ? "-" : (plus ? "+" : "");
  std::string text = sign + mantissa + exponent;
  // With scale 0 or less the mantissa starts with "0.", and that zero may go when it makes the
  // field one too long. With a positive scale the first character is a real digit and has to stay.
  if (static_cast<int>(text.size()) > w && scale <= 0) text = sign + mantissa.substr(1) + exponent;
  return right(text, w);
}

std::string edit_general(double value, int w, int d, int scale, int e, bool plus) {
  if (auto s = non_finite(value, w, plus)) return *s;
  // The columns an exponent part would take: letter, sign and e digits, or 4 in the default form.
  // Fixed form leaves them blank, so numbers in both forms line up by their points' side of the
  // column.
  int n = e > 0 ? e + 2 : 4;
  // No column is left beside the exponent part, so fixed form is ruled out and edit_exponent
  // decides whether the value fits.
  if (w - n < 1) return edit_exponent(value, w, d, scale, e, 'E', plus);
  std::string blanks(static_cast<std::size_t>(n), ' ');
  if (value == 0.0) {
    // Zero is written in fixed form with one decimal less than d: with width 12 and d = 4 it is
    // "0.000" right-justified in 8 columns and followed by 4 blanks.
    std::string f = edit_fixed(value, w - n, d > 0 ? d - 1 : 0, 0, plus);
    // A star in the text can only mean that the narrower field overflowed. The stars are then made
    // again for the full width w.
    return f.find('*') != std::string::npos ? stars(w) : f + blanks;
  }
  if (d > 0) {
    int x = 0;
    // The choice rests on the exponent after rounding to d digits. With d = 6, 1234 has x = 3 and
    // exponent 4, so it is written with 2 decimals; 999999.7 rounds to 1.00000e+06, exponent 7,
    // and goes to exponent form.
    significant_digits(value, d, nullptr, x);
    int exponent = x + 1;  // of the form 0.ddd * 10**exponent
    if (exponent >= 0 && exponent <= d) {
      std::string f = edit_fixed(value, w - n, d - exponent, 0, plus);
      return f.find('*') != std::string::npos ? stars(w) : f + blanks;
    }
  }
  return edit_exponent(value, w, d, scale, e, 'E', plus);
}

// ---- parsed formats -------------------------------------------------------------

edit_format::edit_format(std::string_view text) : text_(text) {
  // An invalid text makes the parser throw, so an edit_format that exists holds a complete token
  // list with its groups matched.
  format_parser parser(text, tokens_);
  reversion_ = parser.parse();
  // Notes whether a data descriptor exists at all and whether one lies at or after the reversion
  // point. walk relies on the second flag to be sure that going back will use up an item.
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    const token& t = tokens_[i];
    if (t.kind == op::integer || t.kind == op::fixed || t.kind == op::exponent ||
        t.kind == op::general || t.kind == op::text) {
      has_data_ = true;
      if (i >= reversion_) reversion_has_data_ = true;
    }
  }
}

const edit_format& cached_format(std::string_view text) {
  // The lock covers the lookup, the parse and the insertion, so two threads asking for the same
  // new text cannot parse it twice.
  static std::mutex mutex;
  // The formats sit behind pointers and nothing removes an entry, so a returned reference stays
  // good after the lock is released. The transparent comparison lets find take the view without
  // building a string.
  static std::map<std::string, std::unique_ptr<edit_format>, std::less<>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(text);
  if (it != cache.end()) return *it->second;
  // A bad format throws here, before the cache is touched, so it leaves no entry behind and fails
  // again at the next use.
  auto parsed = std::make_unique<edit_format>(text);
  const edit_format& ref = *parsed;
  cache.emplace(std::string(text), std::move(parsed));
  return ref;
}

// ---- the format walk shared by output and input ---------------------------------

namespace {

// Walks the tokens of a format for a statement with `count` items, calling
// `data(token)` for each data descriptor that gets an item, `control(token)`
// for the others and `next_record()` for "/" and reversion.
template <class Data, class Control, class NextRecord>
void walk(const edit_format& format, std::size_t count, Data data, Control control,
          NextRecord next_record) {
  using op = edit_format::op;
  const auto& tokens = format.tokens();
  // Refused before the first callback, so no control has run and no further record has been read
  // when the message appears.
  if (count > 0 && !format.has_data())
    fail("FORMAT \"" + format.text() + "\" HAS NO FIELD FOR THE VALUES OF A WRITE OR READ");
  struct level {
    std::size_t begin;
    // Passes through the group still to make, counting the present one.
    int left;
  };
  std::vector<level> stack;
  std::size_t used = 0;
  std::size_t i = 0;
  for (;;) {
    // The end of the format is the normal finish when all items are used. Otherwise a new record
    // begins and the walk goes back to the reversion point. Settings the callbacks keep, such as
    // scale or sign, are not reset by this.
    if (i == tokens.size()) {
      if (used == count) return;
      // Without a data descriptor to come back to, the loop would start new records forever and
      // use no item.
      if (!format.reversion_has_data())
        fail("FORMAT \"" + format.text() + "\" HAS NO FIELD AFTER ITS REVERSION POINT FOR THE REMAINING VALUES");
      next_record();
      stack.clear();
      i = format.reversion();
      continue;
    }
    const edit_format::token& t = tokens[i];
    switch (t.kind) {
      case op::group_begin:
        // An inner group reached again in a later pass of its outer group is pushed afresh here,
        // so its count starts over.
        stack.push_back({i, t.count});
        ++i;
        break;
      case op::group_end:
        if (!stack.empty() && --stack.back().left > 0) {
          // Returns to the token behind group_begin, since going to group_begin itself would push
          // the level a second time.
          i = stack.back().begin + 1;
        } else {
          if (!stack.empty()) stack.pop_back();
          ++i;
        }
        break;
      case op::integer:
      case op::fixed:
      case op::exponent:
      case op::general:
      case op::text:
        // A data descriptor with no item left ends the walk, but literals and controls before it
        // have already run: (I3,' KM',I3) with one item still writes KM.
        if (used == count) return;
        data(t, used++);
        ++i;
        break;
      case op::colon:
        // A colon stops the walk at this point when the items are used up, which keeps a literal
        // behind it from being written. With items left it does nothing.
        if (used == count) return;
        ++i;
        break;
      case op::slash:
        next_record();
        ++i;
        break;
      default:
        control(t);
        ++i;
        break;
    }
  }
}

const char* item_kind_name(format_item::kind k) {
  switch (k) {
    case format_item::kind::integer: return "AN INTEGER";
    case format_item::kind::text: return "A TEXT";
    default: return "A REAL NUMBER";
  }
}

}  // namespace

std::vector<std::string> format_records(const edit_format& format,
                                        std::span<const format_item> items) {
  using op = edit_format::op;
  std::vector<std::string> records;
  std::string record;
  std::size_t position = 0;  // where the next character goes
  int scale = 0;
  bool plus = false;
  auto put = [&](std::string_view text) {
    // Moves only change position; the gap is filled with blanks once text is placed behind it.
    // After a move back, text overwrites what is there: "ABCDE" with T3 and then "xy" becomes
    // "ABxyE".
    if (record.size() < position) record.resize(position, ' ');
    record.replace(position, std::min(text.size(), record.size() - position), text);
    position += text.size();
  };
  // Blanks skipped at the end of a record are not written, except in a
  // record that holds nothing else: "(1X)" is a line holding one blank.
  auto end_record = [&]() {
    if (record.empty() && position > 0) record.assign(position, ' ');
    records.push_back(std::move(record));
    // A moved-from string has no specified content, so it is cleared before the next record is
    // built.
    record.clear();
    position = 0;
  };
  auto wrong = [&](const edit_format::token& t, const format_item& item) {
    // One letter for each data kind, found by its distance from op::integer. The enumerators
    // integer, fixed, exponent, general and text must follow each other in this order. D shares
    // its kind with E and is reported as E.
    static const char* names = "IFEGA";
    char name = names[static_cast<int>(t.kind) - static_cast<int>(op::integer)];
    fail(std::string("FORMAT \"") + format.text() + "\": " + item_kind_name(item.type) +
         " CANNOT BE WRITTEN WITH " + name + " EDITING");
  };
  walk(
      format, items.size(),
      [&](const edit_format::token& t, std::size_t k) {
        const format_item& item = items[k];
        bool is_real = item.type == format_item::kind::real32 || item.type == format_item::kind::real64;
        switch (t.kind) {
          // Each descriptor accepts only its own sort of item, and a mismatch stops the run
          // instead of being converted. G is the exception and takes integers as well as reals.
          case op::integer:
            if (item.type != format_item::kind::integer) wrong(t, item);
            put(edit_integer(item.integer, t.w, t.m, plus));
            break;
          case op::fixed:
            if (!is_real) wrong(t, item);
            put(edit_fixed(item.real, t.w, t.d, 0, plus));
            break;
          case op::exponent:
            if (!is_real) wrong(t, item);
            put(edit_exponent(item.real, t.w, t.d, scale, t.e, t.letter, plus));
            break;
          case op::general:
            if (item.type == format_item::kind::integer)
              put(edit_integer(item.integer, t.w, -1, plus));
            else if (is_real)
              put(edit_general(item.real, t.w, t.d, scale, t.e, plus));
            else
              wrong(t, item);
            break;
          case op::text:
            if (item.type != format_item::kind::text) wrong(t, item);
            if (t.w < 0) {
              put(item.text);
            } else {
              std::size_t w = static_cast<std::size_t>(t.w);
              // A longer text keeps its first w characters, a shorter one is set to the right:
              // "ABCDE" with A3 gives "ABC", "AB" with A4 gives "  AB".
              if (item.text.size() >= w)
                put(item.text.substr(0, w));
              else
                put(std::string(w - item.text.size(), ' ') + std::string(item.text));
            }
            break;
          default:
            break;
        }
      },
      [&](const edit_format::token& t) {
        switch (t.kind) {
          case op::literal: put(t.literal); break;
          case op::skip: position += static_cast<std::size_t>(t.count); break;
          // Columns are counted from 1, position from 0. The parser refuses T0, so the subtraction
          // cannot go below zero.
          case op::tab_to: position = static_cast<std::size_t>(t.count - 1); break;
          case op::tab_left:
            // A move to the left stops at the start of the record; subtracting more than position
            // holds would wrap the unsigned value.
            position = position > static_cast<std::size_t>(t.count) ? position - static_cast<std::size_t>(t.count) : 0;
            break;
          case op::tab_right: position += static_cast<std::size_t>(t.count); break;
          // Scale and sign setting hold for the fields that follow, across records and reversion,
          // until another control changes them.
          case op::scale: scale = t.count; break;
          case op::sign_plus: plus = true; break;
          case op::sign_default: plus = false; break;
          default: break;
        }
      },
      [&]() { end_record(); });
  // The walk reports only the ends between records, so the last one is closed here. A format
  // without output therefore still gives one empty record.
  end_record();
  return records;
}

std::vector<std::string> format_records(std::string_view format,
                                        std::initializer_list<format_item> items) {
  return format_records(cached_format(format), std::span<const format_item>(items.begin(), items.size()));
}

void write_formatted(int unit, const edit_format& format, std::span<const format_item> items) {
  // All records are built before the first is written, so a format error or a wrong item leaves
  // the unit without a part of the output.
  for (const std::string& record : format_records(format, items)) write_record(unit, record);
}

void write_formatted(int unit, std::string_view format, std::initializer_list<format_item> items) {
  write_formatted(unit, cached_format(format), std::span<const format_item>(items.begin(), items.size()));
}

std::string blanks_then(std::size_t n, std::string_view text) {
  std::string record(n, ' ');
  record.append(text);
  return record;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // A text that is empty or all blanks has no first character to keep and is answered here; below,
  // last-not-of is sure to find one.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string value_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0.0 ? "Infinity" : "-Infinity";
  // General editing pads on the left and may leave blanks in place of an exponent on the right, so
  // both ends are trimmed.
  return trimmed(edit_general(value, 15, 6));
}

// ---- list-directed output ---------------------------------------------------------

namespace {

template <class T>
std::string shortest_real(T value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Zero lies below the fixed range and would get an exponent, so it is answered here. signbit is
  // needed because -0.0 compares equal to 0.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  T mag = std::fabs(value);
  // Plain notation from 0.001 up to but not including 10000000, exponent form outside. Without a
  // precision to_chars gives the shortest digits that read back as the same T.
  if (mag >= T(1e-3) && mag < T(1e7)) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  std::size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  // The mantissa always shows a point: 1e7 comes as "1e+07" and leaves as "1.0E+07". From an
  // exponent of 100 on the letter is dropped, so 1e100 leaves as "1.0+100".
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  int exponent = std::atoi(s.c_str() + e + 1);
  return mantissa + exponent_text(exponent, 0, 'E');
}

}  // namespace

std::string list_record(std::span<const format_item> items) {
  // Every record starts with one blank. Numbers get a blank before them unless they come first,
  // while a text gets one only after a number: the items "N=", 5, "A", "B" give " N= 5 AB".
  std::string record = " ";
  bool last_text = true;  // no blank between the leading blank and a text
  bool first = true;
  for (const format_item& item : items) {
    switch (item.type) {
      case format_item::kind::text:
        if (!last_text) record.push_back(' ');
        record.append(item.text);
        last_text = true;
        break;
      case format_item::kind::integer:
        if (!first) record.push_back(' ');
        record += std::to_string(item.integer);
        last_text = false;
        break;
      case format_item::kind::real32:
        if (!first) record.push_back(' ');
        // Narrowed to float before conversion, so the shortest digits are those of a float. The
        // float nearest 0.1 prints as 0.1 and not with the longer tail it has as a double.
        record += shortest_real(static_cast<float>(item.real));
        last_text = false;
        break;
      case format_item::kind::real64:
        if (!first) record.push_back(' ');
        record += shortest_real(item.real);
        last_text = false;
        break;
    }
    first = false;
  }
  return record;
}

void write_list(int unit, std::span<const format_item> items) {
  write_record(unit, list_record(items));
}
void write_list(int unit, std::initializer_list<format_item> items) {
  write_list(unit, std::span<const format_item>(items.begin(), items.size()));
}

// ---- numeric fields ---------------------------------------------------------------

namespace {

// Checks a numeric field and builds a text that from_chars takes. Blanks are
// dropped; D and d exponents become e; a bare signed exponent (1.5+3) gets its
// letter; implied decimals shift the exponent when there is no point. The
// text goes into `out`, which holds at least the field's length plus 24
// characters; returns its length, or -1 when the field is no number. Large
// arrays are read a value at a time through here, so nothing is allocated.
long normalise_real(std::string_view field, int implied_decimals, char* out) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  };
  long length = 0;
  skip_blanks();
  // A blank or empty field is the number 0, not an error; this also covers fields past the end of
  // a short record.
  if (i >= field.size()) {
    out[length++] = '0';
    return length;
  }
  if (field[i] == '+' || field[i] == '-') {
    // A plus sign is only stepped over, because from_chars does not accept one.
    if (field[i] == '-') out[length++] = '-';
    ++i;
  }
  std::size_t digits = 0;
  bool point = false;
  // Blanks are skipped before each character, so "1 2.5" reads as 12.5. A second point ends the
  // loop and is then rejected as an exponent letter.
  for (skip_blanks(); i < field.size(); ++i, skip_blanks()) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      out[length++] = c;
    } else if (c == '.' && !point) {
      point = true;
      out[length++] = c;
    } else {
      break;
    }
  }
  // A sign, a point or a word alone is no number, so "." and "NaN" both fail here.
  if (digits == 0) return -1;
  long exponent = 0;
  if (i < field.size()) {
    const char c = field[i];
    // A letter is consumed, but a bare sign stays for the sign test below; that is how 1.5+3
    // becomes 1.5e3.
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') ++i;
    else if (c != '+' && c != '-') return -1;
    skip_blanks();
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
      negative = field[i++] == '-';
      skip_blanks();
    }
    if (i >= field.size()) return -1;
    for (; i < field.size(); ++i, skip_blanks()) {
      if (field[i] < '0' || field[i] > '9') return -1;
      // The value stops growing once it has six digits, so a long exponent cannot overflow, while
      // the remaining characters are still checked to be digits. Such an exponent is far outside
      // the range of a double anyway.
      if (exponent < 100000) exponent = exponent * 10 + (field[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // A written point overrides the implied decimals. "1234" with 2 implied decimals becomes
  // 1234e-2, that is 12.34, and "125D1" becomes 125e-1, that is 12.5.
  if (!point && implied_decimals > 0) exponent -= implied_decimals;
  if (exponent != 0) {
    out[length++] = 'e';
    length = std::to_chars(out + length, out + length + 22, exponent).ptr - out;
  }
  return length;
}

template <class T>
bool convert_real(std::string_view field, T& value, int implied_decimals) {
  // The text of a field up to this long goes on the stack.
  constexpr std::size_t short_field = 64, room = 24;
  // The extra room holds the letter e, up to 22 characters of exponent and the closing zero that
  // strtod needs below.
  char short_text[short_field + room];
  std::string long_text;
  char* text = short_text;
  if (field.size() > short_field) {
    long_text.resize(field.size() + room);
    text = long_text.data();
  }
  const long length = normalise_real(field, implied_decimals, text);
  if (length < 0) return false;
  T v{};
  auto r = std::from_chars(text, text + length, v);
  if (r.ptr != text + length) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is an error.
    text[length] = '\0';
    double d = std::strtod(text, nullptr);
    if (std::isinf(d) || std::fabs(d) >= 1.0) return false;
    // 1E-50 for a float gives a tiny d and is stored as 0, while 1E39 has already failed the test
    // against 1.0.
    if (std::fabs(d) < static_cast<double>(std::numeric_limits<T>::min()))
      v = static_cast<T>(d);
    else
      return false;
  } else if (r.ec != std::errc()) {
    return false;
  }
  // The caller's variable is written only after a full success, so a field that fails leaves it as
  // it was.
  value = v;
  return true;
}

}  // namespace

bool parse_integer_field(std::string_view field, std::int32_t& value) {
  std::string s;
  for (char c : field)
    if (c != ' ' && c != '\t') s.push_back(c);
  // A blank field reads as 0, as it does for reals. Since all blanks are dropped, "1 2" reads as
  // 12.
  if (s.empty()) {
    value = 0;
    return true;
  }
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Lets through one more than the largest positive value, because -2147483648 is valid; without
    // a minus sign it is refused by the test further down. Checking at each digit also keeps v
    // from overflowing.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool parse_real_field(std::string_view field, float& value, int implied_decimals) {
  return convert_real(field, value, implied_decimals);
}
bool parse_real_field(std::string_view field, double& value, int implied_decimals) {
  return convert_real(field, value, implied_decimals);
}

// ---- input ------------------------------------------------------------------------

bool unit_records::next(std::string& record) { return read_record(unit_, record); }
std::string unit_records::describe() const { return describe_unit(unit_); }

bool text_records::next(std::string& record) {
  // The record is left unchanged when the texts are used up; false is the only sign of the end.
  if (next_ >= records_.size()) return false;
  record = records_[next_++];
  return true;
}

namespace {

const char* target_kind_name(input_target::kind k) {
  switch (k) {
    case input_target::kind::integer: return "AN INTEGER";
    case input_target::kind::text: return "A TEXT";
    default: return "A REAL NUMBER";
  }
}

[[noreturn]] void bad_value(const record_source& source, std::string_view value,
                            input_target::kind k, const std::string& record, const char* how) {
  fail(std::string("ERROR CONVERTING \"") + std::string(value) + "\" TO " + target_kind_name(k) +
       " IN " + how + " READ FROM " + source.describe() + ", RECORD: " + record);
}

// Stores a value text into a target; false when it does not convert.
bool store(const input_target& t, std::string_view value, int implied_decimals) {
  // The type tag decides how the untyped pointer is written, so it must match the variable behind
  // it: a 32-bit integer, a float, a double or a std::string. Implied decimals reach only the two
  // real kinds.
  switch (t.type) {
    case input_target::kind::integer:
      return parse_integer_field(value, *static_cast<std::int32_t*>(t.target));
    case input_target::kind::real32:
      return parse_real_field(value, *static_cast<float*>(t.target), implied_decimals);
    case input_target::kind::real64:
      return parse_real_field(value, *static_cast<double*>(t.target), implied_decimals);
    case input_target::kind::text:
      *static_cast<std::string*>(t.target) = std::string(value);
      return true;
  }
  return false;
}

}  // namespace

std::uint64_t value_line_log::record_of(std::uint64_t value) const {
  // 0 is the answer for a value whose record is not known, here and when no run begins early
  // enough.
  if (value >= values_before_) return 0;
  // The last run that starts at or before the value.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), value,
                                      [](std::uint64_t v, const run& r) { return v < r.first_value; });
  if (after == runs_.begin()) return 0;
  const run& r = *(after - 1);
  // With first_value 10, step 5, 3 records and first_record 4, value 22 lies (22 - 10) / 5 = 2
  // records on, in record 6. A value beyond the run's last record is held to that record. A run of
  // one record does not divide by its step.
  const std::uint64_t step = r.records > 1 ? (value - r.first_value) / r.step : 0;
  return r.first_record + std::min(step, r.records - 1);
}

void read_formatted(record_source& source, const edit_format& format,
                    std::span<const input_target> targets, read_options options, value_line_log* log) {
  using op = edit_format::op;
  std::string record;
  std::size_t position = 0;
  long records = 0;
  bool blanks_are_zeros = false;  // BZ; BN (the default) ignores them
  auto next_record = [&]() {
    if (!source.next(record))
      fail("END OF FILE ON " + source.describe() + " WHILE READING WITH FORMAT \"" +
           format.text() + "\"");
    position = 0;
    ++records;
  };
  // The first record is taken before the walk starts, so a read without targets still uses one up.
  next_record();
  auto take = [&](std::size_t w) {
    std::string field;
    // A record shorter than the format gives a cut or empty field instead of an error, and
    // position moves on by the full width so that later fields keep their columns.
    if (position < record.size()) field = record.substr(position, w);
    position += w;
    return field;
  };
  walk(
      format, targets.size(),
      [&](const edit_format::token& t, std::size_t k) {
        const input_target& target = targets[k];
        // The record number is noted before the conversion, using the count of records this read
        // has taken so far, starting at 1.
        if (log != nullptr) log->note(k, records);
        std::string field;
        if (t.kind == op::text && t.w < 0)
          field = take(record.size() > position ? record.size() - position : 0);
        else
          field = take(static_cast<std::size_t>(t.w));
        bool numeric_field = t.kind != op::text;
        // A text target under a numeric descriptor receives the characters of the field as they
        // stand, without conversion.
        if (numeric_field && target.type == input_target::kind::text) {
          *static_cast<std::string*>(target.target) = field;
          return;
        }
        if (!numeric_field && target.type != input_target::kind::text)
          bad_value(source, field, target.type, record, "A FORMATTED");
        if (t.kind == op::integer && target.type != input_target::kind::integer)
          bad_value(source, field, target.type, record, "AN I-FORMAT");
        // An all-blank field is left alone. Under BZ "1 2 " becomes "1020", while under BN the
        // converters drop the blanks and read 12.
        if (blanks_are_zeros && field.find_first_not_of(' ') != std::string::npos)
          std::replace(field.begin(), field.end(), ' ', '0');
        // Decimals are implied only when the caller asks for it: "1234" under F6.2 is then 12.34,
        // otherwise 1234.
        int implied = options.implied_decimals && t.kind != op::integer ? t.d : 0;
        if (!store(target, field, implied)) bad_value(source, field, target.type, record, "A FORMATTED");
      },
      [&](const edit_format::token& t) {
        switch (t.kind) {
          // fail does not return, so this case cannot run on into the next. A literal is refused
          // only when the walk reaches it; one behind the last field used does no harm.
          case op::literal:
            fail("FORMAT \"" + format.text() + "\" HOLDS A QUOTED TEXT AND CANNOT BE USED FOR READING");
          case op::skip:
          case op::tab_right: position += static_cast<std::size_t>(t.count); break;
          case op::tab_to: position = static_cast<std::size_t>(t.count - 1); break;
          case op::tab_left:
            position = position > static_cast<std::size_t>(t.count) ? position - static_cast<std::size_t>(t.count) : 0;
            break;
          case op::blank_zero: blanks_are_zeros = true; break;
          case op::blank_null: blanks_are_zeros = false; break;
          default: break;
        }
      },
      next_record);
  // Reached only when every field converted, because a failed value throws out of the walk.
  if (log != nullptr) log->end_read(targets.size(), records);
}

void read_formatted(int unit, std::string_view format, std::initializer_list<input_target> targets) {
  unit_records source(unit);
  read_formatted(source, cached_format(format),
                 std::span<const input_target>(targets.begin(), targets.size()));
}

namespace {

// Values of a list-directed read, one after another across records.
class list_scanner {
 public:
  explicit list_scanner(record_source& source) : source_(source) {}

  // null_value means that the input skips this target; ended means that a slash closed the list,
  // and every later call then gives ended too.
  enum class result { value, null_value, ended };

  // The value is a view into the scanner's record (or its own text for a
  // quoted or repeated value): valid until the next call. Large arrays are
  // read through here a value at a time, so nothing is copied.
  result next(std::string_view& value) {
    // Values left from r*value are handed out before the record is looked at again.
    if (repeat_left_ > 0) {
      --repeat_left_;
      value = repeat_value_;
      return repeat_null_ ? result::null_value : result::value;
    }
    if (ended_) return result::ended;
    for (;;) {
      // Records are fetched only when a value is needed. An empty or used-up record leads to the
      // next one, so a list may run over many lines.
      if (!started_ || position_ >= record_.size()) {
        if (!source_.next(record_))
          fail("END OF FILE ON " + source_.describe() + " WHILE READING FREE-FORMAT VALUES");
        ++records_;
        started_ = true;
        position_ = 0;
        continue;
      }
      char c = record_[position_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++position_;
        continue;
      }
      if (c == ',') {
        ++position_;
        // Separates the comma that closes a value from one that stands for a skipped value. In
        // "1,,3" the first comma goes with the 1 and the second gives a null. A value at the end
        // of one record may also be closed by a comma at the start of the next.
        if (after_value_) {
          after_value_ = false;  // the comma closes the value before it
          continue;
        }
        return result::null_value;
      }
      if (c == '/') {
        ended_ = true;
        return result::ended;
      }
      break;
    }
    // The loop above has dealt with blanks, tabs, returns, commas and slashes, so a token takes at
    // least one character and the scan moves forward.
    const std::string_view token = scan_token();
    after_value_ = true;
    // A comma right after the value (blanks between) belongs to it.
    while (position_ < record_.size() && (record_[position_] == ' ' || record_[position_] == '\t'))
      ++position_;
    if (position_ < record_.size() && record_[position_] == ',') {
      ++position_;
      after_value_ = false;
    }
    // r*value and r*
    std::size_t star = token.find('*');
    // Only a star with nothing but digits before it is a repeat: 3*1.5 gives 1.5 three times and
    // 2* gives two nulls. A quoted text such as '3*1' stays a text.
    if (!quoted_ && star != std::string::npos && star > 0 &&
        token.find_first_not_of("0123456789") == star) {
      long r = std::strtol(std::string(token.substr(0, star)).c_str(), nullptr, 10);
      if (r < 1) fail("A REPEAT COUNT OF 0 IN FREE-FORMAT INPUT FROM " + source_.describe() + ", RECORD: " + record_);
      // Copied out of the record, because the repeats must outlast this call. One of them is
      // returned now, so r - 1 remain.
      repeat_value_ = token.substr(star + 1);
      repeat_null_ = repeat_value_.empty();
      repeat_left_ = r - 1;
      value = repeat_value_;
      return repeat_null_ ? result::null_value : result::value;
    }
    value = token;
    return result::value;
  }

  const std::string& record() const { return record_; }
  // How many records the read has taken so far: the last is the one the
  // value given last came from.
  int records() const { return records_; }

 private:
  std::string_view scan_token() {
    quoted_ = false;
    char c = record_[position_];
    if (c == '\'' || c == '"') {
      quoted_ = true;
      quoted_text_.clear();
      ++position_;
      while (position_ < record_.size()) {
        char d = record_[position_++];
        if (d == c) {
          if (position_ < record_.size() && record_[position_] == c) {
            quoted_text_.push_back(c);
            ++position_;
            continue;
          }
          return quoted_text_;
        }
        quoted_text_.push_back(d);
      }
      // A quoted text without its closing quote ends with the record; it is not carried over to
      // the next one.
      return quoted_text_;
    }
    const std::size_t first = position_;
    while (position_ < record_.size()) {
      char d = record_[position_];
      if (d == ' ' || d == '\t' || d == ',' || d == '/' || d == '\r') break;
      ++position_;
    }
    return std::string_view(record_).substr(first, position_ - first);
  }

  record_source& source_;
  std::string record_;
  std::size_t position_ = 0;
  int records_ = 0;
  bool started_ = false;
  bool ended_ = false;
  // True while a value has been given whose closing comma has not been seen yet.
  bool after_value_ = false;
  bool quoted_ = false;
  long repeat_left_ = 0;
  bool repeat_null_ = false;
  std::string repeat_value_;
  std::string quoted_text_;
};

}  // namespace

namespace {

// A list-directed read noting where its values begin: for each target the
// record that held its value (`records_of_values`, as far as it reaches),
// and the runs of records of an array's input (`log`, when given).
void read_list_noting(record_source& source, std::span<const input_target> targets, std::span<int> records_of_values,
                      value_line_log* log) {
  list_scanner scanner(source);
  if (targets.empty()) {  // a read of nothing still takes one record
    std::string record;
    if (!source.next(record))
      fail("END OF FILE ON " + source.describe() + " WHILE READING FREE-FORMAT VALUES");
    if (log != nullptr) log->end_read(0, 1);
    return;
  }
  std::string_view value;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const input_target& target = targets[k];
    auto r = scanner.next(value);
    // A slash leaves this target and all later ones with the values they had before the read.
    if (r == list_scanner::result::ended) break;
    if (k < records_of_values.size()) records_of_values[k] = scanner.records();
    if (log != nullptr) log->note(k, scanner.records());
    // A skipped value keeps what the target already holds, though its record has been noted above.
    if (r == list_scanner::result::null_value) continue;
    if (!store(target, value, 0)) bad_value(source, value, target.type, scanner.record(), "A FREE-FORMAT");
  }
  // The full number of targets is reported even when a slash ended the list early.
  if (log != nullptr) log->end_read(targets.size(), scanner.records());
}

}  // namespace

void read_list(record_source& source, std::span<const input_target> targets) {
  read_list_noting(source, targets, {}, nullptr);
}

void read_list(record_source& source, std::span<const input_target> targets, std::span<int> records_of_values) {
  read_list_noting(source, targets, records_of_values, nullptr);
}

void read_list(record_source& source, std::span<const input_target> targets, value_line_log& log) {
  read_list_noting(source, targets, {}, &log);
}

void read_list(int unit, std::initializer_list<input_target> targets) {
  // The scanner lives for one read only, so values left over on its last record are dropped and
  // the next read begins with a new record.
  unit_records source(unit);
  read_list(source, std::span<const input_target>(targets.begin(), targets.size()));
}

}  // namespace sim
