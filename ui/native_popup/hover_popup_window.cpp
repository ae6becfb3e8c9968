/*
 * Runs the hover preview popup as one event loop: each pass waits for a window event or the
 * earliest timer deadline, and the handler turns it into a show, rekey, hide, repaint, scroll,
 * link click or leave check. Commands come through a single pending slot under the service mutex,
 * and a posted message tells the loop to take it. What is on screen lives in the display model
 * under display_mutex, the drawn pixels under surface_mutex, and where both are held display_mutex
 * is taken first. The generation number is checked against the service before a preview is shown,
 * hit-tested or opens a link, so outdated work drops out.
 */
#include "ui/native_popup/hover_popup_window.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <variant>

#include "core/util/named_thread.h"

namespace qm {
namespace {

using std::chrono::milliseconds;

// The right and bottom edges lie outside: a rectangle from 10 to 20 holds 10 through 19. Two
// touching rectangles therefore never both claim a point, and an empty one holds none.
bool anchor_holds(const HoverScreenRect& rect, ScreenPoint point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
           point.y < rect.bottom;
}

HoverScreenRect hover_rect(const platform::PixelRect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

platform::PixelRect pixel_rect(const HoverScreenRect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void kill_timers(HoverPopupWindowState& state) {
    state.timers.kill(kHoverLeaveTimer);
    state.timers.kill(kHoverAnimationTimer);
    state.timers.kill(kHoverIndicatorTimer);
}

// Stops the timers and the watch of the pointer, and hides the window.
void end_showing(platform::PopupWindow& window, HoverPopupWindowState& state) {
    kill_timers(state);
    window.watch_pointer(0);
    // The throttle in follow_hover_pointer measures from this time, so a value left over from this
    // showing would delay the first look of the next.
    state.leave_checked_at.reset();
    window.hide();
}

// Sets the leave timer to `due` (at least 1 ms from now).
void set_leave_timer(HoverPopupWindowState& state, HoverClock::time_point due) {
    const HoverClock::time_point now = state.now();
    // Rounds up, so a due time 2.3 ms away becomes 3 ms. Rounding down would wake the loop before
    // the countdown has ended, only for it to set the timer again.
    const auto wait = std::max(std::chrono::ceil<milliseconds>(due - now), milliseconds(1));
    state.timers.set(kHoverLeaveTimer, wait, now);
}

// The leave timer after a look at the pointer: the end of the countdown while one runs, else
// none (the pointer's next move or the owner's change wakes the loop).
void follow_leave_countdown(HoverPopupWindowState& state,
                            std::optional<HoverClock::time_point> leave_since) {
    if (leave_since)
        set_leave_timer(state, *leave_since + kHoverLeaveDelay);
    else
        state.timers.kill(kHoverLeaveTimer);
}

void clear_pressed_link(HoverDisplayModel& display) {
    // Both fields go together, since release_hover_link compares the link and its generation.
    display.pressed_link.reset();
    display.pressed_link_generation = 0;
}

double elapsed_ms(HoverClock::time_point since, HoverClock::time_point now) {
    return std::chrono::duration<double, std::milli>(now - since).count();
}

// The frame the display model names: 0 the first, i the i-th further one.
std::span<const std::uint8_t> frame_bytes(const HoverImage& image, std::uint64_t frame) {
    // A frame number past the end falls back to the first frame: with 3 further frames, 3 reads
    // index 2 and 4 gives the first frame.
    if (frame == 0 || frame > image.further_frames.size())
        return image.first_frame;
    return image.further_frames[frame - 1];
}

// Places the preview, replaces the display model, moves the window, paints and only then shows it,
// so the window does not appear before its pixels have been handed over. Every step that can take
// a while is followed by a new check that the command still counts.
void apply_show(platform::PopupWindow& window, HoverPopupWindowState& state,
                const HoverShowCommand& command) {
    NativeHoverState& service = *state.service;
    // A command that fails here is dropped without touching a preview that is already up. Only the
    // failures further down, where this command's own placement is impossible, hide the popup.
    if (!command.content || !is_popup_generation_current(service, command.generation) ||
        !window.window_visible(command.owner))
        return;
    std::vector<HoverMonitor> monitors;
    for (const platform::PopupMonitor& monitor : window.monitors())
        monitors.push_back({hover_rect(monitor.bounds), hover_rect(monitor.work_area)});
    const std::optional<HoverScreenRect> work_area = hover_work_area_for(command.anchor, monitors);
    if (!work_area)
        return;
    HoverScreenRect owner_rect = command.anchor;
    // Only an image is placed with regard to the owner window's rectangle. For text the anchor
    // stands in for it, so a missing owner rectangle is no reason to give up.
    if (command.content->image) {
        const std::optional<platform::PixelRect> rect = window.window_rect(command.owner);
        if (!rect) {
            hide_hover_popup(window, state);
            return;
        }
        owner_rect = hover_rect(*rect);
    }
    std::optional<HoverPopupPlacement> placement;
    {
        // Measuring uses the shared surface. The lock ends with this block, before
        // hide_hover_popup can ask for display_mutex, which keeps the order of display first,
        // surface second.
        std::lock_guard surface_lock(state.surface_mutex);
        placement = place_hover_popup(state.surface, *command.content, command.anchor, owner_rect,
                                      *work_area, command.scale);
    }
    if (!placement) {
        hide_hover_popup(window, state);
        return;
    }
    // The generation may have moved on or the owner may have been hidden while the preview was
    // being placed, so both are checked again before the old model is replaced.
    if (!is_popup_generation_current(service, command.generation) ||
        !window.window_visible(command.owner))
        return;
    {
        std::lock_guard display_lock(state.display_mutex);
        // The whole model is replaced, so the animation frame, pressed link, wheel time and leave
        // countdown of the previous preview do not carry over. Scrolling starts at offset 0 with
        // the range the placement found.
        state.display = HoverDisplayModel{
            .shown_at = state.now(),
            .content = command.content,
            .owner = command.owner,
            .anchor = command.anchor,
            .scale = command.scale,
            .generation = command.generation,
            .image_width = placement->image_width,
            .image_height = placement->image_height,
            .scroll = HoverScrollState{0, 0, placement->scroll.range},
            .inset = placement->inset,
        };
    }
    window.set_owner(command.owner);
    // paint_hover_popup takes its size from these bounds, so they must be set before the paint
    // below.
    state.bounds = placement->rect;
    // A refused move leaves the popup where it was; it is painted and shown there.
    (void)window.set_bounds(pixel_rect(placement->rect));
    paint_hover_popup(window, state);

    bool still_shown = false;
    {
        std::lock_guard display_lock(state.display_mutex);
        // The paint drops the display model when the generation or owner has gone or the pixels
        // could not be presented, and has then hidden the window already. Going on would show a
        // popup without a preview.
        still_shown = state.display.content == command.content &&
                      state.display.generation == command.generation;
    }
    if (!still_shown)
        return;
    if (auto shown = window.show(); !shown && state.log)
        state.log->warn("Could not show hover popup (error: {})", shown.error());
    // The animation stops itself while the window is not visible, so it can be started only after
    // the show.
    if (command.content->image)
        advance_hover_animation(window, state);
    else
        state.timers.kill(kHoverAnimationTimer);
    // From now on the pointer's moves and the owner's changes wake the leave check; the first
    // look is now, as the pointer may have left while the preview was made.
    window.watch_pointer(command.owner);
    state.leave_checked_at.reset();
    check_hover_leave(window, state);
}

// Lets a preview that is already up carry on under a new generation, without placing it again.
// That works only if the owner is the same and the model still has the generation the command
// names as the previous one; otherwise the preview on screen is some other one and is taken down.
void apply_rekey(platform::PopupWindow& window, HoverPopupWindowState& state,
                 const HoverRekeyCommand& command) {
    if (!is_popup_generation_current(*state.service, command.generation))
        return;
    bool kept = false;
    {
        std::lock_guard display_lock(state.display_mutex);
        HoverDisplayModel& display = state.display;
        if (display.content && display.owner == command.owner &&
            display.generation == command.previous_generation) {
            display.generation = command.generation;
            display.leave_since = state.now();
            // A press made under the old generation could not match at release anyway.
            clear_pressed_link(display);
            kept = true;
        } else {
            display.content.reset();
        }
    }
    if (kept) {
        paint_hover_popup(window, state);
        // The countdown runs from the rekey: the preview goes unless the pointer is back over
        // the row or the popup by its end.
        std::optional<HoverClock::time_point> leave_since;
        {
            std::lock_guard display_lock(state.display_mutex);
            // The paint above may have dropped the preview and stopped its timers, so the
            // countdown is read again from the model. With no content left, no timer is set.
            if (state.display.content)
                leave_since = state.display.leave_since;
        }
        if (leave_since)
            follow_leave_countdown(state, leave_since);
        return;
    }
    end_showing(window, state);
}

void turn_wheel(platform::PopupWindow& window, HoverPopupWindowState& state, std::int32_t delta) {
    // Clamped before narrowing: a delta of 40000 becomes 32767, where a plain cast would give
    // -25536 and scroll the other way.
    const auto delta16 = static_cast<std::int16_t>(std::clamp<std::int32_t>(
        delta, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
    bool changed = false;
    {
        std::lock_guard display_lock(state.display_mutex);
        HoverDisplayModel& display = state.display;
        // Any turn of the wheel gives up a pressed link, even at the end of the range where
        // nothing moves, so a release after it opens nothing.
        clear_pressed_link(display);
        changed = scroll_by_wheel(display, delta16);
        if (changed) {
            const HoverClock::time_point now = state.now();
            if (!display.wheel_reference) {
                display.wheel_reference = now;
            } else {
                // A visible indicator jumps to full opacity and stays; a hidden one fades in.
                const double t = elapsed_ms(*display.wheel_reference, now);
                // The indicator fades in until 90 ms, holds until 900 and is gone at 1140. A turn
                // at 500 ms sets the reference to 90 ms ago, which restarts the hold without a
                // second fade-in; a turn at 2000 ms finds it hidden and starts from zero.
                display.wheel_reference =
                    scroll_indicator_opacity(t).opacity > 0 ? now - milliseconds(90) : now;
            }
        }
    }
    if (changed) {
        // Both calls take display_mutex themselves, so they come after the block that holds it.
        paint_hover_popup(window, state);
        schedule_scroll_indicator(state);
    }
}

void update_cursor(platform::PopupWindow& window, HoverPopupWindowState& state, std::int32_t x,
                   std::int32_t y) {
    const platform::PopupCursor cursor = hit_test_hover_link(window, state, x, y)
                                             ? platform::PopupCursor::hand
                                             : platform::PopupCursor::arrow;
    // Pointer moves arrive often, so the window is asked for a new cursor only when it differs
    // from the last one set.
    if (state.cursor == cursor)
        return;
    window.set_cursor(cursor);
    state.cursor = cursor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timers

HoverPopupTimers::Slot* HoverPopupTimers::slot(int id) {
    // Timer ids start at 1 and map to index id - 1. An id outside the range gives null, which set
    // and kill ignore and the queries answer as a stopped timer.
    if (id < 1 || id > static_cast<int>(slots_.size()))
        return nullptr;
    return &slots_[static_cast<std::size_t>(id - 1)];
}

const HoverPopupTimers::Slot* HoverPopupTimers::slot(int id) const {
    // Shares the range check with the other overload. The cast does not lead to a write, as the
    // result is handed out as a pointer to const.
    return const_cast<HoverPopupTimers*>(this)->slot(id);
}

void HoverPopupTimers::set(int id, milliseconds interval, HoverClock::time_point now) {
    if (Slot* s = slot(id)) {
        s->interval = interval;
        s->deadline = now + interval;
    }
}

void HoverPopupTimers::kill(int id) {
    if (Slot* s = slot(id))
        s->deadline.reset();
}

bool HoverPopupTimers::active(int id) const {
    const Slot* s = slot(id);
    return s && s->deadline.has_value();
}

std::optional<HoverClock::time_point> HoverPopupTimers::deadline(int id) const {
    const Slot* s = slot(id);
    return s ? s->deadline : std::nullopt;
}

std::optional<milliseconds> HoverPopupTimers::interval(int id) const {
    const Slot* s = slot(id);
    // kill clears only the deadline and leaves the old interval in the slot, so a stopped timer
    // must be told by its deadline.
    if (!s || !s->deadline)
        return std::nullopt;
    return s->interval;
}

// With no timer running this is empty, and the loop's wait gets no deadline.
std::optional<HoverClock::time_point> HoverPopupTimers::earliest() const {
    std::optional<HoverClock::time_point> earliest;
    for (const Slot& s : slots_) {
        if (s.deadline && (!earliest || *s.deadline < *earliest))
            earliest = s.deadline;
    }
    return earliest;
}

// Collects the due timers in order of their deadlines and sets each one again before any handler
// runs, so a handler's own set or kill has the last word.
std::vector<int> HoverPopupTimers::take_due(HoverClock::time_point now) {
    std::vector<std::pair<HoverClock::time_point, int>> due;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].deadline && *slots_[i].deadline <= now)
            due.emplace_back(*slots_[i].deadline, static_cast<int>(i + 1));
    }
    // The pairs sort by deadline first and by id where deadlines are equal.
    std::ranges::sort(due);
    std::vector<int> ids;
    for (const auto& [deadline, id] : due) {
        Slot& s = slots_[static_cast<std::size_t>(id - 1)];
        // The next deadline counts from now, not from the missed one: a 16 ms timer due at 100 and
        // taken at 150 is next due at 166. A loop that was held up fires it once instead of
        // catching up.
        s.deadline = now + s.interval;  // a timer repeats until it is set again or killed
        ids.push_back(id);
    }
    return ids;
}

// ---------------------------------------------------------------------------------------------
// Window state

HoverPopupWindowState::HoverPopupWindowState(std::shared_ptr<NativeHoverState> service_state,
                                             std::function<HoverClock::time_point()> clock_source,
                                             std::shared_ptr<spdlog::logger> logger)
    : service(std::move(service_state)), clock(std::move(clock_source)), log(std::move(logger)) {}

HoverClock::time_point HoverPopupWindowState::now() const {
    // An empty clock function means the real clock. Handlers read the time through here so that a
    // supplied clock governs timers, animation and countdowns alike.
    return clock ? clock() : HoverClock::now();
}

// ---------------------------------------------------------------------------------------------
// Commands and painting

void hide_hover_popup(platform::PopupWindow& window, HoverPopupWindowState& state) {
    {
        // Clearing the content is what marks the preview as gone, since the handlers test it
        // first. The other fields may stay, because the next show replaces the whole model.
        std::lock_guard display_lock(state.display_mutex);
        state.display.content.reset();
    }
    end_showing(window, state);
}

void apply_hover_command(platform::PopupWindow& window, HoverPopupWindowState& state) {
    HoverPopupCommand command;
    {
        // Taking the command empties the slot, so a second posted message with nothing new behind
        // it finds monostate and does nothing. The service mutex is released before the command is
        // applied.
        std::lock_guard lock(state.service->mutex);
        command = std::exchange(state.service->fields.pending, std::monostate{});
    }
    if (std::holds_alternative<HoverHideCommand>(command))
        hide_hover_popup(window, state);
    else if (const auto* rekey = std::get_if<HoverRekeyCommand>(&command))
        apply_rekey(window, state, *rekey);
    else if (const auto* show = std::get_if<HoverShowCommand>(&command))
        apply_show(window, state, *show);
}

// Lays premultiplied pixels, stored as blue, green, red, alpha, over an opaque fill, for windows
// that cannot show transparency. Each channel becomes the source plus the fill's share, rounded to
// nearest: source 60 with alpha 128 over fill 200 gives 60 + 100 = 160.
void flatten_hover_pixels(std::span<const std::uint8_t> pixels, std::int32_t width,
                          std::int32_t height, std::size_t stride, HoverRgb fill,
                          std::vector<std::uint8_t>& out) {
    // Negative sizes count as zero and give an empty output.
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    out.assign(w * h * 4, 0);
    const std::uint8_t channels[3] = {fill.b, fill.g, fill.r};
    for (std::size_t y = 0; y < h; ++y) {
        // The last row may come without its padding: with 2 pixels a row and a stride of 12, 20
        // bytes are enough for two rows. From the first row that does not fit, the output stays
        // zero.
        if ((y + 1) * stride > pixels.size() && y * stride + w * 4 > pixels.size())
            break;
        const std::uint8_t* src = pixels.data() + y * stride;
        std::uint8_t* dst = out.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned alpha = src[x * 4 + 3];
            for (std::size_t c = 0; c < 3; ++c) {
                const unsigned under = (channels[c] * (255u - alpha) + 127u) / 255u;
                // A source channel larger than its alpha would push the sum past 255, so it is
                // capped instead of wrapping to a dark value.
                dst[x * 4 + c] = static_cast<std::uint8_t>(std::min(255u, src[x * 4 + c] + under));
            }
            dst[x * 4 + 3] = 255;
        }
    }
}

// Draws the current model and hands the pixels to the window, holding both locks until they are
// presented so that model and surface cannot change in between. If the preview no longer counts or
// cannot be presented, it is hidden instead.
void paint_hover_popup(platform::PopupWindow& window, HoverPopupWindowState& state) {
    std::unique_lock display_lock(state.display_mutex);
    HoverDisplayModel& display = state.display;
    if (!display.content)
        return;
    // Clamped before narrowing to 32 bits. A negative extent becomes 0, and the size check below
    // then ends the paint with the model kept.
    const auto width = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        state.bounds.width(), 0, std::numeric_limits<std::int32_t>::max()));
    const auto height = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        state.bounds.height(), 0, std::numeric_limits<std::int32_t>::max()));
    std::unique_lock surface_lock(state.surface_mutex);
    if (width <= 0 || height <= 0)
        return;

    const HoverPopupContent& content = *display.content;
    HoverPaintRequest request{
        .text = content.text,
        .truncated = content.truncated,
        .dark = content.dark,
        .generation = display.generation,
        .scale = display.scale,
        .inset = display.inset,
        .image_width = display.image_width,
        .image_height = display.image_height,
        .scroll_offset = display.scroll.offset,
        .scroll_range = display.scroll.range,
    };
    if (content.image) {
        // The frame carries the picture's own size, while image_width and image_height in the
        // request are the size it was given at placement.
        request.frame = HoverFramePixels{content.image->width, content.image->height,
                                         frame_bytes(*content.image, display.animation_frame)};
    }
    if (display.wheel_reference)
        request.wheel_elapsed_ms = elapsed_ms(*display.wheel_reference, state.now());
    // An error or a false result ends the paint here and leaves the preview and the window as they
    // are; neither one hides the popup.
    const auto painted = paint_hover_surface(state.surface, width, height, request);
    if (!painted) {
        if (state.log)
            state.log->debug("Could not paint hover popup (error: {})", painted.error());
        return;
    }
    if (!*painted)
        return;

    // Checked after drawing, since the generation or the owner may have changed in the meantime.
    if (is_popup_generation_current(*state.service, display.generation) &&
        window.window_visible(display.owner)) {
        const HoverSurfacePixels pixels = state.surface.pixels();
        Expected<void, std::string> presented;
        if (window.translucent()) {
            presented = window.present(pixels.width, pixels.height, pixels.bytes, pixels.stride);
        } else {
            flatten_hover_pixels(pixels.bytes, pixels.width, pixels.height, pixels.stride,
                                 hover_card_colors(content.dark).fill, state.flattened);
            // The flattened copy has no row padding, so its stride is the width times 4, whatever
            // the surface's stride is.
            presented = window.present(pixels.width, pixels.height, state.flattened,
                                       static_cast<std::size_t>(pixels.width) * 4);
        }
        if (presented) {
            // Committed only after the window has taken the pixels; a failed present leaves the
            // drawn layout uncommitted.
            state.surface.commit_drawn_layout();
            return;
        }
        if (state.log)
            state.log->warn("Could not present hover popup (error: {})", presented.error());
    }
    // The reference to the content above points into the old model and must not be used past this
    // line. Both locks are released before the hide because hide_hover_popup takes display_mutex
    // itself.
    display = HoverDisplayModel{};
    surface_lock.unlock();
    display_lock.unlock();
    hide_hover_popup(window, state);
}

