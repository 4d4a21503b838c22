// Indexing of cell-by-cell budget files: every storage method in both
// precisions, full and compact records, FRAMEWORK records, the end rule,
// invalid methods and sizes, and files cut short.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flowmodels/output_files.h"
#include "support/log_helpers.h"
#include "support/flow_files.h"

namespace {

// Writes small cell-by-cell budget files with a helper writer, indexes them with the QUARLEN or
// FRAMEWORK reader and compares the index, the log and the error flag with values worked out by
// hand. A typical test builds headers with this helper, passes them to the writer, saves into a
// temporary directory, opens the file in a reader and calls index_budget before it looks at steps
// or items. write_every_method and method_cases belong together: the writes fix the layout that
// the table describes, and other tests reuse both. Several error tests also check that records
// indexed before the failure stay in the index.
flow_files::budget_header compact(const std::string& text, int imeth, int ncol = 10, int nrow = 10, int nlay = -1) {
  flow_files::budget_header h;
  h.text = text;
  h.imeth = imeth;
  h.ncol = ncol;
  h.nrow = nrow;
  // A negative NLAY marks the compact form, whose header goes on with IMETH and the times, hence
  // the default of -1. The full-form records below pass a positive NLAY and also clear extension.
  h.nlay = nlay;
  // The three times are exact in single precision too, so the tests can compare them with
  // EXPECT_EQ at either width.
  h.delt = 2.5;
  h.pertim = 5;
  h.totim = 7.5;
  return h;
}

// reals(3) gives 0.5, 1.5, 2.5. The tests check counts and offsets, not these values, so n is what
// matters: it sets how many bytes the record takes.
std::vector<double> reals(std::size_t n, double first = 0.5) {
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(first + static_cast<double>(i));
  return v;
}

// One record of each storage method on a layered 10 x 10 grid; the
// returned ends are where each record stops.
std::vector<std::int64_t> write_every_method(flow_files::writer& w) {
  // Each end is the writer's size after a record, so ends[i] is also where record i + 1 starts.
  // The order of the writes must match method_cases: adding, moving or resizing a record shifts
  // all later positions in both tables.
  std::vector<std::int64_t> ends;
  w.budget_list(compact("WELLS", 2), {{1, 0.5}, {2, 1.5}, {3, -2.5}, {4, 0.25}, {5, 8}});
  ends.push_back(w.size());
  // In single precision this record takes 52 for the header, 4 for the auxiliary count, 16 for the
  // name, 4 for the list length and 4 x 12 for the entries: 124 bytes, from 96 to 220.
  w.budget_aux_list(compact("DRAINS", 5), {"IFACE"}, {{1, {1, 6}}, {2, {2, 5}}, {3, {3, 0}}, {4, {4, 7}}});
  ends.push_back(w.size());
  std::vector<std::int32_t> layers(100, 1);
  // The layer numbers stay 4-byte integers in both precisions and only the reals widen: 52 + 400 +
  // 400 = 852 bytes in single, 64 + 400 + 800 = 1264 in double.
  w.budget_layer(compact("RECHARGE", 3), layers, reals(100));
  ends.push_back(w.size());
  w.budget_array(compact("ET", 4), reals(100));
  ends.push_back(w.size());
  // After the header come four identifier texts of 16 bytes, the data count, one name and the list
  // length, then the entries. In single precision that is 52 + 64 + 4 + 16 + 4 + 3 x 16 = 188
  // bytes, from 1524 to 1712.
  w.budget_id_list(compact("SFR", 6), {"GWF", "MODEL", "SFR", "PACKAGE"}, {"FLOW-AREA"},
                   {{1, 11, {0.5, 1}}, {2, 12, {1.5, 2}}, {3, 13, {2.5, 3}}});
  ends.push_back(w.size());
  w.budget_array(compact("STORAGE", 1), reals(100));
  ends.push_back(w.size());
  return ends;
}

// position is the offset the reader keeps for an item, and what lies there depends on the method.
// A plain list (2) points past its length, so WELLS in single precision gives 52 + 4 = 56. Method
// 5 points right after the header, at the auxiliary count; 3 at the layer numbers; 6 past the
// identifier texts, at the data count; 1 and 4 at the first real. count is the number of entries
// for lists and of values for arrays.
struct method_expectation {
  int kind;
  const char* text;
  std::int64_t count;
  std::int64_t position;
};

// items and ends run in parallel, in the order of write_every_method. width is the size of a real
// in bytes and must agree with precision, because the writer is given the one and the reader the
// other.
struct method_case {
  const char* precision;
  int width;
  std::vector<method_expectation> items;
  std::vector<std::int64_t> ends;
};

// Positions by hand: the compact header is 52 bytes in single and 64 in
// double precision; a list entry is 4 + w bytes, an IMETH 5 entry with one
// auxiliary value 4 + 2w, an IMETH 6 entry with D = 2 reals 8 + 2w.
const std::vector<method_case> method_cases = {
    {"single",
     4,
     {{2, "WELLS", 5, 56},
      {5, "DRAINS", 4, 96 + 52},
      {3, "RECHARGE", 100, 220 + 52},
      {4, "ET", 100, 1072 + 52},
      {6, "SFR", 3, 1524 + 52 + 64},
      {1, "STORAGE", 100, 1712 + 52}},
     {96, 220, 1072, 1524, 1712, 2164}},
    {"double",
     8,
     {{2, "WELLS", 5, 68},
      {5, "DRAINS", 4, 128 + 64},
      {3, "RECHARGE", 100, 296 + 64},
      {4, "ET", 100, 1560 + 64},
      {6, "SFR", 3, 2424 + 64 + 64},
      {1, "STORAGE", 100, 2648 + 64}},
     {128, 296, 1560, 2424, 2648, 3512}},
};

}  // namespace

