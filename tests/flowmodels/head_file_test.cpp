// Indexing of head-save files: positions, counts, steps and texts, the
// header log, and files that are empty, missing or cut short.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "flowmodels/output_files.h"
#include "support/log_helpers.h"
#include "support/flow_files.h"

namespace {

// The state is cleared before the seek because seekg does nothing on a stream whose fail bit is
// set, for example after a scan that ran into the end. Only width bytes are read into a buffer
// large enough for either precision, then copied as a float when width is 4 and as a double
// otherwise. A float is widened on return, so callers compare in double at both widths.
double read_real_at(std::istream& stream, std::int64_t position, int width) {
  stream.clear();
  stream.seekg(position);
  char bytes[8] = {};
  stream.read(bytes, width);
  if (width == 4) {
    float f;
    std::memcpy(&f, bytes, 4);
    return f;
  }
  double d;
  std::memcpy(&d, bytes, 8);
  return d;
}

// Writes a head-save file of one record; returns its path.
std::string one_record_file(const flow_files::temp_dir& dir, const std::string& name, int width,
                            const flow_files::head_header& header, const std::vector<double>& values) {
  flow_files::writer w(width);
  w.head_record(header, values);
  w.save(dir.file(name));
  return dir.file(name);
}

// One precision with its value width in bytes. The positions follow file order with the layer
// running fastest, so entries 0 to 2 belong to step 1 and 3 to 5 to step 2. In single precision
// the second is 44 + 48 + 44 = 136.
struct precision_case {
  const char* precision;
  int width;
  std::vector<std::int64_t> positions;  // of the six records' first values
};

// Three layers of a 4 x 3 grid saved at two steps: records of 44 + 48 bytes
// in single precision, 52 + 96 bytes in double precision.
const std::vector<precision_case> precision_cases = {
    {"single", 4, {44, 136, 228, 320, 412, 504}},
    {"double", 8, {52, 200, 348, 496, 644, 792}},
};

}  // namespace

