#pragma once

#include <json/json.h>

// A component's message section: null until something is written into it,
// then an object with "Error(s)", "Note(s)", warnings and the component's own
// data. The owner keeps a bool error flag beside it.
using log_section = Json::Value;
