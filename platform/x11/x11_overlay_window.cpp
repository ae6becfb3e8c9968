#include "platform/x11/x11_overlay_window.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/x11/x11_connection.h"
#include "platform/x11/xcb_atoms.h"
#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {
namespace {

// Windows are at most this many pixels wide and high, and lie within the 16-bit coordinates.
constexpr std::int32_t kOverlayMaxExtent = 32767;

// WM_HINTS: the flag that says the input field is set, and the number of fields.
constexpr std::uint32_t kOverlayInputHint = 1;
constexpr std::size_t kOverlayWmHintsFields = 9;

// WM_NORMAL_HINTS: position and size given by the user (USPosition, USSize) and by the program
// (PPosition, PSize); 18 fields in all.
constexpr std::uint32_t kOverlayPositionAndSizeHints = 1 | 2 | 4 | 8;
constexpr std::size_t kOverlayNormalHintsFields = 18;

// _MOTIF_WM_HINTS: the decorations field is given, and it is empty.
constexpr std::array<std::uint32_t, 5> kOverlayNoDecorations = {2, 0, 0, 0, 0};

// _NET_WM_STATE client message: add the states.
constexpr std::uint32_t kOverlayStateAdd = 1;

std::string overlay_x_error_text(const xcb_generic_error_t& error, std::string_view what) {
    return "X error " + std::to_string(error.error_code) + " while " + std::string(what) + ".";
}

// Sends nothing more; waits for the server's answer to the checked request.
Expected<void, std::string> checked_overlay_request(xcb_connection_t* c, xcb_void_cookie_t cookie,
                                                    std::string_view what) {
    ReplyPtr<xcb_generic_error_t> error(xcb_request_check(c, cookie), &std::free);
    if (error) {
        return std::unexpected(overlay_x_error_text(*error, what));
    }
    return {};
}

bool fits_overlay_coordinate(std::int32_t value) {
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

X11OverlayWindow::X11OverlayWindow(xcb_connection_t* connection, xcb_window_t overlay,
                                   std::function<void()> redraw)
    : c_(connection), window_(overlay), redraw_(std::move(redraw)) {}

xcb_atom_t X11OverlayWindow::atom(std::string_view name) const {
    return atoms_.get(c_, name);
}

bool X11OverlayWindow::owner_is_own_window(WindowId owner) const {
    if (owner == 0 || owner > std::numeric_limits<xcb_window_t>::max()) {
        return false;
    }
    // Every id this connection creates is its resource base with bits of its mask set.
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const auto id = static_cast<xcb_window_t>(owner);
    if ((id & ~setup->resource_id_mask) != setup->resource_id_base) {
        return false;
    }
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, id), nullptr),
        &std::free);
    return attributes != nullptr;
}

std::optional<std::uint8_t> X11OverlayWindow::map_state() const {
    ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr),
        &std::free);
    if (!attributes) {
        return std::nullopt;
    }
    return attributes->map_state;
}

bool X11OverlayWindow::is_visible() const {
    return map_state() == XCB_MAP_STATE_VIEWABLE;
}

std::optional<PixelRect> X11OverlayWindow::window_rect() const {
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr), &std::free);
    if (!geometry) {
        return std::nullopt;
    }
    ReplyPtr<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, window_, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!origin) {
        return std::nullopt;
    }
    return PixelRect{origin->dst_x, origin->dst_y, origin->dst_x + geometry->width,
                     origin->dst_y + geometry->height};
}

Expected<void, std::string> X11OverlayWindow::write_property(std::string_view name, xcb_atom_t type,
                                                             std::uint8_t format,
                                                             std::uint32_t items, const void* data,
                                                             std::string_view what) {
    return checked_overlay_request(
        c_,
        xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, window_, atom(name), type, format,
                                    items, data),
        what);
}

Expected<void, std::string> X11OverlayWindow::add_wm_states(const std::vector<xcb_atom_t>& states) {
    const xcb_atom_t state_atom = atom("_NET_WM_STATE");
    std::vector<std::uint32_t> current;
    if (auto value = read_property(c_, window_, state_atom)) {
        current = value->cardinals();
    }
    bool changed = false;
    for (const xcb_atom_t state : states) {
        if (std::find(current.begin(), current.end(), state) == current.end()) {
            current.push_back(state);
            changed = true;
        }
    }
    if (changed) {
        QM_TRY(write_property("_NET_WM_STATE", XCB_ATOM_ATOM, 32,
                              static_cast<std::uint32_t>(current.size()), current.data(),
                              "setting the overlay window's states"));
    }
    if (map_state().value_or(XCB_MAP_STATE_UNMAPPED) != XCB_MAP_STATE_UNMAPPED) {
        // A mapped window's states belong to the window manager: it may have dropped one we
        // wrote, so each is asked for again (at most two per message).
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        for (std::size_t i = 0; i < states.size(); i += 2) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window_;
            message.type = state_atom;
            message.data.data32[0] = kOverlayStateAdd;
            message.data.data32[1] = states[i];
            message.data.data32[2] = i + 1 < states.size() ? states[i + 1] : 0;
            message.data.data32[3] = 1;  // from an application
            xcb_send_event(
                c_, 0, root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
        }
        xcb_flush(c_);
    }
    return {};
}

