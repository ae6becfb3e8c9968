/*
 * Draws a file item's body as a wrapping row of chips, or as plain linked text when the model has
 * no entries. render_file_chips looks up once per entry whether its path is missing and hands that
 * answer to the helpers, so picture, name and open button agree. Each chip is put together in a
 * fixed order: leading visual, name, optional size pill, open button. The visual comes first
 * because it also yields the thumbnail whose dimensions the pill shows. Nothing is loaded here;
 * pictures and path states come from the ContentResources record passed in.
 */
#include "ui/content/file_chips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content/content_icons.h"
#include "ui/content/text_body.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tooltip.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::px;

constexpr float kChipGap = 6;
constexpr float kCaptionChipGap = 4;
// Used twice, as the list's right padding and as the amount taken off the widest chip, so that a
// full-width chip still fits inside the padding.
constexpr float kCaptionRightPadding = 28;
constexpr float kThumbSide = 40;
constexpr float kIconSide = 16;
constexpr float kChipTextSize = 11;
constexpr float kChipLineHeight = 1.3f;

// The position in the stored list tells apart two entries with the same path, which would
// otherwise share their element ids and hover group.
std::string chip_suffix(std::string_view row_key, const FileEntry& entry) {
    return fmt::format("{}-{}", row_key, entry.source_index);
}

// The thumbnail, the file's own icon, or the design icon "file", in that order.
uikit::AnyElement leading_visual(const FileEntry& entry, bool missing,
                                 const ContentResources& resources, const DesignTokens& tokens,
                                 const ThemeTokens& palette, const ImageBoundsCallback& callback,
                                 const ContentImage*& thumbnail) {
    using namespace uikit;
    // Cleared first, so the caller sees null whenever an icon is drawn instead of a thumbnail.
    thumbnail = nullptr;
    // A path known to be missing falls through to the icons even if the record still holds its
    // picture.
    if (entry.is_image && !missing) {
        if (const ContentImage* image = held_image(resources.images, entry.path)) {
            thumbnail = image;
            AnyElement box = div()
                                 .flex_none()
                                 .size(px(kThumbSide))
                                 .rounded(4.0f)
                                 .border(1.0f)
                                 .border_color(theme_color_rgba(palette.border))
                                 .bg(theme_color_rgba(palette.secondary))
                                 .overflow_hidden()
                                 .child(holder_image_element(image->image, std::nullopt, {}, 3));
            return report_image_bounds(std::move(box), callback, "file-image", entry.source_index,
                                       false, image->image);
        }
    }
    // Reached by ordinary files, and by images that are missing or have no picture held.
    if (const ContentImage* icon = held_image(resources.icons, entry.path)) {
        AnyElement box =
            div().flex_none().size(px(kIconSide)).child(holder_image_element(icon->image));
        return report_image_bounds(std::move(box), callback, "file-icon", entry.source_index, false,
                                   icon->image);
    }
    // The box keeps its size and its bounds are reported even when the design tokens give no icon,
    // so the name does not shift. This is the one call that passes true and no picture.
    Div box = div().flex_none().size(px(kIconSide));
    if (auto icon = token_icon(tokens, "file", theme_color_rgba(palette.text_secondary), kIconSide))
        box.child(std::move(*icon));
    return report_image_bounds(std::move(box), callback, "file-icon", entry.source_index, true);
}

uikit::AnyElement chip_name(const FileEntry& entry, bool missing, const DesignTokens& tokens,
                            bool dark) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    const Rgba color = theme_color_rgba(palette.text_secondary);
    Div name = div();
    // The zero minimum width lets the name shrink below its text width, so a long one ends in an
    // ellipsis instead of pushing the open button out. Collapsing whitespace keeps a name with
    // line breaks on one line, while the tooltip carries the unaltered path.
    name.flex_1()
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .text_size(kChipTextSize)
        .font_weight(FontWeight::Medium)
        .line_height(kChipLineHeight)
        .text_color(color)
        .tooltip(body_tooltip(entry.path, tokens, dark))
        .child(text(collapse_ascii_whitespace(entry.name)));
    if (missing)
        name.line_through(StrikethroughStyle{color, 1});
    return name;
}

// The chip itself shows only dots; the number of hidden files appears in its tooltip.
uikit::AnyElement overflow_chip(std::uint64_t hidden, const DesignTokens& tokens, bool dark) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    return div()
        .id("history-files-overflow")
        .flex()
        .flex_none()
        .items_center()
        .justify_center()
        .min_w(px(36))
        .border(1.0f)
        .border_color(theme_color_rgba(palette.border_secondary).opacity(0.6f))
        .bg(theme_color_rgba(palette.tertiary).opacity(0.75f))
        .py(px(2))
        .px_(px(6))
        .rounded(6.0f)
        .text_size(kChipTextSize)
        .line_height(kChipLineHeight)
        .text_color(theme_color_rgba(palette.text_muted))
        .whitespace_nowrap()
        .tooltip(body_tooltip(file_overflow_tooltip(hidden), tokens, dark))
        .child(text("..."));
}

}  // namespace