// Writes six records in each precision and checks the index against positions worked out by hand,
// then reads the values back through those positions. A wrong header size or value width would
// shift all positions after the first record.
TEST(HeadFile, IndexesLayersAndStepsAtHandComputedPositions) {
  verbose_guard quiet(false);
  for (const precision_case& c : precision_cases) {
    SCOPED_TRACE(c.precision);
    flow_files::temp_dir dir("heads");
    flow_files::writer w(c.width);
    for (int tstp = 1; tstp <= 2; ++tstp) {
      for (int layer = 1; layer <= 3; ++layer) {
        flow_files::head_header h;
        h.tstp = tstp;
        // PERTIM is what the index must give back as DELT: step 2 expects 1.25, whereas the
        // difference of the two TOTIM values would be 0.75.
        h.pertim = tstp == 1 ? 0.5 : 1.25;
        h.totim = tstp == 1 ? 10.5 : 11.25;
        h.ncol = 4;
        h.nrow = 3;
        h.ilay = layer;
        std::vector<double> values;
        // The first value identifies its record: 230.25 opens step 2, layer 3. Quarters are exact
        // in a float as well as in a double, so the comparison below can be exact.
        for (int i = 0; i < 12; ++i) values.push_back(100 * tstp + 10 * layer + i + 0.25);
        w.head_record(h, values);
      }
    }
    w.save(dir.file("model.hds"));

    quarlen_hds_file file(dir.file("model.hds"), c.precision);
    ASSERT_FALSE(file.error_flag);
    EXPECT_EQ(file.single_precision, c.width == 4);
    file.index_heads(0, 1);
    ASSERT_FALSE(file.error_flag);
    // Fatal rather than EXPECT, because the loop below dereferences both entries.
    ASSERT_EQ(file.index.size(), 2u);
    EXPECT_EQ(file.item_texts, std::set<std::string>{"HEAD"});
    for (int s = 0; s < 2; ++s) {
      const time_step_record& step = *file.index[s];
      EXPECT_EQ(step.TSTP, s + 1);
      EXPECT_EQ(step.SPER, 1);
      EXPECT_EQ(step.TOTIM, s == 0 ? 10.5 : 11.25);
      EXPECT_EQ(step.DELT, s == 0 ? 0.5 : 1.25);
      EXPECT_EQ(step.name, "NOT_SET");
      ASSERT_EQ(step.items.size(), 1u);
      const binary_record_item& item = *step.items[0];
      // The lookup by text must lead to the same object as the list, not to a second item with
      // equal contents.
      EXPECT_EQ(step.items_by_text.at("HEAD"), &item);
      EXPECT_EQ(item.kind, 1);
      EXPECT_EQ(item.text, "HEAD");
      // Stream and file name are compared by address: the item points into the file object, so it
      // can be used only as long as that object lives.
      EXPECT_EQ(item.stream, &file.stream);
      EXPECT_EQ(item.file_name, &file.file_name);
      // The layers of one step and text share one item. Counts and positions run in parallel, one
      // entry per record.
      EXPECT_EQ(item.counts, (std::vector<std::int64_t>{12, 12, 12}));
      // Step s takes its three entries from offset 3 s: in double precision the second step gives
      // 496, 644 and 792.
      EXPECT_EQ(item.positions, (std::vector<std::int64_t>(c.positions.begin() + 3 * s, c.positions.begin() + 3 * s + 3)));
      // The recorded position is the first value: layer l of step s starts
      // with 100 s + 10 l + 0.25.
      for (int layer = 0; layer < 3; ++layer)
        EXPECT_EQ(read_real_at(file.stream, item.positions[layer], c.width), 100 * (s + 1) + 10 * (layer + 1) + 0.25);
    }
    // Row 0 holds the column titles, so record n is found in row n and the last of the six in row
    // 6.
    EXPECT_EQ(file.log["Headers"][0], parse_json(R"(["TSTP","SPER","PERTIM","TOTIM","ITEM","NCOL","NROW","ILAY"])"));
    EXPECT_EQ(file.log["Headers"][1], parse_json(R"([1,1,0.5,10.5,"HEAD",4,3,1])"));
    EXPECT_EQ(file.log["Headers"][6], parse_json(R"([2,1,1.25,11.25,"HEAD",4,3,3])"));
    // Tested with isMember because indexing a non-const Json::Value by a key that is absent would
    // add the key.
    EXPECT_FALSE(file.log.isMember("Warnings(s)"));
  }
}

// For these records NCOL and NROW are the two ends of a node range, accepted in either order, so
// the count is their distance plus one and not their product: 101 to 200 gives 100 values, not
// 20200.
TEST(HeadFile, UnstructuredRecordsCountTheirNodeRange) {
  flow_files::temp_dir dir("heads_usg");
  flow_files::writer w(4);
  const int ranges[][3] = {{101, 200, 100}, {200, 101, 100}, {500, 1, 500}};
  for (const auto& r : ranges) {
    // Step and period keep their defaults in all three headers, which is why the records gather in
    // one step and one item.
    flow_files::head_header h;
    h.ncol = r[0];
    h.nrow = r[1];
    h.text = "HEADU";
    w.head_record(h, std::vector<double>(static_cast<std::size_t>(r[2]), 1.0));
  }
  w.save(dir.file("model.hds"));
  quarlen_hds_file file(dir.file("model.hds"), "single");
  file.index_heads(1, 1);
  ASSERT_FALSE(file.error_flag) << file.log.toStyledString();
  ASSERT_EQ(file.index.size(), 1u);
  const binary_record_item& item = *file.index[0]->items[0];
  EXPECT_EQ(item.text, "HEADU");
  EXPECT_EQ(item.counts, (std::vector<std::int64_t>{100, 100, 500}));
  // Only the sizes of earlier records enter a position: 400 is 100 values of 4 bytes, so the third
  // starts at 932 whatever its own length.
  EXPECT_EQ(item.positions, (std::vector<std::int64_t>{44, 44 + 400 + 44, 44 + 400 + 44 + 400 + 44}));
}

