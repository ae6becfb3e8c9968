#include "core/favorites/service/favorite_clipboard_adding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/favorites/service/favorite_adding.h"
#include "core/host/host_favorites_context.h"
#include "core/host/process_mode.h"
#include "core/model/tables/favor_table.h"
#include "platform/api/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/favorites/adding/adding_test_host.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::Ids;

constexpr const char* kActionData = R"({"Id":"act","Title":"Open notes"})";

Json option(const std::string& key, const std::string& label) {
    return Json{{"key", key}, {"label", label}};
}

std::vector<std::string> numbered_paths(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back("/nowhere/f" + std::to_string(i));
    }
    return paths;
}

// --- The paste options ---

TEST(ClipboardPasteOptions, EachWayThatHasContentInTheOrderActionFilesText) {
    // The Chinese labels; the English ones are below.
    const test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    struct Case {
        const char* name;
        ClipboardSnapshot snapshot;
        Json options;
    };
    const std::string tenth_byte_limit(kMaxClipboardTextBytes, 'x');
    const Case cases[] = {
        {"empty", {}, Json::array()},
        {"one file", {.files = {"/a"}}, Json::array({option("files", "粘贴文件")})},
        {"three files",
         {.files = {"/a", "/b", "/c"}},
         Json::array({option("files", "粘贴 3 个文件")})},
        {"an action and text",
         {.text = "hi", .action_item = kActionData},
         Json::array({option("action", "粘贴动作: Open notes"), option("text", "粘贴文本: hi")})},
        {"an unreadable action",
         {.action_item = "{"},
         Json::array({option("action", "粘贴动作: ")})},
        {"an empty action placeholder", {.action_item = ""}, Json::array()},
        {"line breaks",
         {.text = "ab\r\ncd\ne\rf"},
         Json::array({option("text", "粘贴文本: ab⏎cd⏎e⏎f")})},
        {"eleven characters",
         {.text = "0123456789A"},
         Json::array({option("text", "粘贴文本: 0123456789.")})},
        {"twelve characters",
         {.text = "0123456789AB"},
         Json::array({option("text", "粘贴文本: 0123456789..")})},
        {"twenty-five characters",
         {.text = std::string(25, 'z')},
         Json::array({option("text", "粘贴文本: " + std::string(10, 'z') + "...")})},
        {"wide characters count as one",
         {.text = "一二三四五六七八九十百"},
         Json::array({option("text", "粘贴文本: 一二三四五六七八九十.")})},
        {"spaces only", {.text = "   "}, Json::array({option("text", "粘贴文本:    ")})},
        {"text at the byte limit", {.text = tenth_byte_limit}, Json::array()},
        {"text one byte below the limit",
         {.text = tenth_byte_limit.substr(1)},
         Json::array({option("text", "粘贴文本: " + std::string(10, 'x') + "...")})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipboard_paste_options(c.snapshot), (Json{{"options", c.options}})) << c.name;
    }
}

TEST(ClipboardPasteOptions, TheLabelsAreInTheUiLanguageWhenAsked) {
    ClipboardSnapshot snapshot;
    snapshot.files = {"/a", "/b"};
    snapshot.text = "hi";
    snapshot.action_item = kActionData;
    EXPECT_EQ(clipboard_paste_options(snapshot),
              (Json{{"options", Json::array({option("action", "Paste action: Open notes"),
                                             option("files", "Paste 2 files"),
                                             option("text", "Paste text: hi")})}}));
    const test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    EXPECT_EQ(clipboard_paste_options(snapshot),
              (Json{{"options", Json::array({option("action", "粘贴动作: Open notes"),
                                             option("files", "粘贴 2 个文件"),
                                             option("text", "粘贴文本: hi")})}}));
}

class ClipboardOnTheDesktop : public test::AddingHost {
protected:
    void SetUp() override {
        open_host(false);
        host.platform = desktop.platform();
        host.process_mode = std::make_shared<ProcessMode>(host.platform->system);
        // The host calls read the clipboard of the host they were built for.
        test::install_favorites_test_context(host);
        desktop.clipboard().copy_from(
            4242, {{std::string(platform::kUnicodeTextFormat), test::wide_nul("note")},
                   {std::string(platform::kFileDropFormat), test::file_drop_of({"/tmp/x.txt"})}});
    }
    platform::SimDesktop desktop;
};

TEST_F(ClipboardOnTheDesktop, TheOptionsAndTheAddReadTheClipboardAsItIsNow) {
    EXPECT_EQ(get_clipboard_paste_options(favorites_context(host)),
              (Json{{"options", Json::array({option("files", "Paste file"),
                                             option("text", "Paste text: note")})}}));

    const auto added = add_favor_from_current_clipboard(
        favorites_context(host), Json{{"parentId", "f"}, {"optionKey", "text"}});
    ASSERT_TRUE(added.has_value()) << added.error().message;
    EXPECT_EQ(added->dump(), R"({"ok":true,"count":1})");
    const Ids children = children_of("f");
    ASSERT_EQ(children.size(), 3U);
    EXPECT_EQ(read(children[2])->body_text, "note");
}

TEST_F(ClipboardOnTheDesktop, HeadlessTheClipboardIsEmpty) {
    host.process_mode->set_headless();
    EXPECT_EQ(get_clipboard_paste_options(favorites_context(host)),
              (Json{{"options", Json::array()}}));
    const auto added =
        add_favor_from_current_clipboard(favorites_context(host), Json{{"parentId", "f"}});
    ASSERT_TRUE(added.has_value()) << added.error().message;
    EXPECT_EQ(added->dump(), R"({"ok":false,"count":0})");
    EXPECT_EQ(children_of("f"), (Ids{"a", "b"}));
    EXPECT_TRUE(events().empty());
}

