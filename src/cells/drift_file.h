#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cells/drift.h"
#include "cells/point.h"
#include "shell/log_section.h"

// A drift input file of a VAVA model: a comma-separated table of wells,
// no-flow boundaries or line sinks, one row per well or per segment, with the
// columns named in the model's drift section. Line 1 is the header; every
// double quote is removed from every field; a line holds at most 255
// characters. All elements of one file, one event and one TERM value form one
// drift group, one external drift function of the kriging.
//
// Constructed while the model reads its input, read once by read_file, then
// asked at every time step for the groups of the step's event. A failure is
// recorded in `log` (Error(s): Message and Possible Action(s)) with
// error_flag set, and a file whose reading failed contributes no element to
// any event. Everything runs on the main thread; afterwards the workers only
// read the elements, whose points and segments the file owns.
class cls_uk_drift_file {
 public:
  // Reads FILE_NAME, XCOORDS, YCOORDS, VAL, EVENT, TERM and NAME as texts; a
  // missing one is an error, and such a file is never read.
  explicit cls_uk_drift_file(const Json::Value& section);
  virtual ~cls_uk_drift_file();
  cls_uk_drift_file(const cls_uk_drift_file&) = delete;
  cls_uk_drift_file& operator=(const cls_uk_drift_file&) = delete;

  // Reads the file into the maps; nothing in this base.
  virtual void read_file();
  // Appends the groups of the event to the list: terms in ascending order,
  // and in each group the elements in ascending name order. Nothing in this
  // base, nor for an event that no row names.
  virtual void prepare_event(std::string event_name, drift_list& drifts);

  // The values of the section's keys ("NOT_SET" when missing).
  std::string file_name;
  std::string xcoords;
  std::string ycoords;
  std::string val;
  std::string event;
  std::string term;
  std::string name;

  // Every point made from the file, in reading order; the elements refer to
  // them, so they stay where they are for the file's life.
  std::deque<point> points;
  log_section log;
  bool error_flag = false;
  // Event, then term, then name: the element's strength.
  std::map<std::string, std::map<std::string, std::map<std::string, double>>> values;
  // Event, then term: the names of the group's elements.
  std::map<std::string, std::map<std::string, std::set<std::string>>> names;
  // Event: its terms.
  std::map<std::string, std::set<std::string>> terms;

  // The longest line the reader takes, in characters (a carriage return
  // before the line feed not counted).
  static constexpr std::size_t line_limit = 255;

 protected:
  // One column to find in the header: the key and its header name.
  struct column_key {
    const char* key;
    const std::string* header;
  };
  // The rows of the file: the fields of each, its line number in the file,
  // and the column of each key (in the order the keys were given).
  struct table {
    std::vector<std::vector<std::string>> rows;
    std::vector<long> line_numbers;
    std::vector<std::size_t> columns;
  };

  // Records a failure: the message replaces an earlier one, the action is
  // appended to the earlier ones; sets error_flag.
  void record_error(const std::string& message, const std::string& action);
  // Opens the file and reads its header and rows, recording the failures
  // named by the drift type ("WEL" in the open message of a WELL file). The
  // header is matched against the keys in order, each header field going to
  // the first key whose header name it equals, a later field with the same
  // name replacing an earlier one. With notes, the WELL_DRIFT_FILE notes are
  // written. False on a failure.
  bool read_table(const std::string& open_word, const std::string& type_word,
                  const std::vector<column_key>& keys, bool notes, table& out);
  // The number in the row's field of key k; a field that is not a number
  // records the failure and gives false.
  bool number_field(const table& t, std::size_t row, std::size_t k, const std::vector<column_key>& keys,
                    const std::string& type_word, double& value);
  // Forgets everything read: a failed file contributes nothing.
  virtual void clear_contents();
  // Starts a read afresh; false (with the error flag set) when the file's
  // keys were missing, so it must not be read.
  bool begin_read();
  // Whether the constructor found every key; a file without them is not read.
  bool attributes_present = true;

  // Appends, for each term of the event in order, a group with one element
  // per name, made by make(term, name, strength).
  template <class Make>
  void add_event_groups(const std::string& event_name, drift_list& drifts, Make make) const {
    const auto event_terms = terms.find(event_name);
    if (event_terms == terms.end()) return;
    const auto& event_names = names.at(event_name);
    const auto& event_values = values.at(event_name);
    for (const std::string& t : event_terms->second) {
      drift_group& group = drifts.add_group();
      const auto group_names = event_names.find(t);
      if (group_names == event_names.end()) continue;
      const auto& group_values = event_values.at(t);
      for (const std::string& n : group_names->second) group.push_back(make(t, n, group_values.at(n)));
    }
  }
  // Books an element's strength, term and name.
  void add_element(const std::string& event_name, const std::string& term_name,
                   const std::string& element_name, double strength);
};

// WELL drift files: one well per row at (XCOORDS, YCOORDS).
class cls_well_drift_file : public cls_uk_drift_file {
 public:
  explicit cls_well_drift_file(const Json::Value& section);
  void read_file() override;
  void prepare_event(std::string event_name, drift_list& drifts) override;

  // Event, then term, then name: the well's position (the latest row's).
  std::map<std::string, std::map<std::string, std::map<std::string, const point*>>> well_points;

 protected:
  void clear_contents() override;
};

// The files of segments, NOFLOW and LINESINK: one segment per row from
// (XCOORDS, YCOORDS) to (XCOORDS_2, YCOORDS_2); the rows of one event, term
// and name form one element, its segments in row order, its strength that of
// its last row.
class cls_segment_drift_file : public cls_uk_drift_file {
 public:
  // type_word: "NOFLOW" or "LINESINK"; also reads XCOORDS_2 and YCOORDS_2.
  cls_segment_drift_file(const Json::Value& section, std::string type_word);
  void read_file() override;

  std::string xcoords_2;
  std::string ycoords_2;
  // Event, then term, then name: the element's segments.
  std::map<std::string, std::map<std::string, std::map<std::string, std::vector<segment*>>>> segments;

 protected:
  void clear_contents() override;
  std::string type_word;
  std::deque<segment> owned_segments;
};

// NOFLOW drift files: every element is named "NA".
class cls_noflow_drift_file : public cls_segment_drift_file {
 public:
  explicit cls_noflow_drift_file(const Json::Value& section);
  void prepare_event(std::string event_name, drift_list& drifts) override;
};

// LINESINK drift files: the elements keep their names.
class cls_linesink_drift_file : public cls_segment_drift_file {
 public:
  explicit cls_linesink_drift_file(const Json::Value& section);
  void prepare_event(std::string event_name, drift_list& drifts) override;
};
