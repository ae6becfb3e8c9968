/*
 * Lets the user pick one pixel's colour from a frozen picture of the whole X screen. `pick` opens
 * a connection of its own, has `PickResources` copy the root window into a server pixmap and into
 * client memory, and only then maps a full-screen window showing that copy, so the picture never
 * holds the picker itself. Its loop turns X events into `PickerInput` values that change the
 * shared `ColorPickerState` and yield damaged rectangles, which gather until the queue is empty
 * and are then painted together. The server's resources are released before focus goes back to the
 * owner.
 */
#include "platform/x11/x11_screen_color_pick.h"

#include <poll.h>
#include <strings.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/x11/x11_color_picker_state.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {
namespace {

using PickClock = std::chrono::steady_clock;

// The longest the loop sleeps between two looks at the still-current check and the limits.
constexpr std::chrono::milliseconds kIdleWait(50);
// The most pixel bytes one GetImage or PutImage of the picker carries.
constexpr std::size_t kMaxBandBytes = 4u * 1024u * 1024u;
constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;
// The crosshair of the standard cursor font.
constexpr std::uint16_t kCrosshairGlyph = 34;
// _NET_ACTIVE_WINDOW's source indication of a normal application.
constexpr std::uint32_t kActivationFromApplication = 1;

// `xcb_connect` gives back an object even when it fails, and that one must be passed to
// `xcb_disconnect` too, so the closer does not look at the connection's error state.
struct PickConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using PickConnection = std::unique_ptr<xcb_connection_t, PickConnectionCloser>;

// Takes ownership of `error` and frees it, so the caller must not touch it afterwards. Code 11
// after the prefix reads "BadAlloc (11)".
std::string failed_with(const char* prefix, xcb_generic_error_t* error) {
    std::string text = std::string(prefix) + x_error_text(error->error_code);
    std::free(error);
    return text;
}

// The visuals are grouped by depth, so both levels are walked. The result points into the
// connection's setup data and is valid only while the connection is open; null when the screen
// does not list the id.
const xcb_visualtype_t* pick_find_visual(const xcb_screen_t& screen, xcb_visualid_t id) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id) {
                return visuals.data;
            }
        }
    }
    return nullptr;
}

// The layout of the root visual's pixels, when they are 32-bit true colour as this picker reads
// them; none otherwise.
std::optional<PickPixelFormat> root_pixel_format(xcb_connection_t* c, const xcb_screen_t& screen) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bits_per_pixel = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == screen.root_depth) {
            // The storage size can exceed the depth: depth 24 kept in 32 bits passes the check
            // below, while depth 24 packed into 24 bits does not.
            bits_per_pixel = formats.data->bits_per_pixel;
        }
    }
    const xcb_visualtype_t* visual = pick_find_visual(screen, screen.root_visual);
    // `show_magnifier` counts four bytes for a pixel, and indexed visuals have no channel masks to
    // split a pixel by, so anything else is turned down here.
    if (bits_per_pixel != 32 || visual == nullptr ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
         visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
        return std::nullopt;
    }
    // Image data travels in the byte order of the server, which on a remote display can differ
    // from that of this machine.
    return PickPixelFormat{setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, visual->red_mask,
                           visual->green_mask, visual->blue_mask};
}

// Finds the keycodes that carry Escape in any column of the keyboard map. The list is empty when
// the map cannot be read; `picker_event_of` then matches no key press.
std::vector<xcb_keycode_t> escape_keycodes(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    // Keycodes lie between 8 and 255, so the count is at most 248 and fits the request's 8-bit
    // field.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    ReplyPtr<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, first, static_cast<std::uint8_t>(count)), nullptr),
        &std::free);
    std::vector<xcb_keycode_t> codes;
    // A keycode width of zero would be a division by zero in the loop below.
    if (!reply || reply->keysyms_per_keycode == 0) {
        return codes;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int i = 0; i < total; ++i) {
        if (syms[i] == kEscapeKeysym) {
            // The keysyms are one flat table with a row for each keycode. With a first keycode of
            // 8 and 7 keysyms in a row, index 7 gives 8 + 7 / 7 = 9.
            const auto code = static_cast<xcb_keycode_t>(first + i / reply->keysyms_per_keycode);
            // Escape often stands in several columns of the same row; indexes 7 and 8 of that
            // example both give keycode 9, which is kept once.
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
                codes.push_back(code);
            }
        }
    }
    return codes;
}

