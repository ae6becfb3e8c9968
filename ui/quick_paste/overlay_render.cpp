/*
 * Turns the applied state into one frame of the overlay. Sizes and offsets in the state are device
 * pixels and are divided by the window's scale before layout; then the preview offset is advanced,
 * one placement reporter is prepared and the panel is built from top to bottom. The list panel and
 * an action bar below the list are wrapped with that reporter, so their painted bounds reach the
 * shared frame cell. The list asks for its rows through a callback, and its container carries the
 * reveal probe. With a preview, the finished root goes on to the preview renderer together with
 * the same reporter.
 */
#include "ui/quick_paste/overlay_render.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/util/json_params.h"
#include "core/util/text.h"
#include "ui/native/overlay_window.h"
#include "ui/quick_paste/action_bar.h"
#include "ui/quick_paste/detail_preview_render.h"
#include "ui/quick_paste/overlay_colors.h"
#include "ui/quick_paste/overlay_reporters.h"
#include "ui/quick_paste/overlay_row.h"
#include "ui/quick_paste/overlay_rows.h"
#include "ui/quick_paste/shortcut_row_actions.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tween.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/list.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Bounds;
using uikit::Div;
using uikit::div;
using uikit::px;

// The prefix every overlay window's title starts with.
constexpr std::string_view kQpOverlayTitlePrefix = "Quillmarsh";
// The preview offset's tween.
constexpr std::uint32_t kQpPreviewOffsetTweenNs = 140'000'000;

// max(value, floor) that also takes a NaN to the floor.
float qp_at_least(double value, float floor) {
    return value >= floor ? static_cast<float>(value) : floor;
}

// Scales the alpha the colour already has: 0.5 with a factor of 0.55 becomes 0.275.
uikit::Hsla qp_render_alpha_times(uikit::Hsla color, float factor) {
    color.a *= factor;
    return color;
}

// The ring drawn 4 px around the list container while the pointer has left it to cancel.
AnyElement qp_cancel_ring(const ThemeTokens& theme) {
    const uikit::Hsla color = qp_render_alpha_times(theme_color_hsla(theme.text_muted), 0.55f);
    // The element is absolute, so it takes no room in the column, and the canvas paints past its
    // own bounds: a container 300 px wide gets a ring 308 px wide.
    return div()
        .id("qp-cancel-ring")
        .absolute()
        .top(px(0))
        .left(px(0))
        .size_full()
        .child(uikit::canvas([](Bounds, uikit::Window&, uikit::App&) {},
                             [color](Bounds bounds, uikit::Window& window, uikit::App&) {
                                 const Bounds ring{{bounds.origin.x - 4, bounds.origin.y - 4},
                                                   {bounds.size.width + 8, bounds.size.height + 8}};
                                 window.paint_quad(
                                     uikit::quad(ring, uikit::Corners<float>::all(14),
                                                 uikit::solid_background(uikit::kTransparent),
                                                 uikit::Edges<float>::all(2), color));
                             })
                   .size_full());
}

}  // namespace

// The language changes only the part after the separator, so a search by the prefix works in both.
std::string quick_paste_window_title(bool chinese) {
    return std::string(kQpOverlayTitlePrefix) + " · " +
           std::string(chinese ? kQuickPasteTitleZh : kQuickPasteTitleEn);
}

std::optional<std::string> quick_paste_sequential_paste_banner(const Json& state, bool chinese) {
    // A state that is not an object and a missing flag both count as not armed.
    if (!state.is_object() || !bool_member(state, "fifoArmed").value_or(false))
        return std::nullopt;
    // The text is trimmed only for the blank test and is returned with its own spacing. A blank or
    // non-string value falls through to the counts.
    const auto banner = state.find("fifoBanner");
    if (banner != state.end() && banner->is_string() &&
        !trim_unicode(banner->get_ref<const std::string&>()).empty())
        return banner->get<std::string>();
    const std::uint64_t remaining =
        integer_member<std::uint64_t>(state, "fifoRemainingCount").value_or(0);
    // A missing total takes the remaining count, so a state that only says 3 remaining reads "3 /
    // 3".
    const std::uint64_t total =
        integer_member<std::uint64_t>(state, "fifoTotalCount").value_or(remaining);
    if (chinese)
        return "连续粘贴 · 剩余 " + std::to_string(remaining) + " / " + std::to_string(total);
    return "Sequential paste · " + std::to_string(remaining) + " / " + std::to_string(total) +
           " remaining";
}

