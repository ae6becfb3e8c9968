/*
 * Shows a stack of timed cards in one native window. show_copy_toast opens or reuses the window,
 * takes the pending payload and adds a card for it; a repeating tick then follows the pointer,
 * theme, language and menu route and runs cards out. A change of hover, busy state or menu lease
 * must be followed by retime_toast_cards and then report_toast_deadline, so that the host learns
 * the new end. Two shared flags, one for the presentation and one per card, let captured handlers
 * notice that their card is gone. Painting measures the stack, the next frame reports its size,
 * and that report, a following show or the tick's delay reveals the window.
 */
#include "ui/copy_toast/copy_toast_overlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include <spdlog/logger.h>

#include "core/clipboard/toast_placement.h"
#include "core/commands/copy_toast_requests.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/surface/copy_toast/toast_state.h"
#include "platform/api/overlay_placement.h"
#include "ui/copy_toast/copy_toast_card.h"
#include "ui/copy_toast/copy_toast_tasks.h"
#include "ui/native/native_host.h"
#include "ui/native/overlay_placement_task.h"
#include "ui/native/overlay_window.h"
#include "ui/rich_segments/rich_segments.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/after_paint.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using uikit::div;
using uikit::px;

// The width of the card stack, as the content size report gives it (device-independent pixels).
constexpr float kToastStackWidth = 384;
constexpr float kToastStackGap = 8;

// 1 while the UI language is Chinese, else 2. The tick compares this with the value stored in the
// overlay to notice a switch.
std::uint8_t current_ui_language() {
    return process_ui_is_chinese() ? 1 : 2;
}

// `now` + `duration`, held at the clock's far end instead of overflowing.
ToastInstant saturating_after(ToastInstant now, ToastDuration duration) {
    // Zero and negative durations end at once: the result is never earlier than now.
    if (duration.count() <= 0) {
        return now;
    }
    // Compares by subtracting from the far end, because forming now + duration first could already
    // overflow.
    if (ToastInstant::max() - now <= duration) {
        return ToastInstant::max();
    }
    return now + std::chrono::duration_cast<ToastInstant::duration>(duration);
}

// Never negative: with the deadline at 3 s and now at 5 s the result is zero, not minus 2 s.
ToastDuration time_left(ToastInstant now, ToastInstant deadline) {
    return deadline > now ? std::chrono::duration_cast<ToastDuration>(deadline - now)
                          : ToastDuration::zero();
}

// Null for a value that is no object as well as for a missing key, so callers need no check of
// their own. The pointer leads into the object and must not be used once that object is changed or
// moved.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A missing key, a value of another type and an empty string all come back as "", so a caller
// cannot tell them apart.
std::string text_member(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Hands the card's pictures back (after the current update, on the UI thread).
void release_card_pictures(CopyToastOverlay& overlay, ToastCard& card) {
    (void)overlay;
    card.content_lease.reset();
    card.preview_lease.reset();
    card.preview_image.reset();
    card.content_resources = {};
}

// Begins a card's exit. The alive flag drops at once, so captured handlers stop before the card is
// erased. leave_until is set once: a second call, such as a close during the exit, does not
// prolong it. The running times and the pause are cleared because from here on leave_until alone
// decides when the card goes.
void start_leaving(ToastCard& card, ToastInstant now) {
    card.alive->store(false);
    if (!card.leaving()) {
        card.leave_until = saturating_after(now, kToastLeaveDuration);
        card.deadline.reset();
        card.remaining.reset();
        card.paused = false;
    }
}

// True between the start of a presentation and its reset; false as well before the first one, when
// there is no flag at all.
bool presentation_live(const CopyToastOverlay& overlay) {
    return overlay.presentation && overlay.presentation->load();
}

// The window's place from the host's layout (each side at least 1); none while the toast is not
// shown or has no layout.
std::optional<ToastPlacement> shown_layout(const CopyToastContext& toast) {
    // The lock is held until return, so visible and layout are read as one consistent pair and the
    // layout is copied out under it.
    const auto state = toast.state->lock();
    if (!state->visible || !state->layout) {
        return std::nullopt;
    }
    ToastPlacement layout = *state->layout;
    layout.width = std::max(layout.width, 1);
    layout.height = std::max(layout.height, 1);
    return layout;
}

// Moves the window to the layout and, with show set, makes it visible. An error is returned to the
// caller, which decides whether to log it or pass it on.
NativeResult post_toast_placement(const CopyToastOverlay& overlay, uikit::Window& window,
                                  const ToastPlacement& layout, bool show) {
    const WindowHandle owner = overlay.host->owner_window();
    // A card's menu opens over the cards: the toast raised again must not cover it.
    std::vector<uikit::AnyWindowHandle> above;
    if (overlay.menu_popup.window) {
        above.push_back(overlay.menu_popup.window->any());
    }
    return post_overlay_placement(window,
                                  platform::OverlayPlacement{.owner = owner,
                                                             .x = layout.x,
                                                             .y = layout.y,
                                                             .width = layout.width,
                                                             .height = layout.height,
                                                             .show = show},
                                  std::move(above));
}

// The cards' rectangles of one frame, as their elements painted (window coordinates).
using ToastCardParts = std::shared_ptr<std::vector<uikit::Bounds>>;

// Wraps the card stack: after it painted, its height is the content size the host fits the
// window to, and a window cut to its cards takes the cards' rectangles as its shape. A change of
// either is applied on the next frame (outside the paint).
class ToastStackReporter final : public uikit::Element {
public:
    // The reported height, scale and shape are the overlay's values at render time. paint compares
    // against them to find out whether anything has to be reported.
    ToastStackReporter(uikit::AnyElement child, uikit::WeakEntity<CopyToastOverlay> overlay,
                       float reported_height, float reported_scale, ToastCardParts parts,
                       std::optional<std::vector<uikit::Bounds>> shape)
        : child_(std::move(child)),
          overlay_(std::move(overlay)),
          reported_height_(reported_height),
          reported_scale_(reported_scale),
          parts_(std::move(parts)),
          shape_(std::move(shape)) {}

    uikit::LayoutId request_layout(uikit::Window& window, uikit::App& app) override {
        return child_.request_layout(window, app);
    }
    void prepaint(uikit::Bounds, uikit::Window& window, uikit::App& app) override {
        child_.prepaint(window, app);
    }
    void paint(uikit::Bounds bounds, uikit::Window& window, uikit::App& app) override {
        // The cards append their rectangles while the child paints, so the list is emptied first;
        // otherwise a repeated paint of this element would pile up stale rectangles.
        if (parts_) {
            parts_->clear();
        }
        child_.paint(window, app);
        // An unset shape_ differs from every list, so the first painted cards are always applied.
        // An empty list is skipped and leaves the last shape in place.
        if (parts_ && !parts_->empty() && shape_ != *parts_) {
            window.on_next_frame([overlay = overlay_, parts = *parts_](uikit::Window& target,
                                                                       uikit::App& a) {
                (void)overlay.update(
                    a, [&](CopyToastOverlay& view, uikit::Context<CopyToastOverlay>&) {
                        // Compared again because an earlier queued frame may have applied the same
                        // shape by now. The shape is recorded only when the window took it, so
                        // after a failure the next render and paint try again.
                        if (view.card_shape != parts && target.native().set_shape(parts)) {
                            view.card_shape = parts;
                        }
                    });
            });
        }
        // Takes the child's own height where it is known, since the element's bounds may be those
        // the parent gave it.
        const float height = child_.bounds().value_or(bounds).size.height;
        const float scale = window.scale_factor();
        // The scale counts too: moving to a monitor with another scale leaves the height in px the
        // same, yet the host needs a new report.
        if (height == reported_height_ && scale == reported_scale_) {
            return;
        }
        window.on_next_frame(
            [overlay = overlay_, height, scale](uikit::Window& target, uikit::App& a) {
                (void)overlay.update(
                    a, [&](CopyToastOverlay& view, uikit::Context<CopyToastOverlay>& cx) {
                        report_toast_content_size(view, height, scale, target, cx);
                    });
            });
    }

private:
    uikit::AnyElement child_;
    uikit::WeakEntity<CopyToastOverlay> overlay_;
    // Height of the last report as known when this element was built; 0 after a reset, which makes
    // the next paint with a real height report again.
    float reported_height_ = 0;
    float reported_scale_ = 0;
    ToastCardParts parts_;
    // The shape last accepted by the window, unset until there has been one.
    std::optional<std::vector<uikit::Bounds>> shape_;
};

}  // namespace