// A path without a recorded state counts as present, so chips drawn before their states are known
// are not struck through and stay clickable.
bool is_path_missing(const ContentResources& resources, std::string_view path) {
    const auto found = resources.path_states.find(path);
    return found != resources.path_states.end() && found->second.is_missing();
}

// Null both for an unknown key and for a key kept without a picture. The result points into the
// map and is valid only while that entry stays there.
const ContentImage* held_image(const std::map<std::string, ContentImage, std::less<>>& images,
                               std::string_view path) {
    const auto found = images.find(path);
    if (found == images.end() || !found->second.image)
        return nullptr;
    return &found->second;
}

std::optional<std::uint32_t> image_pixel_side(float value) {
    if (!std::isfinite(value) || !(value > 0))
        return std::nullopt;
    // The clamp is done in double because float cannot hold UINT32_MAX exactly: it would round up
    // to 4294967296, which is out of range for the cast. A side of 1919.6 gives 1920.
    const double rounded = std::round(static_cast<double>(value));
    return static_cast<std::uint32_t>(std::min<double>(rounded, UINT32_MAX));
}

// Either half may be absent: without an image only the size can appear, and without a known size
// only the dimensions. With neither there is no label.
std::optional<std::string> file_size_label(const ContentImage* image,
                                           const ContentResources& resources,
                                           std::string_view path) {
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    if (image != nullptr) {
        width = image_pixel_side(image->width);
        height = image_pixel_side(image->height);
    }
    const auto found = resources.path_states.find(path);
    const std::optional<std::uint64_t> bytes =
        found == resources.path_states.end() ? std::nullopt : found->second.size;
    return format_byte_size(width, height, bytes);
}

// Takes the text by value because the builder it returns is used after this call has ended.
uikit::TooltipBuilder body_tooltip(std::string text, const DesignTokens& tokens, bool dark) {
    return themed_tooltip(std::move(text),
                          tooltip_look(active_palette(tokens.themes, dark), tokens.layout));
}

std::string file_overflow_tooltip(std::uint64_t hidden) {
    return process_ui_count_text(hidden, "个文件未显示", "more file", "more files");
}

uikit::AnyElement render_file_meta_pill(std::string text, const DesignTokens& tokens, bool dark) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    // The parameter hides the uikit function of the same name, hence the qualified call for the
    // child. The text is copied for the tooltip, so both uses see it whole.
    return div()
        .id("history-file-meta")
        .flex()
        .flex_none()
        .items_center()
        .rounded(999.0f)
        .border(1.0f)
        .border_color(theme_color_rgba(palette.border_secondary).opacity(0.55f))
        .px_(px(5))
        .line_height(1.4f)
        .text_color(theme_color_rgba(palette.text_muted))
        .whitespace_nowrap()
        .tooltip(body_tooltip(text, tokens, dark))
        .child(uikit::text(text));
}

// With a hover group the button appears only while the pointer is over its chip; without one it is
// always visible. A missing path keeps the button, muted and with a tooltip giving the reason, but
// clicking it opens nothing.
uikit::AnyElement render_file_open_button(std::string_view row_key, const FileEntry& entry,
                                          bool missing, const DesignTokens& tokens, bool dark,
                                          FileOpenCallback open_callback,
                                          std::optional<std::string> hover_group) {
    using namespace uikit;
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    // A missing path outranks the layout: muted when missing, otherwise secondary for a
    // hover-shown button and accent for one that is always visible.
    const Rgba color = missing       ? theme_color_rgba(palette.text_muted)
                       : hover_group ? theme_color_rgba(palette.text_secondary)
                                     : theme_color_rgba(palette.accent);
    Div button = div();
    button.id("history-file-open-" + chip_suffix(row_key, entry))
        .flex()
        .flex_none()
        .items_center()
        .ml(px(2))
        .pl(px(6))
        .border_l(1.0f)
        .border_color(theme_color_rgba(palette.border_secondary).opacity(missing ? 0.4f : 0.55f))
        .text_size(kChipTextSize)
        .font_weight(FontWeight::Normal)
        .line_height(kChipLineHeight)
        .text_color(color)
        .whitespace_nowrap()
        .tooltip(
            body_tooltip(std::string(missing ? process_ui_text("路径不存在", "Path unavailable")
                                             : process_ui_text("在文件管理器或默认应用中打开",
                                                               "Open in the file manager or the "
                                                               "default application")),
                         tokens, dark))
        .child(text(std::string(process_ui_text("打开", "Open"))));
    if (!missing)
        button.cursor(CursorStyle::PointingHand);
    // Shown only while its chip is hovered. Transparent rather than invisible: a hidden box is
    // not painted at all, so no hover style could bring it back; and since the button lies
    // inside its chip, the pointer is never over it while it is transparent.
    if (hover_group)
        button.opacity(0).group_hover(*hover_group, [](Style& style) { style.opacity = 1; });
    // The handler outlives this call, so it owns copies of the path and row key instead of
    // referring to the entry.
    button.on_click(
        [missing, path = entry.path, key = std::string(row_key), open = std::move(open_callback)](
            const ClickEvent& event, Window& window, App& app) {
            // A double click's second press must not open the file again.
            if (missing || event.click_count() > 1 || !open)
                return;
            // Reached only when a file is really opened. The early return above leaves propagation
            // alone, so a click that opens nothing can still reach handlers of enclosing elements.
            window.stop_propagation();
            open(FileOpenRequest{path, key}, window, app);
        });
    return button;
}

