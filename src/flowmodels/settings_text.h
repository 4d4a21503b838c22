#pragma once

// Small text helpers the flow models' JSON sections share: ASCII case
// folding of keys and option words, and the grid-file and IFACE members.
// Texts are read with input_member_text (shell/json_writer.h).

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

#include "shell/json_writer.h"

namespace flow_settings {

inline std::string lower_case(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The grid-file version both FRAMEWORK and QUARLEN sections name.
inline constexpr const char* gsf_v110 = "GSF_V.1.1.0";

// What a section check found wrong: the run log's message and action.
struct settings_fault {
  std::string message;
  std::string action;
};

// The GSF_FILE member of a FRAMEWORK or QUARLEN section: an object whose
// TYPE names version 1.1.0 and whose FILE_NAME is given. False, with the
// fault, where it is missing or malformed.
inline bool gsf_file_member(const Json::Value& section, std::string& type, std::string& file_name,
                            settings_fault& fault) {
  const char* const manual = "See manual for details.";
  const Json::Value& gsf = section["GSF_FILE"];
  if (gsf.isNull()) {
    fault = {"GSF_FILE must be specified.", manual};
    return false;
  }
  if (!gsf.isObject()) {
    fault = {"GSF_FILE must be an object with the texts TYPE and FILE_NAME.", manual};
    return false;
  }
  std::string refusal;
  if (!input_member_text(gsf, "TYPE", "NOT_SET", type, refusal) ||
      !input_member_text(gsf, "FILE_NAME", "NOT_SET", file_name, refusal)) {
    fault = {"GSF_FILE: " + refusal, manual};
    return false;
  }
  if (type == "NOT_SET") {
    fault = {"TYPE must be specified for GSF_FILE.", manual};
    return false;
  }
  if (type.find(gsf_v110) == std::string::npos) {
    fault = {"This version of kor-VANTEXI only supports GSF v.1.1.0.",
             "Please convert using program ravizAVERUV.exe. See manual for details."};
    return false;
  }
  if (file_name == "NOT_SET") {
    fault = {"FILE_NAME must be specified for GSF_FILE.", manual};
    return false;
  }
  return true;
}

// The IFACE member of a section: an array of {package: code} objects whose
// codes are 0, 2, 5, 6 or 7 and whose packages the model's table knows;
// each code is kept under the package's budget text. False, with the
// fault, at the first element that is not so.
inline bool iface_member(const Json::Value& iface, const std::map<std::string, std::string>& packages,
                         std::map<std::string, std::int32_t>& iface_by_budget_text, settings_fault& fault) {
  const char* const manual = "See manual for details.";
  if (!iface.isArray()) {
    fault = {"When IFACE is specified it must be a vector.", manual};
    return false;
  }
  for (const Json::Value& element : iface) {
    if (!element.isObject() || element.empty()) {
      fault = {"Each element of IFACE must be an object of one package and its code, such as {\"WEL\": 0}.",
               manual};
      return false;
    }
    const std::string name = element.getMemberNames().front();
    const std::string package = upper_case(name);
    const Json::Value& code = element[name];
    const bool known_code = code.isInt() && (code.asInt() == 0 || code.asInt() == 2 || code.asInt() == 5 ||
                                             code.asInt() == 6 || code.asInt() == 7);
    if (!known_code) {
      fault = {"Unknown IFACE value. IFACE must be one of 0, 2, 5, 6, or 7.", manual};
      return false;
    }
    const auto found = packages.find(package);
    if (found == packages.end()) {
      fault = {"Unsupported IFACE key: " + package + ".", "See manual for supported IFACE options."};
      return false;
    }
    iface_by_budget_text[found->second] = code.asInt();
  }
  return true;
}

// The OPTIONS member of a FRAMEWORK or QUARLEN section: an array whose
// entries are read as texts and lower-cased; an entry containing
// "provide_connection" sets the option and is logged under "Option(s)", any
// other is logged there as ignored. False, with the fault, where OPTIONS is
// not an array or an entry is an array or object.
inline bool connection_options_member(const Json::Value& options, Json::Value& log, bool& provide_connection,
                                      settings_fault& fault) {
  const char* const manual = "See manual for details.";
  if (!options.isArray()) {
    fault = {"QUARLEN OPTIONS must be specified as an array.", manual};
    return false;
  }
  for (const Json::Value& option : options) {
    std::string text, refusal;
    if (!input_value_text(option, "An entry of OPTIONS", text, refusal)) {
      fault = {refusal, manual};
      return false;
    }
    text = lower_case(text);
    if (text.find("provide_connection") != std::string::npos) {
      provide_connection = true;
      log["Option(s)"].append(text);
    } else {
      log["Option(s)"].append("Ignoring unknown option " + text);
    }
  }
  return true;
}

}  // namespace flow_settings
