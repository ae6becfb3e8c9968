#include "platform/x11/x11_popup_window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/xcb_atoms.h"
#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {

namespace {

constexpr std::string_view kClosedText = "The popup window is closed";

// Glyphs of the standard cursor font; each glyph's mask is the next one.
constexpr std::uint16_t kHandGlyph = 60;   // XC_hand2
constexpr std::uint16_t kArrowGlyph = 68;  // XC_left_ptr

// Windows are at most this many pixels wide and high, and lie within the 16-bit coordinates.
constexpr std::int32_t kMaxExtent = 32767;

// The WM_HINTS flag that says the input field is set.
constexpr std::uint32_t kInputHint = 1;

// Another thread's way in: the messages it posts, in order, and an eventfd that wakes the poll of
// `wait`. The port keeps the eventfd itself, so a post after the window is gone never writes to a
// closed descriptor.
class X11PopupPort final : public PopupMessagePort {
public:
    explicit X11PopupPort(int signal) : signal_(signal) {}
    ~X11PopupPort() override { ::close(signal_); }
    X11PopupPort(const X11PopupPort&) = delete;
    X11PopupPort& operator=(const X11PopupPort&) = delete;

    Expected<void, std::string> post(std::uint32_t message) override {
        const std::scoped_lock lock(lock_);
        if (closed_) {
            return std::unexpected(closed_text_);
        }
        queue_.push_back(message);
        const std::uint64_t one = 1;
        // The counter cannot overflow: the window's thread reads it back to 0 at each wait.
        [[maybe_unused]] const ssize_t written = ::write(signal_, &one, sizeof one);
        return {};
    }

    int signal() const { return signal_; }

    // Clears the wake-up signal. Called before the queue is looked at, so a post after the look
    // wakes the next poll again.
    void clear_signal() {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(signal_, &count, sizeof count);
    }

    std::optional<std::uint32_t> take() {
        const std::scoped_lock lock(lock_);
        if (queue_.empty()) {
            return std::nullopt;
        }
        const std::uint32_t message = queue_.front();
        queue_.pop_front();
        return message;
    }

    // Refuses every later post with `text`; the messages still queued are dropped.
    void close(std::string text) {
        const std::scoped_lock lock(lock_);
        if (!closed_) {
            closed_ = true;
            closed_text_ = std::move(text);
            queue_.clear();
        }
    }

private:
    const int signal_;
    std::mutex lock_;
    std::deque<std::uint32_t> queue_;
    bool closed_ = false;
    std::string closed_text_;
};

// A true-colour visual of the depth whose pixels are 8-bit red, green and blue (and alpha in the
// rest of a 32-bit pixel).
const xcb_visualtype_t* true_colour_visual(const xcb_screen_t& screen, std::uint8_t depth) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != depth) {
            continue;
        }
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t* visual = visuals.data;
            if (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000 &&
                visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff) {
                return visual;
            }
        }
    }
    return nullptr;
}

// The bytes of a scanline of the depth's pixmap format: 32 bits per pixel, the rows padded as the
// server asks. None when the server keeps that depth in another pixel size.
std::optional<std::size_t> row_bytes_for(const xcb_setup_t& setup, std::uint8_t depth,
                                         std::int32_t width) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(&setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth != depth) {
            continue;
        }
        if (formats.data->bits_per_pixel != 32) {
            return std::nullopt;
        }
        const std::size_t pad = std::max<std::size_t>(formats.data->scanline_pad / 8, 1);
        const std::size_t bytes = static_cast<std::size_t>(width) * 4;
        return (bytes + pad - 1) / pad * pad;
    }
    return std::nullopt;
}

std::string connection_gone_text(int code) {
    return "The popup window's connection to the display is gone (xcb error " +
           std::to_string(code) + ").";
}

class X11PopupWindow final : public PopupWindow {
public:
    X11PopupWindow(DisplayLink link, std::shared_ptr<X11PopupPort> port)
        : link_(std::move(link)), c_(link_.connection), port_(std::move(port)) {}