uikit::AnyElement render_file_chips(std::string_view row_key, const FileListModel& model,
                                    const ContentResources& resources, float available_width,
                                    const DesignTokens& tokens, bool dark,
                                    FileOpenCallback open_callback,
                                    ImageBoundsCallback image_callback, bool show_size,
                                    const BodyTextArgs& text_args) {
    using namespace uikit;
    // The text arguments matter only on this path; chips ignore them.
    if (model.entries.empty()) {
        return render_text_body(text_args.id, text_args.secondary, model.text, text_args.style,
                                tokens.themes, dark, text_args.open, text_args.sink);
    }
    const ThemeTokens& palette = active_palette(tokens.themes, dark);
    const bool caption = model.caption_layout();
    const float width = std::isfinite(available_width) ? available_width : 1;
    // Caps the width of each chip and never falls below 1. A caption list 300 wide allows chips of
    // 272; one 20 wide would give -8 and is raised to 1. A width that is not finite has already
    // been replaced by 1.
    const float budget = std::max(1.0f, caption ? width - kCaptionRightPadding : width);
    const std::size_t shown = model.entries.size();
    // The total counts every non-empty path, while the entries are capped. With 11 paths and 8
    // entries the overflow chip stands for 3, and this test also keeps the subtraction below from
    // wrapping.
    const bool overflows = model.total > shown;

    Div list = div();
    list.flex()
        .flex_row()
        .flex_wrap()
        .min_w(px(0))
        .max_w(full())
        .gap(px(caption ? kCaptionChipGap : kChipGap))
        .text_size(kChipTextSize);
    if (caption)
        list.pr(px(kCaptionRightPadding));

    for (std::size_t i = 0; i < shown; ++i) {
        const FileEntry& entry = model.entries[i];
        const bool missing = is_path_missing(resources, entry.path);
        const std::string suffix = chip_suffix(row_key, entry);
        // Stays empty outside the caption layout, which tells the open button to remain visible.
        std::optional<std::string> group;
        Div chip = div();
        chip.id("history-file-chip-" + suffix)
            .flex()
            .flex_row()
            .items_center()
            .gap(px(6))
            .py(px(2))
            .px_(px(6))
            .rounded(6.0f)
            .min_w(px(0))
            .max_w(px(budget));
        if (caption) {
            // The chip and its open button must use the same group name, or hovering the chip
            // would not reveal the button.
            group = "history-file-chip-group-" + suffix;
            chip.bg(theme_color_rgba(palette.secondary)).group(*group);
        } else {
            chip.border(1.0f)
                .border_color(theme_color_rgba(palette.border_secondary).opacity(0.6f))
                .bg(theme_color_rgba(palette.tertiary).opacity(0.75f));
        }

        const ContentImage* thumbnail = nullptr;
        // Has to run before the size label is built, since it sets the thumbnail.
        chip.child(
            leading_visual(entry, missing, resources, tokens, palette, image_callback, thumbnail));
        chip.child(chip_name(entry, missing, tokens, dark));
        // Images can each carry a label, but another file only when it is the last one shown and
        // none are hidden. With a.txt and b.txt as the whole list, only b.txt shows its size; with
        // further files hidden, neither would. A probed missing path has no size and no thumbnail,
        // so it gets no pill.
        if (show_size) {
            std::optional<std::string> meta;
            if (entry.is_image)
                meta = file_size_label(thumbnail, resources, entry.path);
            else if (i + 1 == shown && !overflows)
                meta = file_size_label(nullptr, resources, entry.path);
            if (meta)
                chip.child(render_file_meta_pill(std::move(*meta), tokens, dark));
        }
        // The callback is copied, not moved, because every chip in the loop needs its own.
        chip.child(
            render_file_open_button(row_key, entry, missing, tokens, dark, open_callback, group));
        list.child(std::move(chip));
    }
    if (overflows)
        list.child(overflow_chip(model.total - shown, tokens, dark));
    return list;
}

}  // namespace qm