// ---------------------------------------------------------------------------------------------
// Pointer, links and the wheel

std::optional<HoverLinkHit> hit_test_hover_link(platform::PopupWindow& window,
                                                HoverPopupWindowState& state, std::int32_t x,
                                                std::int32_t y) {
    if (!window.visible())
        return std::nullopt;
    // Everything the caller needs is copied into the hit, so it stays usable after the lock is
    // gone and the preview has changed.
    std::lock_guard display_lock(state.display_mutex);
    const HoverDisplayModel& display = state.display;
    if (!display.content || !is_popup_generation_current(*state.service, display.generation) ||
        !window.window_visible(display.owner))
        return std::nullopt;
    std::optional<HoverLink> link;
    {
        std::lock_guard surface_lock(state.surface_mutex);
        link = hover_surface_link_at(state.surface, display.generation, x, y);
    }
    // A link in a preview without an opener counts as no link, so the cursor stays an arrow over
    // it and a press is not recorded.
    if (!link || !display.content->link_opener)
        return std::nullopt;
    return HoverLinkHit{link->target, display.content->link_opener, display.generation,
                        display.owner};
}

// Moves the offset by 60 for each 120 of wheel delta, against its sign: -120 adds 60, +120 takes
// 60 away. Returns whether the offset moved, which decides about the repaint.
bool scroll_by_wheel(HoverDisplayModel& display, std::int16_t delta) {
    HoverScrollState& scroll = display.scroll;
    if (scroll.range < 1) {
        scroll.wheel_remainder = 0;
        return false;
    }
    const std::int64_t accumulated =
        std::int64_t{scroll.wheel_remainder} + std::int64_t{delta} * 60;
    const std::int64_t steps = accumulated / 120;
    // Keeps what was too small for a whole step, so fine wheels add up: a delta of 1 gives 60 and
    // no step, and the next makes 120 and one step. Division rounds toward zero, so the rest keeps
    // its sign and stays below 120 in size.
    scroll.wheel_remainder = static_cast<std::int32_t>(accumulated - steps * 120);
    const std::int64_t offset =
        std::clamp<std::int64_t>(std::int64_t{scroll.offset} - steps, 0, scroll.range);
    // A rest that pushes against the end of the range is dropped; otherwise it would eat into the
    // first turn back.
    if ((delta > 0 && offset == 0) || (delta < 0 && offset == scroll.range))
        scroll.wheel_remainder = 0;
    const bool changed = offset != scroll.offset;
    scroll.offset = static_cast<std::int32_t>(offset);
    return changed;
}

