#pragma once
// What the X server said about windows, kept until it reports a change. A window is watched
// (its structure, its children's structure and its properties) before anything about it is
// asked, so every change after the answer comes back as an event; any event forgets everything.
// Answers are kept only for windows known to exist, so a window that is gone is asked about
// again. A pass that asks the same questions of a desktop standing still then costs no round
// trip.
//
// The events come on a connection of the cache's own, which nobody else reads and which asks
// nothing but whether its selections are in place: each question first takes every event that
// has arrived on it (what its own listening thread has not taken yet), so an answer is never
// kept past a change the server had reported before the question. On the shared connection an
// event read off the socket by another thread's reply waits in xcb's queue for the event thread,
// and nothing tells whether one is waiting there. The questions themselves go on the shared
// connection, after whatever the program asked of the server before them. A selection goes out
// before the question it protects and is confirmed (one round trip on the cache's connection)
// before that question is sent: the two connections' requests reach the server in no set
// order. A fresh answer replaces the one kept for the same question, and a window found gone
// takes everything kept about it along. A question asked again never gets an answer older than
// the last one given.
//
// The pointer's position is kept the same way, with the pointer's raw motion as its event: raw
// motion of the master pointers is selected on the root while an answer is kept, and the first
// motion forgets that answer alone (the windows' answers stay). A motion that comes while no
// one asked since the last one drops the selection, so a pointer nobody asks about wakes no
// one. The server sends no raw motion for a warp by a program (XWarpPointer), so a kept position
// is also asked again once it is kPointerKeptFor old: a warp is followed that much later.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/api/window_system.h"
#include "platform/x11/x11_connection.h"

namespace qm::platform::x11 {

struct WindowTree {
    xcb_window_t parent = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> children;  // bottom to top
};

// How long a kept pointer position stands without a raw motion (see above).
inline constexpr std::chrono::milliseconds kPointerKeptFor{500};

class X11WindowCache {
public:
    explicit X11WindowCache(std::shared_ptr<X11Connection> connection);
    ~X11WindowCache();
    X11WindowCache(const X11WindowCache&) = delete;
    X11WindowCache& operator=(const X11WindowCache&) = delete;

    // Each answers as the request of the same name does; none when the window is gone.
    std::optional<xcb_get_window_attributes_reply_t> attributes(xcb_window_t window);
    std::optional<WindowTree> tree(xcb_window_t window);
    std::optional<PropertyValue> property(xcb_window_t window, xcb_atom_t property);
    // The window's rectangle in root coordinates, without any frame.
    std::optional<PixelRect> root_rect(xcb_window_t window);
    // The mapped child of `window` that holds the root point (XCB_WINDOW_NONE when none does);
    // none when the window is gone.
    std::optional<xcb_window_t> child_at(xcb_window_t window, std::int32_t x, std::int32_t y);
    // The pid the X-Resource extension gives for the window's client; none when it gives none.
    std::optional<ProcessId> resource_pid(xcb_window_t window);
    // The pointer's position on the root window; none while it is on another screen of the
    // display or when the server does not answer.
    std::optional<ScreenPoint> pointer();
    // pointer(), with the moment its answer was asked of the server: a kept answer gives the
    // moment it was first asked, so it may be older than an event seen since.
    std::optional<CursorSample> pointer_sample();
    // Calls `moved` (on the cache's listening thread) after the raw motions that come while it
    // is selected, so at least once for the first move after each pointer() answer; replaces
    // the previous callback. False without XInput 2.1, when no move is ever reported.
    bool on_pointer_moved(std::function<void()> moved);
    // The same calls for a listener beside that callback (WindowSystem's listeners); 0 without
    // XInput 2.1.
    std::uint64_t add_pointer_move_listener(std::function<void()> moved);
    void remove_pointer_move_listener(std::uint64_t id);

