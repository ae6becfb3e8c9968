/*
 * Finds, reads and normalises the JSON of the configuration files. load_config_json_file settles
 * which directory entry is meant, parses it and records the parsed value as the snapshot;
 * normalize_config_json lays a template of defaults over such a value, matching keys by canonical
 * name, filling nulls from a table and turning codes and aliases into canonical names. The work is
 * driven by constant tables keyed by file name and dotted field path, so a new enumeration or
 * older key name means a new row. Failures travel up as message texts in the Expected, and a value
 * that is refused is not replaced by a default.
 */
#include "core/config/config_json.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/config/config_compat_write.h"
#include "core/config/config_file_snapshots.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/numeric.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The index of a name is its numeric code, so the order must not change: 9 is BottomRight. The
// three lookups window_location_name, window_location_from_code and window_location_named rely on
// it, and codes 1 to 9 form the three-by-three grid that the short forms in parse_window_location
// walk.
constexpr std::array<std::string_view, 13> kWindowLocationNames = {
    "NA",           "TopLeft",          "TopCenter",  "TopRight",     "LeftCenter",
    "CenterScreen", "RightCenter",      "BottomLeft", "BottomCenter", "BottomRight",
    "MouseAround",  "MouseRightBottom", "InScreen"};

// Texts accepted exactly (letter case included) besides the canonical names.
struct LocationAlias {
    std::string_view text;
    int code;
};
// The digits let numeric values use the same lookup, as normalize_window_location_value turns
// integers into text first. m1 and m2 need rows of their own because the short-form walk knows
// only the letters b, t, l, r and c.
constexpr std::array<LocationAlias, 18> kLocationAliases = {{
    {"0", 0},
    {"1", 1},
    {"2", 2},
    {"3", 3},
    {"4", 4},
    {"5", 5},
    {"6", 6},
    {"7", 7},
    {"8", 8},
    {"9", 9},
    {"10", 10},
    {"11", 11},
    {"12", 12},
    {"Na", 0},
    {"na", 0},
    {"c", 5},
    {"m1", 10},
    {"m2", 11},
}};

constexpr std::array<ListAppearanceKeyPair, 5> kListAppearancePairs = {{
    {"ClipListCustomChrome", "chrome"},
    {"ClipListCustomLayout", "layout"},
    {"ClipListCustomShowProcess", "showProcess"},
    {"ClipListCustomShowTime", "showTime"},
    {"ClipListCustomHoverActions", "hoverActions"},
}};

constexpr OldConfigKeyName kOldNames[] = {
    {"ClipConfig.json", "TextProcessExpresstion", "textProcessExpression", true},
    {"GlobalConfig.json", "FontForeground", "FontForegroundColor", true},
    {"GlobalConfig.json", "WindowBackgroundImage", "WindowBackgroundImagePath", true},
    {"GlobalConfig.json", "WindowBackground", "WindowBackgroundColor", true},
    {"GlobalConfig.json", "HotkeyClipToggle", "HotkeyShowClipboard", true},
    // Read only: the hotkeys file is always written with the current name.
    {"GlobalHotkeys.json", "HotkeyClipToggle", "HotkeyShowClipboard", false},
};

enum class NullKind { EmptyText, Text, True, False, Integer };
struct NullDefault {
    std::string_view file;
    std::string_view path;
    NullKind kind;
    std::string_view text = {};
    std::int64_t integer = 0;
};
// What a null in the file stands for. config_null_default compares canonical names, so a row has
// to carry the current key: one written with an older name such as FontForeground would not match.
// The text column counts only for Text and the integer column only for Integer.
constexpr NullDefault kNullDefaults[] = {
    {"ClipConfig.json", "blackList", NullKind::EmptyText},
    {"ClipConfig.json", "fontFamilyString", NullKind::EmptyText},
    {"ClipConfig.json", "clipChangedActionId", NullKind::EmptyText},
    {"ClipConfig.json", "textProcessExpression", NullKind::EmptyText},
    {"ClipConfig.json", "useShiftInsertToPasteProc", NullKind::EmptyText},
    {"FileMenuConfig.json", "Files", NullKind::EmptyText},
    {"GlobalConfig.json", "UiThemeMode", NullKind::Text, "Auto"},
    {"GlobalConfig.json", "FontForegroundColor", NullKind::Text, "#FF000000"},
    {"GlobalConfig.json", "WindowBackgroundColor", NullKind::Text, "#FFFFFFFF"},
    {"GlobalConfig.json", "HotkeyShowClipboard", NullKind::Text, "Ctrl+Oem3"},
    {"GlobalConfig.json", "HotkeyFavorToggle", NullKind::Text, "Ctrl+Shift+Oem3"},
    {"GlobalConfig.json", "HotkeySuperMenu", NullKind::EmptyText},
    {"GlobalConfig.json", "HotkeyQuickPaste", NullKind::EmptyText},
    {"GlobalConfig.json", "WindowBackgroundImagePath", NullKind::EmptyText},
    {"GlobalConfig.json", "LaunchAtStartup", NullKind::True},
    {"GlobalConfig.json", "WindowBackgroundFrostedGlass", NullKind::True},
    {"GlobalConfig.json", "RunAsAdministrator", NullKind::False},
    {"GlobalConfig.json", "WindowBackgroundBlend", NullKind::Integer, {}, 70},
};

