#pragma once

// Small text helpers the flow models' JSON sections share: ASCII case
// folding of keys and option words, and a text member with its default.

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

}  // namespace flow_settings
