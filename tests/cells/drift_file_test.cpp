/*
 * Tests the drift file classes for wells, no-flow walls and line sinks through their common
 * sequence: a JSON section is given to the constructor, read_file loads the named file, and
 * prepare_event appends the elements of one event to a drift_list. Problems in the section show up
 * right after construction and problems in the file after read_file, both through error_flag and
 * the "Error(s)" entry of log. Results are mostly compared as text lines made by describe,
 * covering grouping, order, strength and geometry together. Inputs are either fixed files in the
 * test data folder or small files that write_file creates.
 */
#include "cells/drift_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

static_assert(std::has_virtual_destructor_v<cls_uk_drift_file>,
              "drift files are deleted through cls_uk_drift_file pointers");

// KVTXI_TEST_DATA_DIR has to be supplied by the build. The closing slash lets file names be
// appended directly, and one test passes the folder itself as the file to open.
const std::string data_dir = std::string(KVTXI_TEST_DATA_DIR) + "/cells/drifts/";

// A file written by the test into its own folder.
std::string write_file(const std::string& file, const std::string& text) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "kvtxi_drift_files";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / file;
  // Binary mode keeps carriage returns and missing line ends exactly as the test wrote them. The
  // unnamed stream is closed at the end of this statement, so the text can be read as soon as the
  // path is returned. An existing file of that name is replaced, which the tests that reuse a name
  // depend on.
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// The drift section of wells.csv, whose header is quoted.
Json::Value well_section(const std::string& file = data_dir + "wells.csv") {
  // Apart from FILE_NAME, each value is the name of a column in the file's header, not a datum:
  // VAL points to column Q and TERM to column GROUP.
  Json::Value s;
  s["FILE_NAME"] = file;
  s["XCOORDS"] = "X";
  s["YCOORDS"] = "Y";
  s["VAL"] = "Q";
  s["EVENT"] = "EV";
  s["TERM"] = "GROUP";
  s["NAME"] = "WELLNAME";
  return s;
}

Json::Value noflow_section(const std::string& file = data_dir + "noflow.csv") {
  // A segment file needs the columns of both end points, so the _2 keys come on top of those a
  // well section has.
  Json::Value s;
  s["FILE_NAME"] = file;
  s["XCOORDS"] = "X1";
  s["YCOORDS"] = "Y1";
  s["XCOORDS_2"] = "X2";
  s["YCOORDS_2"] = "Y2";
  s["VAL"] = "S";
  s["EVENT"] = "EV";
  s["TERM"] = "T";
  s["NAME"] = "NAME";
  return s;
}

Json::Value linesink_section(const std::string& file = data_dir + "linesink.csv") {
  Json::Value s;
  s["FILE_NAME"] = file;
  s["XCOORDS"] = "x";
  s["YCOORDS"] = "y";
  s["XCOORDS_2"] = "x2";
  s["YCOORDS_2"] = "y2";
  s["VAL"] = "val";
  s["EVENT"] = "event";
  s["TERM"] = "term";
  s["NAME"] = "name";
  return s;
}

Json::Value actions(std::initializer_list<const char*> texts) {
  // Starting from an array value makes the result compare as a JSON array even for an empty list,
  // where a default value would be null.
  Json::Value a(Json::arrayValue);
  for (const char* t : texts) a.append(t);
  return a;
}

// One line per element: group index, name, strength, then its geometry.
std::vector<std::string> describe(const drift_list& list) {
  std::vector<std::string> out;
  for (std::size_t g = 0; g < list.groups.size(); ++g) {
    for (const auto& element : list.groups[g]) {
      // std::to_string prints six decimals, so the expected texts spell 1.25 as 1.250000 and
      // differences beyond the sixth decimal go unseen. A group without elements produces no line,
      // which is why some tests check group_count as well.
      std::string line = std::to_string(g) + " " + element->name + " " + std::to_string(element->strength);
      // The casts pick the geometry by actual class: one point for a well, a list of segments for
      // a line element. An element of neither class would show just its group, name and strength.
      if (const auto* well = dynamic_cast<const cls_well_drift*>(element.get())) {
        line += " @" + std::to_string(well->well_point.x) + "," + std::to_string(well->well_point.y);
      } else if (const auto* chain = dynamic_cast<const cls_line_drift*>(element.get())) {
        for (const segment* s : chain->segments)
          line += " [" + std::to_string(s->start->x) + "," + std::to_string(s->start->y) + " " +
                  std::to_string(s->end->x) + "," + std::to_string(s->end->y) + "]";
      }
      out.push_back(line);
    }
  }
  return out;
}

