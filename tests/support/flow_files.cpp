/*
 * Builds binary records in memory and writes them to disk on request. The put functions append to
 * one byte string, and the record writers call them field by field, taking the current size as the
 * data offset at the point where a reader would find the data. Values go out in the machine's own
 * byte order. Counts in a header are not compared with the values given, so callers must keep them
 * in step. A reader for single-precision values and a self-removing directory complete the set.
 */
#include "support/flow_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace flow_files {

// Other widths are refused because put_real knows only float and double and copies through an
// 8-byte buffer.
writer::writer(int real_width) : width_(real_width) {
  if (real_width != 4 && real_width != 8) throw std::invalid_argument("real width must be 4 or 8");
}

void writer::put_i32(std::int32_t value) {
  char b[4];
  std::memcpy(b, &value, 4);
  bytes_.append(b, 4);
}

// At width 4 the value is rounded to float, so 0.1 reads back as 0.1f and not as the double.
void writer::put_real(double value) {
  char b[8];
  if (width_ == 4) {
    const float f = static_cast<float>(value);
    std::memcpy(b, &f, 4);
  } else {
    std::memcpy(b, &value, 8);
  }
  bytes_.append(b, static_cast<std::size_t>(width_));
}

// Cutting comes before padding, so the field is 16 bytes for any text: "HEAD" gets 12 blanks, an
// empty text 16.
void writer::put_text16(const std::string& text) {
  std::string padded = text.substr(0, 16);
  padded.resize(16, ' ');
  bytes_ += padded;
}

void writer::put_raw(const std::string& raw) { bytes_ += raw; }

// The header takes 36 bytes and two reals, so a first record returns 44 in single precision and 52
// in double.
std::int64_t writer::head_record(const head_header& h, const std::vector<double>& values) {
  put_i32(h.tstp);
  put_i32(h.sper);
  put_real(h.pertim);
  put_real(h.totim);
  put_text16(h.text);
  put_i32(h.ncol);
  put_i32(h.nrow);
  put_i32(h.ilay);
  const std::int64_t data = size();
  for (double v : values) put_real(v);
  return data;
}

// The fixed part is 36 bytes. The extension adds an integer and three reals, which makes 52 bytes
// in single precision and 64 in double. Only the extension flag decides this; the sign of nlay is
// not looked at.
void writer::budget_header_only(const budget_header& h) {
  put_i32(h.tstp);
  put_i32(h.sper);
  put_text16(h.text);
  put_i32(h.ncol);
  put_i32(h.nrow);
  put_i32(h.nlay);
  if (h.extension) {
    put_i32(h.imeth);
    put_real(h.delt);
    put_real(h.pertim);
    put_real(h.totim);
  }
}

std::int64_t writer::budget_array(const budget_header& h, const std::vector<double>& values) {
  budget_header_only(h);
  const std::int64_t data = size();
  for (double v : values) put_real(v);
  return data;
}

// The offset is taken after the list length, so a first record in single precision with the
// extension returns 56, not 52.
std::int64_t writer::budget_list(const budget_header& h, const std::vector<list_entry>& entries) {
  budget_header_only(h);
  put_i32(static_cast<std::int32_t>(entries.size()));
  const std::int64_t data = size();
  for (const list_entry& e : entries) {
    put_i32(e.node);
    put_real(e.value);
  }
  return data;
}

std::int64_t writer::budget_layer(const budget_header& h, const std::vector<std::int32_t>& indicators,
                                  const std::vector<double>& values) {
  budget_header_only(h);
  const std::int64_t data = size();
  for (std::int32_t i : indicators) put_i32(i);
  for (double v : values) put_real(v);
  return data;
}

// Here the offset is taken before the count field, unlike in budget_list. The count is one more
// than the names because the value itself comes first; each entry must hold that many reals.
std::int64_t writer::budget_aux_list(const budget_header& h, const std::vector<std::string>& aux_names,
                                     const std::vector<aux_entry>& entries) {
  budget_header_only(h);
  const std::int64_t data = size();
  put_i32(static_cast<std::int32_t>(aux_names.size() + 1));
  for (const std::string& name : aux_names) put_text16(name);
  put_i32(static_cast<std::int32_t>(entries.size()));
  for (const aux_entry& e : entries) {
    put_i32(e.node);
    for (double v : e.reals) put_real(v);
  }
  return data;
}

std::int64_t writer::budget_id_list(const budget_header& h, const std::vector<std::string>& ids,
                                    const std::vector<std::string>& aux_names, const std::vector<id_entry>& entries) {
  budget_header_only(h);
  // Four texts are always written: missing ones are blank and any beyond the fourth are dropped.
  // The offset therefore lies 64 bytes after the header.
  for (std::size_t i = 0; i < 4; ++i) put_text16(i < ids.size() ? ids[i] : std::string());
  const std::int64_t data = size();
  put_i32(static_cast<std::int32_t>(aux_names.size() + 1));
  for (const std::string& name : aux_names) put_text16(name);
  put_i32(static_cast<std::int32_t>(entries.size()));
  for (const id_entry& e : entries) {
    put_i32(e.id1);
    put_i32(e.id2);
    for (double v : e.reals) put_real(v);
  }
  return data;
}

bool writer::save(const std::string& path, std::int64_t length) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // A length beyond the end writes everything, and 0 leaves an empty file.
  const std::size_t n =
      length < 0 ? bytes_.size() : std::min(bytes_.size(), static_cast<std::size_t>(length));
  out.write(bytes_.data(), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

// The stream is cleared first because a seek fails after an earlier read has failed. If the file
// ends too soon, the values not reached stay 0.
std::vector<float> singles_at(std::istream& in, std::int64_t position, std::int64_t count) {
  std::vector<float> out(static_cast<std::size_t>(count));
  in.clear();
  in.seekg(position);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count * 4));
  return out;
}

// The process id keeps parallel test programs apart, and the counter separates objects within one
// program. Process ids are used again over time, so a leftover directory of the same name is
// removed first.
temp_dir::temp_dir(const std::string& name) {
  static std::atomic<int> counter{0};
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kvtxi_" + name + "_" + std::to_string(::getpid()) + "_" +
                                     std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  path_ = dir.string();
}

// The error code form is used so that a failed removal does not throw out of the destructor, which
// would end the program.
temp_dir::~temp_dir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace flow_files
