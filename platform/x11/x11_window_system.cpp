#include "platform/x11/x11_window_system.h"
#include "platform/x11/xcb_reply.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qm::platform::x11 {

namespace {

// Pager requests are obeyed by window managers that ignore focus stealing from applications.
constexpr std::uint32_t kSourcePager = 2;
// The client state the window manager publishes in WM_STATE.
constexpr std::uint32_t kIconicState = 3;
// What the program says of a handle that names no window.
constexpr std::string_view kInvalidWindowText = "Invalid window handle.";
// The window types toolkits give their open menus (menu bars' drop-downs, context menus, torn
// off menus).
constexpr std::string_view kMenuTypes[] = {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                           "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                           "_NET_WM_WINDOW_TYPE_MENU"};

bool contains(const PixelRect& rect, std::int32_t x, std::int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The first item of a format-32 property; none when unset.
std::optional<std::uint32_t> cardinal(const X11Connection& connection, X11WindowCache& cache,
                                      xcb_window_t window, std::string_view name) {
    const auto value = cache.property(window, connection.atom(name));
    if (!value) {
        return std::nullopt;
    }
    const auto items = value->cardinals();
    if (items.empty()) {
        return std::nullopt;
    }
    return items.front();
}

// Text of a UTF8_STRING or STRING property; none when unset.
std::optional<std::string> text_property(const X11Connection& connection, X11WindowCache& cache,
                                         xcb_window_t window, std::string_view name) {
    const auto value = cache.property(window, connection.atom(name));
    if (!value || value->format != 8) {
        return std::nullopt;
    }
    return value->text();
}

bool has_wm_state(const X11Connection& connection, X11WindowCache& cache, xcb_window_t window) {
    return cache.property(window, connection.atom("WM_STATE")).has_value();
}

bool is_iconic(const X11Connection& connection, X11WindowCache& cache, xcb_window_t window) {
    const auto state = cache.property(window, connection.atom("WM_STATE"));
    if (!state) {
        return false;
    }
    const auto items = state->cardinals();
    return !items.empty() && items[0] == kIconicState;
}

// The root's viewable override-redirect children: where toolkits put open menus. The attribute
// requests go out together, so the cost is one round trip however many windows there are.
std::vector<xcb_window_t> viewable_unmanaged_top_windows(const X11Connection& connection) {
    xcb_connection_t* c = connection.raw();
    std::vector<xcb_window_t> found;
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr), &std::free);
    if (!tree) {
        return found;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> top(children,
                                        children + xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(top.size());
    for (const xcb_window_t child : top) {
        cookies.push_back(xcb_get_window_attributes(c, child));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        ReplyPtr<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(c, cookies[i], nullptr), &std::free);
        if (reply && reply->override_redirect != 0 && reply->map_state == XCB_MAP_STATE_VIEWABLE) {
            found.push_back(top[i]);
        }
    }
    return found;
}

bool is_menu_window(const X11Connection& connection, X11WindowCache& cache, xcb_window_t window) {
    const auto types = cache.property(window, connection.atom("_NET_WM_WINDOW_TYPE"));
    if (!types) {
        return false;
    }
    for (const std::uint32_t type : types->cardinals()) {
        for (const std::string_view name : kMenuTypes) {
            if (type == connection.atom(name)) {
                return true;
            }
        }
    }
    return false;
}

// The managed client window at or below `window` (depth first, topmost first); none when the
// window holds no client, as an override-redirect menu or a bare frame does.
xcb_window_t find_client(const X11Connection& connection, X11WindowCache& cache,
                         xcb_window_t window) {
    if (has_wm_state(connection, cache, window)) {
        return window;
    }
    auto tree = cache.tree(window);
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    for (auto it = tree->children.rbegin(); it != tree->children.rend(); ++it) {
        if (const xcb_window_t client = find_client(connection, cache, *it);
            client != XCB_WINDOW_NONE) {
            return client;
        }
    }
    return XCB_WINDOW_NONE;
}

// The topmost viewable child of `window` that holds the point, child by child: one attribute
// and one geometry question per sibling.
xcb_window_t child_at_by_walk(X11WindowCache& cache, xcb_window_t window, std::int32_t x,
                              std::int32_t y) {
    auto tree = cache.tree(window);
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    for (auto it = tree->children.rbegin(); it != tree->children.rend(); ++it) {
        auto attrs = cache.attributes(*it);
        if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
            attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        if (auto rect = cache.root_rect(*it); rect && contains(*rect, x, y)) {
            return *it;
        }
    }
    return XCB_WINDOW_NONE;
}

// The topmost viewable child of `window` that holds the point; none when no child does. The
// server finds the mapped child under the point in one question (a point polled many times a
// second would otherwise cost two or three questions per window on the desktop); only an
// input-only child there (not a window one sees) or one gone meanwhile sends the look through the
// siblings.
xcb_window_t child_at(X11WindowCache& cache, xcb_window_t window, std::int32_t x, std::int32_t y) {
    const std::optional<xcb_window_t> hit = cache.child_at(window, x, y);
    if (!hit || *hit == XCB_WINDOW_NONE) {
        return XCB_WINDOW_NONE;
    }
    const auto attrs = cache.attributes(*hit);
    if (!attrs || attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
        return child_at_by_walk(cache, window, x, y);
    }
    return *hit;
}

}  // namespace

X11WindowSystem::X11WindowSystem(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)),
      cache_(std::make_unique<X11WindowCache>(connection_)),
      foreground_changed_(std::make_shared<std::function<void(WindowId)>>()) {
    const xcb_atom_t active = connection_->atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t clients = connection_->atom("_NET_CLIENT_LIST");
    const xcb_atom_t title = connection_->atom("_NET_WM_NAME");
    const xcb_window_t root = connection_->root();
    // The subscription is dropped in the destructor, before the members the handler reads.
    subscription_ = connection_->subscribe(
        [this, active, clients, title, root](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                return;
            }
            const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (change.window != root) {
                if ((change.atom == title || change.atom == XCB_ATOM_WM_NAME) &&
                    change.window == active_.load()) {
                    notify_window_change();
                }
                return;
            }
            if (change.atom == clients) {
                notify_window_change();
                return;
            }
            if (change.atom != active) {
                return;
            }
            const auto changed = std::atomic_load(&foreground_changed_);
            const bool listened = has_window_change_listeners();
            if (!listened && !(changed && *changed)) {
                return;
            }
            const WindowId now_active = watch_active_window();
            if (changed && *changed) {
                (*changed)(now_active);
            }
            if (listened) {
                notify_window_change();
            }
        });
}