// The DPI the desktop asks programs to use (the Xft.dpi resource; 96 without one).
std::uint32_t desktop_dpi(xcb_connection_t* c, xcb_window_t root) {
    // The length limit of the request counts 4-byte units, so up to 4 MiB of resources are read.
    ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1u << 20),
            nullptr),
        &std::free);
    // A property that does not exist comes back as a reply of format 0, so this covers absence as
    // well as a failed request.
    if (!reply || reply->format != 8) {
        return dpi_of_resources("");
    }
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // Property values carry no terminating NUL, so the text is bounded by its length.
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    return dpi_of_resources(std::string_view(text, length));
}

// The atom is created when the server does not know it yet; `XCB_ATOM_NONE` therefore means that
// the request itself failed.
xcb_atom_t intern_atom(xcb_connection_t* c, std::string_view name) {
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Waits up to `timeout` for the connection to have something to read.
void wait_readable(xcb_connection_t* c, std::chrono::milliseconds timeout) {
    // `poll` sees the socket only, not events xcb has already read into its queue, so the loop
    // empties that queue first. The result is dropped because a timeout, a signal and new data all
    // lead to another look at the queue.
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    (void)::poll(&fd, 1, static_cast<int>(timeout.count()));
}

// Waits until the server has carried out every request sent so far.
void round_trip(xcb_connection_t* c) {
    // The server handles the requests of one connection in order, so the reply to this cheap query
    // shows that the earlier ones are done. Its content does not matter, and a null reply from a
    // broken connection is harmless to `free`.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The server's resources of one pick, given back in reverse on every way out: the grabs first,
// so that no key or click is lost between the picker and the application.
class PickResources {
public:
    // Keeps the connection and a reference into its setup data, so the connection must outlive
    // this object; `pick` declares it first for that reason.
    PickResources(xcb_connection_t* c, const xcb_screen_t& screen) : c_(c), screen_(screen) {}
    // Can run after a failure at any step: ids still at 0 are skipped, and only the grabs actually
    // obtained are released.
    ~PickResources() {
        if (grabbed_keyboard_) {
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        }
        if (grabbed_pointer_) {
            xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
        }
        if (window_ != 0) {
            xcb_destroy_window(c_, window_);
        }
        for (const xcb_gcontext_t gc : {window_gc_, copy_gc_}) {
            if (gc != 0) {
                xcb_free_gc(c_, gc);
            }
        }
        for (const xcb_pixmap_t pixmap : {capture_, magnifier_}) {
            if (pixmap != 0) {
                xcb_free_pixmap(c_, pixmap);
            }
        }
        if (cursor_ != 0) {
            xcb_free_cursor(c_, cursor_);
        }
        // The requests above may still be waiting in the output buffer. After this wait the window
        // is gone from the server, which `pick` relies on before it hands back the focus.
        round_trip(c_);
    }
    PickResources(const PickResources&) = delete;
    PickResources& operator=(const PickResources&) = delete;

    // Freezes the root window into a pixmap of the server and reads that into `capture`.
    std::optional<std::string> capture(std::unique_ptr<PickCapture>& holder,
                                       const PickPixelFormat& format) {
        const auto width = static_cast<std::uint16_t>(screen_.width_in_pixels);
        const auto height = static_cast<std::uint16_t>(screen_.height_in_pixels);
        capture_ = xcb_generate_id(c_);
        // The checked request waits for the server's verdict. On failure the id goes back to 0, so
        // that the destructor does not free a pixmap that was never made.
        if (xcb_generic_error_t* error =
                xcb_request_check(c_, xcb_create_pixmap_checked(c_, screen_.root_depth, capture_,
                                                                screen_.root, width, height))) {
            std::free(error);
            capture_ = 0;
            return std::string(kScreenPickNoBuffer);
        }
        copy_gc_ = xcb_generate_id(c_);
        // By default a copy from the root leaves out the areas covered by child windows, which is
        // nearly everything visible; including the inferiors captures them. Graphics exposures are
        // off so that the copy queues no extra events.
        const std::uint32_t copy_values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
        xcb_create_gc(c_, copy_gc_, capture_, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
                      copy_values);
        if (xcb_generic_error_t* error =
                xcb_request_check(c_, xcb_copy_area_checked(c_, screen_.root, capture_, copy_gc_, 0,
                                                            0, 0, 0, width, height))) {
            std::free(error);
            return std::string(kScreenPickCaptureFailed);
        }
        try {
            // The buffer spans the whole root window, so running out of memory is turned into an
            // error text here instead of leaving `pick` as an exception.
            holder = std::make_unique<PickCapture>(width, height, format);
        } catch (const std::bad_alloc&) {
            return std::string(kScreenPickNoMemory);
        }
        const std::size_t stride = holder->stride();
        // With a stride of 15360 bytes (3840 pixels of 4 bytes), 4194304 / 15360 gives 273 rows,
        // so 2160 rows take eight bands, the last of 249 rows. The minimum of 1 keeps the loop
        // advancing when a single row exceeds the band size.
        const int rows_per_band = std::max<int>(1, static_cast<int>(kMaxBandBytes / stride));
        for (int row = 0; row < height; row += rows_per_band) {
            const int rows = std::min(rows_per_band, height - row);
            // The bands are read from the pixmap and not from the root, so they all show the same
            // moment although they arrive one after another.
            ReplyPtr<xcb_get_image_reply_t> reply(
                xcb_get_image_reply(c_,
                                    xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, capture_, 0,
                                                  static_cast<std::int16_t>(row), width,
                                                  static_cast<std::uint16_t>(rows), ~0u),
                                    nullptr),
                &std::free);
            if (!reply) {
                return std::string(kScreenPickCaptureFailed);
            }
            std::uint8_t* data = xcb_get_image_data(reply.get());
            const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
            const std::size_t needed = stride * static_cast<std::size_t>(rows);
            // The copy below reads `needed` bytes, so a shorter reply must stop here; a longer one
            // is accepted and its tail ignored.
            if (reply->depth != screen_.root_depth || data == nullptr || length < needed) {
                return std::string(kScreenPickCaptureFailed);
            }
            // One copy fills the whole band, which relies on the rows of the holder lying back to
            // back with the same stride as the server's image.
            std::memcpy(holder->row(row), data, needed);
            // The reply holds the contents of the screen and is wiped before it is freed; unlike
            // `memset`, this call is not optimised away.
            explicit_bzero(data, length);
        }
        return std::nullopt;
    }

    // One pixmap of the largest geometry serves for the whole pick: `show_magnifier` fills only
    // the top left part it needs, so a change of scale needs no new pixmap.
    bool create_magnifier() {
        const MagnifierGeometry largest = largest_magnifier_geometry();
        magnifier_ = xcb_generate_id(c_);
        if (xcb_generic_error_t* error = xcb_request_check(
                c_, xcb_create_pixmap_checked(c_, screen_.root_depth, magnifier_, screen_.root,
                                              static_cast<std::uint16_t>(largest.width),
                                              static_cast<std::uint16_t>(largest.height)))) {
            std::free(error);
            magnifier_ = 0;
            return false;
        }
        return true;
    }

    // Makes the cursor, the window and its graphics context but leaves the window unmapped, so
    // nothing is visible until `show_window`.
    std::optional<std::string> create_window() {
        const xcb_font_t font = xcb_generate_id(c_);
        // The font and cursor requests are not checked one by one. If the cursor cannot be made,
        // the checked window creation below fails, because it names that cursor.
        xcb_open_font(c_, font, 6, "cursor");
        cursor_ = xcb_generate_id(c_);
        // In the cursor font the mask of a shape is the glyph after it, here 34 and 35. The
        // colours give a black cross with a white edge.
        xcb_create_glyph_cursor(c_, cursor_, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0,
                                0, 0xffff, 0xffff, 0xffff);
        // The cursor does not depend on the font once it exists, so the font can go at once.
        xcb_close_font(c_, font);

        window_ = xcb_generate_id(c_);
        // No background: nothing is cleared before the frozen picture is shown.
        const std::uint32_t values[] = {
            XCB_BACK_PIXMAP_NONE, 1,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
            cursor_};
        // The server pairs values with mask bits from the lowest bit up, so the array must keep
        // the order back pixmap, override redirect, event mask, cursor. Override redirect keeps
        // the window manager from moving or framing the window, so window coordinates equal root
        // coordinates.
        if (xcb_generic_error_t* error = xcb_request_check(
                c_, xcb_create_window_checked(c_, screen_.root_depth, window_, screen_.root, 0, 0,
                                              screen_.width_in_pixels, screen_.height_in_pixels, 0,
                                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_.root_visual,
                                              XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT |
                                                  XCB_CW_EVENT_MASK | XCB_CW_CURSOR,
                                              values))) {
            window_ = 0;
            return failed_with(kScreenPickWindowFailed, error);
        }
        const std::string_view name(kScreenPickerWindowClass);
        // WM_CLASS holds two NUL-terminated strings in a row, the instance and the class; both get
        // the same name here, and the terminators count in the property's length.
        std::string klass;
        klass.append(name).push_back('\0');
        klass.append(name).push_back('\0');
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, static_cast<std::uint32_t>(klass.size()), klass.data());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                            8, 0, "");
        // This context also serves for uploads into the magnifier pixmap. That is allowed because
        // the pixmap and the window share the same root and depth.
        window_gc_ = xcb_generate_id(c_);
        const std::uint32_t gc_values[] = {0};
        xcb_create_gc(c_, window_gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, gc_values);
        return std::nullopt;
    }

    std::optional<std::string> show_window() {
        // Raised before it is mapped, so it appears on top at once. The map request of an
        // override-redirect window is not passed to the window manager, so the window is viewable
        // afterwards, as the grabs require.
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
        if (xcb_generic_error_t* error =
                xcb_request_check(c_, xcb_map_window_checked(c_, window_))) {
            return failed_with(kScreenPickShowFailed, error);
        }
        return std::nullopt;
    }

    // Takes what is still missing of the keyboard and the pointer; true once both are held.
    bool try_grabs() {
        // Another client, such as an open menu, may hold either grab for a while. One already
        // obtained is kept, and the next call asks only for the other.
        if (!grabbed_keyboard_) {
            ReplyPtr<xcb_grab_keyboard_reply_t> reply(
                xcb_grab_keyboard_reply(c_,
                                        xcb_grab_keyboard(c_, 0, window_, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr),
                &std::free);
            // Any other status, AlreadyGrabbed for instance, leaves the flag false for the next
            // try. With owner events off, the grabbed input is reported relative to `window_`.
            grabbed_keyboard_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        }
        if (!grabbed_pointer_) {
            ReplyPtr<xcb_grab_pointer_reply_t> reply(
                xcb_grab_pointer_reply(
                    c_,
                    xcb_grab_pointer(c_, 0, window_,
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                         XCB_EVENT_MASK_POINTER_MOTION,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor_,
                                     XCB_CURRENT_TIME),
                    nullptr),
                &std::free);
            grabbed_pointer_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        }
        return grabbed_keyboard_ && grabbed_pointer_;
    }

    // Shows the frozen picture in the damaged rectangles, then the panel once over them.
    void paint(const ColorPickerState& state, const PickCapture& picture,
               std::vector<PickRect>& damage) {
        // Without damage nothing is sent, so idle turns of the loop cost no drawing.
        if (damage.empty()) {
            return;
        }
        const PickRect screen{0, 0, state.width, state.height};
        bool panel_damaged = false;
        std::optional<PickRect> panel;
        MagnifierGeometry geometry;
        if (state.pointer) {
            geometry = magnifier_geometry(state.scale);
            panel = layout_magnifier_panel(state.width, state.height, geometry,
                                           state.pointer->first, state.pointer->second);
        }
        for (const PickRect& rect : damage) {
            // Both edges are clamped, not the size: x = -10 with width 30 becomes 0 to 20. On a
            // 1920 wide screen x = 2000 with width 50 becomes 1920 to 1920, which is empty and
            // skipped.
            const int left = std::clamp(rect.x, 0, state.width);
            const int top = std::clamp(rect.y, 0, state.height);
            const int right = std::clamp(rect.x + rect.width, 0, state.width);
            const int bottom = std::clamp(rect.y + rect.height, 0, state.height);
            if (right <= left || bottom <= top || !rect.intersects(screen)) {
                continue;
            }
            xcb_copy_area(c_, capture_, window_, window_gc_, static_cast<std::int16_t>(left),
                          static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                          static_cast<std::int16_t>(top), static_cast<std::uint16_t>(right - left),
                          static_cast<std::uint16_t>(bottom - top));
            // A copied rectangle wipes out the part of the panel it covers, so touching the panel
            // anywhere causes it to be redrawn whole, after the last copy.
            panel_damaged = panel_damaged || (panel && panel->intersects(rect));
        }
        damage.clear();
        // The flag can be set only when `panel` has a value, hence when the pointer is known;
        // `show_magnifier` reads both without a check.
        if (panel_damaged) {
            show_magnifier(state, picture, geometry, *panel);
        }
        // Sends the drawing without waiting for the server; the caller uses `round_trip` where it
        // must know that the drawing is done.
        xcb_flush(c_);
    }

    xcb_window_t window() const { return window_; }

private:
    // Renders the panel in client memory, uploads it in bands to the magnifier pixmap and copies
    // that to the window, so a half-uploaded panel is never seen. Needs `state.pointer` to be set.
    void show_magnifier(const ColorPickerState& state, const PickCapture& picture,
                        const MagnifierGeometry& g, const PickRect& panel) {
        const std::vector<Rgb8> pixels =
            paint_magnifier(picture, g, state.pointer->first, state.pointer->second);
        const std::size_t row_bytes = static_cast<std::size_t>(g.width) * 4;
        // The 64 bytes leave room for the request's own header. With a limit of 16384 bytes and a
        // 200 pixel wide panel, 16320 / 800 gives 20 rows for a band.
        const int rows_per_band = std::max<int>(
            1, static_cast<int>(std::min(max_request_bytes() - 64, kMaxBandBytes) / row_bytes));
        std::vector<std::uint8_t> band;
        for (int row = 0; row < g.height; row += rows_per_band) {
            const int rows = std::min(rows_per_band, g.height - row);
            band.resize(row_bytes * static_cast<std::size_t>(rows));
            for (int j = 0; j < rows; ++j) {
                for (int i = 0; i < g.width; ++i) {
                    picture.store(band.data() + static_cast<std::size_t>(j) * row_bytes +
                                      static_cast<std::size_t>(i) * 4,
                                  pixels[static_cast<std::size_t>(row + j) * g.width + i]);
                }
            }
            // The target row equals the band's first row, so the bands stack up in the pixmap
            // without gaps.
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, magnifier_, window_gc_,
                          static_cast<std::uint16_t>(g.width), static_cast<std::uint16_t>(rows), 0,
                          static_cast<std::int16_t>(row), 0, screen_.root_depth,
                          static_cast<std::uint32_t>(band.size()), band.data());
        }
        if (!band.empty()) {
            explicit_bzero(band.data(), band.size());
        }
        // The panel reaches the window in one copy.
        xcb_copy_area(c_, magnifier_, window_, window_gc_, 0, 0, static_cast<std::int16_t>(panel.x),
                      static_cast<std::int16_t>(panel.y), static_cast<std::uint16_t>(panel.width),
                      static_cast<std::uint16_t>(panel.height));
    }

    std::size_t max_request_bytes() const {
        // The server states its limit in 4-byte units: 65535 means 262140 bytes. The floor of
        // 16384 is the least the protocol allows, and it keeps the subtraction in `show_magnifier`
        // from wrapping when a broken connection reports 0.
        return std::max<std::size_t>(std::size_t{xcb_get_maximum_request_length(c_)} * 4, 16384);
    }

    xcb_connection_t* c_;
    // Refers to the connection's setup data and holds no copy.
    const xcb_screen_t& screen_;
    // In this and the following ids 0 means "not made", a value the server never accepts as a new
    // resource id; the destructor depends on it.
    xcb_pixmap_t capture_ = 0;
    xcb_pixmap_t magnifier_ = 0;
    xcb_gcontext_t copy_gc_ = 0;
    xcb_gcontext_t window_gc_ = 0;
    xcb_window_t window_ = 0;
    xcb_cursor_t cursor_ = 0;
    // Set by `try_grabs`. The two are separate because one grab can succeed while the other is
    // still refused, and a pick that gives up then must release just the one it has.
    bool grabbed_keyboard_ = false;
    bool grabbed_pointer_ = false;
};

