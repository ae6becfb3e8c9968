// The settings window in the real program on a private X server, opened as a user opens it: the
// history window's settings button. A new history hotkey recorded in the Triggers page shows the
// history window once the settings window closed, and the old chord reaches the terminal instead;
// a switch turned off is in the configuration file on disk; the interface language chosen in the
// Global page changes the history window's texts at once; a quit from the tray while the window
// is open ends the program with the change saved; a configuration file edited in an editor while
// the window is open keeps the edit through the next switch. What the settings window shows is
// read from the "settings" member of the history window's report (its probe snapshot) and its
// elements from the report's "settingsControls"; screenshots are taken at 96 and 144 dpi. The
// tray's Settings entry and the launcher's "setting" verb open the window on their pages too, and
// a lowered history limit deletes clips only after its confirmation. The text-actions page lists
// its stored actions and refuses an action without a find text, at both scalings; start at
// sign-in is a switch and administrator mode, which this desktop does not carry out, says so on
// its row. A colour the Global page refuses shows the form's notice above the groups without
// moving the field the user types in or the control under the pointer, at both scalings, and the
// notice goes the same way.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::command_succeeds;
using test::output_of;
using test::poll_until;

// The history hotkey the tests record instead of the default one.
constexpr std::string_view kNewHotkey = "ctrl+alt+k";

