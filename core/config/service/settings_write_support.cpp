#include "core/config/service/settings_write_support.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/config/config_json.h"
#include "core/config/files/clip_config_file.h"
#include "core/config/files/global_config_set.h"
#include "core/config/service/clip_config_service.h"
#include "core/host/host_core.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

// The first text of the value that is not valid UTF-8, as the path of the member holding it.
std::optional<std::string> find_invalid_text(const Json& value, const std::string& path) {
    if (value.is_string()) {
        if (!is_valid_utf8(value.get_ref<const std::string&>())) {
            return path;
        }
        return std::nullopt;
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string child = path.empty() ? it.key() : path + "." + it.key();
            if (!is_valid_utf8(it.key())) {
                return child;
            }
            if (auto found = find_invalid_text(it.value(), child)) {
                return found;
            }
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index) {
            if (auto found =
                    find_invalid_text(value[index], path + "[" + std::to_string(index) + "]")) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Expected<void, std::string> check_json_texts(const Json& value) {
    if (auto invalid = find_invalid_text(value, "")) {
        return std::unexpected("invalid UTF-8 text in " + *invalid);
    }
    return {};
}

Expected<void, std::string> check_config_file_value(const std::filesystem::path& path,
                                                    const Json& value) {
    // The compatibility pass of the start-up, run with the value as its own template: every
    // member is found and brought to its canonical form, or the pass names what it refuses.
    auto normalized = normalize_config_json(config_file_name(path), "", value, value);
    if (!normalized) {
        return std::unexpected(std::move(normalized.error()));
    }
    return {};
}

Expected<ConfigBatchWritten, std::string> save_settings_batch(
    std::span<const ConfigFileWrite> batch) {
    std::vector<ConfigFileWrite> merged;
    merged.reserve(batch.size());
    for (const ConfigFileWrite& entry : batch) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const ConfigFileWrite& kept) {
            return kept.path.lexically_normal() == entry.path.lexically_normal();
        });
        if (same == merged.end()) {
            merged.push_back(entry);
        } else if (same->value.is_object() && entry.value.is_object()) {
            for (auto it = entry.value.begin(); it != entry.value.end(); ++it) {
                same->value[it.key()] = it.value();
            }
            same->fields_set.insert(same->fields_set.end(), entry.fields_set.begin(),
                                    entry.fields_set.end());
        } else {
            same->value = entry.value;
            same->fields_set = entry.fields_set;
        }
    }
    for (const ConfigFileWrite& entry : merged) {
        if (auto checked = check_config_file_value(entry.path, entry.value); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
    }
    return write_config_batch(merged);
}

void log_reread_failure(const HostCore& core, std::string_view message) {
    if (core.log) {
        core.log->warn("Configuration file edited outside the program not read again: {}", message);
    }
}

void queue_host_event(HostState& state, std::string name, Json payload) {
    if (state.events) {
        push_host_event(*state.events, std::move(name), std::move(payload));
    }
}

void reread_clip_files(const HostCore& core, const ConfigBatchWritten& written, ClipConfigDto& clip,
                       GlobalAppConfig* app) {
    const std::filesystem::path& configs = core.layout->configs;
    if (written.edited_outside(configs / kClipConfigFile)) {
        std::vector<SettingRepair> repairs;
        auto reread = load_clip_config_file(configs, &repairs);
        if (reread) {
            reread->clip_monitor_on = clip.clip_monitor_on;
            // A history limit out of range in the edited file keeps the limit in use: the
            // default in its place could trim clips the user meant to keep.
            if (std::ranges::any_of(repairs, [](const SettingRepair& repair) {
                    return equals_ascii_ci(repair.key, "MaxItemSize");
                })) {
                reread->max_item_size = clip.max_item_size;
            }
            for (const SettingRepair& repair : repairs) {
                log_reread_failure(core, repair.english);
            }
            (void)normalize_loaded_clip_config(*reread);
        }
        take_reread_record(core, clip, std::move(reread));
    }
    if (app != nullptr && written.edited_outside(configs / "GlobalConfig.json")) {
        take_reread_record(core, *app, load_global_app_config(configs));
    }
}

}  // namespace qm
