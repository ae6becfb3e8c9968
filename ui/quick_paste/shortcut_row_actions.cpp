#include "ui/quick_paste/shortcut_row_actions.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/util/json_params.h"

namespace qm {
namespace {

std::string shortcut_text_member(const Json& object, std::string_view key) {
    return string_member(object, key).value_or(std::string());
}

// The fields of a row as the core reads them off its clip: mistyped or missing members are
// empty, the file paths are the leading strings of "filePaths", a count that is not a
// non-negative integer is 0.
QuickPasteRowFields shortcut_row_fields(const Json& row) {
    QuickPasteRowFields fields;
    fields.kind = shortcut_text_member(row, "kind");
    fields.display_text = shortcut_text_member(row, "displayText");
    fields.summary = shortcut_text_member(row, "summary");
    fields.title = shortcut_text_member(row, "title");
    if (const Json* paths = json_member(row, "filePaths"); paths != nullptr && paths->is_array()) {
        for (const Json& path : *paths) {
            if (!path.is_string()) {
                break;
            }
            fields.file_paths.push_back(path.get<std::string>());
        }
    }
    fields.file_count = integer_member<std::uint64_t>(row, "fileCount").value_or(0);
    return fields;
}

std::optional<std::string_view> shortcut_pin_provider(const Json& state) {
    if (bool_member(state, "snipasteAvailable").value_or(false)) {
        return "snipaste";
    }
    if (bool_member(state, "pixPinAvailable").value_or(false)) {
        return "pixpin";
    }
    return std::nullopt;
}

std::string shortcut_setting(const Json& state, std::string_view key) {
    return string_member(state, key).value_or(std::string("auto"));
}

}  // namespace

std::vector<RowActionEntry> resolve_shortcut_row_actions(const Json& row, const Json& state) {
    if (!row.is_object()) {
        return {};
    }
    return resolve_row_actions(shortcut_row_fields(row), shortcut_pin_provider(state),
                               shortcut_setting(state, "shortcut1Action"),
                               shortcut_setting(state, "shortcut2Action"));
}

}  // namespace qm
