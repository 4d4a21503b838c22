#pragma once

#include <memory>
#include <string>

#include "shell/log_section.h"
#include "shell/switches.h"

// Sets verbose_log for one test scope and restores it afterwards.
class verbose_guard {
 public:
  explicit verbose_guard(bool value) : saved_(verbose_log) { verbose_log = value; }
  ~verbose_guard() { verbose_log = saved_; }
  verbose_guard(const verbose_guard&) = delete;
  verbose_guard& operator=(const verbose_guard&) = delete;

 private:
  bool saved_;
};

// A JSON value from its text, for comparing log entries with the texts
// expected of them (null when the text is not valid JSON).
inline Json::Value parse_json(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
  return value;
}