// Gives the opacity at t ms after the wheel reference and the wait until it next needs a repaint:
// 16 ms during the two fades, a single wait through the hold, and none once it is over. At t =
// 300.5 the wait is 600 ms. Negative and non-finite times count as over.
HoverIndicatorStep scroll_indicator_opacity(double t) {
    const double opacity = hover_scroll_indicator_opacity(t);
    if (!std::isfinite(t) || t < 0)
        return {0, std::nullopt};
    if (t < 90 || (t >= 900 && t < 1140))
        return {opacity, milliseconds(16)};
    if (t < 900) {
        const auto wait = static_cast<std::int64_t>(std::ceil(900 - t));
        return {opacity, milliseconds(std::max<std::int64_t>(wait, 1))};
    }
    return {0, std::nullopt};
}

void schedule_scroll_indicator(HoverPopupWindowState& state) {
    std::optional<milliseconds> next;
    const HoverClock::time_point now = state.now();
    {
        std::lock_guard display_lock(state.display_mutex);
        if (state.display.content && state.display.wheel_reference)
            next =
                scroll_indicator_opacity(elapsed_ms(*state.display.wheel_reference, now)).next_step;
    }
    // Timers repeat by themselves, so the end of the fade has to kill this one, or the popup would
    // go on repainting.
    if (next)
        state.timers.set(kHoverIndicatorTimer, std::max(*next, kHoverTimerFloor), now);
    else
        state.timers.kill(kHoverIndicatorTimer);
}

