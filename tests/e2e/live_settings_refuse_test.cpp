// Settings that the real program cannot keep, on a private X server: an update through the
// loopback API whose number is a text or a fraction, or whose category tabs hold no usable tab,
// is refused with its reason and changes nothing; a history limit out of range written into
// ClipConfig.json by hand does not stop the start: the program runs with the default for this
// run, leaves the file as it was and says so in the interface language. A bare `setting` from a
// later start opens the settings window on its first page.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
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
    const std::string bytes = R"({"MaxItemSize": 0, "ShowCopyMessage": false})";
    write_test_file(configs / "ClipConfig.json", bytes);

    Json last;
    ASSERT_TRUE(start_in_background(last)) << "the program did not start";
    EXPECT_EQ(stored_value("clip", "MaxItemSize"), 100);
    EXPECT_EQ(file_content(configs / "ClipConfig.json"), bytes) << "the file was rewritten";
    // The log and the notice say it in the interface language (English here).
    const std::string said =
        "ClipConfig.json: MaxItemSize 0 is outside 1..1000000; 100 is used instead.";
    EXPECT_TRUE(poll_until([&] { return host_->process().err().find(said) != std::string::npos; }))
        << host_->process().err();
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

}  // namespace
}  // namespace qm::test
