#include "platform/x11/x11_screen_color_pick.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {
namespace {

using PickClock = std::chrono::steady_clock;

// The lens: kLensPixels x kLensPixels screen pixels around the pointer, each kLensZoom px wide,
// inside a two-pixel frame, kLensOffset px down and right of the pointer (up or left where the
// screen ends).
constexpr int kLensPixels = 15;
constexpr int kLensZoom = 8;
constexpr int kLensFrame = 2;
constexpr int kLensSide = kLensPixels * kLensZoom + 2 * kLensFrame;
constexpr int kLensOffset = 24;
// How often the event loop asks whether the pick is still wanted.
constexpr std::chrono::milliseconds kPollInterval(40);
// How long another client's grab of the keyboard or the pointer is waited out.
constexpr std::chrono::milliseconds kGrabPatience(1000);
constexpr std::chrono::milliseconds kGrabRetry(50);
constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;
// The crosshair of the standard cursor font.
constexpr std::uint16_t kCrosshairGlyph = 34;

struct PickConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using PickConnection = std::unique_ptr<xcb_connection_t, PickConnectionCloser>;

int pick_mask_shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::uint8_t pick_mask_channel(std::uint32_t word, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = pick_mask_shift(mask);
    const std::uint32_t max = mask >> shift;
    const std::uint32_t value = (word & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

std::uint32_t pick_channel_word(std::uint8_t value, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = pick_mask_shift(mask);
    const std::uint32_t max = mask >> shift;
    return (((static_cast<std::uint32_t>(value) * max + 127) / 255) << shift) & mask;
}

// The picture of the root window: 32-bit pixels of a true-colour visual.
struct PickPicture {
    ReplyPtr<xcb_get_image_reply_t> reply{nullptr, &std::free};
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::uint8_t depth = 0;
    bool msb_first = false;
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;

    std::uint32_t word(int x, int y) const {
        const std::uint8_t* p =
            data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
        return msb_first ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                               (std::uint32_t{p[2]} << 8) | p[3]
                         : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                               (std::uint32_t{p[1]} << 8) | p[0];
    }
    void store(std::uint8_t* p, std::uint32_t value) const {
        if (msb_first) {
            p[0] = static_cast<std::uint8_t>(value >> 24);
            p[1] = static_cast<std::uint8_t>(value >> 16);
            p[2] = static_cast<std::uint8_t>(value >> 8);
            p[3] = static_cast<std::uint8_t>(value);
        } else {
            p[0] = static_cast<std::uint8_t>(value);
            p[1] = static_cast<std::uint8_t>(value >> 8);
            p[2] = static_cast<std::uint8_t>(value >> 16);
            p[3] = static_cast<std::uint8_t>(value >> 24);
        }
    }
    Rgb8 color(int x, int y) const {
        const std::uint32_t w = word(x, y);
        return {pick_mask_channel(w, red_mask), pick_mask_channel(w, green_mask),
                pick_mask_channel(w, blue_mask)};
    }
    std::uint32_t pixel_of(Rgb8 color) const {
        return pick_channel_word(color.r, red_mask) | pick_channel_word(color.g, green_mask) |
               pick_channel_word(color.b, blue_mask);
    }
};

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

// One picture of the whole root window; none when the server gives none this code can read.
std::optional<PickPicture> pick_capture_root(xcb_connection_t* c, const xcb_screen_t& screen) {
    PickPicture picture;
    picture.width = screen.width_in_pixels;
    picture.height = screen.height_in_pixels;
    if (picture.width <= 0 || picture.height <= 0) {
        return std::nullopt;
    }
    picture.reply.reset(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, 0,
                                          static_cast<std::uint16_t>(picture.width),
                                          static_cast<std::uint16_t>(picture.height), ~0u),
                            nullptr));
    if (!picture.reply) {
        return std::nullopt;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bits_per_pixel = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == picture.reply->depth) {
            bits_per_pixel = formats.data->bits_per_pixel;
        }
    }
    const xcb_visualtype_t* visual = pick_find_visual(
        screen, picture.reply->visual != 0 ? picture.reply->visual : screen.root_visual);
    if (bits_per_pixel != 32 || visual == nullptr ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
         visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
        return std::nullopt;
    }
    picture.depth = picture.reply->depth;
    picture.msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    picture.red_mask = visual->red_mask;
    picture.green_mask = visual->green_mask;
    picture.blue_mask = visual->blue_mask;
    picture.stride = static_cast<std::size_t>(picture.width) * 4;
    picture.data = xcb_get_image_data(picture.reply.get());
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(picture.reply.get()));
    if (picture.data == nullptr ||
        length < picture.stride * static_cast<std::size_t>(picture.height)) {
        return std::nullopt;
    }
    return picture;
}