// Opens the link on a detached thread, as the opener may block and the owner query is answered by
// the popup's own loop in answer_hover_owner_queries. The thread holds the service and the hit by
// value and does not touch the window state, which may be gone by then.
void open_hover_link_async(HoverPopupWindowState& state, HoverLinkHit hit) {
    auto thread = start_named_thread(
        kHoverOpenUriThreadName, [service = state.service, hit = std::move(hit)] {
            // The preview may have changed between the click and the start of the thread, so the
            // generation is checked once more, and the owner's visibility after it.
            if (!hit.opener || !is_popup_generation_current(*service, hit.generation))
                return;
            const std::optional<HoverOwnerSnapshot> owner = query_hover_owner(*service, hit.owner);
            if (!owner || !owner->visible)
                return;
            if (auto opened = (*hit.opener)(hit.url); !opened) {
                const std::string line =
                    std::string(kHoverOpenUriFailedText) + opened.error() + "\n";
                std::fputs(line.c_str(), stderr);
            }
        });
    // A link thread that cannot start opens nothing.
    if (thread)
        thread->detach();
}

void press_hover_link(platform::PopupWindow& window, HoverPopupWindowState& state, std::int32_t x,
                      std::int32_t y) {
    // The hit test takes display_mutex itself, so it runs before the lock below. The press only
    // records the link; opening waits for the release.
    const std::optional<HoverLinkHit> hit = hit_test_hover_link(window, state, x, y);
    std::lock_guard display_lock(state.display_mutex);
    if (hit) {
        state.display.pressed_link = hit->url;
        state.display.pressed_link_generation = hit->generation;
    } else {
        clear_pressed_link(state.display);
    }
}

