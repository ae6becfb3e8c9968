// The super menu of the real program on a private X server, used as a user uses it over a real
// xterm: its controls stay where they were between two clicks (a slider's changing percentage,
// the tabs of every category), so a second click never lands on "close window" or "end process";
// and Escape or a click beside the menu closes it whatever it is doing (a folder column paging in
// more entries, a category loading, a session replaced), after which the next click reaches the
// program under it and opens nothing. The tabs hold their labels in both languages at every
// scale. Positions come from the window's state report.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_super_menu_fixture.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

using test::poll_until;

class LiveSuperMenuUse : public test::LiveSuperMenuWindow {
protected:
    // The super menu's part of a report (null before the menu first opened).
    static const Json& menu_part(const Json& report) {
        static const Json none;
        const auto found = report.find("superMenu");
        return found == report.end() ? none : *found;
    }

    // Whether the menu shows `category`, loaded (a status such as "no bookmarks" may stay).
    static bool menu_of(const Json& report, std::string_view category) {
        const Json& menu = menu_part(report);
        return menu.is_object() && menu.value("category", "") == category &&
               menu.at("session").is_string() && !menu.value("status", "").starts_with("加载中") &&
               !menu.value("status", "").starts_with("Loading");
    }

    // The rectangle of a control of the menu, as {x, y, width, height}; null when not drawn.
    static Json control(const Json& report, const std::string& name) {
        const Json& menu = menu_part(report);
        if (!menu.is_object() || !menu.at("controls").contains(name)) {
            return Json(nullptr);
        }
        Json bounds = menu.at("controls").at(name);
        bounds.erase("text");
        return bounds;
    }

    // The element of the window hub's action row with `role`; empty when it has none.
    static std::string action_element(const Json& report, std::string_view role) {
        const Json& menu = menu_part(report);
        if (!menu.is_object()) {
            return "";
        }
        for (const Json& action : menu.at("hubActions")) {
            if (action.value("role", "") == role) {
                return action.value("element", "");
            }
        }
        return "";
    }

    // What a control of the menu says (its texts joined by line breaks).
    static std::string text_of(const Json& report, const std::string& name) {
        const Json& menu = menu_part(report);
        if (!menu.is_object() || !menu.at("controls").contains(name)) {
            return "";
        }
        return menu.at("controls").at(name).value("text", "");
    }

    static std::pair<long, long> point_of(const Json& bounds, double across, double down) {
        return {std::lround(bounds.value("x", 0.0) + bounds.value("width", 0.0) * across),
                std::lround(bounds.value("y", 0.0) + bounds.value("height", 0.0) * down)};
    }

    // Whether the front xterm still runs and shows its window.
    bool xterm_alive() const { return ::kill(front_->pid(), 0) == 0 && mapped(front_->window()); }

    // Opens the menu of `category` with the menu verb over the xterm and waits until it shows
    // its content; the report seen then.
    Json open_menu(std::string_view category) {
        const std::string reply =
            post("/api/host/verb", Json{{"line", "menu " + std::string(category)}});
        EXPECT_EQ(reply.find(R"("ok":false)"), std::string::npos) << reply;
        Json last;
        EXPECT_TRUE(poll_until([] { return shown_overlay() != 0; })) << program_state();
        EXPECT_TRUE(wait_for_report([&](const Json& r) { return menu_of(r, category); }, &last))
            << menu_part(last).dump();
        return last;
    }

    // The file menu with /usr/bin as its custom line and the folder's column open with its
    // first page in: the report then.
    Json open_long_folder() {
        const std::string added =
            post("/api/file-menu/custom-paths/add", Json{{"path", "/usr/bin"}});
        EXPECT_NE(added.find("/usr/bin"), std::string::npos) << added;
        return open_folder_column(open_menu("file"));
    }