    ~X11PopupWindow() override {
        port_->close(std::string(kClosedText));
        if (hand_ != XCB_NONE) {
            xcb_free_cursor(c_, hand_);
        }
        if (arrow_ != XCB_NONE) {
            xcb_free_cursor(c_, arrow_);
        }
        if (gc_ != XCB_NONE) {
            xcb_free_gc(c_, gc_);
        }
        if (window_ != XCB_NONE) {
            xcb_destroy_window(c_, window_);
        }
        if (colormap_ != XCB_NONE) {
            xcb_free_colormap(c_, colormap_);
        }
        xcb_flush(c_);
        xcb_disconnect(c_);
    }
    X11PopupWindow(const X11PopupWindow&) = delete;
    X11PopupWindow& operator=(const X11PopupWindow&) = delete;

    // Makes the window; the error text when the server refuses.
    Expected<void, std::string> create(const PopupWindowSpec& spec);

    WindowId id() const override { return window_; }
    std::shared_ptr<PopupMessagePort> port() const override { return port_; }
    bool translucent() const override { return translucent_; }

    PopupEvent wait(std::optional<std::chrono::steady_clock::time_point> deadline) override;

    Expected<void, std::string> set_bounds(const PixelRect& bounds) override;
    Expected<void, std::string> present(std::int32_t width, std::int32_t height,
                                        std::span<const std::uint8_t> bytes,
                                        std::size_t stride) override;
    Expected<void, std::string> show() override;
    void hide() override;
    bool visible() const override { return mapped_; }
    void set_owner(WindowId owner) override;
    void set_cursor(PopupCursor cursor) override;

    void watch_pointer(WindowId window) override;

    std::optional<ScreenPoint> pointer() const override;
    WindowId window_under_pointer() const override;
    bool is_within(WindowId window, WindowId ancestor) const override;
    std::optional<PixelRect> window_rect(WindowId window) const override;
    bool window_visible(WindowId window) const override;
    std::vector<PopupMonitor> monitors() const override;

private:
    xcb_atom_t atom(std::string_view name) const;
    void set_property(std::string_view name, xcb_atom_t type, std::uint8_t format,
                      std::uint32_t items, const void* data);
    // Ends the window's use of a connection that broke; false while it still works.
    bool connection_broken();
    Expected<void, std::string> flushed();
    // Reads every event the server has sent and turns it into the events of `wait`.
    void read_events();
    void handle(const xcb_generic_event_t& event);
    void push_pointer_event(PopupEvent event);
    void push_watched();
    // Selects the pointer's raw motion on the root window, or nothing.
    void select_raw_motion(bool on);
    // Puts rows [first, first + count) of the kept pixels on the window, in requests that fit
    // the server's limit.
    Expected<void, std::string> put_rows(std::int32_t first, std::int32_t count);

    DisplayLink link_;
    xcb_connection_t* c_;
    std::shared_ptr<X11PopupPort> port_;
    xcb_window_t window_ = XCB_NONE;
    xcb_colormap_t colormap_ = XCB_NONE;
    xcb_gcontext_t gc_ = XCB_NONE;
    xcb_cursor_t arrow_ = XCB_NONE;
    xcb_cursor_t hand_ = XCB_NONE;
    PopupCursor cursor_ = PopupCursor::arrow;
    std::uint8_t depth_ = 0;
    bool translucent_ = false;
    bool mapped_ = false;
    mutable XcbAtoms atoms_;
    // The XInput 2 extension's major opcode (0: the server has no XInput 2, so no raw motion).
    std::uint8_t xinput_opcode_ = 0;
    // The window watch_pointer watches, and whether the pointer's raw motion is selected.
    xcb_window_t watched_ = XCB_NONE;
    bool watching_ = false;

    // Events read from the server and not yet handed out, oldest first.
    std::deque<PopupEvent> events_;
    std::optional<std::string> closed_error_;

    // The last pixels presented, in the server's pixel layout: `rows_` rows of `row_bytes_`.
    std::vector<std::uint8_t> pixels_;
    std::int32_t pixels_width_ = 0;
    std::int32_t rows_ = 0;
    std::size_t row_bytes_ = 0;
};

