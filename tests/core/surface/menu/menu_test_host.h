#pragma once
// A host with a visible super menu over the simulated desktop: the menu's overlay window, an
// editor of another process the menu was opened from, and the menu service played by
// FakeMenuSessions with that session open.

#include <memory>
#include <string>

#include "core/host/host_handle.h"
#include "core/input/target/foreground_tracking.h"
#include "core/menu/menu_session.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/support/fake_menu_sessions.h"

namespace qm::test {

inline constexpr WindowHandle kMenuWindow = 0x500;
inline constexpr WindowHandle kMenuEditor = 0x200;
inline constexpr WindowHandle kMenuOtherApp = 0x300;
inline constexpr platform::ProcessId kMenuEditorProcess = 4242;
inline constexpr std::uint32_t kMenuGeneration = 7;

// The menu's desktop: the editor it was opened from, another application, and its overlay window.
inline void add_menu_windows(platform::SimDesktop& desktop) {
    desktop.add_window(
        {.handle = kMenuEditor, .rect = {0, 0, 800, 600}, .process_id = kMenuEditorProcess});
    desktop.add_window(
        {.handle = kMenuOtherApp, .rect = {0, 0, 800, 600}, .process_id = kMenuEditorProcess + 1});
    desktop.add_window({.handle = kMenuWindow,
                        .rect = {900, 0, 1200, 400},
                        .process_id = platform::SimDesktop::kOwnProcessId});
}

// The menu shows `session_id` at `generation` in its overlay window, the history window active.
void show_menu_of(const HostCore& host, const std::string& session_id, std::uint32_t generation);

// The window comes to the front as the hook thread reports it (the foreground counter moves on).
inline void bring_window_to_front(platform::SimDesktop& desktop, const HostCore& host,
                                  WindowHandle window) {
    desktop.set_foreground(window);
    host.foreground->handle_foreground_event(window, true);
}

// A session for the visible menu as its window captures it (not strict), aimed at the editor
// unless `with_target` is false.
inline MenuSession visible_menu_session(const HostCore& host, const std::string& session_id,
                                        std::uint32_t generation, bool with_target = true) {
    MenuSession session;
    if (with_target) {
        session.target = InputTarget{kMenuEditor, kMenuEditorProcess};
    }
    session.session_id = session_id;
    session.host = std::weak_ptr<const void>(host.state);
    session.menu_window = kMenuWindow;
    session.source_window = kMenuEditor;
    session.generation = generation;
    return session;
}

struct MenuTestHost {
    MenuTestHost() {
        add_menu_windows(desktop());
        bring_to_front(kMenuEditor);
        replace_service(base.host, &HostServices::menu_sessions,
                        std::shared_ptr<const MenuSessions>(sessions));
        sessions->open_session("s1", {.source_window = kMenuEditor});
        show_menu("s1", kMenuGeneration);
    }

    platform::SimDesktop& desktop() { return base.desktop; }
    HostCore& host() { return base.host; }

    void show_menu(const std::string& session_id, std::uint32_t generation) {
        show_menu_of(host(), session_id, generation);
    }
    void bring_to_front(WindowHandle window) { bring_window_to_front(desktop(), host(), window); }
    MenuSession menu_session(const std::string& session_id = "s1",
                             std::uint32_t generation = kMenuGeneration) {
        return visible_menu_session(host(), session_id, generation);
    }

    InputTestHost base;
    std::shared_ptr<FakeMenuSessions> sessions = std::make_shared<FakeMenuSessions>();
};

}  // namespace qm::test