std::optional<HoverLinkHit> release_hover_link(platform::PopupWindow& window,
                                               HoverPopupWindowState& state, std::int32_t x,
                                               std::int32_t y) {
    std::optional<std::string> pressed;
    std::uint64_t pressed_generation = 0;
    {
        std::lock_guard display_lock(state.display_mutex);
        // The press is taken out of the model before the hit test, so it serves one release
        // whatever the outcome.
        pressed = std::exchange(state.display.pressed_link, std::nullopt);
        pressed_generation = std::exchange(state.display.pressed_link_generation, 0);
    }
    std::optional<HoverLinkHit> hit = hit_test_hover_link(window, state, x, y);
    // Opens only if press and release hit the same target under the same generation. Dragging from
    // one link to another opens nothing, while two places with the same target count as one link.
    if (!hit || !pressed || hit->generation != pressed_generation || hit->url != *pressed)
        return std::nullopt;
    open_hover_link_async(state, *hit);
    return hit;
}

// ---------------------------------------------------------------------------------------------
// Timers' handlers

void advance_hover_animation(platform::PopupWindow& window, HoverPopupWindowState& state) {
    std::optional<std::chrono::nanoseconds> next;
    bool repaint = false;
    {
        std::lock_guard display_lock(state.display_mutex);
        HoverDisplayModel& display = state.display;
        // A failed condition ends the animation for good; the next show of an image starts it
        // again.
        const bool running = display.content && display.content->image && display.shown_at &&
                             window.visible() && window.window_visible(display.owner) &&
                             is_popup_generation_current(*state.service, display.generation);
        if (!running) {
            state.timers.kill(kHoverAnimationTimer);
            return;
        }
        // The frame follows from the time since the show, not from a count of timer ticks, so a
        // late tick does not shift the frames after it.
        const HoverFrameChoice choice =
            hover_frame_at(*display.content->image, state.now() - *display.shown_at);
        repaint = choice.frame != display.animation_frame;
        display.animation_frame = choice.frame;
        next = choice.next_change;
    }
    // If this paint takes the preview down, the timer set below fires once more, and the check at
    // the top then stops it.
    if (repaint)
        paint_hover_popup(window, state);
    if (!next) {
        state.timers.kill(kHoverAnimationTimer);
        return;
    }
    const std::int64_t ns = std::max<std::int64_t>(next->count(), 0);
    // Rounds up to whole milliseconds, so 16,666,667 ns becomes 17 ms and the timer does not fire
    // before the frame is due. The floor keeps very short frames from spinning the loop.
    const std::int64_t ms = std::clamp<std::int64_t>(ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0),
                                                     kHoverTimerFloor.count(),
                                                     std::numeric_limits<std::int32_t>::max());
    state.timers.set(kHoverAnimationTimer, milliseconds(ms), state.now());
}

