#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <set>
#include <string_view>
#include <sstream>
#include <utility>

#include "flowmodels/flow_workers.h"
#include "flowmodels/flowmodel.h"
#include "flowmodels/output_files.h"

namespace {

Json::Value step_numbers(const time_step_record& step) {
  Json::Value numbers;
  numbers["SPER"] = step.SPER;
  numbers["TSTP"] = step.TSTP;
  numbers["TOTIM"] = step.TOTIM;
  return numbers;
}

std::string step_name(const time_step_record& step) {
  return "TSTP " + std::to_string(step.TSTP) + ", SPER " + std::to_string(step.SPER);
}

// The records of one file that the master steps use, each with the index
// of the master step it belongs to, in file order.
struct timing_source {
  const quarlen_binary_file* file = nullptr;
  std::vector<std::pair<const time_step_record*, std::size_t>> records;
  std::size_t cursor = 0;
  // The head-save file: only its records that hold a head array serve the
  // steps (a record of other texts alone, DRAWDOWN say, gives no heads).
  // A budget file: only its steps that hold water records serve.
  bool heads = false;
};

bool holds_head_array(const time_step_record& record) {
  for (const auto& item : record.items)
    if (is_head_text(item->text)) return true;
  return false;
}

// Whether a budget file's step holds a record of water flows. A transport
// run saves its solute masses in every step whose concentrations the output
// control saves, also where it saves no flows: such a step holds no flows,
// and is a gap of the file like a step the file does not hold at all, to be
// filled by the file's next step with flows. Its records must not be taken
// for a step that lost the flows its other steps hold.
bool holds_water(const time_step_record& record) {
  return std::any_of(record.items.begin(), record.items.end(), [](const auto& item) { return books_water(*item); });
}

// Whether a file's end time of a step differs from the model's by more than
// the rounding of a single-precision file (about 6e-8 of the time). A time
// that is no number at all differs from every time.
bool times_differ(double file_time, double model_time) {
  if (!std::isfinite(file_time)) return true;
  return std::abs(file_time - model_time) > 1e-5 * std::max(std::abs(file_time), std::abs(model_time));
}

std::string time_text(double t) {
  std::ostringstream text;
  text << std::setprecision(9) << t;
  return text.str();
}

// The flows between cells that a face-flow text gives: the connection-order
// flows have two spellings (the two row forms of the files), which stand for
// each other.
std::string_view face_flow_kind(std::string_view text) { return text == "FLOW-JA-FACE" ? "FLOW JA FACE" : text; }

bool holds_face_flow_kind(const time_step_record& record, std::string_view kind) {
  for (const auto& item : record.items)
    if (is_face_flow_text(item->text) && face_flow_kind(item->text) == kind) return true;
  return false;
}

// The first face-flow text that one of a budget file's used steps lacks
// while another of them holds it: that step's flows between cells are not
// in the file (a record cut out or renamed), and without them its particles
// would drift with the boundary terms alone. "" when every step holds the
// same face flows. `lacking` is the step without them.
std::string missing_face_flow(const std::vector<std::pair<const time_step_record*, std::size_t>>& records,
                              const time_step_record*& lacking) {
  // Each kind with the text it was first met as.
  std::map<std::string_view, std::string_view> kinds;
  for (const auto& used : records)
    for (const auto& item : used.first->items)
      if (is_face_flow_text(item->text)) kinds.emplace(face_flow_kind(item->text), item->text);
  for (const auto& used : records)
    for (const auto& [kind, text] : kinds)
      if (!holds_face_flow_kind(*used.first, kind)) {
        lacking = used.first;
        return std::string(text);
      }
  return std::string();
}

bool holds_text(const time_step_record& record, const std::string& text) {
  for (const auto& item : record.items)
    if (item->text == text) return true;
  return false;
}

// The first of the flow package's `texts` that a used step of a budget file
// lacks, when the file holds the package's flows across the faces of a
// layered grid (it is then the package's file), or "" when every step holds
// them all; `lacking` is that step. The package writes these records in
// every step it saves, so this holds for a file of one used step too, where
// no other step is left to compare it with.
std::string missing_flow_package_record(const std::vector<std::pair<const time_step_record*, std::size_t>>& records,
                                        const std::vector<std::string>& texts, const time_step_record*& lacking) {
  bool layered_faces = false;
  for (const auto& used : records)
    for (const auto& item : used.first->items)
      layered_faces = layered_faces || item->text == "FLOW RIGHT FACE" || item->text == "FLOW FRONT FACE" ||
                      item->text == "FLOW LOWER FACE";
  if (!layered_faces) return std::string();
  for (const auto& used : records)
    for (const std::string& text : texts)
      if (!holds_text(*used.first, text)) {
        lacking = used.first;
        return text;
      }
  return std::string();
}

// The first of a file's `texts` (text to the package that writes it) that
// one of its used steps written in compact form lacks, or "" when there is
// none; `lacking` is that step and `package` the text's package. A step of
// full-form records only is not looked at: there a package with no row to
// save may write nothing.
std::string missing_compact_step_record(const std::vector<std::pair<const time_step_record*, std::size_t>>& records,
                                        const std::map<std::string, std::string>& texts,
                                        const time_step_record*& lacking, std::string& package) {
  for (const auto& used : records) {
    const bool compact = std::any_of(used.first->items.begin(), used.first->items.end(),
                                     [](const auto& item) { return item->kind != 0; });
    if (!compact) continue;
    for (const auto& [text, writer] : texts)
      if (!holds_text(*used.first, text)) {
        lacking = used.first;
        package = writer;
        return text;
      }
  }
  return std::string();
}

// The first of the texts that the model's packages write in every saved
// step (`every_step`) that one of a budget file's used steps lacks while
// another of them holds it, or "" when there is none; `lacking` is that
// step. Whole steps that the file does not hold are not looked at: the
// output control may save the budget of some steps only.
// With `by_period`, the steps are compared only with the other steps of
// their own stress period.
std::string missing_package_record(const std::vector<std::pair<const time_step_record*, std::size_t>>& records,
                                   const std::set<std::string>& every_step, bool by_period,
                                   const time_step_record*& lacking) {
  if (records.size() < 2 || every_step.empty()) return std::string();
  // The texts held, by period (one entry for all periods without by_period).
  std::map<std::int32_t, std::set<std::string>> held;
  for (const auto& used : records)
    for (const auto& item : used.first->items)
      if (every_step.count(item->text) > 0) held[by_period ? used.first->SPER : 0].insert(item->text);
  for (const auto& used : records) {
    const auto found = held.find(by_period ? used.first->SPER : 0);
    if (found == held.end()) continue;
    for (const std::string& text : found->second)
      if (!holds_text(*used.first, text)) {
        lacking = used.first;
        return text;
      }
  }
  return std::string();
}

}  // namespace

