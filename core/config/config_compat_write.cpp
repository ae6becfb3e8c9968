#include "core/config/config_compat_write.h"

#include <clocale>
#include <cwctype>
#include <vector>

#include "core/config/config_json.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/expected.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kCompatFiles[] = {
    "ClipConfig.json",       "UserConfig.json",       "PanelConfig.json",
    "FavorConfig.json",      "GlobalConfig.json",     "GlobalHotkeys.json",
    "ClipFilterConfig.json", "QuickPasteConfig.json", "GlobalMenuConfig.json",
    "FileMenuConfig.json",   "TextActionData.json",   "user_favorMenu.json",
};

// Keys that only the older edition writes into ClipConfig.json (this system writes camelCase).
constexpr std::string_view kClipConfigLegacyMarkers[] = {
    "MaxItemSize", "DismissBehavior", "AllowDuplicateCopy", "UsingNumberKeyToPaste",
    "TextProcessExpresstion"};

// The upper-case form of one character (the rest of the text is kept as it is).
std::string upper_first_character(std::string_view key) {
    const Utf8Char first = decode_utf8_at(key, 0);
    std::string result;
    if (first.code_point < 0x80) {
        result.push_back(ascii_upper(key.substr(0, 1))[0]);
    } else {
        char32_t upper = first.code_point;
        // The C library's Unicode tables (its built-in C.UTF-8 locale) map one character to
        // one; the locale object is local so no process-wide setting changes.
        if (locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{}); locale) {
            upper =
                static_cast<char32_t>(::towupper_l(static_cast<wint_t>(first.code_point), locale));
            ::freelocale(locale);
        }
        append_utf8(result, upper);
    }
    result.append(key.substr(first.length));
    return result;
}

Expected<Json, std::string> merge_hover_actions(const Json& existing, const Json& actions) {
    if (!actions.is_array()) {
        return std::unexpected(process_ui_string("自定义悬停操作必须是数组。",
                                                 "The custom hover actions must be a list."));
    }
    std::vector<std::string> texts;
    for (const Json& action : actions) {
        if (!action.is_string()) {
            return std::unexpected(process_ui_string("自定义悬停操作必须是字符串。",
                                                     "Each custom hover action must be text."));
        }
        texts.push_back(action.get<std::string>());
    }
    if (existing.is_string() &&
        split_hover_action_list(existing.get_ref<const std::string&>()) == texts) {
        return existing;
    }
    return Json(join(texts, ","));
}

// Writes the new list appearance into ClipConfig.json's older flat keys.
Expected<void, std::string> write_flat_list_appearance(std::string_view file, const Json& existing,
                                                       std::span<const std::string> keys,
                                                       const Json& appearance, Json& result) {
    for (const auto& pair : list_appearance_key_pairs()) {
        const auto new_value = appearance.find(std::string(pair.new_field));
        if (new_value == appearance.end()) {
            continue;
        }
        const auto spelling = find_config_field(file, keys, pair.old_key);
        if (!spelling) {
            return std::unexpected(spelling.error());
        }
        const std::string target = spelling->value_or(std::string(pair.old_key));
        const auto stored = existing.find(target);
        const Json stored_value = stored == existing.end() ? Json(nullptr) : *stored;
        Expected<Json, std::string> value =
            pair.new_field == "hoverActions"
                ? merge_hover_actions(stored_value, *new_value)
                : merge_config_for_save(file, join_config_path(kListAppearanceKey, pair.new_field),
                                        stored_value, *new_value);
        if (!value) {
            return std::unexpected(value.error());
        }
        result[target] = std::move(*value);
    }
    return {};
}

Expected<Json, std::string> merge_objects(std::string_view file, std::string_view path,
                                          const Json& existing, const Json& new_value) {
    const bool legacy = is_legacy_style_config_object(file, existing);
    const bool clip_config = equals_ascii_ci(file, kClipConfigFile);
    const std::vector<std::string> keys = config_object_keys(existing);
    Json result = existing;
    for (const auto& [key, value] : new_value.items()) {
        if (clip_config && path.empty() && legacy && equals_ascii_ci(key, kListAppearanceKey) &&
            value.is_object()) {
            const auto spelling = find_config_field(file, keys, kListAppearanceKey);
            if (!spelling) {
                return std::unexpected(spelling.error());
            }
            if (!*spelling) {
                if (auto written = write_flat_list_appearance(file, existing, keys, value, result);
                    !written) {
                    return std::unexpected(written.error());
                }
                continue;
            }
        }
        const auto spelling = find_config_field(file, keys, key);
        if (!spelling) {
            return std::unexpected(spelling.error());
        }
        if (*spelling) {
            auto merged = merge_config_for_save(file, join_config_path(path, key),
                                                existing.at(**spelling), value);
            if (!merged) {
                return std::unexpected(merged.error());
            }
            result[**spelling] = std::move(*merged);
        } else {
            result[legacy ? legacy_style_config_key(file, key) : key] = value;
        }
    }
    return result;
}

