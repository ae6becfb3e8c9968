#pragma once
// Loading the quick-paste settings (QuickPasteConfig.json in the Configs folder) while the host
// starts.

#include <filesystem>
#include <string>

#include "core/config/records/quick_paste_config.h"

namespace qm {

// The quick-paste settings of Configs/QuickPasteConfig.json: the defaults when the file is
// absent (nothing is written), else the file after the compatibility pass (keys in any letter
// case, MouseWheelTrigger and the two shortcut actions by word or number made canonical) read
// strictly. Values are taken as stored (the ranges apply only to form changes). Stops with the
// read, JSON or enumeration message, or "配置 {path} 字段不兼容，未使用默认值：..." when a field
// does not fit (null included).
Expected<QuickPasteConfig, std::string> load_quick_paste_config_file(
    const std::filesystem::path& configs_folder);

}  // namespace qm