WindowId X11WindowSystem::watch_active_window() {
    const WindowId active = foreground_window();
    active_.store(active);
    // Its title changes come to this connection from now on. No other part of it selects events
    // on windows of other programs.
    if (active != 0) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_->raw(), static_cast<xcb_window_t>(active),
                                     XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_->raw());
    }
    return active;
}

X11WindowSystem::~X11WindowSystem() {
    subscription_.reset();
}

void X11WindowSystem::on_foreground_changed(std::function<void(WindowId)> changed) {
    std::atomic_store(&foreground_changed_,
                      std::make_shared<std::function<void(WindowId)>>(std::move(changed)));
}

WindowId X11WindowSystem::foreground_window() const {
    const auto active = cardinal(*connection_, *cache_, connection_->root(), "_NET_ACTIVE_WINDOW");
    if (!active || *active == XCB_WINDOW_NONE || !is_window(*active)) {
        return 0;
    }
    return *active;
}

WindowId X11WindowSystem::window_from_point(std::int32_t x, std::int32_t y) const {
    const xcb_window_t top = child_at(*cache_, connection_->root(), x, y);
    if (top == XCB_WINDOW_NONE) {
        return 0;
    }
    // A point on a frame's decoration belongs to the client inside, as a title bar belongs to
    // its window; a point inside the client goes to the deepest child there.
    xcb_window_t current = find_client(*connection_, *cache_, top);
    if (current == XCB_WINDOW_NONE) {
        current = top;
    } else if (auto rect = cache_->root_rect(current); !rect || !contains(*rect, x, y)) {
        return current;
    }
    while (true) {
        const xcb_window_t child = child_at(*cache_, current, x, y);
        if (child == XCB_WINDOW_NONE) {
            return current;
        }
        current = child;
    }
}

WindowId X11WindowSystem::root_ancestor(WindowId window) const {
    if (!is_window(window)) {
        return 0;
    }
    const auto w = static_cast<xcb_window_t>(window);
    if (w == connection_->root()) {
        return 0;
    }
    xcb_window_t current = w;
    while (true) {
        if (has_wm_state(*connection_, *cache_, current)) {
            return current;
        }
        auto tree = cache_->tree(current);
        if (!tree) {
            return 0;
        }
        if (tree->parent == connection_->root() || tree->parent == XCB_WINDOW_NONE) {
            // A child of the root: a frame holds its client; an unmanaged window is its own top.
            const xcb_window_t client = find_client(*connection_, *cache_, current);
            return client != XCB_WINDOW_NONE ? client : current;
        }
        current = tree->parent;
    }
}

