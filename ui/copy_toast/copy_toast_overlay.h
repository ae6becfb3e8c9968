#pragma once
// The copy toast: a frameless tool window that floats near a screen edge, never takes the
// focus and shows one card per recent notice (every host notice, and every captured copy while
// copy notifications are on). The host decides when the toast shows and hides; the window
// follows its requests, runs the cards' timers on its own 100 ms tick and reports hover, idle,
// dismiss, its deadline and its content size back to the host.
//
// A presentation is the life of one registration with the host: it starts when the window's
// native handle is registered with a fresh presentation flag and ends when the flag goes false
// (the window was hidden, or another window registered for the host). Every background task and
// listener of a card captures the presentation flag, the window handle, the card id and the
// card's alive flag, and applies its result only while the card is current (is_toast_card_current).
//
// UI thread only, except the presentation and alive flags, which workers and host-side code read.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drop/row_actions.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/util/json.h"
#include "ui/content/content_model.h"
#include "ui/content/image_holders.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/copy_toast/copy_toast_window_host.h"
#include "ui/native/overlay_theme.h"
#include "ui/preview/design_tokens.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/geometry.h"
#include "uikit/image.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// A monotonic reading; "now" is read once per operation and handed down.
using ToastClock = std::chrono::steady_clock;
using ToastInstant = ToastClock::time_point;
using ToastDuration = std::chrono::nanoseconds;

// True while a presentation (or a card) is live; shared with everything that captured it.
using ToastFlag = std::shared_ptr<std::atomic<bool>>;

// At most this many cards; a sixth drops the oldest at once.
inline constexpr std::size_t kMaxToastCards = 5;
// A card without a usable "durationMs" stays this long.
inline constexpr ToastDuration kDefaultToastCardDuration = std::chrono::milliseconds(3200);
// A card whose action finished stays at least this long after it.
inline constexpr ToastDuration kToastActionLinger = std::chrono::milliseconds(3200);
// How long a card's exit lasts before it is removed.
inline constexpr ToastDuration kToastLeaveDuration = std::chrono::milliseconds(380);
// How long a placed, hidden window waits for its first size report before the tick shows it.
inline constexpr ToastDuration kToastRevealDelay = std::chrono::milliseconds(200);
// The period of the overlay's tick.
inline constexpr std::chrono::milliseconds kToastTickPeriod{100};

// The window title's suffix after the main window's title, in each language.
inline constexpr std::string_view kToastTitleSuffixZh = " · 复制提示";
inline constexpr std::string_view kToastTitleSuffixEn = " · Copy notification";

// The copied item as a card reads it from the payload's "clipItem" (kind, display text,
// summary, title, file paths, file count): a missing key or a value of another type gives an
// empty text; file paths are the text entries in order; the count is 0 unless a non-negative
// integer. The same fields the row-action builder reads.
using ToastItemSummary = QuickPasteRowFields;

// The summary of a "clipItem" value (anything but an object gives the empty summary).
ToastItemSummary read_toast_item_summary(const Json& clip_item);

// One notice on screen.
struct ToastCard {
    // The item's quick actions: built from the summary without a screenshot tool when the card
    // is made, replaced by the item task once the tool's availability is known.
    std::vector<RowAction> quick_actions;
    // The theme text colour the content's images were last prepared for ("" at creation).
    std::string prepared_color;
    // Shown at the card's foot: an action's failure, a preview that could not be loaded.
    std::optional<std::string> error_text;
    // The theme text colour a content job is running for.
    std::optional<std::string> pending_color;
    // The whole "toast" payload as taken from the host.
    Json payload;
    // Rich segments of a messenger rich-text item, or the step presentation of a step item;
    // none for every other item and when the field cannot be read.
    std::optional<ItemContentModel> content;
    // The content's prepared pictures (icons, decoded images) and the lease that keeps them.
    ContentResources content_resources;
    ImageLeaseHandle content_lease;
    // When the card expires; none while paused and for a card without expiry.
    std::optional<ToastInstant> deadline;
    // The full duration at creation, the time left while paused; none: no expiry.
    std::optional<ToastDuration> remaining;
    // Set when the card starts leaving (alive goes false): then + 380 ms; removed once passed.
    std::optional<ToastInstant> leave_until;
    bool paused = false;
    // True until the card starts leaving; every task and listener of the card captures it.
    ToastFlag alive = std::make_shared<std::atomic<bool>>(true);
    std::uint64_t id = 0;
    // The item's preview (image items), written by the preview load, with its lease.
    ImageHolder preview_image;
    std::uint32_t preview_width = 0;
    std::uint32_t preview_height = 0;
    ImageLeaseHandle preview_lease;
    // 1 at creation; raised for every content job started for the card.
    std::uint64_t content_job_generation = 1;
    bool hovered = false;  // the pointer is over this card
    bool busy = false;     // one of its actions is running

