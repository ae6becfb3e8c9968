// Settings that the real program cannot keep, on a private X server: an update through the
// loopback API whose number is a text or a fraction, or whose category tabs hold no usable tab,
// is refused with its reason and changes nothing; a history limit out of range written into
// ClipConfig.json by hand, or a switch given a text, does not stop the start: the program runs
// with the defaults for this run, leaves the file as it was and says so in the interface
// language. A bare `setting` from a later start opens the settings window on its first page. The
// settings search finds the copy notification's switch by the word "toast", the home page names
// its close-behaviour pair, and the text-action form's fields show their frames on the light
// theme, at 96 and 144 dpi.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm::test {
namespace {

class LiveSettingsRefuse : public LiveWindow {
protected:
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

    // The category tabs as the history window reads them, by their names and types.
    std::vector<std::string> tabs() {
        std::vector<std::string> named;
        for (const Json& tab : host_->ok("clip.filters.get"))
            named.push_back(tab.value("displayName", "") + ":" + tab.value("type", ""));
        return named;
    }

    // The reply to an update of the clipboard page with `values`.
    Json update_clip(const Json& values) {
        return host_->rpc("settings.form.update", {{"configId", "clip"}, {"values", values}});
    }

    static std::string message_of(const Json& reply) {
        const auto error = reply.find("error");
        if (error == reply.end())
            return {};
        return error->is_object() ? error->value("message", "") : error->dump();
    }

    // The colour of one pixel of a screenshot (ImageMagick's text form "... #RRGGBB ...").
    static std::optional<std::array<int, 3>> pixel_at(const std::filesystem::path& shot, long x,
                                                      long y) {
        const std::string text =
            output_of("convert '" + shot.string() + "' -crop 1x1+" + std::to_string(x) + "+" +
                      std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
        const auto hash = text.find('#', text.find('\n'));
        if (hash == std::string::npos || hash + 7 > text.size())
            return std::nullopt;
        const auto value = std::strtoul(text.substr(hash + 1, 6).c_str(), nullptr, 16);
        return std::array<int, 3>{static_cast<int>(value >> 16 & 0xFF),
                                  static_cast<int>(value >> 8 & 0xFF),
                                  static_cast<int>(value & 0xFF)};
    }

    // The home page at a desktop scaling: the close behaviours have their label on their line,
    // before them.
    void expect_close_behaviour_label_at(int dpi) {
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        Json last;
        ASSERT_TRUE(start_in_background(last));
        ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                const Json* c = management_controls(r);
                return c != nullptr && c->contains("close:minimizeToTray") &&
                       c->contains("close-behavior-label");
            },
            &last))
            << "no label beside the close behaviours: "
            << (management_controls(last) ? management_controls(last)->dump() : last.dump());
        const Json& controls = *management_controls(last);
        const Json& label = controls.at("close-behavior-label");
        const Json& first = controls.at("close:minimizeToTray");
        // On the pair's line, before it.
        EXPECT_LE(label.value("x", 0.0) + label.value("width", 0.0), first.value("x", 0.0) + 0.5);
        EXPECT_LT(label.value("y", 0.0), first.value("y", 0.0) + first.value("height", 0.0));
        EXPECT_GT(label.value("y", 0.0) + label.value("height", 0.0), first.value("y", 0.0));
        screenshot("home-close-behaviour-" + std::to_string(dpi) + "dpi");
    }

    // The text-action form on the light theme at a desktop scaling: each field's frame stands
    // out from the form around it.
    void expect_text_action_frames_at(int dpi) {
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(dpi));
        Json last;
        ASSERT_TRUE(start_in_background(last));
        host_->ok("settings.form.update",
                  {{"configId", "global"}, {"values", {{"UiThemeMode", "light"}}}});
        ProgramHost verb(folder_ / "data", {}, {"setting", "textaction"});
        EXPECT_EQ(verb.process().exit_code(), 0) << verb.process().err();
        ASSERT_TRUE(click_part_control(&settings_controls, "add-action"));
        ASSERT_TRUE(wait_for_report(
            [](const Json& r) {
                const Json* c = settings_controls(r);
                return c != nullptr && c->contains("text-action-field:title") &&
                       c->contains("text-action-field:description");
            },
            &last));
        for (const char* id : {"text-action-field:title", "text-action-field:description"}) {
            const Json& field = settings_controls(last)->at(id);
            const long left = std::lround(field.value("x", 0.0));
            const long y = std::lround(field.value("y", 0.0) + field.value("height", 0.0) / 2);
            const auto shot = screenshot("form-" + std::to_string(dpi) + "dpi-" + id);
            // The field's left edge against the form just outside it: a frame a user can see.
            const auto edge = pixel_at(shot, left, y);
            const auto outside = pixel_at(shot, left - 3, y);
            ASSERT_TRUE(edge && outside) << id;
            const int contrast = std::abs((*edge)[0] - (*outside)[0]) +
                                 std::abs((*edge)[1] - (*outside)[1]) +
                                 std::abs((*edge)[2] - (*outside)[2]);
            EXPECT_GE(contrast, 60) << id << " at " << left << "," << y;
        }
    }

    // The settings window's X window, by its title in either language (0 while none shows).
    static std::uint64_t settings_x_window() {
        return std::strtoull(output_of("xdotool search --onlyvisible --name "
                                       "'^Quillmarsh (Settings|设置)$' 2>/dev/null | head -1")
                                 .c_str(),
                             nullptr, 10);
    }
};

