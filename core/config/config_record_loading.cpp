#include "core/config/config_record_loading.h"

#include "core/config/config_file_snapshots.h"
#include "core/config/config_json.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/expected.h"

namespace qm {

Expected<std::optional<NormalizedConfigFile>, std::string> read_normalized_config_file(
    const std::filesystem::path& path, const Json& template_value) {
    // The messages name the file that was read, which may be an older spelling of the name.
    auto located = locate_config_file(path);
    if (!located) {
        return std::unexpected(std::move(located.error()));
    }
    auto loaded = read_located_config_json_file(*located);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (!loaded->has_value()) {
        return std::optional<NormalizedConfigFile>{};
    }
    remember_config_file_snapshot(*located, **loaded);
    auto normalized =
        normalize_config_json(config_file_name(*located), "", **loaded, template_value);
    if (!normalized) {
        return std::unexpected(std::move(normalized.error()));
    }
    return std::optional<NormalizedConfigFile>{
        NormalizedConfigFile{std::move(*located), std::move(*normalized)}};
}

std::string config_fields_incompatible_message(const std::filesystem::path& path,
                                               std::string_view reason) {
    std::string message = process_ui_string("配置 ", "Configuration ");
    message += path.string();
    message += process_ui_string(" 字段不兼容，未使用默认值：",
                                 ": a field is not one this version can read; the default was not "
                                 "used: ");
    message += reason;
    return message;
}

}  // namespace qm
