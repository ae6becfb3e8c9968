#pragma once
// The history window's live tests' fixture: the real program started as a user starts it (live,
// not a test instance, so it has its tray) on a private X server, confined to the test's folder:
// its own data root, home and XDG folders, a runtime folder of its own (the single-instance lock
// and socket live there), and a session bus of its own on which a stand-in notification host
// (status_notifier_watcher.py) takes the tray icon. In front runs an xterm with `cat > FILE` as
// the application the user came from: it is the source of the copies and receives the pastes.
//
// What the window shows is read from its window state report (--report, rewritten every
// 500 ms), from the X server (xdotool) and from the loopback API; screenshots are kept under
// the test root's "artefacts" folder, which outlives the test's own folder.

#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/e2e/screen_geometry.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/json_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm::test {

inline constexpr std::string_view kFrontTitle = "qm-window-front";

// The bound of a wait on an outside dialog program (zenity, a GTK file dialog) or the file manager
// coming up, taking a path or going: a GTK program's start takes a second or two on an idle
// machine and many times that on two cores busy with the rest of the suite. It only ends a
// failing run.
inline constexpr std::chrono::seconds kDialogPatience{90};

// The name of a running process (its stat's second field), empty once it is gone.
inline std::string process_name(pid_t pid) {
    const std::string stat = file_content("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    return open == std::string::npos || close == std::string::npos || close < open
               ? std::string()
               : stat.substr(open + 1, close - open - 1);
}

// The processes whose parent is `parent`, each with its name.
inline std::vector<std::pair<pid_t, std::string>> children_of(pid_t parent) {
    std::vector<std::pair<pid_t, std::string>> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = file_content(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (fields >> state >> ppid && ppid == parent) {
            const auto pid = static_cast<pid_t>(std::stol(name));
            children.emplace_back(pid, process_name(pid));
        }
    }
    return children;
}

// The process started with the restart-parent argument on this data root; none while there is
// none.
inline std::optional<pid_t> replacement_on(const std::filesystem::path& data_root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string cmdline = file_content(entry.path() / "cmdline");
        if (cmdline.find(data_root.string()) != std::string::npos &&
            cmdline.find("--stowlark-restart-parent=") != std::string::npos) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return std::nullopt;
}

// Brings the outside dialog's window to the front and presses the keys there until `done` holds
// (a few tries, each given `patience`): on a busy machine the window manager may hand the focus
// back to the window the dialog belongs to between the activation and the keys, which then never
// reach the dialog. The activation has a bound of its own, as xdotool would wait for it forever.
inline bool press_in_dialog(std::uint64_t window, std::string_view keys,
                            const std::function<bool()>& done,
                            std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        (void)command_succeeds("timeout 30 xdotool windowactivate --sync " +
                               std::to_string(window) + " key --clearmodifiers --delay 30 " +
                               std::string(keys));
        if (poll_until(done, patience)) {
            return true;
        }
    }
    return false;
}
// The default hotkey that shows and hides the history window (Ctrl+Oem3, the backquote key).
inline constexpr std::string_view kHistoryHotkey = "ctrl+grave";
// The favorite panel's hotkey (Ctrl+Shift+Oem3 by default).
inline constexpr std::string_view kFavoritesHotkey = "ctrl+shift+grave";

// Where the screenshots of the live runs stay after the test (not in the checkout's history).
inline std::filesystem::path artefact_folder() {
    return std::filesystem::path(test::test_root()) / "artefacts" / "live-window";
}

// The labels of a menu's items as a desktop shows them, a separator as "-".
inline std::vector<std::string> menu_labels(const Json& items) {
    std::vector<std::string> labels;
    for (const Json& item : items) {
        if (!item.value("visible", true)) {
            continue;
        }
        labels.push_back(item.value("type", "") == "separator" ? "-" : item.value("label", ""));
    }
    return labels;
}

