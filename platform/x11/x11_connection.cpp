/*
 * Opens an xcb connection and shares it between callers, who send requests and read replies on
 * their own threads, and one event thread, which hands events to the subscribers. The State object
 * holds what both sides use, with separate locks for the atom cache, the handler list, the running
 * of handlers and the server time. server_time() and the destructor both work by making the server
 * send an event about our hidden window, which the event thread recognises. Subscription tokens
 * point into the State, so they must be dropped before the connection.
 */
#include "platform/x11/x11_connection.h"
#include "platform/x11/xcb_reply.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace qm::platform::x11 {

namespace {

constexpr std::string_view kStopAtom = "_QUILLMARSH_EVENT_THREAD_STOP";
constexpr std::string_view kTimeAtom = "_QUILLMARSH_SERVER_TIME";

// Returns the middle of a sentence; connect_to_display puts the display name before it and the
// full stop after.
std::string connection_error_text(int code) {
    switch (code) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name cannot be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        case XCB_CONN_ERROR:
            return "no X server answers there";
        default:
            return "the connection failed (xcb error " + std::to_string(code) + ")";
    }
}

}  // namespace

// Lives on the heap at a fixed address, because the event thread and the token deleters hold plain
// pointers to it. The fields before atoms_lock are set before the thread starts and only read
// afterwards, so they need no lock.
struct X11Connection::State {
    xcb_connection_t* connection = nullptr;
    std::string display_name;
    xcb_screen_t* screen = nullptr;
    xcb_window_t own_window = XCB_WINDOW_NONE;
    xcb_atom_t stop_atom = XCB_ATOM_NONE;
    xcb_atom_t time_atom = XCB_ATOM_NONE;

    mutable std::mutex atoms_lock;
    // std::less<> lets atom() look up a string_view without building a string first.
    mutable std::map<std::string, xcb_atom_t, std::less<>> atoms;

    // Subscribers by token; the event thread copies the list before it calls them, so a
    // handler may subscribe or drop its token without a deadlock.
    std::mutex handlers_lock;
    // The handlers are shared so that the copy made for a round keeps a handler alive while it
    // runs, even if its token is dropped meanwhile. Tokens only grow, so the map calls handlers in
    // the order they subscribed.
    std::map<std::uint64_t, std::shared_ptr<EventHandler>> handlers;
    std::uint64_t next_handler = 1;
    // Held by the event thread while it calls the handlers: dropping a token waits on it, so a
    // handler never runs after its token is gone (its owner may be half destroyed by then).
    // Recursive, so that a handler may drop a token on the event thread.
    std::recursive_mutex dispatch_lock;

    // The last server time seen on our own window, with its count, for server_time().
    mutable std::mutex time_lock;
    mutable std::condition_variable time_seen;
    // Counted because the time alone cannot show a new event: two changes within the same
    // millisecond carry equal timestamps.
    std::uint64_t time_count = 0;
    xcb_timestamp_t last_time = XCB_CURRENT_TIME;

    std::thread events;

    void run_events();
};

void X11Connection::State::run_events() {
    // Linux limits a thread name to 15 characters; a longer one is refused and the name is not
    // set.
    pthread_setname_np(pthread_self(), "stowlark-x11");
    while (true) {
        ReplyPtr<xcb_generic_event_t> event(xcb_wait_for_event(connection), &std::free);
        if (!event) {
            return;  // the connection broke
        }
        // The top bit marks events made by SendEvent. The stop message comes that way, as 33 + 128
        // = 161, and would not match XCB_CLIENT_MESSAGE with the bit left in.
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (message->window == own_window && message->type == stop_atom) {
                return;
            }
        }
        // The event is not used up here: after the time is noted, the handlers receive it too.
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (change->window == own_window && change->atom == time_atom) {
                {
                    // The count changes under the lock so that a waiter in server_time() cannot
                    // miss it between its test and its sleep.
                    const std::scoped_lock lock(time_lock);
                    last_time = change->time;
                    ++time_count;
                }
                time_seen.notify_all();
            }
        }
        // Taken before the list is copied. Otherwise a token could be dropped between the copy and
        // the calls, find nothing to wait for, and its handler would still run. Errors of
        // unchecked requests also arrive here, with type 0, so handlers must look at the type
        // before they cast.
        const std::scoped_lock handing_out(dispatch_lock);
        std::vector<std::shared_ptr<EventHandler>> current;
        {
            const std::scoped_lock lock(handlers_lock);
            for (const auto& [token, handler] : handlers) {
                current.push_back(handler);
            }
        }
        for (const auto& handler : current) {
            (*handler)(*event);
        }
    }
}