// The two texts alternate in the file, so each item has to collect records that are not
// neighbours, and a step must be found again after another one has begun.
TEST(HeadFile, TwoTextsInOneStepAndARevisitedStep) {
  flow_files::temp_dir dir("heads_texts");
  flow_files::writer w(4);
  flow_files::head_header h;
  h.ncol = 2;
  for (int layer = 1; layer <= 2; ++layer) {
    h.ilay = layer;
    h.text = "HEAD";
    w.head_record(h, {1, 2});
    h.text = "DRAWDOWN";
    w.head_record(h, {3, 4});
  }
  // Step 2, then step 1 again with other times: its arrays join the first
  // record of step 1, whose times stay.
  h.tstp = 2;
  h.totim = 2;
  h.text = "HEAD";
  w.head_record(h, {5, 6});
  h.tstp = 1;
  h.totim = 7;
  h.ilay = 3;
  w.head_record(h, {7, 8});
  w.save(dir.file("two.hds"));

  quarlen_hds_file file(dir.file("two.hds"), "single");
  file.index_heads(0, 1);
  ASSERT_EQ(file.index.size(), 2u);
  const time_step_record& first = *file.index[0];
  // The time comes from the header defaults of the first record; the 7 written on the later visit
  // must not replace it.
  EXPECT_EQ(first.TOTIM, 0.0);
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0]->text, "HEAD");
  EXPECT_EQ(first.items[1]->text, "DRAWDOWN");
  EXPECT_EQ(first.items_by_text.at("DRAWDOWN"), first.items[1].get());
  // Records are 44 + 8 bytes.
  EXPECT_EQ(first.items[0]->positions, (std::vector<std::int64_t>{44, 148, 304}));
  // The records start at 0, 52, 104, 156, 208 and 260. Adding the 44 header bytes gives 96 and 200
  // for the two DRAWDOWN records, and 304 for the HEAD record that returns to step 1.
  EXPECT_EQ(first.items[1]->positions, (std::vector<std::int64_t>{96, 200}));
  EXPECT_EQ(file.index[1]->TSTP, 2);
  EXPECT_EQ(file.item_texts, (std::set<std::string>{"DRAWDOWN", "HEAD"}));
}

// Headers of the first and last three periods are logged, with one marker
// between them, unless the log is verbose.
TEST(HeadFile, HeaderLogFollowsTheFirstAndLastThreePeriodsRule) {
  struct logging_case {
    int periods;
    bool verbose;
    std::vector<int> logged;  // SPER of each row, 0 for the marker
  };
  // Six and seven periods are the border of the rule: with six, the first three and last three
  // meet and no marker is due; with seven, period 4 alone is left out.
  const std::vector<logging_case> cases = {
      {10, false, {1, 2, 3, 0, 8, 9, 10}},
      {6, false, {1, 2, 3, 4, 5, 6}},
      {7, false, {1, 2, 3, 0, 5, 6, 7}},
      {10, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const logging_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.periods) + (c.verbose ? " verbose" : ""));
    // Set before the reader is constructed, so that both opening and indexing run under this
    // case's setting.
    verbose_guard verbose(c.verbose);
    flow_files::temp_dir dir("heads_log");
    flow_files::writer w(4);
    for (int sper = 1; sper <= c.periods; ++sper) {
      flow_files::head_header h;
      h.sper = sper;
      w.head_record(h, {1.0});
    }
    w.save(dir.file("log.hds"));
    quarlen_hds_file file(dir.file("log.hds"), "single");
    file.index_heads(0, c.periods);
    // Skipping concerns the log alone: each period is indexed even where its header is not logged.
    EXPECT_EQ(file.index.size(), static_cast<std::size_t>(c.periods));
    const Json::Value& headers = file.log["Headers"];
    // One row more than the expected list, for the column titles.
    ASSERT_EQ(headers.size(), c.logged.size() + 1);
    for (std::size_t i = 0; i < c.logged.size(); ++i) {
      // The cast picks one overload: Json::Value can be indexed by int or by its unsigned index
      // type, and a std::size_t may be ambiguous between them.
      const Json::Value& row = headers[static_cast<int>(i + 1)];
      // The marker is a plain string among rows that are arrays, so it has to be told apart before
      // column 1, the SPER, is read.
      if (c.logged[i] == 0) {
        EXPECT_EQ(row.asString(), "... Skipped periods ...");
      } else {
        EXPECT_EQ(row[1].asInt(), c.logged[i]);
      }
    }
    // The notes are compared as a whole array, so their number and order count too: the two about
    // skipped headers come before the precision, and a verbose run has the precision alone.
    Json::Value notes(Json::arrayValue);
    if (!c.verbose) {
      notes.append("Only the HEADERS for the first and last three stress-periods are logged here.");
      notes.append(
          "If you would like to see all the headers, use the VERBOSE option on the commandline. See manual for "
          "details.");
    }
    notes.append("Reading as SINGLE precision.");
    EXPECT_EQ(file.log["Note(s)"], notes);
    EXPECT_EQ(file.log["File name"].asString(), dir.file("log.hds"));
  }
}

