#include "shell/program.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "flowmodels/flowmodel.h"
#include "flowmodels/flowmodel_factory.h"
#include "shell/console.h"
#include "shell/json_writer.h"
#include "shell/run_files.h"
#include "shell/run_log.h"
#include "shell/switches.h"
#include "simulator/utilities/stop.h"
#include "tracking/simulation_runs.h"

namespace kvtxi {

namespace {

// The run's own failures, raised and handled inside run_tracker only.
enum failure_code {
  input_not_opened = 1,
  input_not_json = 2,
  flow_model_kind_unknown = 3,
  flow_model_type_missing = 4,
  flow_model_input_failed = 5,
  master_timing_failed = 6,
  simulations_missing = 9,
  simulations_not_array = 10,
};

struct run_failure {
  explicit run_failure(failure_code failed, std::string why = {}) : code(failed), reason(std::move(why)) {}
  failure_code code;
  // What exactly went wrong, where the numbered text alone cannot say: the
  // input file's full name and why it cannot be opened, or the JSON
  // parser's line and column. Empty for the other codes.
  std::string reason;
};

Json::Value error_entry(const std::string& message, const std::string& action) {
  Json::Value entry(Json::objectValue);
  entry["Message"] = message;
  entry["Possible Action(s)"] = action;
  return entry;
}

// Records a failure code in the run's errors or warnings. A reason goes
// beside the numbered texts, which stay as they are.
void record_failure(failure_code code, const std::string& input_file_name, Json::Value& run_errors,
                    Json::Value& run_warnings, const std::string& reason = {}) {
  switch (code) {
    case input_not_opened:
      run_errors.append(error_entry("Unable to open kor-VANTEXI input file (" + input_file_name + ")",
                                    "File likely does not exist. Check name and try again."));
      break;
    case input_not_json:
      run_errors.append(error_entry(
          "There is a problem with the JSON formatting of the input file (" + input_file_name + ")",
          "Typically this is due to unbalanced parentheses i.e. [}, or a comma in the wrong spot (or missing). "
          "Check file and try again."));
      break;
    case flow_model_kind_unknown:
      run_errors.append(error_entry("Unsupported FLOW_MODEL_TYPE specified in kor-VANTEXI input file.",
                                    "See manual for supported types and try again."));
      break;
    case flow_model_type_missing:
      run_errors.append(error_entry("FLOW_MODEL_TYPE section not specified in kor-VANTEXI input file.",
                                    "Check file and try again."));
      break;
    case flow_model_input_failed:
      run_errors.append(error_entry("There was a problem with the FLOW MODEL input file(s).",
                                    "See KVTXI.log for more details."));
      break;
    case master_timing_failed:
      run_errors.append(error_entry(
          "Error setting master timesteps from flow model.",
          "Check for errors in the FLOW MODEL section of this file. If none, check FLOW MODEL files and try again."));
      break;
    case simulations_missing:
      run_warnings.append("SIMULATIONS section not specified in kor-VANTEXI input file.");
      run_warnings.append(
          "There is nothing to do. If you were expecting something, check spelling or see manual and try again.");
      break;
    case simulations_not_array:
      run_errors.append(error_entry("The SIMULATIONS section of the input file must be a VECTOR.",
                                    "See manual for details, update file and try again."));
      break;
  }
  if (!reason.empty() && code != simulations_missing) run_errors[run_errors.size() - 1]["Reason"] = reason;
}

// Wall clock in 100-nanosecond units since 1970-01-01 UTC.
std::int64_t wall_clock() {
  using ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string lower_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

const char* json_type_name(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: return "null";
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: return "a number";
    case Json::stringValue: return "a text";
    case Json::booleanValue: return "a boolean";
    case Json::arrayValue: return "an array";
    case Json::objectValue: return "an object";
  }
  return "a value";
}

// A part of the input that must be an object (or absent) and is not is a
// type error of the input: it ends the run through the exception handler.
void require_object(const Json::Value& value, const std::string& what) {
  if (!value.isObject() && !value.isNull()) {
    Json::throwLogicError(what + " must be an object, not " + json_type_name(value) + ".");
  }
}

// The input file's name as a reader of the log or the console can find it:
// a relative name with the folder it was looked for in.
std::string located_name(const std::string& name) {
  std::error_code ignored;
  const std::filesystem::path path(name);
  if (path.is_absolute()) return name;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return ignored ? name : name + " (" + absolute.string() + ")";
}

// The input file's text. When the file cannot be opened (or is a folder) the
// result is false and `reason` says why, naming the file.
bool read_input_file(const std::string& name, std::string& text, bool& complete, std::string& reason) {
  if (name.empty()) {
    reason = "No input file name was given.";
    return false;
  }
  std::error_code ignored;
  if (std::filesystem::is_directory(name, ignored)) {
    reason = "The input file " + located_name(name) + " is a folder, not a file.";
    return false;
  }
  std::ifstream file(name);
  if (!file.is_open()) {
    reason = std::filesystem::exists(name, ignored)
                 ? "The input file " + located_name(name) + " exists but cannot be read."
                 : "The input file " + located_name(name) + " does not exist.";
    return false;
  }
  if (std::filesystem::is_regular_file(name, ignored)) {
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    complete = !file.bad();
    if (!complete) reason = "The input file " + located_name(name) + " could not be read to its end.";
    return true;
  }
  // A pipe or a device has no size to trust: read it up to a length no input
  // file comes near, so that one that never ends (/dev/zero) is refused
  // instead of filling the memory.
  constexpr std::size_t longest_piped_input = std::size_t{64} << 20;
  text.clear();
  std::vector<char> block(std::size_t{1} << 16);
  while (text.size() <= longest_piped_input && file.read(block.data(), static_cast<std::streamsize>(block.size())))
    text.append(block.data(), block.size());
  if (text.size() <= longest_piped_input) text.append(block.data(), static_cast<std::size_t>(file.gcount()));
  complete = !file.bad() && text.size() <= longest_piped_input;
  if (file.bad()) {
    reason = "The input file " + located_name(name) + " could not be read to its end.";
  } else if (!complete) {
    reason = "The input file " + located_name(name) + " is not a regular file and runs on for more than " +
             std::to_string(longest_piped_input >> 20) + " MiB; no input file is that long.";
    text.clear();
  }
  return true;
}

// The JSON parser's report ("* Line 3, Column 7" on one line, the fault on
// the next, indented) on one line, "Line 3, Column 7: fault", so that the
// console's justified printer and the log keep it whole.
std::string one_line_parse_errors(const std::string& errors) {
  std::string result;
  std::istringstream lines(errors);
  bool after_place = false;
  for (std::string line; std::getline(lines, line);) {
    line = trim(line);
    if (line.empty()) continue;
    if (line.rfind("* ", 0) == 0) {
      if (!result.empty()) result += "; ";
      result += trim(line.substr(2));
      after_place = true;
    } else {
      result += after_place ? ": " : " ";
      result += line;
      after_place = false;
    }
  }
  return result;
}

// The first member name of the document (depth first) that holds a zero
// byte or bytes that are not UTF-8, with the fault, as a reason; "" when
// every name is text. Such a name matches no key, so the value it carries
// would be dropped as if it were not given.
std::string member_name_fault(const Json::Value& value) {
  if (value.isArray()) {
    for (const Json::Value& element : value)
      if (std::string fault = member_name_fault(element); !fault.empty()) return fault;
  } else if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string name = it.name();
      if (const std::string fault = input_text_fault(name); !fault.empty())
        return "the member name " + quote_json_text(name.data(), name.size()) + " " + fault + ".";
      if (std::string fault = member_name_fault(*it); !fault.empty()) return fault;
    }
  }
  return std::string();
}