    // Hovers the file menu's last root line (the custom line /usr/bin), which opens its column,
    // and waits for the column's first page.
    Json open_folder_column(Json last) {
        // The root line of /usr/bin, once its control is laid out: a report can list the
        // column's rows before the window has placed them.
        const auto bin_row = [&](const Json& r) {
            const Json& columns = menu_part(r).at("columns");
            const std::size_t items =
                columns.empty() ? 0 : columns.at(0).value("items", std::size_t{0});
            for (std::size_t i = 0; i < items; ++i) {
                if (text_of(r, "super-node." + std::to_string(i)) == "bin") {
                    return control(r, "super-node." + std::to_string(i));
                }
            }
            return Json();
        };
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json& columns = menu_part(r).at("columns");
                return !columns.empty() && !columns.at(0).value("loading", true) &&
                       bin_row(r).is_object();
            },
            &last))
            << menu_part(last).dump();
        const Json row = bin_row(last);
        EXPECT_TRUE(row.is_object()) << menu_part(last).dump();
        EXPECT_TRUE(move_to(point_of(row, 0.3, 0.5)));
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json& columns = menu_part(r).at("columns");
                return columns.size() == 2 && !columns.at(1).value("loading", true) &&
                       columns.at(1).value("hasMore", false) &&
                       control(r, "super-node.100003").is_object();
            },
            &last))
            << menu_part(last).dump();
        screenshot("long-folder");
        return last;
    }

    // Turns the wheel down over the folder's column so that it loads its next page.
    void wheel_down_over_folder(const Json& report) {
        const Json column = control(report, "super-column.1");
        ASSERT_TRUE(column.is_object()) << menu_part(report).dump();
        ASSERT_TRUE(move_to(point_of(column, 0.5, 0.5)));
        ASSERT_TRUE(test::command_succeeds("xdotool click --repeat 8 --delay 20 5"));
    }

    // After the menu closed: it stays closed, a click where a file's row was starts nothing,
    // and a click on the xterm reaches the xterm.
    void expect_closed_and_click_reaches_xterm(const Json& before, std::uint64_t overlay) {
        EXPECT_TRUE(poll_until([&] { return !mapped(overlay); })) << "the menu stayed shown";
        screenshot("closed");
        const std::size_t children = test::children_of(host_->process().pid()).size();
        const Json row = control(before, "super-node.100003");
        ASSERT_TRUE(row.is_object()) << menu_part(before).dump();
        EXPECT_TRUE(click_at(point_of(row, 0.5, 0.5), 1));
        const std::uint64_t xterm = front_->window();
        EXPECT_TRUE(click_at({geometry_value(xterm, "X") + geometry_value(xterm, "WIDTH") / 2,
                              geometry_value(xterm, "Y") + geometry_value(xterm, "HEIGHT") / 2},
                             1));
        EXPECT_TRUE(poll_until([&] { return active_window() == xterm; }))
            << "the click did not reach the xterm";
        EXPECT_FALSE(mapped(overlay));
        EXPECT_EQ(test::children_of(host_->process().pid()).size(), children)
            << "a click opened a file";
        EXPECT_EQ(post("/api/clip/super-menu", Json{{"action", "dismiss"}}),
                  R"({"ok":false,"reason":"session-inactive"})");
    }

    // The window hub at `dpi` over the xterm, or over mousepad in front of it (`editor`): a
    // click on the opacity track, then one where the slider's end was; no row moves, nothing
    // closes.
    void window_hub_actions_stay_put(int dpi, bool editor) {
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        Json last;
        ASSERT_TRUE(start_in_background(last)) << last.dump(2);
        if (editor) {
            ASSERT_NO_FATAL_FAILURE(start_editor("notes\n"));
        }
        const auto witnesses_alive = [&] {
            return xterm_alive() &&
                   (!editor || (!editor_->exit_status(std::chrono::milliseconds(0)) &&
                                mapped(editor_window_)));
        };
        ASSERT_TRUE(witnesses_alive());
        Json report = open_menu("window");
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                const std::string slider = action_element(r, "window-opacity");
                return !slider.empty() &&
                       control(r, action_element(r, "window-close")).is_object() &&
                       control(r, "super-value-slider." + slider.substr(slider.find('.') + 1))
                           .is_object();
            },
            &report))
            << menu_part(report).dump();
        screenshot("window-hub-" + std::to_string(dpi) + (editor ? "-mousepad" : ""));
        const std::vector<std::string> roles = {"window-topmost", "window-min",   "window-max",
                                                "window-opacity", "window-close", "window-kill"};
        Json places = Json::object();
        for (const std::string& role : roles) {
            places[role] = control(report, action_element(report, role));
        }
        const std::string opacity = action_element(report, "window-opacity");
        const Json track =
            control(report, "super-value-slider." + opacity.substr(opacity.find('.') + 1));

        // A third of the way along the track: the xterm turns translucent, the label reads the new
        // percentage, and no row moves.
        ASSERT_TRUE(click_at(point_of(track, 0.33, 0.5), 1));
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                const std::string text = text_of(r, opacity);
                return text.ends_with("%") && !text.ends_with("100%");
            },
            &report))
            << menu_part(report).dump();
        screenshot("opacity-changed-" + std::to_string(dpi));
        for (const std::string& role : roles) {
            EXPECT_EQ(control(report, action_element(report, role)), places[role]) << role;
        }

        // Where the slider's end was: still the slider, never "close window" or "end process".
        ASSERT_TRUE(click_at(point_of(track, 0.97, 0.5), 1));
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return control(r, action_element(r, "window-close")).is_object();
            },
            &report));
        screenshot("slider-end-" + std::to_string(dpi));
        EXPECT_TRUE(shown_overlay() != 0) << "the menu closed";
        EXPECT_TRUE(witnesses_alive()) << "a program was closed";
    }

    // Opens the menu of `category` in either language (the overlay's title is in the UI
    // language: the menu is found by its report); the report then.
    Json open_menu_by_report(std::string_view category) {
        const std::string reply =
            post("/api/host/verb", Json{{"line", "menu " + std::string(category)}});
        EXPECT_EQ(reply.find(R"("ok":false)"), std::string::npos) << reply;
        Json last;
        EXPECT_TRUE(wait_for_report([&](const Json& r) { return menu_of(r, category); }, &last))
            << menu_part(last).dump();
        return last;
    }

    // The hub's toggles and icons at `dpi`, in English and in Chinese.
    void window_hub_toggles(int dpi) {
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        Json last;
        ASSERT_TRUE(start_in_background(last)) << last.dump(2);
        struct Words {
            std::string language;
            std::string on_top;
        };
        for (const Words& w : {Words{"en", "On top"}, Words{"zh-CN", "置顶"}}) {
            SCOPED_TRACE(w.language);
            host_->ok("clip.config.update", {{"uiLanguage", w.language}});
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return r.value("language", "") == w.language; }, &last));
            Json report = open_menu_by_report("window");
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) {
                    return control(r, action_element(r, "window-topmost")).is_object() &&
                           control(r, action_element(r, "window-kill")).is_object();
                },
                &report))
                << menu_part(report).dump();
            std::set<std::string> icons;
            for (const Json& action : menu_part(report).at("hubActions")) {
                const std::string icon = action.value("icon", "");
                EXPECT_NE(icon, "clipboard") << action.dump();
                EXPECT_TRUE(icons.insert(icon).second) << "two entries draw " << icon;
            }
            const std::string on_top = action_element(report, "window-topmost");
            EXPECT_EQ(text_of(report, on_top), w.on_top);
            ASSERT_TRUE(click_at(point_of(control(report, on_top), 0.5, 0.5), 1));
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return text_of(r, on_top).starts_with("✓"); }, &report))
                << text_of(report, on_top);
            screenshot("hub-on-top-" + std::to_string(dpi) + "-" + w.language);
            EXPECT_EQ(text_of(report, on_top), "✓\n" + w.on_top);
            // Clicked again, the window is no longer on top and the row says so by the mark.
            ASSERT_TRUE(click_at(point_of(control(report, on_top), 0.5, 0.5), 1));
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return !text_of(r, on_top).starts_with("✓"); }, &report))
                << text_of(report, on_top);
            EXPECT_EQ(text_of(report, on_top), w.on_top);
            post("/api/clip/super-menu", Json{{"action", "dismiss"}});
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return !menu_part(r).at("session").is_string(); }, &report));
        }
    }

    // The Bookmarks card at `dpi` in both languages, with no browser's files in the home.
    void bookmarks_without_a_browser(int dpi) {
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        Json last;
        ASSERT_TRUE(start_in_background(last)) << last.dump(2);
        struct Words {
            std::string language;
            std::string start;
            std::string end;
        };
        for (const Words& w : {Words{"en", "No browser bookmarks found.", "could be read."},
                               Words{"zh-CN", "未找到浏览器书签。", "均未找到可读取的书签。"}}) {
            SCOPED_TRACE(w.language);
            host_->ok("clip.config.update", {{"uiLanguage", w.language}});
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return r.value("language", "") == w.language; }, &last));
            Json report = open_menu_by_report("bookmarks");
            // The column's note: the card's only text besides the tabs.
            const auto note = [&](const Json& r) {
                const Json& controls = menu_part(r).at("controls");
                for (auto it = controls.begin(); it != controls.end(); ++it) {
                    if (it.key().starts_with("super-column.") &&
                        it.value().value("text", "").find(w.start) != std::string::npos) {
                        return it.value();
                    }
                }
                return Json();
            };
            ASSERT_TRUE(
                wait_for_report([&](const Json& r) { return note(r).is_object(); }, &report))
                << menu_part(report).dump();
            screenshot("bookmarks-none-" + std::to_string(dpi) + "-" + w.language);
            const Json card = note(report);
            const std::string said = card.value("text", "");
            EXPECT_TRUE(said.ends_with(w.end)) << said;
            EXPECT_NE(said.find("Firefox"), std::string::npos) << said;
            EXPECT_EQ(said.find("xtension"), std::string::npos) << said;
            EXPECT_EQ(said.find("扩展"), std::string::npos) << said;
            // Said once: no status line at the foot.
            EXPECT_FALSE(control(report, "super-menu-status").is_object())
                << text_of(report, "super-menu-status");
            // The whole note shows inside the card: the card holds nothing it does not show
            // (the note is wrapped to its width and not cut at its bottom).
            const Json& column = menu_part(report).at("columns").at(0);
            EXPECT_TRUE(column.at("rows").empty()) << column.dump();
            EXPECT_GT(column.value("shownHeight", 0.0), 0.0) << column.dump();
            EXPECT_LE(column.value("contentHeight", 0.0), column.value("shownHeight", 0.0) + 0.5)
                << "the note runs past the card's bottom: " << column.dump();
            post("/api/clip/super-menu", Json{{"action", "dismiss"}});
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return !menu_part(r).at("session").is_string(); }, &report));
        }
    }

    // At `dpi`, in English and in Chinese: every tab's label lies inside its tile, and the six
    // tiles are as wide as each other.
    void tab_labels_fit_their_tiles(int dpi) {
        const std::vector<std::string> categories = {"window",    "file", "favor",
                                                     "bookmarks", "text", "clipboard"};
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        Json last;
        ASSERT_TRUE(start_in_background(last)) << last.dump(2);
        for (const std::string language : {"en", "zh-CN"}) {
            SCOPED_TRACE(language);
            host_->ok("clip.config.update", {{"uiLanguage", language}});
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return r.value("language", "") == language; }, &last))
                << last.dump(2);
            // The overlay's title is in the UI language: the menu is found by its report.
            ASSERT_EQ(post("/api/host/verb", Json{{"line", "menu file"}}).find(R"("ok":false)"),
                      std::string::npos);
            Json report;
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) {
                    if (!menu_of(r, "file")) {
                        return false;
                    }
                    for (const std::string& name : categories) {
                        if (!control(r, "super-cat-label-" + name).is_object()) {
                            return false;
                        }
                    }
                    return true;
                },
                &report))
                << menu_part(report).dump();
            screenshot("tab-labels-" + std::to_string(dpi) + "-" + language);
            const double width = control(report, "super-cat-file").value("width", 0.0);
            // The tile's 2 px border, scaled.
            const double border = 2.0 * dpi / 96;
            for (const std::string& name : categories) {
                SCOPED_TRACE(name);
                const Json tile = control(report, "super-cat-" + name);
                const Json label = control(report, "super-cat-label-" + name);
                const std::string said = text_of(report, "super-cat-label-" + name);
                EXPECT_NEAR(tile.value("width", 0.0), width, 1.0);
                EXPECT_GE(label.value("x", 0.0), tile.value("x", 0.0) + border)
                    << said << " " << label.dump() << " in " << tile.dump();
                EXPECT_LE(label.value("x", 0.0) + label.value("width", 0.0),
                          tile.value("x", 0.0) + tile.value("width", 0.0) - border)
                    << said << " " << label.dump() << " in " << tile.dump();
            }
            post("/api/clip/super-menu", Json{{"action", "dismiss"}});
            EXPECT_TRUE(wait_for_report(
                [&](const Json& r) { return !menu_part(r).at("session").is_string(); }, &report))
                << menu_part(report).dump();
        }
    }
};

