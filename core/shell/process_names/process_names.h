#pragma once
// How a process is named where its executable is remembered.

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The key of a process: the name trimmed of Unicode white space, with ".exe" added unless it
// already ends so in any ASCII letter case; the letter case of the name is kept. A name with
// nothing but white space gives the empty text.
std::string normalize_process_exe_name(std::string_view name);

// The form in which process names are compared and counted: trimmed of Unicode white space,
// ASCII letters in lower case.
std::string normalize_lowercase(std::string_view name);

// A process name as the user's lists and the paste rules compare it: trimmed of Unicode white
// space, then every trailing ".exe" removed, then every trailing ".EXE"; a suffix in mixed
// letter case (".Exe") stays.
std::string trim_exe_suffix(std::string_view name);

// The capture's and the black list's form of the same: trimmed, then one trailing ".exe", then
// one trailing ".EXE" ("app.exe.exe" stays "app.exe").
std::string trim_single_exe_suffix(std::string_view name);

// The name a process is shown by wherever a window names it: its key (or a name as typed)
// trimmed of Unicode white space and of one trailing ".exe" in any ASCII letter case, which the
// key carries but a Linux program's name does not ("xclip.exe" -> "xclip"). Stored keys keep
// their suffix; only what is shown drops it.
std::string process_display_name(std::string_view name);

// The source an item is shown with: process_display_name, but the source of an item added by
// hand (the stored name "manual") said in the UI language.
std::string clip_source_display_name(std::string_view source);

// The entries of a list of process names the user typed: the pieces between ",", ";", "，"
// (U+FF0C) and "；" (U+FF1B), empty pieces dropped, nothing trimmed (comparisons trim). Line
// breaks are not separators.
std::vector<std::string_view> split_name_list(std::string_view text);

// Whether a name in the list, each compared after trim_exe_suffix, equals `name` after it
// (ASCII letters without case, other characters exactly); false for an empty name.
bool name_list_contains(std::string_view list, std::string_view name);

}  // namespace qm