xcb_atom_t X11PopupWindow::atom(std::string_view name) const {
    return atoms_.get(c_, name);
}

void X11PopupWindow::set_property(std::string_view name, xcb_atom_t type, std::uint8_t format,
                                  std::uint32_t items, const void* data) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(name), type, format, items, data);
}

Expected<void, std::string> X11PopupWindow::create(const PopupWindowSpec& spec) {
    const xcb_screen_t& screen = *link_.screen;
    const xcb_setup_t& setup = *xcb_get_setup(c_);

    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const xcb_atom_t manager = atom("_NET_WM_CM_S" + std::to_string(link_.screen_number));
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, manager), nullptr),
        &std::free);
    const bool composited = owner && owner->owner != XCB_NONE;

    const xcb_visualtype_t* visual = nullptr;
    if (composited) {
        visual = true_colour_visual(screen, 32);
        depth_ = 32;
    }
    translucent_ = visual != nullptr;
    bool own_colormap = true;
    if (visual == nullptr) {
        // Opaque: the screen's own visual when it has 8-bit channels, else another such one.
        const xcb_visualtype_t* root_visual = true_colour_visual(screen, screen.root_depth);
        if (root_visual != nullptr && root_visual->visual_id == screen.root_visual &&
            (screen.root_depth == 24 || screen.root_depth == 32)) {
            visual = root_visual;
            depth_ = screen.root_depth;
            own_colormap = false;
        } else {
            visual = true_colour_visual(screen, 24);
            depth_ = 24;
        }
    }
    if (visual == nullptr || !row_bytes_for(setup, depth_, 1)) {
        return std::unexpected(std::string(
            "The display has no 24-bit or 32-bit true-colour visual for the popup window."));
    }

    if (own_colormap) {
        colormap_ = xcb_generate_id(c_);
        xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap_, screen.root, visual->visual_id);
    }
    window_ = xcb_generate_id(c_);
    // Values in the order of their mask bits. No background: the popup paints every pixel.
    std::vector<std::uint32_t> values = {
        XCB_BACK_PIXMAP_NONE, 0, 1,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
            XCB_EVENT_MASK_LEAVE_WINDOW};
    std::uint32_t mask =
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    if (own_colormap) {
        values.push_back(colormap_);
        mask |= XCB_CW_COLORMAP;
    }
    const xcb_void_cookie_t made = xcb_create_window_checked(
        c_, depth_, window_, screen.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        visual->visual_id, mask, values.data());
    if (ReplyPtr<xcb_generic_error_t> error(xcb_request_check(c_, made), &std::free); error) {
        window_ = XCB_NONE;
        return std::unexpected("The popup window cannot be made (X error " +
                               std::to_string(error->error_code) + ").");
    }

    // WM_CLASS holds the instance and the class name, each ended by a NUL.
    std::string klass = spec.class_name;
    klass.push_back('\0');
    klass += spec.class_name;
    klass.push_back('\0');
    set_property("WM_CLASS", XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(klass.size()),
                 klass.data());
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const auto title_size = static_cast<std::uint32_t>(spec.title.size());
    set_property("WM_NAME", utf8, 8, title_size, spec.title.data());
    set_property("_NET_WM_NAME", utf8, 8, title_size, spec.title.data());
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    set_property("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, 1, &type);
    // flags, input, initial state, icon pixmap, icon window, icon x, icon y, icon mask, group.
    const std::array<std::uint32_t, 9> hints = {kInputHint, 0, 0, 0, 0, 0, 0, 0, 0};
    set_property("WM_HINTS", XCB_ATOM_WM_HINTS, 32, static_cast<std::uint32_t>(hints.size()),
                 hints.data());
    const auto pid = static_cast<std::uint32_t>(::getpid());
    set_property("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, 1, &pid);

    gc_ = xcb_generate_id(c_);
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);

    // Both cursors are made once, from the cursor font; the arrow is the window's from the start.
    const xcb_font_t font = xcb_generate_id(c_);
    constexpr std::string_view kCursorFont = "cursor";
    xcb_open_font(c_, font, static_cast<std::uint16_t>(kCursorFont.size()), kCursorFont.data());
    for (auto [cursor, glyph] : {std::pair{&arrow_, kArrowGlyph}, std::pair{&hand_, kHandGlyph}}) {
        *cursor = xcb_generate_id(c_);
        xcb_create_glyph_cursor(c_, *cursor, font, font, glyph,
                                static_cast<std::uint16_t>(glyph + 1), 0, 0, 0, 0xffff, 0xffff,
                                0xffff);
    }
    xcb_close_font(c_, font);
    xcb_change_window_attributes(c_, window_, XCB_CW_CURSOR, &arrow_);

    // XInput 2 events come only to a client that said which version it speaks.
    if (const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c_, &xcb_input_id);
        xinput != nullptr && xinput->present) {
        ReplyPtr<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 0), nullptr),
            &std::free);
        if (version && version->major_version >= 2) {
            xinput_opcode_ = xinput->major_opcode;
        }
    }
    return flushed();
}