// --- Adding a snapshot ---

using ClipboardAdding = test::AddingOnEachStore;

TEST_P(ClipboardAdding, TheChosenWayOrTheFirstThatFits) {
    const std::string long_text(20000, 'w');
    struct Outcome {
        std::size_t count;
        ClipKind kind = ClipKind::TextClipItem;
        std::string name;
        std::optional<std::string> body;
    };
    struct Case {
        const char* name;
        ClipboardSnapshot snapshot;
        Json key;  // null: no key
        Outcome expected;
    };
    const Case cases[] = {
        {"files by a key in capitals with spaces",
         {.files = {"/a", "/a"}, .text = "t"},
         " FILES ",
         {2, ClipKind::TextClipItem, "/a", "/a"}},
        {"no key: the files before the text",
         {.files = {"/nowhere/one"}, .text = "t"},
         nullptr,
         {1, ClipKind::TextClipItem, "/nowhere/one", "/nowhere/one"}},
        {"no key: the action first",
         {.files = {"/a"}, .text = "t", .action_item = kActionData},
         nullptr,
         {1, ClipKind::ActionClipItem, "Open notes", kActionData}},
        {"an action without a readable title",
         {.action_item = R"({"Id":"bare"})"},
         "action",
         {1, ClipKind::ActionClipItem, "Action", R"({"Id":"bare"})"}},
        {"text trimmed",
         {.text = "  hello there \n"},
         "text",
         {1, ClipKind::TextClipItem, "hello there", "hello there"}},
        {"spaces only by the text key", {.text = "   "}, "text", {0}},
        {"a long text by the text key", {.text = long_text}, "text", {0}},
        {"a long text without a key goes to the capture",
         {.text = long_text},
         nullptr,
         {1, ClipKind::TextClipItem, "", long_text}},
        {"files by a key without files", {.text = "t"}, "files", {0}},
        {"an unknown key", {.files = {"/a"}, .text = "t"}, "image", {0}},
        {"the capture makes nothing of an empty clipboard", {}, nullptr, {0}},
        {"a key that is not text means no key",
         {.text = "t"},
         3,
         {1, ClipKind::TextClipItem, "t", "t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_host(GetParam());
        Json params{{"parentId", " f "}, {"insertIndex", 0}};
        if (!c.key.is_null()) {
            params["optionKey"] = c.key;
        }

        const auto reply = add_favor_from_clipboard(favorites_context(host), params, c.snapshot);

        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        EXPECT_EQ(*reply, (Json{{"ok", c.expected.count > 0}, {"count", c.expected.count}}));
        const Ids children = children_of("f");
        ASSERT_EQ(children.size(), 2 + c.expected.count);
        if (c.expected.count == 0) {
            EXPECT_TRUE(events().empty());
            continue;
        }
        const Ids added(children.begin(), children.begin() + c.expected.count);
        EXPECT_EQ(changed_ids(), added);
        const FavorRecord first = *read(added[0]);
        EXPECT_EQ(first.kind, c.expected.kind);
        if (!c.expected.name.empty()) {
            EXPECT_EQ(first.name, c.expected.name);
        }
        EXPECT_EQ(first.body_text, c.expected.body);
        EXPECT_EQ(first.parent_id, "f");
        if (GetParam()) {
            EXPECT_TRUE(has_document(added[0]));
        }
    }
}

TEST_P(ClipboardAdding, AtMostFiftyFilesInTheClipboardsOrder) {
    const ClipboardSnapshot snapshot{.files = numbered_paths(70)};
    const auto reply =
        add_favor_from_clipboard(favorites_context(host), Json{{"optionKey", "files"}}, snapshot);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, (Json{{"ok", true}, {"count", 50}}));
    std::vector<std::string> bodies;
    const auto all = select_all_favor_items(*host.store->lock());
    ASSERT_TRUE(all.has_value());
    for (const FavorRecord& record : *all) {
        if (record.body_text && record.body_text->starts_with("/nowhere/")) {
            EXPECT_FALSE(record.parent_id.has_value());
            bodies.push_back(*record.body_text);
        }
    }
    std::vector<std::string> expected = numbered_paths(50);
    std::ranges::sort(bodies);
    std::ranges::sort(expected);
    EXPECT_EQ(bodies, expected);
    const std::vector<HostEvent> queued = events();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].name, "favoritesChanged");
}

TEST_P(ClipboardAdding, TheFolderIsCheckedEvenWhenThereIsNothingToAdd) {
    const std::size_t before = favorite_count();
    struct Case {
        Json params;
        OperationError error;
    };
    const Case cases[] = {
        {Json{{"parentId", "Root"}}, OperationError::failed(std::string(kRootParentRefusal))},
        {Json{{"parentId", "missing"}, {"optionKey", "image"}},
         OperationError::not_found("Favorite folder not found: missing")},
        {Json{{"parentId", "a"}}, OperationError::not_found("Favorite folder not found: a")},
    };
    for (const Case& c : cases) {
        const auto reply =
            add_favor_from_clipboard(favorites_context(host), c.params, ClipboardSnapshot{});
        ASSERT_FALSE(reply.has_value()) << c.params.dump();
        EXPECT_EQ(reply.error(), c.error);
    }
    // Params that are not an object: no folder, the default position.
    const auto loose =
        add_favor_from_clipboard(favorites_context(host), Json("text"), {.text = "loose"});
    ASSERT_TRUE(loose.has_value()) << loose.error().message;
    EXPECT_FALSE(read(changed_ids().at(0))->parent_id.has_value());
    EXPECT_EQ(favorite_count(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, ClipboardAdding, ::testing::Bool(), test::store_kind_name);

}  // namespace
}  // namespace qm
