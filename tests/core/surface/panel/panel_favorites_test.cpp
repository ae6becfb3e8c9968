// A click on a panel tile and the tile menu's copy and paste, over a store of favorites and the
// in-memory desktop: the panel is in front of an editor the user came from, pastes go to the
// editor, opens to the host's open hook.

#include "core/favorites/panel/service/items/panel_favorites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/favorites/service/favorite_menu_node_actions.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/model/tables/favor_table.h"
#include "core/model/tables/usage_records.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/support/scoped_ui_language.h"

namespace qm::test {
namespace {

constexpr WindowHandle kPanelTarget = 0x200;
constexpr WindowHandle kPanel = 0x400;
constexpr platform::ProcessId kPanelTargetProcess = 4242;

struct PanelFavoritesHost : ClipItemTestHost {
    PanelFavoritesHost() {
        desktop.add_window(
            {.handle = kPanelTarget, .rect = {0, 0, 800, 600}, .process_id = kPanelTargetProcess});
        desktop.add_window({.handle = kPanel,
                            .rect = {0, 600, 400, 900},
                            .process_id = platform::SimDesktop::kOwnProcessId});
        desktop.set_foreground(kPanel);
        desktop.clipboard().copy_from(
            7, {{std::string(platform::kUnicodeTextFormat), wide_nul("before")}});
        core.process_mode = std::make_shared<ProcessMode>(nullptr);
        core.foreground->remember_foreground_window(kPanelTarget);
        replace_service(core, &HostServices::paste_input,
                        std::shared_ptr<const PasteInput>(std::make_shared<const DesktopPasteInput>(
                            std::make_shared<const FakeWindowFacts>("editor"), nullptr, clock)));
        replace_service(core, &HostServices::clipboard_paste,
                        std::make_shared<const HostClipboardPaste>());
        // Opens go to the test, not to the desktop.
        core.operation_hooks = OperationHooks(ActionHooks{
            .open = std::make_shared<const OpenHook>(
                [opened = opened](std::string_view text) -> Expected<void, std::string> {
                    opened->emplace_back(text);
                    return {};
                })});

        auto state = core.state->lock();
        state->panel_window = kPanel;
        state->history_window_active = true;
        state->surface_bookkeeping.panel_window_open = true;
        core.panel->lock()->folder_id = "root";
        core.panel->lock()->window_visible = true;
        core.panel->lock()->page_ready = true;
        core.panel->lock()->fake_focus = true;
        state->input_routing.keyboard_focus_surface = "panel";
    }

    void favorite(FavorRecord record) {
        auto stored = insert_favor_item_row(*store->lock(), record, -1);
        ASSERT_TRUE(stored) << display_core_error(stored.error());
    }
    FavorRecord text_favorite(std::string id, std::string text) {
        FavorRecord record;
        record.id = std::move(id);
        record.parent_id = "root";
        record.name = "name of " + record.id;
        record.kind = ClipKind::TextClipItem;
        record.body_text = std::move(text);
        return record;
    }
    void click_actions(std::string folder_action, std::string file_action) {
        auto state = core.state->lock();
        state->global_config.panel.folder_default_click_action = std::move(folder_action);
        state->global_config.panel.file_default_click_action = std::move(file_action);
    }

    PanelInputSession session(bool strict) {
        auto captured = resolve_panel_paste_target(core, std::nullopt, strict);
        EXPECT_TRUE(captured) << captured.error();
        return captured.value_or(PanelInputSession{});
    }
    Expected<Json, std::string> click(std::string_view item) {
        return invoke_favorite_for_surface(core, Json{{"favorId", "root"}, {"itemId", item}},
                                           session(false));
    }

    std::string clipboard_text() { return read_clipboard_unicode_text(desktop.clipboard(), false); }
    std::int32_t uses(std::string_view id) {
        auto usage = select_usage_info(*store->lock(), "favor_item_" + std::string(id));
        EXPECT_TRUE(usage);
        return usage ? usage->usage_count : -1;
    }
    bool keys_sent() { return !desktop.sent_input().empty(); }