std::vector<std::uint32_t> PropertyValue::cardinals() const {
    std::vector<std::uint32_t> items;
    // Items of 8 or 16 bits give an empty list, the same as an empty property. Left-over bytes are
    // dropped: 10 bytes hold two items.
    if (format != 32) {
        return items;
    }
    items.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::uint32_t item = 0;
        std::memcpy(&item, bytes.data() + i * 4, 4);
        items[i] = item;
    }
    return items;
}

// The bytes are taken as they are, without decoding. Zero bytes stay in, as in WM_CLASS, which
// holds two zero-terminated strings.
std::string PropertyValue::text() const {
    return std::string(bytes.begin(), bytes.end());
}

// On success the caller owns the connection and must disconnect it; on failure it is already
// closed.
Expected<DisplayLink, std::string> connect_to_display(std::string_view display_name) {
    const std::string name(display_name);
    const char* variable = std::getenv("DISPLAY");
    // Tested before connecting to give a clear message, and also so that `variable` is not null
    // further down, where an empty name makes it the text shown.
    if (name.empty() && (variable == nullptr || *variable == '\0')) {
        return std::unexpected(std::string("Cannot open the X display: DISPLAY is not set."));
    }
    int screen_number = 0;
    xcb_connection_t* connection =
        xcb_connect(name.empty() ? nullptr : name.c_str(), &screen_number);
    const std::string shown = name.empty() ? std::string(variable) : name;
    if (const int error = xcb_connection_has_error(connection); error != 0) {
        // xcb_connect returns an object even when it fails, and that too has to be released.
        xcb_disconnect(connection);
        return std::unexpected("Cannot open the X display \"" + shown +
                               "\": " + connection_error_text(error) + ".");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The roots can only be walked one by one: for display ":0.1" the number is 1 and the loop
    // takes one step.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    return DisplayLink{connection, screens.data, screen_number, shown};
}

namespace {

// Asked for the largest length at once: the server sends what there is.
xcb_get_property_cookie_t request_property(xcb_connection_t* connection, xcb_window_t window,
                                           xcb_atom_t property) {
    // The length counts units of four bytes, so the limit is divided by 4 to keep the byte count
    // within 32 bits. The call does not wait for the answer, and the property is not deleted.
    return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                            UINT32_MAX / 4);
}

std::optional<PropertyValue> property_of_reply(xcb_connection_t* connection,
                                               xcb_get_property_cookie_t cookie) {
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr),
                                             &std::free);
    // No reply means the request failed, for example because the window is gone; type NONE means
    // the window has no such property. A property that exists but is empty still gives a value,
    // with no bytes.
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    PropertyValue value;
    value.type = reply->type;
    value.format = reply->format;
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    // The length is already in bytes, whatever the format. The data lies inside the reply, which
    // is freed on return, so it is copied.
    value.bytes.assign(data, data + xcb_get_property_value_length(reply.get()));
    return value;
}

}  // namespace

std::optional<PropertyValue> read_property(xcb_connection_t* connection, xcb_window_t window,
                                           xcb_atom_t property) {
    return property_of_reply(connection, request_property(connection, window, property));
}

