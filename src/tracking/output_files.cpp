/*
 * Turns particles into the bytes of the binary output file and keeps that file's write state. A
 * single walk over a particle's record feeds one of two sinks: one builds named fields for the
 * field table, the other appends bare value bytes. The file object writes the header on opening,
 * the table once in front of the first record, and then records that carry no names or sizes of
 * their own. A reader can therefore decode a record only through the table, so each record in a
 * file needs the same layout as the particle that produced the table. A failed write sets a flag
 * that lasts until the next open.
 */
#include "tracking/output_files.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cells/cell.h"
#include "tracking/particle.h"

namespace {

// The file is little-endian whatever the host is.
void put_u32(std::string& out, std::uint32_t v) {
  // Lowest byte first, by shifting, so host byte order plays no part: -999 is 0xFFFFFC19 and goes
  // out as 19 FC FF FF.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}
void put_i32(std::string& out, std::int32_t v) { put_u32(out, static_cast<std::uint32_t>(v)); }
void put_f64(std::string& out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xffu));
}
// The first `width` characters of the text, blanks up to `width`, then NUL.
void put_text(std::string& out, std::string_view text, int width) {
  // The width must not be negative, as the cast would turn it into a huge count. Exactly width + 1
  // bytes are appended whatever the text's length, which keeps records a fixed size.
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t n = std::min(text.size(), w);
  out.append(text.data(), n);
  out.append(w - n, ' ');
  out.push_back('\0');
}

// Filling with blanks first leaves the padding in place after the copy: "PZGLO" becomes five
// letters, four blanks and the NUL. A longer name is cut at nine characters.
std::array<char, 10> field_name(std::string_view name) {
  std::array<char, 10> bytes;
  bytes.fill(' ');
  std::copy_n(name.data(), std::min<std::size_t>(name.size(), 9), bytes.data());
  bytes[9] = '\0';
  return bytes;
}

constexpr std::int32_t missing_integer = -999;
constexpr double missing_real = -999.0;

// Walks the fields of a particle's record in file order. The two writers
// below (descriptors with values, and values alone) share this one walk, so
// the field table always describes the bytes that follow it.
template <class Sink>
void visit_record(const cls_particle& p, const output_record_options& options, std::string_view status, Sink& sink) {
  const cls_cell* c = p.cell;
  // Vertical velocities are kept in local elevation per unit time; the thickness turns them into
  // length per unit time. With a thickness of 20, a local rate of 0.01 is written as 0.2.
  const double thickness = c != nullptr ? c->saturated_top - c->bottom : 0.0;
  sink.integer("PID", p.id);
  sink.integer("CELLID", c != nullptr ? static_cast<std::int32_t>(c->node) : missing_integer);
  sink.real("PTIME", p.location.value);
  sink.real("PX", p.location.x);
  sink.real("PY", p.location.y);
  // global_z reads through the cell pointer, so a particle without a cell must not reach it.
  sink.real("PZGLO", c != nullptr ? p.global_z() : missing_real);
  sink.real("PZLOC", p.location.z);
  sink.real("PVX_ADV", p.vx_adv);
  sink.real("PVY_ADV", p.vy_adv);
  sink.real("PVZ_ADV", c != nullptr ? p.vz_adv * thickness : missing_real);
  // This option changes the record's length by 24 bytes, so it has to stay the same for a whole
  // file.
  if (options.dispersion) {
    sink.real("PVX_DISP", p.vx_disp);
    sink.real("PVY_DISP", p.vy_disp);
    sink.real("PVZ_DISP", c != nullptr ? p.vz_disp * thickness : missing_real);
  }
  sink.integer("PLAYER", c != nullptr ? static_cast<std::int32_t>(c->layer) : missing_integer);
  sink.real("PTSTART", p.release_time);
  // A particle with mass writes the mass in place of its attributes. Without dispersion such a
  // record takes 143 bytes: 92 up to PTSTART counted with PLAYER, then 51 for PTERM.
  if (p.has_mass) {
    sink.real("PMASS", p.mass);
  } else {
    // A null or too short name list gives a blank name, but the value is still written, so the
    // table and the records keep the same number of fields.
    auto name_of = [](const std::vector<std::string>* names, std::size_t i) -> std::string_view {
      return names != nullptr && i < names->size() ? std::string_view((*names)[i]) : std::string_view();
    };
    for (std::size_t i = 0; i < p.int_attrs.size(); ++i) sink.integer(name_of(options.int_attr_names, i), p.int_attrs[i]);
    for (std::size_t i = 0; i < p.double_attrs.size(); ++i)
      sink.real(name_of(options.double_attr_names, i), p.double_attrs[i]);
    for (std::size_t i = 0; i < p.string_attrs.size(); ++i)
      sink.text(name_of(options.string_attr_names, i), p.string_attrs[i]);
  }
  sink.text("PTERM", status);
}

