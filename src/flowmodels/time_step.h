#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where one array or list of a time step lies in a head-save or budget file.
// The file readers fill it while indexing; afterwards it is only read, by
// the master timing and by the loader threads.
struct binary_record_item {
  // Storage method: IMETH 0 to 6 for a budget item, 1 for a head array.
  std::int32_t kind = 1;
  // Number of values (or list entries) of each stored piece; a head item
  // has one piece per layer, a budget item exactly one.
  std::vector<std::int64_t> counts;
  // The record's ITEM label without leading and trailing blanks.
  std::string text;
  // Byte offset in the file where each piece's data start.
  std::vector<std::int64_t> positions;
  // The file's stream, owned by the reader that indexed it. Every reader of
  // the stream seeks before it reads, under the model's read mutex.
  std::istream* stream = nullptr;
  // A descriptor of the same file for positioned reads (pread), which need
  // no lock: the loader threads then read their parts side by side. -1
  // where the reader has none; the stream serves then.
  int descriptor = -1;
  // The file's name as the reader was given it, for error messages; owned by
  // the reader.
  const std::string* file_name = nullptr;
};

// One time step: its numbers and times, and the items that the loader
// threads read for it. The same record serves the file indexes (one per
// distinct step of a file) and the flow model (one per model step).
struct time_step_record {
  // DELT 0, no items; the start time is left for the caller to set.
  time_step_record(std::int32_t sper, std::int32_t tstp, double totim)
      : TSTP(tstp), SPER(sper), TOTIM(totim) {}

  std::int32_t TSTP = 0;
  std::int32_t SPER = 0;
  // Time at the end of the step.
  double TOTIM = 0.0;
  double start_time = 0.0;
  // Length of the step. In a head-file index record it holds the record's
  // PERTIM, in a budget-file index record the record's DELT.
  double DELT = 0.0;
  // Whether TOTIM is the time the file gave the step: not so in a budget
  // file's full-form records, which carry no times (TOTIM 0).
  bool timed = true;
  // In the order the loader threads take them. Items are shared, not
  // copied, between a file's index, the master steps and the tracking
  // sequences: after indexing nobody changes them.
  std::vector<std::shared_ptr<binary_record_item>> items;
  // "NOT_SET" unless a VAVA event name is set.
  std::string name = "NOT_SET";
  // The VAVA event's grid file; empty otherwise.
  std::string file_name;
  // Head items of this step by text (budget items are not entered).
  std::map<std::string, binary_record_item*> items_by_text;
  // A master step before the head-save file's first head array: the file
  // (named here, owned by its reader) gives it no heads, and loading it is
  // refused. Null for every other step.
  const std::string* heads_missing_from = nullptr;
};

// Whether a record text names a head array.
inline bool is_head_text(std::string_view text) { return text == "HEAD" || text == "HEADU" || text == "HEADS"; }

// Whether a record text names the flows between cells: across the faces of
// a layered grid, or in the order of the connection list.
inline bool is_face_flow_text(std::string_view text) {
  return text == "FLOW RIGHT FACE" || text == "FLOW FRONT FACE" || text == "FLOW LOWER FACE" ||
         text == "FLOW JA FACE" || text == "FLOW-JA-FACE";
}