TEST(BudgetFile, EveryStorageMethodAtHandComputedPositions) {
  for (const method_case& c : method_cases) {
    SCOPED_TRACE(c.precision);
    flow_files::temp_dir dir("budget_methods");
    flow_files::writer w(c.width);
    // Checks the written layout before any reading, so a change in the writer shows up here and
    // not only as a wrong position further down.
    EXPECT_EQ(write_every_method(w), c.ends);
    w.save(dir.file("model.cbb"));

    quarlen_cbb_file file(dir.file("model.cbb"), c.precision);
    ASSERT_FALSE(file.error_flag);
    // The 0 asks for a layered grid, and 100 is the number of cells per layer, from which the
    // RECHARGE record gets its count.
    file.index_budget(0, 1, 100);
    ASSERT_FALSE(file.error_flag) << file.log["Error(s)"]["Message"].asString();
    ASSERT_EQ(file.index.size(), 1u);
    const time_step_record& step = *file.index[0];
    EXPECT_EQ(step.TOTIM, 7.5);
    EXPECT_EQ(step.DELT, 2.5);
    // Budget records go into items in file order and leave items_by_text empty, which is why the
    // loop below can match them to the table by index.
    EXPECT_TRUE(step.items_by_text.empty());
    ASSERT_EQ(step.items.size(), c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      SCOPED_TRACE(c.items[i].text);
      const binary_record_item& item = *step.items[i];
      EXPECT_EQ(item.kind, c.items[i].kind);
      EXPECT_EQ(item.text, c.items[i].text);
      EXPECT_EQ(item.counts, std::vector<std::int64_t>{c.items[i].count});
      EXPECT_EQ(item.positions, std::vector<std::int64_t>{c.items[i].position});
      // An item points at the reader's own stream and file name and holds no copy of them, so the
      // reader has to outlive the use of its items.
      EXPECT_EQ(item.stream, &file.stream);
      EXPECT_EQ(item.file_name, &file.file_name);
    }
    EXPECT_EQ(file.item_texts, (std::set<std::string>{"DRAINS", "ET", "RECHARGE", "SFR", "STORAGE", "WELLS"}));
    EXPECT_FALSE(file.log.isMember("Warnings(s)"));
  }
}

// A compact FLOW RIGHT FACE record of a 10 x 10 x 3 grid, then a full-form
// one of the same grid.
TEST(BudgetFile, CompactAndFullFormArrays) {
  for (const method_case& c : method_cases) {
    SCOPED_TRACE(c.precision);
    flow_files::temp_dir dir("budget_forms");
    flow_files::writer w(c.width);
    // Only the precision and width of method_cases are used here. The 300 values are |10 x 10 x
    // -3|: the sign of NLAY marks the form and does not enter the count.
    w.budget_array(compact("FLOW RIGHT FACE", 1, 10, 10, -3), reals(300));
    flow_files::budget_header full = compact("FLOW RIGHT FACE", 0, 10, 10, 3);
    // Without the extension the header stops after NLAY, at 4 + 4 + 16 + 12 = 36 bytes in both
    // precisions, since it then holds no reals.
    full.extension = false;
    // A step number of its own puts this record in a second index entry, so its times can be
    // checked apart from those of the compact record.
    full.tstp = 2;
    w.budget_array(full, reals(300));
    w.save(dir.file("forms.cbb"));

    quarlen_cbb_file file(dir.file("forms.cbb"), c.precision);
    file.index_budget(0, 1, 100);
    ASSERT_FALSE(file.error_flag);
    ASSERT_EQ(file.index.size(), 2u);
    const std::int64_t header = 40 + 3 * c.width;
    const binary_record_item& compact_item = *file.index[0]->items[0];
    EXPECT_EQ(compact_item.kind, 1);
    EXPECT_EQ(compact_item.counts[0], 300);
    EXPECT_EQ(compact_item.positions[0], header);
    EXPECT_EQ(file.index[0]->TOTIM, 7.5);
    EXPECT_EQ(file.index[0]->DELT, 2.5);

    // In single precision the second record starts at 52 + 1200 = 1252 and its values at 1288; in
    // double at 64 + 2400 = 2464 and 2500.
    const std::int64_t second = header + 300 * c.width;
    const binary_record_item& full_item = *file.index[1]->items[0];
    EXPECT_EQ(full_item.kind, 0);
    EXPECT_EQ(full_item.counts[0], 300);
    EXPECT_EQ(full_item.positions[0], second + 36);
    // The full form stores no times, so the step keeps zeros although the helper filled in 2.5 and
    // 7.5.
    EXPECT_EQ(file.index[1]->TOTIM, 0.0);
    EXPECT_EQ(file.index[1]->DELT, 0.0);
  }
}

