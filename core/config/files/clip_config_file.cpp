#include "core/config/files/clip_config_file.h"

#include <string>

#include "core/config/config_defaults.h"
#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/config/forms/setting_ranges.h"
#include "core/util/expected.h"

namespace qm {

Expected<ClipConfigDto, std::string> load_clip_config_file(
    const std::filesystem::path& configs_folder, std::vector<std::string>* repairs) {
    const ClipConfigDto defaults = default_clip_config();
    auto config =
        load_config_record(configs_folder / kClipConfigFile, defaults,
                           serialize_clip_config_dto(defaults), deserialize_clip_config_dto);
    if (!config) {
        return config;
    }
    if (config->max_item_size < 1) {
        return std::unexpected(std::string("ClipConfig.MaxItemSize 必须至少为 1，未使用默认值。"));
    }
    // Any smaller limit in its place would delete clips at the next trim.
    const NumericSettingRange& history = *find_numeric_setting_range("MaxItemSize");
    if (config->max_item_size > history.max) {
        return std::unexpected("ClipConfig.MaxItemSize 不能大于 " +
                               std::to_string(static_cast<std::int64_t>(history.max)) +
                               "，未使用默认值。");
    }
    const struct {
        std::string_view key;
        std::int32_t ClipConfigDto::*member;
    } ranged[] = {
        {"DefaultPasteDelay", &ClipConfigDto::default_paste_delay},
        {"ClipListImagePreviewMaxHeightPx", &ClipConfigDto::clip_list_image_preview_max_height_px},
        {"SplitLinesMaxCount", &ClipConfigDto::split_lines_max_count},
    };
    for (const auto& [key, member] : ranged) {
        auto line =
            keep_setting_in_range(kClipConfigFile, key, (*config).*member, defaults.*member);
        if (line && repairs != nullptr) {
            repairs->push_back(std::move(*line));
        }
    }
    return config;
}

}  // namespace qm
