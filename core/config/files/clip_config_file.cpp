#include "core/config/files/clip_config_file.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/config/config_defaults.h"
#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/config/files/readable_members.h"
#include "core/config/forms/setting_ranges.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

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
    // Only an object, or the positional form holding every field, is a record: anything else
    // (a short list such as [1, 2] among them) is the file's own fault, not its first field's.
    const Json& value = (*loaded)->value;
    if (!value.is_object() && !(value.is_array() && value.size() == default_value.size())) {
        return std::unexpected(config_not_an_object_message((*loaded)->path));
    }
    std::vector<SettingRepair> found;
    keep_readable_members((*loaded)->value, default_value, kClipConfigFile,
                          deserialize_clip_config_dto, found);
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
