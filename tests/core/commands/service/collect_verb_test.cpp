#include "core/commands/service/verbs/collect_verb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/clip_record.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "tests/core/shell/service/files_test_host.h"
#include "tests/support/fake_window_descriptions.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// A host whose favorites service keeps the drafts it is given (ids "d1", "d2", ...) and whose
// collect sources answer what the test set, logging when the history window is shown.
class CollectVerb : public ::testing::Test {
protected:
    CollectVerb() {
        files_.fakes.favorites->on_create_collect_draft =
            [this](const FavorRecord& item) -> Expected<std::string, std::string> {
            drafts_.push_back(item);
            return "d" + std::to_string(drafts_.size());
        };
        files_.fakes.surface_commands->on_remember_paste_target =
            [this](const HostCore& host, bool, bool, std::uint64_t) -> Expected<void, std::string> {
            log_.push_back("show " + host.state->lock()->surface_routes["clipboard"]);
            return {};
        };
    }

    Expected<Json, std::string> collect(std::string kind, std::string title = "",
                                        std::string data = "") {
        return run_collect_verb(files_.host,
                                verbs::Collect{std::move(kind), std::move(title), std::move(data)},
                                std::nullopt);
    }

    std::vector<Json> collect_events() {
        std::vector<Json> found;
        for (auto& event : files_.events()) {
            if (event.name == "collectDraft") {
                found.push_back(event.payload);
            }
        }
        return found;
    }

    test::FilesHost files_;
    std::vector<FavorRecord> drafts_;
    std::vector<std::string> log_;
};

TEST_F(CollectVerb, SelectionBecomesADraftShownOnItsNewFavoritePage) {
    ClipRecord clip = new_text_clip("selected words", "editor");
    files_.fakes.collect_sources->on_capture_selection_item =
        [&clip](const HostCore&) -> Expected<std::optional<ClipRecord>, std::string> {
        return std::optional<ClipRecord>(clip);
    };
    auto reply = collect("clipboard", "My title");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->dump(), R"({"ok":true,"draftId":"d1","kind":"clipboard"})");
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].name, "My title");
    EXPECT_EQ(drafts_[0].body_text, std::optional<std::string>("selected words"));
    EXPECT_EQ(drafts_[0].source_clip_id, std::optional<std::string>(clip.id));
    EXPECT_EQ(log_, (std::vector<std::string>{"show /favorites/new?draftId=d1"}));
    EXPECT_EQ(collect_events(),
              (std::vector<Json>{Json{{"draftId", "d1"}, {"kind", "clipboard"}}}));
}

TEST_F(CollectVerb, NothingToCollectWarnsAndRepliesOk) {
    files_.fakes.collect_sources->on_capture_selection_item =
        [](const HostCore&) -> Expected<std::optional<ClipRecord>, std::string> {
        return std::optional<ClipRecord>();
    };
    auto reply = collect("clip");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->dump(), R"({"ok":true})");
    EXPECT_TRUE(drafts_.empty());
    EXPECT_TRUE(log_.empty());
    const auto toasts = files_.toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["kind"], "warning");
    EXPECT_EQ(toasts[0]["title"], "Collect");
    EXPECT_EQ(toasts[0]["message"], "Nothing to collect.");
    EXPECT_EQ(toasts[0]["durationMs"], 4200);
}

TEST_F(CollectVerb, SelectionCopyFailureEndsTheVerb) {
    files_.fakes.collect_sources->on_capture_selection_item =
        [](const HostCore&) -> Expected<std::optional<ClipRecord>, std::string> {
        return std::unexpected(std::string("无法读取剪贴板状态，已停止获取选中内容。"));
    };
    auto reply = collect("");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "无法读取剪贴板状态，已停止获取选中内容。");
    EXPECT_TRUE(drafts_.empty());
    EXPECT_TRUE(collect_events().empty());
}

TEST_F(CollectVerb, TextTakesItsTitleFromTheDataWhenNoneIsGiven) {
    ASSERT_TRUE(collect("text", "", "hello"));
    ASSERT_TRUE(collect("text", "Greeting", "hello"));
    ASSERT_EQ(drafts_.size(), 2u);
    EXPECT_EQ(drafts_[0].name, "hello");
    EXPECT_EQ(drafts_[0].body_text, std::optional<std::string>("hello"));
    EXPECT_EQ(drafts_[0].kind, ClipKind::TextClipItem);
    EXPECT_EQ(drafts_[1].name, "Greeting");
    EXPECT_NE(drafts_[0].id, drafts_[1].id);
    // The route holds the second draft.
    EXPECT_EQ(files_.host.state->lock()->surface_routes["clipboard"], "/favorites/new?draftId=d2");
}