class LiveSettings : public test::LiveWindow {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
    }

    // The settings window's probe snapshot in a report (null while none is open).
    static const Json& settings_of(const Json& report) {
        static const Json none;
        const auto it = report.find("settings");
        return it == report.end() ? none : *it;
    }
    static bool settings_shown(const Json& report) { return settings_of(report).is_object(); }

    // Starts the program with its history window shown and waits for its settings button.
    void open_history() {
        ASSERT_TRUE(start());
        Json last;
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                return shown(r) && mapped(window_of(r)) && r.at("controls").contains("settings");
            },
            &last))
            << last.dump(2);
        history_controls_ = last.at("controls");
    }

    // Clicks the history window's settings button and waits until the settings window shows
    // `page` with nothing pending; the history window stays where it is.
    void open_settings_over_history(std::string_view page = "global") {
        ASSERT_TRUE(click_at(*middle(history_controls_, "settings"), 1));
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json& s = settings_of(r);
                return s.is_object() && s.value("activeCategory", "") == page &&
                       !s.value("pendingWrites", true) && !s.value("leaving", true) &&
                       settings_controls(r) != nullptr &&
                       settings_controls(r)->contains("settings-window");
            },
            &last))
            << "no settings window on " << page << ": " << last.dump(2) << "\n"
            << host_->process().err();
        settings_window_ = settings_x_window();
        EXPECT_NE(settings_window_, 0u) << "no X window titled as the settings window";
    }

    // The same, then the history window hidden.
    void open_settings(std::string_view page = "global") {
        ASSERT_NO_FATAL_FAILURE(open_settings_over_history(page));
        Json last;
        // The history window stays on top of the desktop until the pointer leaves it; out of
        // the way, it still writes its report.
        host_->ok("clip.window.hide");
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
        ASSERT_TRUE(poll_until([&] { return !mapped(window_of(last)); }));
    }

    // The settings window's X window, found by its title (0 while none shows).
    // `title` is a pattern of the window's whole name: by default the title in either language.
    static std::uint64_t settings_x_window(std::string_view title = "Quillmarsh (Settings|设置)") {
        return std::strtoull(output_of("xdotool search --onlyvisible --name '^" +
                                       std::string(title) + "$' 2>/dev/null | head -1")
                                 .c_str(),
                             nullptr, 10);
    }

    // Clicks the settings window's element `id` once the report lists it.
    ::testing::AssertionResult click_settings(std::string_view id) {
        return click_part_control(settings_controls, id);
    }
    // Clicks an element of the page content after turning the wheel over the content until
    // the element lies inside it, as a user scrolls to it.
    ::testing::AssertionResult click_field(std::string_view id) {
        if (auto revealed = reveal(id); !revealed)
            return revealed;
        return click_part_control(settings_controls, id);
    }
    ::testing::AssertionResult reveal(std::string_view id) {
        const auto inside_content = [&](const Json& r, int* wheel) {
            const Json* controls = settings_controls(r);
            if (controls == nullptr || !controls->contains(std::string(id)))
                return false;
            const Json& element = controls->at(std::string(id));
            const double top = element.value("y", 0.0);
            const double bottom = top + element.value("height", 0.0);
            if (!controls->contains("settings-content"))
                return false;
            const Json& content = controls->at("settings-content");
            const double content_top = content.value("y", 0.0);
            const double content_bottom = content_top + content.value("height", 0.0);
            *wheel = top >= content_top && bottom <= content_bottom
                         ? 0
                         : (bottom > content_bottom ? 5 : 4);
            return true;
        };
        std::optional<Json> placed;
        for (int turn = 0; turn < 40; ++turn) {
            Json last;
            int wheel = 0;
            if (!wait_for_report([&](const Json& r) { return inside_content(r, &wheel); }, &last))
                return ::testing::AssertionFailure()
                       << "no control " << id << ": " << dump_json_compact(last);
            const Json& element = settings_controls(last)->at(std::string(id));
            if (wheel == 0) {
                // The wheel glides: the element is where it stays once two reports agree.
                if (placed == element)
                    return ::testing::AssertionSuccess();
                placed = element;
                const double at = last.value("elapsedMs", 0.0);
                (void)wait_for_report(
                    [&](const Json& r) { return r.value("elapsedMs", 0.0) > at; });
                continue;
            }
            placed.reset();
            const auto over = middle(*settings_controls(last), "settings-content");
            if (!move_to(*over) || !command_succeeds("xdotool click " + std::to_string(wheel)))
                return ::testing::AssertionFailure() << "xdotool cannot turn the wheel";
            // The next report shows the scrolled page.
            const double at = last.value("elapsedMs", 0.0);
            (void)wait_for_report([&](const Json& r) { return r.value("elapsedMs", 0.0) > at; });
        }
        return ::testing::AssertionFailure() << id << " never came into the page's view";
    }

    // Selects a page in the page column and waits until the window shows it.
    void select_page(std::string_view page) {
        ASSERT_TRUE(click_settings("page-" + std::string(page)));
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return settings_of(r).is_object() &&
                       settings_of(r).value("activeCategory", "") == page;
            },
            &last))
            << settings_of(last).dump(2);
    }

    // The close button; the window is gone from the report and from the X server afterwards.
    void close_settings() {
        ASSERT_TRUE(click_settings("settings-close"));
        Json last;
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !settings_shown(r); }, &last))
            << settings_of(last).dump(2);
        EXPECT_TRUE(poll_until([] { return settings_x_window() == 0; }));
    }

    // A field's value as the core has it now.
    Json stored_value(std::string_view config_id, std::string_view key) {
        const Json form = host_->ok("settings.form.get", {{"configId", std::string(config_id)}});
        for (const Json& field : form.value("fields", Json::array())) {
            if (field.value("key", "") == key)
                return field.value("value", Json());
        }
        ADD_FAILURE() << "no field " << key << " in " << config_id << ": " << form.dump();
        return Json();
    }

    // A member of a configuration file in the data root's Configs folder (null when missing).
    Json config_file_value(std::string_view file, std::string_view key) const {
        const std::string text = test::file_content(folder_ / "data" / "Configs" / file);
        const Json document = Json::parse(text, nullptr, false);
        if (!document.is_object() || !document.contains(key))
            return Json();
        return document.at(std::string(key));
    }

    // Hides the history window (as another client of the loopback API can) and gives the
    // terminal the keyboard again.
    void hide_history_behind_the_terminal() {
        host_->ok("clip.window.hide");
        Json last;
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
        ASSERT_TRUE(
            command_succeeds("xdotool windowactivate --sync " + std::to_string(front_->window())));
        ASSERT_TRUE(poll_until([&] { return active_window() == front_->window(); }));
    }

    // The settings window's X geometry ("X", "Y", "WIDTH", "HEIGHT").
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static Geometry geometry_of(std::uint64_t window) {
        return {geometry_value(window, "X"), geometry_value(window, "Y"),
                geometry_value(window, "WIDTH"), geometry_value(window, "HEIGHT")};
    }
    static bool near(const Geometry& a, const Geometry& b) {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 &&
               std::abs(a.width - b.width) <= 2 && std::abs(a.height - b.height) <= 2;
    }
    static std::string text_of(const Geometry& g) {
        return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
               std::to_string(g.x) + "+" + std::to_string(g.y);
    }

    // The settings window opened by the launcher's "setting" verb, as a later start passes it.
    void open_settings_by_verb() {
        test::ProgramHost verb(folder_ / "data", {}, {"setting", "global"});
        EXPECT_EQ(verb.process().exit_code(), 0) << verb.process().err();
        ASSERT_TRUE(poll_until([&] {
            settings_window_ = settings_x_window();
            return settings_window_ != 0 && mapped(settings_window_);
        })) << host_->process().err();
    }

    // The theme and the interface language stored as the Global page stores them; waits until
    // the history window and the open settings window show both.
    void set_look(std::string_view theme, std::string_view language) {
        host_->ok("settings.form.update",
                  {{"configId", "global"},
                   {"values",
                    {{"UiThemeMode", std::string(theme)}, {"UiLanguage", std::string(language)}}}});
        const std::string global = language == "en" ? "Global" : "全局";
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json* controls = settings_controls(r);
                return r.value("theme", "") == theme && r.value("language", "") == language &&
                       controls != nullptr && controls->contains("page-label-global") &&
                       controls->at("page-label-global").value("text", "") == global;
            },
            &last))
            << last.value("theme", "") << " " << last.value("language", "") << " "
            << (settings_controls(last) ? settings_controls(last)->dump() : "no settings");
    }

    // Every row of the page list shows its whole name: the label, as wide as its text, ends
    // inside the row's right padding (a cut label fills the room it has to the padding and ends
    // in an ellipsis). The rows lie inside the window, and the window inside the screen.
    ::testing::AssertionResult whole_page_names(const Json& controls, double scale) {
        int labels = 0;
        const Json& column = controls.at("settings-pages");
        for (const auto& [id, label] : controls.items()) {
            if (!id.starts_with("page-label-"))
                continue;
            ++labels;
            const std::string row_id = "page-" + id.substr(std::string_view("page-label-").size());
            if (!controls.contains(row_id))
                return ::testing::AssertionFailure() << "no row " << row_id;
            const Json& row = controls.at(row_id);
            const double label_end = label.value("x", 0.0) + label.value("width", 0.0);
            const double room_end = row.value("x", 0.0) + row.value("width", 0.0) - 10 * scale;
            if (label_end > room_end - 0.5 * scale)
                return ::testing::AssertionFailure()
                       << id << " (" << label.value("text", "") << ") is cut: it ends at "
                       << label_end << ", its room at " << room_end;
            if (row.value("x", 0.0) + row.value("width", 0.0) >
                column.value("x", 0.0) + column.value("width", 0.0) + 0.5)
                return ::testing::AssertionFailure() << row_id << " runs out of the column";
        }
        if (labels < 9)
            return ::testing::AssertionFailure() << "only " << labels << " page labels";
        const std::string display = output_of("xdotool getdisplaygeometry");
        const int screen_width = std::atoi(display.c_str());
        const Geometry window = geometry_of(settings_window_);
        if (window.x < 0 || window.x + window.width > screen_width)
            return ::testing::AssertionFailure()
                   << "the window " << text_of(window) << " leaves the screen " << display;
        return ::testing::AssertionSuccess();
    }

    // At a scaling, the page list in both themes and both languages.
    void expect_whole_page_names_at_scale(int dpi) {
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_NO_FATAL_FAILURE(open_history());
        ASSERT_NO_FATAL_FAILURE(open_settings());
        for (const std::string_view language : {"en", "zh-CN"}) {
            for (const std::string_view theme : {"light", "dark"}) {
                ASSERT_NO_FATAL_FAILURE(set_look(theme, language));
                Json last;
                ASSERT_TRUE(wait_for_report(
                    [&](const Json& r) { return settings_controls(r) != nullptr; }, &last));
                const auto shot =
                    screenshot("pages-" + std::string(language) + "-" + std::string(theme) + "-" +
                               std::to_string(dpi) + "dpi");
                EXPECT_TRUE(whole_page_names(*settings_controls(last), dpi / 96.0))
                    << language << " " << theme << ", screenshot " << shot.string();
            }
        }
    }

    // At a scaling: the settings window opened from the history window stacks above it.
    void expect_opens_above_history(int dpi) {
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_NO_FATAL_FAILURE(open_history());
        ASSERT_TRUE(report().has_value());
        const std::uint64_t history = window_of(*report());
        ASSERT_NO_FATAL_FAILURE(open_settings_over_history());
        const auto stacked_above = [&] {
            const std::string stacking = output_of("xprop -root _NET_CLIENT_LIST_STACKING");
            std::vector<std::uint64_t> order;
            for (std::size_t at = stacking.find("0x"); at != std::string::npos;
                 at = stacking.find("0x", at + 2))
                order.push_back(std::strtoull(stacking.c_str() + at, nullptr, 16));
            const auto settings_at = std::ranges::find(order, settings_window_);
            const auto history_at = std::ranges::find(order, history);
            return settings_at != order.end() && history_at != order.end() &&
                   settings_at > history_at;
        };
        EXPECT_TRUE(poll_until(stacked_above))
            << output_of("xprop -root _NET_CLIENT_LIST_STACKING") << " settings "
            << settings_window_ << " history " << history << ", screenshot "
            << screenshot("under-history-" + std::to_string(dpi) + "dpi");
        EXPECT_TRUE(poll_until([&] { return active_window() == settings_window_; }));
        screenshot("above-history-" + std::to_string(dpi) + "dpi");
    }

    // At a scaling, in both languages and themes: 999999 typed into the paste delay and stepped
    // down is taken as 2000, less one step, and the field's note says so.
    void expect_out_of_range_note(int dpi) {
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_NO_FATAL_FAILURE(open_history());
        ASSERT_NO_FATAL_FAILURE(open_settings());
        ASSERT_NO_FATAL_FAILURE(select_page("clip"));
        const auto note_of = [&](const Json& r) -> std::optional<std::string> {
            const Json* controls = settings_controls(r);
            if (controls == nullptr || !controls->contains("number-notice-DefaultPasteDelay"))
                return std::nullopt;
            return controls->at("number-notice-DefaultPasteDelay").value("text", "");
        };
        for (const std::string_view language : {"en", "zh-CN"}) {
            for (const std::string_view theme : {"light", "dark"}) {
                ASSERT_NO_FATAL_FAILURE(set_look(theme, language));
                ASSERT_TRUE(click_field("number-DefaultPasteDelay"));
                press("ctrl+a");
                type("999999");
                Json last;
                ASSERT_TRUE(wait_for_report(
                    [](const Json& r) {
                        const Json* controls = settings_controls(r);
                        return controls != nullptr &&
                               controls->contains("number-DefaultPasteDelay");
                    },
                    &last));
                const Json& number = settings_controls(last)->at("number-DefaultPasteDelay");
                // The "−" step at the frame's left end.
                ASSERT_TRUE(click_at(
                    {std::lround(number.value("x", 0.0) + 8 * dpi / 96.0),
                     std::lround(number.value("y", 0.0) + number.value("height", 0.0) / 2)},
                    1));
                const std::string note =
                    language == "en"
                        ? "Delay before paste must be between 0 and 2000; 999999 was taken as 2000."
                        : "粘贴前延迟必须在 0 到 2000 之间；999999 按 2000 计算。";
                EXPECT_TRUE(
                    wait_for_report([&](const Json& r) { return note_of(r) == note; }, &last))
                    << note_of(last).value_or("no note");
                EXPECT_TRUE(poll_until([&] {
                    return stored_value("clip", "DefaultPasteDelay") == Json(1950);
                })) << stored_value("clip", "DefaultPasteDelay");
                screenshot("clamped-" + std::string(language) + "-" + std::string(theme) + "-" +
                           std::to_string(dpi) + "dpi");

                ASSERT_TRUE(click_field("number-DefaultPasteDelay"));
                press("ctrl+a");
                type("100");
                press("Return");
                EXPECT_TRUE(
                    wait_for_report([&](const Json& r) { return !note_of(r).has_value(); }, &last))
                    << note_of(last).value_or("no note");
                EXPECT_TRUE(poll_until(
                    [&] { return stored_value("clip", "DefaultPasteDelay") == Json(100); }));
            }
        }
    }

    // The window manager of this test's X server (the openbox scripts/with-xvfb started on the
    // display this test runs on); 0 when none is found.
    static pid_t window_manager_pid() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr)
            return 0;
        const std::string wanted = std::string("DISPLAY=") + display;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.front())))
                continue;
            if (test::file_content(entry.path() / "comm") != "openbox\n")
                continue;
            std::string environment = test::file_content(entry.path() / "environ");
            for (std::size_t at = 0; at < environment.size();) {
                const std::size_t end = environment.find('\0', at);
                if (environment.substr(at, end - at) == wanted)
                    return static_cast<pid_t>(std::stol(name));
                if (end == std::string::npos)
                    break;
                at = end + 1;
            }
        }
        return 0;
    }

    // At a desktop scaling the window opens at the tokens' 640 x 600 logical pixels; the
    // screenshots show its Global and Triggers pages at that scale.
    void expect_opens_at_scale(int dpi) {
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_NO_FATAL_FAILURE(open_history());
        ASSERT_NO_FATAL_FAILURE(open_settings());
        ASSERT_NE(settings_window_, 0u);
        const double scale = dpi / 96.0;
        // A screen lower than the window keeps it to the screen's height.
        const std::string display = output_of("xdotool getdisplaygeometry");
        const double screen_height = std::atof(display.substr(display.find(' ') + 1).c_str());
        const double height = std::min(600 * scale, screen_height);
        EXPECT_TRUE(poll_until([&] {
            return std::abs(geometry_value(settings_window_, "WIDTH") - 640 * scale) <= 2 &&
                   std::abs(geometry_value(settings_window_, "HEIGHT") - height) <= 2;
        })) << geometry_value(settings_window_, "WIDTH")
            << " x " << geometry_value(settings_window_, "HEIGHT") << " on " << display;
        const auto shot = screenshot("global-" + std::to_string(dpi) + "dpi");
        RecordProperty("screenshot", shot.string());
        ASSERT_NO_FATAL_FAILURE(select_page("trigger"));
        screenshot("trigger-" + std::to_string(dpi) + "dpi");
    }

    // Whether the report shows the settings window's element `id` with some height, wholly
    // inside the page's scrolling content.
    static bool shows_inside_content(const Json& report, std::string_view id) {
        const Json* controls = settings_controls(report);
        if (controls == nullptr || !controls->contains(std::string(id)) ||
            !controls->contains("settings-content"))
            return false;
        const Json& element = controls->at(std::string(id));
        const Json& content = controls->at("settings-content");
        const double top = element.value("y", 0.0);
        const double content_top = content.value("y", 0.0);
        return element.value("height", 0.0) >= 12 && element.value("width", 0.0) >= 12 &&
               top >= content_top &&
               top + element.value("height", 0.0) <=
                   content_top + content.value("height", 0.0) + 0.5;
    }
    // The number of actions in TextActionData.json (-1 when it cannot be read).
    long stored_text_action_count() const {
        const Json actions = config_file_value("TextActionData.json", "Actions");
        return actions.is_array() ? static_cast<long>(actions.size()) : -1;
    }

    // The text-actions page as a user meets it at a desktop scaling: the three stored actions
    // show as cards with their buttons, Add opens a form whose fields have room, Save refuses
    // an action without a find text with the reason beside the button and stores nothing, and
    // with a find text typed the action is saved.
    void expect_text_actions_page_at_scale(int dpi) {
        test::write_test_file(folder_ / "data" / "Configs" / "TextActionData.json",
                              R"({"Actions": [)"
                              R"({"Title": "Upper", "Type": "Send", "Data": {"Text": "U"}},)"
                              R"({"Title": "Quote", "Type": "Send", "Data": {"Text": "Q"}},)"
                              R"({"Title": "Trim", "Type": "Send", "Data": {"Text": "T"}}]})");
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_NO_FATAL_FAILURE(open_history());
        ASSERT_NO_FATAL_FAILURE(open_settings());
        ASSERT_NO_FATAL_FAILURE(select_page("textAction"));
        const std::string scale = std::to_string(dpi) + "dpi";
        Json last;
        EXPECT_TRUE(wait_for_report(
            [](const Json& r) {
                for (const char* id : {"add-action", "text-action:0", "edit:0", "delete:0"}) {
                    if (!shows_inside_content(r, id))
                        return false;
                }
                return true;
            },
            &last))
            << "the list does not show its actions: " << dump_json_compact(last);
        screenshot("list-" + scale);
        // The others are a scroll away at most, as on any page.
        for (const char* id : {"text-action:1", "text-action:2", "delete:2"}) {
            EXPECT_TRUE(reveal(id));
            EXPECT_TRUE(
                wait_for_report([&](const Json& r) { return shows_inside_content(r, id); }, &last))
                << id << ": " << dump_json_compact(last);
        }
        screenshot("list-end-" + scale);

        ASSERT_TRUE(reveal("add-action"));
        ASSERT_TRUE(click_settings("add-action"));
        EXPECT_TRUE(wait_for_report(
            [](const Json& r) {
                for (const char* id : {"text-action-editor-header", "text-action-field:title",
                                       "text-action-field:group", "text-action-kinds",
                                       "text-action-field:description"}) {
                    if (!shows_inside_content(r, id))
                        return false;
                }
                return true;
            },
            &last))
            << "the form shows no fields: " << dump_json_compact(last);
        screenshot("form-" + scale);

        // The title input has the keyboard once the form opens.
        type("Shout");
        ASSERT_TRUE(reveal("save-action"));
        ASSERT_TRUE(click_settings("save-action"));
        EXPECT_TRUE(wait_for_report(
            [](const Json& r) { return shows_inside_content(r, "text-action-error"); }, &last))
            << "no refusal beside Save: " << dump_json_compact(last);
        screenshot("refused-" + scale);
        EXPECT_EQ(stored_text_action_count(), 3);

        ASSERT_TRUE(click_field("text-action-field:data:Pattern"));
        type("shout");
        ASSERT_TRUE(reveal("save-action"));
        ASSERT_TRUE(click_settings("save-action"));
        EXPECT_TRUE(poll_until([&] { return stored_text_action_count() == 4; }))
            << test::file_content(folder_ / "data" / "Configs" / "TextActionData.json");
        EXPECT_TRUE(reveal("text-action:3")) << "the saved action is not listed";
        screenshot("saved-" + scale);
    }

    // The System section of the Global page in the language, at a desktop scaling: start at
    // sign-in is a switch, and administrator mode, which this desktop does not carry out, says
    // that it is not available instead of offering one; its stored value stays.
    void expect_unavailable_system_rows(int dpi, std::string_view language) {
        test::write_test_file(folder_ / "data" / "Configs" / "GlobalConfig.json",
                              R"({"UiLanguage": ")" + std::string(language) + R"("})");
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_NO_FATAL_FAILURE(open_history());
        ASSERT_NO_FATAL_FAILURE(open_settings());
        Json last;
        EXPECT_TRUE(wait_for_report(
            [](const Json& r) {
                const Json* controls = settings_controls(r);
                return controls != nullptr && shows_inside_content(r, "switch-LaunchAtStartup") &&
                       shows_inside_content(r, "unavailable-RunAsAdministrator") &&
                       !controls->contains("switch-RunAsAdministrator");
            },
            &last))
            << dump_json_compact(last);
        screenshot("system-" + std::string(language) + "-" + std::to_string(dpi) + "dpi");
        const Json before = stored_value("homeGlobal", "RunAsAdministrator");
        ASSERT_TRUE(click_settings("unavailable-RunAsAdministrator"));
        EXPECT_EQ(stored_value("homeGlobal", "RunAsAdministrator"), before);
        EXPECT_NE(config_file_value("GlobalConfig.json", "RunAsAdministrator"), Json(true));
    }

    // The text of the status bar's line (empty while the report shows none).
    static std::string status_text(const Json& report) {
        const Json* controls = settings_controls(report);
        if (controls == nullptr || !controls->contains("settings-status-text"))
            return {};
        return controls->at("settings-status-text").value("text", "");
    }

    // At a scaling: a colour the Global page refuses, typed into the background colour's field
    // and sent with Enter, shows the form's notice above the groups, and a valid colour then
    // takes it away; through both the field the user types in stays where it was on screen and
    // the pointer rests over the same field.
    void expect_field_stays_through_a_refusal(int dpi) {
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_NO_FATAL_FAILURE(open_history());
        ASSERT_NO_FATAL_FAILURE(open_settings());
        const std::string row_id = "settings-row-global-WindowBackgroundColor";
        const std::string swatch_id = "pick-color-WindowBackgroundColor";
        ASSERT_TRUE(reveal(row_id));
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) { return shows_inside_content(r, swatch_id); }, &last));
        const Json before = settings_controls(last)->at(row_id);
        const Json swatch = settings_controls(last)->at(swatch_id);
        // Into the text beside the swatch, where the pointer then rests.
        const double scale = dpi / 96.0;
        const std::pair<long, long> pointer{
            std::lround(swatch.value("x", 0.0) + swatch.value("width", 0.0) + 40 * scale),
            std::lround(swatch.value("y", 0.0) + swatch.value("height", 0.0) / 2)};
        ASSERT_TRUE(click_at(pointer, 1));
        const std::string shots = std::to_string(dpi) + "dpi";
        screenshot("colour-before-" + shots);

        const auto row_of = [&](const Json& r) -> std::optional<Json> {
            const Json* controls = settings_controls(r);
            if (controls == nullptr || !controls->contains(row_id))
                return std::nullopt;
            return controls->at(row_id);
        };
        // The row where it was, with the pointer inside it.
        const auto in_place = [&](const Json& row) {
            return std::abs(row.value("y", 0.0) - before.value("y", 0.0)) <= 0.5 &&
                   std::abs(row.value("x", 0.0) - before.value("x", 0.0)) <= 0.5 &&
                   pointer.second >= row.value("y", 0.0) &&
                   pointer.second < row.value("y", 0.0) + row.value("height", 0.0);
        };
        press("ctrl+a");
        type("red-ish");
        press("Return");
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json* controls = settings_controls(r);
                return status_text(r).starts_with("Save failed") && controls != nullptr &&
                       controls->contains("settings-form-notice");
            },
            &last))
            << "no refusal: " << status_text(last);
        const auto shot = screenshot("colour-refused-" + shots);
        ASSERT_TRUE(row_of(last));
        EXPECT_TRUE(in_place(*row_of(last)))
            << "the field moved from " << before.dump() << " to " << row_of(last)->dump()
            << " under the pointer at " << pointer.second << "; screenshot " << shot.string();
        EXPECT_EQ(stored_value("global", "WindowBackgroundColor"), Json("#FFFFFFFF"));

        // The caret is still in the field: a valid colour replaces the refused one.
        press("ctrl+a");
        type("#FFFFFFFF");
        press("Return");
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json* controls = settings_controls(r);
                return controls != nullptr && !controls->contains("settings-form-notice") &&
                       !status_text(r).starts_with("Save failed") && row_of(r);
            },
            &last))
            << "the refusal stays: " << status_text(last);
        const auto after = screenshot("colour-taken-" + shots);
        EXPECT_TRUE(in_place(*row_of(last)))
            << "the field moved from " << before.dump() << " to " << row_of(last)->dump()
            << " under the pointer at " << pointer.second << "; screenshot " << after.string();
    }

    Json history_controls_;
    std::uint64_t settings_window_ = 0;
};