TEST_F(LiveSuperMenuUse, TheWindowHubsActionsStayPutWhileTheOpacityChangesAt96Dpi) {
    window_hub_actions_stay_put(96, false);
}

TEST_F(LiveSuperMenuUse, TheWindowHubsActionsStayPutWhileTheOpacityChangesAt144Dpi) {
    window_hub_actions_stay_put(144, false);
}

TEST_F(LiveSuperMenuUse, TheWindowHubsActionsStayPutOverMousepad) {
    window_hub_actions_stay_put(96, true);
}

// The window hub at `dpi` in both languages: "On top" clicked keeps its title beside a check
// mark and puts the xterm on top; each entry draws an icon of its own.
TEST_F(LiveSuperMenuUse, TheHubsTogglesReadAsTheirStateWithTheirOwnIconsAt96Dpi) {
    window_hub_toggles(96);
}

TEST_F(LiveSuperMenuUse, TheHubsTogglesReadAsTheirStateWithTheirOwnIconsAt144Dpi) {
    window_hub_toggles(144);
}

// The Bookmarks category with no browser's files: its card says the whole message once, in
// the UI's language, and the foot does not say it again.
TEST_F(LiveSuperMenuUse, BookmarksWithoutABrowserSayWhyOnceAndWholeAt96Dpi) {
    bookmarks_without_a_browser(96);
}