TEST(DriftFile, WellsByEventInTermAndNameOrder) {
  cls_well_drift_file file(well_section());
  EXPECT_TRUE(file.log.isNull());
  file.read_file();
  EXPECT_FALSE(file.error_flag);
  EXPECT_EQ(file.log["WELL_DRIFT_FILE"]["Note(s)"], actions({"Found required attributes in file."}));
  // The count covers data rows and leaves out the header.
  EXPECT_EQ(file.log["WELL_DRIFT_FILE"]["Number of Lines"].asInt(), 5);
  // isMember looks without changing anything, whereas operator[] on a non-const JSON value would
  // add the missing key.
  EXPECT_FALSE(file.log.isMember("Error(s)"));
  // Each of the five rows leaves a point, including the first W2 row of term 9 that the later one
  // replaced: E1 ends with three elements and E2 with one.
  EXPECT_EQ(file.points.size(), 5u);

  // Terms in text order ("10" before "9"); the second row of W2 in term 9
  // replaced the first.
  drift_list e1;
  file.prepare_event("E1", e1);
  ASSERT_EQ(e1.group_count(), 2u);
  EXPECT_EQ(describe(e1), (std::vector<std::string>{
                              "0 W1 1.250000 @110.000000,210.000000",
                              "1 W1 2.000000 @120.000000,220.000000",
                              "1 W2 -8.000000 @140.000000,240.000000",
                          }));
  for (const auto& group : e1.groups)
    for (const auto& element : group) EXPECT_EQ(element->drift_type, 1);
  drift_list e2;
  file.prepare_event("E2", e2);
  EXPECT_EQ(describe(e2), (std::vector<std::string>{"0 W9 7.000000 @130.000000,230.000000"}));
  // One list takes both calls, since an event that is not found must append no group, not even an
  // empty one.
  drift_list none;
  file.prepare_event("E3", none);
  file.prepare_event("e1", none);  // event names are compared exactly
  EXPECT_EQ(none.group_count(), 0u);

  // The well's drift value is strength x ln r about the file's point.
  const cls_uk_drift& w2 = *e1.groups[1][1];
  // The offsets 3 and 4 put the evaluation point at distance 5 from the well, so the expected
  // value is -8 ln 5.
  EXPECT_NEAR(w2.value_at(140.0 + 3.0, 240.0 + 4.0), -8.0 * std::log(5.0), 1e-12);
}

TEST(DriftFile, FilesAddTheirGroupsInCallOrder) {
  cls_linesink_drift_file sinks(linesink_section());
  cls_well_drift_file wells(well_section());
  sinks.read_file();
  wells.read_file();
  drift_list list;
  wells.prepare_event("E2", list);
  sinks.prepare_event("spring", list);
  wells.prepare_event("E1", list);
  // E2 and spring bring one group each and E1 brings two, one per term. The position follows the
  // prepare_event calls, not the order of reading: the sinks were read first, yet the wells' E2
  // group leads.
  ASSERT_EQ(list.group_count(), 4u);
  EXPECT_EQ(list.groups[0][0]->name, "W9");
  EXPECT_EQ(list.groups[1][0]->name, "canal");
  EXPECT_EQ(list.groups[2][0]->name, "W1");
  EXPECT_EQ(list.groups[3].size(), 2u);
}