TEST_F(LiveSettings, ARecordedHistoryHotkeyShowsTheWindowAndTheOldChordNoLonger) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    ASSERT_NO_FATAL_FAILURE(select_page("trigger"));
    const Json before = stored_value("trigger", "HotkeyClipToggle");

    // The recorder takes the next chord pressed on the keyboard.
    ASSERT_TRUE(click_field("hotkey-HotkeyClipToggle"));
    press(kNewHotkey);
    ASSERT_TRUE(poll_until([&] { return stored_value("trigger", "HotkeyClipToggle") != before; }))
        << "the chord was never saved: " << stored_value("trigger", "HotkeyClipToggle");
    const Json recorded = stored_value("trigger", "HotkeyClipToggle");
    EXPECT_EQ(recorded, "Ctrl+Alt+K") << before;
    EXPECT_EQ(config_file_value("GlobalHotkeys.json", "HotkeyShowClipboard"), recorded);
    screenshot("recorded");
    ASSERT_NO_FATAL_FAILURE(close_settings());

    // The old chord is not the program's any more: the terminal gets it, and the window stays
    // hidden while the report is rewritten twice after the terminal had it.
    ASSERT_NO_FATAL_FAILURE(hide_history_behind_the_terminal());
    press(test::kHistoryHotkey);
    type("old chord");
    press("Return");
    ASSERT_TRUE(poll_until([&] { return front_->typed().ends_with("old chord\n"); }))
        << "the terminal got '" << front_->typed() << "'";
    Json seen;
    const double typed_at = report().value_or(Json::object()).value("elapsedMs", 0.0);
    bool shown_meanwhile = false;
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            shown_meanwhile = shown_meanwhile || shown(r);
            return r.value("elapsedMs", 0.0) > typed_at + 1000;
        },
        &seen));
    EXPECT_FALSE(shown_meanwhile) << "the old chord still shows the window";

    // The new chord shows the window without taking the focus from the terminal.
    press(kNewHotkey);
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &seen))
        << seen.dump(2) << ", screenshot " << screenshot("new-chord-not-shown");
    EXPECT_EQ(active_window(), front_->window());
}