TEST(BudgetFile, BaseCountsOfLayeredAndUnstructuredGrids) {
  flow_files::temp_dir dir("budget_counts");
  flow_files::writer w(4);
  // Layered: |NCOL x NROW x NLAY|; the layer records take the caller's
  // cells per layer whatever the header says.
  w.budget_array(compact("STORAGE", 1, 4, 3, -2), reals(24));
  // The header would give 4 x 3 x 2 = 24 here, yet the record holds one layer of 12 values, so the
  // count has to come from the argument of index_budget.
  w.budget_layer(compact("RECHARGE", 3, 4, 3, -2), std::vector<std::int32_t>(12, 1), reals(12));
  w.save(dir.file("layered.cbb"));
  quarlen_cbb_file layered(dir.file("layered.cbb"), "single");
  layered.index_budget(0, 1, 12);
  ASSERT_FALSE(layered.error_flag);
  EXPECT_EQ(layered.index[0]->items[0]->counts[0], 24);
  EXPECT_EQ(layered.index[0]->items[1]->counts[0], 12);

  // Unstructured: |NCOL|, for the layer records too.
  flow_files::writer u(4);
  // NCOL is negative to show that the magnitude is taken: -7 gives 7 values.
  u.budget_array(compact("STORAGE", 1, -7, 1, -1), reals(7));
  u.budget_layer(compact("RECHARGE", 3, 7, 1, -1), std::vector<std::int32_t>(7, 1), reals(7));
  flow_files::budget_header full = compact("CONSTANT HEAD", 0, 7, 1, 1);
  full.extension = false;
  u.budget_array(full, reals(7));
  u.save(dir.file("usg.cbb"));
  quarlen_cbb_file usg(dir.file("usg.cbb"), "single");
  // 999 is deliberately wrong for this grid. If the layer record took its size from it, the count
  // would not be 7 and the record would not fit in the file.
  usg.index_budget(1, 1, 999);
  ASSERT_FALSE(usg.error_flag);
  for (const auto& item : usg.index[0]->items) EXPECT_EQ(item->counts[0], 7) << item->text;
}

TEST(BudgetFile, RecordsOfOneTextAreNeverMerged) {
  flow_files::temp_dir dir("budget_wells");
  flow_files::writer w(4);
  // Two lists with the same text in the same step stay two items with counts 1 and 2, not one item
  // with 3 entries or two positions.
  w.budget_list(compact("WELLS", 2), {{1, 0.5}});
  w.budget_list(compact("WELLS", 2), {{2, 1.5}, {3, 2.5}});
  flow_files::budget_header later = compact("WELLS", 2);
  later.tstp = 2;
  w.budget_list(later, {});
  w.save(dir.file("wells.cbb"));
  quarlen_cbb_file file(dir.file("wells.cbb"), "single");
  file.index_budget(0, 1, 100);
  ASSERT_EQ(file.index.size(), 2u);
  ASSERT_EQ(file.index[0]->items.size(), 2u);
  EXPECT_EQ(file.index[0]->items[0]->counts[0], 1);
  EXPECT_EQ(file.index[0]->items[1]->counts[0], 2);
  // An empty list is a record like any other.
  ASSERT_EQ(file.index[1]->items.size(), 1u);
  EXPECT_EQ(file.index[1]->items[0]->counts[0], 0);
}

TEST(BudgetFile, InvalidMethodStopsTheScan) {
  // 7 is just above the highest method and -1 lies below the range, so both ends of the check are
  // covered.
  for (int imeth : {7, -1}) {
    SCOPED_TRACE(imeth);
    flow_files::temp_dir dir("budget_imeth");
    flow_files::writer w(4);
    w.budget_array(compact("STORAGE", 1), reals(100));
    w.budget_array(compact("BAD", imeth), reals(100));
    // A valid record after the bad one shows that the scan stops and does not skip ahead: the step
    // still ends up with a single item.
    w.budget_array(compact("STORAGE", 1), reals(100));
    w.save(dir.file("bad.cbb"));
    quarlen_cbb_file file(dir.file("bad.cbb"), "single");
    file.index_budget(0, 1, 100);
    EXPECT_TRUE(file.error_flag);
    EXPECT_EQ(file.log["Error(s)"]["Message"].asString(), "Invalid IMETH (" + std::to_string(imeth) + ").");
    EXPECT_EQ(file.log["Error(s)"]["Possible Action(s)"].asString(),
              "Verify the cell-by-cell flow file was written correctly and that COMPACT BUDGET was specified in the "
              "QUARLEN OUTPUT CONTROL file.");
    ASSERT_EQ(file.index.size(), 1u);
    EXPECT_EQ(file.index[0]->items.size(), 1u);
    EXPECT_EQ(file.item_texts, std::set<std::string>{"STORAGE"});
    // The bad record's header is still in the log.
    EXPECT_EQ(file.log["Headers"][2][6].asInt(), imeth);
  }
}