// theme_state is loaded from the member appearance, since the parameter tokens has been moved from
// by then. This needs appearance to be declared before theme_state in the class.
CopyToastOverlay::CopyToastOverlay(std::shared_ptr<const CopyToastContext> toast_context,
                                   std::shared_ptr<const CopyToastWindowHost> window_host,
                                   DesignTokens tokens, bool is_dark, std::uint8_t language,
                                   std::shared_ptr<HolderRegistry> registry)
    : appearance(std::move(tokens)),
      theme_state(load_overlay_theme_tokens(appearance)),
      toast(std::move(toast_context)),
      host(std::move(window_host)),
      dark(is_dark),
      ui_language(language),
      holders(std::move(registry)) {}

uikit::AnyElement CopyToastOverlay::render(uikit::Window& window,
                                           uikit::Context<CopyToastOverlay>& cx) {
    auto stack =
        div().id("toast-stack").flex().flex_col().w(px(kToastStackWidth)).gap(px(kToastStackGap));
    ToastCardParts parts;
    // parts stays null for a window that is not cut to its cards, and that null is what switches
    // off the shape handling in ToastStackReporter.
    if (shaped_to_cards) {
        parts = std::make_shared<std::vector<uikit::Bounds>>();
    }
    for (const ToastCard& card : cards) {
        uikit::AnyElement drawn = render_toast_card(window, *this, card, cx);
        if (parts) {
            // The card's rectangle joins the frame's parts, for a window cut to its cards.
            drawn =
                after_paint(std::move(drawn), [parts](uikit::Bounds bounds, uikit::Window&,
                                                      uikit::App&) { parts->push_back(bounds); });
        }
        stack.child(std::move(drawn));
    }
    // "top-right" keeps its top edge and grows downward; the others grow upward.
    const bool from_top = [&] {
        // The guard lives inside the lambda, so the toast state is unlocked again before the rest
        // of the tree is built. Without a layout the stack is treated as growing upward.
        const auto state = toast->state->lock();
        return state->layout && state->layout->anchor == ToastAnchor::kTopRight;
    }();
    auto root = div().id("copy-toast").size_full().flex().flex_col();
    if (shaped_to_cards && !cards.empty()) {
        // What the shape keeps beyond a card's painted pixels (its edges rounded outwards, a
        // card fading out) shows the cards' own surface, never the window's white.
        root.bg(theme_color_rgba(toast_palette(*this).surface));
    }
    if (from_top) {
        root.justify_start();
    } else {
        root.justify_end();
    }
    // With no cards there is no reporter, so an empty stack never reports a height to the host.
    if (!cards.empty()) {
        root.child(uikit::AnyElement(ToastStackReporter(
            uikit::AnyElement(std::move(stack)), cx.weak_entity(), reported_height,
            reported_scale, std::move(parts), card_shape)));
    }
    return uikit::AnyElement(std::move(root));
}

// Reads leniently: whatever is missing or of the wrong type keeps its default, and a value that is
// no object gives a default summary. Entries of filePaths that are no strings are skipped, so the
// list may be shorter than the array.
ToastItemSummary read_toast_item_summary(const Json& clip_item) {
    ToastItemSummary summary;
    if (!clip_item.is_object()) {
        return summary;
    }
    summary.kind = text_member(clip_item, "kind");
    summary.display_text = text_member(clip_item, "displayText");
    summary.summary = text_member(clip_item, "summary");
    summary.title = text_member(clip_item, "title");
    if (const Json* paths = member(clip_item, "filePaths"); paths != nullptr && paths->is_array()) {
        for (const Json& path : *paths) {
            if (path.is_string()) {
                summary.file_paths.push_back(path.get<std::string>());
            }
        }
    }
    if (const Json* count = member(clip_item, "fileCount"); count != nullptr) {
        // The JSON library keeps signed and unsigned integers apart, so a count of 3 may be stored
        // as either and both are accepted. Negative counts and fractions are ignored.
        if (count->is_number_unsigned()) {
            summary.file_count = count->get<std::uint64_t>();
        } else if (count->is_number_integer() && count->get<std::int64_t>() >= 0) {
            summary.file_count = static_cast<std::uint64_t>(count->get<std::int64_t>());
        }
    }
    return summary;
}