// On POSIX systems a backslash is an ordinary character in a file name, so the first path names
// one file directly in the test directory. A forward slash does not split the name: the second
// path comes back whole. Both files are empty, which is enough because nothing is indexed.
TEST(HeadFile, BaseNameIsThePartAfterTheLastBackslash) {
  flow_files::temp_dir dir("heads_names");
  std::filesystem::create_directories(dir.file("runs"));
  flow_files::writer w(4);
  w.save(dir.file("C:\\runs\\model.hds"));
  w.save(dir.file("runs/model.hds"));
  EXPECT_EQ(quarlen_hds_file(dir.file("C:\\runs\\model.hds"), "single").base_name, "model.hds");
  EXPECT_EQ(quarlen_hds_file(dir.file("runs/model.hds"), "single").base_name, dir.file("runs/model.hds"));
}

// The file is written with 8-byte reals, so reading back the time 2.5 shows that the chosen
// precision was really applied and not just stored in the flag.
TEST(HeadFile, PrecisionTexts) {
  flow_files::temp_dir dir("heads_precision");
  flow_files::head_header h;
  h.totim = 2.5;
  one_record_file(dir, "p.hds", 8, h, {3.75});
  // Upper case is understood, not read as the other precision.
  quarlen_hds_file upper(dir.file("p.hds"), "DOUBLE");
  EXPECT_FALSE(upper.error_flag);
  EXPECT_FALSE(upper.single_precision);
  upper.index_heads(0, 1);
  ASSERT_EQ(upper.index.size(), 1u);
  EXPECT_EQ(upper.index[0]->TOTIM, 2.5);

  // Any text without "single" reads double precision: the file of one
  // 8-byte value indexes whole, its time read as written.
  for (const char* text : {"float", "", "quad"}) {
    SCOPED_TRACE(text);
    quarlen_hds_file file(dir.file("p.hds"), text);
    EXPECT_FALSE(file.error_flag);
    EXPECT_FALSE(file.single_precision);
    file.index_heads(0, 1);
    EXPECT_FALSE(file.error_flag) << file.log["Error(s)"];
    ASSERT_EQ(file.index.size(), 1u);
    EXPECT_EQ(file.index[0]->TOTIM, 2.5);
  }
  // When both words occur, "single" wins. Only the flag is checked, since the file itself is in
  // double precision.
  quarlen_hds_file both(dir.file("p.hds"), "single-or-double");
  EXPECT_TRUE(both.single_precision);
}