// A step number above 5000000 ends the data when at most the rest of a
// record header follows it (a marker, 4 bytes and up to 32 + 4 + 3w more);
// anything longer is a damaged header whose records would be dropped.
TEST(BudgetFile, LargeStepNumberEndsTheData) {
  struct end_case {
    const char* name;
    int width;
    std::int32_t marker;
    // Zero padding is enough for these bytes, because the outcome turns on how many follow the
    // marker and not on what they hold.
    std::size_t bytes_after;  // bytes after the marker's step number
    bool damaged;
  };
  // Single precision: the rest of a compact header is 32 + 4 + 12 = 48
  // bytes; double precision 32 + 4 + 24 = 60.
  for (const end_case& c : {end_case{"marker_alone", 4, 5000001, 0, false},
                            end_case{"marker_and_header", 4, 5000001, 48, false},
                            end_case{"one_byte_more", 4, 5000001, 49, true},
                            end_case{"double_header", 8, 2147483647, 60, false},
                            end_case{"double_one_more", 8, 2147483647, 61, true}}) {
    SCOPED_TRACE(c.name);
    flow_files::temp_dir dir("budget_end");
    flow_files::writer w(c.width);
    // 5000000 is the largest step number still read as a record, and 5000001 the smallest that
    // ends the data.
    for (int tstp : {1, 5000000}) {
      flow_files::budget_header h = compact("STORAGE", 1, 2, 1, -1);
      h.tstp = tstp;
      w.budget_array(h, {1, 2});
    }
    // Two records of two values precede the marker, so it stands at 2 x (52 + 8) = 120 in single
    // precision and at 2 x (64 + 16) = 160 in double. The damaged-header message has to name this
    // offset.
    const std::int64_t marker_offset = w.size();
    w.put_i32(c.marker);
    w.put_raw(std::string(c.bytes_after, '\0'));
    w.save(dir.file("end.cbb"));
    quarlen_cbb_file file(dir.file("end.cbb"), c.width == 4 ? "single" : "double");
    file.index_budget(0, 1, 2);
    EXPECT_EQ(file.error_flag, c.damaged);
    // The records before the marker are indexed either way; a TSTP of
    // exactly 5000000 is a record.
    ASSERT_EQ(file.index.size(), 2u);
    EXPECT_EQ(file.index[1]->TSTP, 5000000);
    if (c.damaged) {
      EXPECT_EQ(file.log["Error(s)"]["Message"].asString(),
                "The file (" + dir.file("end.cbb") + ") holds the step number " + std::to_string(c.marker) +
                    " at byte offset " + std::to_string(marker_offset) + " (record 3), which would end its data, but " +
                    std::to_string(c.bytes_after) +
                    " more bytes follow, more than a record header holds: the header of that record is damaged.");
    }
  }
}

// The records of a step follow each other; the same step after records of
// other steps (a file written twice) is refused, naming the step and where.
TEST(BudgetFile, AStepMetAgainAfterOtherStepsIsAnError) {
  flow_files::temp_dir dir("budget_again");
  flow_files::writer w(4);
  std::int64_t again = 0;  // where the last record starts
  // The first two records share step 1 and are fine side by side. The fourth returns to step 1
  // after step 2 and is the one refused.
  for (int tstp : {1, 1, 2, 1}) {
    flow_files::budget_header h = compact("STORAGE", 1, 2, 1, -1);
    h.tstp = tstp;
    // Taken before the write, so after the loop it holds the start of the last record: three
    // records of 52 + 8 bytes, hence 180.
    again = w.size();
    w.budget_array(h, {1, 2});
  }
  w.save(dir.file("again.cbb"));
  quarlen_cbb_file file(dir.file("again.cbb"), "single");
  file.index_budget(0, 1, 2);
  EXPECT_TRUE(file.error_flag);
  EXPECT_EQ(file.log["Error(s)"]["Message"].asString(),
            "The file (" + dir.file("again.cbb") + ") holds time step 1 of stress period 1 again at byte offset " +
                std::to_string(again) +
                " (record 4 (TSTP 1, SPER 1, STORAGE)), after records of other steps: its flows would be booked twice.");
  // Two records of step 1 in a row are two items of that step.
  ASSERT_EQ(file.index.size(), 2u);
  EXPECT_EQ(file.index[0]->items.size(), 2u);
}

