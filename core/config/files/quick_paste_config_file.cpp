#include "core/config/files/quick_paste_config_file.h"

#include <string_view>
#include <utility>

#include "core/config/config_record_loading.h"
#include "core/config/files/readable_members.h"
#include "core/config/forms/setting_ranges.h"
#include "core/config/forms/settings_form_merges.h"

namespace qm {

Expected<QuickPasteConfig, std::string> load_quick_paste_config_file(
    const std::filesystem::path& configs_folder, std::vector<SettingRepair>* repairs) {
    constexpr std::string_view kFile = "QuickPasteConfig.json";
    const QuickPasteConfig defaults = default_quick_paste_config();
    const Json default_value = write_quick_paste_config(defaults);
    auto loaded = read_normalized_config_file(configs_folder / kFile, default_value);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (!loaded->has_value()) {
        return defaults;
    }
    std::vector<SettingRepair> found;
    keep_readable_members((*loaded)->value, default_value, kFile, deserialize_quick_paste_config,
                          found);
    auto config = deserialize_quick_paste_config((*loaded)->value);
    if (!config) {
        return std::unexpected(config_fields_incompatible_message((*loaded)->path, config.error()));
    }
    if (repairs != nullptr) {
        repairs->insert(repairs->end(), found.begin(), found.end());
    }
    const struct {
        std::string_view key;
        std::int32_t QuickPasteConfig::*member;
    } ranged[] = {
        {"ListLimit", &QuickPasteConfig::list_limit},
        {"SelectionMemorySeconds", &QuickPasteConfig::selection_memory_seconds},
        {"BurstGapSeconds", &QuickPasteConfig::burst_gap_seconds},
        {"MaxQueueLength", &QuickPasteConfig::max_queue_length},
        {"SessionIdleSeconds", &QuickPasteConfig::session_idle_seconds},
    };
    for (const auto& [key, member] : ranged) {
        auto repair = keep_setting_in_range(kFile, key, (*config).*member, defaults.*member);
        if (repair && repairs != nullptr) {
            repairs->push_back(std::move(*repair));
        }
    }
    return config;
}

}  // namespace qm