WindowId X11WindowSystem::parent_window(WindowId window) const {
    const auto w = static_cast<xcb_window_t>(window);
    if (w == connection_->root() || has_wm_state(*connection_, *cache_, w)) {
        return 0;
    }
    auto tree = cache_->tree(w);
    if (!tree || tree->parent == connection_->root() || tree->parent == XCB_WINDOW_NONE) {
        return 0;
    }
    return tree->parent;
}

WindowId X11WindowSystem::owner_window(WindowId window) const {
    if (!is_window(window)) {
        return 0;
    }
    const auto w = static_cast<xcb_window_t>(window);
    const auto transient_for = cardinal(*connection_, *cache_, w, "WM_TRANSIENT_FOR");
    if (!transient_for || *transient_for == XCB_WINDOW_NONE ||
        *transient_for == connection_->root() || !is_window(*transient_for)) {
        return 0;
    }
    // Only a top-level window has an owner, and the owner is named by its top-level window, as
    // every answer of this window system names windows.
    if (root_ancestor(window) != window) {
        return 0;
    }
    return root_ancestor(*transient_for);
}

std::optional<ScreenPoint> X11WindowSystem::cursor_position() const {
    return cache_->pointer();
}

std::optional<CursorSample> X11WindowSystem::cursor_sample() const {
    return cache_->pointer_sample();
}

bool X11WindowSystem::on_pointer_moved(std::function<void()> moved) {
    return cache_->on_pointer_moved(std::move(moved));
}

std::uint64_t X11WindowSystem::add_pointer_move_listener(std::function<void()> moved) {
    return cache_->add_pointer_move_listener(std::move(moved));
}

void X11WindowSystem::remove_pointer_move_listener(std::uint64_t id) {
    cache_->remove_pointer_move_listener(id);
}

std::uint64_t X11WindowSystem::add_window_change_listener(std::function<void()> changed) {
    // Asked before the listener is in, so that the active window's title is watched from now on.
    (void)watch_active_window();
    const std::scoped_lock lock(change_listeners_lock_);
    const std::uint64_t id = next_change_listener_++;
    change_listeners_.emplace(id, std::move(changed));
    return id;
}

void X11WindowSystem::remove_window_change_listener(std::uint64_t id) {
    const std::scoped_lock lock(change_listeners_lock_);
    change_listeners_.erase(id);
}

bool X11WindowSystem::has_window_change_listeners() {
    const std::scoped_lock lock(change_listeners_lock_);
    return !change_listeners_.empty();
}

void X11WindowSystem::notify_window_change() {
    const std::scoped_lock lock(change_listeners_lock_);
    for (const auto& [id, changed] : change_listeners_) {
        changed();
    }
}

std::optional<PixelRect> X11WindowSystem::window_rect(WindowId window) const {
    const auto w = static_cast<xcb_window_t>(window);
    auto rect = cache_->root_rect(w);
    if (!rect) {
        return std::nullopt;
    }
    if (auto extents = cache_->property(w, connection_->atom("_NET_FRAME_EXTENTS"))) {
        const auto items = extents->cardinals();
        if (items.size() == 4) {
            rect->left -= static_cast<std::int32_t>(items[0]);
            rect->right += static_cast<std::int32_t>(items[1]);
            rect->top -= static_cast<std::int32_t>(items[2]);
            rect->bottom += static_cast<std::int32_t>(items[3]);
        }
    }
    return rect;
}

bool X11WindowSystem::is_window_visible(WindowId window) const {
    if (!is_window(window)) {
        return false;
    }
    auto current = static_cast<xcb_window_t>(window);
    auto attrs = cache_->attributes(current);
    if (!attrs) {
        return false;
    }
    // Viewable: the window and every ancestor are mapped.
    if (attrs->map_state == XCB_MAP_STATE_VIEWABLE) {
        return true;
    }
    // Otherwise it is shown only when it and its ancestors up to a minimized client are mapped:
    // minimizing unmaps the client and its frame, yet the client stays shown.
    while (true) {
        if (is_iconic(*connection_, *cache_, current)) {
            return true;
        }
        if (attrs->map_state == XCB_MAP_STATE_UNMAPPED ||
            has_wm_state(*connection_, *cache_, current)) {
            return false;
        }
        auto tree = cache_->tree(current);
        if (!tree || tree->parent == connection_->root() || tree->parent == XCB_WINDOW_NONE) {
            return false;
        }
        current = tree->parent;
        attrs = cache_->attributes(current);
        if (!attrs) {
            return false;
        }
    }
}

