// The history window of the real program as a user meets it on a private X server: the hotkey
// shows it, a copy made in another application appears at once as its first row, typing
// narrows the rows, Enter pastes the selected row into the application the user came from, and
// the tray icon's menu is on the session bus.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

using test::LiveWindow;

// The text of a stored row without the line break the copies end with (the terminal's cat only
// passes whole lines on).
std::string shown_text(const Json& row) {
    std::string text = row.value("displayText", "");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

TEST_F(LiveWindow, HotkeyShowsTheWindowCopiesAppearSearchNarrowsAndEnterPastes) {
    // Started as at sign-in: the window stays hidden until the user asks for it.
    Json last;
    ASSERT_TRUE(start_in_background(last));
    EXPECT_FALSE(last.value("isolated", true)) << "a user's start is not a test instance";
    EXPECT_TRUE(last.value("productionHostStarted", false));
    EXPECT_FALSE(shown(last)) << last.dump(2);
    EXPECT_FALSE(mapped(window_of(last)));

    // Two copies in the terminal before the window is opened.
    copy_text("alpha one\n");
    ASSERT_TRUE(test::poll_until([&] {
        const auto rows = items();
        return !rows.empty() && shown_text(rows.front()) == "alpha one";
    })) << dump_json_compact(items());
    copy_text("beta two\n");
    ASSERT_TRUE(test::poll_until([&] {
        const auto rows = items();
        return !rows.empty() && shown_text(rows.front()) == "beta two";
    })) << dump_json_compact(items());

    // The hotkey maps the window, which shows both rows.
    press(test::kHistoryHotkey);
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("total", 0) == 2 && r.value("returnedRows", 0) == 2; },
        &last))
        << last.dump(2);
    const auto opened = screenshot("opened");
    // The window shows no error line in its footer.
    EXPECT_TRUE(last.at("error").is_null()) << last.at("error") << ", screenshot " << opened;

    // A copy made while the window is open is its new first row at once.
    copy_text("gamma three\n");
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("total", 0) == 3 && r.value("returnedRows", 0) == 3; },
        &last))
        << last.dump(2);
    ASSERT_TRUE(test::poll_until([&] {
        const auto rows = items();
        return !rows.empty() && shown_text(rows.front()) == "gamma three";
    })) << dump_json_compact(items());
    EXPECT_FALSE(last.at("rowBounds").empty()) << "the rows are laid out: " << last.dump(2);
    const auto copied = screenshot("copied");
    // The window shown for keys does not take the foreground from the application the user
    // works in. Every copy is xclip's own (the clipboard's owner is a copy's source), also the
    // one made while the window was up.
    EXPECT_EQ(active_window(), front_->window()) << "screenshot " << copied;
    for (const Json& row : items()) {
        EXPECT_EQ(row.value("sourceProcessName", ""), "xclip.exe")
            << shown_text(row) << ", screenshot " << copied;
    }

    // Typing goes into the search field and narrows the rows to the one that matches.
    type("beta");
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.value("query", "") == "beta" && r.value("total", 0) == 1 &&
                   r.value("returnedRows", 0) == 1;
        },
        &last))
        << last.dump(2);
    const auto searched = screenshot("searched");

    // Enter pastes the selected row into the terminal the user came from.
    press("Return");
    EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), "beta two\n"))
        << "typed: '" << front_->typed() << "', screenshot " << searched;
    screenshot("pasted");
    // Nothing else reached the terminal: the search text went to the window, not to it.
    EXPECT_EQ(front_->typed(), "beta two\n");
}

// The user moves to another application while the window is hidden and quiet: the hotkey then
// shows the window over that application, and the window keeps the keys it is shown for.
TEST_F(LiveWindow, TheHotkeyShowsTheWindowAfterTheForegroundMovedWhileItWasHidden) {
    // Another application is in front when the program starts, as at sign-in.
    test::XtermWitness other(
        test::XtermOptions{.title = "qm-window-other", .cat_into = folder_ / "other.txt"});
    ASSERT_TRUE(other.ready()) << other.error();
    Json last;
    ASSERT_TRUE(start_in_background(last));
    copy_text("alpha one\n");
    ASSERT_TRUE(test::poll_until([&] {
        const auto rows = items();
        return !rows.empty() && shown_text(rows.front()) == "alpha one";
    })) << dump_json_compact(items());

    // Back to the terminal, with the window still hidden; then the hotkey.
    ASSERT_TRUE(test::command_succeeds("xdotool windowactivate --sync " + front_->window_text()));
    press(test::kHistoryHotkey);
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2) << ", screenshot " << screenshot("not-shown");
    type("alpha");
    EXPECT_TRUE(
        wait_for_report([](const Json& r) { return r.value("query", "") == "alpha"; }, &last))
        << last.dump(2) << ", screenshot " << screenshot("not-typed");
    press("Return");
    EXPECT_TRUE(test::wait_for_file_content(front_->cat_file(), "alpha one\n"))
        << "typed: '" << front_->typed() << "'";
    EXPECT_EQ(front_->typed(), "alpha one\n");
    EXPECT_EQ(test::file_content(folder_ / "other.txt"), "");
}