// Parses the input text; on failure `reason` holds the parser's line and
// column of the fault, or the member name that is no text.
bool parse_input(const std::string& text, Json::Value& document, std::string& reason) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  // Anything after the document is a fault of the file, not something to drop.
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (reader->parse(text.data(), text.data() + text.size(), &document, &errors)) {
    reason = member_name_fault(document);
    return reason.empty();
  }
  reason = one_line_parse_errors(errors);
  if (reason.empty()) reason = "The JSON parser gave no position for the fault.";
  return false;
}

// The run-level entry of a failed simulation names its kind, its NAME and
// its place in SIMULATIONS, so that two failures of one kind (even two
// without a NAME) leave entries that tell them apart.
std::string failed_simulation_text(const std::string& type_name, const Json::Value& section,
                                   const simulation_record* record, Json::ArrayIndex element) {
  std::string name;
  std::string refusal;
  if (record != nullptr && record->name != "NOTSET") {
    name = record->name;
  } else if (!input_member_text(section, "NAME", "", name, refusal)) {
    name.clear();
  }
  const std::string named = name.empty() || name == "NOTSET" ? "without a NAME" : "named " + name;
  return "The simulation " + type_name + " " + named + " (element " + std::to_string(element) +
         " of SIMULATIONS) reported an error.";
}

