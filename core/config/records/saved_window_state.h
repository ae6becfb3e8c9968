#pragma once
// A window's remembered placement (the files WindowState/NAME.json under the data root).
// Reading and writing the files belongs to the window-state code of the configuration layer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/util/time.h"

namespace qm {

// An instant with the UTC offset of the local clock at which it was taken (east positive).
struct OffsetDateTime {
    Instant instant;
    std::int32_t offset_seconds = 0;

    bool operator==(const OffsetDateTime&) const = default;
};

// A point in physical pixels.
struct PhysicalPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const PhysicalPoint&) const = default;
};

// A size in logical pixels.
struct LogicalSize {
    double width = 0;
    double height = 0;

    bool operator==(const LogicalSize&) const = default;
};

// Fields in the order of the JSON form (PascalCase keys Name .. NormalSize).
struct SavedWindowState {
    std::string name;  // also the file's base name
    double left = 0;   // logical pixels
    double top = 0;
    double width = 0;
    double height = 0;
    OffsetDateTime last_update_time;
    bool monitor_left = false;  // with monitor_top: restore the position
    bool monitor_top = false;
    bool monitor_width = false;  // with monitor_height: restore the size
    bool monitor_height = false;
    std::map<std::string, std::string> properties;   // "IsPinned" -> "true" / "false", others kept
    std::optional<PhysicalPoint> physical_position;  // preferred over left/top when present
    std::optional<LogicalSize> normal_size;          // the size when not collapsed

    bool operator==(const SavedWindowState&) const = default;
};

}  // namespace qm