// Codes are data, not positions: this table starts at 1 and has no 3, which is why
// find_config_enum_entry scans the rows. Codes and names must be unique within a table, since the
// first matching row wins.
constexpr ConfigEnumEntry kTextActionTypes[] = {{1, "Internal"},    {2, "SingleReplace"},
                                                {4, "ZExpression"}, {5, "UlvoranAction"},
                                                {6, "Pair"},        {7, "Send"}};
constexpr ConfigEnumEntry kInsertPositions[] = {{0, "Start"}, {1, "End"}};
constexpr ConfigEnumEntry kFileShowTypes[] = {{0, "dir_file"}, {1, "dir"}, {2, "file"}};
constexpr ConfigEnumEntry kFileSortTypes[] = {
    {0, "NA"}, {1, "name"}, {2, "createTime"}, {3, "accessTime"}, {4, "editTime"}};
constexpr ConfigEnumEntry kPanelStyles[] = {
    {0, "PanelStyle1"}, {1, "PanelStyle2"}, {2, "PanelStyle3"}, {3, "PanelStyle4"}};
constexpr ConfigEnumEntry kPanelClickActions[] = {{0, "OpenMenu"}, {1, "EnterFavorite"}};
constexpr ConfigEnumEntry kItemClickActions[] = {{0, "Open"}, {1, "Copy"}, {2, "Paste"}};
constexpr ConfigEnumEntry kWheelTriggers[] = {{0, "none"}, {1, "x1"}, {2, "x2"}};
constexpr ConfigEnumEntry kShortcutActions[] = {
    {0, "Auto"}, {1, "Simulate"}, {2, "Open"}, {3, "None"}};
constexpr ConfigEnumEntry kThemeModes[] = {{0, "Auto"}, {1, "Light"}, {2, "Dark"}, {3, "Custom"}};
constexpr ConfigEnumEntry kDismissBehaviors[] = {{0, "Hide"}, {1, "EdgeHide"}, {2, "Fold"}};
constexpr ConfigEnumEntry kToastPlacements[] = {
    {0, "BottomCenter"}, {1, "TopRight"}, {2, "BottomRight"}};
constexpr ConfigEnumEntry kExecuteModes[] = {
    {1, "SingleClickPaste"}, {2, "CopyThenDoubleClickPaste"}, {3, "DoubleClickOnly"}};
constexpr ConfigEnumEntry kDisplayModes[] = {{0, "standard"}, {1, "minimal"}};
constexpr ConfigEnumEntry kLayoutDensities[] = {{0, "compact"}, {1, "relaxed"}};
constexpr ConfigEnumEntry kAppearanceSlots[] = {{0, "standard"}, {1, "simple"}, {2, "custom"}};
constexpr ConfigEnumEntry kListChromes[] = {{0, "rounded"}, {1, "hairline"}, {2, "flush"}};

struct EnumField {
    std::string_view file;
    std::string_view path;
    std::span<const ConfigEnumEntry> table;
};
// Paths are dotted from the top of the file and compared whole, ignoring case, which gives the
// nested clipListCustomAppearance.layout a row of its own. Apart from window locations, a field
// without a row passes through normalize_config_field_value unchecked.
constexpr EnumField kEnumFields[] = {
    {"TextActionData.json", "Type", kTextActionTypes},
    {"FavorConfig.json", "DefaultInsertPos", kInsertPositions},
    {"FileMenuConfig.json", "ShowType", kFileShowTypes},
    {"FileMenuConfig.json", "FileSortType", kFileSortTypes},
    {"PanelConfig.json", "PanelStyle", kPanelStyles},
    {"PanelConfig.json", "DefaultClickAction", kPanelClickActions},
    {"PanelConfig.json", "FileDefaultClickAction", kItemClickActions},
    {"PanelConfig.json", "FolderDefaultClickAction", kItemClickActions},
    {"QuickPasteConfig.json", "MouseWheelTrigger", kWheelTriggers},
    {"QuickPasteConfig.json", "Shortcut1Action", kShortcutActions},
    {"QuickPasteConfig.json", "Shortcut2Action", kShortcutActions},
    {"GlobalConfig.json", "UiThemeMode", kThemeModes},
    {"ClipConfig.json", "dismissBehavior", kDismissBehaviors},
    {"ClipConfig.json", "copyToastPlacement", kToastPlacements},
    {"ClipConfig.json", "clipListExecuteMode", kExecuteModes},
    {"ClipConfig.json", "clipListDisplayMode", kDisplayModes},
    {"ClipConfig.json", "clipListCustomAppearance.layout", kDisplayModes},
    {"ClipConfig.json", "clipListLayoutDensity", kLayoutDensities},
    {"ClipConfig.json", "clipListAppearanceSlot", kAppearanceSlots},
    {"ClipConfig.json", "clipListCustomAppearance.chrome", kListChromes},
};