std::optional<ToastDuration> toast_card_duration(const Json& payload) {
    const Json* value = member(payload, "durationMs");
    if (value == nullptr || !value->is_number_integer()) {
        return kDefaultToastCardDuration;
    }
    std::int64_t ms = 0;
    if (value->is_number_unsigned()) {
        const std::uint64_t raw = value->get<std::uint64_t>();
        // Above the signed range the cast below would change the value, possibly to a negative
        // one, which would read as "no deadline".
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return kDefaultToastCardDuration;
        }
        ms = static_cast<std::int64_t>(raw);
    } else {
        ms = value->get<std::int64_t>();
    }
    if (ms <= 0) {
        return std::nullopt;
    }
    // Nanoseconds reach about 292 years: a longer card is held there (it outlives any session).
    constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    // The cap is 9,223,372,036,854 ms, the largest count whose nanoseconds still fit in 64 bits;
    // without it the conversion would overflow.
    return std::chrono::duration_cast<ToastDuration>(
        std::chrono::milliseconds(std::min(ms, kMaxMs)));
}

// Builds the drawable model for the two kinds that have one. None for other kinds and for data
// that cannot be read; start_card_content_jobs passes over cards without a model.
std::optional<ItemContentModel> read_toast_card_content(const Json& clip_item) {
    const std::string kind = text_member(clip_item, "kind");
    if (kind == "StepClipItem") {
        if (const Json* step = member(clip_item, "stepPresentation"); step != nullptr) {
            if (std::optional<StepPresentation> presentation = read_step_presentation(*step)) {
                return ItemContentModel(std::move(*presentation));
            }
        }
        // A step item whose presentation is missing or unreadable ends here and is not tried as
        // rich segments.
        return std::nullopt;
    }
    if (kind == "QQRichTextItem") {
        if (const Json* segments = member(clip_item, "imRichSegments");
            segments != nullptr && segments->is_array()) {
            std::vector<Json> values(segments->begin(), segments->end());
            RichSegmentsModel model{parse_im_rich_segments(values)};
            // If parsing leaves no segment the item counts as having no content, rather than
            // giving a model with nothing to draw.
            if (!model.segments.empty()) {
                return ItemContentModel(std::move(model));
            }
        }
    }
    return std::nullopt;
}

// The palette of the mode in use, by reference into the overlay. Assigning a new appearance
// changes what the reference shows, so copy a value that must outlast that.
const ThemeTokens& toast_palette(const CopyToastOverlay& overlay) {
    return overlay.dark ? overlay.appearance.themes.dark : overlay.appearance.themes.light;
}

// Besides being drawn, this string is the key for prepared card content: pending_color and
// prepared_color are compared with it to see whether the content fits the theme.
const std::string& toast_text_color(const CopyToastOverlay& overlay) {
    return toast_palette(overlay).text;
}

// Checks from the outside in: same presentation, still running, same window, then the card itself.
// The flags are compared as pointers, not just by value, so a reference from an earlier
// presentation fails even though the present one's flag is true as well. A card on its way out no
// longer counts as current.
bool is_toast_card_current(const CopyToastOverlay& overlay, const ToastCardRef& ref) {
    if (!ref.presentation || ref.presentation != overlay.presentation ||
        !ref.presentation->load() || ref.window != overlay.window_handle) {
        return false;
    }
    for (const ToastCard& card : overlay.cards) {
        if (card.id == ref.card_id) {
            return card.alive && card.alive == ref.alive && card.alive->load() && !card.leaving();
        }
    }
    return false;
}

// The mutable counterpart of is_toast_card_current. The pointer leads into overlay.cards, so use
// it at once and do not keep it over an insertion or removal.
ToastCard* find_current_toast_card(CopyToastOverlay& overlay, const ToastCardRef& ref) {
    if (!is_toast_card_current(overlay, ref)) {
        return nullptr;
    }
    for (ToastCard& card : overlay.cards) {
        if (card.id == ref.card_id) {
            return &card;
        }
    }
    return nullptr;
}

// Copies the shared flags, not the card, so a handler holding the result can safely outlive the
// card and test it later.
ToastCardRef capture_toast_card(const CopyToastOverlay& overlay, const ToastCard& card) {
    return ToastCardRef{.presentation = overlay.presentation,
                        .window = overlay.window_handle,
                        .card_id = card.id,
                        .alive = card.alive};
}

Json send_copy_toast_message(const CopyToastOverlay& overlay, Json message) {
    return overlay.host->message(message);
}

// Moves cards between running, with a deadline, and paused, with a remaining time. A card due at
// 10 s and paused at 7 s keeps 3 s; resumed at 20 s it is due at 23 s. Cards already in the right
// state are left alone, so repeated calls do no harm.
void retime_toast_cards(CopyToastOverlay& overlay, ToastInstant now) {
    const std::optional<std::uint64_t> lease_card =
        overlay.menu_lease ? std::optional(overlay.menu_lease->card_id) : std::nullopt;
    for (ToastCard& card : overlay.cards) {
        // An exit is not held up by hover: a leaving card goes by leave_until alone.
        if (card.leaving()) {
            continue;
        }
        // Hovering the window pauses the whole stack; the other three reasons hold one card. An
        // empty lease_card equals no id, so without a menu the last test is false.
        const bool pause = overlay.hovered || card.hovered || card.busy || lease_card == card.id;
        if (pause && !card.paused) {
            // A card without a deadline gets no remaining time either, and therefore still has
            // none after it resumes.
            card.remaining =
                card.deadline ? std::optional(time_left(now, *card.deadline)) : std::nullopt;
            card.deadline.reset();
            card.paused = true;
        } else if (!pause && card.paused) {
            card.deadline = card.remaining ? std::optional(saturating_after(now, *card.remaining))
                                           : std::nullopt;
            card.paused = false;
        }
    }
}

