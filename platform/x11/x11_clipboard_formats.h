#pragma once
// The one table between the program's clipboard format names and X11 selection targets, with
// the byte conversions each row needs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/clipboard.h"
#include "platform/x11/x11_clipboard_text.h"

namespace qm::platform::x11 {

// A selection target and the bytes served for it.
struct TargetBytes {
    std::string target;
    std::string bytes;

    bool operator==(const TargetBytes&) const = default;
};

// The targets (with their bytes) that offer one entry to other programs.
std::vector<TargetBytes> targets_for_entry(const ClipboardEntry& entry);
// The targets that can give a format, best first (for text, the fixed names; the charset forms
// of text/plain are taken as offered).
std::vector<std::string> targets_for_format(std::string_view format);
// Of the targets an owner offers, those that can give a format, best first: the table's targets,
// and for "PNG" after them every other image type the image decoders read, in the owner's order;
// for text every plain-text target (x11_clipboard_text.h) in its order of preference.
std::vector<std::string> offered_targets_for_format(std::string_view format,
                                                    const std::vector<std::string>& offered);
// The format a target stands for; empty for the selection protocol's own targets.
std::string format_for_target(std::string_view target);
// The formats the offered targets give (each once, in the order of their first target), "PNG"
// included when only another readable image type is offered.
std::vector<std::string> formats_of_targets(const std::vector<std::string>& offered);
// The bytes of a target in the layout of `format` (an image of another type decoded and written
// as PNG, text decoded by its charset: `reply_type` is the type of the owner's answer, empty for
// the target itself); none when they cannot be turned into it (text: strict decoding met a
// malformed sequence; a file list: a path is not UTF-8, which is logged).
std::optional<std::string> format_bytes_from_target(std::string_view format,
                                                    std::string_view target, std::string_view bytes,
                                                    std::string_view reply_type = {},
                                                    TextDecoding decoding = TextDecoding::kStrict);

}  // namespace qm::platform::x11
