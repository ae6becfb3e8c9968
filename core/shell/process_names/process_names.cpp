/*
 * Turns process names into the forms in which they are compared, stored and shown, and searches
 * typed lists of such names. The name forms start from trim_unicode and differ in what they do
 * with an ".exe" ending. Both sides of a comparison need the same form, as name_list_contains
 * gives them with trim_exe_suffix.
 */
#include "core/shell/process_names/process_names.h"

#include <array>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"

namespace qm {

std::string normalize_process_exe_name(std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    if (trimmed.empty()) {
        return {};
    }
    std::string key(trimmed);
    if (!ends_with_ascii_ci(key, ".exe")) {
        key += ".exe";
    }
    return key;
}

std::string normalize_lowercase(std::string_view name) {
    return ascii_lower(trim_unicode(name));
}

std::string trim_exe_suffix(std::string_view name) {
    name = trim_unicode(name);
    while (name.ends_with(".exe")) {
        name.remove_suffix(4);
    }
    // The loops run one after the other, so "app.EXE.exe" becomes "app", while "app.exe.EXE" stops
    // at "app.exe".
    while (name.ends_with(".EXE")) {
        name.remove_suffix(4);
    }
    return std::string(name);
}

std::string trim_single_exe_suffix(std::string_view name) {
    name = trim_unicode(name);
    if (name.ends_with(".exe")) {
        name.remove_suffix(4);
    }
    if (name.ends_with(".EXE")) {
        name.remove_suffix(4);
    }
    return std::string(name);
}

std::string process_display_name(std::string_view name) {
    name = trim_unicode(name);
    if (ends_with_ascii_ci(name, ".exe")) {
        name.remove_suffix(4);
    }
    return std::string(name);
}

std::string clip_source_display_name(std::string_view source) {
    if (trim_unicode(source) == "manual")
        return std::string(process_ui_text("手动添加", "Added by hand"));
    return process_display_name(source);
}

// The entries are views into `text`, which must outlive them; "a,,b;" gives "a" and "b".
std::vector<std::string_view> split_name_list(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kSeparators = {",", ";", "\xEF\xBC\x8C",
                                                                    "\xEF\xBC\x9B"};
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    std::size_t at = 0;
    // Goes byte by byte. The full-width separators begin with the byte EF, which cannot be a
    // continuation byte in UTF-8, so a match starts on a character boundary.
    while (at < text.size()) {
        std::size_t matched = 0;
        for (const std::string_view separator : kSeparators) {
            if (text.substr(at).starts_with(separator)) {
                matched = separator.size();
                break;
            }
        }
        if (matched == 0) {
            ++at;
            continue;
        }
        if (at > start) {
            entries.push_back(text.substr(start, at - start));
        }
        at += matched;
        start = at;
    }
    if (start < text.size()) {
        entries.push_back(text.substr(start));
    }
    return entries;
}

bool name_list_contains(std::string_view list, std::string_view name) {
    const std::string key = trim_exe_suffix(name);
    // A name of just ".exe" is empty by now and matches nothing.
    if (key.empty()) {
        return false;
    }
    for (const std::string_view entry : split_name_list(list)) {
        const std::string piece = trim_exe_suffix(entry);
        if (!piece.empty() && piece.size() == key.size() && equals_ascii_ci(piece, key)) {
            return true;
        }
    }
    return false;
}

}  // namespace qm