// Tells the host when the whole stack will be done, which is the latest end of its cards: with
// ends 2 s and 5 s away it stores 5000 ms. An empty stack stores nothing.
void report_toast_deadline(CopyToastOverlay& overlay, ToastInstant now) {
    if (overlay.cards.empty()) {
        return;
    }
    const CopyToastWindowHost& host = *overlay.host;
    std::optional<ToastInstant> latest;
    for (const ToastCard& card : overlay.cards) {
        // One paused card, or one without a deadline, makes the end of the stack unknown, so the
        // host is told there is no deadline whatever the other cards say.
        if (card.paused || (!card.leaving() && !card.deadline)) {
            host.store_deadline(overlay.window_handle, false, 0);
            return;
        }
        // Both dereferences hold because the test above has already returned for a card that is
        // neither leaving nor has a deadline.
        const ToastInstant end = card.leaving() ? *card.leave_until : *card.deadline;
        latest = latest ? std::max(*latest, end) : end;
    }
    // A latest end that has passed is stored as a valid deadline with 0 ms left, which differs
    // from having no deadline.
    std::uint64_t ms = 0;
    if (*latest > now) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*latest - now);
        ms = static_cast<std::uint64_t>(std::max<std::int64_t>(left.count(), 0));
    }
    host.store_deadline(overlay.window_handle, true, ms);
}

// Ends a card's busy state after an action and gives the user time to see the outcome. An empty
// error_text clears an earlier error. If the card is gone or leaving by now, only the timers are
// refreshed.
void finish_card_action(CopyToastOverlay& overlay, std::uint64_t card_id,
                        std::optional<std::string> error_text, ToastInstant now) {
    ++overlay.revision;
    ToastCard* found = nullptr;
    for (ToastCard& card : overlay.cards) {
        if (card.id == card_id && !card.leaving()) {
            found = &card;
            break;
        }
    }
    if (found != nullptr) {
        found->error_text = std::move(error_text);
        found->busy = false;
        if (found->paused) {
            // A card paused while busy keeps its time in remaining, so that is raised here, before
            // retime_toast_cards turns it back into a deadline. The linger is a minimum: a longer
            // time is never cut, and a card without a limit stays without one.
            if (found->remaining && *found->remaining < kToastActionLinger) {
                found->remaining = kToastActionLinger;
            }
        } else if (found->deadline && time_left(now, *found->deadline) < kToastActionLinger) {
            found->remaining = kToastActionLinger;
            found->deadline = saturating_after(now, kToastActionLinger);
        }
    }
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
}

// Starts the exit of one card on request. The card stays in the stack until a tick finds its exit
// over; an unknown id changes no card.
void dismiss_toast_card(CopyToastOverlay& overlay, std::uint64_t card_id, ToastInstant now) {
    ++overlay.revision;
    if (overlay.menu_lease && overlay.menu_lease->card_id == card_id) {
        release_toast_menu_lease(overlay, now);
    }
    for (ToastCard& card : overlay.cards) {
        if (card.id == card_id) {
            card.busy = false;
            start_leaving(card, now);
        }
    }
    // Decides whether the emptied toast reports "dismiss" or "idle". With cards A and B, closing A
    // gives false; if B is then closed too it becomes true, but if B runs out by itself it stays
    // false.
    overlay.all_leaving_by_close =
        std::all_of(overlay.cards.begin(), overlay.cards.end(),
                    [](const ToastCard& card) { return card.leaving(); });
    report_toast_deadline(overlay, now);
}

// Ends the menu's hold on the keyboard and on its card's timer, then closes the menu. Does nothing
// without a lease, so callers need not test for one.
void release_toast_menu_lease(CopyToastOverlay& overlay, ToastInstant now) {
    // The lease is taken out before anything else runs: a nested call then finds none and returns,
    // and the retiming below no longer sees the card as held by its menu.
    const std::optional<ToastMenuLease> lease = std::exchange(overlay.menu_lease, std::nullopt);
    if (!lease) {
        return;
    }
    overlay.host->end_toast_keyboard_route(lease->lease);
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
    overlay.menu_window = 0;
    if (overlay.close_menu_window) {
        // Moved out first: closing the menu may end in another lease release.
        auto close = std::exchange(overlay.close_menu_window, nullptr);
        close();
    }
}

// Done once per lease: a nonzero menu_window marks that the host already knows the menu's window,
// and releasing the lease sets it back to 0.
void keep_menu_route_inside(CopyToastOverlay& overlay, uikit::App& app) {
    if (!overlay.menu_lease || overlay.menu_window != 0 || !overlay.menu_popup.window) {
        return;
    }
    const WindowHandle shown =
        overlay.menu_popup.window->any()
            .update(app, [](uikit::Window& menu, uikit::App&) { return host_window_handle(menu); })
            .value_or(0);
    // 0 means that the popup has no usable handle yet or could not be updated. Nothing is recorded
    // then, so the next tick tries again.
    if (shown != 0) {
        overlay.menu_window = shown;
        overlay.host->keep_keyboard_route_inside(overlay.menu_lease->lease, shown);
    }
}

// The order matters: the report reads the pauses and deadlines that the retiming writes.
void refresh_toast_timers(CopyToastOverlay& overlay, ToastInstant now) {
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
}

// The host hears only about changes, so calling this with the present state sends no message and
// leaves the timers alone.
void set_toast_hovered(CopyToastOverlay& overlay, bool hovered, ToastInstant now) {
    if (overlay.hovered == hovered) {
        return;
    }
    overlay.hovered = hovered;
    (void)send_copy_toast_message(overlay, Json{{"action", hovered ? "hover" : "unhover"}});
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
}

// The series a text card belongs to; none for an item card or a card of no series.
std::optional<std::string> toast_series(const Json& payload) {
    const Json* series = member(payload, "series");
    // The mere presence of "clipItem", even with a null value, takes a payload out of its series.
    if (series == nullptr || !series->is_string() || member(payload, "clipItem") != nullptr) {
        return std::nullopt;
    }
    return series->get<std::string>();
}

// The shown card of `series` that a newer step of it takes over; none when it left or is gone.
ToastCard* series_card(CopyToastOverlay& overlay, const std::optional<std::string>& series) {
    if (!series) {
        return nullptr;
    }
    // A leaving card is passed over, so a step that arrives during the exit of the last one gets a
    // new card.
    const auto found = std::find_if(overlay.cards.begin(), overlay.cards.end(), [&](const auto& c) {
        return !c.leaving() && toast_series(c.payload) == series;
    });
    return found == overlay.cards.end() ? nullptr : &*found;
}