TEST_F(LiveSuperMenuUse, BookmarksWithoutABrowserSayWhyOnceAndWholeAt144Dpi) {
    bookmarks_without_a_browser(144);
}

TEST_F(LiveSuperMenuUse, TheCategoryTabsKeepTheirPlacesInEveryCategory) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    Json report = open_menu("window");
    const std::vector<std::string> categories = {"window", "file",      "favor", "bookmarks",
                                                 "text",   "clipboard", "window"};
    Json places;
    for (const std::string& category : categories) {
        SCOPED_TRACE(category);
        const Json tab = control(report, "super-cat-" + category);
        ASSERT_TRUE(tab.is_object()) << menu_part(report).dump();
        ASSERT_TRUE(click_at(point_of(tab, 0.5, 0.5), 1));
        ASSERT_TRUE(wait_for_report([&](const Json& r) { return menu_of(r, category); }, &report))
            << menu_part(report).dump();
        screenshot("tabs-" + category);
        Json tabs = Json::object();
        for (const std::string& name : categories) {
            tabs[name] = control(report, "super-cat-" + name);
        }
        tabs["bar"] = control(report, "super-categories");
        if (places.is_null()) {
            places = tabs;
        }
        EXPECT_EQ(tabs, places);
        ASSERT_TRUE(xterm_alive()) << "a click on a tab closed the xterm";
    }
}