bool X11PopupWindow::connection_broken() {
    if (closed_error_) {
        return true;
    }
    const int code = xcb_connection_has_error(c_);
    if (code == 0) {
        return false;
    }
    closed_error_ = connection_gone_text(code);
    port_->close(*closed_error_);
    return true;
}

Expected<void, std::string> X11PopupWindow::flushed() {
    xcb_flush(c_);
    if (connection_broken()) {
        return std::unexpected(*closed_error_);
    }
    return {};
}

void X11PopupWindow::read_events() {
    while (true) {
        ReplyPtr<xcb_generic_event_t> event(xcb_poll_for_event(c_), &std::free);
        if (!event) {
            break;
        }
        handle(*event);
    }
    // Exposures are answered with requests of our own.
    xcb_flush(c_);
}

void X11PopupWindow::push_pointer_event(PopupEvent event) {
    // A run of motions comes out as the last of them.
    if (event.kind == PopupEvent::Kind::motion && !events_.empty() &&
        events_.back().kind == PopupEvent::Kind::motion) {
        events_.back() = event;
        return;
    }
    events_.push_back(std::move(event));
}

void X11PopupWindow::push_watched() {
    if (!events_.empty() && events_.back().kind == PopupEvent::Kind::watched) {
        return;
    }
    PopupEvent out;
    out.kind = PopupEvent::Kind::watched;
    events_.push_back(std::move(out));
}

void X11PopupWindow::select_raw_motion(bool on) {
    if (xinput_opcode_ == 0) {
        return;
    }
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              on ? static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0U};
    xcb_input_xi_select_events(c_, link_.screen->root, 1, &mask.head);
}

void X11PopupWindow::watch_pointer(WindowId window) {
    const auto wanted = static_cast<xcb_window_t>(window);
    if (wanted != watched_) {
        // Another client's window: only this connection's own selection on it changes.
        if (watched_ != XCB_NONE) {
            const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c_, watched_, XCB_CW_EVENT_MASK, &none);
        }
        if (wanted != XCB_NONE) {
            const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, wanted, XCB_CW_EVENT_MASK, &structure);
        }
        watched_ = wanted;
    }
    if (watching_ != (wanted != XCB_NONE)) {
        watching_ = wanted != XCB_NONE;
        select_raw_motion(watching_);
    }
    xcb_flush(c_);
}

