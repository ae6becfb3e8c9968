#pragma once
// Reading the JSON configuration files that the older edition of the program reads and writes
// too: one file read safely, fields found under their current or older names in any letter case,
// and the compatibility pass that brings a file's object into the canonical form of a template
// (the JSON form of the record's default value) before the record's reader sees it.
// Messages are in Chinese only; they never depend on the UI language.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Where a window opens. The number is the code the older edition stores and the settings accept
// as text; the name (window_location_name) is the form written back.
enum class WindowLocation : std::uint8_t {
    NA = 0,
    TopLeft = 1,
    TopCenter = 2,
    TopRight = 3,
    LeftCenter = 4,
    CenterScreen = 5,
    RightCenter = 6,
    BottomLeft = 7,
    BottomCenter = 8,
    BottomRight = 9,
    MouseAround = 10,
    MouseRightBottom = 11,
    InScreen = 12,
};

// The canonical name of a location ("NA", "TopLeft", ..., "InScreen").
std::string_view window_location_name(WindowLocation location);
// The location with the code 0..12, or none.
std::optional<WindowLocation> window_location_from_code(std::int64_t code);
// Reads a configured location from text, trimmed of Unicode white space: the codes "0" to "12",
// "Na", "na", "c" (5), "m1" (10), "m2" (11), the names in any ASCII letter case, and at most two
// of the letters b, c, l, r, t moving from the centre like an upside-down keypad ("t" 2, "br" 9).
// None for empty text and anything else.
std::optional<WindowLocation> parse_window_location(std::string_view text);
// The location whose canonical name is the text in any ASCII letter case, or none.
std::optional<WindowLocation> window_location_named(std::string_view name);

// One row of an enumeration table: the code the older edition stores and the canonical name.
struct ConfigEnumEntry {
    std::uint64_t code;
    std::string_view name;
};

// The list settings file, and the object of its list-appearance fields.
inline constexpr std::string_view kClipConfigFile = "ClipConfig.json";
inline constexpr std::string_view kListAppearanceKey = "clipListCustomAppearance";

// A field the older edition keeps under an earlier name (one misspelt).
struct OldConfigKeyName {
    std::string_view file;
    std::string_view old_key;      // as the older edition writes it
    std::string_view current_key;  // as this system writes it
    bool written_back;             // a file in the older style gets the old key on save
};

// Every renamed field; letter case of files and keys does not count when looking them up.
std::span<const OldConfigKeyName> old_config_key_names();

// One older flat list-appearance key of ClipConfig.json and the field of the
// clipListCustomAppearance object that replaces it.
struct ListAppearanceKeyPair {
    std::string_view old_key;
    std::string_view new_field;
};

// The five pairs in their fixed order (chrome, layout, showProcess, showTime, hoverActions).
std::span<const ListAppearanceKeyPair> list_appearance_key_pairs();

// A field path: `key` below `parent` ("clipListCustomAppearance.chrome"), or `key` alone when
// the parent path is empty.
std::string join_config_path(std::string_view parent, std::string_view key);

// An integer that a file holds as text: an optional "+" or "-" and decimal digits only, within
// the signed 64-bit range; none for anything else.
std::optional<std::int64_t> parse_config_integer_text(std::string_view text);

// The older comma-separated hover-action list: the pieces between the commas, trimmed of
// Unicode white space, empty pieces left out.
std::vector<std::string> split_hover_action_list(std::string_view text);

// The name that file-specific rules compare: the path's last component, or the empty name when
// the path has none or it is not valid UTF-8.
std::string config_file_name(const std::filesystem::path& path);

// The file on disk that holds a shared configuration file (is_compat_config_file). The older
// edition ran where file names ignore letter case, so its file may be spelt otherwise (the older
// name "globalconfig.json" of GlobalConfig.json): the path itself when it exists, else the one
// entry of its folder whose name equals the path's name ignoring ASCII case, else the path
// itself. Any other path is returned as given. A message when several entries match.
Expected<std::filesystem::path, std::string> locate_config_file(const std::filesystem::path& path);

// Whom a message about a configuration file is for: a window shows it in the UI language (the
// JSON reader's reason included); the log keeps the Chinese wording with the reader's own
// reason, whatever the UI speaks.
enum class ConfigMessageFor : std::uint8_t { Window, Log };