Expected<std::shared_ptr<X11Connection>, std::string> X11Connection::open(
    std::string_view display_name) {
    auto link = connect_to_display(display_name);
    if (!link) {
        return std::unexpected(std::move(link.error()));
    }
    xcb_connection_t* connection = link->connection;
    auto state = std::make_unique<State>();
    state->connection = connection;
    state->display_name = std::move(link->display_name);
    state->screen = link->screen;

    // Our hidden window: an input-only child of the root that never maps. Property changes on it
    // give server timestamps; a message to it stops the event thread.
    state->own_window = xcb_generate_id(connection);
    const std::uint32_t mask_values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    // An input-only window must have a border of 0 and takes its depth from the parent; other
    // values are refused by the server.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, state->own_window, state->screen->root, -1,
                      -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, mask_values);
    // The root reports its property and structure changes (active window, work areas, resources,
    // the window list) and those of its children (the top-level windows and frames: mapped,
    // moved, restacked, gone) to whichever backend subscribed.
    const std::uint32_t root_mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE |
                                       XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    // The mask replaces the one this connection had on the root, so a later change of it must keep
    // these bits or the subscribers lose their events. Other programs' masks are not touched.
    xcb_change_window_attributes(connection, state->screen->root, XCB_CW_EVENT_MASK, root_mask);
    xcb_flush(connection);

    std::shared_ptr<X11Connection> result(new X11Connection(std::move(state)));
    // Both atoms must be known before the thread starts, because run_events compares against them
    // without a lock.
    result->state_->stop_atom = result->atom(kStopAtom);
    result->state_->time_atom = result->atom(kTimeAtom);
    State* raw_state = result->state_.get();
    // The thread gets a plain pointer to the State. A shared_ptr to the connection would keep it
    // alive for as long as the thread runs, and the destructor that ends the thread would not be
    // reached.
    raw_state->events = std::thread([raw_state] { raw_state->run_events(); });
    return result;
}

X11Connection::X11Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Connection::~X11Connection() {
    if (state_->events.joinable()) {
        // The thread sleeps in xcb_wait_for_event and has to be woken by an event, so we send one
        // to our own window. The last reference must not be dropped inside a handler, as the event
        // thread cannot join itself.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = state_->own_window;
        message.type = state_->stop_atom;
        // With an empty event mask the server delivers the message to the client that created the
        // window, which is us.
        xcb_send_event(state_->connection, 0, state_->own_window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        // Without the flush the message could stay in xcb's buffer and the join would wait
        // forever.
        xcb_flush(state_->connection);
        // The thread must have ended before the connection it reads from is closed. If the
        // connection had already broken, xcb_wait_for_event returned null and the join ends at
        // once.
        state_->events.join();
    }
    xcb_destroy_window(state_->connection, state_->own_window);
    xcb_disconnect(state_->connection);
}

// The connection stays owned by this object; callers must not disconnect it.
xcb_connection_t* X11Connection::raw() const {
    return state_->connection;
}
const std::string& X11Connection::display_name() const {
    return state_->display_name;
}
xcb_window_t X11Connection::root() const {
    return state_->screen->root;
}
xcb_screen_t* X11Connection::screen() const {
    return state_->screen;
}
xcb_window_t X11Connection::own_window() const {
    return state_->own_window;
}

xcb_atom_t X11Connection::atom(std::string_view name) const {
    {
        // The lock is not held during the round trip, so a slow server does not block lookups of
        // known names. Two threads may ask for the same new name; the server gives both the same
        // atom and the second emplace changes nothing.
        const std::scoped_lock lock(state_->atoms_lock);
        if (auto found = state_->atoms.find(name); found != state_->atoms.end()) {
            return found->second;
        }
    }
    const auto cookie = xcb_intern_atom(state_->connection, 0,
                                        static_cast<std::uint16_t>(name.size()), name.data());
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(state_->connection, cookie, nullptr), &std::free);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // The request creates a missing atom, so NONE means that it failed. It is not cached, and the
    // next call asks again.
    if (value != XCB_ATOM_NONE) {
        const std::scoped_lock lock(state_->atoms_lock);
        state_->atoms.emplace(std::string(name), value);
    }
    return value;
}

