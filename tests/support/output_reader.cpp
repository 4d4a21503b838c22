/*
 * Decodes particle output files from memory and normalises outputs for comparison.
 * read_output_file loads the bytes, and read_output_bytes takes them through one byte_cursor in
 * file order: header, field table, records. The accessors and to_text work on the decoded result,
 * while with_records_sorted uses it only for the layout and rearranges the raw bytes. The last two
 * functions filter plain text and need no decoding.
 */
#include "support/output_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string_view>

namespace {

// Keeps a reference, so the string must outlive the cursor. Reads call need before they advance,
// which keeps `at` within the size and the subtraction in need from wrapping.
struct byte_cursor {
  const std::string& bytes;
  std::size_t at = 0;

  void need(std::size_t n, const char* what) const {
    if (bytes.size() - at < n)
      throw std::runtime_error(std::string("output file truncated in ") + what + " at byte " + std::to_string(at));
  }
  std::uint64_t unsigned_le(std::size_t n, const char* what) {
    need(n, what);
    std::uint64_t v = 0;
    // The lowest byte comes first whatever the host's byte order: 01 02 gives 513. The cast to
    // unsigned char stops bytes from 0x80 up from being sign-extended.
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    at += n;
    return v;
  }
  std::int32_t int32(const char* what) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(unsigned_le(4, what))); }
  double float64(const char* what) { return std::bit_cast<double>(unsigned_le(8, what)); }
  std::string raw(std::size_t n, const char* what) {
    need(n, what);
    std::string s = bytes.substr(at, n);
    at += n;
    return s;
  }
};

std::string before_nul(const std::string& s) { return s.substr(0, s.find('\0')); }

std::string cut_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

output_file_contents read_output_bytes(const std::string& bytes) {
  output_file_contents file;
  byte_cursor in{bytes};
  file.header = in.raw(16, "the header");
  if (in.at == bytes.size()) return file;
  const std::int32_t count = in.int32("the field count");
  // At least one field, each of positive size, keeps record_size above zero for the remainder
  // below.
  if (count < 1 || count > 10000) throw std::runtime_error("output file field count out of range: " + std::to_string(count));
  file.has_table = true;
  std::size_t record_size = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    output_file_contents::field f;
    f.name = cut_trailing_blanks(before_nul(in.raw(10, "the field table")));
    f.size = in.int32("the field table");
    f.type = in.int32("the field table");
    // The record loop reads 4 or 8 bytes by type alone, so a differing size would put the cursor
    // out of step with record_size.
    const bool fits = (f.type == 1 && f.size == 4) || (f.type == 2 && f.size == 8) || (f.type == 3 && f.size > 0);
    if (!fits)
      throw std::runtime_error("output file field " + f.name + " has size " + std::to_string(f.size) + " and type " +
                               std::to_string(f.type));
    record_size += static_cast<std::size_t>(f.size);
    file.fields.push_back(f);
  }
  // An int32 and a float64 field make records of 12 bytes; 30 remaining bytes leave 6 over and are
  // refused. After this check the loop below ends exactly at the end of the file.
  if ((bytes.size() - in.at) % record_size != 0)
    throw std::runtime_error("output file ends inside a record: " + std::to_string(bytes.size() - in.at) +
                             " bytes of records of " + std::to_string(record_size));
  while (in.at < bytes.size()) {
    std::vector<output_file_contents::value> record;
    for (const auto& f : file.fields) {
      if (f.type == 1) record.emplace_back(in.int32("a record"));
      else if (f.type == 2) record.emplace_back(in.float64("a record"));
      else record.emplace_back(in.raw(static_cast<std::size_t>(f.size), "a record"));
    }
    file.records.push_back(std::move(record));
  }
  return file;
}

output_file_contents read_output_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open output file " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return read_output_bytes(bytes);
}

std::size_t output_file_contents::column(const std::string& name) const {
  // With duplicate names the first field wins.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return i;
  throw std::runtime_error("output file has no field " + name);
}

std::int32_t output_file_contents::integer(std::size_t record, const std::string& name) const {
  // A record index past the end throws std::out_of_range, and a field of another type throws
  // std::bad_variant_access.
  return std::get<std::int32_t>(records.at(record).at(column(name)));
}

double output_file_contents::real(std::size_t record, const std::string& name) const {
  return std::get<double>(records.at(record).at(column(name)));
}

std::string output_file_contents::text(std::size_t record, const std::string& name) const {
  return cut_trailing_blanks(before_nul(std::get<std::string>(records.at(record).at(column(name)))));
}

std::string output_file_contents::to_text() const {
  // The version text starts at byte 10 of the header. substr throws if the header is shorter, as
  // in a default-constructed object.
  std::string out = "header " + cut_trailing_blanks(before_nul(header.substr(10))) + "\n";
  if (!has_table) return out;
  out += "fields\n";
  for (const auto& f : fields) out += f.name + " " + std::to_string(f.size) + " " + std::to_string(f.type) + "\n";
  for (const auto& record : records) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += ' ';
      line += fields[i].name + "=";
      if (const auto* v = std::get_if<std::int32_t>(&record[i])) {
        line += std::to_string(*v);
      } else if (const auto* d = std::get_if<double>(&record[i])) {
        // 17 significant digits bring a double back exactly; the longest form, such as
        // -1.7976931348623157e+308, takes 24 characters.
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", *d);
        line += text;
      } else {
        line += '"';
        line += cut_trailing_blanks(before_nul(std::get<std::string>(record[i])));
        line += '"';
      }
    }
    out += line + "\n";
  }
  return out;
}

std::string with_records_sorted(const std::string& bytes) {
  if (bytes.size() <= 16) return bytes;
  // The field table gives the record size; the records are taken as bytes.
  const output_file_contents layout = read_output_bytes(bytes);
  std::size_t record_size = 0;
  for (const auto& f : layout.fields) record_size += static_cast<std::size_t>(f.size);
  // The header takes 16 bytes, the field count 4 and each table entry 18 (name 10, size 4, type
  // 4), so with two fields the records start at byte 56.
  const std::size_t header = 16 + 4 + 18 * layout.fields.size();
  std::vector<std::string> records;
  records.reserve(layout.records.size());
  for (std::size_t at = header; at < bytes.size(); at += record_size) records.push_back(bytes.substr(at, record_size));
  // This is byte order, not numeric order: a leading int32 of 256 (00 01 00 00) sorts before 1 (01
  // 00 00 00).
  std::sort(records.begin(), records.end());
  std::string out = bytes.substr(0, header);
  for (const std::string& r : records) out += r;
  return out;
}

std::string without_clock_lines(const std::string& text) {
  static const char* const clock_marks[] = {"Tracking:", "Reading:",   "Elapsed",    "Started",
                                            "Finished",  "\"minutes\"", "\"seconds\""};
  std::string out;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // The newline counts as part of its line, so a dropped line leaves no blank one. A last line
    // without a newline runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + begin, end - begin);
    bool timed = false;
    for (const char* mark : clock_marks) timed = timed || line.find(mark) != std::string_view::npos;
    if (!timed) out.append(line);
    begin = end;
  }
  return out;
}

std::string without_progress_bars(const std::string& text) {
  // The carriage return is part of the pattern, so a bar without one stays in the text.
  static const std::regex bar(" *\\[[| ]*\\] +[0-9]+ %\r");
  return std::regex_replace(text, bar, "");
}