TEST(DriftFile, NoflowRowsOfOneNameFormOneChain) {
  cls_noflow_drift_file file(noflow_section());
  EXPECT_TRUE(file.log.isNull());
  file.read_file();
  EXPECT_FALSE(file.error_flag);
  EXPECT_TRUE(file.log.isNull());  // a segment file writes nothing when it succeeds
  // Each row gives two end points, so five rows make ten: one for term A, three for the wall and
  // one for E2.
  EXPECT_EQ(file.points.size(), 10u);
  drift_list list;
  file.prepare_event("E1", list);
  // Term A first; every element is named "NA"; the wall's three rows are one
  // element with the strength of its last row.
  EXPECT_EQ(describe(list), (std::vector<std::string>{
                                "0 NA 2.000000 [5.000000,5.000000 6.000000,6.000000]",
                                "1 NA 1.500000 [0.000000,0.000000 10.000000,0.000000] "
                                "[10.000000,0.000000 10.000000,10.000000] [10.000000,10.000000 0.000000,10.000000]",
                            }));
  EXPECT_EQ(list.groups[1][0]->drift_type, 3);
  drift_list e2;
  file.prepare_event("E2", e2);  // its row is the last line, which has no line end
  EXPECT_EQ(describe(e2), (std::vector<std::string>{"0 NA 3.000000 [0.000000,0.000000 1.000000,1.000000]"}));
}

TEST(DriftFile, LinesinksKeepTheirNames) {
  cls_linesink_drift_file file(linesink_section());
  file.read_file();
  EXPECT_FALSE(file.error_flag);
  drift_list list;
  file.prepare_event("spring", list);
  // Both elements belong to one term and so share group 0, where canal comes before river by name.
  EXPECT_EQ(describe(list), (std::vector<std::string>{
                                "0 canal 0.300000 [0.000000,9.000000 9.000000,9.000000]",
                                "0 river 0.200000 [0.000000,0.000000 4.000000,0.000000] "
                                "[4.000000,0.000000 4.000000,3.000000]",
                            }));
  EXPECT_EQ(list.groups[0][1]->drift_type, 2);
  // A line sink of strength pi along (-1,0)-(1,0) is -1 at its midpoint; here
  // the canal, of length 9, centred at (4.5, 9): the bracket at Z = 0 is
  // 2 ln 4.5 - 2.
  EXPECT_NEAR(list.groups[0][0]->value_at(4.5, 9.0), 0.3 * 9.0 / (4 * 3.14159265358979323846) * (2 * std::log(4.5) - 2), 1e-12);
}

TEST(DriftFile, MissingAttributesAreRecordedAndNothingIsRead) {
  // A section without TERM. The file is not read, so no column named by the
  // text NOT_SET can be found by accident.
  Json::Value section = well_section(write_file("not_set.csv", "X,Y,Q,EV,NOT_SET,WELLNAME\n1,2,3,E1,T,W\n"));
  section.removeMember("TERM");
  cls_well_drift_file file(section);
  EXPECT_TRUE(file.error_flag);
  EXPECT_EQ(file.term, "NOT_SET");
  // The whole error object is built here, so the comparison also catches an extra member or a
  // second action, for example one added by the later read_file call.
  const Json::Value expected_error = [] {
    Json::Value e;
    e["Message"] =
        "Required attributes are not present. Include: FILE_NAME, XCOORDS, YCOORDS, VAL, EVENT, TERM, and NAME.";
    e["Possible Action(s)"] = actions({"Update input file and try again."});
    return e;
  }();
  EXPECT_EQ(file.log["Error(s)"], expected_error);
  file.read_file();
  EXPECT_TRUE(file.error_flag);
  EXPECT_EQ(file.log["Error(s)"], expected_error);
  EXPECT_FALSE(file.log.isMember("WELL_DRIFT_FILE"));
  drift_list list;
  file.prepare_event("E1", list);
  EXPECT_EQ(list.group_count(), 0u);

  // An empty text is a value.
  Json::Value empty_name = well_section();
  // NAME is present but empty, which differs from a missing key: the section is accepted at
  // construction.
  empty_name["NAME"] = "";
  EXPECT_FALSE(cls_well_drift_file(empty_name).error_flag);
  // A section that is not an object misses everything.
  EXPECT_TRUE(cls_well_drift_file(Json::Value("wells.csv")).error_flag);
}

