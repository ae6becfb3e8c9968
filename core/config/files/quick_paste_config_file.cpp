#include "core/config/files/quick_paste_config_file.h"

#include "core/config/config_record_loading.h"
#include "core/config/forms/setting_ranges.h"
#include "core/config/forms/settings_form_merges.h"

namespace qm {

Expected<QuickPasteConfig, std::string> load_quick_paste_config_file(
    const std::filesystem::path& configs_folder, std::vector<SettingRepair>* repairs) {
    const QuickPasteConfig defaults = default_quick_paste_config();
    auto config =
        load_config_record(configs_folder / "QuickPasteConfig.json", defaults,
                           write_quick_paste_config(defaults), deserialize_quick_paste_config);
    if (!config) {
        return config;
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
        auto repair = keep_setting_in_range("QuickPasteConfig.json", key, (*config).*member,
                                            defaults.*member);
        if (repair && repairs != nullptr) {
            repairs->push_back(std::move(*repair));
        }
    }
    return config;
}

}  // namespace qm
