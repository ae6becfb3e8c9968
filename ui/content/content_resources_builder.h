#pragma once
// What a list builds for one row's content before it can draw the row's body in full: the
// states of the paths it names (exists, size), the pictures of image files and of messenger
// rich-text images, and the icons of steps, all within the content budget. The build reads
// files, so it runs off the UI thread on the job's own copies; the icons of the desktop's icon
// theme can only be read on the UI thread and are added there afterwards.

#include <cstdint>
#include <string>

#include "ui/content/content_budget.h"
#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"

namespace qm {

// What the file system says of a path: unknown for a Windows-form path, a text holding a NUL
// byte and errors other than "not there"; the size of a regular file. Thread-safe.
PathMeta probe_content_path(const std::string& path);

// The picture of an image file whose bytes fit `max_bytes`, decoded within the limits; no image
// when it is larger, unreadable or does not decode. Thread-safe.
ContentImage load_content_picture(const std::string& path, std::uint64_t max_bytes,
                                  std::uint32_t max_width, std::uint32_t max_height);

// Bounds of one build.
struct RowContentBuildLimits {
    std::uint32_t max_image_width = 1024;  // pictures are scaled down to fit these
    std::uint32_t max_image_height = 640;
    std::uint64_t budget = kContentByteBudget;  // of the whole record, as estimated
};

// The resources of the job's content, off the UI thread: path states of the file entries and
// of a single path (a Windows-form path cannot be probed here and stays unknown, so it is
// never shown as missing), pictures of existing image files and rich-text images (files larger
// than what the budget still holds are not read), icons of step icon references naming a local
// picture; then trimmed to the budget. Thread-safe.
ContentResources build_row_content_resources(const RowContentBuildJob& job,
                                             const RowContentBuildLimits& limits = {});

// On the UI thread, after the build: the icon theme's icons of the file entries that show no
// picture and of local step icon references that gave none, `pixel_size` device pixels square;
// then trimmed to `budget`.
void add_theme_file_icons(ContentResources& resources, const ItemContentModel& content,
                          int pixel_size, std::uint64_t budget = kContentByteBudget);

}  // namespace qm