std::optional<xcb_keycode_t> pick_escape_keycode(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    ReplyPtr<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, first, static_cast<std::uint8_t>(count)), nullptr),
        &std::free);
    if (!reply || reply->keysyms_per_keycode == 0) {
        return std::nullopt;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int i = 0; i < total; ++i) {
        if (syms[i] == kEscapeKeysym) {
            return static_cast<xcb_keycode_t>(first + i / reply->keysyms_per_keycode);
        }
    }
    return std::nullopt;
}

// The full-screen window of one pick and what it shows.
class PickWindow {
public:
    PickWindow(xcb_connection_t* c, const xcb_screen_t& screen, const PickPicture& picture)
        : c_(c), screen_(screen), picture_(picture) {}
    ~PickWindow() {
        if (grabbed_keyboard_) {
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        }
        if (grabbed_pointer_) {
            xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
        }
        if (gc_ != 0) {
            xcb_free_gc(c_, gc_);
        }
        if (window_ != 0) {
            xcb_destroy_window(c_, window_);
        }
        if (cursor_ != 0) {
            xcb_free_cursor(c_, cursor_);
        }
        xcb_flush(c_);
    }
    PickWindow(const PickWindow&) = delete;
    PickWindow& operator=(const PickWindow&) = delete;

    bool create(WindowId owner) {
        const xcb_font_t font = xcb_generate_id(c_);
        xcb_open_font(c_, font, 6, "cursor");
        cursor_ = xcb_generate_id(c_);
        xcb_create_glyph_cursor(c_, cursor_, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0,
                                0, 0xffff, 0xffff, 0xffff);
        xcb_close_font(c_, font);

        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen_.black_pixel, 1,
                                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                            XCB_EVENT_MASK_BUTTON_PRESS |
                                            XCB_EVENT_MASK_POINTER_MOTION,
                                        cursor_};
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_create_window_checked(c_, picture_.depth, window_, screen_.root, 0, 0,
                                          static_cast<std::uint16_t>(picture_.width),
                                          static_cast<std::uint16_t>(picture_.height), 0,
                                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_.root_visual,
                                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                                              XCB_CW_EVENT_MASK | XCB_CW_CURSOR,
                                          values));
        if (error != nullptr) {
            std::free(error);
            window_ = 0;
            return false;
        }
        if (owner != 0) {
            const auto owner_window = static_cast<xcb_window_t>(owner);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WINDOW, 32, 1, &owner_window);
        }
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, window_, 0, nullptr);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        return true;
    }

    // Takes what is still missing of the two grabs; true once both are held.
    bool try_grabs() {
        if (!grabbed_keyboard_) {
            ReplyPtr<xcb_grab_keyboard_reply_t> reply(
                xcb_grab_keyboard_reply(c_,
                                        xcb_grab_keyboard(c_, 1, window_, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr),
                &std::free);
            grabbed_keyboard_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        }
        if (!grabbed_pointer_) {
            ReplyPtr<xcb_grab_pointer_reply_t> reply(
                xcb_grab_pointer_reply(
                    c_,
                    xcb_grab_pointer(c_, 0, window_,
                                     XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor_,
                                     XCB_CURRENT_TIME),
                    nullptr),
                &std::free);
            grabbed_pointer_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        }
        return grabbed_keyboard_ && grabbed_pointer_;
    }

    // Shows the picture in the given rectangle (clipped to the screen), in bands that fit
    // the server's request size.
    void show_picture(int x, int y, int width, int height) {
        const int left = std::clamp(x, 0, picture_.width);
        const int top = std::clamp(y, 0, picture_.height);
        const int right = std::clamp(x + width, 0, picture_.width);
        const int bottom = std::clamp(y + height, 0, picture_.height);
        if (right <= left || bottom <= top) {
            return;
        }
        const std::size_t row_bytes = static_cast<std::size_t>(right - left) * 4;
        const int rows_per_band =
            std::max<int>(1, static_cast<int>((max_request_bytes() - 64) / row_bytes));
        std::vector<std::uint8_t> band;
        for (int row = top; row < bottom; row += rows_per_band) {
            const int rows = std::min(rows_per_band, bottom - row);
            band.resize(row_bytes * static_cast<std::size_t>(rows));
            for (int i = 0; i < rows; ++i) {
                std::memcpy(band.data() + row_bytes * static_cast<std::size_t>(i),
                            picture_.data + picture_.stride * static_cast<std::size_t>(row + i) +
                                static_cast<std::size_t>(left) * 4,
                            row_bytes);
            }
            put(band, left, row, right - left, rows);
        }
    }

    // Moves the lens next to the pointer at (x, y): the picture comes back where it was.
    void show_lens(int x, int y) {
        int left = x + kLensOffset;
        int top = y + kLensOffset;
        if (left + kLensSide > picture_.width) {
            left = x - kLensOffset - kLensSide;
        }
        if (top + kLensSide > picture_.height) {
            top = y - kLensOffset - kLensSide;
        }
        left = std::clamp(left, 0, std::max(picture_.width - kLensSide, 0));
        top = std::clamp(top, 0, std::max(picture_.height - kLensSide, 0));
        if (lens_) {
            const auto [old_left, old_top] = *lens_;
            show_picture(old_left, old_top, kLensSide, kLensSide);
        }
        lens_ = std::pair(left, top);
        pointer_ = std::pair(x, y);
        draw_lens();
    }

    void redraw(int x, int y, int width, int height) {
        show_picture(x, y, width, height);
        if (lens_ && x < lens_->first + kLensSide && lens_->first < x + width &&
            y < lens_->second + kLensSide && lens_->second < y + height) {
            draw_lens();
        }
    }

private:
    std::size_t max_request_bytes() const {
        return std::max<std::size_t>(std::size_t{xcb_get_maximum_request_length(c_)} * 4, 16384);
    }

    void put(const std::vector<std::uint8_t>& data, int x, int y, int width, int height) {
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0, picture_.depth,
                      static_cast<std::uint32_t>(data.size()), data.data());
    }

    void draw_lens() {
        const auto [left, top] = *lens_;
        const auto [px, py] = pointer_;
        const std::uint32_t black = picture_.pixel_of({0, 0, 0});
        const std::uint32_t white = picture_.pixel_of({255, 255, 255});
        const std::uint32_t grey = picture_.pixel_of({128, 128, 128});
        const int half = kLensPixels / 2;
        const std::optional<Rgb8> centre =
            px >= 0 && py >= 0 && px < picture_.width && py < picture_.height
                ? std::optional<Rgb8>(picture_.color(px, py))
                : std::nullopt;
        const bool light_centre =
            centre && (centre->r * 299 + centre->g * 587 + centre->b * 114) > 128000;
        const std::uint32_t marker = light_centre ? black : white;
        std::vector<std::uint8_t> lens(static_cast<std::size_t>(kLensSide) * kLensSide * 4);
        for (int j = 0; j < kLensSide; ++j) {
            for (int i = 0; i < kLensSide; ++i) {
                std::uint32_t value = 0;
                if (i == 0 || j == 0 || i == kLensSide - 1 || j == kLensSide - 1) {
                    value = black;
                } else if (i < kLensFrame || j < kLensFrame || i >= kLensSide - kLensFrame ||
                           j >= kLensSide - kLensFrame) {
                    value = white;
                } else {
                    const int cell_x = (i - kLensFrame) / kLensZoom;
                    const int cell_y = (j - kLensFrame) / kLensZoom;
                    const int sx = px - half + cell_x;
                    const int sy = py - half + cell_y;
                    value = sx >= 0 && sy >= 0 && sx < picture_.width && sy < picture_.height
                                ? picture_.word(sx, sy)
                                : grey;
                    const int in_x = (i - kLensFrame) % kLensZoom;
                    const int in_y = (j - kLensFrame) % kLensZoom;
                    if (cell_x == half && cell_y == half &&
                        (in_x == 0 || in_y == 0 || in_x == kLensZoom - 1 ||
                         in_y == kLensZoom - 1)) {
                        value = marker;
                    }
                }
                picture_.store(lens.data() + (static_cast<std::size_t>(j) * kLensSide + i) * 4,
                               value);
            }
        }
        put(lens, left, top, kLensSide, kLensSide);
    }

    xcb_connection_t* c_;
    const xcb_screen_t& screen_;
    const PickPicture& picture_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_cursor_t cursor_ = 0;
    bool grabbed_keyboard_ = false;
    bool grabbed_pointer_ = false;
    std::optional<std::pair<int, int>> lens_;
    std::pair<int, int> pointer_{0, 0};
};