// Separates two failures: an empty file opens normally and fails at indexing, while a file that
// cannot be opened has its error set by the constructor.
TEST(HeadFile, EmptyAndMissingFiles) {
  flow_files::temp_dir dir("heads_empty");
  // A file without a record would leave every particle where it started:
  // indexing it fails, naming the file, in either precision.
  for (const char* precision : {"single", "double"}) {
    SCOPED_TRACE(precision);
    // The writer's width has no effect here, as nothing is written before saving.
    flow_files::writer(4).save(dir.file("empty.hds"));
    quarlen_hds_file empty(dir.file("empty.hds"), precision);
    EXPECT_FALSE(empty.error_flag);
    empty.index_heads(0, 1);
    EXPECT_TRUE(empty.error_flag);
    EXPECT_TRUE(empty.index.empty());
    EXPECT_EQ(empty.log["Warnings(s)"].asString(), "File is empty.");
    EXPECT_EQ(empty.log["Error(s)"]["Message"].asString(),
              "The head-save file (" + dir.file("empty.hds") + ") holds no record: it is empty.");
    EXPECT_NE(empty.log["Error(s)"]["Possible Action(s)"].asString().find("OUTPUT CONTROL saves heads"),
              std::string::npos);
  }


  // The second name is the directory itself, which exists but cannot be read as a file and must
  // give the same message as a missing one.
  for (const std::string& name : {dir.file("missing.hds"), dir.path()}) {
    SCOPED_TRACE(name);
    quarlen_hds_file missing(name, "double");
    EXPECT_TRUE(missing.error_flag);
    EXPECT_EQ(missing.log["Error(s)"]["Message"].asString(), "Unable to open file.");
    EXPECT_EQ(missing.log["Error(s)"]["Possible Action(s)"].asString(), "Ensure file exsists and try again.");
    // Indexing after a failed open must be harmless: it leaves the index empty and adds its
    // warning, but does not overwrite the earlier error.
    missing.index_heads(0, 1);
    EXPECT_TRUE(missing.index.empty());
    EXPECT_EQ(missing.log["Warnings(s)"].asString(), "File is empty.");
    // The open failure is the message that tells what is wrong.
    EXPECT_EQ(missing.log["Error(s)"]["Message"].asString(), "Unable to open file.");
  }
}

// A file cut at any byte: records that lie whole before the cut are
// indexed; a cut inside a record is an error naming the file, and nothing of
// that record is indexed.
TEST(HeadFile, TruncatedAtEveryByte) {
  for (const precision_case& c : precision_cases) {
    SCOPED_TRACE(c.precision);
    flow_files::temp_dir dir("heads_cut");
    flow_files::writer w(c.width);
    for (int tstp = 1; tstp <= 2; ++tstp) {
      for (int layer = 1; layer <= 2; ++layer) {
        flow_files::head_header h;
        h.tstp = tstp;
        h.ncol = 2;
        h.nrow = 2;
        h.ilay = layer;
        w.head_record(h, {1, 2, 3, 4});
      }
    }
    // One record takes 44 + 16 = 60 bytes in single precision and 52 + 32 = 84 in double. The
    // check against the writer's size keeps this arithmetic honest.
    const std::int64_t record = (c.width == 4 ? 44 : 52) + 4 * c.width;
    ASSERT_EQ(w.size(), 4 * record);
    // Starts at 1, since a cut at 0 is the empty file, and stops short of the full length, so at
    // least the last record is always damaged or gone.
    for (std::int64_t cut = 1; cut < w.size(); ++cut) {
      SCOPED_TRACE(cut);
      const std::string name = dir.file("cut.hds");
      w.save(name, cut);
      quarlen_hds_file file(name, c.precision);
      file.index_heads(0, 1);
      // A cut exactly between records cannot be told from a shorter file that is complete, so it
      // is no error.
      const bool boundary = cut % record == 0;
      EXPECT_EQ(file.error_flag, !boundary);
      if (!boundary) {
        EXPECT_NE(file.log["Error(s)"]["Message"].asString().find("(" + name + ")"), std::string::npos);
        EXPECT_EQ(file.log["Error(s)"]["Possible Action(s)"].asString(),
                  "Ensure the file was written completely and that OUTPUT_PRECISION matches the precision it was "
                  "written in.");
      }
      // Pieces are counted across steps and items, because the two layers of a step lie in one
      // item. A single-precision cut at 130 must give 130 / 60 = 2 pieces, ending at bytes 60 and
      // 120.
      std::int64_t pieces = 0;
      for (const auto& step : file.index)
        for (const auto& item : step->items)
          for (std::size_t p = 0; p < item->positions.size(); ++p) {
            ++pieces;
            EXPECT_LE(item->positions[p] + item->counts[p] * c.width, cut);
          }
      EXPECT_EQ(pieces, cut / record);
    }
  }
}

