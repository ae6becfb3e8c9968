#include "core/config/files/clip_config_file.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/config/config_defaults.h"
#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/config/forms/setting_ranges.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

namespace {

// A member's value as the start-up names it: compact JSON, cut to about 40 bytes on a character
// boundary.
std::string shown_value(const Json& value) {
    std::string text = dump_json_compact(value);
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown) {
        return text;
    }
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut) + "…";
}

// Each member of the file's object that the reader refuses on its own (a text where a number
// belongs, a fraction, null) takes the default's value, and a repair names it: one field a
// hand edit got wrong must not cost the user the whole file or the start.
void keep_readable_members(Json& value, const Json& defaults, std::vector<SettingRepair>& found) {
    if (!value.is_object()) {
        return;
    }
    for (auto member : value.items()) {
        const auto fallback = defaults.find(member.key());
        if (fallback == defaults.end()) {
            continue;
        }
        Json alone = defaults;
        alone[member.key()] = member.value();
        if (deserialize_clip_config_dto(alone)) {
            continue;
        }
        const std::string key = member.key();
        const std::string shown = shown_value(member.value());
        const std::string used = shown_value(*fallback);
        found.push_back(SettingRepair{
            .file = std::string(kClipConfigFile),
            .key = key,
            .english = std::string(kClipConfigFile) + ": " + key + " " + shown +
                       " cannot be read; " + used + " is used instead.",
            .chinese = std::string(kClipConfigFile) + "：" + key + " 的值 " + shown +
                       " 无法读取，本次改用 " + used + "。",
        });
        member.value() = *fallback;
    }
}

}  // namespace

Expected<ClipConfigDto, std::string> load_clip_config_file(
    const std::filesystem::path& configs_folder, std::vector<SettingRepair>* repairs) {
    const ClipConfigDto defaults = default_clip_config();
    const Json default_value = serialize_clip_config_dto(defaults);
    auto loaded = read_normalized_config_file(configs_folder / kClipConfigFile, default_value);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (!loaded->has_value()) {
        return defaults;
    }
    std::vector<SettingRepair> found;
    keep_readable_members((*loaded)->value, default_value, found);
    auto config = deserialize_clip_config_dto((*loaded)->value);
    if (!config) {
        return std::unexpected(config_fields_incompatible_message((*loaded)->path, config.error()));
    }
    if (repairs != nullptr) {
        repairs->insert(repairs->end(), found.begin(), found.end());
    }
    const struct {
        std::string_view key;
        std::int32_t ClipConfigDto::*member;
    } ranged[] = {
        {"MaxItemSize", &ClipConfigDto::max_item_size},
        {"DefaultPasteDelay", &ClipConfigDto::default_paste_delay},
        {"ClipListImagePreviewMaxHeightPx", &ClipConfigDto::clip_list_image_preview_max_height_px},
        {"SplitLinesMaxCount", &ClipConfigDto::split_lines_max_count},
    };
    for (const auto& [key, member] : ranged) {
        auto repair =
            keep_setting_in_range(kClipConfigFile, key, (*config).*member, defaults.*member);
        if (repair && repairs != nullptr) {
            repairs->push_back(std::move(*repair));
        }
    }
    return config;
}

}  // namespace qm
