#pragma once
// The desktop's programs that rules and captures treat by kind: the web browsers, known by their
// process names, and the file managers, known by their window class. One table each, so that
// every rule that asks "is this a browser" or "is this the file manager" gets the same answer.

#include <string_view>

namespace qm {

// Whether a process name (the executable's file name, whole: "firefox-esr", "chromium") is one
// of the browsers', ASCII letter case ignored. The Linux executables stand beside the names the
// same browsers have elsewhere, which stored rules and peers still carry.
bool is_browser_process_name(std::string_view process_name);

// Whether a window class (WM_CLASS, any letter case, trimmed) is one of the known file
// managers' (Thunar, PCManFM, Nautilus, Nemo, Caja, Dolphin).
bool is_file_manager_window_class(std::string_view class_name);

}  // namespace qm