void cls_flowmodel::set_master_timing_from_files(const quarlen_binary_file* head_file,
                                                 const std::vector<const quarlen_binary_file*>& budget_files,
                                                 bool adaptive_time_stepping) {
  if (adaptive_time_stepping) {
    if (budget_files.empty() || !budget_files.front()) {
      set_error(
          "Adaptive time stepping active - but there are no CBB files to process. With adaptive time stepping, CBB "
          "is required to get time.",
          "Ensure the CBB file(s) exists and was written.");
      return;
    }
    master_time_steps.clear();
    for (const auto& record : budget_files.front()->index) {
      // A step without flows is no step of the file's (see holds_water).
      if (!holds_water(*record)) continue;
      // The file's times are the model's times here: one that is no number
      // would leave the steps without a length.
      if (!std::isfinite(record->TOTIM) || !std::isfinite(record->DELT)) {
        set_error("The cell-by-cell flow file (" + budget_files.front()->file_name + ") gives " + step_name(*record) +
                      " the time " + time_text(record->TOTIM) + " and the length " + time_text(record->DELT) +
                      "; with adaptive time stepping the file's times are the model's, and these are no numbers.",
                  "Ensure the file was written completely by this model's run, and try again.",
                  budget_files.front()->file_name);
        return;
      }
      auto step = std::make_unique<time_step_record>(record->SPER, record->TSTP, record->TOTIM);
      step->DELT = record->DELT;
      master_time_steps.push_back(std::move(step));
    }
  }

  Json::Value& info = log["Master Timing Info"];
  for (const char* text :
       {"kor-VANTEXI will always loop through the stress-periods/timesteps defined in the DIS file, unless adaptive "
        "time stepping is used, in which case timesteps are determined from the CBB file.",
        "If a timestep is missing from either the HDS or CBB files, it will use the next available to fill in the "
        "gaps.",
        "The table below summarizes the entry in the HDS and CBB files used for each timestep. This table is "
        "important. All of the timesteps, regardless of how many, are reported here.",
        "If you do not like it, update the OUTPUT CONTROL package of QUARLEN, rerun it and then rerun kor-VANTEXI. "
        "See manual for more details."})
    info["Description"].append(text);

  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> master_by_number;
  for (std::size_t k = 0; k < master_time_steps.size(); ++k)
    master_by_number.emplace(std::make_pair(master_time_steps[k]->TSTP, master_time_steps[k]->SPER), k);

  // Each file record is matched to the master step of the same numbers. A
  // record of a step the model does not have is not used (a warning); records
  // out of time order cannot be matched reliably (an error), since a cursor
  // stuck on one of them would hand stale data to every later step.
  std::vector<timing_source> sources;
  if (head_file) sources.push_back({head_file, {}, 0, true});
  for (const quarlen_binary_file* file : budget_files)
    if (file) sources.push_back({file, {}, 0, false});
  for (timing_source& source : sources) {
    std::vector<std::string> extra;
    // The first record whose end time is not the model's end of its step,
    // and how many such records there are.
    std::string moved;
    std::size_t moved_count = 0;
    for (const auto& record : source.file->index) {
      if (source.heads && !holds_head_array(*record)) continue;
      const auto found = master_by_number.find({record->TSTP, record->SPER});
      if (found == master_by_number.end()) {
        extra.push_back(step_name(*record));
        continue;
      }
      if (!source.heads && !holds_water(*record)) continue;
      const double model_end = master_time_steps[found->second]->TOTIM;
      if (record->timed && times_differ(record->TOTIM, model_end) && moved_count++ == 0)
        moved = step_name(*record) + " ends at " + time_text(record->TOTIM) + " in the file but at " +
                time_text(model_end) + " in the model's time discretization";
      if (!source.records.empty() && found->second <= source.records.back().second) {
        set_error("The records of the file (" + source.file->file_name + ") are not in time order: " +
                      step_name(*record) + " comes after " + step_name(*source.records.back().first) + ".",
                  "Ensure the file was written by this model's run, once, and that its time steps are those of the "
                  "model's stress periods.",
                  source.file->file_name);
        return;
      }
      source.records.emplace_back(record.get(), found->second);
    }
    if (!extra.empty()) {
      std::string list;
      for (std::size_t i = 0; i < extra.size() && i < 10; ++i) list += (i ? "; " : "") + extra[i];
      if (extra.size() > 10) list += "; and " + std::to_string(extra.size() - 10) + " more";
      info["Warning(s)"].append("The file (" + source.file->file_name +
                                ") holds records of time steps that the model does not have. They are not used: " +
                                list + ".");
    }
    // The file and the model number their steps alike but time them
    // differently: the file was written for another time discretization,
    // and its flows would be tracked through the wrong times.
    if (moved_count > 0)
      info["Warning(s)"].append("The time of " + std::to_string(moved_count) + " record(s) of the file (" +
                                source.file->file_name + ") differs from the end of its time step in the model: " +
                                moved + (moved_count > 1 ? " (the first of them)" : "") +
                                ". Check that the file was written with the model's stress periods and time steps.");
    if (!source.heads) {
      const time_step_record* lacking = nullptr;
      const char* const action =
          "Ensure the file was written completely by this model's run (a record may have been cut out, renamed or "
          "damaged), rerun the flow model if need be, and try again.";
      std::string text = missing_face_flow(source.records, lacking);
      if (!text.empty()) {
        set_error("The cell-by-cell flow file (" + source.file->file_name + ") holds no " + text + " record for " +
                      step_name(*lacking) + ", while its other time steps do: the flows between the cells of that "
                      "step are not in the file, and its particles would move with the boundary flows alone.",
                  action, source.file->file_name);
        return;
      }
      text = missing_package_record(source.records, every_step_budget_texts, false, lacking);
      const bool in_period = text.empty();
      if (in_period) text = missing_package_record(source.records, every_period_step_budget_texts, true, lacking);
      if (!text.empty()) {
        set_error("The cell-by-cell flow file (" + source.file->file_name + ") holds no " + text + " record for " +
                      step_name(*lacking) +
                      (in_period ? ", while other time steps of its stress period do, and the model writes it in "
                                   "every step of such a period"
                                 : ", while its other time steps do, and the model's package writes it in every "
                                   "step it saves") +
                      ": a record of that step is damaged or missing, and its particles would move without those "
                      "flows.",
                  action, source.file->file_name);
        return;
      }
      // A QUARLEN-ZEB flow package (the one that lists constant heads in
      // every step it saves) writes its flows across the faces between
      // columns, rows and layers wherever the grid has more than one.
      std::vector<std::string> flow_package_texts;
      if (every_step_budget_texts.count("CONSTANT HEAD") > 0) {
        flow_package_texts.emplace_back("CONSTANT HEAD");
        if (ncol > 1) flow_package_texts.emplace_back("FLOW RIGHT FACE");
        if (nrow > 1) flow_package_texts.emplace_back("FLOW FRONT FACE");
        if (nlay > 1) flow_package_texts.emplace_back("FLOW LOWER FACE");
      }
      text = missing_flow_package_record(source.records, flow_package_texts, lacking);
      if (!text.empty()) {
        const bool face = is_face_flow_text(text);
        const std::int32_t count = text == "FLOW RIGHT FACE" ? ncol : text == "FLOW FRONT FACE" ? nrow : nlay;
        const char* const noun = text == "FLOW RIGHT FACE" ? " columns" : text == "FLOW FRONT FACE" ? " rows" : " layers";
        set_error("The cell-by-cell flow file (" + source.file->file_name + ") holds no " + text + " record for " +
                      step_name(*lacking) +
                      (face ? ", though the model's grid has " + std::to_string(count) + noun +
                                  " and the flow package writes the flows across the faces between them in every "
                                  "step it saves: a record of that step is damaged or missing, and its particles "
                                  "would move without those flows."
                            : ", which the flow package writes in every step it saves, beside the flows across the "
                              "faces that the file holds: a record of that step is damaged or missing, and its "
                              "particles would move without those flows."),
                  action, source.file->file_name);
        return;
      }
      const auto written = compact_step_budget_texts.find(source.file->file_name);
      std::string package;
      if (written != compact_step_budget_texts.end())
        text = missing_compact_step_record(source.records, written->second, lacking, package);
      if (!text.empty()) {
        set_error("The cell-by-cell flow file (" + source.file->file_name + ") holds no " + text + " record for " +
                      step_name(*lacking) + ", which the model's " + package +
                      " package writes into this file in every step it saves: a record of that step is damaged or "
                      "missing, and its particles would move without those flows.",
                  action, source.file->file_name);
        return;
      }
    }
    // After a file's last record that record serves every later step: when
    // the file ends before the model does, those steps are tracked with
    // heads or flows of an earlier time, which the user should know.
    if (!source.records.empty() && source.records.back().second + 1 < master_time_steps.size()) {
      const time_step_record& last = *source.records.back().first;
      const time_step_record& model_last = *master_time_steps.back();
      const std::size_t later = master_time_steps.size() - 1 - source.records.back().second;
      info["Warning(s)"].append("The file (" + source.file->file_name + ") ends with " + step_name(last) +
                                ", before the model's last time step (" + step_name(model_last) + ", TOTIM " +
                                time_text(model_last.TOTIM) + "): the " + std::to_string(later) +
                                " time step(s) after it use the " + (source.heads ? "heads" : "flows") +
                                " of that record. Check that the file is complete.");
    }
    if (source.heads) {
      // The steps before the first head array have no heads to load: they
      // must not be tracked with whatever heads the cells hold.
      if (source.records.empty() && !source.file->index.empty()) {
        set_error("The head-save file (" + source.file->file_name +
                      ") holds no head array (HEAD, HEADU or HEADS) for any time step of the model.",
                  "Ensure the flow model's OUTPUT CONTROL saves heads and that the file is the model's head-save "
                  "file, and try again.",
                  source.file->file_name);
        return;
      }
      const std::size_t first_heads = source.records.empty() ? master_time_steps.size() : source.records.front().second;
      for (std::size_t k = 0; k < first_heads; ++k) master_time_steps[k]->heads_missing_from = &source.file->file_name;
    }
  }

  for (std::size_t k = 0; k < master_time_steps.size(); ++k) {
    time_step_record& master = *master_time_steps[k];
    Json::Value row;
    row["MASTER"] = step_numbers(master);
    if (k > 0) master.DELT = master.TOTIM - master_time_steps[k - 1]->TOTIM;
    for (timing_source& source : sources) {
      if (source.records.empty()) {
        row[source.file->base_name]["SPER"] = "-";
        row[source.file->base_name]["TSTP"] = "-";
        continue;
      }
      // The first record at or after this step fills it; after the file's
      // last record, that record serves every remaining step.
      while (source.cursor + 1 < source.records.size() && source.records[source.cursor].second < k) ++source.cursor;
      const time_step_record& used = *source.records[source.cursor].first;
      master.items.insert(master.items.end(), used.items.begin(), used.items.end());
      row[source.file->base_name] = step_numbers(used);
    }
    info["Table"].append(row);
  }
  for (const auto& master : master_time_steps) master->start_time = master->TOTIM - master->DELT;
}