TEST_F(LiveWindow, TrayMenuIsExportedAndItsItemsAct) {
    ASSERT_TRUE(start({"--background"}));
    const auto icon = registered_icon();
    ASSERT_TRUE(icon) << "no tray icon registered with the notification host: "
                      << host_->process().err();
    const auto [name, path] = *icon;

    const auto printed = host_call({"menu", name, path});
    ASSERT_TRUE(printed);
    const Json menu = Json::parse(*printed);
    EXPECT_EQ(test::menu_labels(menu.at("items")),
              (std::vector<std::string>{"Open main window", "Clipboard", "Favorites", "Settings",
                                        "Help", "-", "Exit"}))
        << menu.dump(2);

    // A left click on the icon shows the history window.
    Json last;
    ASSERT_TRUE(wait_for_report([](const Json& r) { return r.contains("keyboard"); }, &last))
        << last.dump(2);
    EXPECT_FALSE(shown(last));
    ASSERT_TRUE(host_call({"activate", name, path}));
    EXPECT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    screenshot("activated");

    // "Exit" ends the program, which takes its icon off the bus.
    int exit_id = -1;
    for (const Json& item : menu.at("items")) {
        if (item.value("label", "") == "Exit") {
            exit_id = item.value("id", -1);
        }
    }
    ASSERT_NE(exit_id, -1) << menu.dump(2);
    ASSERT_TRUE(host_call({"event", name, menu.value("menu", ""), std::to_string(exit_id)}));
    EXPECT_EQ(host_->process().exit_code(), 0) << host_->process().err();
    EXPECT_TRUE(watcher_->wait_for_out("unregistered " + name)) << watcher_->out();
}

TEST_F(LiveWindow, TrayFavoritesShowsTheFavoritesPage) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("favor.folder.create", {{"title", "Work"}});
    EXPECT_FALSE(shown(last));
    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Favorites"));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return shown(r) && mapped(window_of(r)) && r.at("favorites").is_object() &&
                   r.at("favorites").value("active", false);
        },
        &last))
        << last.dump(2) << ", screenshot " << screenshot("tray-favorites");
    screenshot("tray-favorites");
}

TEST_F(LiveWindow, AnOrdinaryStartShowsTheWindowAndTheHotkeyHidesIt) {
    ASSERT_TRUE(start());
    Json last;
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    const std::uint64_t window = window_of(last);
    const auto started = screenshot("started");
    EXPECT_TRUE(last.at("error").is_null()) << last.at("error") << ", screenshot " << started;

    press(test::kHistoryHotkey);
    EXPECT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    EXPECT_TRUE(test::poll_until([&] { return !mapped(window); }));
    // The terminal the user came from has the keyboard again.
    EXPECT_TRUE(test::poll_until([&] { return active_window() == front_->window(); }))
        << "active " << active_window() << ", terminal " << front_->window();

    press(test::kHistoryHotkey);
    EXPECT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
}

// A shown window standing still keeps no clock for the desktop's theme: the server's report of a
// new settings manager, with a dark theme, reaches it and the window turns dark; once that
// manager goes (no settings left) it is light again.
TEST_F(LiveWindow, AShownWindowStandingStillFollowsTheDesktopTheme) {
    test::Child light({"/usr/bin/python3", test::source_file(QM_SETTINGS_MANAGER),
                       "Net/ThemeName=Adwaita"});
    ASSERT_TRUE(light.wait_for_out("ready\n")) << light.err();
    ASSERT_TRUE(start());
    Json last;
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return shown(r) && mapped(window_of(r)) && r.value("theme", "") == "light";
        },
        &last))
        << last.dump(2);
    {
        test::Child dark({"/usr/bin/python3", test::source_file(QM_SETTINGS_MANAGER),
                          "Net/ThemeName=Adwaita-dark"});
        ASSERT_TRUE(dark.wait_for_out("ready\n")) << dark.err();
        EXPECT_TRUE(
            wait_for_report([](const Json& r) { return r.value("theme", "") == "dark"; }, &last))
            << last.dump(2) << ", screenshot " << screenshot("desktop-dark");
    }
    EXPECT_TRUE(
        wait_for_report([](const Json& r) { return r.value("theme", "") == "light"; }, &last))
        << last.dump(2);
}

// A favorite panel shown without the focus leaves typed letters with the application in front;
// the keys the host routes to the panel (Space, Escape) go to the panel alone, and once it hid,
// Return is the application's again.
TEST_F(LiveWindow, AShownFavoritePanelLeavesTypedTextWithTheApplication) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string folder =
        host_->ok("favor.folder.create", {{"title", "Panel"}}).value("id", "");
    host_->ok("panel.show", {{"favorId", folder}});
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.contains("panel") && r.at("panel").is_object() &&
                   r.at("panel").value("ready", false);
        },
        &last))
        << last.dump(2);
    type("after the panel");  // its spaces are routed to the panel
    press("Escape");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.contains("panel") && r.at("panel").is_object() &&
                   !r.at("panel").value("presenting", true);
        },
        &last))
        << last.dump(2);
    press("Return");
    EXPECT_TRUE(test::poll_until([&] { return front_->typed() == "afterthepanel\n"; }))
        << "typed: '" << front_->typed() << "', screenshot " << screenshot("panel-typed");
}

}  // namespace
}  // namespace qm