    bool leaving() const { return leave_until.has_value(); }
};

// The card whose context menu holds the host's keyboard routing, and the lease it holds it by.
struct ToastMenuLease {
    std::uint64_t lease = 0;
    std::uint64_t card_id = 0;

    bool operator==(const ToastMenuLease&) const = default;
};

// What the view measured of one card, and when its enter animation started.
struct ToastCardLayout {
    uikit::Bounds bounds;
    std::optional<ToastInstant> enter_started;
};

// The view's measurement of the card stack, emptied with every reset.
struct ToastStackLayoutCache {
    std::map<std::uint64_t, ToastCardLayout> cards;
    float scale = 1.0f;
    bool valid = false;
    bool grows_from_top = false;  // measured for a stack anchored at its top ("top-right")
};

// What a task or listener captures of a card to find it again.
struct ToastCardRef {
    ToastFlag presentation;
    WindowHandle window = 0;
    std::uint64_t card_id = 0;
    ToastFlag alive;
};

// The toast window's entity (one per main window).
struct CopyToastOverlay {
    CopyToastOverlay(std::shared_ptr<const CopyToastContext> toast,
                     std::shared_ptr<const CopyToastWindowHost> host, DesignTokens appearance,
                     bool dark, std::uint8_t language, std::shared_ptr<HolderRegistry> holders);

    // The root view: the stacked cards.
    uikit::AnyElement render(uikit::Window& window, uikit::Context<CopyToastOverlay>& cx);

    std::optional<ToastMenuLease> menu_lease;
    // The appearance in use (both palettes), replaced by apply_toast_appearance.
    DesignTokens appearance;
    // What read_overlay_user_theme keeps between calls.
    OverlayThemeState theme_state;
    // Newest first, at most kMaxToastCards.
    std::vector<ToastCard> cards;
    // Set when a card is added while the window has not been revealed yet.
    std::optional<ToastInstant> reveal_requested_at;
    ToastStackLayoutCache layout_cache;
    // The toast's own state and snapshot (the host's copy-toast context), and what the window
    // asks of the host.
    std::shared_ptr<const CopyToastContext> toast;
    std::shared_ptr<const CopyToastWindowHost> host;
    // True while this presentation is live; a new flag whenever the native handle changes.
    ToastFlag presentation = std::make_shared<std::atomic<bool>>(true);
    std::uint64_t next_card_id = 0;
    // The native handle as registered with the host (0 until known).
    WindowHandle window_handle = 0;
    // Raised whenever the cards change in a way the view must redraw.
    std::uint64_t revision = 0;
    // The open context-menu window of a card (0: none), and what closes it when the menu lease
    // ends.
    WindowHandle menu_window = 0;
    std::function<void()> close_menu_window;
    // The popup a card's context menu shows in (made on the first menu, then reused). Like the
    // toast it bypasses the window manager, which would stack it under the toast.
    ContextMenuSlot menu_popup{.unmanaged = true};
    // The content size last reported to the host (0 after a reset) and its scale.
    float reported_height = 0;
    float reported_scale = 0;
    // Without a compositing manager the window is opaque (what it leaves unpainted is white):
    // it is then cut to its cards, which draw square and without shadows, and `card_shape`
    // holds the cards' rectangles (window coordinates) of the shape last set.
    bool shaped_to_cards = false;
    std::optional<std::vector<uikit::Bounds>> card_shape;
    bool dark = false;
    bool hovered = false;
    // Every card is leaving because the user closed them: "dismiss" rather than "idle".
    bool all_leaving_by_close = false;
    // The window has been revealed in this presentation.
    bool visible = false;
    // The UI language (1 Chinese, 2 English) the overlay last rendered with.
    std::uint8_t ui_language = 1;