TEST_F(LiveSettingsRefuse, NumbersOfTheWrongTypeAreRefusedWithTheirReason) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ASSERT_EQ(stored_value("clip", "MaxItemSize"), 100);

    const struct {
        Json value;
        std::string_view reason;
    } cases[] = {
        {"5", "must be a number"},
        {5.7, "must be a whole number"},
        {Json(nullptr), "must be a number"},
        {true, "must be a number"},
    };
    for (const auto& c : cases) {
        const Json reply = update_clip({{"MaxItemSize", c.value}});
        EXPECT_FALSE(reply.value("ok", true)) << c.value.dump() << " was taken";
        EXPECT_NE(message_of(reply).find("History item limit"), std::string::npos)
            << message_of(reply);
        EXPECT_NE(message_of(reply).find(c.reason), std::string::npos) << message_of(reply);
        EXPECT_EQ(stored_value("clip", "MaxItemSize"), 100) << c.value.dump();
    }
    // The same number as a number is taken.
    const Json taken = update_clip({{"MaxItemSize", 150}});
    EXPECT_TRUE(taken.value("ok", false)) << message_of(taken);
    EXPECT_EQ(stored_value("clip", "MaxItemSize"), 150);
}

// A change the clipboard API does not make (a background picture, the history limit: the
// settings make them) is refused with where to make it instead of answering ok and leaving the
// setting as it was; the settings then take it.
TEST_F(LiveSettingsRefuse, AChangeTheClipboardApiDoesNotMakeIsRefusedWithWhereToMakeIt) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::filesystem::path picture = folder_ / "background.png";
    test::write_file(picture, test::one_pixel_png());
    for (const Json& values :
         {Json{{"windowBackgroundImage", picture.string()}}, Json{{"maxItemSize", 150}}}) {
        const Json reply = host_->rpc("clip.config.update", values);
        EXPECT_FALSE(reply.value("ok", true)) << values.dump() << " answered " << reply.dump();
        EXPECT_NE(message_of(reply).find("settings.form.update"), std::string::npos)
            << message_of(reply);
    }
    const Json config = host_->ok("clip.config.get");
    EXPECT_TRUE(config.value("windowBackgroundImage", Json()).is_null()) << config.dump();
    EXPECT_EQ(config.value("maxItemSize", 0), 100);
    // A snapshot sent back as it is changes nothing and passes.
    const Json same = host_->rpc("clip.config.update", {{"maxItemSize", 100}});
    EXPECT_TRUE(same.value("ok", false)) << same.dump();

    const Json global = host_->rpc(
        "settings.form.update",
        {{"configId", "global"}, {"values", {{"WindowBackgroundImagePath", picture.string()}}}});
    EXPECT_TRUE(global.value("ok", false)) << message_of(global);
    EXPECT_EQ(host_->ok("clip.config.get").value("windowBackgroundImage", ""), picture.string());
}

TEST_F(LiveSettingsRefuse, CategoryTabsWithoutAUsableTabAreRefusedAndTheUsersTabsStay) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const Json mine = Json::array({{{"displayName", "Mine"}, {"type", "text"}},
                                   {{"displayName", "Pictures"}, {"type", "image"}}});
    const Json kept = update_clip({{"FilterItems", mine}});
    ASSERT_TRUE(kept.value("ok", false)) << message_of(kept);
    const std::vector<std::string> users = {"Mine:text", "Pictures:image"};
    ASSERT_EQ(tabs(), users);

    for (const char* submitted :
         {"[]", "[{}]", R"([{"type":"bogus"}])", R"([{"displayName":"Mine","type":"text"},{}])",
          R"([{"type":"star"}])", R"("[]")"}) {
        const Json reply = update_clip({{"FilterItems", Json::parse(submitted)}});
        EXPECT_FALSE(reply.value("ok", true)) << submitted << " was taken";
        EXPECT_NE(message_of(reply).find("the categories were not changed"), std::string::npos)
            << submitted << ": " << message_of(reply);
        EXPECT_EQ(tabs(), users) << submitted;
    }
}

