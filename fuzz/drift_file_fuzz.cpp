// The drift-file readers of a VAVA model. Option byte % 3: a WELL (0),
// NOFLOW (1) or LINESINK (2) file; the columns are those of the seed files
// (x, y, x2, y2, val, event, term, name). The rest is the file; the groups
// of its events E1 and E2 are then prepared as a time step would.
#include <memory>

#include "cells/drift_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::input in(data, size);
  const int kind = in.byte() % 3;
  Json::Value section;
  section["FILE_NAME"] = fuzz::write_file("drift.csv", in.data(), in.size());
  section["XCOORDS"] = "x";
  section["YCOORDS"] = "y";
  section["XCOORDS_2"] = "x2";
  section["YCOORDS_2"] = "y2";
  section["VAL"] = "val";
  section["EVENT"] = "event";
  section["TERM"] = "term";
  section["NAME"] = "name";
  std::unique_ptr<cls_uk_drift_file> file;
  if (kind == 0) {
    file = std::make_unique<cls_well_drift_file>(section);
  } else if (kind == 1) {
    file = std::make_unique<cls_noflow_drift_file>(section);
  } else {
    file = std::make_unique<cls_linesink_drift_file>(section);
  }
  file->read_file();
  for (const char* event : {"E1", "E2"}) {
    drift_list drifts;
    file->prepare_event(event, drifts);
  }
  return 0;
}