// Looks at where the pointer is and starts, clears or ends the leave countdown. The preview goes
// once the pointer has been off both the row and the popup for kHoverLeaveDelay, as seen by these
// looks.
void check_hover_leave(platform::PopupWindow& window, HoverPopupWindowState& state) {
    bool hide = false;
    std::optional<HoverClock::time_point> leave_since;
    {
        std::lock_guard display_lock(state.display_mutex);
        HoverDisplayModel& display = state.display;
        if (!display.content) {
            state.timers.kill(kHoverLeaveTimer);
            return;
        }
        const ScreenPoint point = window.pointer().value_or(ScreenPoint{});
        const HoverScreenRect popup =
            hover_rect(window.window_rect(window.id()).value_or(platform::PixelRect{}));
        const WindowHandle under = window.window_under_pointer();
        // The position alone is not enough: another window may cover the row, so the window under
        // the pointer must also belong to the owner. The popup is tested in the same way below.
        const bool over_anchor = anchor_holds(display.anchor, point) && under != 0 &&
                                 window.is_within(under, display.owner);
        const bool over_popup =
            anchor_holds(popup, point) && under != 0 && window.is_within(under, window.id());
        const HoverClock::time_point now = state.now();
        state.leave_checked_at = now;
        if (window.window_visible(display.owner) &&
            is_popup_generation_current(*state.service, display.generation)) {
            if (over_anchor || over_popup) {
                display.leave_since.reset();
            } else if (!display.leave_since) {
                // Only the first look away sets the start; later ones leave it, or the countdown
                // would never end.
                display.leave_since = now;
            }
        } else {
            // With the owner hidden or the generation outdated there is nothing to wait for, so
            // the countdown is put a full second into the past, even if the pointer is over the
            // popup.
            display.leave_since = now - std::chrono::seconds(1);
        }
        if (display.leave_since && now - *display.leave_since >= kHoverLeaveDelay) {
            // The content goes while the lock is still held, so the preview counts as gone before
            // the window is hidden.
            display.content.reset();
            hide = true;
        }
        leave_since = display.leave_since;
    }
    if (hide) {
        end_showing(window, state);
        return;
    }
    follow_leave_countdown(state, leave_since);
}