// Adds the payload as the newest card, or writes it into the shown card of the same series, and
// returns the id of the card that holds it. Starts no tasks; add_toast_card_with_tasks does that.
std::uint64_t add_toast_card(CopyToastOverlay& overlay, Json payload, ToastInstant now) {
    // A new payload cancels an exit by closing: the toast may no longer report "dismiss" on the
    // strength of the earlier cards.
    overlay.all_leaving_by_close = false;
    ++overlay.revision;
    const std::optional<ToastDuration> duration = toast_card_duration(payload);
    if (ToastCard* card = series_card(overlay, toast_series(payload))) {
        // The step's text replaces the last one's where it stands: a stale step never stays
        // behind, and nothing else in the stack moves.
        card->payload = std::move(payload);
        card->error_text.reset();
        // The step starts its full time anew. While the card is paused only remaining is set, and
        // the deadline follows when the pause ends.
        card->remaining = duration;
        card->deadline.reset();
        if (duration && !card->paused) {
            card->deadline = saturating_after(now, *duration);
        }
        retime_toast_cards(overlay, now);
        report_toast_deadline(overlay, now);
        // The id and the alive flag are unchanged, so references captured before the replacement
        // still find this card.
        return card->id;
    }
    // Ids only count up and are not started again by a reset, so an id held from an earlier
    // presentation cannot match a later card.
    const std::uint64_t id = ++overlay.next_card_id;

    ToastCard card;
    card.id = id;
    if (const Json* clip = member(payload, "clipItem"); clip != nullptr && clip->is_object()) {
        const ToastItemSummary summary = read_toast_item_summary(*clip);
        for (RowActionEntry& entry : resolve_overlay_row_actions(summary, std::nullopt)) {
            card.quick_actions.push_back(std::move(entry.action));
        }
        card.content = read_toast_card_content(*clip);
    }
    // clip points into payload, so the actions and the content have to be read before this move.
    card.payload = std::move(payload);
    card.remaining = duration;
    if (duration) {
        card.deadline = saturating_after(now, *duration);
    }
    // Marks the content for this colour as already in work. add_toast_card_with_tasks hands the
    // same colour to start_card_item_task, and start_card_content_jobs then starts no second job
    // for it.
    card.pending_color = toast_text_color(overlay);

    if (overlay.cards.size() >= kMaxToastCards) {
        release_card_pictures(overlay, overlay.cards.back());
    }
    // Newest first, so the card at the back, the one evicted when the stack is full, is the
    // oldest.
    overlay.cards.insert(overlay.cards.begin(), std::move(card));
    while (overlay.cards.size() > kMaxToastCards) {
        // Evicted at once, without an exit: its tasks find it gone.
        overlay.cards.back().alive->store(false);
        release_card_pictures(overlay, overlay.cards.back());
        overlay.cards.pop_back();
    }
    // The evicted card may have been the one with the open menu. Its lease would otherwise keep
    // the keyboard route for a card that no longer exists.
    if (overlay.menu_lease &&
        std::none_of(overlay.cards.begin(), overlay.cards.end(),
                     [&](const ToastCard& c) { return c.id == overlay.menu_lease->card_id; })) {
        release_toast_menu_lease(overlay, now);
    }
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
    return id;
}

// Adds the card and starts the loading that its item needs. Text cards have no item and start
// none, and that includes a series card whose text was replaced.
std::uint64_t add_toast_card_with_tasks(CopyToastOverlay& overlay, Json payload,
                                        uikit::Context<CopyToastOverlay>& cx) {
    const std::uint64_t id = add_toast_card(overlay, std::move(payload), ToastClock::now());
    const auto added = std::find_if(overlay.cards.begin(), overlay.cards.end(),
                                    [id](const ToastCard& c) { return c.id == id; });
    if (added == overlay.cards.end()) {
        return id;
    }
    const ToastCard& card = *added;
    if (const Json* clip = member(card.payload, "clipItem"); clip != nullptr && clip->is_object()) {
        // A copy, so the argument stays valid whatever the calls below do to the card or to the
        // stack.
        const Json clip_item = *clip;
        start_card_item_task(overlay, id, clip_item, toast_text_color(overlay), cx);
        // Image items and single image files (a list row carries no picture path of its own).
        if (toast_image_reference(clip_item)) {
            start_card_preview_load(overlay, id, clip_item, cx);
        }
    }
    cx.notify();
    return id;
}

// Runs the timers in three steps: hand back the pictures of cards whose exit is over, start the
// exit of cards that ran out, remove the finished ones. Returns whether cards began to leave or
// were removed, so the caller knows to redraw.
bool run_toast_tick_timers(CopyToastOverlay& overlay, ToastInstant now) {
    bool changed = false;
    for (ToastCard& card : overlay.cards) {
        // Compares with the same now as the removal below, so every card erased there has given
        // its pictures back, except one whose exit starts and ends within this call.
        if (card.leaving() && *card.leave_until <= now) {
            release_card_pictures(overlay, card);
        }
    }
    for (ToastCard& card : overlay.cards) {
        // A deadline that equals now counts as run out. The card then gets a full exit counted
        // from this tick, not from its deadline, so a late tick does not shorten the exit.
        if (!card.paused && !card.leaving() && card.deadline && *card.deadline <= now) {
            start_leaving(card, now);
            changed = true;
        }
    }
    const auto removed = std::erase_if(overlay.cards, [now](const ToastCard& card) {
        return card.leaving() && *card.leave_until <= now;
    });
    changed = changed || removed > 0;
    if (changed) {
        ++overlay.revision;
    }
    report_toast_deadline(overlay, now);
    // Sent on every run that finds the stack empty, not just on the one that emptied it, until the
    // presentation ends.
    if (overlay.cards.empty()) {
        (void)send_copy_toast_message(
            overlay, Json{{"action", overlay.all_leaving_by_close ? "dismiss" : "idle"}});
    }
    return changed;
}

// Ends the presentation and empties the stack without exits. The flag drops first, so whatever
// runs while the menu closes already sees the presentation as over. visible and
// reveal_requested_at are left to the caller.
void reset_toast_presentation(CopyToastOverlay& overlay, ToastInstant now) {
    if (overlay.presentation) {
        overlay.presentation->store(false);
    }
    release_toast_menu_lease(overlay, now);
    for (ToastCard& card : overlay.cards) {
        card.alive->store(false);
        release_card_pictures(overlay, card);
    }
    overlay.cards.clear();
    overlay.layout_cache = {};
    overlay.hovered = false;
    overlay.all_leaving_by_close = false;
    ++overlay.revision;
    // 0 stands for "not measured": update_toast_window reveals early only above 0, and the next
    // paint with a real height differs from it and reports.
    overlay.reported_height = 0;
}