// Integers and texts share one route: 9 becomes "9", matches an alias and comes back as
// "BottomRight". 13 becomes "13", which no alias, name or short form accepts, so it ends in the
// second message and not in a default.
Expected<Json, std::string> normalize_window_location_value(std::string_view path,
                                                            const Json& value) {
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (const auto number = integer_in_range<std::int64_t>(value)) {
        text = std::to_string(*number);
    } else {
        return std::unexpected(process_ui_is_chinese()
                                   ? "配置 " + std::string(path) + " 窗口位置类型不兼容。"
                                   : "The window position in " + std::string(path) +
                                         " has the wrong type.");
    }
    const auto location = parse_window_location(text);
    if (!location) {
        return std::unexpected(process_ui_is_chinese()
                                   ? "配置 " + std::string(path) + " 窗口位置不兼容。"
                                   : "The window position in " + std::string(path) +
                                         " is not one this version knows.");
    }
    return Json(std::string(window_location_name(*location)));
}

// Codes are accepted as numbers and as text, so 1, "1" and "end" find the same row of
// kInsertPositions. What comes back depends on the field: DefaultInsertPos gives the number 1 for
// all three, while 2 or "dark" for UiThemeMode gives "Dark" in the table's spelling.
Expected<Json, std::string> normalize_enum_value(std::string_view file, std::string_view path,
                                                 std::span<const ConfigEnumEntry> table,
                                                 const Json& value) {
    if (const ConfigEnumEntry* row = find_config_enum_entry(table, value, true)) {
        if (config_enum_keeps_code(file, path)) {
            return Json(row->code);
        }
        return Json(std::string(row->name));
    }
    return std::unexpected(process_ui_is_chinese()
                               ? "配置 " + std::string(path) + " 枚举值不兼容，未使用默认值。"
                               : "The value of " + std::string(path) +
                                     " is not one this version knows; the default was not used.");
}

// Moves ClipConfig.json's older flat list-appearance keys into clipListCustomAppearance.
Expected<void, std::string> migrate_list_appearance(std::string_view file, const Json& current,
                                                    Json& result) {
    const std::vector<std::string> keys = config_object_keys(current);
    bool has_old_key = false;
    for (const auto& key : keys) {
        for (const auto& pair : kListAppearancePairs) {
            has_old_key = has_old_key || equals_ascii_ci(key, pair.old_key);
        }
    }
    if (!has_old_key) {
        return {};
    }
    // The search runs over the file's own keys and not over result, where the template may already
    // have put a default appearance; looking there would make an older file seem to hold both
    // forms.
    const auto existing = find_config_field(file, keys, kListAppearanceKey);
    if (!existing) {
        return std::unexpected(existing.error());
    }
    if (*existing) {
        return std::unexpected(process_ui_string(
            "列表外观同时包含新旧两套自定义字段，未使用默认值。",
            "The list appearance has both the old and the new custom fields; the default was not "
            "used."));
    }
    // Starts from the appearance already in result, so fields that have no flat key in the file
    // keep the values found there.
    const std::string appearance_key(kListAppearanceKey);
    Json appearance = Json::object();
    if (const auto it = result.find(appearance_key); it != result.end() && it->is_object()) {
        appearance = *it;
    }
    for (const auto& pair : kListAppearancePairs) {
        const auto old_key = find_config_field(file, keys, pair.old_key);
        if (!old_key) {
            return std::unexpected(old_key.error());
        }
        if (!*old_key) {
            continue;
        }
        const Json& value = current.at(**old_key);
        Json migrated;
        // The flat form keeps the actions as one comma-separated text, the nested form as a list.
        // A null is refused here as well, because it is not a string, whereas the other four
        // fields pass a null on unchanged.
        if (pair.new_field == "hoverActions") {
            if (!value.is_string()) {
                return std::unexpected(
                    process_ui_string("ClipListCustomHoverActions 必须是字符串。",
                                      "ClipListCustomHoverActions must be text."));
            }
            migrated = split_hover_action_list(value.get_ref<const std::string&>());
        } else {
            // The nested path selects the enumeration row: a ClipListCustomChrome of 1 is looked
            // up as clipListCustomAppearance.chrome and becomes "hairline". The two show fields
            // have no row and are taken over as they are.
            auto normalized = normalize_config_field_value(
                file, join_config_path(kListAppearanceKey, pair.new_field), value);
            if (!normalized) {
                return std::unexpected(normalized.error());
            }
            migrated = std::move(*normalized);
        }
        appearance[std::string(pair.new_field)] = std::move(migrated);
    }
    // Only the nested object is replaced; the flat keys stay in result as they came from the file.
    result[appearance_key] = std::move(appearance);
    return {};
}