bool X11WindowSystem::is_window_minimized(WindowId window) const {
    const WindowId top = root_ancestor(window);
    return top != 0 && is_iconic(*connection_, *cache_, static_cast<xcb_window_t>(top));
}

bool X11WindowSystem::is_window(WindowId window) const {
    if (window == 0 || window > UINT32_MAX) {
        return false;
    }
    return cache_->attributes(static_cast<xcb_window_t>(window)).has_value();
}

std::optional<WindowOwner> X11WindowSystem::window_owner(WindowId window) const {
    if (!is_window(window)) {
        return std::nullopt;
    }
    const auto w = static_cast<xcb_window_t>(window);
    std::optional<ProcessId> pid = cache_->resource_pid(w);
    if (!pid) {
        pid = cardinal(*connection_, *cache_, w, "_NET_WM_PID");
    }
    if (!pid || *pid == 0) {
        return std::nullopt;
    }
    return WindowOwner{*pid, static_cast<ThreadId>(*pid)};
}

std::string X11WindowSystem::window_class(WindowId window) const {
    auto value =
        text_property(*connection_, *cache_, static_cast<xcb_window_t>(window), "WM_CLASS");
    if (!value) {
        return {};
    }
    // "instance\0class\0"
    const auto first_end = value->find('\0');
    if (first_end == std::string::npos) {
        return {};
    }
    const std::string rest = value->substr(first_end + 1);
    return rest.substr(0, rest.find('\0'));
}

std::string X11WindowSystem::window_title(WindowId window) const {
    const auto w = static_cast<xcb_window_t>(window);
    if (auto title = text_property(*connection_, *cache_, w, "_NET_WM_NAME")) {
        return *title;
    }
    return text_property(*connection_, *cache_, w, "WM_NAME").value_or(std::string());
}

bool X11WindowSystem::activate_window(WindowId window) {
    const WindowId top = root_ancestor(window);
    if (top == 0) {
        return false;
    }
    const auto w = static_cast<xcb_window_t>(top);
    xcb_connection_t* c = connection_->raw();
    const xcb_timestamp_t time = connection_->server_time();
    const xcb_atom_t active = connection_->atom("_NET_ACTIVE_WINDOW");
    bool supported = false;
    if (auto list =
            connection_->property(connection_->root(), connection_->atom("_NET_SUPPORTED"))) {
        for (const std::uint32_t atom : list->cardinals()) {
            supported = supported || atom == active;
        }
    }
    if (supported) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = active;
        message.data.data32[0] = kSourcePager;
        message.data.data32[1] = time;
        message.data.data32[2] = XCB_WINDOW_NONE;
        xcb_send_event(c, 0, connection_->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        // Mapping a minimized client is how ICCCM asks for it back.
        xcb_map_window(c, w);
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, time);
    }
    xcb_flush(c);
    return true;
}

bool X11WindowSystem::set_window_opacity(WindowId window, std::uint8_t alpha) {
    const WindowId top = root_ancestor(window);
    if (top == 0) {
        return false;
    }
    const auto w = static_cast<xcb_window_t>(top);
    xcb_connection_t* c = connection_->raw();
    const xcb_atom_t opacity = connection_->atom("_NET_WM_WINDOW_OPACITY");
    if (alpha == 255) {
        // No property is how compositors read "opaque"; it also hands the window back to them.
        xcb_delete_property(c, w, opacity);
    } else {
        // The property scales 0..255 onto the full 32-bit range, 0xFFFFFFFF being opaque.
        const std::uint32_t value = static_cast<std::uint32_t>(alpha) * 0x01010101U;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    }
    xcb_flush(c);
    return true;
}

bool X11WindowSystem::same_application(xcb_window_t a, xcb_window_t b) const {
    // Every resource of a client carries the client's bits outside the server's id mask.
    const std::uint32_t mask = xcb_get_setup(connection_->raw())->resource_id_mask;
    if ((a & ~mask) == (b & ~mask)) {
        return true;
    }
    const auto first = window_owner(a);
    const auto second = window_owner(b);
    return first && second && first->process_id == second->process_id;
}

