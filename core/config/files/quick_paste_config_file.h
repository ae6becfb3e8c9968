#pragma once
// Loading the quick-paste settings (QuickPasteConfig.json in the Configs folder) while the host
// starts.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/forms/setting_ranges.h"
#include "core/config/records/quick_paste_config.h"

namespace qm {

// The quick-paste settings of Configs/QuickPasteConfig.json: the defaults when the file is
// absent (nothing is written), else the file after the compatibility pass (keys in any letter
// case, MouseWheelTrigger and the two shortcut actions by word or number made canonical) read
// strictly. A member of the wrong kind (readable_members.h) or a number outside its setting's
// range (setting_ranges.h) takes its default for this run (the file is left as it is), with a
// repair for `repairs` when given. Stops with the read, JSON or enumeration message, or
// "配置 {path} 字段不兼容，未使用默认值：..." when the file does not fit as a whole (an array of
// the wrong length).
Expected<QuickPasteConfig, std::string> load_quick_paste_config_file(
    const std::filesystem::path& configs_folder, std::vector<SettingRepair>* repairs = nullptr);

}  // namespace qm