// Whether a message for `reader` takes the Chinese wording.
bool speaks_chinese(ConfigMessageFor reader) {
    // The log is worded in Chinese whatever the UI language; other readers get the language of the
    // UI.
    return reader == ConfigMessageFor::Log || process_ui_is_chinese();
}

// The JSON reader's account of what is wrong ("<what> at line L, column C") in the UI
// language: the reader below the configuration speaks English, so the Chinese UI gets the same
// account in Chinese, the quoted bytes and names as they are.
std::string json_error_text(std::string_view detail, bool chinese) {
    if (!chinese) {
        return std::string(detail);
    }
    struct Phrase {
        std::string_view english;
        std::string_view chinese;
    };
    // Longer phrases first where one begins another.
    static constexpr Phrase kPhrases[] = {
        {"unexpected byte-order mark before the JSON value", "JSON 值前有多余的字节顺序标记"},
        {"expected a JSON value, found ", "此处应为 JSON 值，实际为"},
        {"expected end of input after the JSON value, found ", "JSON 值之后应为内容结尾，实际为"},
        {"expected `,` or `}` after an object member, found ",
         "对象成员之后应为 `,` 或 `}`，实际为"},
        {"expected `,` or `]` after an array element, found ",
         "数组元素之后应为 `,` 或 `]`，实际为"},
        {"arrays and objects nested deeper than ", "数组和对象的嵌套深度超过 "},
        {"expected a string key, found ", "此处应为字符串键，实际为"},
        {"expected `:` after an object key, found ", "对象键之后应为 `:`，实际为"},
        {"unexpected end of input inside a string", "字符串未结束就到了内容结尾"},
        {"unescaped control character ", "字符串中有未转义的控制字符 "},
        {"invalid UTF-8 inside a string, found ", "字符串中有无效的 UTF-8，实际为"},
        {"invalid escape inside a string, found ", "字符串中有无效的转义，实际为"},
        {"unpaired surrogate ", "字符串中有未配对的代理项 "},
        {"expected four hexadecimal digits after \\u, found ",
         "\\u 之后应为四位十六进制数字，实际为"},
        {"invalid literal (expected ", "无效的字面量（应为 "},
        {"unexpected digit after a leading zero in a number", "数字的前导零之后不能再有数字"},
        {"expected a digit in a number, found ", "数字中此处应为数字，实际为"},
        {"invalid number ", "无效的数字 "},
        {"number ", "数字 "},
    };
    // The ending " inside a string" has no Chinese text because the opening phrases that leave it
    // over, such as the one for control characters, already say 字符串中.
    static constexpr Phrase kEndings[] = {
        {" levels", " 层"},
        {" inside a string", ""},
        {"), found ", "），实际为"},
        {" is out of range", " 超出范围"},
    };
    static constexpr Phrase kFound[] = {
        {"end of input", "内容结尾"},
        {"a NUL byte", "空字节"},
        {"byte ", "字节 "},
    };
    std::string_view what = detail;
    std::string position;
    // Searched from the back, because an earlier " at line " could belong to quoted input.
    if (const std::size_t at = detail.rfind(" at line "); at != std::string_view::npos) {
        what = detail.substr(0, at);
        std::string_view place = detail.substr(at + std::string_view(" at line ").size());
        const std::size_t comma = place.find(", column ");
        if (comma != std::string_view::npos) {
            position = "（第 " + std::string(place.substr(0, comma)) + " 行，第 " +
                       std::string(place.substr(comma + std::string_view(", column ").size())) +
                       " 列）";
        }
    }
    std::string text;
    for (const Phrase& phrase : kPhrases) {
        if (what.starts_with(phrase.english)) {
            text = phrase.chinese;
            what.remove_prefix(phrase.english.size());
            break;
        }
    }
    // This has to run before the kFound step: in "invalid literal (expected X), found end of
    // input" the ending takes away X and "), found ", and only then does the rest begin with a
    // phrase of kFound.
    for (const Phrase& ending : kEndings) {
        if (const std::size_t at = what.find(ending.english); at != std::string_view::npos) {
            text += what.substr(0, at);
            text += ending.chinese;
            what.remove_prefix(at + ending.english.size());
            break;
        }
    }
    for (const Phrase& found : kFound) {
        if (what.starts_with(found.english)) {
            text += found.chinese;
            what.remove_prefix(found.english.size());
            break;
        }
    }
    text += what;
    return text + position;
}

}  // namespace

