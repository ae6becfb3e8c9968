#pragma once
// What a drop from another program (or from one of the program's own windows) was read as: the
// accepted formats copied out of the drag's data within their budgets, most of them not yet
// decoded, and the request the window's drop handler receives.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/drop/native_binding.h"
#include "core/drop/native_interaction_types.h"
#include "core/util/expected.h"

namespace qm {

// One launcher action format found in a drop: its name as the source offers it, and the bytes
// read or the error of a failed read.
struct LauncherFormatRead {
    std::string name;
    Expected<std::string, std::string> content;

    bool operator==(const LauncherFormatRead&) const = default;
};

// An image file of a type of the desktop's own (JPEG, BMP, GIF, ...), converted to PNG when it
// is decoded.
struct NativeDropImage {
    std::string mime_type;
    std::string bytes;

    bool operator==(const NativeDropImage&) const = default;
};

// The formats read from one drop. Moved, never shared. When `internal_token` is set every
// other member is empty.
struct NativeDropRecord {
    std::vector<std::string> files;
    std::vector<LauncherFormatRead> launcher_reads;
    std::optional<std::string> internal_token;
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::optional<std::string> source_url;
    std::optional<std::string> qq_rich_edit;
    std::optional<std::string> wechat_rich_edit;
    std::optional<std::string> launcher_steps;
    std::optional<std::string> png;
    std::optional<std::string> dibv5;
    std::optional<std::string> dib;
    std::optional<NativeDropImage> image;
    bool image_offered = false;

    bool operator==(const NativeDropRecord&) const = default;
};

// What the drop handler receives.
struct NativeDropRequest {
    NativeDropRecord record;
    // The snapshot the drag was entered with.
    BindingSnapshot snapshot;
    // The drop point in screen pixels.
    DropPoint point;
    // The Control key was down at the drop.
    bool control = false;
    // The window of the program the data comes from; 0 when it is not known.
    WindowHandle source_window = 0;
};

}  // namespace qm