    std::shared_ptr<ManualInputClock> clock = std::make_shared<ManualInputClock>();
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
};

class PanelFavoritesTest : public ::testing::Test, protected PanelFavoritesHost {};

const Json kExecuted = Json::parse(R"({"action":"executed","navigateFolderId":null})");

TEST(NormalizeItemAction, KnowsPasteAndCopyInAnyCaseAndOpensOtherwise) {
    struct Case {
        const char* text;
        std::string_view action;
    };
    const Case cases[] = {
        {"", "Open"},       {" \t\u3000", "Open"}, {"Open", "Open"}, {"EnterFavorite", "Open"},
        {"paste", "Paste"}, {" PaStE\n", "Paste"}, {"COPY", "Copy"}, {"\u3000copy ", "Copy"},
        {"copy it", "Open"}};
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_item_action(c.text), c.action) << c.text;
    }
    EXPECT_TRUE(is_paste_click_action(" Paste "));
    EXPECT_FALSE(is_paste_click_action("Copy"));
}

TEST_F(PanelFavoritesTest, ATextFavoriteIsPastedIntoTheEditorAndItsUseRecorded) {
    favorite(text_favorite("t1", "favorite text"));
    const auto reply = click("t1");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, kExecuted);
    EXPECT_EQ(clipboard_text(), "favorite text");
    EXPECT_TRUE(keys_sent());
    EXPECT_EQ(desktop.platform()->windows->foreground_window(), kPanelTarget);
    EXPECT_EQ(uses("t1"), 1);
}

TEST_F(PanelFavoritesTest, FoldersNavigateOrRefuseTheCopy) {
    FavorRecord folder_record;
    folder_record.id = "f1";
    folder_record.parent_id = "root";
    folder_record.is_folder = true;
    folder_record.kind = ClipKind::FavoriteClipItem;
    favorite(folder_record);

    click_actions("Open", "Open");
    const auto navigate = click("f1");
    ASSERT_TRUE(navigate) << navigate.error();
    EXPECT_EQ(navigate->dump(), R"({"action":"navigate","navigateFolderId":"f1"})");
    EXPECT_EQ(clipboard_text(), "before");

    click_actions(" copy", "Open");
    const auto copy = click("f1");
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), "Item not found.");
    EXPECT_EQ(clipboard_text(), "before");
}

TEST_F(PanelFavoritesTest, AFileFavoriteOpensItsFirstUsablePath) {
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> body;
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {{"  ", ""}, "  /home/u/doc.txt \n", "/home/u/doc.txt"},
        {{"", " /a/first ", "/a/second"}, std::nullopt, "/a/first"},
        {{" "}, " ", std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        FavorRecord file = text_favorite("file" + std::to_string(++n), "");
        file.kind = ClipKind::FileClipItem;
        file.file_paths = c.paths;
        file.body_text = c.body;
        favorite(file);
        opened->clear();
        const auto reply = click(file.id);
        if (c.opened) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(*opened, std::vector<std::string>{*c.opened});
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), no_favorite_files_text());
            EXPECT_TRUE(opened->empty());
        }
    }
    EXPECT_FALSE(keys_sent());
}

TEST_F(PanelFavoritesTest, ThePasteClickActionPastesAFileAsAFileDropWithoutAUse) {
    const std::filesystem::path file = folder / "report.txt";
    { std::ofstream(file) << "x"; }
    FavorRecord record = text_favorite("file", "");
    record.kind = ClipKind::FileClipItem;
    record.body_text.reset();
    record.file_paths = {file.string()};
    favorite(record);

    click_actions("Open", "Paste");
    const auto reply = click("file");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(opened->empty());
    EXPECT_TRUE(keys_sent());
    const auto formats = desktop.clipboard().available_formats();
    ASSERT_TRUE(formats);
    EXPECT_NE(std::find(formats->begin(), formats->end(), platform::kFileDropFormat),
              formats->end());
    EXPECT_EQ(uses("file"), 0);
}

