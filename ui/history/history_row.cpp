#include "ui/history/history_row.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ui/content/content_model.h"
#include "ui/content/row_content_cache.h"
#include "ui/history/row_bodies.h"
#include "ui/history/row_metadata.h"
#include "ui/lists/hover_action_bar.h"
#include "ui/lists/row_frame.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm {

namespace {

// The pictures of messenger rich text preview their images: the rich body lays out one piece per
// stored segment and reports each drawn picture as a "step-icon" of that index.
class RichPictureRegions final : public HoverTargetSink {
public:
    explicit RichPictureRegions(std::shared_ptr<HoverBinding> binding)
        : binding_(std::move(binding)) {}
    void report_hover_target(std::string_view name, std::size_t index, bool ready,
                             uikit::Bounds visible) override {
        if (name != "step-icon" || !ready)
            return;
        const HoverRect rect = hover_rect_of(visible);
        record_hover_image_region(*binding_, HoverImageOrigin::rich_segment, index, rect, rect);
    }

private:
    std::shared_ptr<HoverBinding> binding_;
};

using uikit::px;

// The right column of a minimal row that shows a process or time text.
constexpr float kMinimalTextColumnWidth = 92;

bool holds_id(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const EffectiveTheme& theme_of(const HistoryRowContext& context) {
    static const EffectiveTheme kNoTheme;
    return context.theme != nullptr ? *context.theme : kNoTheme;
}

}  // namespace

std::string_view row_content_appearance_key(const EffectiveTheme& theme) {
    return theme.palette().text;
}

RowFrameFlags history_row_frame_flags(const HistoryRow& row, std::size_t index,
                                      const HistoryRowContext& context) {
    RowFrameFlags flags;
    const std::string& id = row.item.id;
    const HistorySelectionState* selection = context.selection;
    if (selection != nullptr) {
        flags.selected = holds_id(selection->selected_ids, id);
        flags.current = !selection->focus_id.empty() && selection->focus_id == id;
    }
    flags.pinned = row.item.is_top;
    // "Joins next": the last row, or a row whose successor is selected (no divider between).
    const bool last = index + 1 >= context.rows.size();
    flags.last = last || (selection != nullptr && !selection->selected_ids.empty() &&
                          holds_id(selection->selected_ids, context.rows[index + 1].item.id));
    // A snapshot shows no pointer.
    flags.hover_off = context.hover_off || context.snapshot;
    flags.background_image = context.translucent;
    return flags;
}

HistoryRowMetrics history_row_metrics(const ListAppearance& appearance,
                                      const RowAppearance& row_appearance,
                                      const DesignTokens& tokens, float window_width,
                                      bool shows_process_text, bool shows_time_text) {
    HistoryRowMetrics metrics;
    const bool minimal = row_appearance.minimal;
    metrics.padding_x = row_appearance.chrome == RowChrome::Hairline ? 12.0f
                        : minimal                                    ? 6.0f
                        : appearance.relaxed                         ? 10.0f
                                                                     : 9.0f;
    metrics.inner_gap = appearance.relaxed ? 7.0f : 4.0f;
    metrics.line_height = appearance.relaxed ? 1.52f : 1.45f;
    metrics.list_body_limit = minimal ? 3 : 2;
    metrics.image_max_height = static_cast<float>(appearance.image_preview_max_height_px);
    if (minimal)
        metrics.image_max_height =
            std::min(metrics.image_max_height, tokens.layout.minimal_image_max_height);
    if (minimal) {
        const float reserved = tokens.layout.row_meta_width - metrics.padding_x;
        const float texts = shows_process_text || shows_time_text ? kMinimalTextColumnWidth : 0;
        metrics.right_column_width = std::max({reserved, texts, 0.0f});
    }
    metrics.content_width = std::max(window_width - 2 * tokens.layout.content_padding_x -
                                         2 * metrics.padding_x - metrics.right_column_width,
                                     1.0f);
    return metrics;
}

uikit::AnyElement render_history_row(const HistoryRow& row, std::size_t index,
                                     const HistoryRowContext& context) {
    const EffectiveTheme& theme = theme_of(context);
    const DesignTokens& tokens = theme.tokens;
    const ThemeTokens& palette = theme.palette();
    const bool dark = theme.dark;
    const RowAppearance& appearance = context.row_appearance;
    const bool minimal = appearance.minimal;
    const ClipboardItemDto& item = row.item;
    const std::string& id = item.id;
    const HistoryRowHandlers* handlers = context.handlers;

    RelativeTimeText texts = format_relative_time(
        item.source_process_name, format_rfc3339_utc(item.create_time), context.now);
    const HistoryRowMetrics metrics =
        history_row_metrics(context.appearance, appearance, tokens, context.window_width,
                            appearance.show_process && !texts.label.empty(),
                            appearance.show_time && !texts.relative.empty());

    // The body: the picture, or the content layer's body of the row's content model, with the
    // resources the list's cache holds for it.
    const std::uint8_t layout_flag = minimal ? 1 : 0;
    const ItemContentModel model =
        build_item_content_model(item, layout_flag, row.preview_text, item.highlight_hit_ranges);
    const ContentResources* resources =
        context.content_cache != nullptr
            ? lookup_row_content(*context.content_cache, context.content_owner, id, model,
                                 layout_flag, row_content_appearance_key(theme))
            : nullptr;
    RowEntryCallback on_entry;
    if (handlers != nullptr && handlers->entry) {
        on_entry = [entry = handlers->entry,
                    ref = HistoryRowRef{index, id, context.list_generation},
                    file_row = item.kind == "FileClipItem"](
                       const RowEntryRequest& request, uikit::Window& window, uikit::App& app) {
            entry(ref, file_row, request, window, app);
        };
    }

    const RowFrameFlags frame_flags = history_row_frame_flags(row, index, context);
    // Search hits keep their contrast on the selection colour.
    std::optional<DesignTokens> selected_tokens;
    if (frame_flags.selected && !item.highlight_hit_ranges.empty())
        selected_tokens = selected_row_body_tokens(tokens);
    const DesignTokens& body_tokens = selected_tokens ? *selected_tokens : tokens;

    uikit::Div column = uikit::div();
    column.flex()
        .flex_col()
        .flex_grow()
        .flex_shrink()
        .min_w(px(0))
        .gap(px(metrics.inner_gap))
        .text_color(theme_color_hsla(palette.text))
        .font_weight(static_cast<uikit::FontWeight>(tokens.typography.text_weight));
    if (row.thumbnail) {
        uikit::AnyElement picture =
            render_picture_body(id, *row.thumbnail, resources, metrics.content_width,
                                metrics.image_max_height, context.scale, tokens, dark);
        // The picture of an image row previews the image itself, once it is drawn.
        const ContentImage* drawn =
            resources != nullptr ? thumbnail_resource(*resources, *row.thumbnail) : nullptr;
        if (context.hover_binding && drawn != nullptr && drawn->image)
            picture = HoverImageRegionElement(context.hover_binding, HoverImageOrigin::item_image,
                                              0, std::move(picture));
        column.child(std::move(picture));
    } else if (item.kind == "ImageClipItem") {
        // The host gives no picture for an image whose file is gone: say so, not an empty card.
        column.child(render_missing_picture_body(id, tokens, dark));
    } else if (row_text_is_blank(row)) {
        column.child(render_blank_text_body(id, tokens, dark));
    } else {
        RichBodyArgs body;
        body.id = id;
        body.list_body_limit = metrics.list_body_limit;
        body.width = metrics.content_width;
        body.font_size = tokens.typography.font_size;
        body.line_height = metrics.line_height;
        body.on_entry = on_entry;
        // The pictures of the files and of a path the row's text names preview their images,
        // once drawn.
        if (context.hover_binding)
            body.image_callback = [binding = context.hover_binding](
                                      std::string_view name, std::size_t path_index, bool ready,
                                      uikit::Bounds visible) {
                if (!ready)
                    return;
                const HoverRect rect = hover_rect_of(visible);
                if (name == "file-image")
                    record_hover_image_region(*binding, HoverImageOrigin::file_path, path_index,
                                              rect, rect);
                else if (name == "text-image")
                    record_hover_image_region(*binding, HoverImageOrigin::text_path, 0, rect, rect);
            };
        if (context.hover_binding)
            body.sink = std::make_shared<RichPictureRegions>(context.hover_binding);
        column.child(render_rich_body(model, resources, body, body_tokens, dark));
        if (auto summary = row_summary_line(row, minimal)) {
            column.child(render_row_text_body("summary-" + id, *summary, context.appearance.relaxed,
                                              body_tokens, dark, on_entry, metrics.content_width));
        }
    }
    if (!minimal) {
        if (auto stats = render_row_stats_label(compute_row_stats(row, false), palette, dark,
                                                metrics.content_width))
            column.child(std::move(*stats));
    }

    HoverActionBarArgs bar;
    bar.row_id = id;
    bar.pinned = item.is_top;
    bar.execute_mode = context.execute_mode;
    bar.live_host = context.live_host;
    bar.row_width = context.window_width - 2 * tokens.layout.content_padding_x;
    if (handlers != nullptr && handlers->action) {
        bar.on_action = [action = handlers->action, index, generation = context.list_generation](
                            const std::string& row_id, HoverActionKind kind, uikit::Window& window,
                            uikit::App& app) {
            action(HistoryRowRef{index, row_id, generation}, kind, window, app);
        };
    }

    RowMetaArgs meta{index, item.is_top, std::move(texts), std::nullopt,
                     render_hover_action_bar(bar, appearance, tokens, dark)};
    if (context.process_icons != nullptr) {
        const auto found = context.process_icons->find(item.source_process_name);
        if (found != context.process_icons->end())
            meta.process_icon = render_process_icon(found->second, palette, dark);
    }

    uikit::Div inside = uikit::div();
    inside.relative().flex().w_full();
    if (minimal) {
        inside.flex_row()
            .child(std::move(column))
            .child(render_minimal_row_meta(std::move(meta), appearance, metrics.right_column_width,
                                           tokens, dark));
    } else {
        inside.flex_col()
            .child(render_standard_row_meta(std::move(meta), appearance, context.appearance.relaxed,
                                            tokens, dark))
            .child(std::move(column));
    }

    uikit::Div frame = build_item_row_frame("history-row-" + id, kHistoryRowHoverGroup,
                                            context.appearance, tokens, dark, frame_flags);
    frame.child(std::move(inside));
    if (handlers != nullptr && handlers->click) {
        frame.on_click([click = handlers->click, index, id](
                           const uikit::ClickEvent& event, uikit::Window& window, uikit::App& app) {
            click(index, id, static_cast<int>(event.click_count()), window, app);
        });
    }
    if (handlers != nullptr && handlers->press) {
        frame.on_mouse_down(
            uikit::MouseButton::Left,
            [press = handlers->press, ref = HistoryRowRef{index, id, context.list_generation}](
                const uikit::MouseDownEvent& event, uikit::Window& window, uikit::App& app) {
                press(ref, event, window, app);
            });
    }
    if (handlers != nullptr && handlers->menu) {
        // The press is the row's: it never reaches the list area's own menu.
        frame.on_mouse_down(
            uikit::MouseButton::Right,
            [menu = handlers->menu, ref = HistoryRowRef{index, id, context.list_generation}](
                const uikit::MouseDownEvent& event, uikit::Window& window, uikit::App& app) {
                window.stop_propagation();
                menu(ref, event.position, window, app);
            });
    }
    if (handlers != nullptr && handlers->hover) {
        frame.on_hover([hover = handlers->hover, index, id](bool entered, uikit::Window& window,
                                                            uikit::App& app) {
            hover(index, id, entered, window, app);
        });
    }
    uikit::AnyElement bound = std::move(frame);
    if (context.hover_binding)
        bound = HoverRowElement(context.hover_binding, std::move(bound), context.hover_pointer);
    // The gap below is the frame's margin, which a virtual list's row (laid out as a root)
    // would drop: the frame goes into a box that holds it.
    return uikit::AnyElement(uikit::div().flex().flex_col().w_full().child(std::move(bound)));
}

}  // namespace qm