// Indexes without a check, so the value must be one of the thirteen positions;
// window_location_from_code is the checked way to get one from a number.
std::string_view window_location_name(WindowLocation location) {
    return kWindowLocationNames[static_cast<std::size_t>(location)];
}

std::optional<WindowLocation> window_location_from_code(std::int64_t code) {
    if (code < 0 || code >= static_cast<std::int64_t>(kWindowLocationNames.size())) {
        return std::nullopt;
    }
    return static_cast<WindowLocation>(code);
}

// Knows the canonical names only; aliases and short forms are left to parse_window_location.
std::optional<WindowLocation> window_location_named(std::string_view name) {
    for (std::size_t code = 0; code < kWindowLocationNames.size(); ++code) {
        if (equals_ascii_ci(name, kWindowLocationNames[code])) {
            return static_cast<WindowLocation>(code);
        }
    }
    return std::nullopt;
}

// The result points into the table and is valid as long as the table's storage; null means that no
// row matches. With codes_in_text false, a text such as "1" is compared with the names alone.
const ConfigEnumEntry* find_config_enum_entry(std::span<const ConfigEnumEntry> table,
                                              const Json& value, bool codes_in_text) {
    // An empty code equals no row's code, so a value that yields no integer can match only by
    // name. Negative text such as "-1" is dropped before the cast, which would turn it into a huge
    // unsigned code.
    std::optional<std::uint64_t> code;
    if (value.is_string()) {
        if (codes_in_text) {
            const auto parsed = parse_config_integer_text(value.get_ref<const std::string&>());
            if (parsed && *parsed >= 0) {
                code = static_cast<std::uint64_t>(*parsed);
            }
        }
    } else {
        code = integer_in_range<std::uint64_t>(value);
    }
    for (const ConfigEnumEntry& row : table) {
        if (code == row.code ||
            (value.is_string() && equals_ascii_ci(value.get_ref<const std::string&>(), row.name))) {
            return &row;
        }
    }
    return nullptr;
}

// Tries the exact aliases, then the canonical names in any letter case, then the short form, so a
// text that is an alias is not read as moves. Blank or unknown text gives none, and the caller
// words the refusal.
std::optional<WindowLocation> parse_window_location(std::string_view text) {
    text = trim_unicode(text);
    if (text.empty()) {
        return std::nullopt;
    }
    for (const auto& alias : kLocationAliases) {
        if (text == alias.text) {
            return static_cast<WindowLocation>(alias.code);
        }
    }
    if (const auto named = window_location_named(text)) {
        return named;
    }
    // Short form: moves from the centre of a keypad whose top row is 1 2 3.
    if (text.size() > 2) {
        return std::nullopt;
    }
    // Each letter is one step from the centre: "tr" goes 5 - 3 + 1 = 3, TopRight, and "b" gives 8,
    // BottomCenter. Upper-case letters are refused.
    int code = 5;
    for (const char c : text) {
        switch (c) {
            case 'b':
                code += 3;
                break;
            case 't':
                code -= 3;
                break;
            case 'l':
                code -= 1;
                break;
            case 'r':
                code += 1;
                break;
            case 'c':
                break;
            default:
                return std::nullopt;
        }
    }
    // Two steps the same way can leave the keypad, as "bb" does with 5 + 3 + 3 = 11. The clamp
    // brings that to 9, so a short form cannot turn into NA or into one of the codes above the
    // grid.
    return static_cast<WindowLocation>(std::clamp(code, 1, 9));
}

// An empty parent stands for the top level and adds no dot. The parent clipListCustomAppearance
// with the key chrome gives clipListCustomAppearance.chrome, the form the rows of kEnumFields use.
std::string join_config_path(std::string_view parent, std::string_view key) {
    if (parent.empty()) {
        return std::string(key);
    }
    std::string path(parent);
    path.push_back('.');
    path.append(key);
    return path;
}

