#include "core/config/files/clip_config_file.h"

#include <string>

#include "core/config/config_defaults.h"
#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/config/forms/setting_ranges.h"
#include "core/util/expected.h"

namespace qm {

Expected<ClipConfigDto, std::string> load_clip_config_file(
    const std::filesystem::path& configs_folder, std::vector<SettingRepair>* repairs) {
    const ClipConfigDto defaults = default_clip_config();
    auto config =
        load_config_record(configs_folder / kClipConfigFile, defaults,
                           serialize_clip_config_dto(defaults), deserialize_clip_config_dto);
    if (!config) {
        return config;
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