// Records the pointer over one card, which pauses just that card. Unlike set_toast_hovered it
// sends the host no message.
void set_toast_card_hovered(CopyToastOverlay& overlay, std::uint64_t card_id, bool hovered,
                            uikit::Context<CopyToastOverlay>& cx) {
    const ToastInstant now = ToastClock::now();
    for (ToastCard& card : overlay.cards) {
        if (card.id == card_id) {
            card.hovered = hovered;
        }
    }
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
    cx.notify();
}

// Starts an icon job for every card whose content is neither prepared nor in work for the present
// text colour. Calling it again is cheap, because the cards already served are skipped.
void start_card_content_jobs(CopyToastOverlay& overlay, uikit::Context<CopyToastOverlay>& cx) {
    // A copy, as the jobs must keep the colour they were started for even if the theme changes
    // later.
    const std::string key = toast_text_color(overlay);
    for (ToastCard& card : overlay.cards) {
        if (!presentation_live(overlay)) {
            return;
        }
        if (!card.content || card.leaving() || !card.alive->load() || card.prepared_color == key ||
            (card.pending_color && *card.pending_color == key)) {
            continue;
        }
        // Raised before the job starts, so the job carries the newest number and results of older
        // jobs can be told from it.
        ++card.content_job_generation;
        card.pending_color = key;
        start_card_icon_job(overlay, card.id, card.content_job_generation, key, cx);
    }
}

// Takes over a new theme and has the cards' content prepared again if the text colour changed.
void apply_toast_appearance(CopyToastOverlay& overlay, DesignTokens appearance, bool dark,
                            uikit::Context<CopyToastOverlay>& cx) {
    const ThemeTokens& next = dark ? appearance.themes.dark : appearance.themes.light;
    // Only the palette in use is compared, so a change that touches just the other mode's colours
    // causes no redraw.
    if (dark == overlay.dark && next == toast_palette(overlay)) {
        return;
    }
    overlay.appearance = std::move(appearance);
    overlay.dark = dark;
    // Must be read after the assignments above, so that it is the new theme's colour.
    const std::string& text = toast_text_color(overlay);
    for (ToastCard& card : overlay.cards) {
        // Work under way for another colour is outdated: clearing the mark lets
        // start_card_content_jobs start anew, and the raised generation sets the old job apart. If
        // the text colour stayed the same, the running jobs are kept.
        if (card.pending_color && *card.pending_color != text) {
            card.pending_color.reset();
            ++card.content_job_generation;
        }
    }
    start_card_content_jobs(overlay, cx);
    cx.notify();
}

// Shows the window for a pending reveal request and does nothing without one, so the size report,
// a repeated show and the tick may all call it and only the first has an effect.
void reveal_copy_toast(CopyToastOverlay& overlay, uikit::Window& window) {
    if (!overlay.reveal_requested_at) {
        return;
    }
    // Used up before the layout is read: if the toast was hidden in the meantime, the request is
    // dropped and not kept for later.
    overlay.reveal_requested_at.reset();
    const std::optional<ToastPlacement> layout = shown_layout(*overlay.toast);
    if (!layout) {
        return;
    }
    // From here on update_toast_window posts its placements as shown. A failed post is logged but
    // does not set this back.
    overlay.visible = true;
    if (auto posted = post_toast_placement(overlay, window, *layout, true); !posted) {
        if (overlay.toast->log) {
            overlay.toast->log->warn("copy toast reveal failed: {}", posted.error());
        }
    }
}

// Sends the measured size to the host, which may resize the window to it. Also completes a pending
// reveal when no resize follows.
void report_toast_content_size(CopyToastOverlay& overlay, float height, float scale,
                               uikit::Window& window, uikit::Context<CopyToastOverlay>& cx) {
    // This runs a frame after the paint that measured, so the presentation may have ended or the
    // stack emptied in between.
    if (!presentation_live(overlay) || overlay.cards.empty()) {
        return;
    }
    // Stored before sending, so that the next render carries these values and its paint does not
    // report the same size again.
    overlay.reported_height = height;
    overlay.reported_scale = scale;
    Json message{{"action", "contentBounds"}, {"fitContent", true}, {"width", kToastStackWidth}};
    // JSON has no NaN or infinity, so such a value is sent as null.
    message["height"] = std::isfinite(height) ? Json(height) : Json(nullptr);
    message["devicePixelRatio"] = std::isfinite(scale) ? Json(scale) : Json(nullptr);
    const Json reply = send_copy_toast_message(overlay, std::move(message));
    const Json* resized = member(reply, "resized");
    // If the host resized the window, the reveal waits for the show that follows at the new size,
    // or for the tick's delay. Any other reply, one without "resized" included, reveals at once.
    if (resized == nullptr || *resized != Json(true)) {
        reveal_copy_toast(overlay, window);
    }
    (void)cx;
}

void spawn_native_content_task(ImageLeaseHandle lease, uikit::App& app) {
    if (!lease) {
        return;
    }
    ensure_image_loader(app);
    // The lease's last reference goes after the current update, on the UI thread.
    app.defer([lease = std::move(lease)](uikit::App&) mutable { lease.reset(); });
}

// Finished tasks are cleared out whenever a new one is added, so the map does not grow with every
// card. The rising serial gives each task a key of its own.
void keep_toast_task(CopyToastOverlay& overlay, uikit::Task<void> task) {
    std::erase_if(overlay.tasks, [](const auto& entry) { return entry.second.is_done(); });
    overlay.tasks.emplace(++overlay.task_serial, std::move(task));
}