TEST_F(LiveSettings, ASwitchTurnedOffIsInTheConfigurationFile) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    const Json before = stored_value("global", "WindowBackgroundFrostedGlass");
    ASSERT_TRUE(before.is_boolean()) << before;

    ASSERT_TRUE(click_field("switch-WindowBackgroundFrostedGlass"));
    EXPECT_TRUE(poll_until([&] {
        return config_file_value("GlobalConfig.json", "WindowBackgroundFrostedGlass") ==
               Json(!before.get<bool>());
    })) << test::file_content(folder_ / "data" / "Configs" / "GlobalConfig.json");
    // The probe comes to show the page as the user left it: nothing left to write, and the
    // change can be undone (a report written before the click may still be the last one).
    Json last;
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            const Json& s = settings_of(r);
            return s.is_object() && s.value("canUndo", false) && !s.value("pendingWrites", true);
        },
        &last))
        << settings_of(last).dump(2);
    const Json& settings = settings_of(last);
    EXPECT_EQ(settings.value("activeCategory", ""), "global");
    EXPECT_EQ(settings.value("query", "?"), "");
    EXPECT_EQ(settings.value("matchCount", -1), 0);
    EXPECT_FALSE(settings.value("closed", true));
    EXPECT_FALSE(settings.value("leaving", true));
    EXPECT_TRUE(settings.value("message", Json()).is_null()) << settings.dump(2);
    EXPECT_EQ(stored_value("global", "WindowBackgroundFrostedGlass"), Json(!before.get<bool>()));
    ASSERT_NO_FATAL_FAILURE(close_settings());
}

