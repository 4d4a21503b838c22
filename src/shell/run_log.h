#pragma once

#include <string>
#include <vector>

#include "shell/log_section.h"

// What the run keeps for its log "KVTXI.log": a JSON array of six one-member
// objects, Program Information, Timing, Flow Model, Simulation(s), Warning(s)
// and Error(s).
struct run_log_parts {
  Json::Value program_information;
  Json::Value timing;
  const log_section* flow_model = nullptr;        // null: the run has no flow model ("N/A")
  std::vector<const log_section*> simulations;    // in creation order
  Json::Value warnings;                            // array of texts, null while empty
  Json::Value errors;                              // array of Message/Possible Action(s), null while empty
};

// The six elements; the fourth is null when the run created no simulation.
Json::Value compose_run_log(const run_log_parts& parts);

// Creates (or empties) the file. On failure returns false with the reason.
bool create_empty_file(const std::string& path, std::string& problem);

// Whether what lies at `path` may be emptied as the log of an earlier run:
// nothing, something other than a regular file (opening it decides), an
// empty file, or a file that begins as a run log does. Any other file may be
// an input of this very run (a model file named like the log) and is left as
// it is until the run knows what it read.
bool may_empty_as_earlier_log(const std::string& path);

// The texts of the Message of a section's "Error(s)", which is one text or
// an array of texts; none when the section holds no error.
std::vector<std::string> error_messages(const log_section& section);

// Writes the log in its text form, replacing the file's content. Returns
// false with the reason when the file cannot be opened or written whole.
bool write_run_log(const std::string& path, const Json::Value& run_log, std::string& problem);
