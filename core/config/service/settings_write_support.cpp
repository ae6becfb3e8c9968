#include "core/config/service/settings_write_support.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/config/config_json.h"
#include "core/host/host_core.h"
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

Expected<void, std::string> save_settings_batch(std::span<const ConfigFileWrite> batch) {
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
        } else {
            same->value = entry.value;
        }
    }
    for (const ConfigFileWrite& entry : merged) {
        if (auto checked = check_config_file_value(entry.path, entry.value); !checked) {
            return checked;
        }
    }
    return save_config_files(merged);
}

void queue_host_event(HostState& state, std::string name, Json payload) {
    if (state.events) {
        push_host_event(*state.events, std::move(name), std::move(payload));
    }
}

}  // namespace qm