void X11PopupWindow::handle(const xcb_generic_event_t& event) {
    // Errors of requests sent without a check (a query about a window that is gone) carry
    // nothing the loop needs.
    switch (event.response_type & 0x7f) {
        case XCB_GE_GENERIC: {
            const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
            if (watching_ && xinput_opcode_ != 0 && generic.extension == xinput_opcode_ &&
                generic.event_type == XCB_INPUT_RAW_MOTION) {
                push_watched();
            }
            return;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_CONFIGURE_NOTIFY: {
            // The three share the layout of their first fields: the event window, then the
            // window the event is about.
            const auto& notify = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
            if (watched_ != XCB_NONE && notify.window == watched_) {
                push_watched();
            }
            return;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& button = reinterpret_cast<const xcb_button_press_event_t&>(event);
            if (button.event != window_) {
                return;
            }
            const bool press = (event.response_type & 0x7f) == XCB_BUTTON_PRESS;
            PopupEvent out;
            out.x = button.event_x;
            out.y = button.event_y;
            if (button.detail == 4 || button.detail == 5) {
                // A wheel notch is a press and a release of its button; the press counts.
                if (!press) {
                    return;
                }
                out.kind = PopupEvent::Kind::wheel;
                out.wheel_delta = button.detail == 4 ? 120 : -120;
            } else if (button.detail == 6 || button.detail == 7 || button.detail == 0) {
                return;  // the horizontal wheel
            } else {
                // 1-3 as they are; the side buttons 8 and 9 (and any further ones) follow them.
                out.kind =
                    press ? PopupEvent::Kind::button_press : PopupEvent::Kind::button_release;
                out.button = button.detail <= 3 ? button.detail : button.detail - 4;
            }
            push_pointer_event(std::move(out));
            return;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            if (motion.event != window_) {
                return;
            }
            PopupEvent out;
            out.kind = PopupEvent::Kind::motion;
            out.x = motion.event_x;
            out.y = motion.event_y;
            push_pointer_event(std::move(out));
            return;
        }
        case XCB_LEAVE_NOTIFY: {
            // Another client's grab takes the pointer from over the window.
            const auto& crossing = reinterpret_cast<const xcb_leave_notify_event_t&>(event);
            if (crossing.event != window_ || crossing.mode != XCB_NOTIFY_MODE_GRAB) {
                return;
            }
            PopupEvent out;
            out.kind = PopupEvent::Kind::pointer_cancel;
            out.x = crossing.event_x;
            out.y = crossing.event_y;
            events_.push_back(std::move(out));
            return;
        }
        case XCB_EXPOSE: {
            const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (expose.window != window_) {
                return;
            }
            if (!pixels_.empty()) {
                // Answered from the kept pixels: the exposed rows, whole.
                const std::int32_t first = std::min<std::int32_t>(expose.y, rows_);
                const std::int32_t end = std::min<std::int32_t>(expose.y + expose.height, rows_);
                if (expose.x < pixels_width_ && end > first) {
                    (void)put_rows(first, end - first);
                }
                return;
            }
            if (events_.empty() || events_.back().kind != PopupEvent::Kind::expose) {
                PopupEvent out;
                out.kind = PopupEvent::Kind::expose;
                events_.push_back(std::move(out));
            }
            return;
        }
        default:
            return;
    }
}

PopupEvent X11PopupWindow::wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    while (true) {
        if (!connection_broken()) {
            read_events();
        }
        if (connection_broken()) {
            PopupEvent closed;
            closed.kind = PopupEvent::Kind::closed;
            closed.error = *closed_error_;
            return closed;
        }
        port_->clear_signal();
        if (auto message = port_->take()) {
            PopupEvent posted;
            posted.kind = PopupEvent::Kind::posted;
            posted.message = *message;
            return posted;
        }
        if (!events_.empty()) {
            PopupEvent next = std::move(events_.front());
            events_.pop_front();
            return next;
        }
        int timeout = -1;
        if (deadline) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                return PopupEvent{};  // timeout
            }
            // Rounded up, so the poll never ends before the deadline.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            timeout = static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
        }
        std::array<pollfd, 2> sources = {pollfd{xcb_get_file_descriptor(c_), POLLIN, 0},
                                         pollfd{port_->signal(), POLLIN, 0}};
        if (::poll(sources.data(), sources.size(), timeout) < 0 && errno != EINTR) {
            closed_error_ = std::string("The popup window cannot wait for its events: ") +
                            std::strerror(errno) + ".";
            port_->close(*closed_error_);
        }
    }
}

