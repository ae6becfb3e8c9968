#include "core/host/service/data_location_report.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/config/data_root.h"
#include "core/host/host_core.h"
#include "core/util/path.h"

namespace qm {
namespace {

Json path_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? Json(path_utf8_text(*path)) : Json(nullptr);
}

// The folder the data-root file sends the data to; empty when the file is missing, cannot be
// read or asks for the built-in default.
std::string sidecar_override_text(const DataLocationSettings& settings) {
    const auto config = read_data_root_config(settings);
    if (!config || !*config || (*config)->use_default) {
        return {};
    }
    return path_utf8_text((*config)->path);
}

// The older edition's data folder: none, the folder, or why the lookup failed.
Expected<std::optional<std::filesystem::path>, std::string> look_up_legacy_root(
    const DataLocationSettings& settings) {
    const auto locations = legacy_locations_for(settings);
    if (!locations) {
        return std::unexpected(locations.error());
    }
    return find_legacy_data_root(*locations);
}

}  // namespace

Json get_data_location_status(const HostCore& host) {
    const DataLayout& layout = *host.layout;
    const DataLocationSettings settings = host.state->lock()->data_location;
    // The store lock is taken only after the HostState lock was released.
    const bool legacy_store = host.store && host.store->lock()->is_legacy();

    std::optional<std::filesystem::path> legacy_root;
    std::optional<std::string> legacy_error;
    bool legacy_active = false;
    const auto found = look_up_legacy_root(settings);
    if (!found) {
        legacy_error = found.error();
    } else if (*found) {
        legacy_root = **found;
        legacy_active = is_same_data_folder(settings, *legacy_root, layout.root);
    }

    const std::optional<std::filesystem::path>& default_root = settings.default_root;
    Json report = Json::object();
    report["dataRoot"] = path_utf8_text(layout.root);
    report["db"] = path_utf8_text(layout.database);
    report["builtInDefaultDataRoot"] = path_or_null(default_root);
    report["sidecarDirectory"] = path_or_null(default_root);
    report["sidecarFilePath"] =
        default_root ? Json(path_utf8_text(*default_root / kDataRootFileName)) : Json(nullptr);
    report["sidecarOverridePath"] = sidecar_override_text(settings);
    report["logFolder"] = path_utf8_text(layout.logs);
    report["envOverrideActive"] = settings.override_root.has_value();
    report["legacyDataRoot"] = path_or_null(legacy_root);
    report["legacyDataError"] = optional_to_json(legacy_error);
    report["legacyDataRootActive"] = legacy_active;
    report["isolatedFromLegacyEdition"] = !legacy_store;
    report["storageFormat"] =
        std::string(legacy_store ? kLegacyStorageFormat : kNativeStorageFormat);
    report["productFolder"] = std::string(kDefaultDataFolderName);
    return report;
}

}  // namespace qm
