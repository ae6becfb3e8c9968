#pragma once
// The body of a file item: a wrapping row of small chips, one per file entry (a thumbnail or an
// icon, the name, an optional size pill and an "Open" button), the files past the eighth summed
// up in one overflow chip. A missing file keeps its chip, struck through, with a muted button
// that ignores clicks. Also the size pill on its own (history rows show it too).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"
#include "ui/content/inline_flow_element.h"
#include "ui/content/inline_layout.h"
#include "ui/preview/design_tokens.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// A click on a file's "Open" button: the file's trimmed path and the owner's row key.
struct FileOpenRequest {
    std::string path;
    std::string row_key;

    bool operator==(const FileOpenRequest&) const = default;
};
using FileOpenCallback = std::function<void(const FileOpenRequest&, uikit::Window&, uikit::App&)>;

// How a file or path body draws its text (a file list without entries, a single path's text):
// the text body's id and secondary flag, its style (lines, width, font size, line height) and
// its link arguments.
struct BodyTextArgs {
    std::string id;
    bool secondary = false;
    InlineFlowStyle style;
    LinkOpenCallback open;
    HoverTargetSinkPtr sink;
};

// The chips of a file list, ids "history-file-chip-<row key>-<source index>", or the text body
// when the list has no entries. `image_callback` (optional) hears where thumbnails and icons
// were painted; `show_size` adds the size pills.
uikit::AnyElement render_file_chips(std::string_view row_key, const FileListModel& model,
                                    const ContentResources& resources, float available_width,
                                    const DesignTokens& tokens, bool dark,
                                    FileOpenCallback open_callback,
                                    ImageBoundsCallback image_callback, bool show_size,
                                    const BodyTextArgs& text_args);

// The "Open" button of a file, id "history-file-open-<row key>-<source index>": muted and inert
// for a missing file; with a hover group it shows only while that group is hovered.
uikit::AnyElement render_file_open_button(std::string_view row_key, const FileEntry& entry,
                                          bool missing, const DesignTokens& tokens, bool dark,
                                          FileOpenCallback open_callback,
                                          std::optional<std::string> hover_group);

// The size or dimensions pill ("1920×1080 · 2.5MB"), id "history-file-meta", its tooltip the
// same text. It takes the surrounding text size.
uikit::AnyElement render_file_meta_pill(std::string text, const DesignTokens& tokens, bool dark);

// The overflow chip's tooltip: "3 more files" / "3 个文件未显示".
std::string file_overflow_tooltip(std::uint64_t hidden);

// --- what the file and path bodies read from the resources --------------------------------

// Whether the owner's probe found `path` gone (an unprobed path is not missing).
bool is_path_missing(const ContentResources& resources, std::string_view path);
// The picture held for `path` in `images`; nothing when absent or dropped by a budget trim.
const ContentImage* held_image(const std::map<std::string, ContentImage, std::less<>>& images,
                               std::string_view path);
// A decoded side of a picture rounded to whole pixels; nothing when not finite or not above 0.
std::optional<std::uint32_t> image_pixel_side(float value);
// The size text of a file ("1920×1080 · 2.5MB"): the pixel size of `image` when given, then the
// probed byte size of `path`; nothing when neither is known.
std::optional<std::string> file_size_label(const ContentImage* image,
                                           const ContentResources& resources,
                                           std::string_view path);
// A tooltip of a file or path body in the palette `dark` selects.
uikit::TooltipBuilder body_tooltip(std::string text, const DesignTokens& tokens, bool dark);

}  // namespace qm