bool X11WindowSystem::keyboard_grabbed_elsewhere() const {
    const std::scoped_lock lock(probe_lock_);
    if (probe_ && xcb_connection_has_error(probe_.get()) != 0) {
        probe_.reset();
    }
    if (!probe_) {
        probe_.reset(xcb_connect(connection_->display_name().c_str(), nullptr), &xcb_disconnect);
        if (xcb_connection_has_error(probe_.get()) != 0) {
            probe_.reset();
            return false;
        }
    }
    xcb_connection_t* c = probe_.get();
    // The keyboard is taken frozen (synchronous mode): a key pressed while the probe holds it is
    // queued by the server and, once the probe lets go, goes where it would have gone. Taken
    // asynchronously, it would be sent to the probe, which reads no events: lost to both the
    // window in front and us.
    ReplyPtr<xcb_grab_keyboard_reply_t> reply(
        xcb_grab_keyboard_reply(c,
                                xcb_grab_keyboard(c, 0, connection_->root(), XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
                                nullptr),
        &std::free);
    if (!reply) {
        return false;
    }
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        // Nobody held it: give it back at once, so the user's keys go where they went.
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED ||
           reply->status == XCB_GRAB_STATUS_FROZEN;
}

Expected<MenuState, std::string> X11WindowSystem::menu_state(WindowId window) const {
    if (!is_window(window)) {
        return std::unexpected(std::string(kInvalidWindowText));
    }
    const auto w = static_cast<xcb_window_t>(window);
    MenuState state;
    if (const WindowId foreground = foreground_window();
        foreground != 0 && same_application(static_cast<xcb_window_t>(foreground), w)) {
        state.active = foreground;
    }
    for (const xcb_window_t candidate : viewable_unmanaged_top_windows(*connection_)) {
        if (!is_menu_window(*connection_, *cache_, candidate) || !same_application(candidate, w)) {
            continue;
        }
        state.in_menu = true;
        // Toolkits name the window a menu opens from in WM_TRANSIENT_FOR.
        const auto parent = cardinal(*connection_, *cache_, candidate, "WM_TRANSIENT_FOR");
        state.menu_owner = parent && is_window(*parent) ? root_ancestor(*parent) : state.active;
        return state;
    }
    // X11 does not say which client holds a grab; an application in front is the one whose
    // open menu most likely took the keyboard.
    if (state.active != 0 && keyboard_grabbed_elsewhere()) {
        state.in_menu = true;
    }
    return state;
}

MenuCancel X11WindowSystem::cancel_menu_mode(WindowId, std::chrono::milliseconds) {
    return MenuCancel::Unsupported;
}

WindowAnswer X11WindowSystem::await_window_answer(WindowId window,
                                                  std::chrono::milliseconds limit) {
    const auto w = static_cast<xcb_window_t>(window);
    if (w == 0) {
        return WindowAnswer::NoAnswer;
    }
    const xcb_atom_t protocols = connection_->atom("WM_PROTOCOLS");
    const xcb_atom_t ping = connection_->atom("_NET_WM_PING");
    const auto listed = connection_->property(w, protocols);
    if (!listed) {
        return is_window(window) ? WindowAnswer::Unsupported : WindowAnswer::NoAnswer;
    }
    const std::vector<std::uint32_t> atoms = listed->cardinals();
    if (std::find(atoms.begin(), atoms.end(), ping) == atoms.end()) {
        return WindowAnswer::Unsupported;
    }
    xcb_timestamp_t stamp = connection_->server_time();
    {
        const std::scoped_lock lock(ping_lock_);
        if (stamp == XCB_CURRENT_TIME || stamp <= last_ping_) {
            stamp = last_ping_ + 1;
        }
        last_ping_ = stamp;
    }
    // The client sends the message back to the root, where the connection sees its children's
    // structure events (and so the messages sent there for them).
    struct Waiter {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false;
    };
    const auto waiter = std::make_shared<Waiter>();
    const auto subscription =
        connection_->subscribe([waiter, protocols, ping, stamp, w](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                return;
            }
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (message.type != protocols || message.format != 32 ||
                message.data.data32[0] != ping || message.data.data32[1] != stamp ||
                message.data.data32[2] != w) {
                return;
            }
            const std::scoped_lock lock(waiter->lock);
            waiter->done = true;
            waiter->answered.notify_all();
        });
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = stamp;
    message.data.data32[2] = w;
    xcb_send_event(connection_->raw(), 0, w, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_->raw());
    std::unique_lock lock(waiter->lock);
    const bool done = waiter->answered.wait_for(lock, limit, [&] { return waiter->done; });
    return done ? WindowAnswer::Answered : WindowAnswer::NoAnswer;
}

std::string process_executable_name(ProcessId process) {
    if (process == 0) {
        return {};
    }
    std::error_code error;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
    if (error) {
        return {};
    }
    return target.filename().string();
}

}  // namespace qm::platform::x11
