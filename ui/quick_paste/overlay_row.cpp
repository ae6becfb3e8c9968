/*
 * Draws one row: the number badge, an optional leading visual, the title with an optional file
 * count, and the card painted behind them. Each call advances the highlight tween kept under the
 * row's id, takes its colours from the progress and, while the presentation is live, requests the
 * row's content and shows what the cache holds at that moment. Text is measured before it is laid
 * out: the suffix first, then the title, cut to what remains. Resource, font and colour lookups
 * all read the overlay, so a row keeps no state of its own between frames.
 */
#include "ui/quick_paste/overlay_row.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "ui/content/content_icons.h"
#include "ui/content/image_holders.h"
#include "ui/content/row_content_cache.h"
#include "ui/quick_paste/highlight_card.h"
#include "ui/quick_paste/overlay_colors.h"
#include "ui/quick_paste/overlay_row_resources.h"
#include "ui/quick_paste/overlay_rows.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/tween.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/img_element.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Bounds;
using uikit::Div;
using uikit::div;
using uikit::px;

// Both sizes are used twice, for measuring and for drawing; a size changed in only one of the two
// places would make the cut miss the space.
constexpr float kQpRowTitleSize = 14;
constexpr float kQpRowSuffixSize = 12;
constexpr float kQpRowLineHeight = 1.3f;

// Only a JSON true pins a row; a missing flag or the number 1 does not.
bool qp_row_pinned(const Json& row) {
    return row.is_object() && row.value("isTop", Json()) == Json(true);
}

std::string qp_row_id(const Json& row) {
    if (!row.is_object())
        return {};
    const auto found = row.find("id");
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Reads a non-negative integer stored as signed or unsigned. A missing key, text, 2.5 and -1 all
// give 0, so a caller can't tell them from a real 0.
std::uint64_t qp_row_count_key(const Json& row, const char* key) {
    if (!row.is_object())
        return 0;
    const auto found = row.find(key);
    if (found == row.end())
        return 0;
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(found->get<std::int64_t>());
    return 0;
}

// A missing index makes the first row the active one, which agrees with the default the frame
// itself uses.
std::size_t qp_active_index(const Json& state) {
    return static_cast<std::size_t>(qp_row_count_key(state, "activeIndex"));
}

// The font the row's texts are drawn and measured in.
uikit::Font qp_row_font(const QuickPasteOverlay& overlay, uikit::Window& window,
                        uikit::FontWeight weight) {
    // Starts from the window's current font and replaces only the family and the weight. The
    // weight passed in must be the one the row draws with, because semibold text is usually wider
    // than medium text and would otherwise be cut too late.
    uikit::Font font = window.text_style().font;
    if (!overlay.font_family.empty())
        font.family = overlay.font_family;
    font.weight = weight;
    return font;
}

// One line of `text` in `font` at `size`, cut with "…" to `max_width`: the text drawn and its
// shaped width.
struct QpShapedTitle {
    std::string text;
    float width = 0;
};
// Without `max_width` the text is measured at its full length, which is how the suffix is handled.
// With it, the returned text may already end in "…", so the caller must draw that text and not its
// own input.
QpShapedTitle qp_shape_one_line(uikit::Window& window, const std::string& text,
                                const uikit::Font& font, float size,
                                std::optional<float> max_width) {
    // One run has to cover the whole text, and its length is in bytes. The black is only a filler,
    // since the result hands on the text and the width but no colour.
    const std::vector<uikit::TextRun> runs{uikit::TextRun{text.size(), font, uikit::kBlack}};
    uikit::TextWrapOptions options;
    options.white_space = uikit::WhiteSpace::Nowrap;
    options.overflow = uikit::TextOverflow::Ellipsis;
    options.line_clamp = 1;
    const uikit::WrappedText wrapped = window.text_system().shape_text(
        text, size, runs, max_width, size * kQpRowLineHeight, options);
    const auto rows = wrapped.rows();
    // Text that shapes to no line gives an empty string of width 0.
    if (rows.empty())
        return {};
    return {rows.front().line.text(), rows.front().line.width()};
}

// A picture of the content cache drawn into its box (cover or contain), kept known to the image
// loader while it is painted.
class QpRowPictureElement final : public uikit::Element {
public:
    QpRowPictureElement(ImageHolder holder, uikit::ObjectFit fit, float radius)
        : holder_(std::move(holder)) {
        // The holder is dereferenced here, so it must not be empty; qp_picture_box tests it before
        // it builds this element. By now the parameter has been moved from, which is why the
        // member is read.
        uikit::Img image = uikit::img(*holder_);
        image.size_full().object_fit(fit).rounded(radius);
        image_ = AnyElement(std::move(image));
    }
    std::optional<uikit::ElementId> id() const override {
        return uikit::element_id("qp-row-picture");
    }
    // Layout, prepaint and paint are passed on to the wrapped image, so it goes through the same
    // phases as an element placed directly in the tree.
    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        return image_.request_layout(window, app);
    }
    void prepaint(Bounds, uikit::Window& window, uikit::App& app) override {
        image_.prepaint(window, app);
    }
    void paint(Bounds, uikit::Window& window, uikit::App& app) override {
        // The painting happens inside the callback, so the tracking surrounds exactly the moment
        // the picture is drawn.
        track_decoded_image(
            holder_, [&] { image_.paint(window, app); }, window, app);
    }

private:
    // Keeps the picture alive for as long as the element exists, even if the cache lets go of its
    // own holder.
    ImageHolder holder_;
    AnyElement image_;
};