void print_banner(std::ostream& out, const std::vector<std::string>& credit_lines, const std::string& started) {
  out << "\n\n";
  print_logo(out);
  out << '\n';
  print_centred_white(out, program_subtitle);
  print_centred_white(out, std::string("Version ") + program_version + ", " + program_date);
  out << "\n\n";
  for (const std::string& line : credit_lines) print_centred_white(out, line);
  out << "\n\n";
  print_centred_yellow(out, "Started: " + started);
  out << "\n\n\n";
  print_justified_white(out, "KVTXI (JSON format) input file --->");
  out << '\n';
}

}  // namespace

run_environment::run_environment()
    : in(&std::cin), out(&std::cout), err(&std::cerr), make_flow_model(create_flow_model),
      run_simulation(run_simulation_of_kind) {}

std::unique_ptr<simulation_record> run_simulation_of_kind(simulation_kind kind, const Json::Value& section,
                                                          cls_flowmodel* flow_model) {
  switch (kind) {
    case simulation_kind::pathline: return run_pathline_simulation(section, flow_model);
    case simulation_kind::endpoint: return run_endpoint_simulation(section, flow_model);
    case simulation_kind::velocity: return run_velocity_simulation(section, flow_model);
  }
  return nullptr;
}

bool argument_holds(const std::string& argument, std::string_view word) {
  return lower_case(argument).find(word) != std::string::npos;
}

