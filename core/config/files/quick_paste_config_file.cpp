#include "core/config/files/quick_paste_config_file.h"

#include "core/config/config_record_loading.h"
#include "core/config/forms/settings_form_merges.h"

namespace qm {

Expected<QuickPasteConfig, std::string> load_quick_paste_config_file(
    const std::filesystem::path& configs_folder) {
    const QuickPasteConfig defaults = default_quick_paste_config();
    return load_config_record(configs_folder / "QuickPasteConfig.json", defaults,
                              write_quick_paste_config(defaults), deserialize_quick_paste_config);
}

}  // namespace qm
