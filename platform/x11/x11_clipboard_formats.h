#pragma once
// The one table between the program's clipboard format names and X11 selection targets, with
// the byte conversions each row needs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/clipboard.h"

namespace qm::platform::x11 {

// A selection target and the bytes served for it.
struct TargetBytes {
    std::string target;
    std::string bytes;

    bool operator==(const TargetBytes&) const = default;
};

// The targets (with their bytes) that offer one entry to other programs.
std::vector<TargetBytes> targets_for_entry(const ClipboardEntry& entry);
// The targets that can give a format, best first.
std::vector<std::string> targets_for_format(std::string_view format);
// The format a target stands for; empty for the selection protocol's own targets.
std::string format_for_target(std::string_view target);
// The bytes of a target in the layout of `format`; none when they cannot be turned into it.
std::optional<std::string> format_bytes_from_target(std::string_view format,
                                                    std::string_view target,
                                                    std::string_view bytes);

}  // namespace qm::platform::x11
