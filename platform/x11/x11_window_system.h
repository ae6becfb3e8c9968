#pragma once
// The windows of an X server as the host asks about them. A top-level window is the client window
// the window manager manages (the one with WM_STATE), not the frame around it; its rectangle
// includes the frame (_NET_FRAME_EXTENTS). The owning process comes from the X-Resource
// extension (the server knows the pid of local clients), else from _NET_WM_PID; X11 has no
// owning thread, so the owner's thread is the process's main thread (its id is the pid).
//
// A window's owner is the top-level window its WM_TRANSIENT_FOR names (dialogs and toolkit
// pop-ups carry it); one that names the root (a transient for its whole group) has none.
//
// A minimized client is unmapped with WM_STATE IconicState; it still counts as shown, as a
// minimized window does on other desktops. X11 has no menu mode: an application counts as in a
// menu while it shows a mapped override-redirect window of a menu type, or while another client
// holds the keyboard grabbed as open menus do; no client can make another close its menu.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/api/window_answers.h"
#include "platform/api/window_system.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window_cache.h"

namespace qm::platform::x11 {

class X11WindowSystem final : public WindowSystem, public WindowAnswers {
public:
    explicit X11WindowSystem(std::shared_ptr<X11Connection> connection);
    ~X11WindowSystem() override;

    WindowId foreground_window() const override;
    WindowId window_from_point(std::int32_t x, std::int32_t y) const override;
    WindowId root_ancestor(WindowId window) const override;
    WindowId parent_window(WindowId window) const override;
    WindowId owner_window(WindowId window) const override;
    std::optional<PixelRect> window_rect(WindowId window) const override;
    bool is_window_visible(WindowId window) const override;
    bool is_window_minimized(WindowId window) const override;
    bool is_window(WindowId window) const override;
    std::optional<WindowOwner> window_owner(WindowId window) const override;
    // The pointer on the root window's screen; kept until it moves (X11WindowCache::pointer).
    std::optional<ScreenPoint> cursor_position() const override;
    std::optional<CursorSample> cursor_sample() const override;
    // Reported by the raw motion that forgets the kept position; false without XInput 2.1.
    bool on_pointer_moved(std::function<void()> moved) override;
    std::uint64_t add_pointer_move_listener(std::function<void()> moved) override;
    void remove_pointer_move_listener(std::uint64_t id) override;
    // Reported by the PropertyNotify of the root's _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST and of
    // the active window's _NET_WM_NAME and WM_NAME.
    std::uint64_t add_window_change_listener(std::function<void()> changed) override;
    void remove_window_change_listener(std::uint64_t id) override;
    // Asks the window manager to activate the window's top-level window, as a pager does, with
    // the server's time; maps, raises and focuses it directly when no window manager supports
    // that.
    bool activate_window(WindowId window) override;
    bool set_window_opacity(WindowId window, std::uint8_t alpha) override;
    Expected<MenuState, std::string> menu_state(WindowId window) const override;
    // Always Unsupported: only input could close another client's menu.
    MenuCancel cancel_menu_mode(WindowId window, std::chrono::milliseconds limit) override;
    // _NET_WM_PING, for a client window that lists it in WM_PROTOCOLS: the toolkit answers it
    // from its event loop, so in turn with the key events the server gave the window before.
    // The ping is sent on the connection the input sender types on, after what it typed.
    WindowAnswer await_window_answer(WindowId window, std::chrono::milliseconds limit) override;

    // The window's class (the second string of WM_CLASS); empty when unset.
    std::string window_class(WindowId window) const;
    // The window's title (_NET_WM_NAME, else WM_NAME); empty when unset.
    std::string window_title(WindowId window) const;
    // The connection the window system reads the server through.
    const std::shared_ptr<X11Connection>& connection() const { return connection_; }
    // What the server was asked about windows and still holds; each question of this window
    // system is answered from it while no change is reported.
    const X11WindowCache& cache() const { return *cache_; }
    // Calls `changed` (on the event thread) with the new foreground window whenever it changes;
    // replaces the previous callback.
    void on_foreground_changed(std::function<void(WindowId)> changed);

private:
    // Whether a window change listener is in.
    bool has_window_change_listeners();
    // Calls every window change listener.
    void notify_window_change();
    // Asks for the active window and selects its property changes (its title's) on the shared
    // connection; the active window.
    WindowId watch_active_window();
    // Whether a client other than ours holds the keyboard grabbed.
    bool keyboard_grabbed_elsewhere() const;
    // Whether the two windows belong to one application (one client, or one process).
    bool same_application(xcb_window_t a, xcb_window_t b) const;

    std::shared_ptr<X11Connection> connection_;
    std::unique_ptr<X11WindowCache> cache_;
    // A connection of its own for the keyboard-grab probe, opened at the first probe: a grab
    // taken and dropped there can never replace a grab another part of this process holds on
    // the shared connection.
    mutable std::mutex probe_lock_;
    mutable std::shared_ptr<xcb_connection_t> probe_;
    std::shared_ptr<std::function<void(WindowId)>> foreground_changed_;
    // The window change listeners by id, and the active window their title changes are of.
    std::mutex change_listeners_lock_;
    std::map<std::uint64_t, std::function<void()>> change_listeners_;
    std::uint64_t next_change_listener_ = 1;
    std::atomic<WindowId> active_{0};
    // The time stamp of the last ping: each ping carries one of its own, so that an answer is
    // never taken for a later ping's.
    std::mutex ping_lock_;
    xcb_timestamp_t last_ping_ = 0;
    std::shared_ptr<void> subscription_;
};

// The file name of the process's executable (/proc/<pid>/exe); empty when it cannot be read.
std::string process_executable_name(ProcessId process);

}  // namespace qm::platform::x11