Expected<void, std::string> X11PopupWindow::set_bounds(const PixelRect& bounds) {
    if (connection_broken()) {
        return std::unexpected(*closed_error_);
    }
    const std::int64_t width = std::int64_t{bounds.right} - bounds.left;
    const std::int64_t height = std::int64_t{bounds.bottom} - bounds.top;
    if (width <= 0 || height <= 0) {
        return std::unexpected(std::string("The popup window cannot have an empty rectangle."));
    }
    if (width > kMaxExtent || height > kMaxExtent || bounds.left < INT16_MIN ||
        bounds.left > INT16_MAX || bounds.top < INT16_MIN || bounds.top > INT16_MAX) {
        return std::unexpected(
            std::string("The popup window's rectangle lies beyond the display's coordinates."));
    }
    const std::uint32_t values[] = {static_cast<std::uint32_t>(bounds.left),
                                    static_cast<std::uint32_t>(bounds.top),
                                    static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c_, window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    return flushed();
}

Expected<void, std::string> X11PopupWindow::present(std::int32_t width, std::int32_t height,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::size_t stride) {
    if (connection_broken()) {
        return std::unexpected(*closed_error_);
    }
    if (width <= 0 || height <= 0 || width > kMaxExtent || height > kMaxExtent) {
        return std::unexpected(
            std::string("The popup's pixels must be 1 to 32767 pixels wide and high."));
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (stride < row || bytes.size() < stride * static_cast<std::size_t>(height - 1) + row) {
        return std::unexpected(std::string("The popup's pixels do not fill their rows."));
    }
    const std::optional<std::size_t> row_bytes = row_bytes_for(*xcb_get_setup(c_), depth_, width);
    if (!row_bytes) {
        return std::unexpected(std::string("The display keeps no 32-bit pixels for the popup."));
    }
    const bool msb_first = xcb_get_setup(c_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    row_bytes_ = *row_bytes;
    pixels_width_ = width;
    rows_ = height;
    pixels_.assign(row_bytes_ * static_cast<std::size_t>(height), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = bytes.data() + stride * static_cast<std::size_t>(y);
        std::uint8_t* to = pixels_.data() + row_bytes_ * static_cast<std::size_t>(y);
        for (std::int32_t x = 0; x < width; ++x, from += 4, to += 4) {
            // BGRA in memory is the pixel 0xAARRGGBB stored least significant byte first. A
            // 24-bit visual has no alpha: its byte stays 0.
            const std::uint8_t alpha = translucent_ ? from[3] : 0;
            if (msb_first) {
                to[0] = alpha;
                to[1] = from[2];
                to[2] = from[1];
                to[3] = from[0];
            } else {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = alpha;
            }
        }
    }
    if (auto put = put_rows(0, height); !put) {
        return put;
    }
    return flushed();
}

Expected<void, std::string> X11PopupWindow::put_rows(std::int32_t first, std::int32_t count) {
    // The limit counts 4-byte units; it is the extended one when the server has BIG-REQUESTS.
    const std::size_t limit = std::size_t{xcb_get_maximum_request_length(c_)} * 4;
    const std::size_t header = sizeof(xcb_put_image_request_t);
    const std::size_t per_request = limit > header ? (limit - header) / row_bytes_ : 0;
    if (per_request == 0) {
        return std::unexpected(std::string("The popup's pixel rows are too long for the display."));
    }
    for (std::int32_t y = first; y < first + count;) {
        const auto rows = static_cast<std::int32_t>(
            std::min<std::size_t>(per_request, static_cast<std::size_t>(first + count - y)));
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                      static_cast<std::uint16_t>(pixels_width_), static_cast<std::uint16_t>(rows),
                      0, static_cast<std::int16_t>(y), 0, depth_,
                      static_cast<std::uint32_t>(row_bytes_ * static_cast<std::size_t>(rows)),
                      pixels_.data() + row_bytes_ * static_cast<std::size_t>(y));
        y += rows;
    }
    return {};
}

Expected<void, std::string> X11PopupWindow::show() {
    if (connection_broken()) {
        return std::unexpected(*closed_error_);
    }
    xcb_map_window(c_, window_);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    auto result = flushed();
    if (result) {
        mapped_ = true;
    }
    return result;
}

void X11PopupWindow::hide() {
    xcb_unmap_window(c_, window_);
    xcb_flush(c_);
    mapped_ = false;
}

void X11PopupWindow::set_owner(WindowId owner) {
    const xcb_atom_t transient = XCB_ATOM_WM_TRANSIENT_FOR;
    if (owner == 0) {
        xcb_delete_property(c_, window_, transient);
    } else {
        const auto value = static_cast<xcb_window_t>(owner);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, transient, XCB_ATOM_WINDOW, 32, 1,
                            &value);
    }
    xcb_flush(c_);
}

void X11PopupWindow::set_cursor(PopupCursor cursor) {
    if (cursor == cursor_) {
        return;
    }
    cursor_ = cursor;
    const xcb_cursor_t value = cursor == PopupCursor::hand ? hand_ : arrow_;
    xcb_change_window_attributes(c_, window_, XCB_CW_CURSOR, &value);
    xcb_flush(c_);
}

std::optional<ScreenPoint> X11PopupWindow::pointer() const {
    ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, link_.screen->root), nullptr),
        &std::free);
    if (!reply || !reply->same_screen) {
        return std::nullopt;
    }
    return ScreenPoint{reply->root_x, reply->root_y};
}