// A history limit below the clips the history holds asks in the settings window first:
// Cancel keeps every clip and the limit; Delete stores the limit and the oldest clips go. A
// number out of range over the loopback API is refused with its range and changes nothing.
TEST_F(LiveSettings, ALowerHistoryLimitDeletesClipsOnlyAfterTheConfirmation) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "limit clip " + std::to_string(i) + "\n";
    EXPECT_EQ(host_->ok("clip.items.addText", {{"text", lines}, {"lineByLine", true}})["count"],
              30);
    const auto unpinned = [&] {
        return host_->ok("clip.config.get").value("nonPinnedItemCount", -1);
    };
    ASSERT_EQ(unpinned(), 30);
    const Json refused = host_->rpc(
        "settings.form.update",
        {{"configId", "clip"}, {"values", {{"MaxItemSize", std::uint64_t{4294967301}}}}});
    EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
    EXPECT_NE(refused.dump().find("1000000"), std::string::npos) << refused.dump();
    ASSERT_NO_FATAL_FAILURE(open_settings());
    ASSERT_NO_FATAL_FAILURE(select_page("clip"));
    const Json before = stored_value("clip", "MaxItemSize");

    ASSERT_TRUE(click_field("preset-MaxItemSize-25"));
    ASSERT_TRUE(click_settings("settings-removal-cancel"));
    Json last;
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            const Json* controls = settings_controls(r);
            return controls != nullptr && !controls->contains("settings-removal-card");
        },
        &last));
    EXPECT_EQ(unpinned(), 30);
    EXPECT_EQ(stored_value("clip", "MaxItemSize"), before);

    ASSERT_TRUE(click_field("preset-MaxItemSize-25"));
    screenshot("history-limit-confirmation");
    ASSERT_TRUE(click_settings("settings-removal-confirm"));
    EXPECT_TRUE(poll_until([&] { return unpinned() == 25; })) << unpinned();
    EXPECT_EQ(stored_value("clip", "MaxItemSize"), Json(25));
    EXPECT_EQ(config_file_value("ClipConfig.json", "maxItemSize"), Json(25));
    ASSERT_NO_FATAL_FAILURE(close_settings());
}