// The id an array element is matched by: its "id", or lacking that its "Id".
const Json* element_id(const Json& element) {
    if (!element.is_object()) {
        return nullptr;
    }
    if (const auto it = element.find("id"); it != element.end()) {
        return &*it;
    }
    if (const auto it = element.find("Id"); it != element.end()) {
        return &*it;
    }
    return nullptr;
}

Expected<Json, std::string> merge_arrays(std::string_view file, const Json& existing,
                                         const Json& new_value) {
    Json result = Json::array();
    const bool same_length = existing.size() == new_value.size();
    for (std::size_t i = 0; i < new_value.size(); ++i) {
        const Json& element = new_value[i];
        const Json* counterpart = nullptr;
        if (const Json* id = element_id(element)) {
            for (const Json& candidate : existing) {
                const Json* candidate_id = element_id(candidate);
                if (candidate_id != nullptr && *candidate_id == *id) {
                    counterpart = &candidate;
                    break;
                }
            }
        } else if (same_length) {
            counterpart = &existing[i];
        }
        if (counterpart == nullptr) {
            result.push_back(element);
            continue;
        }
        // Fields inside elements are looked up by their own keys, as at the top level.
        auto merged = merge_config_for_save(file, "", *counterpart, element);
        if (!merged) {
            return std::unexpected(merged.error());
        }
        result.push_back(std::move(*merged));
    }
    return result;
}

Expected<Json, std::string> merge_scalar(std::string_view file, std::string_view path,
                                         const Json& existing, const Json& new_value) {
    if (existing.is_null()) {
        if (const auto replacement = config_null_default(file, path);
            replacement && *replacement == new_value) {
            return existing;  // the file's null still stands for this value
        }
    }
    if (existing.is_null() || new_value.is_null() ||
        (!is_window_location_field(path) && !config_enum_table(file, path))) {
        return new_value;
    }
    const auto stored = normalize_config_field_value(file, path, existing);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    const auto wanted = normalize_config_field_value(file, path, new_value);
    if (!wanted) {
        return std::unexpected(wanted.error());
    }
    if (*stored == *wanted) {
        return existing;
    }
    if (const auto code = config_enum_code(file, path, new_value)) {
        if (existing.is_string() &&
            parse_config_integer_text(existing.get_ref<const std::string&>())) {
            return Json(std::to_string(*code));
        }
        if (existing.is_number()) {
            return Json(*code);
        }
    }
    return new_value;
}

}  // namespace

bool is_compat_config_file(const std::filesystem::path& path) {
    const std::string name = config_file_name(path);
    for (const auto file : kCompatFiles) {
        if (!name.empty() && equals_ascii_ci(name, file)) {
            return true;
        }
    }
    return false;
}

bool is_legacy_style_config_object(std::string_view file, const Json& existing) {
    if (!existing.is_object()) {
        return false;
    }
    if (equals_ascii_ci(file, kClipConfigFile)) {
        for (const auto& [key, value] : existing.items()) {
            for (const auto marker : kClipConfigLegacyMarkers) {
                if (key == marker) {
                    return true;
                }
            }
            for (const auto& pair : list_appearance_key_pairs()) {
                if (equals_ascii_ci(key, pair.old_key)) {
                    return true;
                }
            }
        }
        return false;
    }
    for (const auto& [key, value] : existing.items()) {
        if (!key.empty() && key.front() >= 'A' && key.front() <= 'Z') {
            return true;
        }
    }
    return false;
}

std::string legacy_style_config_key(std::string_view file, std::string_view key) {
    for (const OldConfigKeyName& row : old_config_key_names()) {
        if (row.written_back && equals_ascii_ci(file, row.file) &&
            equals_ascii_ci(key, row.current_key)) {
            return std::string(row.old_key);
        }
    }
    if (key.empty()) {
        return {};
    }
    return upper_first_character(key);
}

std::optional<std::uint64_t> config_enum_code(std::string_view file, std::string_view path,
                                              const Json& value) {
    if (is_window_location_field(path)) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        const auto location = window_location_named(value.get_ref<const std::string&>());
        if (!location) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(*location);
    }
    const auto table = config_enum_table(file, path);
    if (!table) {
        return std::nullopt;
    }
    if (const ConfigEnumEntry* row = find_config_enum_entry(*table, value, false)) {
        return row->code;
    }
    return std::nullopt;
}

Expected<Json, std::string> merge_config_for_save(std::string_view file, std::string_view path,
                                                  const Json& existing, const Json& new_value) {
    if (existing.is_object() && new_value.is_object()) {
        return merge_objects(file, path, existing, new_value);
    }
    if (existing.is_array() && new_value.is_array()) {
        return merge_arrays(file, existing, new_value);
    }
    return merge_scalar(file, path, existing, new_value);
}

}  // namespace qm