// Reads a configuration file, found with locate_config_file: none when it does not exist, its
// JSON value, or the message "读取配置 {path} 失败：{error}" / the invalid-JSON message of
// format_invalid_config_json (naming the file that was read), in the UI language.
Expected<std::optional<Json>, std::string> load_config_json_file(const std::filesystem::path& path);
// load_config_json_file for a path that locate_config_file has already returned.
// The messages are worded for `reader`.
Expected<std::optional<Json>, std::string> read_located_config_json_file(
    const std::filesystem::path& located_path, ConfigMessageFor reader = ConfigMessageFor::Window);

// "配置 {path} 必须是对象，原内容未覆盖。" worded for `reader`: a file whose JSON is no object,
// which a save leaves untouched.
std::string config_not_an_object_message(const std::filesystem::path& path,
                                         ConfigMessageFor reader = ConfigMessageFor::Window);

// Parses a file's bytes, a leading UTF-8 byte-order mark skipped; the message
// "配置 {path} JSON 无效，未使用默认值：{error}" worded for `reader` on failure.
Expected<Json, std::string> format_invalid_config_json(
    const std::filesystem::path& path, std::string_view bytes,
    ConfigMessageFor reader = ConfigMessageFor::Window);

// The value under `key` found ignoring ASCII case, or none; a message when `value` is not an
// object or holds two keys equal to `key` ignoring case.
Expected<std::optional<Json>, std::string> check_config_key_case(const Json& value,
                                                                 std::string_view key);

// The comparison key of a field: the key in ASCII lower case, an older name mapped to the
// comparison key of the current field it stands for.
std::string canonical_config_key(std::string_view file, std::string_view key);

// Moves the member under `old_key` to the key `new_key` with the value `value`, in the member's
// place among the others.
void rename_config_member(Json& object, const std::string& old_key, const std::string& new_key,
                          Json value);

// The keys of an object in file order; empty for any other value.
std::vector<std::string> config_object_keys(const Json& value);

// The spelling under which `keys` (one object's keys in file order) hold `field` under its
// current or an older name in any letter case; none when absent; a message when two keys do.
Expected<std::optional<std::string>, std::string> find_config_field(
    std::string_view file, std::span<const std::string> keys, std::string_view field);

// The value that a null stands for in this file at this field path, or none (null stays null).
std::optional<Json> config_null_default(std::string_view file, std::string_view path);

// The first row of the table that the value stands for: a string equal to its name in any ASCII
// letter case, or its code as a JSON integer or, when codes_in_text, as text that
// parse_config_integer_text reads. None when no row matches.
const ConfigEnumEntry* find_config_enum_entry(std::span<const ConfigEnumEntry> table,
                                              const Json& value, bool codes_in_text);

// The enumeration table of a field path (compared ignoring ASCII case), or none.
std::optional<std::span<const ConfigEnumEntry>> config_enum_table(std::string_view file,
                                                                  std::string_view path);

// Whether an enumeration field keeps its numeric code as its canonical form
// (DefaultInsertPos of FavorConfig.json, clipListExecuteMode of ClipConfig.json).
bool config_enum_keeps_code(std::string_view file, std::string_view path);

// Whether a field path is a window location: it begins with "ShowWindowLocation" or equals
// "ShowMenuLocation", ignoring ASCII case, in any file.
bool is_window_location_field(std::string_view path);

// The canonical form of one field value: window locations as their names, enumerations as their
// names (or codes, see config_enum_keeps_code), every other value unchanged; or a message.
Expected<Json, std::string> normalize_config_field_value(std::string_view file,
                                                         std::string_view path, const Json& value);

// The compatibility pass: a new value holding `current` brought into the form of
// `template_value` (fields under the template's keys, missing fields from the template, nulls
// replaced, enumerations and locations canonical, unknown keys kept, ClipConfig.json's flat
// list-appearance keys migrated), or a message. Callers pass an empty parent path.
Expected<Json, std::string> normalize_config_json(std::string_view file,
                                                  std::string_view parent_path, const Json& current,
                                                  const Json& template_value);

}  // namespace qm
