#include "platform/x11/x11_desktop_windows.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/x11/xcb_reply.h"

namespace qm::platform::x11 {
namespace {

constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kIconicState = 3;
// The input shape kind of the SHAPE extension.
constexpr std::uint8_t kShapeInput = 2;

bool holds(const std::vector<std::uint32_t>& items, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::ranges::find(items, atom) != items.end();
}

void send_to_root(X11Connection& connection, xcb_window_t window, xcb_atom_t type,
                  std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (std::size_t at = 0; at < data.size(); ++at) {
        message.data.data32[at] = data[at];
    }
    xcb_send_event(connection.raw(), 0, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection.raw());
}

}  // namespace

Expected<void, std::string> terminate_user_process(ProcessId process) {
    if (process == 0) {
        return std::unexpected(std::string("process not found"));
    }
    if (process == static_cast<ProcessId>(getpid())) {
        return std::unexpected(std::string("This program does not end itself."));
    }
    struct stat info {};
    const std::string folder = "/proc/" + std::to_string(process);
    if (stat(folder.c_str(), &info) != 0) {
        return std::unexpected(std::string("process not found"));
    }
    if (info.st_uid != getuid()) {
        return std::unexpected(std::string("The process belongs to another user."));
    }
    if (kill(static_cast<pid_t>(process), SIGTERM) != 0) {
        if (errno == ESRCH) {
            return std::unexpected(std::string("process not found"));
        }
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

X11DesktopWindows::X11DesktopWindows(std::shared_ptr<X11WindowSystem> windows)
    : windows_(std::move(windows)), connection_(windows_->connection()) {}

std::vector<WindowId> X11DesktopWindows::stacking_order() const {
    std::vector<WindowId> order;
    const xcb_window_t root = connection_->root();
    if (auto stacking =
            connection_->property(root, connection_->atom("_NET_CLIENT_LIST_STACKING"))) {
        const auto items = stacking->cardinals();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            order.push_back(*it);
        }
        return order;
    }
    if (auto clients = connection_->property(root, connection_->atom("_NET_CLIENT_LIST"))) {
        for (const std::uint32_t item : clients->cardinals()) {
            order.push_back(item);
        }
    }
    return order;
}

std::optional<TopLevelWindowState> X11DesktopWindows::window_state(WindowId window) const {
    if (!windows_->is_window(window)) {
        return std::nullopt;
    }
    const auto w = static_cast<xcb_window_t>(window);
    TopLevelWindowState state;
    state.title = windows_->window_title(window);
    state.class_name = windows_->window_class(window);
    if (auto owner = windows_->window_owner(window)) {
        state.process_id = owner->process_id;
    }
    state.rect = windows_->window_rect(window);
    state.visible = windows_->is_window_visible(window);
    state.minimized = windows_->is_window_minimized(window);
    // The three properties in one exchange: a listing reads them for every window.
    const xcb_atom_t asked[] = {connection_->atom("_NET_WM_STATE"),
                                connection_->atom("_NET_WM_WINDOW_TYPE"),
                                connection_->atom("_NET_WM_WINDOW_OPACITY")};
    const auto values = connection_->properties(w, asked);
    std::vector<std::uint32_t> states;
    if (values[0]) {
        states = values[0]->cardinals();
    }
    state.topmost = holds(states, connection_->atom("_NET_WM_STATE_ABOVE"));
    state.maximized = holds(states, connection_->atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
                      holds(states, connection_->atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    state.minimized = state.minimized || holds(states, connection_->atom("_NET_WM_STATE_HIDDEN"));
    if (values[1]) {
        const auto items = values[1]->cardinals();
        for (const char* name : {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",
                                 "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH"}) {
            state.tool_window = state.tool_window || holds(items, connection_->atom(name));
        }
        for (const char* name : {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP"}) {
            state.no_activate = state.no_activate || holds(items, connection_->atom(name));
        }
    }
    if (values[2]) {
        if (const auto items = values[2]->cardinals(); !items.empty()) {
            state.alpha = static_cast<std::uint8_t>(items.front() >> 24);
        }
    }
    {
        const std::scoped_lock guard(lock_);
        state.click_through = click_through_.contains(window);
    }
    return state;
}

void X11DesktopWindows::change_wm_state(xcb_window_t window, bool on, xcb_atom_t first,
                                        xcb_atom_t second) {
    send_to_root(*connection_, window, connection_->atom("_NET_WM_STATE"),
                 {on ? kStateAdd : kStateRemove, first, second, kSourcePager, 0});
}

bool X11DesktopWindows::set_window_toggle(WindowId window, WindowToggle toggle, bool on) {
    if (!windows_->is_window(window)) {
        return false;
    }
    const auto w = static_cast<xcb_window_t>(window);
    switch (toggle) {
        case WindowToggle::Topmost:
            change_wm_state(w, on, connection_->atom("_NET_WM_STATE_ABOVE"), XCB_ATOM_NONE);
            return true;
        case WindowToggle::Minimized:
            if (on) {
                send_to_root(*connection_, w, connection_->atom("WM_CHANGE_STATE"),
                             {kIconicState, 0, 0, 0, 0});
                return true;
            }
            return windows_->activate_window(window);
        case WindowToggle::Maximized:
            change_wm_state(w, on, connection_->atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                            connection_->atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
            if (!on && windows_->is_window_minimized(window)) {
                return windows_->activate_window(window);
            }
            return true;
        case WindowToggle::ClickThrough: {
            xcb_connection_t* c = connection_->raw();
            auto version = ReplyPtr<xcb_xfixes_query_version_reply_t>(
                xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr),
                &std::free);
            if (!version || version->major_version < 2) {
                return false;
            }
            if (on) {
                const xcb_xfixes_region_t region = xcb_generate_id(c);
                xcb_xfixes_create_region(c, region, 0, nullptr);
                xcb_xfixes_set_window_shape_region(c, w, kShapeInput, 0, 0, region);
                xcb_xfixes_destroy_region(c, region);
            } else {
                xcb_xfixes_set_window_shape_region(c, w, kShapeInput, 0, 0, XCB_NONE);
            }
            xcb_flush(c);
            const std::scoped_lock guard(lock_);
            if (on) {
                click_through_.insert(window);
            } else {
                click_through_.erase(window);
            }
            return true;
        }
    }
    return false;
}

bool X11DesktopWindows::move_window(WindowId window, std::int32_t left, std::int32_t top) {
    if (!windows_->is_window(window)) {
        return false;
    }
    xcb_connection_t* c = connection_->raw();
    const std::uint32_t values[] = {static_cast<std::uint32_t>(left),
                                    static_cast<std::uint32_t>(top), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, static_cast<xcb_window_t>(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_flush(c);
    return true;
}

bool X11DesktopWindows::close_window(WindowId window) {
    if (!windows_->is_window(window)) {
        return false;
    }
    send_to_root(*connection_, static_cast<xcb_window_t>(window),
                 connection_->atom("_NET_CLOSE_WINDOW"),
                 {connection_->server_time(), kSourcePager, 0, 0, 0});
    return true;
}

Expected<void, std::string> X11DesktopWindows::end_process(ProcessId process) {
    return terminate_user_process(process);
}

std::optional<WindowPixels> X11DesktopWindows::capture_window(WindowId window) const {
    if (!windows_->is_window(window) || windows_->is_window_minimized(window)) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_->raw();
    const auto w = static_cast<xcb_window_t>(window);
    auto geometry = ReplyPtr<xcb_get_geometry_reply_t>(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    if (!geometry || geometry->width == 0 || geometry->height == 0 ||
        (geometry->depth != 24 && geometry->depth != 32)) {
        return std::nullopt;
    }
    xcb_generic_error_t* error = nullptr;
    auto image = ReplyPtr<xcb_get_image_reply_t>(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, geometry->width,
                                          geometry->height, UINT32_MAX),
                            &error),
        &std::free);
    std::free(error);
    if (!image) {
        return std::nullopt;
    }
    const std::size_t expected = std::size_t{geometry->width} * geometry->height * 4;
    const int length = xcb_get_image_data_length(image.get());
    if (length < 0 || static_cast<std::size_t>(length) != expected) {
        return std::nullopt;
    }
    WindowPixels pixels;
    pixels.width = geometry->width;
    pixels.height = geometry->height;
    pixels.bgra.assign(reinterpret_cast<const char*>(xcb_get_image_data(image.get())), expected);
    return pixels;
}

}  // namespace qm::platform::x11
