#pragma once
// The pictures of an item body, loaded before it can be drawn: the path states and file icons of
// a file list, the picture of an image path, the pictures of rich-text image segments and the
// icons of steps. A step names its icon by an icon text: a vector glyph ("fa:Light_ListOl"),
// a shell icon (a file, program or icon location) or the address of a picture on the web, which
// is downloaded (core/shell/remote_icons). Every icon that cannot be drawn becomes the default
// glyph. These calls block on file reads, icon lookups and downloads (a remote icon up to
// 15 s) and touch no UI state: run them on the background executor, never on the UI thread.
//
// The host's part is its shell icon loader (`*host.services->file_icons`), which the caller
// that holds the host hands in.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/icons/file_icons.h"
#include "core/util/color_text.h"
#include "core/util/json.h"
#include "ui/content/content_image.h"
#include "ui/content/content_model.h"
#include "ui/content/icon_reference.h"

namespace qm {

// Decode limits of the picture of an image path (a single-path body).
inline constexpr std::uint32_t kImageItemPictureWidth = 1024;
inline constexpr std::uint32_t kImageItemPictureHeight = 640;
// Decode limits of the picture of a rich-text image segment.
inline constexpr std::uint32_t kSegmentPictureWidth = 2048;
inline constexpr std::uint32_t kSegmentPictureHeight = 56;
// The box a glyph icon is drawn in, in logical pixels.
inline constexpr std::uint32_t kGlyphIconSide = 56;
// What the copy card's image preview may keep, after its resources are loaded.
inline constexpr std::uint64_t kCardPreviewByteBudget = 33'553'960;

// The kind of an icon text and the text used for it: a glyph (always "fa:..."; the default
// glyph for an empty or "text:" one), a shell icon (the text after an "icon:" prefix) or
// a remote address (always http:// or https://). Stricter than parse_icon_spec: a glyph name
// followed by ":" and more text is a shell icon here.
IconSpec classify_icon_text(std::string_view icon_text);

// The colour glyphs are drawn in: a CSS colour text, else an HTML colour attribute, else
// opaque black.
Rgba8 icon_glyph_color(std::string_view color_text);

// The SVG text of a glyph (an object with "width", "height" and "path", as build_fa_vector_svg
// gives) drawn in `color` in a 56 x 56 box; none when a field is missing or of another type.
std::optional<std::string> build_glyph_svg_text(const Json& glyph, Rgba8 color);

// The icon image of one icon text in `color_text` (glyphs only; pictures keep their colours):
// a glyph as an SVG image, a shell icon or a downloaded picture through the bounded rasteriser.
// A shell icon or remote picture that cannot be had gives the default glyph; none only when the
// glyph table has neither the glyph nor the default glyph.
std::optional<ContentImage> resolve_step_icon(const FileIconLoader& shell_icons,
                                              std::string_view icon_text,
                                              std::string_view color_text);

// The resources of one body, within the 32 MiB content budget (kContentByteBudget):
// - a file list: the state of each entry (at most the first 8), the shell icon of each existing
//   path under its path in `icons`, and the picture of each image entry in `images`;
// - a single path: its state, and its picture (within 1024 x 640) when it names an image;
// - any other body: the pictures of its rich-text image segments (within 2048 x 56) and the
//   icons of its steps (under their icon texts).
// A picture that cannot be read or decoded keeps its key with no image; so does an icon text
// without an icon.
ContentResources resolve_icon_image_source(const FileIconLoader& shell_icons,
                                           const ItemContentModel& content,
                                           std::string_view color_text);

// The copy card's background jobs, which check the overlay's and the card's alive flags before
// any work, so that a card that is gone costs nothing.
// The card's content resources; empty when either flag is cleared.
ContentResources load_card_content_resources(const std::atomic<bool>& overlay_alive,
                                             const std::atomic<bool>& card_alive,
                                             const FileIconLoader& shell_icons,
                                             const ItemContentModel& content,
                                             std::string_view color_text);
// The preview picture of an image card whose image is the local file `image_path` (the caller
// asks the host for the path of an item without one): loaded as a rich-text image segment
// (within 2048 x 56), trimmed to kCardPreviewByteBudget; none when either flag is cleared or the
// picture cannot be had. Its width and height are the decoded picture's, in pixels; the caller
// registers the holder with the frame's image holders on the UI thread.
std::optional<ContentImage> load_card_preview_picture(const std::atomic<bool>& overlay_alive,
                                                      const std::atomic<bool>& card_alive,
                                                      const FileIconLoader& shell_icons,
                                                      const std::string& image_path,
                                                      std::string_view color_text);

}  // namespace qm