    // Pictures leases go back to this registry.
    std::shared_ptr<HolderRegistry> holders;
    // The running background tasks, by a serial of their own (finished ones are pruned).
    std::map<std::uint64_t, uikit::Task<void>> tasks;
    std::uint64_t task_serial = 0;
    // The periodic tick: it runs while a presentation lives (and never beyond the entity).
    std::optional<uikit::Task<void>> tick_task;
};

// The theme tokens of the mode in use.
const ThemeTokens& toast_palette(const CopyToastOverlay& overlay);
// The `text` colour of the palette in use: the key of every content job.
const std::string& toast_text_color(const CopyToastOverlay& overlay);

// A card is current for `ref` while the overlay's presentation flag is the captured one and
// true, the window handle is unchanged and a card with the captured id exists whose alive flag is
// the captured one and true and which is not leaving.
bool is_toast_card_current(const CopyToastOverlay& overlay, const ToastCardRef& ref);
// The current card for `ref`, or null.
ToastCard* find_current_toast_card(CopyToastOverlay& overlay, const ToastCardRef& ref);
// What a task of `card` captures now.
ToastCardRef capture_toast_card(const CopyToastOverlay& overlay, const ToastCard& card);

// ----- The card rules (UI thread; `now` read once by the caller)

// The single rule for pausing and resuming: a card that is not leaving pauses while the window
// or the card is hovered, the card is busy or the menu lease is held for it; a paused card keeps
// its remaining time and resumes with exactly that.
void retime_toast_cards(CopyToastOverlay& overlay, ToastInstant now);
// Tells the host when the toast could be hidden: nothing without cards; no deadline while a
// card is paused or one that is not leaving has none; else the latest card end from now.
void report_toast_deadline(CopyToastOverlay& overlay, ToastInstant now);
// A card's action finished: its error text set (none clears it), not busy, and on screen at
// least kToastActionLinger more.
void finish_card_action(CopyToastOverlay& overlay, std::uint64_t card_id,
                        std::optional<std::string> error_text, ToastInstant now);
// The user closed the card (or an action consumed it): it starts leaving.
void dismiss_toast_card(CopyToastOverlay& overlay, std::uint64_t card_id, ToastInstant now);
// Ends the menu lease (the host's routing released for it), closes an open menu and resumes the
// card.
void release_toast_menu_lease(CopyToastOverlay& overlay, ToastInstant now);
// Makes a press anywhere but on the open card menu end its lease (the host releases the route;
// the tick then closes the menu and the card runs out again), once the menu's window exists:
// the first menu's window may come a turn after it opened, so the tick asks again until then.
void keep_menu_route_inside(CopyToastOverlay& overlay, uikit::App& app);
// The context menu took the lease: re-times the cards and reports the deadline.
void refresh_toast_timers(CopyToastOverlay& overlay, ToastInstant now);
// The pointer entered or left the window: every card pauses or resumes, and the host is told.
void set_toast_hovered(CopyToastOverlay& overlay, bool hovered, ToastInstant now);

// Sends one message to the host's copy-toast handler; its reply.
Json send_copy_toast_message(const CopyToastOverlay& overlay, Json message);

// The duration of a card for the payload's "durationMs": absent, not an integer or above the
// signed 64-bit range gives kDefaultToastCardDuration; 0 or less gives none (no expiry).
std::optional<ToastDuration> toast_card_duration(const Json& payload);
// The card's content for its "clipItem": the step presentation of a "StepClipItem", the rich
// segments of a "QQRichTextItem" (at least one), else none.
std::optional<ItemContentModel> read_toast_card_content(const Json& clip_item);

