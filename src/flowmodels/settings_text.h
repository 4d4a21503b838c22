#pragma once

// Small text helpers the flow models' JSON sections share: ASCII case
// folding of keys and option words, a text member with its default, and
// the grid-file member.

#include <json/json.h>

#include <string>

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

// A text member of a section: its default when absent or null; false when
// it holds something other than a text.
inline bool text_member(const Json::Value& section, const char* key, const char* fallback,
                        std::string& value) {
  const Json::Value& member = section[key];
  if (member.isNull()) {
    value = fallback;
    return true;
  }
  if (!member.isString()) return false;
  value = member.asString();
  return true;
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
  if (!gsf.isObject() || !text_member(gsf, "TYPE", "NOT_SET", type) ||
      !text_member(gsf, "FILE_NAME", "NOT_SET", file_name)) {
    fault = {"GSF_FILE must be an object with the texts TYPE and FILE_NAME.", manual};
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

}  // namespace flow_settings