TEST_F(LiveSuperMenuUse, TheCategoryTabsHoldTheirLabelsAt96Dpi) {
    tab_labels_fit_their_tiles(96);
}

TEST_F(LiveSuperMenuUse, TheCategoryTabsHoldTheirLabelsAt144Dpi) {
    tab_labels_fit_their_tiles(144);
}

TEST_F(LiveSuperMenuUse, TheCategoryTabsHoldTheirLabelsAt192Dpi) {
    tab_labels_fit_their_tiles(192);
}

TEST_F(LiveSuperMenuUse, EscapeClosesTheMenuWhileAFolderColumnPages) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    const Json report = open_long_folder();
    const std::uint64_t overlay = shown_overlay();
    wheel_down_over_folder(report);
    press("Escape");
    expect_closed_and_click_reaches_xterm(report, overlay);
}

TEST_F(LiveSuperMenuUse, EscapeClosesTheMenuOnceTheNextPageArrived) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    const Json report = open_long_folder();
    const std::uint64_t overlay = shown_overlay();
    const std::size_t first_page =
        menu_part(report).at("columns").at(1).value("items", std::size_t{0});
    wheel_down_over_folder(report);
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            const Json& columns = menu_part(r).at("columns");
            return columns.size() == 2 &&
                   columns.at(1).value("items", std::size_t{0}) > first_page &&
                   !columns.at(1).value("loading", true);
        },
        &last))
        << menu_part(last).dump();
    press("Escape");
    expect_closed_and_click_reaches_xterm(report, overlay);
}