TEST_F(CollectVerb, LinkComesFromTheBrowserTab) {
    files_.fakes.collect_sources->on_current_browser_tab =
        [](const HostCore&) -> Expected<Json, std::string> {
        return Json{{"Url", "  https://example.org/a  "}, {"Title", " "}, {"icon", 5}};
    };
    auto reply = collect("link", "ignored");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(drafts_[0].kind, ClipKind::LinkClipItem);
    EXPECT_EQ(drafts_[0].name, "https://example.org/a");
    EXPECT_EQ(drafts_[0].body_text, std::optional<std::string>("https://example.org/a"));
    EXPECT_EQ(drafts_[0].icon, "");
}

TEST_F(CollectVerb, LinkWithoutAUrlFailsWithTheBrowserTabText) {
    const std::string text = open_tabs_unavailable_text();
    // No launcher: the sources' own answer.
    auto absent = collect("link");
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error(), text);
    // A page known only by its window (title, no URL), and a reply that is not an object.
    for (const Json& tab : {Json{{"title", "Example - Browser"}, {"url", " "}}, Json::array()}) {
        files_.fakes.collect_sources->on_current_browser_tab =
            [tab](const HostCore&) -> Expected<Json, std::string> { return tab; };
        auto reply = collect("link");
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), text);
    }
    EXPECT_TRUE(drafts_.empty());
}

TEST_F(CollectVerb, FileAndIconOnlyInformInTheUiLanguage) {
    ASSERT_EQ(collect("file")->dump(), R"({"ok":true})");
    ASSERT_EQ(collect("icon")->dump(), R"({"ok":true})");
    {
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        ASSERT_EQ(collect("file")->dump(), R"({"ok":true})");
        ASSERT_EQ(collect("icon")->dump(), R"({"ok":true})");
    }
    const auto toasts = files_.toasts();
    ASSERT_EQ(toasts.size(), 4u);
    EXPECT_EQ(toasts[0]["title"], "Collect file");
    EXPECT_EQ(toasts[0]["message"], "collect file is not available yet.");
    EXPECT_FALSE(toasts[0].contains("durationMs"));
    EXPECT_EQ(toasts[1]["title"], "Collect icon");
    EXPECT_EQ(toasts[1]["message"],
              "To collect an icon, run collect icon in the Ulvoran plug-in (Galvorine).");
    EXPECT_EQ(toasts[1]["kind"], "info");
    EXPECT_EQ(toasts[2]["title"], "收藏文件");
    EXPECT_EQ(toasts[2]["message"], "collect file 尚未实现。");
    EXPECT_EQ(toasts[3]["title"], "收藏图标");
    EXPECT_EQ(toasts[3]["message"], "图标收藏请在 Ulvoran 插件（Galvorine）内执行 collect icon。");
    EXPECT_TRUE(drafts_.empty());
}

// The page in front, known by its window alone, has no URL to collect.
TEST_F(CollectVerb, ForegroundPageGivesTitleAndClassButNoLink) {
    files_.desktop.add_window(platform::SimWindow{.handle = 61, .process_id = 5});
    files_.desktop.set_foreground(61);
    auto descriptions = std::make_shared<test::FakeWindowDescriptions>();
    descriptions->windows[61] = {.class_name = "firefox", .title = "Example"};
    descriptions->front_to_back = {61};
    auto sources = std::make_shared<const ForegroundPageCollectSources>(
        files_.desktop.platform()->windows, std::move(descriptions));
    EXPECT_EQ(sources->current_browser_tab(files_.host),
              (Expected<Json, std::string>(Json{{"title", "Example"}, {"className", "firefox"}})));

    HostCore host = files_.host;
    test::replace_service(host, &HostServices::collect_sources, sources);
    auto reply = run_collect_verb(host, verbs::Collect{"link", "", ""}, std::nullopt);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), open_tabs_unavailable_text());
}

TEST(BrowserTab, ParsedFromEitherKeyCase) {
    EXPECT_EQ(
        parse_browser_tab(Json{{"url", " u "}, {"Url", "v"}, {"title", " T "}, {"Icon", "i"}}),
        (BrowserTab{"T", "u", "i"}));
    EXPECT_EQ(parse_browser_tab(Json{{"url", 3}, {"Url", "v"}}), std::nullopt);
    EXPECT_EQ(parse_browser_tab(Json{{"Url", "v"}}), (BrowserTab{"v", "v", ""}));
    EXPECT_EQ(parse_browser_tab(Json("https://x")), std::nullopt);
}

}  // namespace
}  // namespace qm
