#pragma once
// The data-location report: where the data lives and why (data root, database, logs folder,
// the built-in default root and its data-root file, the environment override, the older
// edition's folder) and the store's format. Shown by the management window's data page and the
// loopback API's data-paths route. It only reads.

#include <string_view>

#include "core/util/json.h"

namespace qm {

struct HostCore;

// The store's format as the report names it: the native schema, or the older edition's
// document tables.
inline constexpr std::string_view kNativeStorageFormat = "stowlark-sqlite";
inline constexpr std::string_view kLegacyStorageFormat = "legacy-documents";

// The report object, members in this order: dataRoot, db, builtInDefaultDataRoot,
// sidecarDirectory, sidecarFilePath, sidecarOverridePath, logFolder, envOverrideActive,
// legacyDataRoot, legacyDataError, legacyDataRootActive, isolatedFromLegacyEdition,
// storageFormat, productFolder. Paths are their text (bytes that are not UTF-8 become U+FFFD).
// Never fails: a data-root file that cannot be read reports no override.
Json get_data_location_status(const HostCore& host);

}  // namespace qm