std::optional<std::int64_t> parse_config_integer_text(std::string_view text) {
    return parse_decimal<std::int64_t>(text);
}

// Blank pieces are dropped while order and repeats stay: "primary, ,pin," gives primary and pin,
// and an empty text gives an empty list. For the last piece find returns npos, and substr(0, npos)
// takes all that is left.
std::vector<std::string> split_hover_action_list(std::string_view text) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = trim_unicode(text.substr(0, comma));
        if (!piece.empty()) {
            pieces.emplace_back(piece);
        }
        if (comma == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(comma + 1);
    }
}

std::span<const OldConfigKeyName> old_config_key_names() {
    return kOldNames;
}

std::span<const ListAppearanceKeyPair> list_appearance_key_pairs() {
    return kListAppearancePairs;
}

std::string config_file_name(const std::filesystem::path& path) {
    // The last component as a path names it: trailing separators and "." components do not
    // count, and ".." names no file.
    std::string name = posix_path_file_name(path.native());
    // An empty name equals no file name in the tables, so such a path gets none of the
    // file-specific rules.
    if (!is_valid_utf8(name)) {
        return {};
    }
    return name;
}

Expected<std::filesystem::path, std::string> locate_config_file(const std::filesystem::path& path) {
    // Only shared files are searched for under another letter case. A shared file that exists in
    // no spelling also comes back as given, so the caller sees an ordinary missing file under the
    // name it asked for.
    if (!is_compat_config_file(path) || !path.has_filename()) {
        return path;
    }
    // Any entry under the exact name wins; a failure other than its absence is for the caller's
    // read or write to report.
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link whose target is missing still counts as
    // the exact name and no other spelling is searched.
    if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) {
        return path;
    }
    // The "." serves only the listing; the result is built from parent_path(), so a bare file name
    // stays bare.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string name = path.filename().string();
    std::vector<std::string> matches;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (equals_ascii_ci(entry, name)) {
            matches.push_back(std::move(entry));
        }
    }
    if (matches.empty()) {
        return path;
    }
    if (matches.size() > 1) {
        // Directory order is arbitrary; sorting keeps the message the same from one run to the
        // next.
        std::ranges::sort(matches);
        std::string message =
            process_ui_string("配置文件 ", "The configuration file ") + path.string() +
            process_ui_string(" 有多个仅大小写不同的文件：",
                              " exists several times, differing only in letter case: ");
        for (std::size_t i = 0; i < matches.size(); ++i) {
            message += (i == 0 ? "" : ", ") + matches[i];
        }
        return std::unexpected(message + process_ui_string("。", "."));
    }
    return path.parent_path() / matches.front();
}

// A success with an empty optional means that the file does not exist, which a caller has to tell
// apart from a refusal.
Expected<std::optional<Json>, std::string> load_config_json_file(
    const std::filesystem::path& given_path) {
    const auto located = locate_config_file(given_path);
    if (!located) {
        return std::unexpected(located.error());
    }
    auto loaded = read_located_config_json_file(*located);
    // Recorded under the located path and before any normalising, so the snapshot has the file's
    // own spellings and can be compared with what is on disk. A missing or refused file leaves an
    // earlier snapshot in place.
    if (loaded && loaded->has_value()) {
        remember_config_file_snapshot(*located, **loaded);
    }
    return loaded;
}

// Neither looks for another spelling nor touches the snapshot. That is what lets
// config_file_damage examine a file without making it count as content the program has taken in.
Expected<std::optional<Json>, std::string> read_located_config_json_file(
    const std::filesystem::path& path, ConfigMessageFor reader) {
    auto bytes = read_file_if_exists(path);
    if (!bytes) {
        return std::unexpected(speaks_chinese(reader)
                                   ? "读取配置 " + path.string() + " 失败：" + bytes.error()
                                   : "Reading the configuration " + path.string() +
                                         " failed: " + bytes.error());
    }
    if (!*bytes) {
        return std::optional<Json>{};
    }
    auto value = format_invalid_config_json(path, **bytes, reader);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    return std::optional<Json>{std::move(*value)};
}

std::string config_not_an_object_message(const std::filesystem::path& path,
                                         ConfigMessageFor reader) {
    return speaks_chinese(reader) ? "配置 " + path.string() + " 必须是对象，原内容未覆盖。"
                                  : "The configuration " + path.string() +
                                        " must be a JSON object; its content was left as it was.";
}