TEST_F(LiveSettings, AFileEditedWhileTheWindowIsOpenKeepsTheEditThroughASwitch) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    const std::filesystem::path configs = folder_ / "data" / "Configs";
    const Json before = stored_value("global", "WindowBackgroundFrostedGlass");
    ASSERT_TRUE(before.is_boolean()) << before;
    // The first switch writes GlobalConfig.json; the program has written ClipConfig.json since
    // its start.
    ASSERT_TRUE(click_field("switch-WindowBackgroundFrostedGlass"));
    ASSERT_TRUE(poll_until([&] {
        return config_file_value("GlobalConfig.json", "WindowBackgroundFrostedGlass") ==
               Json(!before.get<bool>());
    })) << test::file_content(configs / "GlobalConfig.json");
    ASSERT_TRUE(config_file_value("ClipConfig.json", "showCopyMessage").is_boolean());

    // Both files edited in an editor while the window stays open.
    const auto edit = [&](std::string_view file, std::string_view key, const Json& value) {
        Json document = Json::parse(test::file_content(configs / file));
        document[std::string(key)] = value;
        test::write_test_file(configs / file, document.dump(4));
    };
    const Json copy_message = !config_file_value("ClipConfig.json", "showCopyMessage").get<bool>();
    ASSERT_NO_FATAL_FAILURE(edit("GlobalConfig.json", "WindowBackgroundBlend", 42));
    ASSERT_NO_FATAL_FAILURE(edit("ClipConfig.json", "showCopyMessage", copy_message));

    // The switch clicked back: it is written, and both edits stay in their files and reach the
    // program.
    ASSERT_TRUE(click_field("switch-WindowBackgroundFrostedGlass"));
    EXPECT_TRUE(poll_until([&] {
        return config_file_value("GlobalConfig.json", "WindowBackgroundFrostedGlass") == before;
    })) << test::file_content(configs / "GlobalConfig.json");
    EXPECT_EQ(config_file_value("GlobalConfig.json", "WindowBackgroundBlend"), 42)
        << test::file_content(configs / "GlobalConfig.json");
    EXPECT_EQ(config_file_value("ClipConfig.json", "showCopyMessage"), copy_message)
        << test::file_content(configs / "ClipConfig.json");
    EXPECT_EQ(stored_value("global", "WindowBackgroundBlend"), 42);
    EXPECT_EQ(stored_value("clip", "ShowCopyMessage"), copy_message);
    screenshot("outside-edit-kept");
    ASSERT_NO_FATAL_FAILURE(close_settings());
}