std::string quick_paste_hint_line(const Json& state, bool chinese) {
    // Stays empty for a missing or non-string hint, which leads to the keyboard line built at the
    // end.
    std::string hint;
    if (state.is_object()) {
        const auto found = state.find("overlayHint");
        if (found != state.end() && found->is_string())
            hint = found->get<std::string>();
    }
    // The hint is recognised by a Chinese phrase anywhere in it, whatever the UI language, so a
    // change of that wording in the core has to be made here too. This test and the next must stay
    // ahead of the pass-through, which would return the core's text as it is.
    if (hint.find("松开后退键") != std::string::npos) {
        return chinese ? "滚轮切换 · 松开后退键粘贴 · 右键 / Esc 取消"
                       : "Wheel to select · Release Back to paste · Right click / Esc to cancel";
    }
    if (hint.find("松开前进键") != std::string::npos) {
        return chinese ? "滚轮切换 · 松开前进键粘贴 · 右键 / Esc 取消"
                       : "Wheel to select · Release Forward to paste · Right click / Esc to cancel";
    }
    // Only an empty hint or one that begins with the keyboard phrase is rebuilt below.
    if (!hint.empty() && !hint.starts_with("按 1/2 选择操作"))
        return hint;
    const bool is_object = state.is_object();
    std::vector<std::string> parts;
    parts.emplace_back(chinese ? "按 1/2 选择操作" : "1/2 to select an action");
    // A missing flag counts as enabled. With deletion off, the English line goes from "1/2 to
    // select an action" straight to "E to paste and Enter".
    if (!is_object || bool_member(state, "enableDeleteShortcut").value_or(true))
        parts.emplace_back(chinese ? "D 删除" : "D to delete");
    if (!is_object || bool_member(state, "enablePasteEnterShortcut").value_or(true))
        parts.emplace_back(chinese ? "E 粘贴并回车" : "E to paste and Enter");
    // C, not Escape: with Alt held, window managers take Alt+Escape for themselves.
    parts.emplace_back(chinese ? "C 取消 · 松开 Alt 执行 · 连按 ` 切换"
                               : "C to cancel · Release Alt to execute · Repeat ` to select");
    std::string line;
    // The separator goes in front of each part but the first, so a part left out never causes a
    // doubled or trailing dot.
    for (const std::string& part : parts) {
        if (!line.empty())
            line += " · ";
        line += part;
    }
    return line;
}