TEST(DriftFile, KeysGivenAsNumbersNameColumnsInTheLogsNumberForms) {
  // 7 reads as "7", 2.5 as "2.50000000e+000", -1 as "-1".
  Json::Value section = well_section(
      write_file("numbered.csv", "7,2.50000000e+000,Q,EV,-1,WELLNAME\n1,2,3,E1,T,W\n4,5,6,E1,T,V\n"));
  section["XCOORDS"] = 7;
  section["YCOORDS"] = 2.5;
  section["TERM"] = -1;
  cls_well_drift_file file(section);
  EXPECT_FALSE(file.error_flag);
  // The member holds the number already turned into text, and that text has to equal the header
  // field character by character.
  EXPECT_EQ(file.ycoords, "2.50000000e+000");
  file.read_file();
  ASSERT_FALSE(file.error_flag) << file.log.toStyledString();
  drift_list e1;
  file.prepare_event("E1", e1);
  // V is listed first although its row comes second in the file, because elements of a term are
  // ordered by name.
  EXPECT_EQ(describe(e1), (std::vector<std::string>{"0 V 6.000000 @4.000000,5.000000",
                                                    "0 W 3.000000 @1.000000,2.000000"}));
}

TEST(DriftFile, KeysHoldingAnArrayOrAnObjectAreRefused) {
  struct refusal_case {
    bool noflow;
    const char* key;
    Json::Value value;
    const char* message;
  };
  // The message names the offending key, and the cases cover a key of the basic set, the file name
  // and a key that segment files alone require.
  const refusal_case cases[] = {
      {false, "VAL", Json::Value(Json::arrayValue), "VAL cannot be read as a text: Type is not convertible to string."},
      {false, "FILE_NAME", Json::Value(Json::objectValue),
       "FILE_NAME cannot be read as a text: Type is not convertible to string."},
      {true, "YCOORDS_2", Json::Value(Json::arrayValue),
       "YCOORDS_2 cannot be read as a text: Type is not convertible to string."},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.key);
    Json::Value section = c.noflow ? noflow_section() : well_section();
    section[c.key] = c.value;
    std::unique_ptr<cls_uk_drift_file> file;
    if (c.noflow)
      file = std::make_unique<cls_noflow_drift_file>(section);
    else
      file = std::make_unique<cls_well_drift_file>(section);
    EXPECT_TRUE(file->error_flag);
    EXPECT_EQ(file->log["Error(s)"]["Message"].asString(), c.message);
    EXPECT_EQ(file->log["Error(s)"]["Possible Action(s)"], actions({"Update input file and try again."}));
    // Nothing is read from a section that was refused.
    file->read_file();
    EXPECT_TRUE(file->error_flag);
    EXPECT_EQ(file->log["Error(s)"]["Message"].asString(), c.message);
  }
}