// FRAMEWORK records always carry the method and the times, in double
// precision; the base count is the node count for IMETH 1, |NCOL| otherwise.
TEST(BudgetFile, FrameworkRecords) {
  flow_files::temp_dir dir("budget_framework");
  flow_files::writer w(8);
  flow_files::budget_header ja = compact("FLOW-JA-FACE", 1, 20, 1, 1);
  w.budget_array(ja, reals(20));
  flow_files::budget_header wel = compact("WEL", 6, 3, 1, 1);
  w.budget_id_list(wel, {"GWF-1", "GWF-1", "GWF-1", "WEL-1"}, {}, {{4, 4, {-1.5}}, {9, 9, {-2.5}}});
  // NCOL is 5 but the count must be 20, the product 5 x 2 x 2. This tells the IMETH 1 rule apart
  // from the |NCOL| rule, which the 20 x 1 x 1 record above cannot do.
  flow_files::budget_header sto = compact("STO-SS", 1, 5, 2, 2);
  w.budget_array(sto, reals(20));
  w.save(dir.file("model.cbc"));

  veva_cbb_file file(dir.file("model.cbc"));
  EXPECT_FALSE(file.single_precision);
  EXPECT_EQ(file.log["Note(s)"][file.log["Note(s)"].size() - 1].asString(), "Reading as DOUBLE precision.");
  file.index_budget(1, 1, 20);
  ASSERT_FALSE(file.error_flag) << file.log["Error(s)"]["Message"].asString();
  ASSERT_EQ(file.index.size(), 1u);
  const auto& items = file.index[0]->items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->counts[0], 20);
  EXPECT_EQ(items[0]->positions[0], 64);
  // 64 + 160, then a header of 64 and four identifier texts of 16.
  EXPECT_EQ(items[1]->kind, 6);
  EXPECT_EQ(items[1]->counts[0], 2);
  EXPECT_EQ(items[1]->positions[0], 224 + 64 + 64);
  // D = 1, no names; entries of 8 + 8 bytes.
  EXPECT_EQ(items[2]->counts[0], 20);
  EXPECT_EQ(items[2]->positions[0], 352 + 4 + 4 + 2 * 16 + 64);
  EXPECT_EQ(file.index[0]->TOTIM, 7.5);
}

TEST(BudgetFile, HeaderLogFollowsTheFirstAndLastThreePeriodsRule) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    verbose_guard guard(verbose);
    flow_files::temp_dir dir("budget_log");
    flow_files::writer w(4);
    // Ten periods leave a gap between the first three and the last three, so the short log has
    // something to skip.
    for (int sper = 1; sper <= 10; ++sper) {
      flow_files::budget_header h = compact("FLOW RIGHT FACE", 1, 10, 10, -3);
      h.sper = sper;
      w.budget_array(h, reals(300));
    }
    w.save(dir.file("log.cbb"));
    quarlen_cbb_file file(dir.file("log.cbb"), "single");
    file.index_budget(0, 10, 100);
    const Json::Value& headers = file.log["Headers"];
    EXPECT_EQ(headers[0],
              parse_json(R"(["TSTP","SPER","ITEM","NCOL","NROW","NLAY","IMETH","DELT","PERTIM","TOTIM"])"));
    EXPECT_EQ(headers[1], parse_json(R"([1,1,"FLOW RIGHT FACE",10,10,-3,1,2.5,5.0,7.5])"));
    if (verbose) {
      // One row of column names and one row for each of the ten records.
      ASSERT_EQ(headers.size(), 11u);
    } else {
      // The rows are the column names, periods 1 to 3, the line for the skipped ones, then periods
      // 8 to 10: 1 + 3 + 1 + 3 = 8.
      ASSERT_EQ(headers.size(), 8u);
      EXPECT_EQ(headers[4].asString(), "... Skipped periods ...");
      EXPECT_EQ(headers[5][1].asInt(), 8);
      EXPECT_EQ(headers[7][1].asInt(), 10);
    }
  }
}