// The session's runtime folder: private to the user and, like /run/user/UID, short, because
// the sockets in it must fit a socket address (108 bytes), which a folder under the test root
// does not leave room for. Removed with everything in it afterwards.
class RuntimeFolder {
public:
    RuntimeFolder() {
        std::string pattern = "/tmp/qm-run-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a runtime folder in /tmp";
            return;
        }
        path_ = pattern;
    }
    ~RuntimeFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class LiveWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QM_LIVE_E2E") == nullptr) {
            GTEST_SKIP() << "runs only on the private X server of the desktop run";
        }
        // Everything a user session gives a program comes from the test's folder, so the live
        // (non-isolated) start touches nothing outside it.
        for (const char* sub : {"home", "config", "share", "cache", "state"}) {
            std::filesystem::create_directories(folder_ / sub);
        }
        ASSERT_FALSE(runtime_.path().empty());
        set_env("HOME", folder_ / "home");
        set_env("XDG_RUNTIME_DIR", runtime_.path());
        set_env("XDG_CONFIG_HOME", folder_ / "config");
        set_env("XDG_DATA_HOME", folder_ / "share");
        set_env("XDG_CACHE_HOME", folder_ / "cache");
        set_env("XDG_STATE_HOME", folder_ / "state");
        // English texts whatever the machine's language.
        set_env("LANG", "C.UTF-8");
        env_.push_back(std::make_unique<ScopedEnv>("LC_ALL", std::nullopt));
        env_.push_back(std::make_unique<ScopedEnv>("LANGUAGE", std::nullopt));

        bus_ = std::make_unique<PrivateBus>(folder_.path());
        ASSERT_FALSE(bus_->address().empty());
        set_env("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        watcher_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/python3", watcher(), "watch"});
        ASSERT_TRUE(watcher_->wait_for_out("ready\n")) << watcher_->err();

        // An xterm whose Shift+Insert and Ctrl+V paste the CLIPBOARD, in front.
        front_ = std::make_unique<XtermWitness>(
            XtermOptions{.title = std::string(kFrontTitle),
                         .resources = {"XTerm*VT100.translations: #override Ctrl <Key>v: "
                                       "insert-selection(CLIPBOARD) \\n Shift <Key>Insert: "
                                       "insert-selection(CLIPBOARD)"},
                         .utf8 = true,
                         .cat_into = folder_ / "typed.txt"});
        ASSERT_TRUE(front_->ready()) << front_->error();
    }

    void TearDown() override {
        if (host_ && !host_->process().exit_status(0ms)) {
            const std::vector<std::pair<pid_t, std::string>> children =
                children_of(host_->process().pid());
            host_->process().send_signal(SIGTERM);
            EXPECT_TRUE(host_->process().exit_status(kExitBound)) << "no exit after SIGTERM";
            // A dialog the program still showed would stay on this X server for the tests after
            // this one; each is ended only while it is the same program.
            for (const auto& [child, name] : children) {
                if (process_name(child) == name) {
                    ::kill(child, SIGKILL);
                }
            }
        }
        if (front_) {
            front_->close();
        }
        if (!saved_resources_.empty()) {
            EXPECT_TRUE(test::command_succeeds("xrdb -load '" + saved_resources_.string() + "'"));
        }
    }

    // Keeps the desktop's X resources to put them back when the test ends: the scaling is a
    // server-wide setting that the next test must not inherit.
    void keep_desktop_resources() {
        saved_resources_ = folder_ / "resources.xrdb";
        ASSERT_TRUE(test::command_succeeds("xrdb -query > '" + saved_resources_.string() + "'"));
    }

    // Starts the tests' strut panel, `height` px along the top of the screen, into `panel`, and
    // waits until the work area has given up its room.
    void start_top_panel(int height, std::unique_ptr<Child>& panel) {
        const std::optional<ScreenRect> screen = work_area();
        ASSERT_TRUE(screen.has_value()) << "no _NET_WORKAREA";
        panel = std::make_unique<Child>(std::vector<std::string>{
            "/usr/bin/python3", source_file(QM_STRUT_PANEL), std::to_string(height), "top"});
        ASSERT_TRUE(panel->wait_for_out("ready\n")) << panel->err();
        ASSERT_TRUE(poll_until([&] {
            const auto area = work_area();
            return area && area->y == screen->y + height && area->height == screen->height - height;
        })) << "the work area never gave up the panel's room: "
            << output_of("xprop -root _NET_WORKAREA");
    }

    // The desktop's scaling for the programs started from now on (keep_desktop_resources first).
    void set_dpi(int dpi) {
        ASSERT_FALSE(saved_resources_.empty()) << "the desktop's resources are not kept";
        const auto file = folder_ / "dpi.xrdb";
        test::write_test_file(file, "Xft.dpi: " + std::to_string(dpi) + "\n");
        ASSERT_TRUE(test::command_succeeds("xrdb -merge '" + file.string() + "'"));
    }

    // Starts the program live with its report and the further arguments (and program_env_ in
    // its environment); false (with its output) when its API never listens. Without
    // `data_root_argument` the program finds its data folder as at a user's start.
    ::testing::AssertionResult start(std::vector<std::string> args = {},
                                     bool data_root_argument = true) {
        args.insert(args.begin(), {"--report", report_path().string()});
        host_ = std::make_unique<ProgramHost>(
            data_root_argument ? folder_ / "data" : std::filesystem::path(),
            std::vector<std::string>{}, args, program_env_);
        auto ready = host_->ready();
        if (ready) {
            session_ = host_->ok("clip.webSession.create").value("sessionId", "");
        }
        return ready;
    }

    std::filesystem::path report_path() const { return folder_ / "report.json"; }

    // Starts the program as at sign-in, its window hidden, and waits for its first live report
    // (kept in `last`); false with the report seen when either step fails.
    ::testing::AssertionResult start_in_background(Json& last, bool data_root_argument = true) {
        if (auto started = start({"--background"}, data_root_argument); !started) {
            return started;
        }
        if (!wait_for_report(
                [](const Json& r) {
                    return r.value("mode", "") == "live" && r.contains("keyboard");
                },
                &last)) {
            return ::testing::AssertionFailure() << "no live report: " << last.dump(2);
        }
        return ::testing::AssertionSuccess();
    }

    // Starts the program in the background on a desktop at `dpi` (its resources put back after
    // the test), switches its UI to `language` (a value of the settings form) and waits for
    // the report to say `report_language`; the report seen last in `last`.
    void start_at(int dpi, std::string_view language, std::string_view report_language,
                  Json& last) {
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        ASSERT_TRUE(start_in_background(last));
        host_->ok("settings.form.update",
                  {{"configId", "global"}, {"values", {{"UiLanguage", std::string(language)}}}});
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) { return r.value("language", "") == report_language; }, &last));
    }

    // The last whole report the window wrote; none before the first or while it is rewritten.
    std::optional<Json> report() const {
        const std::string text = file_content(report_path());
        if (text.empty()) {
            return std::nullopt;
        }
        try {
            return Json::parse(text);
        } catch (const Json::exception&) {
            return std::nullopt;
        }
    }
    // Polls the report until `done` holds for it; the last report seen otherwise (for the
    // failure message) through `last`.
    bool wait_for_report(const std::function<bool(const Json&)>& done, Json* last = nullptr) {
        Json seen;
        bool held = false;
        poll_until([&] {
            // A program that ended writes no further report (unless it handed on to a
            // replacement, which writes the same report).
            if (host_ && !report_from_replacement_ && host_->process().exit_status(0ms)) {
                return true;
            }
            const auto current = report();
            if (!current) {
                return false;
            }
            seen = *current;
            try {
                held = done(seen);
            } catch (const Json::exception&) {
                held = false;
            }
            return held;
        });
        if (last != nullptr) {
            *last = seen;
        }
        return held;
    }
    static bool shown(const Json& report) {
        return report.contains("keyboard") && report.at("keyboard").is_object() &&
               report.at("keyboard").value("visible", false);
    }

    // The history window's X window as the report names it (0 before the host recorded one).
    static std::uint64_t window_of(const Json& report) {
        if (!report.contains("keyboard") || !report.at("keyboard").is_object()) {
            return 0;
        }
        return report.at("keyboard").value("hostHwnd", std::uint64_t{0});
    }
    // Whether the X server shows the window (mapped, and its frame too).
    static bool mapped(std::uint64_t window) {
        return window != 0 && output_of("xwininfo -id " + std::to_string(window) + " 2>/dev/null")
                                      .find("Map State: IsViewable") != std::string::npos;
    }
    // The window that has the keyboard focus, as a number (0 when none).
    static std::uint64_t active_window() {
        return std::strtoull(output_of("xdotool getactivewindow 2>/dev/null").c_str(), nullptr, 10);
    }

    // The preview popup while the X server shows it (0 when it does not), found by its class
    // and checked by its title.
    static std::uint64_t shown_popup() {
        const std::string found = test::output_of(
            "xdotool search --onlyvisible --class StowLarkHoverPopup 2>/dev/null | head -1");
        const std::uint64_t window = std::strtoull(found.c_str(), nullptr, 10);
        if (window == 0)
            return 0;
        const std::string title =
            test::output_of("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null");
        return title.starts_with("Quillmarsh hover preview") ? window : 0;
    }

    // A number of `xdotool getwindowgeometry --shell` ("X", "Y", "WIDTH", "HEIGHT").
    static int geometry_value(std::uint64_t window, std::string_view name) {
        const std::string geometry =
            "\n" + test::output_of("xdotool getwindowgeometry --shell " + std::to_string(window));
        const std::string key = "\n" + std::string(name) + "=";
        const auto at = geometry.find(key);
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + key.size());
    }

    // The middle of a control the report names (the window's, or the open menu's).
    static std::optional<std::pair<long, long>> middle(const Json& controls,
                                                       std::string_view name) {
        if (!controls.contains(name))
            return std::nullopt;
        const Json& b = controls.at(std::string(name));
        return std::pair{std::lround(b.value("x", 0.0) + b.value("width", 0.0) / 2),
                         std::lround(b.value("y", 0.0) + b.value("height", 0.0) / 2)};
    }
    // A click of `button` (1 left, 3 right) at a point of the screen.
    static ::testing::AssertionResult click_at(std::pair<long, long> at, int button) {
        const std::string move =
            "xdotool mousemove " + std::to_string(at.first) + " " + std::to_string(at.second);
        if (!test::command_succeeds(move) ||
            !test::command_succeeds("xdotool click " + std::to_string(button)))
            return ::testing::AssertionFailure() << "xdotool failed";
        return ::testing::AssertionSuccess();
    }
    static bool move_to(std::pair<long, long> at) {
        return test::command_succeeds("xdotool mousemove " + std::to_string(at.first) + " " +
                                      std::to_string(at.second));
    }

    // Clicks the control `name` of a part of the report (the favorites page, the panel) once
    // `controls` finds the part's controls object listing it (null while the part cannot act).
    ::testing::AssertionResult click_part_control(
        const std::function<const Json*(const Json&)>& controls, std::string_view name,
        int button = 1) {
        Json last;
        if (!wait_for_report(
                [&](const Json& r) {
                    const Json* c = controls(r);
                    return c != nullptr && c->contains(std::string(name));
                },
                &last))
            return ::testing::AssertionFailure() << "no control " << name << ": " << last.dump();
        return click_at(*middle(*controls(last), name), button);
    }

    // A member of the report that is an object (a window's controls, a page's state); null
    // while the report has none.
    static const Json* report_object(const Json& report, std::string_view member) {
        const auto it = report.find(member);
        return it == report.end() || !it->is_object() ? nullptr : &*it;
    }
    // The settings window's and the management window's controls by name; null while the
    // window is not open.
    static const Json* settings_controls(const Json& report) {
        return report_object(report, "settingsControls");
    }
    static const Json* management_controls(const Json& report) {
        return report_object(report, "managementControls");
    }
    static bool settings_shows(const Json& report, std::string_view id) {
        const Json* controls = settings_controls(report);
        return controls != nullptr && controls->contains(std::string(id));
    }
    static bool management_shows(const Json& report, std::string_view id) {
        const Json* controls = management_controls(report);
        return controls != nullptr && controls->contains(std::string(id));
    }
    // Whether the control lies wholly inside the settings window's visible content.
    static bool settings_in_view(const Json& report, std::string_view id) {
        if (!settings_shows(report, id) || !settings_shows(report, "settings-content"))
            return false;
        const Json& c = settings_controls(report)->at(std::string(id));
        const Json& v = settings_controls(report)->at("settings-content");
        const double top = c.value("y", 0.0);
        const double bottom = top + c.value("height", 0.0);
        return top >= v.value("y", 0.0) - 0.5 &&
               bottom <= v.value("y", 0.0) + v.value("height", 0.0) + 0.5;
    }
    // Turns the wheel over the settings content, a step at a time, until the control `id`
    // shows wholly, as a user scrolls down to it.
    void scroll_settings_into_view(const std::string& id, Json& last) {
        ASSERT_TRUE(poll_until([&] {
            if (!wait_for_report([&](const Json& r) { return settings_shows(r, id); }, &last))
                return false;
            if (settings_in_view(last, id))
                return true;
            if (const auto content = middle(*settings_controls(last), "settings-content")) {
                EXPECT_TRUE(move_to(*content));
                EXPECT_TRUE(test::command_succeeds("xdotool click 5"));
            }
            return false;
        })) << id
            << ": " << last.dump(2);
    }
    // Opens the settings' data page as a user does (tray, main window, its Data management
    // tab) and scrolls the settings content until its clear buttons show.
    void open_data_page(Json& last) {
        ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
        ASSERT_TRUE(click_part_control(&management_controls, "management:data"));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                const auto settings = r.find("settings");
                return settings != r.end() && settings->is_object() &&
                       settings->value("activeCategory", "") == "dataLocation" &&
                       settings_shows(r, "clear:false");
            },
            &last))
            << last.dump(2);
        ASSERT_NO_FATAL_FAILURE(scroll_settings_into_view("clear:false", last));
    }
    // Clears the whole history from the open data page as a user does: Clear all, then the
    // confirmation's Confirm; `last` then lists the pending clear's Undo.
    void confirm_clear_all(Json& last) {
        ASSERT_TRUE(click_part_control(&settings_controls, "clear:false"));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) { return settings_shows(r, "confirm-clear"); }, &last))
            << last.dump(2);
        ASSERT_NO_FATAL_FAILURE(scroll_settings_into_view("confirm-clear", last));
        ASSERT_TRUE(click_part_control(&settings_controls, "confirm-clear"));
        ASSERT_TRUE(
            wait_for_report([](const Json& r) { return settings_shows(r, "undo-clear"); }, &last))
            << last.dump(2);
    }
    // The favorite panel's part of a report: whether there is one, it, and whether the panel
    // shows, loaded and idle.
    static bool has_panel(const Json& report) {
        return report.contains("panel") && report.at("panel").is_object();
    }
    static const Json& panel(const Json& report) { return report.at("panel"); }
    static bool panel_ready(const Json& report) {
        return has_panel(report) && panel(report).value("presenting", false) &&
               panel(report).value("ready", false) && !panel(report).value("loading", true) &&
               !panel(report).value("commandInFlight", true);
    }
    // The id of the panel's item titled `title`; empty when it shows none.
    static std::string panel_item_id(const Json& report, std::string_view title) {
        for (const Json& item : panel(report).at("items"))
            if (item.value("title", "") == title)
                return item.value("id", "");
        return {};
    }
    // The favorites page's part of a report, and whether it is shown, loaded and idle.
    static const Json& favorites_page(const Json& report) { return report.at("favorites"); }
    static bool favorites_page_ready(const Json& report) {
        return report.contains("favorites") && report.at("favorites").is_object() &&
               favorites_page(report).value("active", false) &&
               !favorites_page(report).value("loading", true) &&
               !favorites_page(report).value("busy", true);
    }
    // The bounds of the element of the favorites page's entry titled `title` in its list `list`
    // ("rows" or "sidebar").
    static std::optional<Json> favorites_entry_bounds(const Json& report, std::string_view list,
                                                      std::string_view title) {
        if (!report.contains("favorites") || !favorites_page(report).is_object())
            return std::nullopt;
        for (const Json& entry : favorites_page(report).at(std::string(list))) {
            if (entry.value("title", "") != title)
                continue;
            const std::string element = entry.value("element", "");
            if (favorites_page(report).at("controls").contains(element))
                return favorites_page(report).at("controls").at(element);
        }
        return std::nullopt;
    }
    // Turns the shown history window to the favorites page (Tab) and waits until the page lists
    // a row titled each of `titles`.
    ::testing::AssertionResult turn_to_favorites(const std::vector<std::string>& titles,
                                                 Json& last) {
        press("Tab");
        if (!wait_for_report(
                [&](const Json& r) {
                    if (!favorites_page_ready(r))
                        return false;
                    for (const std::string& title : titles)
                        if (!favorites_entry_bounds(r, "rows", title))
                            return false;
                    return true;
                },
                &last))
            return ::testing::AssertionFailure()
                   << "the favorites page lists no rows " << ::testing::PrintToString(titles)
                   << ": " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // A point of a control's bounds: its middle across, `down` (0 top, 1 bottom) of its height.
    static std::pair<long, long> point_in(const Json& bounds, double down) {
        return {std::lround(bounds.value("x", 0.0) + bounds.value("width", 0.0) / 2),
                std::lround(bounds.value("y", 0.0) + bounds.value("height", 0.0) * down)};
    }
    // Whether the program still runs, and the end of what it wrote to stderr (for failures).
    std::string program_state() {
        const auto status = host_->process().exit_status(std::chrono::milliseconds(0));
        const std::string err = host_->process().err();
        return (status ? "ended with status " + std::to_string(*status) : std::string("running")) +
               "; stderr: " + err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    }
    // Clicks the history window's control `name` once the report lists it.
    ::testing::AssertionResult click_history_control(std::string_view name) {
        return click_part_control(
            [](const Json& r) -> const Json* {
                const auto found = r.find("controls");
                return found != r.end() && found->is_object() ? &*found : nullptr;
            },
            name);
    }
    // Clicks the entry `entry` of a part's open menu once `menu` finds the menu object ({"shown",
    // "controls"}) of the part (null while it has none), with a screenshot of the menu first.
    ::testing::AssertionResult choose_part_entry(
        const std::function<const Json*(const Json&)>& menu, std::string_view entry) {
        Json last;
        if (!wait_for_report(
                [&](const Json& r) {
                    const Json* m = menu(r);
                    return m != nullptr && m->value("shown", false) &&
                           m->at("controls").contains(std::string(entry));
                },
                &last))
            return ::testing::AssertionFailure()
                   << "no menu entry " << entry << ": " << last.dump();
        screenshot("menu-" + std::string(entry));
        return click_at(*middle(menu(last)->at("controls"), entry), 1);
    }

    // Presses the left button at `from` (unless it is held already: `press` false) and moves,
    // in small steps as a hand does, to `to`, keeping the button down.
    static ::testing::AssertionResult press_and_move(std::pair<long, long> from,
                                                     std::pair<long, long> to, bool press = true) {
        if (press && (!move_to(from) || !test::command_succeeds("xdotool mousedown 1")))
            return ::testing::AssertionFailure() << "xdotool cannot press";
        // Past the 3 px that start a drag first, then on in eight steps.
        if (!move_to({from.first + 1, from.second + 2}) ||
            !move_to({from.first + 2, from.second + 5}))
            return ::testing::AssertionFailure() << "xdotool cannot move";
        for (int step = 1; step <= 8; ++step) {
            const long x = from.first + 2 + (to.first - from.first - 2) * step / 8;
            const long y = from.second + 5 + (to.second - from.second - 5) * step / 8;
            if (!move_to({x, y}))
                return ::testing::AssertionFailure() << "xdotool cannot move";
        }
        return ::testing::AssertionSuccess();
    }
    static bool release() { return test::command_succeeds("xdotool mouseup 1"); }

    // Keys as the user presses them (XTEST), to whatever has the keyboard.
    static void press(std::string_view keys) {
        EXPECT_TRUE(command_succeeds("xdotool key --delay 30 " + std::string(keys)));
    }
    static void type(std::string_view text) {
        EXPECT_TRUE(command_succeeds("xdotool type --delay 40 -- '" + std::string(text) + "'"));
    }

    // Adds a text clip over the loopback API, as the newest; its id.
    std::string add_text(std::string_view text) {
        return host_->ok("clip.items.addText", {{"text", std::string(text)}})
            .at("createdIds")[0]
            .get<std::string>();
    }
    // Starts the program in the background with the texts as its history (the last one
    // newest), their ids appended to `ids`.
    ::testing::AssertionResult start_with_texts(const std::vector<std::string>& texts,
                                                std::vector<std::string>& ids) {
        Json last;
        if (auto started = start_in_background(last); !started)
            return started;
        for (const std::string& text : texts)
            ids.push_back(add_text(text));
        return ::testing::AssertionSuccess();
    }
    // Copies the text with xclip while the front xterm is the foreground application.
    void copy_text(std::string_view text) {
        const auto file = folder_ / ("copy-" + std::to_string(copies_++) + ".txt");
        write_test_file(file, text);
        EXPECT_TRUE(command_succeeds("xclip -selection clipboard -i '" + file.string() +
                                     "' >/dev/null 2>&1"));
    }
    // The history's rows, newest first, through the API.
    std::vector<Json> items() {
        const Json found = host_->ok("clip.items.search", {{"webSessionId", session_}});
        return found.contains("items") ? found.at("items").get<std::vector<Json>>()
                                       : std::vector<Json>{};
    }
    bool wait_for_first_item(std::string_view text) {
        return poll_until([&] {
            const auto rows = items();
            return !rows.empty() && rows.front().value("displayText", "") == text;
        });
    }

    // A picture of the whole screen, kept as an artefact; its path.
    std::filesystem::path screenshot(std::string_view name) {
        std::filesystem::create_directories(artefact_folder());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a "/": its pictures go into a folder of its own.
        const auto path =
            artefact_folder() / (std::string(info->name()) + "-" + std::string(name) + ".png");
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(command_succeeds("import -window root '" + path.string() + "'"))
            << "cannot take " << path;
        return path;
    }

    // The tray icon's bus name and object path, once the program registered it with the
    // notification host.
    // How many tray icons registered with the watcher so far.
    std::size_t icon_registrations() const {
        const std::string out = watcher_->out();
        std::size_t count = 0;
        for (auto at = out.find("registered "); at != std::string::npos;
             at = out.find("registered ", at + 1)) {
            ++count;
        }
        return count;
    }
    std::optional<std::pair<std::string, std::string>> registered_icon() {
        if (!watcher_->wait_for_out("registered ")) {
            return std::nullopt;
        }
        // The newest registration: a restarted program registers its icon again.
        const std::string out = watcher_->out();
        const auto at = out.rfind("registered ") + std::string_view("registered ").size();
        const auto end = out.find('\n', at);
        if (end == std::string::npos && !watcher_->wait_for_out(out.substr(at) + "\n")) {
            return std::nullopt;
        }
        const std::string line = watcher_->out().substr(at, watcher_->out().find('\n', at) - at);
        const auto space = line.find(' ');
        if (space == std::string::npos) {
            return std::nullopt;
        }
        return std::pair{line.substr(0, space), line.substr(space + 1)};
    }
    // Runs the notification host's client with the arguments (menu, event, activate); what it
    // printed, or none when it failed.
    static std::optional<std::string> host_call(const std::vector<std::string>& args) {
        std::vector<std::string> command = {"/usr/bin/python3", watcher()};
        command.insert(command.end(), args.begin(), args.end());
        Child child(command);
        std::string out = child.finished_out();
        if (child.exit_code() != 0) {
            ADD_FAILURE() << args.front() << ": " << child.err();
            return std::nullopt;
        }
        return out;
    }
    // Chooses an entry of the tray icon's menu by its label.
    void choose_tray_entry(std::string_view label) {
        const auto icon = registered_icon();
        ASSERT_TRUE(icon) << (host_ ? host_->process().err() : std::string());
        const auto [name, path] = *icon;
        const auto printed = host_call({"menu", name, path});
        ASSERT_TRUE(printed);
        const Json menu = Json::parse(*printed);
        int id = -1;
        for (const Json& item : menu.at("items")) {
            if (item.value("label", "") == label)
                id = item.value("id", -1);
        }
        ASSERT_NE(id, -1) << menu.dump(2);
        ASSERT_TRUE(host_call({"event", name, menu.value("menu", ""), std::to_string(id)}));
    }
    // Chooses the tray menu's "Exit"; the program then quits or refuses with its reasons.
    void exit_from_tray() { choose_tray_entry("Exit"); }

    // Starts the text editor (mousepad, the second witness) on a file holding `text` and brings
    // it to the front, over the terminal. Its settings live in memory and it looks for no
    // accessibility bus (the private bus starts no services); its home is the test's.
    void start_editor(std::string_view text) {
        editor_file_ = folder_ / "notes.txt";
        write_test_file(editor_file_, text);
        editor_ =
            std::make_unique<Child>(std::vector<std::string>{"mousepad", editor_file_.string()},
                                    std::map<std::string, std::string>{
                                        {"GSETTINGS_BACKEND", "memory"}, {"NO_AT_BRIDGE", "1"}});
        // The test's editor is the only one on its X server.
        const std::string search =
            "xdotool search --onlyvisible --classname '^mousepad$' 2>/dev/null";
        ASSERT_TRUE(poll_until([&] {
            if (editor_->exit_status(std::chrono::milliseconds(0))) {
                return true;
            }
            editor_window_ = std::strtoull(output_of(search).c_str(), nullptr, 10);
            return editor_window_ != 0;
        })) << "the editor's window never showed: "
            << editor_->err();
        ASSERT_NE(editor_window_, 0U) << "the editor ended: " << editor_->err();
        ASSERT_TRUE(
            command_succeeds("xdotool windowactivate --sync " + std::to_string(editor_window_)));
        ASSERT_TRUE(poll_until([&] { return active_window() == editor_window_; }))
            << "the editor is not in front";
    }
    // Whether the editor's title marks its text as changed since it was last saved.
    bool editor_changed() const {
        return output_of("xdotool getwindowname " + std::to_string(editor_window_) + " 2>/dev/null")
            .starts_with("*");
    }
    // Once the editor's text has changed, saves it (Ctrl+S, which writes a file that exists
    // without asking) and waits until the file holds `expected`.
    ::testing::AssertionResult editor_saved(std::string_view expected) {
        if (!poll_until([&] { return editor_changed(); })) {
            return ::testing::AssertionFailure() << "the editor's text never changed";
        }
        press("ctrl+s");
        if (!wait_for_file_content(editor_file_, std::string(expected))) {
            return ::testing::AssertionFailure()
                   << "the editor saved '" << file_content(editor_file_) << "'\n"
                   << editor_->err();
        }
        return ::testing::AssertionSuccess();
    }

    // Where the stand-in file manager records the calls it gets, one JSON object a line, and
    // those calls.
    std::filesystem::path file_manager_record() const { return folder_ / "file_manager.jsonl"; }
    std::vector<Json> file_manager_calls() const {
        return read_json_lines<Json>(file_manager_record());
    }
    // Starts the stand-in file manager on the test's session bus; none when it never said it is
    // ready.
    std::unique_ptr<ChildProcess> start_file_manager() const {
        auto file_manager = std::make_unique<ChildProcess>(
            std::vector<std::string>{built_file(QM_FAKE_FILE_MANAGER),
                                     file_manager_record().string()},
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus_->address()});
        if (file_manager->read_line() != "ready")
            return nullptr;
        return file_manager;
    }

    // The stand-in status-notifier watcher (python3-dbus).
    static std::string watcher() { return source_file(QM_STATUS_NOTIFIER_WATCHER); }

    TempFolder folder_;
    RuntimeFolder runtime_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<Child> watcher_;
    std::unique_ptr<XtermWitness> front_;
    std::unique_ptr<ProgramHost> host_;
    std::string session_;
    int copies_ = 0;
    std::unique_ptr<Child> editor_;
    std::filesystem::path editor_file_;
    std::uint64_t editor_window_ = 0;
    // Set once the program restarted: its replacement writes the report from then on.
    bool report_from_replacement_ = false;
    // Variables the program is started with beyond the test's own environment.
    std::map<std::string, std::string> program_env_;
    std::filesystem::path saved_resources_;  // the desktop's resources, put back at the end

private:
    void set_env(const std::string& name, const std::filesystem::path& value) {
        env_.push_back(std::make_unique<ScopedEnv>(name, value.string()));
    }
};

}  // namespace qm::test