// Returns the parsed value when the bytes are valid JSON; only a failure builds the message.
Expected<Json, std::string> format_invalid_config_json(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       ConfigMessageFor reader) {
    // The mark has to go before parsing, because the JSON reader reports one in front of the value
    // as an error.
    bytes = without_utf8_bom(bytes);
    // A key written twice keeps its last value, as ordinary JSON readers (the older edition's
    // among them) do; keys that differ only in letter case are refused by the lookups.
    auto value = parse_json(bytes, DuplicateKeys::KeepLast);
    if (!value) {
        // With a Chinese UI a window message gets the detail translated as well. The log keeps the
        // reader's English detail behind its Chinese opening, and a window of an English UI gets
        // English throughout.
        const bool chinese = speaks_chinese(reader);
        return std::unexpected(
            (chinese ? "配置 " + path.string() + " JSON 无效，未使用默认值："
                     : "Configuration " + path.string() +
                           " is not valid JSON; the default was not used: ") +
            json_error_text(value.error().detail, chinese && reader == ConfigMessageFor::Window));
    }
    return std::move(*value);
}

// Returns a copy of the member whose name equals the key ignoring ASCII case, or an empty optional
// when there is none; a member that is null comes back as a null value and not as empty. Older key
// names are not considered here, unlike in find_config_field.
Expected<std::optional<Json>, std::string> check_config_key_case(const Json& value,
                                                                 std::string_view key) {
    if (!value.is_object()) {
        return std::unexpected(process_ui_string("配置必须是 JSON 对象。",
                                                 "The configuration must be a JSON object."));
    }
    const Json* found = nullptr;
    for (const auto& [name, member] : value.items()) {
        if (equals_ascii_ci(name, key)) {
            if (found != nullptr) {
                return std::unexpected(
                    process_ui_string("配置字段 ", "The configuration field ") + std::string(key) +
                    process_ui_string(" 有重复大小写名称。",
                                      " is written twice in different letter case."));
            }
            found = &member;
        }
    }
    if (found == nullptr) {
        return std::optional<Json>{};
    }
    return std::optional<Json>{*found};
}

// Gives the common form under which keys are compared: in GlobalConfig.json both "FontForeground"
// and "FontForegroundColor" give "fontforegroundcolor", while in ClipConfig.json the first stays
// "fontforeground". The result is for comparing only, since lower-casing loses the spelling to
// write.
std::string canonical_config_key(std::string_view file, std::string_view key) {
    for (const auto& row : kOldNames) {
        if (equals_ascii_ci(file, row.file) && equals_ascii_ci(key, row.old_key)) {
            return ascii_lower(row.current_key);
        }
    }
    return ascii_lower(key);
}

// Rebuilds the object member by member and writes the new key when it comes to the old one. When
// the names differ the old key must be present, else the value is dropped. The value is a
// parameter of its own and not a reference into the object, because the members are moved out
// during the rebuild.
void rename_config_member(Json& object, const std::string& old_key, const std::string& new_key,
                          Json value) {
    if (old_key == new_key) {
        object[new_key] = std::move(value);
        return;
    }
    Json renamed = Json::object();
    for (auto& [key, member] : object.items()) {
        if (key == old_key) {
            renamed[new_key] = std::move(value);
        } else {
            renamed[key] = std::move(member);
        }
    }
    object = std::move(renamed);
}