// The first loaded picture of a cached row: its images first, then its icons.
ImageHolder qp_first_picture(const RowContentResources* resources) {
    // A row the cache doesn't know gives an empty holder, which the picture box answers with its
    // placeholder.
    if (resources == nullptr)
        return {};
    // Entries without a picture are passed over, so a row whose images are all empty can still
    // show one of its icons.
    for (const auto* group : {&resources->images, &resources->icons}) {
        for (const auto& [key, picture] : *group) {
            if (picture.image)
                return picture.image;
        }
    }
    return {};
}

// The 44 px thumbnail frame or the 40 px file frame, holding the picture or the placeholder.
Div qp_picture_box(QuickPasteRowLead lead, ImageHolder picture, const ThemeTokens& theme,
                   const DesignTokens& tokens, const ActiveRowColors& colors) {
    // The 1 px border decides the inner sizes: 44 leaves 42, which a covering image fills with a
    // radius of 7, one less than the frame's 8. A file frame of 40 leaves 38, and its 36 px
    // picture keeps 1 px free on each side.
    const bool image = lead == QuickPasteRowLead::Image;
    const float side = image ? 44 : 40;
    Div box = div();
    box.id(image ? "qp-row-image" : "qp-row-file")
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .size(px(side))
        .rounded(8)
        .border(1.0f)
        .border_color(colors.border_secondary)
        .bg(theme_color_hsla(theme.secondary))
        .overflow_hidden();
    // The picture wins over the placeholder icon. When the theme's tokens give no icon either, the
    // frame stays empty but keeps its size, so the title does not shift once a picture arrives.
    if (picture) {
        const float inner = image ? 42 : 36;
        box.child(div().flex_none().size(px(inner)).child(QpRowPictureElement(
            std::move(picture), image ? uikit::ObjectFit::Cover : uikit::ObjectFit::Contain,
            image ? 7 : 0)));
    } else if (auto icon = token_icon(tokens, image ? "image" : "file",
                                      theme_color_hsla(theme.text_muted), 20)) {
        box.child(div().id("qp-row-placeholder").flex_none().child(std::move(*icon)));
    }
    return box;
}

// Takes the unpinned colours for its border, so that a pinned row's own palette does not alter how
// the swatch looks.
Div qp_color_swatch(const QuickPasteRowColor& color, const ThemeTokens& theme,
                    const ActiveRowColors& unpinned) {
    // Channels go from 0-255 to 0-1, so 51 becomes 0.2. Alpha is kept, and a translucent colour
    // lets the row's card show through.
    const uikit::Rgba fill{
        static_cast<float>(color.r) / 255.0f, static_cast<float>(color.g) / 255.0f,
        static_cast<float>(color.b) / 255.0f, static_cast<float>(color.a) / 255.0f};
    Div swatch = div();
    swatch.id("qp-row-swatch")
        .relative()
        .flex_none()
        .size(px(26))
        .rounded(6)
        .border(1.0f)
        .border_color(unpinned.border_secondary)
        .bg(fill)
        .child(inner_ring_element(theme.text, 6));
    return swatch;
}