TEST(DriftFile, SegmentFilesNeedTheSecondEnd) {
  struct entry {
    bool noflow;
    const char* drop;
    const char* message;
  };
  // One case drops the second y column and the other the second x column, so lacking either one is
  // enough to be refused. The message names both keys in each case.
  const entry cases[] = {
      {true, "YCOORDS_2",
       "NOFLOW drift type required attributes are not present. Include: XCOORDS_2 and YCOORDS_2."},
      {false, "XCOORDS_2",
       "LINESINK drift type required attributes are not present. Include: XCOORDS_2 and YCOORDS_2."},
  };
  for (const entry& c : cases) {
    SCOPED_TRACE(c.drop);
    Json::Value section = c.noflow ? noflow_section() : linesink_section();
    section.removeMember(c.drop);
    std::unique_ptr<cls_uk_drift_file> file;
    if (c.noflow)
      file = std::make_unique<cls_noflow_drift_file>(section);
    else
      file = std::make_unique<cls_linesink_drift_file>(section);
    EXPECT_TRUE(file->error_flag);
    EXPECT_EQ(file->log["Error(s)"]["Message"].asString(), c.message);
    file->read_file();
    EXPECT_TRUE(file->error_flag);
    drift_list list;
    file->prepare_event("E1", list);
    // The loop serves both kinds of file, so both events are requested: E1 occurs in the no-flow
    // data and spring in the line sink data. Neither may yield a group.
    file->prepare_event("spring", list);
    EXPECT_EQ(list.group_count(), 0u);
  }
  // Both sets missing: the later message stays, the actions add up.
  Json::Value bare = noflow_section();
  bare.removeMember("NAME");
  bare.removeMember("XCOORDS_2");
  cls_noflow_drift_file both(bare);
  EXPECT_EQ(both.log["Error(s)"]["Message"].asString(),
            "NOFLOW drift type required attributes are not present. Include: XCOORDS_2 and YCOORDS_2.");
  EXPECT_EQ(both.log["Error(s)"]["Possible Action(s)"],
            actions({"Update input file and try again.", "Update input file and try again."}));
}

TEST(DriftFile, MissingOrEmptyFilesCannotBeOpened) {
  struct entry {
    const char* type;
    std::string file;
    const char* message;
  };
  const std::string empty = write_file("empty.csv", "");
  const std::string absent = data_dir + "no_such_file.csv";
  // An absent file, an empty one and a folder must all give the same message. The texts are
  // compared whole, including the form WEL in the message for wells.
  const entry cases[] = {
      {"WELL", absent, "Unable to open WEL drift input file. It does not exist or is empty."},
      {"WELL", empty, "Unable to open WEL drift input file. It does not exist or is empty."},
      {"NOFLOW", absent, "Unable to open NOFLOW drift input file. It does not exist or is empty."},
      {"LINESINK", empty, "Unable to open LINESINK drift input file. It does not exist or is empty."},
      {"WELL", data_dir, "Unable to open WEL drift input file. It does not exist or is empty."},  // a folder
  };
  for (const entry& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.file);
    std::unique_ptr<cls_uk_drift_file> file;
    const std::string type = c.type;
    // The type text selects the class, and a new table row with another text would leave the
    // pointer null for the call below.
    if (type == "WELL") file = std::make_unique<cls_well_drift_file>(well_section(c.file));
    if (type == "NOFLOW") file = std::make_unique<cls_noflow_drift_file>(noflow_section(c.file));
    if (type == "LINESINK") file = std::make_unique<cls_linesink_drift_file>(linesink_section(c.file));
    file->read_file();
    EXPECT_TRUE(file->error_flag);
    EXPECT_EQ(file->log["Error(s)"]["Message"].asString(), c.message);
    EXPECT_EQ(file->log["Error(s)"]["Possible Action(s)"], actions({"Check file and try again."}));
  }
}

