#include "core/lan/settings/lan_settings.h"

#include <algorithm>
#include <limits>

#include "core/config/config_batch_writer.h"
#include "core/config/data_layout.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/atomic_file.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

LanSettings default_lan_settings(const DataLayout& layout, std::string device_alias) {
    LanSettings settings;
    settings.device_alias = std::move(device_alias);
    settings.inbox_folder = path_utf8_text(layout.lan_inbox);
    return settings;
}

std::string normalize_device_alias(std::string_view alias,
                                   const std::optional<std::string>& computer_name) {
    std::string_view name = trim_unicode(alias);
    if (name.empty()) {
        name = computer_name && is_valid_utf8(*computer_name) ? std::string_view(*computer_name)
                                                              : kUnnamedDeviceAlias;
    }
    return std::string(first_scalars(name, kMaxDeviceAliasChars));
}

void normalize_lan_settings(LanSettings& settings,
                            const std::optional<std::string>& computer_name) {
    settings.device_alias = normalize_device_alias(settings.device_alias, computer_name);
    if (settings.port == 0) {
        settings.port = kDefaultLanPort;
    }
    if (settings.max_incoming_file_size_bytes < 1) {
        settings.max_incoming_file_size_bytes = kDefaultMaxIncomingFileSizeBytes;
    }
    settings.max_parallel_deliveries = std::clamp(settings.max_parallel_deliveries,
                                                  kMinParallelDeliveries, kMaxParallelDeliveries);
}

std::filesystem::path lan_settings_path(const std::filesystem::path& peers_file) {
    if (!peers_file.has_parent_path()) {
        return std::filesystem::path(kLanSettingsFileName);
    }
    return peers_file.parent_path() / kLanSettingsFileName;
}

void load_lan_settings(LanSettings& settings, const std::filesystem::path& settings_file,
                       const std::optional<std::string>& computer_name) {
    const auto text = read_file_if_exists(settings_file);
    if (!text || !*text || !is_valid_utf8(**text)) {
        return;
    }
    const auto value = parse_json(**text, DuplicateKeys::KeepLast);
    if (!value) {
        return;
    }
    if (value->is_object()) {
        const auto member = [&](std::string_view key) -> const Json* {
            const auto found = value->find(std::string(key));
            return found == value->end() ? nullptr : &*found;
        };
        if (const Json* enabled = member("enabled"); enabled && enabled->is_boolean()) {
            settings.enabled = enabled->get<bool>();
        }
        if (const Json* alias = member("deviceAlias"); alias && alias->is_string()) {
            settings.device_alias = alias->get<std::string>();
        }
        if (const Json* port = member("port")) {
            if (const auto number = integer_in_range<std::uint16_t>(*port);
                number && *number != 0 && *number != kReservedLanPort) {
                settings.port = *number;
            }
        }
        if (const Json* inbox = member("inboxFolder"); inbox && inbox->is_string()) {
            settings.inbox_folder = std::string(trim_unicode(inbox->get_ref<const std::string&>()));
        }
        if (const Json* limit = member("maxIncomingFileSizeBytes")) {
            if (const auto number = integer_in_range<std::int64_t>(*limit)) {
                settings.max_incoming_file_size_bytes = *number;
            }
        }
        if (const Json* parallel = member("maxParallelDeliveries")) {
            if (const auto number = integer_in_range<std::int64_t>(*parallel)) {
                // Kept as a 32-bit count: the clamp below only needs its side of 1..8.
                settings.max_parallel_deliveries = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(*number, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
            }
        }
    }
    normalize_lan_settings(settings, computer_name);
}

Json lan_settings_json(const LanSettings& settings) {
    Json object = Json::object();
    object["enabled"] = settings.enabled;
    object["deviceAlias"] = settings.device_alias;
    object["port"] = settings.port;
    object["inboxFolder"] = settings.inbox_folder;
    object["maxIncomingFileSizeBytes"] = settings.max_incoming_file_size_bytes;
    object["maxParallelDeliveries"] = settings.max_parallel_deliveries;
    return object;
}

Expected<void, std::string> save_lan_settings(const LanSettings& settings,
                                              const std::filesystem::path& settings_file) {
    auto saved = save_config_file(settings_file, lan_settings_json(settings));
    if (!saved) {
        return std::unexpected(
            process_ui_string("保存局域网设置失败: ", "Saving the LAN settings failed: ") +
            saved.error());
    }
    return {};
}

}  // namespace qm
