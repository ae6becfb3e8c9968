#pragma once
// How a process is named where its executable is remembered.

#include <string>
#include <string_view>

namespace qm {

// The key of a process: the name trimmed of Unicode white space, with ".exe" added unless it
// already ends so in any ASCII letter case; the letter case of the name is kept. A name with
// nothing but white space gives the empty text.
std::string normalize_process_exe_name(std::string_view name);

// The form in which process names are compared and counted: trimmed of Unicode white space,
// ASCII letters in lower case.
std::string normalize_lowercase(std::string_view name);

}  // namespace qm
