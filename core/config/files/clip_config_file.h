#pragma once
// Loading the clipboard settings (ClipConfig.json in the Configs folder) while the host starts.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/records/clip_config.h"

namespace qm {

// The clipboard settings of Configs/ClipConfig.json: the default record when the file is absent
// (nothing is written), else the file after the compatibility pass (letter case and old names,
// enumerations and window locations, the older flat list-appearance keys) read strictly. Stops
// with the read, JSON or compatibility message, with "配置 {path} 字段不兼容，未使用默认值：..."
// when a field does not fit, and with "ClipConfig.MaxItemSize 必须至少为 1，未使用默认值。" when
// the history limit is below 1 (or "ClipConfig.MaxItemSize 不能大于 {max}，未使用默认值。" above
// the upper bound of its range: a smaller limit in its place would delete clips). Any other
// number outside its setting's range (setting_ranges.h) takes its default, with a line for
// `repairs` when given. The start-up repairs (clipMonitorOn, normalize_loaded_clip_config) are
// the caller's.
Expected<ClipConfigDto, std::string> load_clip_config_file(
    const std::filesystem::path& configs_folder, std::vector<std::string>* repairs = nullptr);

}  // namespace qm
