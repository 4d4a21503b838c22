/*
 * Assembles the run's log as a JSON array, decides whether a file already at its path may be
 * emptied, and writes the text. Emptying and writing share one open, fill and close routine, which
 * hands failures back as false with a reason text. The test for an earlier log compares literal
 * bytes, so it depends both on the order in which compose_run_log appends its elements and on the
 * tab layout of the writer.
 */
#include "shell/run_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "shell/json_writer.h"

namespace {

Json::Value single_member(const char* name, const Json::Value& value) {
  Json::Value element(Json::objectValue);
  element[name] = value;
  return element;
}

// A stream can fail without any system call setting errno; strerror(0) would then describe a
// success, so a general text stands in.
std::string system_reason() {
  return errno != 0 ? std::string(std::strerror(errno)) : std::string("input/output error");
}

}  // namespace

Json::Value compose_run_log(const run_log_parts& parts) {
  // Starts as null and becomes an object at the first append, so an empty list of simulations
  // leaves a null element in its place. A null section still takes up a position in the array,
  // which keeps the creation order intact.
  Json::Value simulations;
  for (const log_section* section : parts.simulations) {
    simulations["Simulation(s)"].append(section != nullptr ? *section : Json::Value());
  }
  Json::Value run_log(Json::arrayValue);
  run_log.append(single_member("Program Information", parts.program_information));
  run_log.append(single_member("Timing", parts.timing));
  run_log.append(single_member("Flow Model", parts.flow_model != nullptr ? *parts.flow_model : Json::Value("N/A")));
  run_log.append(simulations);
  run_log.append(single_member("Warning(s)", parts.warnings));
  run_log.append(single_member("Error(s)", parts.errors));
  return run_log;
}

namespace {

// Opens the file with truncation, lets `write` fill it and closes it; false
// with the reason when it cannot be opened or not be written whole.
template <typename Writer>
bool replace_file_content(const std::string& path, Writer write, std::string& problem) {
  // Library calls leave errno as it is when they succeed, so an older error would otherwise be
  // reported as the reason for this one.
  errno = 0;
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file.is_open()) {
    problem = system_reason();
    return false;
  }
  write(file);
  // Closing flushes what is still buffered, so a full disk may show only here; testing before the
  // close would miss it.
  file.close();
  if (file.fail()) {
    problem = system_reason();
    return false;
  }
  return true;
}

}  // namespace

bool create_empty_file(const std::string& path, std::string& problem) {
  return replace_file_content(path, [](std::ostream&) {}, problem);
}

bool may_empty_as_earlier_log(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) return true;
  // The first bytes every run log has (the writer's layout of its first
  // element); a log cut short keeps them as far as it goes.
  static const std::string beginning = "[\n\t{\n\t\t\"Program Information\"";
  std::ifstream file(path, std::ios::binary);
  std::string head(beginning.size(), '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the beginning yields fewer bytes, and only those are compared: a log cut
  // to "[\n\t{\n" matches with 5 characters. Nothing read from a file that is not empty means it
  // could not be read, and the answer is false.
  head.resize(static_cast<std::size_t>(file.gcount()));
  return !head.empty() && beginning.compare(0, head.size(), head) == 0;
}

std::vector<std::string> error_messages(const log_section& section) {
  std::vector<std::string> messages;
  if (!section.isObject() || !section.isMember("Error(s)")) return messages;
  // Through const access a missing "Message" reads as null, which is neither text nor array, so
  // the list stays empty.
  const Json::Value& message = section["Error(s)"]["Message"];
  if (message.isString()) messages.push_back(message.asString());
  if (message.isArray())
    for (const Json::Value& text : message)
      if (text.isString()) messages.push_back(text.asString());
  return messages;
}

bool write_run_log(const std::string& path, const Json::Value& run_log, std::string& problem) {
  return replace_file_content(
      path, [&run_log](std::ostream& out) { log_json_writer("\t").write(out, run_log); }, problem);
}