Expected<void, std::string> X11OverlayWindow::apply_tool_window_style() {
    const xcb_atom_t utility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
    QM_TRY(write_property("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, 1, &utility,
                          "setting the overlay window's type"));
    return add_wm_states({atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")});
}

Expected<void, std::string> X11OverlayWindow::set_noactivate(bool on) {
    std::array<std::uint32_t, kOverlayWmHintsFields> hints{};
    if (auto value = read_property(c_, window_, XCB_ATOM_WM_HINTS)) {
        const std::vector<std::uint32_t> fields = value->cardinals();
        std::copy_n(fields.begin(), std::min(fields.size(), hints.size()), hints.begin());
    }
    hints[0] |= kOverlayInputHint;
    hints[1] = on ? 0 : 1;
    return write_property("WM_HINTS", XCB_ATOM_WM_HINTS, 32,
                          static_cast<std::uint32_t>(hints.size()), hints.data(),
                          "setting the overlay window's input hint");
}

Expected<void, std::string> X11OverlayWindow::strip_overlay_frame() {
    const xcb_atom_t motif = atom("_MOTIF_WM_HINTS");
    return write_property("_MOTIF_WM_HINTS", motif, 32,
                          static_cast<std::uint32_t>(kOverlayNoDecorations.size()),
                          kOverlayNoDecorations.data(), "removing the overlay window's frame");
}

Expected<void, std::string> X11OverlayWindow::set_owner(WindowId owner) {
    const auto id = static_cast<xcb_window_t>(owner);
    return write_property("WM_TRANSIENT_FOR", XCB_ATOM_WINDOW, 32, 1, &id,
                          "setting the overlay window's owner");
}

Expected<void, std::string> X11OverlayWindow::move_topmost(std::int32_t x, std::int32_t y,
                                                           std::int32_t width, std::int32_t height,
                                                           std::uint32_t flags) {
    const bool moves = (flags & kMoveNoMove) == 0;
    const bool sizes = (flags & kMoveNoSize) == 0;
    if ((moves && (!fits_overlay_coordinate(x) || !fits_overlay_coordinate(y))) ||
        (sizes &&
         (width < 1 || height < 1 || width > kOverlayMaxExtent || height > kOverlayMaxExtent))) {
        return std::unexpected(
            std::string("The overlay rectangle does not fit the X server's coordinates."));
    }
    const std::optional<std::uint8_t> state = map_state();
    if (!state) {
        return std::unexpected(std::string("The overlay window is gone."));
    }
    if (*state == XCB_MAP_STATE_UNMAPPED && (moves || sizes)) {
        // The window manager places a window it maps where its hints say.
        const std::optional<PixelRect> now = window_rect();
        std::array<std::uint32_t, kOverlayNormalHintsFields> hints{};
        if (auto value = read_property(c_, window_, XCB_ATOM_WM_NORMAL_HINTS)) {
            const std::vector<std::uint32_t> fields = value->cardinals();
            std::copy_n(fields.begin(), std::min(fields.size(), hints.size()), hints.begin());
        }
        hints[0] |= kOverlayPositionAndSizeHints;
        hints[1] = static_cast<std::uint32_t>(moves ? x : now.value_or(PixelRect{}).left);
        hints[2] = static_cast<std::uint32_t>(moves ? y : now.value_or(PixelRect{}).top);
        hints[3] = static_cast<std::uint32_t>(sizes ? width : now ? now->right - now->left : 1);
        hints[4] = static_cast<std::uint32_t>(sizes ? height : now ? now->bottom - now->top : 1);
        QM_TRY(write_property("WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, 32,
                              static_cast<std::uint32_t>(hints.size()), hints.data(),
                              "setting the overlay window's placement hints"));
    }
    QM_TRY(add_wm_states({atom("_NET_WM_STATE_ABOVE")}));

    std::uint16_t mask = XCB_CONFIG_WINDOW_STACK_MODE;
    std::array<std::uint32_t, 5> values{};
    std::size_t count = 0;
    if (moves) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values[count++] = static_cast<std::uint32_t>(x);
        values[count++] = static_cast<std::uint32_t>(y);
    }
    if (sizes) {
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values[count++] = static_cast<std::uint32_t>(width);
        values[count++] = static_cast<std::uint32_t>(height);
    }
    values[count++] = XCB_STACK_MODE_ABOVE;
    QM_TRY(checked_overlay_request(c_,
                                   xcb_configure_window_checked(c_, window_, mask, values.data()),
                                   "placing the overlay window"));

    if ((flags & kMoveShowWindow) != 0 && *state == XCB_MAP_STATE_UNMAPPED) {
        // User time 0: the window manager gives a window so mapped no focus.
        const std::uint32_t never = 0;
        QM_TRY(write_property("_NET_WM_USER_TIME", XCB_ATOM_CARDINAL, 32, 1, &never,
                              "marking the overlay window as shown without focus"));
        QM_TRY(checked_overlay_request(c_, xcb_map_window_checked(c_, window_),
                                       "showing the overlay window"));
    }
    return {};
}

void X11OverlayWindow::redraw_now() {
    if (redraw_) {
        redraw_();
    }
    xcb_flush(c_);
}

}  // namespace qm::platform::x11