// The number badge; a pinned one is a gold face with dark digits, inside a halo that grows with
// the row's highlight.
Div qp_number_badge(std::uint64_t number, bool pinned, float progress,
                    const ActiveRowColors& colors) {
    // Sets the ordinary digit colour first; a pinned badge replaces it below.
    Div badge = div();
    badge.id("qp-row-number")
        .relative()
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .size(px(24))
        .rounded(6)
        .text_size(12)
        .font_weight(uikit::FontWeight::Bold)
        .text_color(colors.text);
    if (pinned) {
        const PinnedBadgeColors pin = pinned_badge_colors(progress);
        badge.text_color(pin.digits);
        // Added ahead of the digits, because children are painted in order and the face would
        // otherwise cover the number.
        badge.child(
            uikit::canvas([](Bounds, uikit::Window&, uikit::App&) {},
                          [halo = pin.halo, face = pin.face](Bounds bounds, uikit::Window& window,
                                                             uikit::App&) {
                              // One pixel more on each side turns the 24 px badge into a 26 px
                              // halo, and its radius of 7 follows the face's 6 at that distance.
                              // The halo is painted first, so only its rim stays visible around an
                              // opaque face.
                              const Bounds grown{{bounds.origin.x - 1, bounds.origin.y - 1},
                                                 {bounds.size.width + 2, bounds.size.height + 2}};
                              window.paint_quad(uikit::quad(grown, uikit::Corners<float>::all(7),
                                                            uikit::solid_background(halo), {},
                                                            uikit::kTransparent));
                              window.paint_quad(uikit::quad(bounds, uikit::Corners<float>::all(6),
                                                            uikit::solid_background(face), {},
                                                            uikit::kTransparent));
                          })
                .absolute()
                .top(px(0))
                .left(px(0))
                .size_full());
    }
    badge.child(uikit::text(std::to_string(number)));
    return badge;
}

// The card behind a row box: at rest a flat rounded rectangle in the surface colour, and while
// the row is highlighted the gradient from the three stops, each eased from the surface towards
// its accent mix, so that the look changes continuously with the progress.
HighlightCardStyle qp_row_card_style(const ThemeTokens& theme, const ActiveRowColors& colors,
                                     float progress) {
    const uikit::Hsla surface = theme_color_hsla(theme.surface);
    const uikit::Hsla accent = theme_color_hsla(theme.accent);
    const float t = std::clamp(progress, 0.0f, 1.0f);
    // At progress 0 all three stops equal the surface, so the gradient starts out flat. At 1 they
    // reach mixes of 30, 18 and 10 percent accent, strongest at the start. The clamp keeps a
    // progress outside 0 to 1 from overshooting those mixes.
    const auto stop = [&](float factor) {
        return lerp_hsla(surface, blend_hsla_colors(surface, accent, factor), t);
    };
    HighlightCardStyle style;
    style.rest_fill = surface;
    style.gradient_start = stop(0.30f);
    style.gradient_mid = stop(0.18f);
    style.gradient_end = stop(0.10f);
    style.ring = colors.border;
    style.top_highlight_rest = theme_color_hsla(theme.text);
    style.top_highlight_active = theme_color_hsla("#ffffff");
    style.intensity = progress;
    return style;
}

}  // namespace

// Each width is the visual's size plus the gaps around it. An image takes 44 + 10 + 10 = 64, a
// file 40 + 20 = 60 and a swatch 26 + 20 = 46; without a visual only the single 8 px gap between
// badge and text remains. A change to a frame size or to the row's gap has to be repeated here.
float quick_paste_row_lead_width(QuickPasteRowLead lead) {
    switch (lead) {
        case QuickPasteRowLead::Image:
            return 64;
        case QuickPasteRowLead::File:
            return 60;
        case QuickPasteRowLead::Color:
            return 46;
        case QuickPasteRowLead::None:
            break;
    }
    return 8;
}

float quick_paste_title_budget(float list_width, float lead_width) {
    // For a list 382 px wide and an image row this gives 382 - 22 - 24 - 64 = 272, where 24 is the
    // number badge. A very narrow list falls to 1, so the shaping never gets a zero or negative
    // width.
    const float budget = list_width - 22 - 24 - lead_width;
    // NaN widths fall to the floor as well.
    return budget >= 1 ? budget : 1;
}

std::optional<std::string> quick_paste_file_suffix(const Json& row, bool chinese) {
    // Other kinds of row get no suffix, even if they carry a file count.
    if (!row.is_object() || row.value("kind", Json()) != Json("FileClipItem"))
        return std::nullopt;
    const std::uint64_t count = qp_row_count_key(row, "fileCount");
    if (count < 2)
        return std::nullopt;
    // The leading space is part of the text, so the measured width already includes the distance
    // to the title. Three files give " (3 files)".
    return " (" + std::to_string(count) + (chinese ? " 个文件)" : " files)");
}

// Falls back to a lone ellipsis, so a row without text still has something to show beside its
// number.
std::string quick_paste_row_title(const Json& row) {
    std::string title = quick_paste_row_text(row);
    return title.empty() ? std::string("\u2026") : title;
}