void follow_hover_pointer(platform::PopupWindow& window, HoverPopupWindowState& state) {
    {
        std::lock_guard display_lock(state.display_mutex);
        if (!state.display.content)
            return;
    }
    const HoverClock::time_point now = state.now();
    if (state.leave_checked_at && now - *state.leave_checked_at < kHoverLeaveCheckInterval) {
        // A pointer that keeps moving is looked at once an interval: the next look is at the
        // interval's end, or sooner when the countdown ends before it.
        const HoverClock::time_point next = *state.leave_checked_at + kHoverLeaveCheckInterval;
        const std::optional<HoverClock::time_point> due = state.timers.deadline(kHoverLeaveTimer);
        // The next look is fixed by the last one, not by the current time, so a steady stream of
        // moves cannot keep putting it off. An earlier deadline is left alone.
        if (!due || *due > next)
            set_leave_timer(state, next);
        return;
    }
    check_hover_leave(window, state);
}

void fire_hover_timer(platform::PopupWindow& window, HoverPopupWindowState& state, int id) {
    if (id == kHoverAnimationTimer) {
        advance_hover_animation(window, state);
    } else if (id == kHoverIndicatorTimer) {
        // Painting comes before scheduling, so the last tick after the fade still draws the popup
        // without the indicator, and then the timer is stopped.
        paint_hover_popup(window, state);
        schedule_scroll_indicator(state);
    } else {
        check_hover_leave(window, state);
    }
}