uikit::AnyElement render_quick_paste_overlay(QuickPasteOverlay& overlay, uikit::Window& window,
                                             uikit::Context<QuickPasteOverlay>& cx) {
    const bool chinese = overlay.host->ui_language_is_chinese();
    // Set ahead of the visibility test, so the title follows the UI language on hidden frames too.
    window.set_window_title(quick_paste_window_title(chinese));
    const Json& state = overlay.applied_state;
    // A hidden frame is an empty box with no part wrapped by a reporter, so it records no bounds.
    if (!state.is_object() || !bool_member(state, "visible").value_or(false))
        return div().size_full();

    const ThemeTokens& theme = overlay_palette(overlay);
    const float scale_factor = window.scale_factor();
    // A scale that is NaN, infinite or not positive becomes 1, which keeps the divisions below
    // meaningful.
    const double scale = std::isfinite(scale_factor) && scale_factor > 0 ? scale_factor : 1.0;
    // An offset of 8 device pixels at scale 2 gives 4 logical ones.
    const float left =
        static_cast<float>(number_member(state, "clusterOffsetLeftPx").value_or(8) / scale);
    const float top =
        static_cast<float>(number_member(state, "clusterOffsetTopPx").value_or(8) / scale);
    // At scale 2 the default of 380 gives 190; a result under 100 is raised to 100.
    const float panel_width =
        qp_at_least(number_member(state, "panelWidthPx").value_or(380) / scale, 100);
    // The core reserves the preview's width beside the list; the list keeps its side of it.
    const float preview_width =
        qp_at_least(number_member(state, "previewWidthPx").value_or(0) / scale, 0);
    const bool preview_on_left = bool_member(state, "previewOnLeft").value_or(false);
    // With the preview on the left the list moves over by the preview's width and an 8 px gap: 8 +
    // 300 + 8 puts it at 316. Without reserved width the side makes no difference here.
    const float list_left = preview_on_left && preview_width > 0 ? left + preview_width + 8 : left;
    const uikit::Size viewport = window.viewport_size();
    // Leaves 8 px below the panel: a viewport 600 px high with the panel's top at 8 gives 584.
    const float available = qp_at_least(viewport.height - top - 8, 1);

    static const Json kNoRows = Json::array();
    const auto items_found = state.find("items");
    // Both branches are lvalues, so this binds to the state's own array without a copy. The static
    // empty array serves when the items are missing or not an array.
    const Json& rows =
        items_found != state.end() && items_found->is_array() ? *items_found : kNoRows;
    const std::size_t active_index =
        static_cast<std::size_t>(integer_member<std::uint64_t>(state, "activeIndex").value_or(0));
    // The index is not clamped: one past the rows leaves this null, so test it before use.
    // Otherwise it points into the applied state, which must not be replaced while the frame is
    // being built.
    const Json* active_row = active_index < rows.size() ? &rows[active_index] : nullptr;

    // This one flag goes to the reporter, the bar's slot and the preview layout, so the
    // measurement and the drawn frame agree on whether there is a bar.
    const bool row_actions =
        active_row != nullptr && !resolve_shortcut_row_actions(*active_row, state).empty();
    if (!row_actions) {
        // The next bar that appears introduces itself again.
        overlay.action_bar_shown = false;
        overlay.hovered_actions.clear();
    }

    uikit::App& app = cx.app();
    const uikit::Instant now = app.now();
    // The preview offset follows its target even while no preview is drawn, so that a preview
    // shown later starts where the core placed it.
    const float preview_offset = animate_keyed_value(
        overlay.animations, OverlayAnimationKey{"preview-offset", 3}, kQpPreviewOffsetTweenNs, now,
        overlay.preview_offset, reduced_motion(app));
    if (overlay_animations_running(overlay.animations, now))
        window.request_animation_frame();

    // The preview stands beside the list when the core reserves room for it and there is a row
    // to preview; the action bar then heads the preview instead of following the list.
    const bool preview_shown = preview_width > 0 && !rows.empty();
    // Prepared once both flags are settled, because the reporter copies them and the parts of this
    // frame carry that copy.
    const OverlayPlacementReporter reporter =
        prepare_placement_reporter(overlay, window, preview_shown, row_actions);

    // Resetting only on a changed count lets other frames keep the scroll position that a reveal
    // may have set.
    if (overlay.list_state.item_count() != rows.size())
        overlay.list_state.reset(rows.size());
    // This is the height the rows want, not the height they get. The list and the reveal probe
    // receive the same number, and the probe compares it with what the container was really given.
    const float list_height = quick_paste_list_height(rows, active_index);
    const float list_width = panel_width + 2;

    // The panel stands on the surface colour with the preview's shadows, so that the hint line
    // and the gaps between rows read over any desktop; 4 px above and below keep the banner and
    // the first row off its rounded corners.
    Div panel = div();
    // When the rows want more than the height limit allows, the list gives way, since the hint
    // line is set not to shrink.
    panel.id("qp-list-panel")
        .absolute()
        .left(px(list_left))
        .top(px(top))
        .w(px(panel_width))
        .max_h(px(available))
        .flex()
        .flex_col()
        .py(px(4))
        .bg(theme_color_hsla(theme.surface))
        .rounded(12);
    const auto shadows = preview_panel_shadows(theme.accent);
    panel.shadow(std::vector<uikit::BoxShadow>(shadows.begin(), shadows.end()));

    if (const std::optional<std::string> banner = quick_paste_sequential_paste_banner(state, chinese)) {
        panel.child(div()
                        .id("qp-fifo-banner")
                        .ml(px(4))
                        .mr(px(4))
                        .mb(px(6))
                        .py(px(4))
                        .px_(px(6))
                        .rounded(5)
                        .bg(blend_hsla_colors(theme_color_hsla(theme.surface),
                                              theme_color_hsla(theme.accent), 0.18f))
                        .flex_col()
                        .text_center()
                        .font_weight(uikit::FontWeight::Semibold)
                        .text_size(11)
                        .child(uikit::text(*banner)));
    }
    // An empty list still gets its panel and hint line, but neither the action bar's slot nor the
    // preview, as both need a row.
    if (rows.empty()) {
        panel.child(div()
                        .id("qp-empty")
                        .py(px(10))
                        .px_(px(6))
                        .flex_col()
                        .text_center()
                        .text_size(12)
                        .text_color(theme_color_hsla(theme.text_muted))
                        .child(uikit::text(chinese ? "暂无记录" : "No clipboard records")));
    }

    Div container = div();
    // The zero minimum height lets the container become shorter than its rows; without it the
    // panel's limit could not squeeze the list.
    container.id("qp-list-container").relative().flex().flex_col().min_h(px(0));
    if (bool_member(state, "hoverCancel").value_or(false))
        container.child(qp_cancel_ring(theme));
    // The list is 2 px wider than the panel: each row's wrapper keeps 1 px on either side for
    // the card's ring, so that the row boxes line up with the panel's edges.
    container.child(
        uikit::list(overlay.list_state,
                    cx.listener([reporter, list_width](QuickPasteOverlay& view, std::size_t ix,
                                                       uikit::Window& target,
                                                       uikit::Context<QuickPasteOverlay>& view_cx) {
                        return render_quick_paste_row(view, ix, list_width, reporter, target,
                                                      view_cx);
                    }))
            .w(px(list_width))
            .h(px(list_height))
            .ml(px(-1))
            .flex_shrink()
            .min_h(px(0)));
    // The reveal runs after this frame, so the probe keeps what the frame shows and can later tell
    // whether the overlay has moved on.
    RevealActiveRowProbe probe;
    probe.active_row = read_overlay_state(state);
    probe.overlay = cx.weak_entity();
    probe.token = overlay.presentation_token;
    probe.active_index = active_index;
    probe.list_height = list_height;
    panel.child(with_reveal_probe(std::move(probe), AnyElement(std::move(container))));

    // The padded slot is added even when the active row has no actions, which keeps 10 px of room
    // there. It is reported as the action bar only when it holds one.
    if (!preview_shown && !rows.empty()) {
        Div bar_slot = div();
        bar_slot.id("qp-action-bar-slot").py(px(5)).px_(px(10));
        if (row_actions)
            render_quick_paste_action_bar(bar_slot, overlay, *active_row, window, cx);
        panel.child(row_actions ? report_part_bounds(reporter, OverlayRegion::ActionBar,
                                                     AnyElement(std::move(bar_slot)))
                                : AnyElement(std::move(bar_slot)));
    }

    panel.child(div()
                    .id("qp-hint")
                    .mt(px(2))
                    .px_(px(4))
                    .flex_shrink_0()
                    .flex_col()
                    .text_center()
                    .text_color(quick_paste_hint_color(theme))
                    .text_size(11)
                    .child(uikit::text(quick_paste_hint_line(state, chinese))));
    if (overlay.last_action_error) {
        panel.child(div()
                        .id("qp-failure")
                        .py(px(5))
                        .px_(px(12))
                        .text_color(theme_color_hsla(theme.error))
                        .text_size(11)
                        .child(uikit::text(*overlay.last_action_error)));
    }

    Div root = div();
    root.id("qp-root").size_full().relative().text_size(13).text_color(
        theme_color_hsla(theme.text));
    // The rows apply the same test when they measure their text, so drawn and measured text use
    // one family.
    if (!overlay.font_family.empty())
        root.font_family(overlay.font_family);
    // The reported bounds are those of the whole panel, with banner, hint and failure text, not of
    // the list alone.
    root.child(
        report_part_bounds(reporter, OverlayRegion::ListPanel, AnyElement(std::move(panel))));
    if (!preview_shown)
        return root;
    // No active row (an index past the rows) previews an empty row.
    static const Json kNoRow = Json::object();
    // Names either a row of the applied state or the static empty row, so the reference outlives
    // the calls below.
    const Json& preview_row = active_row != nullptr ? *active_row : kNoRow;
    const QuickPastePreviewLayout layout = quick_paste_preview_layout(
        overlay, preview_row, left, top, panel_width, preview_width, preview_on_left,
        viewport.height, row_actions, preview_offset, window);
    return render_quick_paste_preview(std::move(root), overlay, preview_row, layout, reporter,
                                      window, cx);
}

uikit::AnyElement QuickPasteOverlay::render(uikit::Window& window,
                                            uikit::Context<QuickPasteOverlay>& cx) {
    return render_quick_paste_overlay(*this, window, cx);
}

}  // namespace qm