// The input an event is for the picker, with its window coordinates; none for other events.
struct PickerEvent {
    PickerInput input;
    int x = 0;
    int y = 0;
};

std::optional<PickerEvent> picker_event_of(const xcb_generic_event_t* raw, xcb_window_t window,
                                           const std::vector<xcb_keycode_t>& escape) {
    // The mask strips the bit that marks events made by SendEvent and leaves the event code.
    // Errors of unchecked requests arrive with code 0 and fall through to the default.
    switch (raw->response_type & 0x7f) {
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(raw);
            return PickerEvent{PickerInput::Motion, e->event_x, e->event_y};
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // Press and release events have the same layout, so one cast serves both.
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(raw);
            const bool press = (raw->response_type & 0x7f) == XCB_BUTTON_PRESS;
            if (e->detail == XCB_BUTTON_INDEX_1) {
                return PickerEvent{press ? PickerInput::LeftDown : PickerInput::LeftUp, e->event_x,
                                   e->event_y};
            }
            if (e->detail == XCB_BUTTON_INDEX_3) {
                return PickerEvent{press ? PickerInput::RightDown : PickerInput::RightUp,
                                   e->event_x, e->event_y};
            }
            // Other buttons are ignored, among them 4 and 5, which X uses for the wheel.
            return std::nullopt;
        }
        case XCB_KEY_PRESS: {
            const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(raw);
            if (std::find(escape.begin(), escape.end(), e->detail) != escape.end()) {
                // The coordinates stay 0 here and for the closing events below; they carry no
                // position.
                return PickerEvent{PickerInput::Escape};
            }
            return std::nullopt;
        }
        case XCB_FOCUS_OUT: {
            // The keyboard grab ended without the picker letting it go.
            const auto* e = reinterpret_cast<const xcb_focus_out_event_t*>(raw);
            // Starting a grab also produces focus events, of mode Grab; those must not be taken
            // for the end of it.
            if (e->event == window && e->mode == XCB_NOTIFY_MODE_UNGRAB) {
                return PickerEvent{PickerInput::Deactivated};
            }
            return std::nullopt;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(raw);
            if (e->window == window) {
                return PickerEvent{PickerInput::Deactivated};
            }
            return std::nullopt;
        }
        // Destroying a mapped window unmaps it first, so the event handled above normally precedes
        // this one.
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(raw);
            if (e->window == window) {
                return PickerEvent{PickerInput::Close};
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Asks the window manager to activate the owner again, when it is still a window.
void return_focus_to(xcb_connection_t* c, const xcb_screen_t& screen, WindowId owner) {
    const auto window = static_cast<xcb_window_t>(owner);
    // Used as a test of existence: for an id that is no longer a window the server answers with an
    // error, and the reply is null.
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr),
        &std::free);
    if (!attributes) {
        return;
    }
    const xcb_atom_t active = intern_atom(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) {
        return;
    }
    // Zeroed at the start, so the data words not set below go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = kActivationFromApplication;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root with the substructure masks, since that is where a window
    // manager listens for such requests; sending it to the owner's window would not reach the
    // manager.
    xcb_send_event(c, 0, screen.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // The connection closes soon after this call, so it waits until the server has handled the
    // message.
    round_trip(c);
}

}  // namespace