TEST_F(LiveSuperMenuUse, AClickBesideTheMenuClosesItWhileAFolderColumnPages) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    const Json report = open_long_folder();
    const std::uint64_t overlay = shown_overlay();
    wheel_down_over_folder(report);
    // Beside the menu: the xterm's top left, left of the tab bar and above the columns.
    const Json bar = control(report, "super-categories");
    ASSERT_TRUE(bar.is_object());
    ASSERT_TRUE(click_at({std::max(5L, std::lround(bar.value("x", 0.0)) - 8), 5}, 1));
    expect_closed_and_click_reaches_xterm(report, overlay);
}

TEST_F(LiveSuperMenuUse, EscapeClosesTheMenuWhileACategoryLoadsAndAfterItsSessionWasReplaced) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    const Json report = open_long_folder();
    const std::uint64_t overlay = shown_overlay();
    // A tab's click starts the category again as a new session; Escape follows at once, while
    // it loads.
    const Json tab = control(report, "super-cat-text");
    ASSERT_TRUE(tab.is_object());
    ASSERT_TRUE(click_at(point_of(tab, 0.5, 0.5), 1));
    press("Escape");
    expect_closed_and_click_reaches_xterm(report, overlay);

    // The menu again: its session replaced twice (a category and back), then Escape.
    Json again = open_long_folder();
    const std::uint64_t shown = shown_overlay();
    for (const std::string category : {"favor", "file"}) {
        ASSERT_TRUE(click_at(point_of(control(again, "super-cat-" + category), 0.5, 0.5), 1));
        ASSERT_TRUE(wait_for_report([&](const Json& r) { return menu_of(r, category); }, &again))
            << menu_part(again).dump();
    }
    again = open_folder_column(again);
    wheel_down_over_folder(again);
    press("Escape");
    expect_closed_and_click_reaches_xterm(again, shown);
}