// The names are copied, so the list stays valid while the object is changed; anything but an
// object gives an empty list.
std::vector<std::string> config_object_keys(const Json& value) {
    std::vector<std::string> keys;
    if (value.is_object()) {
        keys.reserve(value.size());
        for (const auto& [key, member] : value.items()) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Returns the spelling the file uses, which callers need to read or rename the member, or an empty
// optional when the field is absent. The scan goes on after a hit because a second one is an
// error: with both WindowBackground and WindowBackgroundColor in GlobalConfig.json, nothing tells
// which value holds.
Expected<std::optional<std::string>, std::string> find_config_field(
    std::string_view file, std::span<const std::string> keys, std::string_view field) {
    const std::string wanted = canonical_config_key(file, field);
    const std::string* match = nullptr;
    for (const auto& key : keys) {
        if (canonical_config_key(file, key) != wanted) {
            continue;
        }
        if (match != nullptr) {
            return std::unexpected(
                process_ui_string("配置字段 ", "The configuration field ") + std::string(field) +
                process_ui_string(
                    " 有重复新旧/大小写名称。",
                    " is written twice, under its old and new name or in different letter "
                    "case."));
        }
        match = &key;
    }
    if (match == nullptr) {
        return std::optional<std::string>{};
    }
    return std::optional<std::string>{*match};
}

// Without a row the result is none and the caller decides what the null means. In
// GlobalConfig.json a null WindowBackgroundBlend gives 70, and a null WindowBackground gives
// "#FFFFFFFF" by way of its current name.
std::optional<Json> config_null_default(std::string_view file, std::string_view path) {
    const std::string key = canonical_config_key(file, path);
    for (const auto& row : kNullDefaults) {
        if (!equals_ascii_ci(file, row.file) || key != ascii_lower(row.path)) {
            continue;
        }
        switch (row.kind) {
            case NullKind::EmptyText:
                return Json(std::string());
            case NullKind::Text:
                return Json(std::string(row.text));
            case NullKind::True:
                return Json(true);
            case NullKind::False:
                return Json(false);
            case NullKind::Integer:
                return Json(row.integer);
        }
    }
    return std::nullopt;
}

std::optional<std::span<const ConfigEnumEntry>> config_enum_table(std::string_view file,
                                                                  std::string_view path) {
    for (const auto& field : kEnumFields) {
        if (equals_ascii_ci(file, field.file) && equals_ascii_ci(path, field.path)) {
            return field.table;
        }
    }
    return std::nullopt;
}

bool config_enum_keeps_code(std::string_view file, std::string_view path) {
    return (equals_ascii_ci(file, "FavorConfig.json") &&
            equals_ascii_ci(path, "DefaultInsertPos")) ||
           (equals_ascii_ci(file, kClipConfigFile) && equals_ascii_ci(path, "clipListExecuteMode"));
}

// The prefix test covers numbered names such as ShowWindowLocation1 and ShowWindowLocation2. It
// looks at the start of the whole path, so a field of that name inside a nested object does not
// count.
bool is_window_location_field(std::string_view path) {
    return starts_with_ascii_ci(path, "ShowWindowLocation") ||
           equals_ascii_ci(path, "ShowMenuLocation");
}

Expected<Json, std::string> normalize_config_field_value(std::string_view file,
                                                         std::string_view path, const Json& value) {
    // Nulls leave first; otherwise a null without a table default would be refused as a wrong type
    // by the location and enumeration checks.
    if (value.is_null()) {
        return value;
    }
    if (is_window_location_field(path)) {
        return normalize_window_location_value(path, value);
    }
    if (const auto table = config_enum_table(file, path)) {
        return normalize_enum_value(file, path, *table, value);
    }
    return value;
}

// Walks the template and not the file: the template's keys end up in the result under the
// template's spelling, and keys it lacks survive because the result starts as a copy of the file's
// object. Where either side is not an object the file's value is returned as it is, so a wrong
// type is not reported here.
Expected<Json, std::string> normalize_config_json(std::string_view file,
                                                  std::string_view parent_path, const Json& current,
                                                  const Json& template_value) {
    if (!current.is_object() || !template_value.is_object()) {
        return current;
    }
    Json result = current;
    const std::vector<std::string> keys = config_object_keys(current);
    for (const auto& [key, default_value] : template_value.items()) {
        const auto spelling = find_config_field(file, keys, key);
        if (!spelling) {
            return std::unexpected(spelling.error());
        }
        if (!*spelling) {
            // An absent field takes the template's value directly, without passing through the
            // normalising below.
            result[key] = default_value;
            continue;
        }
        const std::string path = join_config_path(parent_path, key);
        // Read from current and not from result, because the spellings in keys belong to current,
        // while earlier rounds may have renamed members of result.
        Json value = current.at(**spelling);
        if (value.is_null()) {
            // A null without a row in the table stays null even where the template has a value, so
            // null and absent are treated differently.
            value = config_null_default(file, path).value_or(Json(nullptr));
        } else {
            auto nested = normalize_config_json(file, path, value, default_value);
            if (!nested) {
                return std::unexpected(nested.error());
            }
            value = std::move(*nested);
        }
        auto normalized = normalize_config_field_value(file, path, value);
        if (!normalized) {
            return std::unexpected(normalized.error());
        }
        // An older FontForeground in GlobalConfig.json is stored as FontForegroundColor when the
        // template has that key, so later readers need only the template's spelling.
        rename_config_member(result, **spelling, key, std::move(*normalized));
    }
    // Runs after the loop because it builds on the appearance the loop has left in result, and
    // only at the top level, where the flat keys are looked for. An empty object has no flat keys
    // to move.
    if (equals_ascii_ci(file, kClipConfigFile) && parent_path.empty() && !current.empty()) {
        if (auto migrated = migrate_list_appearance(file, current, result); !migrated) {
            return std::unexpected(migrated.error());
        }
    }
    return result;
}

}  // namespace qm