TEST_F(LiveSettingsRefuse, AHistoryLimitOutOfRangeInTheFileTakesItsDefaultAndSaysSo) {
    const std::filesystem::path configs = folder_ / "data" / "Configs";
    std::filesystem::create_directories(configs);
    const std::string bytes =
        R"({"MaxItemSize": 0, "ShowCopyMessage": false, "EnableEdgeHide": "yes"})";
    write_test_file(configs / "ClipConfig.json", bytes);

    Json last;
    ASSERT_TRUE(start_in_background(last)) << "the program did not start";
    EXPECT_EQ(stored_value("clip", "MaxItemSize"), 100);
    EXPECT_EQ(file_content(configs / "ClipConfig.json"), bytes) << "the file was rewritten";
    // The log and the notice say it in the interface language (English here).
    for (const std::string said :
         {"ClipConfig.json: MaxItemSize 0 is outside 1..1000000; 100 is used instead.",
          "ClipConfig.json: enableEdgeHide \"yes\" cannot be read; true is used instead."}) {
        EXPECT_TRUE(poll_until([&] {
            return host_->process().err().find(said) != std::string::npos;
        })) << said
            << "\n"
            << host_->process().err();
    }
    EXPECT_EQ(host_->process().out().find("MaxItemSize"), std::string::npos)
        << host_->process().out();
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.contains("toast") && r.at("toast").is_object() &&
                   r.at("toast").value("cards", 0) >= 1 &&
                   mapped(r.at("toast").value("sourceHwnd", std::uint64_t{0}));
        },
        &last))
        << "no notice: " << last.dump(2);
    screenshot("setting-out-of-range-notice");
}

TEST_F(LiveSettingsRefuse, ABareSettingVerbOpensTheSettingsWindowOnItsFirstPage) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ASSERT_EQ(settings_x_window(), 0u);

    ProgramHost verb(folder_ / "data", {}, {"setting"});
    EXPECT_EQ(verb.process().exit_code(), 0) << verb.process().err();
    EXPECT_TRUE(poll_until([] {
        const std::uint64_t window = settings_x_window();
        return window != 0 && mapped(window);
    })) << "no settings window: "
        << verb.process().out() << verb.process().err();
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            return r.contains("settings") && r.at("settings").is_object() &&
                   r.at("settings").value("activeCategory", "") == "global";
        },
        &last))
        << last.dump(2);
    screenshot("setting-verb-first-page");
}

TEST_F(LiveSettingsRefuse, TheSettingsSearchFindsTheCopyNotificationByToast) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    ProgramHost verb(folder_ / "data", {}, {"setting"});
    EXPECT_EQ(verb.process().exit_code(), 0) << verb.process().err();
    ASSERT_TRUE(click_part_control(&settings_controls, "settings-search"));
    ASSERT_TRUE(command_succeeds("xdotool type --clearmodifiers --delay 30 toast"));
    EXPECT_TRUE(wait_for_report(
        [](const Json& r) {
            if (!r.contains("settings") || !r.at("settings").is_object() ||
                r.at("settings").value("query", "") != "toast")
                return false;
            for (const Json& match : r.at("settings").value("matches", Json::array())) {
                for (const Json& key : match.value("fieldKeys", Json::array()))
                    if (key == "ShowCopyMessage")
                        return true;
            }
            return false;
        },
        &last))
        << (last.contains("settings") ? last.at("settings").dump(2) : last.dump());
    screenshot("search-toast");
}

TEST_F(LiveSettingsRefuse, TheHomePageNamesItsCloseBehaviourPairAt96Dpi) {
    expect_close_behaviour_label_at(96);
}

TEST_F(LiveSettingsRefuse, TheHomePageNamesItsCloseBehaviourPairAt144Dpi) {
    expect_close_behaviour_label_at(144);
}

TEST_F(LiveSettingsRefuse, TheTextActionFormShowsItsFieldFramesOnTheLightThemeAt96Dpi) {
    expect_text_action_frames_at(96);
}

TEST_F(LiveSettingsRefuse, TheTextActionFormShowsItsFieldFramesOnTheLightThemeAt144Dpi) {
    expect_text_action_frames_at(144);
}

}  // namespace
}  // namespace qm::test