WindowId X11PopupWindow::window_under_pointer() const {
    // Down from the root through the child that holds the pointer at each level; the depth is
    // bounded so that a tree changing under the walk cannot keep it going.
    xcb_window_t window = link_.screen->root;
    for (int depth = 0; depth < 256; ++depth) {
        ReplyPtr<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(c_, xcb_query_pointer(c_, window), nullptr), &std::free);
        if (!reply || !reply->same_screen || reply->child == XCB_NONE) {
            break;
        }
        window = reply->child;
    }
    return window == link_.screen->root ? 0 : window;
}

bool X11PopupWindow::is_within(WindowId window, WindowId ancestor) const {
    if (window == 0 || ancestor == 0) {
        return false;
    }
    auto current = static_cast<xcb_window_t>(window);
    for (int depth = 0; depth < 256; ++depth) {
        if (current == ancestor) {
            return true;
        }
        if (current == link_.screen->root) {
            return false;
        }
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr), &std::free);
        if (!tree || tree->parent == XCB_NONE) {
            return false;
        }
        current = tree->parent;
    }
    return false;
}

std::optional<PixelRect> X11PopupWindow::window_rect(WindowId window) const {
    if (window == 0) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const auto geometry_cookie = xcb_get_geometry(c_, id);
    const auto origin_cookie = xcb_translate_coordinates(c_, id, link_.screen->root, 0, 0);
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c_, geometry_cookie, nullptr), &std::free);
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c_, origin_cookie, nullptr), &std::free);
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return PixelRect{origin->dst_x, origin->dst_y, origin->dst_x + geometry->width,
                     origin->dst_y + geometry->height};
}

bool X11PopupWindow::window_visible(WindowId window) const {
    if (window == 0) {
        return false;
    }
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(
            c_, xcb_get_window_attributes(c_, static_cast<xcb_window_t>(window)), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<PopupMonitor> X11PopupWindow::monitors() const {
    std::vector<PopupMonitor> result;
    for (const auto& monitor :
         read_monitors(c_, *link_.screen, [this](std::string_view name) { return atom(name); })) {
        result.push_back({monitor.bounds, monitor.work_area});
    }
    return result;
}

}  // namespace

Expected<std::unique_ptr<PopupWindow>, std::string> open_x11_popup_window(
    std::string display_name, const PopupWindowSpec& spec) {
    auto link = connect_to_display(display_name);
    if (!link) {
        return std::unexpected(std::move(link.error()));
    }
    const int signal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signal < 0) {
        const std::string reason = std::strerror(errno);
        xcb_disconnect(link->connection);
        return std::unexpected("The popup window cannot make its message signal: " + reason + ".");
    }
    auto window =
        std::make_unique<X11PopupWindow>(std::move(*link), std::make_shared<X11PopupPort>(signal));
    if (auto made = window->create(spec); !made) {
        return std::unexpected(std::move(made.error()));
    }
    return std::unique_ptr<PopupWindow>(std::move(window));
}

}  // namespace qm::platform::x11