std::optional<PropertyValue> X11Connection::property(xcb_window_t window,
                                                     xcb_atom_t property) const {
    return read_property(state_->connection, window, property);
}

std::vector<std::optional<PropertyValue>> X11Connection::properties(
    xcb_window_t window, std::span<const xcb_atom_t> properties) const {
    // All requests go out before the first reply is read, so many properties cost about one round
    // trip. Values keep the order of `properties`, with an empty entry for each one that could not
    // be read.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(properties.size());
    for (const xcb_atom_t property : properties) {
        cookies.push_back(request_property(state_->connection, window, property));
    }
    std::vector<std::optional<PropertyValue>> values;
    values.reserve(cookies.size());
    for (const xcb_get_property_cookie_t cookie : cookies) {
        values.push_back(property_of_reply(state_->connection, cookie));
    }
    return values;
}

// Gives the first item of any 32-bit property, since the type is not checked: a window or atom id
// is read just as well. A missing, empty or differently sized property gives none.
std::optional<std::uint32_t> X11Connection::cardinal(xcb_window_t window,
                                                     std::string_view name) const {
    auto value = property(window, atom(name));
    if (!value) {
        return std::nullopt;
    }
    auto items = value->cardinals();
    if (items.empty()) {
        return std::nullopt;
    }
    return items.front();
}

std::optional<std::string> X11Connection::text_property(xcb_window_t window,
                                                        std::string_view name) const {
    auto value = property(window, atom(name));
    // Only the item size is tested, so STRING and UTF8_STRING both pass, and the caller gets their
    // bytes undecoded.
    if (!value || value->format != 8) {
        return std::nullopt;
    }
    return value->text();
}

// The handler runs on the event thread and may be called before this function has returned the
// token.
std::shared_ptr<void> X11Connection::subscribe(EventHandler handler) {
    std::uint64_t token = 0;
    {
        const std::scoped_lock lock(state_->handlers_lock);
        token = state_->next_handler++;
        state_->handlers.emplace(token, std::make_shared<EventHandler>(std::move(handler)));
    }
    // The token must be dropped before the connection: the backends hold both and declare the
    // connection first.
    State* state = state_.get();
    // The pointer is null, but the deleter still runs when the last copy goes. The token therefore
    // tests false as a bool, and that does not mean the subscription failed.
    return std::shared_ptr<void>(nullptr, [state, token](void*) {
        {
            // This lock is released before dispatch_lock is taken. run_events takes them in the
            // opposite order, so holding both here could deadlock. For the same reason a token
            // must not be dropped while holding a lock that a handler needs.
            const std::scoped_lock lock(state->handlers_lock);
            state->handlers.erase(token);
        }
        // A call already under way ends before the token's owner goes on.
        const std::scoped_lock wait(state->dispatch_lock);
    });
}

xcb_timestamp_t X11Connection::server_time() const {
    std::unique_lock lock(state_->time_lock);
    // The count is read before the request is sent; read afterwards, it might already include the
    // answer, and the wait would run to its limit.
    const std::uint64_t seen = state_->time_count;
    lock.unlock();
    // A zero-length append changes nothing but makes the server report the time of the change.
    xcb_change_property(state_->connection, XCB_PROP_MODE_APPEND, state_->own_window,
                        state_->time_atom, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(state_->connection);
    lock.lock();
    // The test also covers an answer that came before the wait began. After two seconds the result
    // is XCB_CURRENT_TIME. Handlers must not call this: they occupy the thread that would record
    // the answer, so the wait would run its full length.
    const bool answered = state_->time_seen.wait_for(lock, std::chrono::seconds(2),
                                                     [&] { return state_->time_count != seen; });
    return answered ? state_->last_time : xcb_timestamp_t{XCB_CURRENT_TIME};
}

}  // namespace qm::platform::x11