std::string calendar_text(std::int64_t ticks) {
  static const char* const day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::int64_t seconds = ticks / 10000000;
  if (ticks < 0 && ticks % 10000000 != 0) --seconds;
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "unknown time\n";
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", day_names[local.tm_wday % 7],
                month_names[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
  return text;
}

std::string elapsed_lines(double seconds) {
  char text[160];
  std::snprintf(text, sizeof text, "%-40s: %10.3f\n%-40s: %10.1f\n", " Elapsed time (seconds)", seconds,
                " Elapsed time (minutes)", seconds / 60.0);
  return text;
}

int run_tracker(const std::vector<std::string>& arguments, const run_environment& environment) {
  std::ostream& out = *environment.out;
  std::ostream& err = *environment.err;
  bool log_failed = false;
  // The printers write to the run's own stream while it runs; the handle goes
  // back to what it was afterwards, so it never refers to a stream that a
  // caller has since destroyed.
  struct console_handle_restorer {
    console_handle_t saved = console_handle;
    ~console_handle_restorer() { console_handle = saved; }
  } restore_console_handle;
  try {
    colour_enabled = false;
    verbose_log = false;
    console_handle = console_handle_t{&out};

    // 1. Set up.
    Json::Value document;
    Json::Value program_information;
    Json::Value timing;
    Json::Value run_errors;
    Json::Value run_warnings;
    std::unique_ptr<cls_flowmodel> flow_model;
    std::vector<std::unique_ptr<simulation_record>> run_simulations;
    std::vector<std::string> credit_lines;
    std::string input_file_name;
    bool run_failed = false;
    bool clock_started = false;
    std::int64_t t0 = 0;

    try {
      // 2. The log is emptied first, so a log of an earlier run never
      // passes for this run's; but never when it is the input file or a
      // file that is not a run log (a model file named like the log):
      // those are checked again before the log is written.
      run_inputs().clear();
      if (!arguments.empty()) run_inputs().add(arguments[0]);
      std::string problem;
      if (run_inputs().input_at(environment.log_path).empty() && may_empty_as_earlier_log(environment.log_path) &&
          !create_empty_file(environment.log_path, problem)) {
        err << "kor-VANTEXI: unable to create the run log \"" << environment.log_path << "\": " << problem << '\n';
        log_failed = true;
      }

      // 3 to 5. Credits, switches and the input file name.
      credit_lines = {program_credit_line};
      for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (argument_holds(arguments[i], "colorcode")) colour_enabled = true;
      }
      if (!arguments.empty()) {
        input_file_name = arguments[0];
        for (std::size_t i = 1; i < arguments.size(); ++i) {
          if (argument_holds(arguments[i], "verbose")) verbose_log = true;
        }
      } else {
        print_plain_magenta(out, "\n Enter name of kor-VANTEXI input file: ");
        out.flush();
        if (!(*environment.in >> input_file_name)) input_file_name.clear();
        run_inputs().add(input_file_name);
      }

      // 6 and 7. Program information and start time.
      program_information["Title"] = program_title;
      program_information["Version"]["Number"] = program_version;
      program_information["Version"]["Date"] = program_date;
      program_information["Developer"] = program_developer;
      t0 = wall_clock();
      clock_started = true;
      timing["Started"] = calendar_text(t0);

      // 8. Banner.
      print_banner(out, credit_lines, timing["Started"].asString());

      // 9 to 11. The input document.
      std::string input_text;
      bool read_whole = false;
      std::string reason;
      if (!read_input_file(input_file_name, input_text, read_whole, reason))
        throw run_failure{input_not_opened, reason};
      if (!read_whole) throw run_failure{input_not_json, reason};
      if (!parse_input(input_text, document, reason)) {
        throw run_failure{input_not_json, "The input file " + located_name(input_file_name) + ": " + reason};
      }
      print_justified_green(out, "The format of the supplied KVTXI input file is OK.");
      out << "\n\n\n";
      print_justified_white(out, "Flow Model --->");

      // 12. The flow model named by the first known member of FLOW_MODEL_TYPE.
      // Lookups go through a const view, which never adds members.
      const Json::Value& input = document;
      require_object(input, "The kor-VANTEXI input file");
      const Json::Value& flow_model_type = input["FLOW_MODEL_TYPE"];
      if (flow_model_type.isNull()) throw run_failure{flow_model_type_missing};
      require_object(flow_model_type, "The FLOW_MODEL_TYPE section of the input file");
      const char* kind = nullptr;
      for (const char* candidate : {"QUARLEN", "NARG_VEVA", "VAVA"}) {
        if (flow_model_type.isMember(candidate)) {
          kind = candidate;
          break;
        }
      }
      if (kind == nullptr) throw run_failure{flow_model_kind_unknown};
      flow_model = environment.make_flow_model(kind, flow_model_type[kind]);
      if (!flow_model) throw run_failure{flow_model_kind_unknown};

      // 13. Model files and master timing.
      if (flow_model->error_flag) throw run_failure{flow_model_input_failed};
      out << '\n';
      flow_model->read_model();
      if (flow_model->error_flag) throw run_failure{flow_model_input_failed};
      flow_model->set_master_timing();
      if (flow_model->error_flag) throw run_failure{master_timing_failed};

      // 14 to 16. The simulations, one after the other.
      out << '\n';
      print_justified_green(out, "Successfully read/pre-processed FLOW MODEL input files.");
      out << "\n\n\n";
      print_justified_white(out, "Simulations --->");
      const Json::Value& simulations = input["SIMULATIONS"];
      if (simulations.isNull()) throw run_failure{simulations_missing};
      if (!simulations.isArray()) throw run_failure{simulations_not_array};
      for (Json::ArrayIndex i = 0; i < simulations.size(); ++i) {
        const Json::Value& element = simulations[i];
        out << '\n';
        require_object(element, "Each element of the SIMULATIONS section");
        const std::vector<std::string> names = element.getMemberNames();
        if (names.empty()) {
          print_justified_yellow(out, "Warning - Ignoring an element of SIMULATIONS that names no simulation.");
          continue;
        }
        const std::string& type_name = names.front();
        print_centred_white(out, "Working on " + type_name);
        const std::string lowered = lower_case(type_name);
        simulation_kind simulation;
        if (lowered.find("pathline") != std::string::npos) {
          simulation = simulation_kind::pathline;
        } else if (lowered.find("endpoint") != std::string::npos) {
          simulation = simulation_kind::endpoint;
        } else if (lowered.find("velocity") != std::string::npos) {
          simulation = simulation_kind::velocity;
        } else {
          print_justified_yellow(out, "Warning - Ignoring unknown SIMULATION TYPE: " + lowered);
          continue;
        }
        std::unique_ptr<simulation_record> record =
            environment.run_simulation(simulation, element[type_name], flow_model.get());
        if (!record || record->error_flag) {
          // A failed simulation does not stop the others, but the run must
          // not end as a success.
          print_centred_red(out, "Error executing this simulation. Check KVTXI.log for more details.");
          run_failed = true;
          run_errors.append(error_entry(failed_simulation_text(type_name, element[type_name], record.get(), i + 1),
                                        "See its section under Simulation(s) in KVTXI.log, correct the input "
                                        "and try again."));
        }
        if (record) run_simulations.push_back(std::move(record));
      }
    } catch (const run_failure& failure) {
      // main_catch_error_code. The closing line only points at the log; a
      // failure with a reason (the input file cannot be opened or parsed)
      // also shows its message and reason here, where the user is looking.
      run_failed = true;
      record_failure(failure.code, input_file_name, run_errors, run_warnings, failure.reason);
      if (!failure.reason.empty()) {
        print_justified_red(out, run_errors[run_errors.size() - 1]["Message"].asString());
        print_justified_white(out, failure.reason);
      }
    } catch (const sim::simulator_stop& stop) {
      // The simulator's input stopped while the model was read (an input
      // error, a package this version refuses). The stop has already written
      // its text to the console, the list file and standard error; the run
      // ends as a failed flow-model input, with its log.
      run_failed = true;
      std::string text = trim(stop.what());
      if (text.empty()) text = "The simulator stopped while reading the flow model's input files.";
      // Most of the simulator's texts name no file: the stop has named the
      // line on the console, and the log names its file.
      const std::string file = sim::last_stop_file();
      Json::Value entry = error_entry(text, "Check console and kvtxi_quarlen.lst for details.");
      if (!file.empty()) entry["File"] = file;
      if (flow_model) {
        for (const std::string& member : entry.getMemberNames()) flow_model->log["Error(s)"][member] = entry[member];
        flow_model->error_flag = true;
      } else {
        run_errors.append(entry);
      }
      record_failure(flow_model_input_failed, input_file_name, run_errors, run_warnings);
    } catch (const std::exception& exception) {
      // main_catch_exception: type errors of the input, memory exhaustion.
      run_failed = true;
      print_justified_yellow(out, "Unhandled exception:");
      print_justified_yellow(out, exception.what());
      run_errors.append(error_entry("Unexpected error.", "Check kor-VANTEXI input file and try again."));
    } catch (...) {
      run_failed = true;
      print_justified_yellow(out, "Unhandled exception:");
      print_justified_yellow(out, "An exception of an unknown kind.");
      run_errors.append(error_entry("Unexpected error.", "Check kor-VANTEXI input file and try again."));
    }

    // 17. End time.
    const std::int64_t t1 = wall_clock();
    if (!clock_started) t0 = t1;
    const double elapsed = static_cast<double>(t1 - t0) / 10000000.0;
    timing["Finished"] = calendar_text(t1);
    timing["Elapsed"]["seconds"] = elapsed;
    timing["Elapsed"]["minutes"] = elapsed / 60.0;

    // 18. The run log, while the flow model's and simulations' sections exist.
    run_log_parts parts;
    parts.program_information = program_information;
    parts.timing = timing;
    parts.flow_model = flow_model ? &flow_model->log : nullptr;
    for (const auto& record : run_simulations) parts.simulations.push_back(&record->log);
    parts.warnings = run_warnings;
    parts.errors = run_errors;
    // Never over a file the run read: the input, a model file, a
    // starting-locations file.
    std::string problem;
    const std::string log_input =
        run_inputs().input_at(environment.log_path, flow_model ? flow_model->input_files : std::vector<std::string>{});
    bool log_written = false;
    if (!log_input.empty()) {
      problem = "it is the input file " + log_input + " of this run, which it would replace";
      err << "kor-VANTEXI: " << output_replaces_input_text("The run log", environment.log_path, log_input) << '\n';
    } else if (!write_run_log(environment.log_path, compose_run_log(parts), problem)) {
      err << "kor-VANTEXI: unable to write the run log \"" << environment.log_path << "\": " << problem << '\n';
    } else {
      log_written = true;
    }
    log_failed = log_failed || !log_written;

    // What the log would have told, while the sections still exist: without
    // the log the console is the only place left for it.
    std::vector<std::string> unlogged_errors;
    if (!log_written) {
      if (flow_model)
        for (const std::string& text : error_messages(flow_model->log)) unlogged_errors.push_back(text);
      for (const auto& record : run_simulations)
        if (record->log.isObject())
          for (const std::string& name : record->log.getMemberNames())
            for (const std::string& text : error_messages(record->log[name]))
              unlogged_errors.push_back(name + ": " + text);
      for (const Json::Value& error : run_errors) unlogged_errors.push_back(error["Message"].asString());
    }

    // 19. The flow model first (its workers stop), then the simulations.
    flow_model.reset();
    for (auto& record : run_simulations) record.reset();

    // 20. Closing lines. Without a log the last line says so instead of
    // sending the user to it.
    int status = 0;
    const std::string no_log = "The run log " + environment.log_path + " was not written: " + problem + ".";
    if (run_failed || log_failed) {
      out << '\n';
      for (const std::string& text : unlogged_errors) print_justified_red(out, text);
      print_justified_red(out, !log_written ? "There was an error executing kor-VANTEXI. " + no_log
                                            : "There was an error executing kor-VANTEXI. See KVTXI.log for more details.");
      status = 1;
    } else {
      out << "\n\n";
      print_centred_yellow(out, "Finished: " + timing["Finished"].asString());
      out << '\n' << elapsed_lines(elapsed) << '\n';
      print_justified_green(out, "Normal termination of kor-VANTEXI.");
    }
    // The console gets its own colours back.
    if (colour_enabled) out << "\x1b[0m";
    out.flush();
    return status;
  } catch (const std::exception& exception) {
    // Only reached when the handlers above or the log writing fail, e.g. on
    // memory exhaustion.
    if (colour_enabled) out << "\x1b[0m";
    out.flush();
    err << "kor-VANTEXI: the run ended on an unexpected error: " << exception.what() << '\n';
    return 1;
  }
}

int run_tracker(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return run_tracker(arguments, run_environment());
}

}  // namespace kvtxi