TEST(DriftFile, HeaderMustNameEveryColumn) {
  struct entry {
    const char* label;
    std::string header;
    bool matches;
  };
  // Quote marks are dropped wherever they stand, so the fields "Y""" and E"V match the columns Y
  // and EV. Blanks and letter case are kept and do count: a blank after the comma makes the name
  // different.
  const entry cases[] = {
      {"quoted", "\"X\",\"Y\",\"Q\",\"EV\",\"GROUP\",\"WELLNAME\"", true},
      {"quotes inside names", "X,\"Y\"\"\",Q,E\"V,GROUP,WELLNAME", true},
      {"blank after each comma", "X, Y, Q, EV, GROUP, WELLNAME", false},
      {"other case", "x,Y,Q,EV,GROUP,WELLNAME", false},
      {"a column missing", "X,Y,Q,EV,WELLNAME", false},
      {"blank header line", "", false},
  };
  for (const entry& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case overwrites the same file, which works because it is read before the next case is
    // written.
    cls_well_drift_file file(well_section(write_file("header.csv", c.header + "\n1,2,3,E1,T,W\n")));
    file.read_file();
    EXPECT_EQ(file.error_flag, !c.matches);
    if (c.matches) {
      drift_list list;
      file.prepare_event("E1", list);
      EXPECT_EQ(describe(list), (std::vector<std::string>{"0 W 3.000000 @1.000000,2.000000"}));
    } else {
      EXPECT_EQ(file.log["Error(s)"]["Message"].asString(),
                "Error reading WELL drift file. Columns in file do not correspond to attributes specified in "
                "input file.");
      EXPECT_EQ(file.log["Error(s)"]["Possible Action(s)"], actions({"Check files and try again."}));
      // The note about found attributes must be absent, since it belongs to a read whose columns
      // were matched.
      EXPECT_FALSE(file.log.isMember("WELL_DRIFT_FILE"));
    }
  }
  // Two header fields of one name: the later gives the column.
  cls_well_drift_file twice(well_section(write_file("twice.csv", "X,Y,Q,EV,GROUP,WELLNAME,X\n1,2,3,E1,T,W,9\n")));
  twice.read_file();
  drift_list list;
  twice.prepare_event("E1", list);
  EXPECT_EQ(describe(list), (std::vector<std::string>{"0 W 3.000000 @9.000000,2.000000"}));
  // A segment file's columns message names its type.
  cls_linesink_drift_file sinks(linesink_section(write_file("sinks.csv", "x,y,x2,y2,val,event,term\n")));
  sinks.read_file();
  EXPECT_EQ(sinks.log["Error(s)"]["Message"].asString(),
            "Error reading LINESINK drift file. Columns in file do not correspond to attributes specified in "
            "input file.");
}

TEST(DriftFile, HeaderAloneGivesNoElement) {
  cls_well_drift_file file(well_section(write_file("header_only.csv", "X,Y,Q,EV,GROUP,WELLNAME\n")));
  // A header without rows is a valid file, unlike a file with no content, which is reported as one
  // that cannot be opened.
  file.read_file();
  EXPECT_FALSE(file.error_flag);
  EXPECT_EQ(file.log["WELL_DRIFT_FILE"]["Note(s)"], actions({"Found required attributes in file."}));
  EXPECT_EQ(file.log["WELL_DRIFT_FILE"]["Number of Lines"].asInt(), 0);
  drift_list list;
  file.prepare_event("E1", list);
  EXPECT_EQ(list.group_count(), 0u);
}

TEST(DriftFile, LineEndsBlankLinesAndTheLongestLine) {
  // Carriage returns, a blank line, a trailing comma and a row of exactly 255
  // characters (its padding in an ignored column) are all read.
  const std::string head = "X,Y,Q,EV,GROUP,WELLNAME,PAD\r\n";
  std::string longest = "5,6,7,E1,T,LONG,";
  // The fixed part is 16 characters long, so 239 letters of padding bring the row to the limit of
  // 255.
  longest += std::string(255 - longest.size(), 'p');
  ASSERT_EQ(longest.size(), 255u);
  // The longest row is followed by a carriage return and still has to be accepted, so the line end
  // does not count towards the 255 characters. The trailing comma after A leaves the ignored PAD
  // column empty.
  cls_well_drift_file file(well_section(write_file("ends.csv", head + "1,2,3,E1,T,A,\r\n\r\n" + longest + "\r\n")));
  file.read_file();
  EXPECT_FALSE(file.error_flag) << file.log.toStyledString();
  // The blank line is skipped and not counted, leaving the rows of A and LONG.
  EXPECT_EQ(file.log["WELL_DRIFT_FILE"]["Number of Lines"].asInt(), 2);
  drift_list list;
  file.prepare_event("E1", list);
  EXPECT_EQ(describe(list), (std::vector<std::string>{"0 A 3.000000 @1.000000,2.000000",
                                                      "0 LONG 7.000000 @5.000000,6.000000"}));
  // Numbers may carry blanks around them.
  cls_well_drift_file blanks(well_section(write_file("blanks.csv", "X,Y,Q,EV,GROUP,WELLNAME\n 1.5 ,\t2e1,-3 ,E1,T,W\n")));
  blanks.read_file();
  EXPECT_FALSE(blanks.error_flag);
  drift_list spaced;
  blanks.prepare_event("E1", spaced);
  // The padded fields give 1.5, 2e1 = 20 and -3, so a leading tab and trailing blanks do not make
  // a number invalid.
  EXPECT_EQ(describe(spaced), (std::vector<std::string>{"0 W -3.000000 @1.500000,20.000000"}));
}

