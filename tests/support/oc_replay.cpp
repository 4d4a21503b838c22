/*
 * Calls output control once per step and records the flags and the new list-file lines each call
 * leaves. The whole list file is read before the first call and after each one, and the line count
 * seen so far marks where a step's own lines begin.
 */
#include "support/oc_replay.h"

#include <algorithm>

#include <fstream>

#include "simulator/core/output_control.h"
#include "simulator/utilities/units.h"

namespace kvtxi_test {

namespace {

std::vector<std::string> file_lines(const std::string& path) {
  // Text still buffered in a unit would be missing from the file and show up under a later step.
  sim::flush_all_units();
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<oc_step_result> replay_output_control(const std::vector<oc_step>& steps, int oc_unit,
                                                  const std::string& list_file) {
  std::vector<oc_step_result> results;
  std::size_t seen = file_lines(list_file).size();
  for (const oc_step& s : steps) {
    sim::OC_READ_PERIOD(s.step, s.period, s.converged, oc_unit);
    const sim::output_control_record& oc = sim::output_control;
    oc_step_result r;
    r.head_output = oc.HEAD_OUTPUT_FLAG;
    r.budget_print = oc.BUDGET_PRINT_FLAG;
    r.icbcfl = oc.ICBCFL;
    r.ispcfl = oc.ISPCFL;
    r.ddreference = oc.DDREFERENCE_FLAG;
    r.layer_flags = oc.LAYER_OUTPUT_FLAGS.rows;
    std::vector<std::string> lines = file_lines(list_file);
    // If the file has become shorter, min moves the start to the end and the step gets no lines.
    r.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(std::min(seen, lines.size())), lines.end());
    seen = lines.size();
    results.push_back(std::move(r));
  }
  return results;
}

}  // namespace kvtxi_test