    // How many answers came from the server rather than from what was kept.
    std::uint64_t server_answers() const;

private:
    struct Known {
        std::map<xcb_window_t, xcb_get_window_attributes_reply_t> attributes;
        std::map<xcb_window_t, WindowTree> trees;
        std::map<std::pair<xcb_window_t, xcb_atom_t>, std::optional<PropertyValue>> properties;
        std::map<xcb_window_t, PixelRect> rects;
        std::map<std::tuple<xcb_window_t, std::int32_t, std::int32_t>, xcb_window_t> points;
        std::map<xcb_window_t, std::optional<ProcessId>> pids;
    };

    // The pointer's last answer: its position, or none on another screen.
    struct PointerAnswer {
        std::optional<ScreenPoint> position;
        std::chrono::steady_clock::time_point asked;
    };

    // Takes every event that has come on the cache's connection and forgets what each changes
    // (lock held); wakes the listening thread to report a raw motion taken here.
    void take_events();
    void forget(const xcb_generic_event_t& event);
    // The listening thread: waits for the cache's connection (or a wake) and takes its events.
    void listen();
    void wake_listener();
    // Whether the event is a raw motion of a pointer (XInput 2).
    bool is_raw_motion(const xcb_generic_event_t& event) const;
    // Selects or drops the raw motion of the master pointers on the root.
    void select_raw_motion(bool motion);
    // Selects the events that report the window's changes, once per window.
    void watch(xcb_window_t window);
    // Waits until the server has every selection sent so far in place (a round trip on the
    // cache's connection when one was sent since the last wait).
    void confirm_selections();
    // Whether the window exists (its attributes are known or come back now).
    bool exists(xcb_window_t window);
    // Watches the window and its ancestors: a root position changes with any of them.
    bool watch_ancestors(xcb_window_t window);
    std::uint64_t generation() const;
    void count_answer();
    // The kept answer under `key`, after the events that came have had their say.
    template <class Map, class Key>
    std::optional<typename Map::mapped_type> kept(Map Known::*map, const Key& key);
    // Keeps the answer under `key`, in place of the one kept before, unless an event came since
    // the question (generation `asked`).
    template <class Map, class Key, class Value>
    void keep(Map Known::*map, const Key& key, const Value& value, std::uint64_t asked);
    // Forgets what was kept about a window the server no longer has (lock held).
    void forget_gone_window(xcb_window_t window);

    std::shared_ptr<X11Connection> connection_;
    // The cache's own connection: the events of what it watches, and nothing else. Null when it
    // did not open, when nothing is kept and every question goes to the server.
    xcb_connection_t* events_ = nullptr;
    // Wakes the listening thread: to report a motion another thread took, or to stop.
    int wake_fd_ = -1;
    mutable std::mutex lock_;
    std::uint64_t generation_ = 0;  // bumped by every event
    std::uint64_t server_answers_ = 0;
    Known known_;
    std::set<xcb_window_t> watched_;
    // Selections sent on the cache's connection, and how many of them the server has in place.
    std::uint64_t selections_sent_ = 0;
    std::uint64_t selections_confirmed_ = 0;
    // The cache's connection broke: nothing is kept any more.
    bool broken_ = false;
    bool stopping_ = false;
    // A raw motion was taken that the listening thread has not reported yet.
    bool motion_unreported_ = false;
    // The pointer: its kept answer, the count of the events that may have moved it (every event),
    // whether raw motion is selected, and whether it was asked about since the last motion.
    std::optional<PointerAnswer> pointer_;
    std::uint64_t pointer_generation_ = 0;
    bool motion_selected_ = false;
    bool pointer_asked_ = false;
    std::shared_ptr<const std::function<void()>> pointer_moved_;
    std::map<std::uint64_t, std::shared_ptr<const std::function<void()>>> pointer_listeners_;
    std::uint64_t next_pointer_listener_ = 1;
    // The XInput extension's major opcode on the cache's connection; 0 without XInput 2.1, when
    // no pointer answer is kept.
    std::uint8_t xinput_opcode_ = 0;
    std::thread listener_;
};

}  // namespace qm::platform::x11
