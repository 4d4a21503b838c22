/*
 * Runs the PATH reader over small text files and checks the arrays, the returned status and the
 * listing it leaves. A fixture resets the simulator's global state, writes the input text and
 * opens the units; a test then sets the grid's sizes, calls the read and compares the global
 * package record. The sizes must be set before the read, which takes them from global state rather
 * than from arguments. Since units and arrays are global too, one fixture has to be gone before
 * the next is built.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "flowmodels/framework_test_support.h"
#include "flowmodels/path_package.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"
#include "support/framework_files.h"

namespace {

constexpr int list_unit = 61;
// The number also appears in the listing heading that the layered test expects, so the two change
// together.
constexpr int path_unit = 13;

// The simulator state of a layered grid, or of an unstructured one with the
// given nodes per layer, the PATH file on unit 13 and a list file.
class path_reading {
 public:
  path_reading(const std::string& name, const std::string& text) : dir_(name) {
    sim::reset_model_state();
    framework_files::write_text(dir_.file("model.path"), text);
    sim::open_unit(path_unit, dir_.file("model.path"), sim::unit_form::formatted, sim::unit_status::old_file,
                   sim::unit_action::read);
    sim::open_unit(list_unit, dir_.file("model.lst"), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
    sim::global_dimensions.LIST_UNIT = list_unit;
  }
  // Frees the global arrays and both unit numbers, so the next fixture, such as the next pass of a
  // test's loop, can open and allocate them again.
  ~path_reading() {
    sim::close_unit(path_unit);
    sim::close_unit(list_unit);
    sim::PATH_DEALLOCATE();
  }
  void layered(int nlay, int nrow, int ncol) {
    sim::global_dimensions.NLAY = nlay;
    sim::global_dimensions.NROW = nrow;
    sim::global_dimensions.NCOL = ncol;
    sim::global_dimensions.NODES = nlay * nrow * ncol;
    // Sizes ICXNS, which has one entry per connection and not per node.
    sim::global_dimensions.NJA = 3;
  }
  void unstructured(const std::vector<int>& per_layer) {
    sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
    sim::global_dimensions.NLAY = static_cast<int>(per_layer.size());
    auto& last = sim::global_connectivity.LAST_NODE_IN_LAYER;
    last.allocate(per_layer.size() + 1, 0, 0);
    // Running sum of nodes: {4, 3} gives 0, 4, 7, so layer 2 holds nodes 5 to 7. Entry 0 is read
    // here but not written, so it must start at 0.
    for (std::size_t k = 0; k < per_layer.size(); ++k) last(static_cast<std::ptrdiff_t>(k + 1)) = last(k) + per_layer[k];
    sim::global_dimensions.NODES = last(static_cast<std::ptrdiff_t>(per_layer.size()));
  }
  int read(std::size_t threads = 1) {
    // Starts non-zero, so a status the reader never set cannot pass for the 0 of a complete read.
    int status = 99;
    sim::PATH_ALLOCATE_READ(path_unit, status, threads);
    return status;
  }
  // Closes the list unit first so that buffered lines reach the file; call it after the last read.
  std::string listing() {
    sim::close_unit(list_unit);
    std::ifstream in(dir_.file("model.lst"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  // As a member it outlives the destructor's body, so the units are closed before the directory
  // object is destroyed.
  framework_dir dir_;
};

std::vector<float> floats(const sim::model_array<float>& a) { return {a.begin(), a.end()}; }

TEST(PathPackage, LayeredGridReadsTwelveControlRecordsInArrayThenLayerOrder) {
  // Each array gets a different constant per layer, so the order shows.
  std::string text = "# first comment\n#second\nignored line\n";
  // One row per array in reading order, one column per layer; with two nodes a layer, {"0.1",
  // "0.2"} becomes 0.1, 0.1, 0.2, 0.2.
  const char* values[6][2] = {{"1", "2"}, {"0.1", "0.2"}, {"1.5", "2.5"}, {"10", "20"}, {"1", "2"}, {"0.5", "0.25"}};
  for (auto& v : values) text += std::string("CONSTANT ") + v[0] + "\nCONSTANT " + v[1] + "\n";
  path_reading p("path_layered", text);
  p.layered(2, 1, 2);
  ASSERT_EQ(p.read(), 0);
  const sim::path_package_record& r = sim::path_package;
  EXPECT_EQ(std::vector<std::int32_t>(r.IVELOCITY.begin(), r.IVELOCITY.end()), (std::vector<std::int32_t>{1, 1, 2, 2}));
  EXPECT_EQ(floats(r.POROSITY), (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
  EXPECT_EQ(floats(r.RETARDATION), (std::vector<float>{1.5f, 1.5f, 2.5f, 2.5f}));
  EXPECT_EQ(floats(r.DL), (std::vector<float>{10, 10, 20, 20}));
  EXPECT_EQ(floats(r.DTH), (std::vector<float>{1, 1, 2, 2}));
  EXPECT_EQ(floats(r.DTV), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.25f}));
  EXPECT_EQ(r.ICXNS.size(), 3u);
  const std::string listing = p.listing();
  const std::string heading =
      " \n PATH -- for KVTXI PACKAGE, VER. 1, 5/11/2015\n         INPUT READ FROM UNIT 13\n # first comment\n";
  EXPECT_EQ(listing.substr(0, heading.size()), heading);
  EXPECT_NE(listing.find(" #second\n"), std::string::npos);
}

// The presets of the arrays not read are the same whether one thread or
// several preset the arrays.
TEST(PathPackage, FileEndingAfterRetardationKeepsThePresets) {
  // The header takes the place of the ignored line, so the three records fill the first three
  // arrays and the file ends at DL.
  std::string text = "header\n";
  for (const char* v : {"0", "0.3", "2.0"}) text += std::string("CONSTANT ") + v + "\n";
  for (const std::size_t threads : {1, 4}) {
    path_reading p("path_short", text);
    p.layered(1, 2, 2);
    EXPECT_NE(p.read(threads), 0);
    EXPECT_EQ(floats(sim::path_package.POROSITY), std::vector<float>(4, 0.3f));
    EXPECT_EQ(floats(sim::path_package.RETARDATION), std::vector<float>(4, 2.0f));
    EXPECT_EQ(floats(sim::path_package.DL), std::vector<float>(4, 0.0f));
    EXPECT_EQ(floats(sim::path_package.DTV), std::vector<float>(4, 0.0f));
    EXPECT_EQ(std::vector<std::int32_t>(sim::path_package.ICXNS.begin(), sim::path_package.ICXNS.end()),
              std::vector<std::int32_t>(3, 0));
  }
}

TEST(PathPackage, TheLineAfterTheCommentsIsConsumedEvenWhenItIsAControlRecord) {
  // Six records for six arrays, but the first one is taken as the ignored
  // line, so the file ends before DTV.
  std::string text = "# c\n";
  for (int a = 0; a < 6; ++a) text += "CONSTANT 1\n";
  path_reading p("path_lost_record", text);
  p.layered(1, 1, 1);
  EXPECT_NE(p.read(), 0);
  // Records two to six fill the first five arrays, so DTH gets the last 1 and DTV keeps its preset
  // 0.
  EXPECT_EQ(floats(sim::path_package.DTH), std::vector<float>(1, 1.0f));
  EXPECT_EQ(floats(sim::path_package.DTV), std::vector<float>(1, 0.0f));
}

TEST(PathPackage, EmptyFilesAndFilesOfCommentsOnlyEndEarly) {
  for (const char* text : {"", "# only\n# comments\n"}) {
    path_reading p("path_empty", text);
    p.layered(1, 1, 1);
    EXPECT_NE(p.read(), 0) << text;
    // RETARDATION is preset to 1, unlike the dispersion arrays' 0.
    EXPECT_EQ(floats(sim::path_package.RETARDATION), std::vector<float>(1, 1.0f));
  }
}

TEST(PathPackage, UnstructuredLayersReadTheirOwnNodeRanges) {
  std::string text = "header\n";
  // IVELOCITY: layer 1 a constant, layer 2 listed values.
  text += "CONSTANT 3\nINTERNAL 1 (FREE) 0\n1 2 3\n";
  for (int a = 0; a < 5; ++a) text += "CONSTANT 0.5\nCONSTANT 0.25\n";
  path_reading p("path_unstructured", text);
  p.unstructured({4, 3});
  ASSERT_EQ(p.read(), 0);
  EXPECT_EQ(std::vector<std::int32_t>(sim::path_package.IVELOCITY.begin(), sim::path_package.IVELOCITY.end()),
            (std::vector<std::int32_t>{3, 3, 3, 3, 1, 2, 3}));
  EXPECT_EQ(floats(sim::path_package.POROSITY), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f}));
}

TEST(PathPackage, BadControlRecordStopsWithTheArrayReadersMessage) {
  path_reading p("path_bad", "header\nCONSTANT x\n");
  p.layered(1, 1, 1);
  // A malformed record ends in an exception, not a non-zero status as a short file does; the
  // fixture's destructor still closes the units.
  EXPECT_THROW(p.read(), sim::simulator_stop);
}

}  // namespace