// Adds a card for `payload` at the front (the oldest beyond kMaxToastCards dropped at once, its
// pictures released), re-times the cards and reports the deadline; the new card's id. A payload
// of a "series" without a clip item instead takes over the shown card of that series (its text,
// kind and duration, counted from `now`), which keeps its place and id. Starts no task:
// add_toast_card_with_tasks does.
std::uint64_t add_toast_card(CopyToastOverlay& overlay, Json payload, ToastInstant now);
// The timer part of the tick: leaving cards whose exit ended release their pictures, expired
// cards start leaving, finished ones are removed, the deadline is reported and, once no card is
// left, "dismiss" (every card was closed) or "idle" is sent. True when the cards changed.
bool run_toast_tick_timers(CopyToastOverlay& overlay, ToastInstant now);
// The presentation ends: its flag false, the menu lease released, every card dropped with its
// pictures, the layout cache emptied, not hovered, reported height 0.
void reset_toast_presentation(CopyToastOverlay& overlay, ToastInstant now);

// ----- Entry points that need the window and the entity's context

// add_toast_card, then the card's item task (a "clipItem" object) and preview load (an image
// reference), and a redraw.
std::uint64_t add_toast_card_with_tasks(CopyToastOverlay& overlay, Json payload,
                                        uikit::Context<CopyToastOverlay>& cx);
// One 100 ms tick: the UI language, the menu lease's routing, then (while the presentation
// lives) the theme, hover by polling the pointer against the window, the reveal, and the timers.
void copy_toast_tick(CopyToastOverlay& overlay, uikit::Window& window,
                     uikit::Context<CopyToastOverlay>& cx);

// A card's hover listener: the card's hovered flag, then re-time and report.
void set_toast_card_hovered(CopyToastOverlay& overlay, std::uint64_t card_id, bool hovered,
                            uikit::Context<CopyToastOverlay>& cx);
// Starts an icon job for each card whose content lacks pictures in the current text colour.
void start_card_content_jobs(CopyToastOverlay& overlay, uikit::Context<CopyToastOverlay>& cx);
// A new appearance: cards whose running job is for another colour get a new generation, then
// the content jobs start again.
void apply_toast_appearance(CopyToastOverlay& overlay, DesignTokens appearance, bool dark,
                            uikit::Context<CopyToastOverlay>& cx);
// Shows the placed window once a reveal was requested (by the tick or a size report the host
// answered without resizing).
void reveal_copy_toast(CopyToastOverlay& overlay, uikit::Window& window);
// The view laid the stack out `height` device-independent pixels high at `scale`: the host is
// told ("contentBounds"), and the window is revealed at once unless the host resized it.
void report_toast_content_size(CopyToastOverlay& overlay, float height, float scale,
                               uikit::Window& window, uikit::Context<CopyToastOverlay>& cx);
// Hands a lease of pictures back (after the current update, on the UI thread).
void spawn_native_content_task(ImageLeaseHandle lease, uikit::App& app);
// Keeps a background task of the overlay alive until it finishes.
void keep_toast_task(CopyToastOverlay& overlay, uikit::Task<void> task);

// The diagnostic snapshot: cards, hovered, paused, menuLease, busyCards, errorCards, sourceHwnd,
// reportedHeight, in this order.
Json copy_toast_state_snapshot(const CopyToastOverlay& overlay);

// ----- The window

// The window's options: hidden, frameless, never focused or activated, a tool window above the
// others; titled `main_title` + " · 复制提示" (" · Copy notification").
uikit::WindowOptions copy_toast_window_options(std::string_view main_title);

// Shows the host's pending toast (a copy-toast request): opens the window into `slot` when it
// is empty or its window is gone, registers the presentation, adds a card for the payload and
// places the window (hidden until revealed). Nothing when the toast is not active; the error
// text of an open, handle, registration or placement failure (the payload is then dropped).
std::optional<std::string> show_copy_toast(
    std::optional<uikit::WindowHandle<CopyToastOverlay>>& slot,
    const std::shared_ptr<const CopyToastContext>& toast,
    const std::shared_ptr<const CopyToastWindowHost>& host, const DesignTokens& appearance,
    bool dark, std::string_view main_title, uikit::App& app);
// The host's hide request: the presentation ends, the cards go and the window is hidden (kept
// for the next toast).
void hide_copy_toast(const uikit::WindowHandle<CopyToastOverlay>& handle, uikit::App& app);

}  // namespace qm