struct field_sink {
  std::vector<output_field>& fields;
  void integer(std::string_view name, std::int32_t v) { fields.emplace_back(v, std::string(name)); }
  void real(std::string_view name, double v) { fields.emplace_back(v, std::string(name)); }
  void text(std::string_view name, std::string_view v) {
    fields.emplace_back(std::string(v), output_text_width, std::string(name));
  }
};

struct byte_sink {
  std::string& out;
  void integer(std::string_view, std::int32_t v) { put_i32(out, v); }
  void real(std::string_view, double v) { put_f64(out, v); }
  void text(std::string_view, std::string_view v) { put_text(out, v, output_text_width); }
};

}  // namespace

std::string output_file_name(const std::string& simulation_name, output_kind kind) {
  switch (kind) {
    case output_kind::pathline: return simulation_name + "_PATHLINE.bin";
    case output_kind::endpoint: return simulation_name + "_ENDPOINT.bin";
    case output_kind::velocity: return simulation_name + "_VELOCITY.bin";
  }
  return simulation_name;
}

output_field::output_field(std::int32_t v) : size(4), type(integer) { put_i32(value, v); }

output_field::output_field(double v) : size(8), type(real) { put_f64(value, v); }

output_field::output_field(std::int32_t v, std::string field_name_text) : output_field(v) {
  named = true;
  name = field_name(field_name_text);
}

output_field::output_field(double v, std::string field_name_text) : output_field(v) {
  named = true;
  name = field_name(field_name_text);
}

// The size counts the NUL that put_text adds, so a 50-character field takes 51 bytes.
output_field::output_field(std::string text_value, int width, std::string field_name_text)
    : size(width + 1), type(text), named(true), name(field_name(field_name_text)) {
  put_text(value, text_value, width);
}

std::vector<output_field> particle_record_fields(const cls_particle& particle, const output_record_options& options,
                                                 std::string_view status) {
  std::vector<output_field> fields;
  field_sink sink{fields};
  visit_record(particle, options, status, sink);
  return fields;
}

// Each descriptor takes 18 bytes (10 for the name, 4 each for size and type) after a 4-byte count.
void append_field_table(std::string& out, const std::vector<output_field>& fields) {
  put_i32(out, static_cast<std::int32_t>(fields.size()));
  for (const output_field& f : fields) {
    const std::array<char, 10> bytes = f.named ? f.name : field_name("");
    out.append(bytes.data(), bytes.size());
    put_i32(out, f.size);
    put_i32(out, f.type);
  }
}

void append_particle_record(std::string& out, const cls_particle& particle, const output_record_options& options,
                            std::string_view status) {
  byte_sink sink{out};
  visit_record(particle, options, status, sink);
}

bool particle_bin_file::open(const std::string& path) {
  file_path = path;
  table_written = false;
  failed = false;
  // The system would cut such a name at its zero byte and write elsewhere.
  if (path.find('\0') != std::string::npos) {
    failed = true;
    return false;
  }
  stream.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!stream.is_open()) {
    failed = true;
    return false;
  }
  write_bytes(output_file_header);
  return !failed;
}

void particle_bin_file::write_field_table(const cls_particle& particle, const output_record_options& options,
                                          std::string_view status) {
  if (table_written) return;
  scratch.clear();
  append_field_table(scratch, particle_record_fields(particle, options, status));
  write_bytes(scratch);
  table_written = true;
}

void particle_bin_file::write_bytes(std::string_view bytes) {
  // Writing without an open file counts as a failure too. After one failure later bytes are
  // dropped, so nothing is appended behind a gap.
  if (failed || !stream.is_open()) {
    failed = true;
    return;
  }
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) failed = true;
}

void particle_bin_file::write_record(const cls_particle& particle, const output_record_options& options,
                                     std::string_view status) {
  // This comes before the record is built because both use the scratch buffer.
  write_field_table(particle, options, status);
  scratch.clear();
  append_particle_record(scratch, particle, options, status);
  write_bytes(scratch);
}

bool particle_bin_file::close() {
  if (stream.is_open()) {
    // Buffered bytes may reach the disk only here, so a full disk can first show up at the flush
    // or the close; both are checked before reporting.
    stream.flush();
    if (!stream) failed = true;
    stream.close();
    if (stream.fail()) failed = true;
  }
  return !failed;
}