std::string x_error_text(int code) {
    static constexpr std::array<std::string_view, 18> kNames = {
        "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    // Index 0 is a filler that keeps names and codes aligned. Code 3 gives "BadWindow (3)"; 0 and
    // codes from 18 up, such as those of extensions, give the plain form "X error 128".
    if (code > 0 && code < static_cast<int>(kNames.size())) {
        return std::string(kNames[static_cast<std::size_t>(code)]) + " (" + std::to_string(code) +
               ")";
    }
    return "X error " + std::to_string(code);
}

X11ScreenColorPicker::X11ScreenColorPicker(std::string display, ScreenPickLimits limits)
    : display_(std::move(display)), limits_(limits) {}

// Blocks the calling thread until the pick ends. Failures come back as an error text; a pick that
// is no longer current before it starts gives an empty colour, not an error. An `owner` of 0 means
// there is no window to give the focus back to.
ScreenColorPickResult X11ScreenColorPicker::pick(WindowId owner, PickStillCurrent still_current) {
    // A caller that passes no callback has a pick that is always current.
    const auto current = [&] { return !still_current || still_current(); };
    int screen_number = 0;
    PickConnection connection(
        xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen_number));
    xcb_connection_t* c = connection.get();
    // The connection object is not null even on failure, so its error state has to be asked for
    // before the setup data is used.
    if (xcb_connection_has_error(c) != 0) {
        return std::unexpected(std::string(kScreenPickNoScreen));
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screen number comes from the display name: ":0.1" gives 1 and moves the iterator on
    // once. When the server has fewer screens, `rem` reaches 0 and the check below reports it.
    for (int i = 0; i < screen_number && roots.rem; ++i) {
        xcb_screen_next(&roots);
    }
    if (roots.rem == 0) {
        return std::unexpected(std::string(kScreenPickNoScreen));
    }
    const xcb_screen_t& screen = *roots.data;
    // The root window spans every monitor.
    if (!pick_extent_valid(screen.width_in_pixels, screen.height_in_pixels)) {
        return std::unexpected(std::string(kScreenPickBadBounds));
    }
    if (!current()) {
        return std::optional<Rgb8>();
    }
    const std::optional<PickPixelFormat> format = root_pixel_format(c, screen);
    if (!format) {
        return std::unexpected(std::string(kScreenPickNoBuffer));
    }

    // Declared outside the block because the result and the choice about the focus are read after
    // the server's resources are gone.
    ColorPickerState state;
    std::optional<std::string> failure;
    {
        PickResources resources(c, screen);
        std::unique_ptr<PickCapture> picture;
        if (std::optional<std::string> error = resources.capture(picture, *format)) {
            return std::unexpected(std::move(*error));
        }
        if (!resources.create_magnifier()) {
            return std::unexpected(std::string(kScreenPickNoMagnifier));
        }
        const std::vector<xcb_keycode_t> escape = escape_keycodes(c);

        state.width = picture->width();
        state.height = picture->height();
        state.dpi = desktop_dpi(c, screen.root);
        update_picker_dpi_scale(state, 0, 0);
        {
            // Asks for the position up front, so the magnifier can appear with the first picture
            // and need not wait for a motion. When the pointer is on another X screen no position
            // is recorded, and `paint` draws no panel until there is one.
            ReplyPtr<xcb_query_pointer_reply_t> pointer(
                xcb_query_pointer_reply(c, xcb_query_pointer(c, screen.root), nullptr), &std::free);
            if (pointer && pointer->same_screen != 0) {
                (void)track_picker_pointer(state, pointer->root_x, pointer->root_y);
            }
        }
        if (std::optional<std::string> error = resources.create_window()) {
            return std::unexpected(std::move(*error));
        }
        if (std::optional<std::string> error = resources.show_window()) {
            return std::unexpected(std::move(*error));
        }

        // Both limits, the one for the whole pick and the one for the grabs, count from the moment
        // the window was mapped.
        const auto start = PickClock::now();
        std::vector<PickRect> damage;
        while (true) {
            // The `continue` below leads back here until the queue is empty, so a run of motion
            // events costs one repaint and not one for each event.
            if (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
                const ReplyPtr<xcb_generic_event_t> event(raw, &std::free);
                if ((raw->response_type & 0x7f) == XCB_EXPOSE) {
                    const auto* e = reinterpret_cast<const xcb_expose_event_t*>(raw);
                    damage.push_back({e->x, e->y, e->width, e->height});
                } else if (const std::optional<PickerEvent> input =
                               picker_event_of(raw, resources.window(), escape)) {
                    const std::vector<PickRect> invalid =
                        handle_picker_input(state, *picture, input->input, input->x, input->y);
                    damage.insert(damage.end(), invalid.begin(), invalid.end());
                }
                continue;
            }
            // An empty queue and a lost connection both make the call above return null; this
            // tells them apart, since a dead connection would otherwise keep the loop going until
            // a limit passes.
            if (xcb_connection_has_error(c) != 0) {
                failure = std::string(kScreenPickNoScreen);
                break;
            }
            if (state.closing) {
                break;
            }
            resources.paint(state, *picture, damage);
            const auto elapsed = PickClock::now() - start;
            // Looked at on each turn with an empty queue; as no sleep exceeds `kIdleWait`, a
            // withdrawn pick is noticed within about 50 ms when nothing else happens.
            if (!current() || elapsed >= limits_.time_limit) {
                cancel_color_pick(state, false);
                break;
            }
            // The grabs are retried until both are held. With nothing to read the tries are about
            // 50 ms apart, so a patience of one second allows some 20.
            if (!state.activated) {
                if (resources.try_grabs()) {
                    (void)handle_picker_input(state, *picture, PickerInput::Activated);
                    // The full screen is marked so that the picture and the panel are both drawn
                    // afresh, and the round trip then makes sure the server has drawn them before
                    // `on_ready_` runs.
                    damage.push_back({0, 0, state.width, state.height});
                    resources.paint(state, *picture, damage);
                    round_trip(c);
                    if (on_ready_) {
                        on_ready_();
                    }
                    // Skips the sleep, because waiting for the replies may have moved events into
                    // xcb's queue, where `poll` would not notice them.
                    continue;
                }
                // If one of the two grabs was obtained, the end of the block releases it.
                if (elapsed >= limits_.focus_patience) {
                    failure = std::string(kScreenPickNoFocus);
                    cancel_color_pick(state, false);
                    break;
                }
            }
            wait_readable(c, kIdleWait);
        }
    }
    // Comes before the focus step, so a failed pick leaves the focus as it is.
    if (failure) {
        return std::unexpected(std::move(*failure));
    }
    // The block above has already released the keyboard and removed the window, so neither stands
    // in the way when the window manager activates the owner.
    if (owner != 0 && state.return_focus) {
        return_focus_to(c, screen, owner);
    }
    return state.result;
}

}  // namespace qm::platform::x11