// ---------------------------------------------------------------------------------------------
// The loop

std::optional<HoverLoopEnd> handle_hover_popup_event(platform::PopupWindow& window,
                                                     HoverPopupWindowState& state,
                                                     const platform::PopupEvent& event) {
    using Kind = platform::PopupEvent::Kind;
    {
        // Once the service is closed the window goes: the first event after the close ends
        // the loop, and the popup thread lets the window go.
        std::lock_guard lock(state.service->mutex);
        // The event that wakes the loop after the close is dropped unhandled. Setting destroying
        // under the same lock lets others see both flags change in order.
        if (state.service->fields.closed) {
            state.service->fields.destroying = true;
            return HoverLoopEnd{};
        }
    }
    switch (event.kind) {
        case Kind::posted:
            if (event.message == kHoverApplyMessage)
                apply_hover_command(window, state);
            else if (event.message == kHoverOwnerQueryMessage)
                answer_hover_owner_queries(*state.service, window);
            break;
        case Kind::button_press:
            // Only button 1 can press and open a link; buttons 2 and 3 cancel a press that is
            // under way.
            if (event.button == 1) {
                press_hover_link(window, state, event.x, event.y);
            } else if (event.button == 2 || event.button == 3) {
                std::lock_guard display_lock(state.display_mutex);
                clear_pressed_link(state.display);
            }
            break;
        case Kind::button_release:
            if (event.button == 1)
                release_hover_link(window, state, event.x, event.y);
            break;
        case Kind::wheel:
            turn_wheel(window, state, event.wheel_delta);
            break;
        case Kind::motion:
            update_cursor(window, state, event.x, event.y);
            break;
        case Kind::pointer_cancel: {
            std::lock_guard display_lock(state.display_mutex);
            clear_pressed_link(state.display);
            break;
        }
        case Kind::expose:
            paint_hover_popup(window, state);
            break;
        case Kind::watched:
            follow_hover_pointer(window, state);
            break;
        case Kind::timeout:
            for (const int id : state.timers.take_due(state.now())) {
                // An earlier handler may have stopped a timer that was due as well.
                if (state.timers.active(id))
                    fire_hover_timer(window, state, id);
            }
            break;
        case Kind::closed:
            // Carries a text even when the event has none, so a lost connection differs from the
            // orderly end above, which returns no error.
            return HoverLoopEnd{event.error.empty()
                                    ? std::string("The hover popup's display connection is gone")
                                    : event.error};
    }
    return std::nullopt;
}

std::optional<std::string> run_hover_popup_loop(platform::PopupWindow& window,
                                                HoverPopupWindowState& state) {
    for (;;) {
        // The earliest deadline is read afresh on each pass, because any handler may have set or
        // stopped a timer.
        const platform::PopupEvent event = window.wait(state.timers.earliest());
        if (auto end = handle_hover_popup_event(window, state, event))
            return std::move(end->error);
    }
}

}  // namespace qm