TEST_F(PanelFavoritesTest, LinksOpenAndFavoriteEntriesShowTheirPanel) {
    FavorRecord link = text_favorite("link", "  https://example.org/page ");
    link.kind = ClipKind::LinkClipItem;
    favorite(link);
    ASSERT_TRUE(click("link"));
    EXPECT_EQ(*opened, std::vector<std::string>{"https://example.org/page"});

    // No favorites service here: the page is missing, which is a notice and no failure.
    FavorRecord entry = text_favorite("entry", "");
    entry.kind = ClipKind::FavoriteClipItem;
    favorite(entry);
    const auto reply = click("entry");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, kExecuted);
    bool warned = false;
    for (const HostEvent& event : take_events()) {
        warned |= event.payload.dump().find("The page does not exist") != std::string::npos;
    }
    EXPECT_TRUE(warned);
}

TEST_F(PanelFavoritesTest, RequestsAreCheckedBeforeTheStoreIsRead) {
    const PanelInputSession live = session(false);
    struct Case {
        Json request;
        const char* error;
    };
    const Case cases[] = {
        {Json{{"itemId", "t1"}}, "favorId is required."},
        {Json{{"favorId", "root"}}, "itemId is required."},
        {Json{{"favorId", "root"}, {"itemId", ""}}, "itemId is required."},
        {Json{{"favorId", "root"}, {"itemId", 5}}, "itemId is required."},
        {Json{{"favorId", "root"}, {"itemId", "missing"}}, "Panel item not found."},
    };
    for (const Case& c : cases) {
        const auto reply = invoke_favorite_for_surface(core, c.request, live);
        ASSERT_FALSE(reply) << c.request.dump();
        EXPECT_EQ(reply.error(), c.error);
    }
    const auto copy = copy_favor_item_for_menu(core, Json{{"id", "missing"}}, live);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error(), "Item not found.");
}

TEST_F(PanelFavoritesTest, TheMenuEntriesCopyAndPaste) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    favorite(text_favorite("t1", "copied text"));
    const auto copied = copy_favor_item_for_menu(core, Json{{"itemId", "t1"}}, session(false));
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, Json({{"ok", true}}));
    EXPECT_EQ(clipboard_text(), "copied text");
    EXPECT_FALSE(keys_sent());

    const auto pasted = paste_favor_item_for_menu(core, Json{{"id", "t1"}}, session(true));
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_TRUE(keys_sent());
    // The menu entries record no use.
    EXPECT_EQ(uses("t1"), 0);

    // A session without a target stops before anything is read or written.
    desktop.clipboard().copy_from(7,
                                  {{std::string(platform::kUnicodeTextFormat), wide_nul("kept")}});
    const auto refused = paste_favor_item_for_menu(core, Json{{"id", "t1"}}, PanelInputSession{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), panel_session_stale_text());
    PanelInputSession no_target = session(false);
    no_target.target.reset();
    const auto no_target_reply = paste_favor_item_for_menu(core, Json{{"id", "t1"}}, no_target);
    ASSERT_FALSE(no_target_reply);
    EXPECT_EQ(no_target_reply.error(), "找不到可接收输入的目标窗口。");
    EXPECT_EQ(clipboard_text(), "kept");
}

TEST_F(PanelFavoritesTest, AnEndedSessionLeavesTheClipboardAndTheEditorAlone) {
    favorite(text_favorite("t1", "text"));
    const PanelInputSession captured = session(false);
    ASSERT_TRUE(record_panel_navigation(core, 0, kPanel, false, "another-folder"));
    for (const auto& reply :
         {invoke_favorite_for_surface(core, Json{{"favorId", "root"}, {"itemId", "t1"}}, captured),
          copy_favor_item_for_menu(core, Json{{"id", "t1"}}, captured)}) {
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), panel_session_stale_text());
    }
    EXPECT_EQ(clipboard_text(), "before");
    EXPECT_FALSE(keys_sent());
}

TEST_F(PanelFavoritesTest, NavigatingWhileThePasteWaitsStopsItBeforeTheChord) {
    favorite(text_favorite("t1", "text"));
    clock->on_pause = [this](std::chrono::milliseconds) {
        (void)record_panel_navigation(core, 0, kPanel, false, "another-folder");
    };
    const auto reply = click("t1");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), panel_session_stale_text());
    // The write happened before the wait and stays; no key went out and no use is recorded.
    EXPECT_EQ(clipboard_text(), "text");
    EXPECT_FALSE(keys_sent());
    EXPECT_EQ(uses("t1"), 0);
}

}  // namespace
}  // namespace qm::test
