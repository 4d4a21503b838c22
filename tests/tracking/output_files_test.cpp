/*
 * Checks the binary particle output at three levels: single fields, the field table and records
 * built in memory, and files on disk. The expected table bytes are put together here by le32 and
 * descriptor, not by the code under test. Where a whole file is built in memory, header, field
 * table and records are joined in that order, and the reader then gives values back by record
 * number and field name. Particles point at the cell of a cell_fixture declared before them, so
 * the cell outlives them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "cells/cell.h"
#include "support/output_reader.h"
#include "tracking/output_files.h"
#include "tracking/particle.h"

namespace {

std::string le32(std::int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);  // the test machine is little-endian
  return s;
}
// A descriptor takes 18 bytes: nine name characters, cut or blank-padded, a NUL, then size and
// type in four bytes each. PID gets six blanks, and well_number_x keeps only well_numb.
std::string descriptor(const std::string& name, std::int32_t size, std::int32_t type) {
  std::string n = name.substr(0, 9);
  n.resize(9, ' ');
  return n + '\0' + le32(size) + le32(type);
}

// A cell with bottom 10 and saturated top 30 (thickness 20), node 7, layer 2.
struct cell_fixture {
  cls_bhlt_cell cell{7, 2, 1, 0, 30.0, 10.0, 1.0, 1.0, 1.0, 0.3, 1.0, 0.0, 0.0, 0.0};
  cell_fixture() { cell.saturated_top = 30.0; }
};

// The mass flag is looked at before extra, so the mass case can list its PMASS column there and
// still get the constructor that takes a mass. A filled extra without mass selects the constructor
// with attribute lists.
struct table_case {
  const char* label;
  bool dispersion;
  bool mass;
  std::vector<std::pair<std::string, int>> extra;  // name, type after PTSTART
};

}  // namespace

TEST(OutputFileName, KindSuffixes) {
  EXPECT_EQ(output_file_name("run1", output_kind::pathline), "run1_PATHLINE.bin");
  EXPECT_EQ(output_file_name("run1", output_kind::endpoint), "run1_ENDPOINT.bin");
  EXPECT_EQ(output_file_name("run1", output_kind::velocity), "run1_VELOCITY.bin");
}

TEST(OutputField, ConstructorsGiveSizeTypeAndBytes) {
  const output_field i(std::int32_t{-999});
  EXPECT_EQ(i.size, 4);
  EXPECT_EQ(i.type, 1);
  EXPECT_FALSE(i.named);
  // -999 is 0xFFFFFC19, so the low byte 19 comes first.
  EXPECT_EQ(i.value, std::string("\x19\xfc\xff\xff", 4));
  const output_field r(-999.0);
  EXPECT_EQ(r.size, 8);
  EXPECT_EQ(r.type, 2);
  // The length has to be given: these bytes begin with a NUL, and a string made from the bare
  // literal would be empty.
  EXPECT_EQ(r.value, std::string("\x00\x00\x00\x00\x00\x38\x8f\xc0", 8));
  const output_field t(std::string("abc"), 5, "A_LONG_FIELD_NAME");
  // The size counts the closing NUL, so a width of 5 gives 6 bytes: abc, two blanks and the NUL.
  EXPECT_EQ(t.size, 6);
  EXPECT_EQ(t.type, 3);
  EXPECT_EQ(std::string(t.name.data(), 10), std::string("A_LONG_FI\0", 10));
  EXPECT_EQ(t.value, std::string("abc  \0", 6));
  // A text longer than the standard width is cut to it.
  const output_field u(std::string(60, 'x'), output_text_width, "PTERM");
  EXPECT_EQ(u.size, 51);
  EXPECT_EQ(u.value, std::string(50, 'x') + '\0');
  const output_field n(std::int32_t{5}, "PID");
  EXPECT_EQ(n.name_length, 10);
  EXPECT_EQ(std::string(n.name.data(), 10), std::string("PID      \0", 10));
}

// The field table of each kind of record, byte for byte, against a table
// written out by hand.
TEST(OutputFieldTable, ByteExactForEveryKindOfRecord) {
  const std::vector<table_case> cases = {
      {"plain", false, false, {}},
      {"dispersion", true, false, {}},
      {"mass", false, true, {{"PMASS", 2}}},
      {"attributes", false, false, {{"WELL_NUMBER_X", 1}, {"DEPTH", 2}, {"LABEL", 3}}},
  };
  for (const table_case& c : cases) {
    SCOPED_TRACE(c.label);
    cell_fixture f;
    std::unique_ptr<cls_particle> p;
    if (c.mass) p = std::make_unique<cls_particle_advection>(1.0, 2.0, 0.5, 0.0, &f.cell, 1, 0.1, 3.0);
    else if (!c.extra.empty())
      p = std::make_unique<cls_particle_advection>(1.0, 2.0, 0.5, 0.0, &f.cell, 1, 0.1, std::vector<std::int32_t>{4},
                                                   std::vector<double>{2.5}, std::vector<std::string>{"w"});
    else p = std::make_unique<cls_particle_advection>(1.0, 2.0, 0.5, 0.0, &f.cell, 1, 0.1);
    const std::vector<std::string> ints = {"well_number_x"}, reals = {"depth"}, texts = {"label"};
    // The attribute names are passed in every case, but only the attributes case expects columns
    // for them: names alone must not add fields to a particle that carries no attributes.
    const output_record_options options{c.dispersion, &ints, &reals, &texts};

    std::vector<std::tuple<std::string, int, int>> expected = {
        {"PID", 4, 1},     {"CELLID", 4, 1},  {"PTIME", 8, 2},   {"PX", 8, 2},      {"PY", 8, 2},
        {"PZGLO", 8, 2},   {"PZLOC", 8, 2},   {"PVX_ADV", 8, 2}, {"PVY_ADV", 8, 2}, {"PVZ_ADV", 8, 2}};
    if (c.dispersion)
      for (const char* n : {"PVX_DISP", "PVY_DISP", "PVZ_DISP"}) expected.emplace_back(n, 8, 2);
    expected.emplace_back("PLAYER", 4, 1);
    expected.emplace_back("PTSTART", 8, 2);
    for (const auto& [name, type] : c.extra) {
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // PMASS is expected as written, attribute names in lower case like the lists above. A text
      // takes 51 bytes, 50 characters and a NUL.
      expected.emplace_back(c.mass ? name : lower, type == 1 ? 4 : type == 2 ? 8 : 51, type);
    }
    expected.emplace_back("PTERM", 51, 3);

    // The table opens with its field count. With dispersion there are 16 fields, so 4 + 16 * 18 =
    // 292 bytes of table and 135 + 3 * 8 = 159 per record.
    std::string want = le32(static_cast<std::int32_t>(expected.size()));
    std::size_t record_size = 0;
    for (const auto& [name, size, type] : expected) {
      want += descriptor(name, size, type);
      record_size += static_cast<std::size_t>(size);
    }
    std::string table;
    const auto fields = particle_record_fields(*p, options, p->status);
    append_field_table(table, fields);
    EXPECT_EQ(table, want);

    std::string record;
    append_particle_record(record, *p, options, p->status);
    EXPECT_EQ(record.size(), record_size);
    std::string values;
    for (const output_field& field : fields) values += field.value;
    EXPECT_EQ(values, record);  // the worker's direct encoding and the fields agree
  }
  // The sizes the format promises: 13 fields, 238 bytes of table, 135 per record.
  EXPECT_EQ(4 + 13 * 18, 238);
}

TEST(OutputRecord, ValuesOfAParticleInAndOutOfTheModel) {
  cell_fixture f;
  cls_particle_dispersion p(100.0, 200.0, 0.25, 5.0, &f.cell, 42, 0.1);
  // The particle was created at time 5. Moving only its current time to 8 keeps PTIME and PTSTART
  // apart, so a mix-up of the two would show.
  p.location.value = 8.0;
  p.vx_adv = 1.5;
  p.vy_adv = -2.0;
  p.vz_adv = 0.01;   // local units per time: 0.2 per time in a 20-thick cell
  p.vz_disp = -0.05;  // -1.0
  p.vx_disp = 0.5;
  p.status = std::string(60, 'S');
  const output_record_options options{true, nullptr, nullptr, nullptr};
  std::string bytes(output_file_header);
  // One table serves both records, so the later record without a cell must keep the same fields
  // and sizes; markers fill the places that need a cell.
  append_field_table(bytes, particle_record_fields(p, options, p.status));
  append_particle_record(bytes, p, options, p.status);
  p.cell = nullptr;
  p.status = "Left Model Domain";
  append_particle_record(bytes, p, options, p.status);

  const output_file_contents file = read_output_bytes(bytes);
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.integer(0, "PID"), 42);
  EXPECT_EQ(file.integer(0, "CELLID"), 7);
  EXPECT_EQ(file.integer(0, "PLAYER"), 2);
  EXPECT_EQ(file.real(0, "PTIME"), 8.0);
  // The constructor adds 2^-23 to x. A double near 100 holds that sum exactly, hence the exact
  // comparison.
  EXPECT_EQ(file.real(0, "PX"), 100.0 + 1.0 / 8388608.0);
  // Bottom plus local z times thickness: 10 + 0.25 * 20 = 15.
  EXPECT_EQ(file.real(0, "PZGLO"), 15.0);
  EXPECT_EQ(file.real(0, "PZLOC"), 0.25);
  EXPECT_DOUBLE_EQ(file.real(0, "PVZ_ADV"), 0.2);
  EXPECT_DOUBLE_EQ(file.real(0, "PVZ_DISP"), -1.0);
  EXPECT_EQ(file.real(0, "PVX_DISP"), 0.5);
  EXPECT_EQ(file.real(0, "PTSTART"), 5.0);
  EXPECT_EQ(file.text(0, "PTERM"), std::string(50, 'S'));  // cut to 50
  // Without a cell: the markers, the rest as it is.
  EXPECT_EQ(file.integer(1, "CELLID"), -999);
  EXPECT_EQ(file.integer(1, "PLAYER"), -999);
  EXPECT_EQ(file.real(1, "PZGLO"), -999.0);
  EXPECT_EQ(file.real(1, "PVZ_ADV"), -999.0);
  EXPECT_EQ(file.real(1, "PVZ_DISP"), -999.0);
  EXPECT_EQ(file.real(1, "PZLOC"), 0.25);
  EXPECT_EQ(file.text(1, "PTERM"), "Left Model Domain");
  // The text bytes: blank-padded to 50, then NUL.
  const std::string last = bytes.substr(bytes.size() - 51);
  EXPECT_EQ(last, std::string("Left Model Domain") + std::string(33, ' ') + '\0');
}

TEST(ParticleBinFile, HeaderTableAndRecordsOnDisk) {
  const std::string path = (std::filesystem::temp_directory_path() / "kvtxi_output_file_test.bin").string();
  cell_fixture f;
  cls_particle_advection p(1.0, 2.0, 0.5, 0.0, &f.cell, 1, 0.1);
  const output_record_options options;
  {
    // No record is written in this block, so there is no particle to build a field table from.
    particle_bin_file file;
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.close());
  }
  EXPECT_EQ(std::filesystem::file_size(path), 16u);  // header alone
  {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Ten blanks, five version characters and the NUL make 16; the length is given so that the NUL
    // counts.
    EXPECT_EQ(bytes, std::string("          2.0.0\0", 16));
  }
  {
    particle_bin_file file;
    // Opening the same path again replaces the earlier file: the size below is 16 + 238 + 270 =
    // 524, with a single header and a single table for both records.
    ASSERT_TRUE(file.open(path));
    // The status text is an argument of its own, so one particle can be written with the release
    // text while its own status stays Interim.
    file.write_record(p, options, release_status);
    file.write_record(p, options, p.status);
    EXPECT_TRUE(file.close());
  }
  EXPECT_EQ(std::filesystem::file_size(path), 16u + 238u + 2u * 135u);
  const output_file_contents contents = read_output_file(path);
  EXPECT_EQ(contents.text(0, "PTERM"), "Starting_Location");
  EXPECT_EQ(contents.text(1, "PTERM"), "Interim");
  EXPECT_NE(contents.to_text().find("PID=1 CELLID=7 PTIME=0 PX=1.0000001192092896"), std::string::npos);
  std::filesystem::remove(path);
}

TEST(ParticleBinFile, FailuresToOpenOrWriteAreReported) {
  particle_bin_file missing_folder;
  EXPECT_FALSE(missing_folder.open("/nonexistent-folder-kvtxi/x_PATHLINE.bin"));
  // Closing a file that never opened also returns false, so a caller that checks only close still
  // learns of the failure.
  EXPECT_FALSE(missing_folder.close());
  if (std::filesystem::exists("/dev/full")) {
    particle_bin_file full;
    cell_fixture f;
    cls_particle_advection p(1.0, 2.0, 0.5, 0.0, &f.cell, 1, 0.1);
    full.open("/dev/full");
    // /dev/full refuses written data as if the disk were full. The loop pushes out about 270,000
    // bytes without checking anything, so the error has to be kept until close.
    for (int i = 0; i < 2000; ++i) full.write_record(p, output_record_options{}, p.status);
    EXPECT_FALSE(full.close());
  }
}

TEST(OutputReader, RefusesTruncatedFiles) {
  cell_fixture f;
  cls_particle_advection p(1.0, 2.0, 0.5, 0.0, &f.cell, 1, 0.1);
  std::string bytes(output_file_header);
  append_field_table(bytes, particle_record_fields(p, {}, p.status));
  append_particle_record(bytes, p, {}, p.status);
  // The whole file must read first, so that the exceptions below can only come from the cuts: one
  // byte short ends inside the record, 30 bytes inside the first descriptor, 10 bytes inside the
  // header.
  EXPECT_NO_THROW(read_output_bytes(bytes));
  EXPECT_THROW(read_output_bytes(bytes.substr(0, bytes.size() - 1)), std::runtime_error);
  EXPECT_THROW(read_output_bytes(bytes.substr(0, 30)), std::runtime_error);
  EXPECT_THROW(read_output_bytes(bytes.substr(0, 10)), std::runtime_error);
}