void cls_flowmodel::build_tracking_sequence(const std::string& direction, const double* end_time, double min_release,
                                            double max_release, const std::string& log_member) {
  // Each simulation trims and widens its own copies: the master steps stay as
  // the master timing left them, for every later simulation.
  time_step_queue.clear();
  tracking_steps.clear();
  for (const auto& master : master_time_steps) {
    tracking_steps.push_back(std::make_unique<time_step_record>(*master));
    time_step_queue.push_back(tracking_steps.back().get());
  }
  std::deque<time_step_record*>& queue = time_step_queue;
  const bool backward = direction.find("back") != std::string::npos || direction.find("rev") != std::string::npos;
  double end = 0.0;
  if (end_time) {
    end = *end_time;
  } else if (!master_time_steps.empty()) {
    end = backward ? master_time_steps.front()->start_time : master_time_steps.back()->TOTIM;
  }

  const auto set_end = [](time_step_record* step, double totim) {
    step->TOTIM = totim;
    step->DELT = totim - step->start_time;
  };
  const auto set_start = [](time_step_record* step, double start) {
    step->start_time = start;
    step->DELT = step->TOTIM - start;
  };

  if (!backward) {
    std::erase_if(queue, [&](const time_step_record* step) { return step->TOTIM < min_release; });
    for (auto it = queue.begin(); it != queue.end();) {
      time_step_record* step = *it;
      if (step->start_time < end && end <= step->TOTIM) {
        set_end(step, end);
        ++it;
      } else if (end <= step->start_time) {
        // Also when it is the only step left: a step ending at or before its
        // own start has nothing to track.
        it = queue.erase(it);
      } else {
        if (queue.size() == 1) set_end(step, end);
        ++it;
      }
    }
    if (!queue.empty() && end > queue.back()->TOTIM) set_end(queue.back(), end);
  } else {
    for (auto it = queue.begin(); it != queue.end();) {
      time_step_record* step = *it;
      if (end >= step->TOTIM && queue.size() > 1) {
        it = queue.erase(it);
        continue;
      }
      if (step->start_time < end && end < step->TOTIM) {
        set_start(step, end);
      } else if (end > step->TOTIM) {
        log["Warning"]["Message"] =
            "SIMULATION_END_TIME option greater than actual end time when backward tracking. Ignoring.";
      }
      ++it;
    }
    std::reverse(queue.begin(), queue.end());
    std::erase_if(queue, [&](const time_step_record* step) { return step->start_time > max_release; });
    if (!queue.empty() && end < queue.back()->start_time) set_start(queue.back(), end);
  }

  Json::Value& table = log[log_member]["Table"];
  Json::Value columns(Json::arrayValue);
  for (const char* c : {"TSTP", "SPER", "BEGIN", "TOTIM", "DELT"}) columns.append(c);
  table.append(columns);
  const auto step_row = [](const time_step_record& step) {
    Json::Value row(Json::arrayValue);
    row.append(step.TSTP);
    row.append(step.SPER);
    row.append(step.start_time);
    row.append(step.TOTIM);
    row.append(step.DELT);
    return row;
  };
  if (queue.empty()) {
    table.append("No time step of the flow model lies within this simulation's tracking range.");
    return;
  }
  table.append(step_row(*queue.front()));
  if (queue.size() > 1) table.append(step_row(*queue.back()));
}