// Covers the two places where a record can break off. Once its header has been read, the message
// can also name the step, period and text.
TEST(HeadFile, TruncationMessages) {
  flow_files::temp_dir dir("heads_cut_text");
  flow_files::writer w(4);
  flow_files::head_header h;
  h.ncol = 2;
  h.nrow = 2;
  w.head_record(h, {1, 2, 3, 4});
  w.head_record(h, {1, 2, 3, 4});
  const std::string name = dir.file("cut.hds");
  // With records of 60 bytes, a cut at 70 leaves 10 bytes of the second header. A cut at 109
  // leaves that header whole and 5 of the 16 value bytes.
  const struct {
    std::int64_t cut;
    std::string message;
  } cases[] = {
      {70, "The file (" + name + ") ends inside the header of record 2: the header needs 44 bytes but only 10 remain."},
      {60 + 44 + 5, "The file (" + name +
                        ") ends inside record 2 (TSTP 1, SPER 1, HEAD): its 4 values do not fit in the 5 bytes that "
                        "remain."},
  };
  for (const auto& c : cases) {
    w.save(name, c.cut);
    quarlen_hds_file file(name, "single");
    file.index_heads(0, 1);
    EXPECT_TRUE(file.error_flag);
    EXPECT_EQ(file.log["Error(s)"]["Message"].asString(), c.message);
    EXPECT_FALSE(file.log.isMember("Warnings(s)"));
    // The scan leaves the stream usable for the loader threads.
    EXPECT_TRUE(file.stream.good());
  }
}

// Both headers announce sizes that the two values in the file cannot match; the reader must refuse
// them before anything is indexed.
TEST(HeadFile, ImpossibleSizesAreErrors) {
  flow_files::temp_dir dir("heads_sizes");
  const std::string name = dir.file("bad.hds");
  {
    flow_files::head_header h;
    h.ncol = -4;
    h.nrow = 3;
    quarlen_hds_file file(one_record_file(dir, "bad.hds", 4, h, {1, 2}), "single");
    file.index_heads(0, 1);
    EXPECT_TRUE(file.error_flag);
    EXPECT_EQ(file.log["Error(s)"]["Message"].asString(),
              "The header of record 1 (TSTP 1, SPER 1, HEAD) of the file (" + name +
                  ") gives a negative size: NCOL -4, NROW 3.");
    EXPECT_TRUE(file.index.empty());
  }
  {
    // 100000 x 100000 values announced by a record of two.
    flow_files::head_header h;
    // The product is 10,000,000,000 values, beyond the range of a 32-bit integer, so the size
    // check has to hold in wider arithmetic.
    h.ncol = 100000;
    h.nrow = 100000;
    quarlen_hds_file file(one_record_file(dir, "bad.hds", 8, h, {1, 2}), "double");
    file.index_heads(0, 1);
    EXPECT_TRUE(file.error_flag);
    EXPECT_TRUE(file.index.empty());
  }
}

// Brings the stream into a failed state first, because a rewind that only sought would then have
// no effect.
TEST(HeadFile, RewindReturnsToTheFirstByte) {
  flow_files::temp_dir dir("heads_rewind");
  flow_files::head_header h;
  // A step number other than the default, so that the value read at the end can only come from
  // this header.
  h.tstp = 7;
  quarlen_hds_file file(one_record_file(dir, "r.hds", 4, h, {1.0}), "single");
  file.index_heads(0, 1);
  file.stream.seekg(0, std::ios::end);
  char c;
  file.stream.read(&c, 1);  // past the end: the stream fails
  file.rewind();
  std::int32_t tstp = 0;
  // TSTP is the first field of the header, a 4-byte integer, so reading 7 proves that the stream
  // stands at byte 0.
  file.stream.read(reinterpret_cast<char*>(&tstp), 4);
  EXPECT_TRUE(file.stream.good());
  EXPECT_EQ(tstp, 7);
}