TEST(DriftFile, BadRowsEndTheReadWithAnError) {
  const std::string head = "X,Y,Q,EV,GROUP,WELLNAME\n";
  const std::string good = "1,2,3,E1,T,A\n";
  struct entry {
    const char* label;
    std::string text;
    std::string message_part;
  };
  const entry cases[] = {
      {"text for a number", head + good + "1,two,3,E1,T,B\n", "Line 3: the YCOORDS field \"two\" is not a number."},
      {"number with a tail", head + good + "1,2,3kg,E1,T,B\n", "Line 3: the VAL field \"3kg\" is not a number."},
      {"empty number", head + good + ",2,3,E1,T,B\n", "Line 3: the XCOORDS field \"\" is not a number."},
      {"not a number", head + good + "1,2,nan,E1,T,B\n", "the VAL field \"nan\" is not a number."},
      {"beyond a double", head + good + "1e999,2,3,E1,T,B\n", "the XCOORDS field \"1e999\" is not a number."},
      {"short row", head + good + "1,2,3,E1\n", "Line 3 has 4 field(s); the columns of the header need 6."},
      {"line of 256", head + good + "1,2,3,E1,T," + std::string(245, 'n') + "\n" + good,
       "Line 3 is longer than 255 characters."},
      {"header of 256", "X,Y,Q,EV,GROUP,WELLNAME," + std::string(232, 'h') + "\n" + good,
       "Line 1 is longer than 255 characters."},
  };
  for (const entry& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = write_file("bad.csv", c.text);
    cls_well_drift_file file(well_section(path));
    file.read_file();
    EXPECT_TRUE(file.error_flag);
    const std::string message = file.log["Error(s)"]["Message"].asString();
    // Searching backwards from position 0 can match at the very start alone, so this tests that
    // the message begins with the type and the path. The part specific to the case may then stand
    // anywhere after it.
    EXPECT_EQ(message.rfind("Error reading WELL drift file " + path + ". ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    EXPECT_EQ(file.log["Error(s)"]["Possible Action(s)"], actions({"Check files and try again."}));
    // The rows before the bad one are not used either.
    drift_list list;
    file.prepare_event("E1", list);
    EXPECT_EQ(list.group_count(), 0u);
    EXPECT_TRUE(file.points.empty());
  }
  // The same in a segment file, and reading again after mending the file.
  const std::string path = write_file("bad_sinks.csv", "x,y,x2,y2,val,event,term,name\n0,0,1,oops,1,s,t,n\n");
  cls_linesink_drift_file sinks(linesink_section(path));
  sinks.read_file();
  EXPECT_TRUE(sinks.error_flag);
  EXPECT_EQ(sinks.log["Error(s)"]["Message"].asString(),
            "Error reading LINESINK drift file " + path + ". Line 2: the YCOORDS_2 field \"oops\" is not a number.");
  // The file is rewritten at the same path, so the object built earlier finds the corrected row
  // when it reads again.
  write_file("bad_sinks.csv", "x,y,x2,y2,val,event,term,name\n0,0,1,1,1,s,t,n\n");
  // An error found while reading is cleared by a later successful read. That differs from an error
  // in the section itself, which stays set after read_file.
  sinks.read_file();
  EXPECT_FALSE(sinks.error_flag);
  drift_list list;
  sinks.prepare_event("s", list);
  EXPECT_EQ(list.group_count(), 1u);
}

}  // namespace