// Cards on their way out are still counted in "cards" until a tick removes them.
Json copy_toast_state_snapshot(const CopyToastOverlay& overlay) {
    Json snapshot = Json::object();
    snapshot["cards"] = overlay.cards.size();
    snapshot["hovered"] = overlay.hovered;
    snapshot["paused"] = std::any_of(overlay.cards.begin(), overlay.cards.end(),
                                     [](const ToastCard& card) { return card.paused; });
    snapshot["menuLease"] = overlay.menu_lease ? Json(overlay.menu_lease->lease) : Json(nullptr);
    snapshot["busyCards"] = std::count_if(overlay.cards.begin(), overlay.cards.end(),
                                          [](const ToastCard& card) { return card.busy; });
    snapshot["errorCards"] =
        std::count_if(overlay.cards.begin(), overlay.cards.end(),
                      [](const ToastCard& card) { return card.error_text.has_value(); });
    snapshot["sourceHwnd"] = static_cast<std::int64_t>(overlay.window_handle);
    snapshot["reportedHeight"] =
        std::isfinite(overlay.reported_height) ? Json(overlay.reported_height) : Json(nullptr);
    return snapshot;
}

// One step of the toast's clock. Theme and hover come before the timers, so that a card the
// pointer has just reached is paused before its deadline is tested.
void copy_toast_tick(CopyToastOverlay& overlay, uikit::Window& window,
                     uikit::Context<CopyToastOverlay>& cx) {
    const ToastInstant started = ToastClock::now();
    if (const std::uint8_t language = current_ui_language(); language != overlay.ui_language) {
        overlay.ui_language = language;
        // The menu is closed on a language switch, since it was opened in the old language; the
        // cards are just redrawn.
        release_toast_menu_lease(overlay, started);
        cx.notify();
    }
    // Handled before the presentation is tested, because the tick goes on while a lease is held
    // even after the presentation has ended.
    if (overlay.menu_lease) {
        if (!overlay.host->toast_holds_keyboard_route(overlay.menu_lease->lease)) {
            release_toast_menu_lease(overlay, started);
            cx.notify();
        } else {
            keep_menu_route_inside(overlay, cx.app());
        }
    }
    if (!presentation_live(overlay)) {
        return;
    }
    if (!overlay.cards.empty()) {
        const bool system_dark = window.appearance() == uikit::Appearance::Dark;
        if (std::optional<OverlayThemeUpdate> update =
                overlay.host->read_user_theme(overlay.theme_state, system_dark, false)) {
            apply_toast_appearance(overlay, std::move(update->tokens), update->is_dark, cx);
        }
    }
    // Hover by polling the pointer against the window, once per tick.
    ScreenPoint cursor{};
    // If the pointer cannot be read, inside stays unset and neither branch below runs: the last
    // hover state is kept rather than guessed.
    bool cursor_known = false;
    if (const std::optional<ScreenPoint> read = overlay.host->cursor_position()) {
        cursor = *read;
        cursor_known = true;
    }
    const bool shown = overlay.window_handle != 0 && window.native().state().visible;
    std::optional<bool> inside;
    // A hidden window counts as left, so a hover cannot go on holding the timers while nothing is
    // shown.
    if (!shown) {
        inside = false;
    } else if (cursor_known) {
        const uikit::PhysicalBounds rect = window.native().physical_bounds();
        // The right and bottom edges are outside: with x 100 and width 384, positions 100 to 483
        // are inside and 484 is not.
        inside = cursor.x >= rect.x && cursor.x < rect.x + rect.width && cursor.y >= rect.y &&
                 cursor.y < rect.y + rect.height;
    }
    if (inside == true && !overlay.hovered) {
        set_toast_hovered(overlay, true, started);
        cx.notify();
    } else if (inside == false) {
        // A card can still be marked as hovered although the window is not, and it would stay
        // paused. The state is therefore cleared directly, as set_toast_hovered returns early when
        // the window's own flag is already false.
        const bool any_card_hovered =
            std::any_of(overlay.cards.begin(), overlay.cards.end(),
                        [](const ToastCard& card) { return card.hovered; });
        if (overlay.hovered || any_card_hovered) {
            overlay.hovered = false;
            for (ToastCard& card : overlay.cards) {
                card.hovered = false;
            }
            (void)send_copy_toast_message(overlay, Json{{"action", "unhover"}});
            retime_toast_cards(overlay, started);
            report_toast_deadline(overlay, started);
            cx.notify();
        }
    }
    // Read again, so that time spent on the theme and hover work above counts towards the reveal
    // and the deadlines.
    const ToastInstant now = ToastClock::now();
    // The fallback for a reveal that no size report or repeated show has brought about within
    // kToastRevealDelay.
    if (!overlay.cards.empty() && overlay.reveal_requested_at &&
        now - *overlay.reveal_requested_at >= kToastRevealDelay) {
        reveal_copy_toast(overlay, window);
    }
    if (run_toast_tick_timers(overlay, now)) {
        cx.notify();
    }
}

