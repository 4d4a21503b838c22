#pragma once

#include <cstdint>

// Process-wide switches, set from the command line before any worker thread
// exists and only read afterwards.
extern bool colour_enabled;
extern bool verbose_log;

// Single-precision epsilon 2^-23, used as a tolerance across the tracker.
inline constexpr double float_epsilon = 1.0 / 8388608.0;
inline constexpr double kvtxi_pi = 3.14159265358979323846;
