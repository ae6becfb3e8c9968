// The super menu of the real program on a private X server: every way into it (the hotkey
// Super+backquote, the menu verbs, the host command, a session opened over the loopback API)
// shows the overlay window without taking the keyboard from the xterm in front, a pointer report
// keeps it, and the drawing client's "dismiss" and "idle" reports hide it again. Screenshots of
// each shown menu stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_super_menu_fixture.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

using test::poll_until;

// The default hotkey of the super menu (Win+Oem3).
constexpr std::string_view kSuperMenuHotkey = "super+grave";

class LiveSuperMenu : public test::LiveSuperMenuWindow {};

// One way into the menu: what the test does to open it.
struct OpenWay {
    const char* name;
    // A hotkey to press, or a request to send.
    const char* keys;
    const char* path;
    Json body;
};

TEST_F(LiveSuperMenu, EveryWayInShowsTheOverlayWithoutTheFocusAndTheReportRouteHidesIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    const std::uint64_t front = active_window();
    ASSERT_NE(front, 0u);
    ASSERT_EQ(shown_overlay(), 0u);

    const OpenWay ways[] = {
        {"hotkey", kSuperMenuHotkey.data(), nullptr, Json()},
        {"file-verb", nullptr, "/api/host/verb", Json{{"line", "menu file"}}},
        {"host-command", nullptr, "/api/clip/chrome",
         Json{{"kind", "mainHostCommand"}, {"command", "openMenu"}, {"menu", "text"}}},
        {"api-session", nullptr, "/api/menu/sessions", Json{{"action", "clipboard"}}},
    };
    bool dismiss = true;
    for (const OpenWay& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.keys != nullptr) {
            press(way.keys);
        } else {
            const std::string reply = post(way.path, way.body);
            EXPECT_EQ(reply.find(R"("ok":false)"), std::string::npos) << reply;
        }
        std::uint64_t overlay = 0;
        ASSERT_TRUE(poll_until([&] { return (overlay = shown_overlay()) != 0; }))
            << host_->process().err();
        EXPECT_EQ(active_window(), front) << "the menu took the keyboard";
        screenshot(std::string("menu-") + way.name);

        EXPECT_EQ(post("/api/clip/super-menu", Json{{"action", "contentPointer"}}),
                  R"({"ok":true})");
        EXPECT_TRUE(mapped(overlay));
        const std::string closing = dismiss ? "dismiss" : "idle";
        EXPECT_EQ(post("/api/clip/super-menu", Json{{"action", closing}}),
                  R"({"ok":true,"visible":false,"action":")" + closing + R"("})");
        EXPECT_TRUE(poll_until([&] { return !mapped(overlay); })) << "the overlay stayed shown";
        EXPECT_EQ(post("/api/clip/super-menu", Json{{"action", closing}}),
                  R"({"ok":false,"reason":"session-inactive"})");
        dismiss = !dismiss;
    }

    // Nothing of the hotkey or the menu reached the xterm: its line is empty.
    press("Return");
    EXPECT_TRUE(test::wait_for_file_content(folder_ / "typed.txt", "\n"))
        << test::file_content(folder_ / "typed.txt");
}

}  // namespace
}  // namespace qm