// Each menu verb opens the menu on its own category, also while another menu shows, and every
// way out closes it: Escape, a click beside the menu and the drawing client's dismiss. The
// window is unmapped after each, the report shows no session, and the next verb opens again.
TEST_F(LiveSuperMenuUse, EachMenuVerbOpensItsCategoryAndEveryWayOutClosesIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    struct Round {
        const char* category;
        const char* over;  // a category shown when the verb comes; none: the menu is closed
        const char* way_out;
    };
    const Round rounds[] = {
        {"text", nullptr, "escape"},     {"text", nullptr, "dismiss"},
        {"text", nullptr, "beside"},     {"text", "favor", "escape"},
        {"text", "file", "dismiss"},     {"favor", "text", "beside"},
        {"file", nullptr, "escape"},     {"text", "window", "dismiss"},
        {"bookmarks", "text", "escape"}, {"text", "clipboard", "beside"},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(std::string(round.category) + " over " +
                     (round.over != nullptr ? round.over : "nothing") + ", out by " +
                     round.way_out);
        if (round.over != nullptr) {
            open_menu(round.over);
        }
        const Json report = open_menu(round.category);
        ASSERT_TRUE(menu_of(report, round.category)) << menu_part(report).dump();
        const std::uint64_t overlay = shown_overlay();
        ASSERT_NE(overlay, 0U);
        const std::string way = round.way_out;
        if (way == "escape") {
            press("Escape");
        } else if (way == "dismiss") {
            EXPECT_EQ(post("/api/clip/super-menu", Json{{"action", "dismiss"}}),
                      R"({"ok":true,"visible":false,"action":"dismiss"})");
        } else {
            const Json bar = control(report, "super-categories");
            ASSERT_TRUE(bar.is_object()) << menu_part(report).dump();
            ASSERT_TRUE(click_at({std::max(5L, std::lround(bar.value("x", 0.0)) - 8), 5}, 1));
        }
        EXPECT_TRUE(poll_until([&] { return !mapped(overlay); }))
            << "the menu stayed shown: " << program_state();
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) { return !menu_part(r).at("session").is_string(); }, &last))
            << menu_part(last).dump();
        EXPECT_EQ(post("/api/clip/super-menu", Json{{"action", "dismiss"}}),
                  R"({"ok":false,"reason":"session-inactive"})");
        ASSERT_FALSE(HasFailure());
    }
}

// The program started by its menu verb as a user types it (no instance runs yet, no
// --background) opens the menu on that category and nothing else: the history window stays
// hidden, as it would had an instance been running. Escape closes the menu.
TEST_F(LiveSuperMenuUse, TheProgramStartedByItsMenuVerbOpensThatCategory) {
    ASSERT_TRUE(start({"menu", "text"}));
    Json last;
    ASSERT_TRUE(poll_until([] { return shown_overlay() != 0; })) << program_state();
    const std::uint64_t overlay = shown_overlay();
    EXPECT_TRUE(wait_for_report(
        [&](const Json& r) { return menu_of(r, "text") && window_of(r) != 0; }, &last))
        << menu_part(last).dump();
    screenshot("started-by-menu-verb");
    EXPECT_FALSE(shown(last)) << "the history window was asked to show";
    EXPECT_FALSE(mapped(window_of(last))) << "the history window shows: " << program_state();
    press("Escape");
    EXPECT_TRUE(poll_until([&] { return !mapped(overlay); }))
        << "the menu stayed shown: " << program_state();
    // The menu closed after the start's own requests were served: the history window still
    // shows nowhere.
    EXPECT_TRUE(wait_for_report([&](const Json& r) { return !menu_of(r, "text"); }, &last));
    EXPECT_FALSE(shown(last)) << "the history window was asked to show";
    EXPECT_FALSE(mapped(window_of(last))) << "the history window shows: " << program_state();
}

// A menu verb that comes while the shown menu switches its category (a tab just clicked) opens
// the verb's category, and Escape closes it.
TEST_F(LiveSuperMenuUse, AMenuVerbDuringACategorySwitchOpensItsCategory) {
    Json last;
    ASSERT_TRUE(start_in_background(last)) << last.dump(2);
    for (const std::string tab : {"favor", "file", "bookmarks", "window", "clipboard"}) {
        SCOPED_TRACE(tab);
        const Json report = open_menu("file");
        const Json bar = control(report, "super-cat-" + tab);
        ASSERT_TRUE(bar.is_object()) << menu_part(report).dump();
        ASSERT_TRUE(click_at(point_of(bar, 0.5, 0.5), 1));
        const std::string reply = post("/api/host/verb", Json{{"line", "menu text"}});
        EXPECT_EQ(reply.find(R"("ok":false)"), std::string::npos) << reply;
        EXPECT_TRUE(wait_for_report([&](const Json& r) { return menu_of(r, "text"); }, &last))
            << menu_part(last).dump();
        const std::uint64_t overlay = shown_overlay();
        press("Escape");
        EXPECT_TRUE(poll_until([&] { return !mapped(overlay); }))
            << "the menu stayed shown: " << program_state();
        ASSERT_FALSE(HasFailure());
    }
}

}  // namespace
}  // namespace qm
