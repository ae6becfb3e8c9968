#include "core/config/files/clip_config_file.h"

#include "core/config/config_defaults.h"
#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/util/expected.h"

namespace qm {

Expected<ClipConfigDto, std::string> load_clip_config_file(
    const std::filesystem::path& configs_folder) {
    const ClipConfigDto defaults = default_clip_config();
    auto config =
        load_config_record(configs_folder / kClipConfigFile, defaults,
                           serialize_clip_config_dto(defaults), deserialize_clip_config_dto);
    if (config && config->max_item_size < 1) {
        return std::unexpected(std::string("ClipConfig.MaxItemSize 必须至少为 1，未使用默认值。"));
    }
    return config;
}

}  // namespace qm