uikit::AnyElement render_quick_paste_row(QuickPasteOverlay& overlay, std::size_t index,
                                         float list_width, const OverlayPlacementReporter& reporter,
                                         uikit::Window& window,
                                         uikit::Context<QuickPasteOverlay>& cx) {
    const Json& state = overlay.applied_state;
    static const Json kEmptyRow = Json::object();
    // The key is tested before it is indexed, because indexing a const JSON object by a missing
    // key is not allowed.
    const Json* items = state.is_object() && state.contains("items") ? &state["items"] : nullptr;
    // An index past the items draws an empty row instead of reading beyond the array. The static
    // object keeps the reference valid.
    const Json& row = items != nullptr && items->is_array() && index < items->size()
                          ? (*items)[index]
                          : kEmptyRow;
    const bool active = index == qp_active_index(state);
    const std::string id = qp_row_id(row);

    uikit::App& app = cx.app();
    const uikit::Instant now = app.now();
    // The target is 1 for the active row and 0 for the others. When the selection moves, the old
    // row eases out while the new one eases in, each under its own id; the 0 in the key separates
    // these tweens from other kinds such as the preview offset.
    const float progress =
        animate_keyed_value(overlay.animations, OverlayAnimationKey{id, 0}, kQuickPasteRowTweenNs,
                            now, active ? 1.0f : 0.0f, reduced_motion(app));

    const ThemeTokens& theme = overlay_palette(overlay);
    const bool pinned =
        items != nullptr && items->is_array() && index < items->size() && qp_row_pinned(row);
    const ActiveRowColors colors = active_row_colors(theme, pinned, progress);
    // Computed a second time only for a pinned row; the colour swatch is its one user.
    const ActiveRowColors unpinned = pinned ? active_row_colors(theme, false, progress) : colors;

    // The leading visual: only while a live presentation shows the rows.
    const bool visible = state.is_object() && state.value("visible", Json()) == Json(true);
    const bool live = overlay.presentation_token && overlay.presentation_token->load();
    QuickPasteRowLead lead = QuickPasteRowLead::None;
    std::optional<AnyElement> visual;
    // A hidden or ended presentation requests no content and draws no visual, so its rows fall
    // back to badge and text.
    if (visible && live) {
        const std::optional<ItemContentModel> model = build_row_resource_model(row);
        // The colour is looked up only for a row without a content model, so a row never has both
        // a swatch and a picture.
        const std::optional<QuickPasteRowColor> color =
            model ? std::nullopt : quick_paste_row_color(row);
        if (color) {
            lead = QuickPasteRowLead::Color;
            visual = AnyElement(qp_color_swatch(*color, theme, unpinned));
        } else if (model) {
            // An image source takes precedence over a file summary, so a row that offers both gets
            // the larger image frame.
            if (!std::holds_alternative<std::monostate>(resolve_row_image_source(row)))
                lead = QuickPasteRowLead::Image;
            else if (summarize_file_row(row))
                lead = QuickPasteRowLead::File;
            // Runs for each row with a model, even when no frame will be drawn for it. The lookup
            // comes after the request and the sync, so it sees the cache as those two left it.
            request_row_resources(overlay, row, *model, window, cx);
            sync_row_image_holders(overlay.content_cache, window);
            if (lead != QuickPasteRowLead::None) {
                const RowContentResources* resources = lookup_row_content(
                    overlay.content_cache, overlay.content_cache.owner(), id, *model,
                    kOverlayRowLayoutFlag, overlay_row_appearance_key(overlay));
                visual = AnyElement(qp_picture_box(lead, qp_first_picture(resources), theme,
                                                   overlay.theme, colors));
            }
        }
    }

    // The lead width must belong to the visual chosen above, so this can't move ahead of that
    // choice.
    const float budget = quick_paste_title_budget(list_width, quick_paste_row_lead_width(lead));
    const uikit::FontWeight weight =
        active ? uikit::FontWeight::Semibold : uikit::FontWeight::Medium;

    const std::optional<std::string> suffix =
        quick_paste_file_suffix(row, overlay.host->ui_language_is_chinese());
    float suffix_width = 0;
    if (suffix) {
        // Rounded up so that a fraction of a pixel does not push the suffix out of its space. It
        // is measured in the row's weight because the drawn suffix inherits that weight from the
        // text column.
        suffix_width =
            std::ceil(qp_shape_one_line(window, *suffix, qp_row_font(overlay, window, weight),
                                        kQpRowSuffixSize, std::nullopt)
                          .width);
    }
    // The suffix is served first and the title gets the rest: a budget of 272 and a suffix of
    // 55.3, rounded to 56, leave 216. This way a long file name is cut while the count stays
    // readable.
    const float title_budget = std::max(budget - suffix_width, 1.0f);
    const QpShapedTitle title =
        qp_shape_one_line(window, quick_paste_row_title(row), qp_row_font(overlay, window, weight),
                          kQpRowTitleSize, title_budget);
    // A title of 120.4 px gets a box of 121, which avoids clipping its last glyph; one that fills
    // its budget is held at the budget.
    const float title_width = std::min(std::ceil(title.width), title_budget);

    Div text_column = div();
    // The column takes the whole budget, but the title's box is only as wide as its text, so the
    // suffix follows the title directly instead of standing at the right edge.
    text_column.id("qp-row-text")
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .w(px(budget))
        .min_w(px(0))
        .text_size(kQpRowTitleSize)
        .line_height(kQpRowLineHeight)
        .font_weight(weight)
        .text_color(colors.text)
        .child(div()
                   .id("qp-row-title")
                   .flex_none()
                   .w(px(title_width))
                   .overflow_hidden()
                   .whitespace_nowrap()
                   .child(uikit::text(title.text)));
    if (suffix) {
        text_column.child(div()
                              .id("qp-row-suffix")
                              .flex_none()
                              .text_size(kQpRowSuffixSize)
                              .opacity(0.82f)
                              .whitespace_nowrap()
                              .child(uikit::text(*suffix)));
    }

    const bool has_visual = visual.has_value();
    Div box = div();
    // The gap of 10 or 8 is the one counted in quick_paste_row_lead_width. The transparent border
    // draws nothing but still takes 1 px on each side.
    box.id("qp-row-box")
        .flex()
        .flex_row()
        .items_center()
        .py(px(6))
        .px_(px(10))
        .border(1.0f)
        .border_color(uikit::kTransparent)
        .rounded(10)
        .gap(px(has_visual ? 10 : 8))
        .min_h(px(has_visual ? 48 : 40))
        // Rows are numbered from the top as they are shown, pinned or not.
        .child(qp_number_badge(static_cast<std::uint64_t>(index) + 1, pinned, progress, colors));
    if (visual)
        box.child(std::move(*visual));
    box.child(std::move(text_column));

    // Every running tween of the overlay moves only while frames are drawn.
    if (overlay_animations_running(overlay.animations, now))
        window.request_animation_frame();

    // Only the active row is reported. The reported element is the inner box, so its bounds leave
    // out the wrapper's padding.
    AnyElement box_element =
        active ? report_part_bounds(reporter, OverlayRegion::ActiveRow, AnyElement(std::move(box)))
               : AnyElement(std::move(box));

    // The card is painted for the row box, which sits inside the wrapper's padding.
    const HighlightCardStyle card = qp_row_card_style(theme, colors, progress);
    // The canvas comes before the row box, so the card is painted underneath. Being absolute, it
    // covers the wrapper's whole area, padding included, without adding to the row's height.
    return div()
        .id("qp-row", index)
        .relative()
        .pt(px(1))
        .pr(px(1))
        .pb(px(3))
        .pl(px(1))
        .child(uikit::canvas([](Bounds, uikit::Window&, uikit::App&) {},
                             [card](Bounds bounds, uikit::Window& target, uikit::App&) {
                                 // Takes the wrapper's padding off again: 1 px left, right and
                                 // above, 3 px below. A wrapper of 382 by 44 gives a card of 380
                                 // by 40, exactly behind the row box.
                                 const Bounds row_box{
                                     {bounds.origin.x + 1, bounds.origin.y + 1},
                                     {bounds.size.width - 2, bounds.size.height - 4}};
                                 paint_highlight_card(card, row_box, target);
                             })
                   .absolute()
                   .top(px(0))
                   .left(px(0))
                   .size_full())
        .child(std::move(box_element));
}

// Looks at all tweens of the overlay, not just one row's. A tween whose ends are equal has nothing
// to move and does not count, and one that ends exactly now is finished: started at 0 and lasting
// 140 ms, it runs at 139 ms but not at 140. Once this is false, no more frames are requested for
// animation.
bool overlay_animations_running(const OverlayAnimations& animations, uikit::Instant now) {
    return std::ranges::any_of(animations, [now](const auto& entry) {
        const BezierTween& tween = entry.second;
        return tween.from != tween.to && tween.start + tween.duration > now;
    });
}

}  // namespace qm
