/*
 * Builds the text of a network file in one string, appending the parts in the order in which they
 * are read. The counts on the dimension line come from the sizes of the description's vectors, so
 * they agree with the records that follow. Connectivity takes one of two forms, chosen by whether
 * segments are given. Nothing is checked here: an inconsistent description is written as it
 * stands.
 */
#include "support/cln_files.h"

#include "support/simulator_model.h"

namespace sim_test {

namespace {

// Writes the values on one line, so {1, 2, 3} gives "1 2 3"; an empty vector still gives a line
// end.
std::string numbers(const std::vector<int>& values) {
  std::string text;
  for (const int v : values) {
    if (!text.empty()) text += ' ';
    text += std::to_string(v);
  }
  return text + "\n";
}

}  // namespace

std::string cln_file_text(const cln_file& f) {
  std::string text = "# a network written by the test support\n";
  if (!f.options.empty()) text += "OPTIONS " + f.options + "\n";

  const bool segment_form = !f.segments.empty();
  // Segments {{1, 2, 3}, {4, 5}} with five nodes start the dimension line with "2 5", or "2 -1"
  // when numbered. The row form gives "0 5".
  int ncln = 0, iclnnds = static_cast<int>(f.nodes.size());
  if (segment_form) {
    ncln = static_cast<int>(f.segments.size());
    if (f.numbered_segments) iclnnds = -1;
  }
  text += std::to_string(ncln) + " " + std::to_string(iclnnds) + " " + std::to_string(f.iclncb) + " " +
          std::to_string(f.iclnhd) + " " + std::to_string(f.iclndd) + " " + std::to_string(f.iclnib) + " " +
          std::to_string(f.connections.size()) + " " + std::to_string(f.circular.size());
  if (f.gravity != 0.0) text += " GRAVITY " + real_text(f.gravity);
  if (f.viscosity != 0.0) text += " VISCOSITY " + real_text(f.viscosity);
  if (!f.rectangular.empty()) text += " RECTANGULAR " + std::to_string(f.rectangular.size());
  text += "\n";

  if (segment_form) {
    std::vector<int> counts;
    for (const auto& s : f.segments) counts.push_back(static_cast<int>(s.size()));
    // The lengths come first ("3 2" for the example above); the node lists follow only when the
    // nodes are not numbered in order.
    text += "INTERNAL 1 (FREE) -1\n" + numbers(counts);
    if (!f.numbered_segments)
      for (const auto& s : f.segments) text += numbers(s);
  } else {
    // Rows {{1, 2}, {2, 1}} give the total 4, then the row lengths "2 2", then the flattened list
    // "1 2 2 1".
    std::vector<int> counts, ja;
    for (const auto& r : f.rows) {
      counts.push_back(static_cast<int>(r.size()));
      ja.insert(ja.end(), r.begin(), r.end());
    }
    text += std::to_string(ja.size()) + "\n";
    text += "INTERNAL 1 (FREE) -1\n" + numbers(counts);
    text += "INTERNAL 1 (FREE) -1\n" + numbers(ja);
  }

  for (std::size_t k = 0; k < f.nodes.size(); ++k) {
    const cln_node& n = f.nodes[k];
    text += std::to_string(n.number != 0 ? n.number : static_cast<int>(k) + 1) + " " + std::to_string(n.type) +
            " " + std::to_string(n.orientation) + " " + real_text(n.length) + " " + real_text(n.bottom) + " " +
            real_text(n.angle) + " " + std::to_string(n.iflin) + " " + std::to_string(n.wadi) + "\n";
  }
  for (const cln_connection& c : f.connections) {
    text += std::to_string(c.cln_node) + " ";
    if (f.layered)
      text += std::to_string(c.layer) + " " + std::to_string(c.row) + " " + std::to_string(c.column) + " ";
    else
      text += std::to_string(c.grid_node) + " ";
    text += std::to_string(c.equation) + " " + real_text(c.skin) + " " + real_text(c.length) + " " +
            real_text(c.anisotropy) + " " + std::to_string(c.wadi) + "\n";
  }
  // Circular and rectangular types are each numbered from 1, in the order of their vectors.
  for (std::size_t k = 0; k < f.circular.size(); ++k)
    text += std::to_string(k + 1) + " " + real_text(f.circular[k].radius) + " " +
            real_text(f.circular[k].coefficient) + "\n";
  for (std::size_t k = 0; k < f.rectangular.size(); ++k)
    text += std::to_string(k + 1) + " " + real_text(f.rectangular[k].width) + " " +
            real_text(f.rectangular[k].height) + " " + real_text(f.rectangular[k].coefficient) + "\n";

  if (!f.ibound.empty()) text += "INTERNAL 1 (FREE) -1\n" + numbers(f.ibound);
  if (!f.start.empty()) {
    text += "INTERNAL 1.0 (FREE) -1\n";
    for (std::size_t k = 0; k < f.start.size(); ++k) {
      if (k > 0) text += ' ';
      text += real_text(f.start[k]);
    }
    text += "\n";
  }
  return text;
}

}  // namespace sim_test
