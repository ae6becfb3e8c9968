#include "core/host/service/notice_toasts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/favorites/panel/service/favor_panel_page.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/ui_language_service.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm {
namespace {

// Sets the process-wide UI language for one test and puts the old one back.
class UiLanguageScope {
public:
    explicit UiLanguageScope(UiLanguageCode code) : saved_(process_ui_language()) {
        set_process_ui_language(code);
    }
    ~UiLanguageScope() { set_process_ui_language(saved_); }
    UiLanguageScope(const UiLanguageScope&) = delete;
    UiLanguageScope& operator=(const UiLanguageScope&) = delete;

private:
    UiLanguageCode saved_;
};

// The queued events of a name, oldest first; the queue is emptied.
std::vector<Json> take_events(const HostCore& host, std::string_view name) {
    std::vector<Json> found;
    auto state = host.state->lock();
    auto events = state->events->lock();
    for (const HostEvent& event : *events) {
        if (event.name == name) {
            found.push_back(event.payload);
        }
    }
    events->clear();
    return found;
}

std::string member(const Json& toast, std::string_view key) {
    const auto it = toast.find(std::string(key));
    if (it == toast.end()) {
        return "<missing>";
    }
    return it->is_string() ? it->get<std::string>() : it->dump();
}

TEST(NoticeToasts, TitlesAndTheSaveFailureFollowTheUiLanguage) {
    struct Case {
        UiLanguageCode language;
        const char* desktop_language;
        std::string warning;
        std::string error;
    };
    const std::vector<Case> cases = {
        {UiLanguageCode::Chinese, "en-US", "警告", "错误"},
        {UiLanguageCode::English, "zh-CN", "Warning", "Error"},
        {UiLanguageCode::System, "zh-CN", "警告", "错误"},
        {UiLanguageCode::System, "de-DE", "Warning", "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop_language) + " " +
                     std::to_string(static_cast<int>(c.language)));
        test::InputTestHost fixture;
        fixture.desktop.set_ui_language(c.desktop_language);
        const UiLanguageScope language(c.language);

        show_warning_toast(fixture.host, "careful");
        show_error_toast(fixture.host, "broken");
        show_clipboard_save_failed_toast(fixture.host);
        const std::vector<Json> toasts = take_events(fixture.host, "toast");
        ASSERT_EQ(toasts.size(), 3U);
        EXPECT_EQ(member(toasts[0], "kind"), "warning");
        EXPECT_EQ(member(toasts[0], "title"), c.warning);
        EXPECT_EQ(member(toasts[0], "message"), "careful");
        EXPECT_EQ(member(toasts[0], "durationMs"), "4200");
        EXPECT_EQ(member(toasts[1], "kind"), "error");
        EXPECT_EQ(member(toasts[1], "title"), c.error);
        EXPECT_EQ(member(toasts[1], "message"), "broken");
        EXPECT_EQ(member(toasts[1], "durationMs"), "5200");
        EXPECT_EQ(member(toasts[2], "kind"), "error");
        EXPECT_EQ(member(toasts[2], "title"), c.error);
        EXPECT_EQ(member(toasts[2], "message"),
                  c.error == "错误" ? "剪贴板保存失败，请检查磁盘空间或数据目录权限后重新复制。"
                                    : "The clipboard could not be saved. Check the free disk "
                                      "space and the data folder's permissions, then copy "
                                      "again.");
        EXPECT_EQ(member(toasts[2], "durationMs"), "5200");
    }
}

TEST(OpenFavorPanelPage, ShowsThePanelTabOrWarnsThatThePageIsMissing) {
    test::InputTestHost fixture;
    const UiLanguageScope language(UiLanguageCode::Chinese);
    std::vector<Json> asked;
    bool exists = true;
    fixture.fakes.favorites->on_show_favor_panel =
        [&](const Json& params) -> Expected<Json, std::string> {
        asked.push_back(params);
        if (!exists) {
            return std::unexpected(std::string("Folder not found."));
        }
        return Json{{"shown", true}};
    };

    open_favor_panel_page(fixture.host, "folder-7");
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].dump(), R"({"favorId":"folder-7","folderId":"folder-7"})");
    {
        auto state = fixture.host.state->lock();
        auto events = state->events->lock();
        ASSERT_EQ(events->size(), 1U);
        EXPECT_EQ(events->front().name, "hostShow");
        EXPECT_EQ(events->front().payload.dump(), R"({"tab":"panel","id":"folder-7"})");
        events->clear();
    }

    exists = false;
    open_favor_panel_page(fixture.host, "gone");
    EXPECT_TRUE(take_events(fixture.host, "hostShow").empty());
    const std::vector<Json> toasts = [&] {
        open_favor_panel_page(fixture.host, "gone");
        return take_events(fixture.host, "toast");
    }();
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(member(toasts[0], "kind"), "warning");
    EXPECT_EQ(member(toasts[0], "title"), "警告");
    EXPECT_EQ(member(toasts[0], "message"), "页面不存在");
}

}  // namespace
}  // namespace qm
