#pragma once
// The two item bodies that show a picture instead of plain chips or text: a file item holding
// exactly one image file (the picture, its name line with "Open", a size badge), and a text
// item whose text is one local path (the picture when it is an image that exists, the text,
// and a red "Missing" pill when the path is gone). Both share the thumbnail, drawn within the
// owner's limits over a checkerboard that shows through transparent pixels.

#include <cstddef>
#include <string>
#include <string_view>

#include "ui/content/content_model.h"
#include "ui/content/file_chips.h"
#include "ui/content/image_holders.h"
#include "ui/preview/design_tokens.h"
#include "uikit/color.h"
#include "uikit/element.h"

namespace qm {

// The checkerboard behind a thumbnail: the fill colour, the cell colour, the corner radius and
// the cell side (layout pixels).
struct ThumbCheckerboard {
    uikit::Rgba base;
    uikit::Rgba cell;
    float radius = 0;
    float cell_side = 0;

    bool operator==(const ThumbCheckerboard&) const = default;
};

// The body of a file list: the one-image footer when the list holds exactly one image file that
// is not known missing, else the file chips with size pills (the text body without entries).
// `max_image_height` limits the picture in image pixels; `scale` is the window's scale factor.
uikit::AnyElement render_image_file_footer(std::string_view row_key, const FileListModel& model,
                                           const ContentResources& resources, float available_width,
                                           const DesignTokens& tokens, bool dark,
                                           float max_image_height, float scale,
                                           FileOpenCallback open_callback,
                                           ImageBoundsCallback image_callback, ImageHook image_hook,
                                           const BodyTextArgs& text_args);
// The body of a single-path text item: the picture (with a width×height badge) when it is an
// image that exists and is loaded, then the text, with the "Missing" pill when the path is gone.
uikit::AnyElement render_single_path_body(std::string_view row_key, const SinglePathModel& model,
                                          const ContentResources& resources, float available_width,
                                          const DesignTokens& tokens, bool dark,
                                          float max_image_height, float scale,
                                          ImageBoundsCallback image_callback, ImageHook image_hook,
                                          const BodyTextArgs& text_args);

// The thumbnail of `image` fitted within `max_width` layout pixels and `max_height` image
// pixels, never enlarged, over its checkerboard; reported as "file-image" (or "text-image").
uikit::AnyElement render_file_image_thumb(const ContentImage& image, bool text_image,
                                          std::size_t index, const ThemeTokens& palette,
                                          ImageBoundsCallback image_callback, float max_width,
                                          float max_height, float scale,
                                          const ImageHook& image_hook);
// The drawn size of a thumbnail of natural size (width, height) under those limits.
uikit::Size file_image_thumb_size(float width, float height, float max_width, float max_height,
                                  float scale);
// The thumbnail's checkerboard at `scale`.
ThumbCheckerboard file_image_checkerboard(const ThemeTokens& palette, float scale);

// The caption badge over the bottom-right corner of its parent block.
uikit::AnyElement render_file_row_label(std::string text, const ThemeTokens& palette);

// The red "Missing" pill of a path that is gone (id "history-path-missing").
uikit::AnyElement render_path_missing_badge(const DesignTokens& tokens, bool dark);
// Its border, background and text colours.
struct MissingBadgeColors {
    uikit::Rgba border;
    uikit::Rgba background;
    uikit::Rgba text;

    bool operator==(const MissingBadgeColors&) const = default;
};
MissingBadgeColors path_missing_badge_colors(const ThemeTokens& palette);

}  // namespace qm
