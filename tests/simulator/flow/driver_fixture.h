#pragma once

// Small models for the driver-order runs of the flow tests: a name file over
// a basic file, a discretization, LPF, output control, SMS (Picard, PCGU)
// and optional recharge, with heads saved on unit 51 and budgets on unit 50.

#include <string>
#include <vector>

#include "support/basic_input_run.h"

namespace flow_fixture {

struct model_text {
  std::string dis;    // the whole discretization file
  std::string bas;    // IBOUND and STRT arrays (after the headings and FREE)
  std::string lpf;    // the whole LPF file
  std::string oc = "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
  std::string rch;    // empty: no recharge
  std::string sms = "1.0E-9 1.0E-11 100 500 0 0 2\nBCGS 1 0 0 1.0E-11\n";
  bool unstructured = false;
};

inline std::vector<sim_test::fixture_file> files(const model_text& m) {
  std::string nam = "LIST 7 m.lst\nBAS6 8 m.bas\n";
  nam += m.unstructured ? "DISU 11 m.dis\n" : "DIS 11 m.dis\n";
  nam += "LPF 14 m.lpf\nOC 15 m.oc\nSMS 16 m.sms\nDATA(BINARY) 51 m.hds\nDATA(BINARY) 50 m.cbb\n";
  if (!m.rch.empty()) nam += "RCH 17 m.rch\n";
  std::vector<sim_test::fixture_file> out = {
      {"m.nam", nam},
      {"m.bas", "# model\n# for the flow tests\nFREE\n" + m.bas},
      {"m.dis", m.dis},
      {"m.lpf", m.lpf},
      {"m.oc", m.oc},
      {"m.sms", m.sms}};
  if (!m.rch.empty()) out.push_back({"m.rch", m.rch});
  return out;
}

}  // namespace flow_fixture
