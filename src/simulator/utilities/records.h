#pragma once

// Everything a simulator package needs to read its input and write its list
// file and outputs: numbered units (units.h), the stop (stop.h), edit-
// descriptor and list-directed records (format.h), the line reader and word
// parser (words.h) and the stops whose reason is a report in a package's
// layouts (stop_report.h).
#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"
