#pragma once
// Loading the clipboard settings (ClipConfig.json in the Configs folder) while the host starts.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/forms/setting_ranges.h"
#include "core/config/records/clip_config.h"

namespace qm {

// The clipboard settings of Configs/ClipConfig.json: the default record when the file is absent
// (nothing is written), else the file after the compatibility pass (letter case and old names,
// enumerations and window locations, the older flat list-appearance keys) read strictly. Stops
// with the read, JSON or compatibility message; with config_not_an_object_message when the file
// is neither an object nor the positional array of every field (a shorter or longer array, a
// number, a text, null); or with "配置 {path} 字段不兼容，未使用默认值：..." when a field of the
// record does not fit (a text where a switch belongs, a repeated key). A
// member the reader refuses on its own (a text where a number belongs, a fraction, null), and a
// number outside its setting's range (setting_ranges.h), the history limit included, take their
// defaults for this run (the file is left as it is), each with a repair for `repairs` when given;
// a caller that holds a history must keep the clips the default limit would trim (see the
// start-up). The start-up repairs (clipMonitorOn, normalize_loaded_clip_config) are the caller's.
Expected<ClipConfigDto, std::string> load_clip_config_file(
    const std::filesystem::path& configs_folder, std::vector<SettingRepair>* repairs = nullptr);

}  // namespace qm