// Waits up to `timeout` for the connection to have something to read; false on a broken
// connection.
bool pick_wait_readable(xcb_connection_t* c, std::chrono::milliseconds timeout) {
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    return ready >= 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

}  // namespace

X11ScreenColorPicker::X11ScreenColorPicker(std::string display) : display_(std::move(display)) {}

ScreenColorPickResult X11ScreenColorPicker::pick(WindowId owner, PickStillCurrent still_current) {
    const auto current = [&] { return !still_current || still_current(); };
    const auto nothing = [] { return ScreenColorPickResult(std::optional<Rgb8>()); };
    if (!current()) {
        return nothing();
    }
    int screen_number = 0;
    PickConnection connection(
        xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen_number));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c) != 0) {
        return std::unexpected(std::string(kScreenPickNoDisplay));
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && roots.rem; ++i) {
        xcb_screen_next(&roots);
    }
    if (roots.rem == 0) {
        return std::unexpected(std::string(kScreenPickNoDisplay));
    }
    const xcb_screen_t& screen = *roots.data;
    const std::optional<PickPicture> picture = pick_capture_root(c, screen);
    if (!picture || picture->depth != screen.root_depth) {
        return std::unexpected(std::string(kScreenPickNoImage));
    }
    const std::optional<xcb_keycode_t> escape = pick_escape_keycode(c);

    PickWindow window(c, screen, *picture);
    if (!window.create(owner)) {
        return std::unexpected(std::string(kScreenPickNoWindow));
    }
    // The window manager or a menu may hold a grab for a moment; a grab also fails until the
    // server has mapped the window.
    const auto grab_deadline = PickClock::now() + kGrabPatience;
    while (!window.try_grabs()) {
        if (!current()) {
            return nothing();
        }
        if (PickClock::now() >= grab_deadline) {
            return std::unexpected(std::string(kScreenPickGrabRefused));
        }
        pick_wait_readable(c, kGrabRetry);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            std::free(event);
        }
    }
    window.show_picture(0, 0, picture->width, picture->height);
    {
        ReplyPtr<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(c, xcb_query_pointer(c, screen.root), nullptr), &std::free);
        if (pointer) {
            window.show_lens(pointer->root_x, pointer->root_y);
        }
    }
    xcb_flush(c);
    if (on_ready_) {
        on_ready_();
    }

    while (true) {
        xcb_generic_event_t* raw = xcb_poll_for_event(c);
        if (raw == nullptr) {
            if (xcb_connection_has_error(c) != 0) {
                return std::unexpected(std::string(kScreenPickNoDisplay));
            }
            if (!current()) {
                return nothing();
            }
            if (!pick_wait_readable(c, kPollInterval)) {
                return std::unexpected(std::string(kScreenPickNoDisplay));
            }
            continue;
        }
        ReplyPtr<xcb_generic_event_t> event(raw, &std::free);
        switch (event->response_type & 0x7f) {
            case XCB_EXPOSE: {
                const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(raw);
                window.redraw(expose->x, expose->y, expose->width, expose->height);
                break;
            }
            case XCB_MOTION_NOTIFY: {
                const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(raw);
                window.show_lens(motion->root_x, motion->root_y);
                break;
            }
            case XCB_BUTTON_PRESS: {
                const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(raw);
                if (press->detail == XCB_BUTTON_INDEX_1) {
                    const int x = std::clamp<int>(press->root_x, 0, picture->width - 1);
                    const int y = std::clamp<int>(press->root_y, 0, picture->height - 1);
                    if (!current()) {
                        return nothing();
                    }
                    return ScreenColorPickResult(std::optional<Rgb8>(picture->color(x, y)));
                }
                break;
            }
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(raw);
                if (escape && key->detail == *escape) {
                    return nothing();
                }
                break;
            }
            default:
                break;
        }
        xcb_flush(c);
    }
}

}  // namespace qm::platform::x11
