// The management window's words in the real program on a private X server, at 96 and 144 dpi and
// in both languages, read as the user reads them: the window's name on the desktop (its X title,
// which the taskbar and the window list show) and its own title bar follow a switch of the UI
// language made while it is open; the help names the settings page the shortcuts are on by the
// name the settings window gives it; the software information names the build's configuration
// as it was built and says what the launcher is in the words of this desktop. The texts are
// read from the report's "managementControls" (each element with what it draws); screenshots
// are kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

using test::output_of;
using test::poll_until;

struct Language {
    std::string code;
    std::string title;
    std::string global_shortcuts;   // the directory entry of the section
    std::string shortcuts_page;     // where the help sends the user
    std::string wrong_page;         // what it said before
    std::string software_info;      // the directory entry of the software information
    std::string build_configuration;
    std::string launcher_words;     // part of the not-connected message
};

const std::vector<Language>& languages() {
    static const std::vector<Language> all = {
        {"en", "Quillmarsh Management", "Global shortcuts", "Settings → Triggers",
         "Settings → Shortcuts", "Software information", "Release with debug information",
         "Ulvoran is a separate launcher program"},
        {"zh-CN", "Quillmarsh 管理", "全局快捷键", "设置 → 触发", "设置 → 快捷键", "软件信息",
         "正式版（带调试信息）", "Ulvoran 是另行安装的启动器程序"},
    };
    return all;
}

class LiveManagementTexts : public test::LiveWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(GetParam()));
    }

    // The name of the control whose own text is `text` and whose name begins with `prefix`.
    static std::string control_saying(const Json& report, std::string_view prefix,
                                      std::string_view text) {
        const Json* controls = management_controls(report);
        if (controls == nullptr)
            return "";
        for (const auto& [name, control] : controls->items()) {
            if (name.starts_with(prefix) && control.value("text", "") == text)
                return name;
        }
        return "";
    }
    // Whether a drawn text of the window holds `part`.
    static bool draws(const Json& report, std::string_view part) {
        const Json* controls = management_controls(report);
        if (controls == nullptr)
            return false;
        for (const auto& [name, control] : controls->items()) {
            if (control.value("text", "").find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    static std::string drawn_title(const Json& report) {
        const Json* controls = management_controls(report);
        return controls == nullptr || !controls->contains("management-titlebar")
                   ? std::string()
                   : controls->at("management-titlebar").value("text", "");
    }
    // Whether the control lies wholly inside the window's help document.
    static bool in_view(const Json& report, const std::string& name) {
        const Json* controls = management_controls(report);
        if (controls == nullptr || !controls->contains(name) ||
            !controls->contains("help-document"))
            return false;
        const Json& inner = controls->at(name);
        const Json& outer = controls->at("help-document");
        const double top = inner.value("y", 0.0);
        return top >= outer.value("y", 0.0) &&
               top + inner.value("height", 0.0) <=
                   outer.value("y", 0.0) + outer.value("height", 0.0);
    }
    static std::uint64_t x_window_named(const std::string& title) {
        return std::strtoull(
            output_of("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1")
                .c_str(),
            nullptr, 10);
    }

    void use_language(const std::string& code) {
        host_->ok("clip.config.update", {{"uiLanguage", code}});
        Json last;
        ASSERT_TRUE(wait_for_report([&](const Json& r) { return r.value("language", "") == code; },
                                    &last))
            << last.value("language", "");
    }

    // Clicks the help directory's entry `entry` and waits until the window draws `part`.
    void open_section(const std::string& entry, const std::string& part) {
        Json last;
        ASSERT_TRUE(wait_for_report(
            [&](const Json& r) { return !control_saying(r, "help-toc:", entry).empty(); }, &last))
            << entry << ": " << dump_json_compact(last.value("managementControls", Json()));
        const std::string name = control_saying(last, "help-toc:", entry);
        ASSERT_TRUE(click_part_control(&management_controls, name));
        ASSERT_TRUE(wait_for_report([&](const Json& r) { return draws(r, part); }, &last))
            << part << ": " << dump_json_compact(last.value("managementControls", Json()));
    }
};

TEST_P(LiveManagementTexts, TheWindowSpeaksTheLanguageItIsSwitchedToAndNamesThingsAsTheyAre) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Help"));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !drawn_title(r).empty(); }, &last))
        << last.dump(2);
    ASSERT_TRUE(poll_until([] { return x_window_named("Quillmarsh Management") != 0; }));
    const std::uint64_t window = x_window_named("Quillmarsh Management");

    // Chinese, then English again: the window stays open through both switches.
    for (const std::string code : {"zh-CN", "en"}) {
        const Language& language = code == "en" ? languages()[0] : languages()[1];
        SCOPED_TRACE(code + " at " + std::to_string(GetParam()) + " dpi");
        ASSERT_NO_FATAL_FAILURE(use_language(code));
        EXPECT_TRUE(poll_until([&] { return x_window_named(language.title) == window; }))
            << output_of("xdotool getwindowname " + std::to_string(window));
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) { return drawn_title(r) == language.title; }, &last))
            << drawn_title(last);

        ASSERT_NO_FATAL_FAILURE(open_section(language.global_shortcuts, language.shortcuts_page));
        EXPECT_FALSE(draws(last, language.wrong_page));
        screenshot("management-texts-shortcuts-" + code + "-" + std::to_string(GetParam()));

        ASSERT_NO_FATAL_FAILURE(
            open_section(language.software_info, language.build_configuration));
        EXPECT_TRUE(wait_for_report([&](const Json& r) { return draws(r, language.launcher_words); },
                                    &last))
            << dump_json_compact(last.value("managementControls", Json()));
        EXPECT_FALSE(draws(last, "Galvorine plugin"));
        EXPECT_FALSE(draws(last, "Galvorine 插件"));
        // The picture once the jump has brought the block into the window.
        EXPECT_TRUE(wait_for_report([](const Json& r) { return in_view(r, "software-info"); },
                                    &last));
        screenshot("management-texts-software-" + code + "-" + std::to_string(GetParam()));
    }
    ASSERT_NO_FATAL_FAILURE(exit_from_tray());
}

INSTANTIATE_TEST_SUITE_P(Dpi, LiveManagementTexts, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& dpi) {
                             return "At" + std::to_string(dpi.param) + "Dpi";
                         });

}  // namespace
}  // namespace qm