namespace {

// The tick of one toast window while it shows a presentation (it ends with the presentation, so
// that a hidden toast costs nothing; the next show starts it again), and never beyond the window
// and its entity.
uikit::Task<void> run_toast_tick(uikit::WindowHandle<CopyToastOverlay> handle,
                                 uikit::AsyncApp acx) {
    // Waits first and ticks afterwards, so the first tick comes one period after the start.
    for (;;) {
        co_await acx.app().foreground().timer(kToastTickPeriod);
        const auto ticked =
            handle.update(acx.app(), [](CopyToastOverlay& overlay, uikit::Window& window,
                                        uikit::Context<CopyToastOverlay>& cx) {
                copy_toast_tick(overlay, window, cx);
                return presentation_live(overlay) || overlay.menu_lease.has_value();
            });
        // An empty result means that the window could not be updated any more; false means that
        // neither a presentation nor a menu lease is left.
        if (!ticked || !*ticked) {
            co_return;
        }
    }
}

// Starts the window's tick unless it runs.
void ensure_toast_tick(CopyToastOverlay& overlay, uikit::Window& window,
                       uikit::Context<CopyToastOverlay>& cx) {
    // A finished task may still sit here from the previous presentation, so its presence alone
    // does not mean that the tick runs.
    if (overlay.tick_task && !overlay.tick_task->is_done()) {
        return;
    }
    const uikit::WindowHandle<CopyToastOverlay> handle(window.id());
    overlay.tick_task =
        cx.spawn([handle](uikit::WeakEntity<CopyToastOverlay>, uikit::AsyncApp& acx) {
            return run_toast_tick(handle, acx);
        });
}

// Steps 5.1 to 5.8 of a show, inside the window's update.
std::optional<std::string> update_toast_window(CopyToastOverlay& overlay, uikit::Window& window,
                                               uikit::Context<CopyToastOverlay>& cx,
                                               std::optional<Json> payload,
                                               const DesignTokens& appearance, bool dark,
                                               const ToastPlacement& layout) {
    const ToastInstant now = ToastClock::now();
    // Tested before anything is changed: without a native window the show fails and the overlay
    // keeps its state.
    if (auto native = owned_window_hwnd(window); !native) {
        return native.error();
    }
    const WindowHandle handle = host_window_handle(window);
    // A running presentation in the same window is kept, and the payload joins the cards already
    // there. Otherwise the old one is ended first, so that references to its cards fail, and a new
    // flag is made.
    if (handle != overlay.window_handle || !presentation_live(overlay)) {
        reset_toast_presentation(overlay, now);
        overlay.window_handle = handle;
        overlay.presentation = std::make_shared<std::atomic<bool>>(true);
    }
    // A value here is the host's reason for refusing, not a success.
    if (auto refused =
            overlay.host->register_presentation(overlay.window_handle, overlay.presentation)) {
        // A presentation the host never took must not speak for the toast (its empty tick would
        // tell the host "idle"): the next show starts a new one.
        reset_toast_presentation(overlay, now);
        return refused;
    }
    const bool system_dark = window.appearance() == uikit::Appearance::Dark;
    // The theme read from the user's settings takes precedence; the tokens passed in serve when
    // that read yields nothing. Either way the theme is set before the card is added, so the
    // card's tasks start with the right text colour.
    if (std::optional<OverlayThemeUpdate> update =
            overlay.host->read_user_theme(overlay.theme_state, system_dark, true)) {
        apply_toast_appearance(overlay, std::move(update->tokens), update->is_dark, cx);
    } else {
        apply_toast_appearance(overlay, appearance, dark, cx);
    }
    // Tells a show that brings a card from one that only places the window again.
    const bool payload_added = payload.has_value();
    if (payload) {
        (void)add_toast_card_with_tasks(overlay, std::move(*payload), cx);
    }
    // Serves cards that were here before; a card just added is skipped through its pending_color.
    start_card_content_jobs(overlay, cx);
    report_toast_deadline(overlay, ToastClock::now());
    // A request that is already waiting keeps its time, so a quick series of shows cannot put off
    // the reveal again and again.
    if (!overlay.visible && !overlay.reveal_requested_at) {
        overlay.reveal_requested_at = ToastClock::now();
    }
    ensure_toast_tick(overlay, window, cx);
    cx.notify();
    if (!payload_added && overlay.reveal_requested_at && overlay.reported_height > 0) {
        // The host re-placed the window for the size its cards reported: that is the size it
        // shows at, so it is revealed now rather than by the tick's fallback.
        reveal_copy_toast(overlay, window);
        return std::nullopt;
    }
    // While the toast is not yet visible this places the window without showing it, and the reveal
    // shows it later.
    if (auto posted = post_toast_placement(overlay, window, layout, overlay.visible); !posted) {
        return posted.error();
    }
    return std::nullopt;
}

}  // namespace

uikit::WindowOptions copy_toast_window_options(std::string_view main_title) {
    uikit::WindowOptions options = overlay_window_options("");
    // The suffix follows the UI language at the moment the options are made.
    options.title =
        std::string(main_title) +
        std::string(process_ui_is_chinese() ? kToastTitleSuffixZh : kToastTitleSuffixEn);
    return options;
}

// Shows the toast in the slot's window, opening one if needed. Returns an error text on failure;
// none means that it worked or that there was nothing to show.
std::optional<std::string> show_copy_toast(
    std::optional<uikit::WindowHandle<CopyToastOverlay>>& slot,
    const std::shared_ptr<const CopyToastContext>& toast,
    const std::shared_ptr<const CopyToastWindowHost>& host, const DesignTokens& appearance,
    bool dark, std::string_view main_title, uikit::App& app) {
    const std::optional<ToastPlacement> layout = shown_layout(*toast);
    if (!layout) {
        return std::nullopt;  // the pending payload stays for a later request
    }
    // A window closed from elsewhere leaves its handle in the slot, so the handle is dropped and a
    // new window is opened below.
    if (slot && !slot->is_open(app)) {
        slot.reset();
    }
    // Taken out under the lock in one step, so two requests cannot both add the same payload. Done
    // only once a layout is known, and from here on the payload belongs to this call.
    std::optional<Json> payload = std::exchange(toast->state->lock()->pending_payload, {});
    if (!slot) {
        const uikit::WindowOptions options = copy_toast_window_options(main_title);
        auto opened = app.open_window<CopyToastOverlay>(
            options, [&](uikit::Window&, uikit::App& owner) {
                return owner.make<CopyToastOverlay>([&](uikit::Context<CopyToastOverlay>&) {
                    CopyToastOverlay overlay(toast, host, appearance, dark,
                                             current_ui_language(), holder_registry(owner));
                    // An opaque window would show its background between the cards, so it is cut
                    // to their rectangles instead.
                    overlay.shaped_to_cards =
                        options.background == uikit::WindowBackground::Opaque;
                    return overlay;
                });
            });
        if (!opened) {
            return opened.error();
        }
        slot = *opened;
    }
    auto updated = slot->update(app, [&](CopyToastOverlay& overlay, uikit::Window& window,
                                         uikit::Context<CopyToastOverlay>& cx) {
        return update_toast_window(overlay, window, cx, std::move(payload), appearance, dark,
                                   *layout);
    });
    if (!updated) {
        return updated.error();
    }
    // The window update itself worked; this is the result of the show inside it, an error text or
    // none.
    return *updated;
}

// Ends the presentation but keeps the window and its entity, so the next show can reuse them with
// a new presentation. The tick stops by itself at its next run.
void hide_copy_toast(const uikit::WindowHandle<CopyToastOverlay>& handle, uikit::App& app) {
    (void)handle.update(app, [](CopyToastOverlay& overlay, uikit::Window& window,
                                uikit::Context<CopyToastOverlay>& cx) {
        reset_toast_presentation(overlay, ToastClock::now());
        overlay.visible = false;
        // Without this a reveal still waiting would carry over, and the next show would count its
        // delay from the old request.
        overlay.reveal_requested_at.reset();
        cx.notify();
        (void)post_native_window_task(window, &hide_quick_paste_window_task);
    });
}

}  // namespace qm