TEST_F(LiveSettings, TheInterfaceLanguageChangesTheHistoryWindowsTextsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    Json last;
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return r.value("language", "") == "en"; }, &last));
    const Json english_tabs = last.at("categoryLabels");
    ASSERT_NO_FATAL_FAILURE(open_settings());

    ASSERT_TRUE(click_field("choice-trigger-UiLanguage"));
    // The open popup lists the languages in the order of the field's items: system, zh-CN, en.
    ASSERT_TRUE(click_settings("settings-choice-option-1"));
    // The process's language flips first and the window rebuilds its tabs after it: a report
    // written in between shows the new language over the old tabs.
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) {
            return r.value("language", "") == "zh-CN" &&
                   r.value("searchPlaceholder", "") == "搜索" &&
                   r.value("categoryLabels", Json()) != english_tabs;
        },
        &last))
        << last.dump(2);
    EXPECT_EQ(config_file_value("GlobalConfig.json", "UiLanguage"), "zh-CN");
    // The settings window follows: its title is the Chinese one within a tick.
    EXPECT_TRUE(poll_until([] { return settings_x_window("Quillmarsh 设置") != 0; }))
        << output_of("xdotool search --name Quillmarsh getwindowname %@ 2>/dev/null");
    screenshot("chinese");
}

TEST_F(LiveSettings, QuittingFromTheTrayClosesTheWindowAfterItsWrite) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    const Json before = stored_value("global", "WindowBackgroundFrostedGlass");
    ASSERT_TRUE(before.is_boolean()) << before;
    ASSERT_TRUE(click_field("switch-WindowBackgroundFrostedGlass"));
    ASSERT_NO_FATAL_FAILURE(exit_from_tray());
    EXPECT_EQ(host_->process().exit_code(), 0) << host_->process().err();
    EXPECT_EQ(config_file_value("GlobalConfig.json", "WindowBackgroundFrostedGlass"),
              Json(!before.get<bool>()));
}

// The tray's Settings entry and the launcher's "setting" verb, given to a later start, open the
// one window on their pages; a second verb while it is open moves it to its own page.
TEST_F(LiveSettings, TheTrayEntryAndTheSettingVerbOpenTheWindowOnTheirPages) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Settings"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return settings_of(r).value("activeCategory", "") == "global"; },
        &last))
        << settings_of(last).dump(2);
    ASSERT_NO_FATAL_FAILURE(close_settings());

    for (const auto& [page, shown] : {std::pair{"hotkeys", "trigger"}, std::pair{"clip", "clip"}}) {
        test::ProgramHost verb(folder_ / "data", {}, {"setting", page});
        EXPECT_EQ(verb.process().exit_code(), 0) << verb.process().err();
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) {
                return settings_of(r).value("activeCategory", "") == shown &&
                       !settings_of(r).value("leaving", true);
            },
            &last))
            << page << ": " << settings_of(last).dump(2);
        EXPECT_TRUE(poll_until([] { return settings_x_window() != 0; }));
    }
    EXPECT_EQ(output_of("xdotool search --onlyvisible --name '^Quillmarsh Settings$' | wc -l"),
              "1\n");
}

TEST_F(LiveSettings, TheTextActionsPageListsItsActionsAndRefusesAnEmptyFindTextAt96Dpi) {
    expect_text_actions_page_at_scale(96);
}

TEST_F(LiveSettings, TheTextActionsPageListsItsActionsAndRefusesAnEmptyFindTextAt144Dpi) {
    expect_text_actions_page_at_scale(144);
}

TEST_F(LiveSettings, TheAdministratorRowSaysItIsUnavailableAt96DpiInEnglish) {
    expect_unavailable_system_rows(96, "en");
}

TEST_F(LiveSettings, TheAdministratorRowSaysItIsUnavailableAt144DpiInChinese) {
    expect_unavailable_system_rows(144, "zh-CN");
}

TEST_F(LiveSettings, TheWindowOpensAtItsSizeAt96Dpi) {
    expect_opens_at_scale(96);
}

TEST_F(LiveSettings, TheWindowOpensAtItsSizeAt144Dpi) {
    expect_opens_at_scale(144);
}

TEST_F(LiveSettings, ThePageListShowsWholeNamesAt96Dpi) {
    expect_whole_page_names_at_scale(96);
}

TEST_F(LiveSettings, ThePageListShowsWholeNamesAt144Dpi) {
    expect_whole_page_names_at_scale(144);
}