TEST(BudgetFile, EmptyAndMissingFiles) {
  flow_files::temp_dir dir("budget_empty");
  // No record, or nothing before the end-of-data step number: indexing
  // fails with an error naming the file, for both readers.
  flow_files::writer(4).save(dir.file("empty.cbb"));
  flow_files::writer end_only(8);
  // The marker is a lone 4-byte integer with no reals after it, so the file reads the same in
  // either precision and one copy serves both readers.
  end_only.put_i32(5000001);
  end_only.save(dir.file("end_only.cbb"));
  const struct {
    const char* label;
    std::string name;
    bool framework;
  } cases[] = {
      {"empty, QUARLEN", dir.file("empty.cbb"), false},
      {"empty, FRAMEWORK", dir.file("empty.cbb"), true},
      {"end marker only, QUARLEN", dir.file("end_only.cbb"), false},
      {"end marker only, FRAMEWORK", dir.file("end_only.cbb"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<quarlen_binary_file> empty;
    if (c.framework) {
      empty = std::make_unique<veva_cbb_file>(c.name);
    } else {
      empty = std::make_unique<quarlen_cbb_file>(c.name, "single");
    }
    // An empty file still opens without an error; the failure comes only from index_budget. A
    // missing file, tested further down, already fails in the constructor.
    ASSERT_FALSE(empty->error_flag);
    empty->index_budget(0, 1, 1);
    EXPECT_TRUE(empty->error_flag);
    EXPECT_TRUE(empty->index.empty());
    EXPECT_EQ(empty->log["Warnings(s)"].asString(), "File is empty.");
    EXPECT_EQ(empty->log["Error(s)"]["Message"].asString(),
              "The cell-by-cell flow file (" + c.name + ") holds no record: it is empty.");
    EXPECT_NE(empty->log["Error(s)"]["Possible Action(s)"].asString().find("COMPACT BUDGET"), std::string::npos);
  }

  veva_cbb_file missing(dir.file("missing.cbc"));
  EXPECT_TRUE(missing.error_flag);
  EXPECT_EQ(missing.log["Error(s)"]["Message"].asString(), "Unable to open file.");
  EXPECT_EQ(missing.log["Error(s)"]["Possible Action(s)"].asString(), "Ensure file exsists and try again.");
  quarlen_cbb_file missing_too(dir.file("missing.cbb"), "double");
  EXPECT_TRUE(missing_too.error_flag);
}

// The file of every method cut at any byte: whole records before the cut
// are indexed; a cut inside a record is an error naming the file.
TEST(BudgetFile, TruncatedAtEveryByte) {
  for (const method_case& c : method_cases) {
    SCOPED_TRACE(c.precision);
    flow_files::temp_dir dir("budget_cut");
    flow_files::writer w(c.width);
    write_every_method(w);
    const std::string name = dir.file("cut.cbb");
    // Starts at 1 because the empty file has its own test, and stops short of the full size
    // because the uncut file is covered by the test of every method.
    for (std::int64_t cut = 1; cut < w.size(); ++cut) {
      SCOPED_TRACE(cut);
      w.save(name, cut);
      quarlen_cbb_file file(name, c.precision);
      file.index_budget(0, 1, 100);
      // Counts the records that end at or before the cut. In single precision a cut at 96 gives
      // whole = 1 and lies on a boundary, so there is no error; a cut at 100 also gives whole = 1
      // but falls inside DRAINS, so the error is set while WELLS stays indexed.
      std::size_t whole = 0;
      while (whole < c.ends.size() && c.ends[whole] <= cut) ++whole;
      const bool boundary = whole > 0 && c.ends[whole - 1] == cut;
      ASSERT_EQ(file.error_flag, !boundary);
      if (!boundary) {
        EXPECT_NE(file.log["Error(s)"]["Message"].asString().find("(" + name + ")"), std::string::npos)
            << file.log["Error(s)"]["Message"].asString();
      }
      // All the records belong to one step, so index[0] holds everything read. A cut inside the
      // first record leaves the index empty, and reading index[0] would then be out of range.
      const std::size_t indexed = file.index.empty() ? 0 : file.index[0]->items.size();
      EXPECT_EQ(indexed, whole);
    }
  }
}

TEST(BudgetFile, ImpossibleSizesAreErrors) {
  flow_files::temp_dir dir("budget_sizes");
  const std::string name = dir.file("bad.cbb");
  const std::string where = "record 1 (TSTP 1, SPER 1, ";
  struct size_case {
    const char* what;
    flow_files::writer file;
    std::int32_t cells_per_layer;
    std::string message;
  };
  std::vector<size_case> cases;

  flow_files::writer negative_list(4);
  // The cases write a valid header first and then the faulty number by hand, so the size check is
  // reached and the message can name the record.
  negative_list.budget_header_only(compact("WELLS", 2));
  negative_list.put_i32(-5);
  cases.push_back({"negative list length", negative_list, 100,
                   "The list length of " + where + "WELLS) of the file (" + name + ") is invalid (-5)."});

  flow_files::writer no_columns(4);
  // The stored count includes the flow value itself, so 1 means no auxiliary names and 0 is
  // already invalid.
  no_columns.budget_header_only(compact("DRAINS", 5));
  no_columns.put_i32(0);
  no_columns.put_i32(0);
  cases.push_back({"zero auxiliary count", no_columns, 100,
                   "The auxiliary count of " + where + "DRAINS) of the file (" + name + ") is invalid (0)."});

  flow_files::writer no_data(8);
  no_data.budget_header_only(compact("SFR", 6));
  for (int i = 0; i < 4; ++i) no_data.put_text16("ID");
  no_data.put_i32(-3);
  cases.push_back({"negative data count", no_data, 100,
                   "The data count of " + where + "SFR) of the file (" + name + ") is invalid (-3)."});

  flow_files::writer long_list(4);
  long_list.budget_header_only(compact("WELLS", 2));
  // The length is a valid positive number, so only the comparison with the 8 bytes left, one
  // integer and one real, can refuse it.
  long_list.put_i32(2147483647);
  long_list.put_i32(1);
  long_list.put_real(1);
  cases.push_back({"list longer than the file", long_list, 100,
                   "The file (" + name + ") ends inside " + where +
                       "WELLS): its 2147483647 list entries do not fit in the 8 bytes that remain."});

  flow_files::writer many_names(4);
  many_names.budget_header_only(compact("DRAINS", 5));
  // The count of 2147483647 includes the flow value, so the message speaks of one name fewer,
  // 2147483646.
  many_names.put_i32(2147483647);
  cases.push_back({"more names than the file holds", many_names, 100,
                   "The file (" + name + ") ends inside " + where +
                       "DRAINS): its 2147483646 auxiliary names do not fit in the 0 bytes that remain."});

  flow_files::writer huge_grid(4);
  // The product is 8 x 10^27 in magnitude, far beyond the 64-bit limit of about 9.2 x 10^18. The
  // message therefore says more than INT64_MAX instead of giving a wrapped number.
  huge_grid.budget_array(compact("STORAGE", 1, 2000000000, 2000000000, -2000000000), reals(4));
  cases.push_back({"grid product beyond 64 bits", huge_grid, 100,
                   "The file (" + name + ") ends inside " + where + "STORAGE): its more than " +
                       std::to_string(INT64_MAX) + " values do not fit in the 16 bytes that remain."});

  flow_files::writer layer(4);
  layer.budget_layer(compact("RECHARGE", 3), {1}, {1});
  // Here the file itself is sound. The bad size is the -4 passed to index_budget, which is why the
  // message speaks of the size given for the record.
  cases.push_back({"negative cells per layer", layer, -4,
                   "The layer size (-4) given for " + where + "RECHARGE) of the file (" + name + ") is invalid."});

  for (const size_case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases save under the same name, each replacing the one before, because the expected
    // messages were built with that name.
    ASSERT_TRUE(c.file.save(name));
    quarlen_cbb_file file(name, c.file.width() == 4 ? "single" : "double");
    file.index_budget(0, 1, c.cells_per_layer);
    EXPECT_TRUE(file.error_flag);
    EXPECT_EQ(file.log["Error(s)"]["Message"].asString(), c.message);
    EXPECT_EQ(file.log["Error(s)"]["Possible Action(s)"].asString(),
              "Ensure the file was written completely, that OUTPUT_PRECISION matches the precision it was written "
              "in and that COMPACT BUDGET was specified in the QUARLEN OUTPUT CONTROL file.");
    EXPECT_TRUE(file.index.empty());
    // The index is empty, but a record header was read, so the warning about an empty file must
    // not appear.
    EXPECT_FALSE(file.log.isMember("Warnings(s)"));
  }
}

// A 36-byte record header with NCOL = -2147483648, NROW = NLAY = 65536
// (TSTP 1, SPER 256001, empty text): NCOL x NROW x NLAY is exactly -2^63,
// whose magnitude has no 64-bit value. Every reader ends in its usual error
// naming the file and record.
TEST(BudgetFile, HeaderWhoseSizeIsTheMostNegative64BitValue) {
  flow_files::temp_dir dir("budget_int64_min");
  const std::string name = dir.file("header.cbb");
  std::filesystem::copy_file(KVTXI_TEST_DATA_DIR "/flowmodels/budget-header-int64-min.cbb", name);
  const std::string where = "The file (" + name + ") ends inside record 1 (TSTP 1, SPER 256001, ): its ";
  // NLAY is positive, so the QUARLEN reader takes the 36 bytes as a complete full-form header in
  // either precision, and nothing remains for the values. In the unstructured case the count is
  // |NCOL| = 2147483648, which itself is one more than a 32-bit integer can hold.
  const struct {
    const char* precision;
    std::int32_t unstructured;
    bool framework;
    std::string message;
  } cases[] = {
      {"single", 0, false, where + "more than 9223372036854775807 values do not fit in the 0 bytes that remain."},
      {"double", 0, false, where + "more than 9223372036854775807 values do not fit in the 0 bytes that remain."},
      {"single", 1, false, where + "2147483648 values do not fit in the 0 bytes that remain."},
      // A FRAMEWORK header always carries IMETH, DELT, PERTIM and TOTIM.
      {"double", 0, true,
       "The file (" + name + ") ends inside the header of record 1: the header needs 64 bytes but only 0 remain."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.precision) + (c.unstructured ? " unstructured" : "") + (c.framework ? " framework" : ""));
    std::unique_ptr<quarlen_binary_file> file;
    if (c.framework) {
      file = std::make_unique<veva_cbb_file>(name);
    } else {
      file = std::make_unique<quarlen_cbb_file>(name, c.precision);
    }
    file->index_budget(c.unstructured, 1, 100);
    EXPECT_TRUE(file->error_flag);
    EXPECT_EQ(file->log["Error(s)"]["Message"].asString(), c.message);
    EXPECT_TRUE(file->index.empty());
  }
}

// A budget file that the network's budget unit shares: its lists of network
// nodes (node form, numbered from 1) are passed over, every other record
// stays; where the grid's lists have the network's header the file is
// refused, naming it.
TEST(BudgetFile, NetworkListsOfASharedBudgetFile) {
  // A network of two nodes writes NCOL 2, NROW 1, NLAY -1. A layered 2 x 1 x 1 grid and an
  // unstructured grid of 2 nodes write the same three numbers, so their lists cannot be told from
  // the network's; those are the two refused cases.
  struct grid_case {
    const char* title;
    bool declared;  // set_network_lists called
    bool unstructured;
    int nodes, ncol, nrow, nlay;
    bool refused;
  };
  const std::vector<grid_case> cases = {
      {"layered 3 x 3", true, false, 9, 3, 3, 1, false},
      {"unstructured, 9 nodes", true, true, 9, 0, 0, 1, false},
      {"file of no network", false, false, 9, 3, 3, 1, false},
      {"layered 2 x 1 x 1", true, false, 2, 2, 1, 1, true},
      {"unstructured, 2 nodes", true, true, 2, 0, 0, 1, true},
  };
  for (const grid_case& g : cases) {
    SCOPED_TRACE(g.title);
    flow_files::temp_dir dir("budget_network");
    flow_files::writer w(4);
    const int grid_ncol = g.unstructured ? g.nodes : g.ncol;
    const int grid_nrow = g.unstructured ? 1 : g.nrow;
    const int grid_nlay = g.unstructured ? -1 : -g.nlay;
    w.budget_list(compact("CONSTANT HEAD", 2, grid_ncol, grid_nrow, grid_nlay), {{1, 0.5}});
    w.budget_aux_list(compact("WELLS", 5, grid_ncol, grid_nrow, grid_nlay), {"IFACE"}, {{2, {-1.0, 0}}});
    // The network's parts: two network nodes.
    w.budget_list(compact("CLN CONST HEAD", 2, 2, 1, -1), {{1, 3.0}});
    w.budget_aux_list(compact("WELLS", 5, 2, 1, -1), {"IFACE"}, {{1, {-4.0, 0}}, {2, {-5.0, 0}}});
    w.budget_list(compact("GWF", 2, 2, 1, -1), {{1, 6.0}});
    // This record has the network's header too but is an array and not a list, so it is kept.
    w.budget_array(compact("CLN STORAGE", 1, 2, 1, -1), {0.25, 0.5});
    w.save(dir.file("model.cbb"));

    quarlen_cbb_file file(dir.file("model.cbb"), "single");
    // Has to come before index_budget, which decides during the scan which lists to pass over.
    // Without the call all six records are indexed.
    if (g.declared) file.set_network_lists(2, g.unstructured, g.nodes, g.ncol, g.nrow, g.nlay);
    file.index_budget(g.unstructured ? 1 : 0, 1, g.unstructured ? g.nodes : g.ncol * g.nrow);
    if (g.refused) {
      ASSERT_TRUE(file.error_flag);
      const std::string message = file.log["Error(s)"]["Message"].asString();
      EXPECT_NE(message.find("The file (" + dir.file("model.cbb")), std::string::npos) << message;
      // The grid's first list already has the network's header, so the refusal names record 1.
      EXPECT_NE(message.find("record 1 (TSTP 1, SPER 1, CONSTANT HEAD)"), std::string::npos) << message;
      continue;
    }
    ASSERT_FALSE(file.error_flag) << file.log["Error(s)"]["Message"].asString();
    ASSERT_EQ(file.index.size(), 1u);
    std::vector<std::string> kept;
    for (const auto& item : file.index[0]->items) kept.push_back(item->text);
    if (g.declared) {
      EXPECT_EQ(kept, (std::vector<std::string>{"CONSTANT HEAD", "WELLS", "CLN STORAGE"}));
      // The three are CLN CONST HEAD, the second WELLS and GWF. The first WELLS has the same text
      // but the grid's header and stays, so the choice does not rest on the text.
      EXPECT_EQ(file.network_lists_passed, 3);
      // Compares just the first 50 characters of the note, which is why the expected text breaks
      // off inside a word.
      EXPECT_EQ(file.log["Note(s)"][file.log["Note(s)"].size() - 1].asString().substr(0, 50),
                "3 list(s) of the CLN network's nodes (numbered fro");
    } else {
      EXPECT_EQ(kept, (std::vector<std::string>{"CONSTANT HEAD", "WELLS", "CLN CONST HEAD", "WELLS", "GWF",
                                                "CLN STORAGE"}));
      EXPECT_EQ(file.network_lists_passed, 0);
    }
    // The texts of the passed-over lists stay known.
    EXPECT_EQ(file.item_texts,
              (std::set<std::string>{"CLN CONST HEAD", "CLN STORAGE", "CONSTANT HEAD", "GWF", "WELLS"}));
  }
}
