#pragma once

// How the XMD solver stops on an error it has reported.
//
// The preprocessing, the structure check and the factorisations write their
// findings to the list file (XMD_LIST_UNIT) first; an error that leaves the
// ordering or factor arrays incomplete then ends the run here instead of
// letting a later factorisation or solve read those arrays. The stop names
// the file that holds the XMD settings (the SMS file), which the settings
// input remembers, since most of these errors come from the model's
// structure or from the settings chosen there.

#include <string>

namespace sim {

// Remembers the file open on `input_unit` as the one holding the XMD
// settings (called by the settings input before anything can stop).
void xmd_remember_settings_file(int input_unit);
// Forgets it (the release of the XMD settings).
void xmd_forget_settings_file();
// "SMS file \"name\"" for the remembered file ("SMS file UNIT 12 (NOT OPEN)"
// when the unit had no file name, "SMS file (unknown)" when none was given).
std::string xmd_settings_file_text();

// Writes "SMS file \"name\": <text>" to the list file (when open)
// and stops the simulator with the same text (simulator_stop, status 1).
[[noreturn]] void xmd_stop(const std::string& text);

}  // namespace sim