// A window moved and resized opens again where it was left and as large: after its close in the
// same run, and after the program's next start (its WindowState file).
TEST_F(LiveSettings, TheWindowOpensAgainWhereAndAsLargeAsItWasLeft) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    const std::string id = std::to_string(settings_window_);
    ASSERT_TRUE(command_succeeds("xdotool windowsize --sync " + id + " 760 520"));
    ASSERT_TRUE(command_succeeds("xdotool windowmove --sync " + id + " 40 60"));
    Geometry left;
    ASSERT_TRUE(poll_until([&] {
        left = geometry_of(settings_window_);
        return std::abs(left.width - 760) <= 2 && std::abs(left.height - 520) <= 2;
    })) << text_of(left);
    // The placement is the window's once the program has seen it.
    ASSERT_TRUE(poll_until([&] {
        return test::file_content(folder_ / "data" / "WindowState" /
                                  "main_host_window_webview.json")
                   .find("760") != std::string::npos;
    })) << "the window state file never had the new size";
    ASSERT_NO_FATAL_FAILURE(close_settings());

    ASSERT_NO_FATAL_FAILURE(open_settings_by_verb());
    Geometry reopened;
    EXPECT_TRUE(poll_until([&] {
        reopened = geometry_of(settings_window_);
        return near(reopened, left);
    })) << "left at "
        << text_of(left) << ", opened at " << text_of(reopened);
    screenshot("reopened");

    ASSERT_NO_FATAL_FAILURE(exit_from_tray());
    EXPECT_EQ(host_->process().exit_code(), 0) << host_->process().err();
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ASSERT_NO_FATAL_FAILURE(open_settings_by_verb());
    EXPECT_TRUE(poll_until([&] {
        reopened = geometry_of(settings_window_);
        return near(reopened, left);
    })) << "left at "
        << text_of(left) << ", opened after a restart at " << text_of(reopened);
    screenshot("reopened-after-restart");
}

// The history window stays on top of other windows; the settings window it opens comes up
// above it, as the X server stacks them, and takes the keyboard.
TEST_F(LiveSettings, TheWindowOpensAboveTheHistoryWindowAt96Dpi) {
    expect_opens_above_history(96);
}

TEST_F(LiveSettings, TheWindowOpensAboveTheHistoryWindowAt144Dpi) {
    expect_opens_above_history(144);
}

// A window manager that does not answer leaves the settings window unable to come forward when
// the launcher's "setting" verb asks for it again: the history window says why on its error
// line, in the interface language, instead of only the program's standard error; once the
// manager answers again the window comes up as asked.
TEST_F(LiveSettings, AFailureToComeForwardIsShownOnTheHistoryWindow) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    ASSERT_TRUE(
        command_succeeds("xdotool windowactivate --sync " + std::to_string(front_->window())));
    ASSERT_TRUE(poll_until([&] { return active_window() == front_->window(); }));
    const pid_t manager = window_manager_pid();
    ASSERT_NE(manager, 0) << "no openbox on " << std::getenv("DISPLAY");
    ASSERT_EQ(::kill(manager, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{manager};
    test::ProgramHost verb(folder_ / "data", {}, {"setting", "clip"});
    EXPECT_EQ(verb.process().exit_code(), 0) << verb.process().err();
    Json last;
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.value("error", Json()) ==
                   Json("Quillmarsh could not confirm that it has the input focus.");
        },
        &last))
        << last.value("error", Json()).dump() << " " << settings_of(last).dump() << "\n"
        << host_->process().err();
    screenshot("not-forward");
    ::kill(manager, SIGCONT);
    EXPECT_TRUE(poll_until([&] { return active_window() == settings_window_; }));
}

// Of the Clipboard page only its category tabs save through their own button: the status bar
// says the page saves by itself, and the tabs' own note says they need their Save.
TEST_F(LiveSettings, TheExplicitSaveHintIsTheCategoryTabsOwn) {
    ASSERT_NO_FATAL_FAILURE(open_history());
    ASSERT_NO_FATAL_FAILURE(open_settings());
    ASSERT_NO_FATAL_FAILURE(select_page("clip"));
    for (const std::string_view language : {"en", "zh-CN"}) {
        ASSERT_NO_FATAL_FAILURE(set_look("light", language));
        const bool english = language == "en";
        const std::string automatic = english ? "Changes save automatically" : "修改后自动保存";
        const std::string tabs = english ? "Save category tabs explicitly" : "分类标签需点击保存";
        Json last;
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) {
                const Json* controls = settings_controls(r);
                return controls != nullptr && controls->contains("settings-status-text") &&
                       controls->at("settings-status-text").value("text", "") == automatic &&
                       controls->contains("category-tabs-save-note") &&
                       controls->at("category-tabs-save-note").value("text", "") == tabs;
            },
            &last))
            << (settings_controls(last) ? settings_controls(last)->dump() : "no settings");
        screenshot("save-hints-" + std::string(language));
    }
}

// A number typed outside its field's range and then stepped is taken at the range's end, and
// the field says so beside itself, in the interface language; a number typed in range clears
// the note.
TEST_F(LiveSettings, ANumberOutOfRangeSaysItWasTakenAtItsBoundAt96Dpi) {
    expect_out_of_range_note(96);
}

TEST_F(LiveSettings, ANumberOutOfRangeSaysItWasTakenAtItsBoundAt144Dpi) {
    expect_out_of_range_note(144);
}

// A refused value shows its notice above the page's groups without moving the field the user
// types in, and the notice goes the same way.
TEST_F(LiveSettings, ARefusedColourLeavesTheFieldWhereItIsAt96Dpi) {
    expect_field_stays_through_a_refusal(96);
}

TEST_F(LiveSettings, ARefusedColourLeavesTheFieldWhereItIsAt144Dpi) {
    expect_field_stays_through_a_refusal(144);
}

}  // namespace
}  // namespace qm
