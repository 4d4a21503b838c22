#pragma once

// Stops whose reason is a report of one or more records in one of a
// package's list-file layouts, e.g.
//
//   STOP_WITH_REPORT(iout, "(/,1X,'LAKE ',I0,' HAS NO CELL.',/,1X,'SIMULATION ABORTED.')", {lake});
//
// Every record goes to the list file (unit `list`, when it is open) and each
// record that is not blank to the console, so that a user who reads only the
// console still sees why the run stopped; then the stop goes on as
// STOP_WITH_MESSAGE does (the line read last, the standard-error notice, a
// flush of every unit). The exception's message is the report's non-blank
// records, trimmed and joined by single blanks.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/utilities/format.h"

namespace sim {

[[noreturn]] void STOP_WITH_REPORT(int list, std::span<const std::string> records);
[[noreturn]] void STOP_WITH_REPORT(int list, std::initializer_list<std::string> records);
[[noreturn]] void STOP_WITH_REPORT(int list, std::string_view layout,
                                   std::initializer_list<format_item> items);
// The records are in the list file already (the caller wrote them there):
// each record that is not blank goes to the console only.
[[noreturn]] void STOP_AFTER_LISTED_REPORT(std::span<const std::string> records);

// A report put together from several writes in a package's layouts, e.g.
//
//   report_records report;
//   report.add(" ");
//   report.add("(1X,'THE NUMBER OF ACTIVE LIST ENTRIES (',I6,')')", {count});
//   report.add_list({" Parameter type must be:", type});
//   report.stop(iout);
//
// Nothing is written until the stop, which writes it as STOP_WITH_REPORT.
class report_records {
 public:
  // One record as it stands.
  report_records& add(std::string_view record);
  // The records of one formatted write.
  report_records& add(std::string_view layout, std::initializer_list<format_item> items);
  // One list-directed record.
  report_records& add_list(std::initializer_list<format_item> items);
  bool empty() const { return records_.empty(); }
  const std::vector<std::string>& records() const { return records_; }
  [[noreturn]] void stop(int list) const;

 private:
  std::vector<std::string> records_;
};

}  // namespace sim
