// The host's menu service over a session registry with test root builders and loaders: making
// and closing sessions, the node fields the actions read, paging, the session's windows and
// folders, check and value patches, the open-tabs hook, and window pictures over the in-memory
// desktop.
#include "core/menu/service/host_sessions/host_menu_sessions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/menu/nodes/menu_display_settings.h"
#include "core/menu/windows/window_thumbnails.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/menu/menu_session_test_support.h"

namespace qm {
namespace {

using test::error_of;

MenuNode named(MenuNode node, std::string id) {
    node.id = std::move(id);
    return node;
}

std::vector<MenuNode> test_root() {
    MenuNode slider = new_command_node("Opacity", "window-opacity", Json{{"windowHandle", 5}});
    slider.kind = MenuNodeKind::Value;
    slider.slider = MenuSlider{.min = 26, .max = 255, .step = 1, .current = 128};
    MenuNode tabs = new_folder_node("Tabs", "open-tabs", nullptr, "",
                                    MenuNodeLoader(menu_loaders::OpenTabsPending{}));
    MenuNode topmost = new_command_node("On top", "window-topmost", Json{{"windowHandle", 5}});
    topmost.kind = MenuNodeKind::Check;
    topmost.is_checked = true;
    return {named(new_folder_node("Folder", "folder", Json{{"path", "/x"}}, "fa:Solid_Folder",
                                  MenuNodeLoader(menu_loaders::TextActions{})),
                  "folder"),
            named(new_command_node("Copy", "file-copy", Json{{"path", "/x/a"}}), "copy"),
            named(new_separator_node(), "separator"), named(std::move(slider), "slider"),
            named(std::move(tabs), "tabs"), named(std::move(topmost), "topmost")};
}

// Twelve children for every folder, two context entries for every node.
Expected<MenuBuildResult, std::string> twelve_children(const MenuNodeLoad& load) {
    MenuBuildResult result;
    const int count = load.purpose == MenuLoadPurpose::Children ? 12 : 2;
    for (int i = 0; i < count; ++i) {
        result.items.push_back(new_command_node("child " + std::to_string(i), "x", nullptr));
    }
    return result;
}

class HostMenuSessionsTest : public ::testing::Test {
protected:
    HostMenuSessionsTest() {
        HostState state;
        state.global_config.menu.max_single_load_count = 3;  // pages of 5
        state.global_config.menu.menu_font_size = 16;
        host_ = assemble_host_core(std::move(state), 0);
    }

    HostMenuSessions make(HostMenuSessionParts parts = {}) {
        parts.registry = registry_;
        if (!parts.root_builders.super_root) {
            parts.root_builders.super_root = test::root_of(test_root());
        }
        if (!parts.load) {
            parts.load = &twelve_children;
        }
        return HostMenuSessions(std::move(parts));
    }

    static std::string id_of(const Expected<Json, std::string>& reply) {
        EXPECT_TRUE(reply.has_value()) << error_of(reply);
        return reply ? reply->value("sessionId", "") : std::string();
    }

    HostCore host_;
    std::shared_ptr<MenuSessionRegistry> registry_ = std::make_shared<MenuSessionRegistry>();
};

TEST_F(HostMenuSessionsTest, SessionsCarryTheHostsStyleAndCloseOnce) {
    const HostMenuSessions sessions = make();
    const auto first = sessions.create_menu_session(host_, {.kind = "super"});
    const auto second = sessions.create_menu_session(host_, {.kind = "clipboard"});
    const std::string a = id_of(first);
    const std::string b = id_of(second);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ((*first)["style"],
              menu_display_settings_json(host_.state->lock()->global_config.menu));
    EXPECT_EQ((*first)["style"]["menuFontSize"], 16.0);
    EXPECT_EQ((*first)["root"]["items"].size(), 6u);
    EXPECT_EQ((*second)["root"]["state"], "Empty");
    EXPECT_EQ(registry_->size(), 2u);

    EXPECT_TRUE(sessions.close_menu_session(a));
    EXPECT_FALSE(sessions.close_menu_session(a));
    EXPECT_FALSE(sessions.close_menu_session("made-up"));
    EXPECT_EQ(error_of(sessions.find_menu_session_node(a, "copy")), "Session not found");
    EXPECT_TRUE(sessions.find_menu_session_node(b, "missing").error() == "Node not found");
}

TEST_F(HostMenuSessionsTest, EmptyBuildersAnswerTheirNotAvailableRootMessage) {
    const HostMenuSessions sessions(HostMenuSessionParts{.registry = registry_});
    const auto reply = sessions.create_menu_session(host_, {.kind = "super"});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["root"]["items"], Json::array());
    EXPECT_EQ((*reply)["message"], "Building this menu is not available in this process.");

    // An empty load function fails a load with its message, never with an empty page.
    HostMenuSessionParts parts{.registry = registry_};
    parts.root_builders.super_root = test::root_of(test_root());
    const HostMenuSessions unloaded(std::move(parts));
    const std::string id = id_of(unloaded.create_menu_session(host_, {.kind = "super"}));
    EXPECT_EQ(error_of(unloaded.expand_menu_node(id, "folder")),
              "Loading menu entries is not available in this process.");
    EXPECT_EQ(error_of(unloaded.load_node_children(host_, id, "copy", MenuNodeRequest::ContextMenu,
                                                   std::nullopt)),
              "Loading menu entries is not available in this process.");
}

TEST_F(HostMenuSessionsTest, TheRequestsWindowsOrTheGatheredContextAreTheSessions) {
    const HostMenuSessions plain = make();
    const std::string with_windows = id_of(plain.create_menu_session(
        host_, {.kind = "super", .source_window = 3, .target_window = 4}));
    EXPECT_EQ(plain.lookup_menu_node_handle(with_windows), 4u);
    EXPECT_EQ(plain.menu_session_source_window(with_windows).value(),
              std::optional<std::uint64_t>(3));
    const std::string without = id_of(plain.create_menu_session(host_, {.kind = "super"}));
    EXPECT_EQ(plain.menu_session_source_window(without).value(), std::nullopt);
    EXPECT_EQ(error_of(plain.menu_session_source_window("made-up")), "Session not found");

    std::vector<MenuSessionRequest> asked;
    HostMenuSessionParts parts;
    parts.gather = [&](const HostCore&, const MenuSessionRequest& request) {
        asked.push_back(request);
        MenuBuildContext context;
        context.target_window = 99;
        context.explorer_folders = std::make_shared<const std::vector<ExplorerWindowEntry>>(
            std::vector<ExplorerWindowEntry>{{"/home/a", "a", 11}, {"/home/b", "b", 0}});
        context.recently_closed_folders = {"/old"};
        return context;
    };
    const HostMenuSessions gathered = make(std::move(parts));
    const MenuSessionRequest request{.kind = "reopen", .roots = "/r1;/r2", .target_window = 4};
    const std::string id = id_of(gathered.create_menu_session(host_, request));
    EXPECT_EQ(asked, std::vector<MenuSessionRequest>{request});
    EXPECT_EQ(gathered.lookup_menu_node_handle(id), 99u);
    const MenuOpenFolders folders = gathered.menu_session_open_folders(id);
    EXPECT_EQ(folders.entries,
              (std::vector<MenuOpenFolder>{{"/home/a", "a", 11}, {"/home/b", "b", std::nullopt}}));
    EXPECT_EQ(folders.folder_paths, std::vector<std::string>{"/old"});
    EXPECT_EQ(gathered.menu_session_open_folders("made-up"), MenuOpenFolders{});

    // Recording windows: a zero keeps the recorded handle; an unknown session is ignored.
    gathered.set_menu_session_windows(id, 0, 7);
    EXPECT_EQ(gathered.lookup_menu_node_handle(id), 7u);
    gathered.set_menu_session_windows(id, 8, 0);
    EXPECT_EQ(gathered.lookup_menu_node_handle(id), 7u);
    EXPECT_EQ(gathered.menu_session_source_window(id).value(), std::optional<std::uint64_t>(8));
    gathered.set_menu_session_windows("made-up", 1, 1);
    EXPECT_EQ(gathered.lookup_menu_node_handle("made-up"), 0u);
}

TEST_F(HostMenuSessionsTest, NodeFieldsAreWhatTheActionsRead) {
    const HostMenuSessions sessions = make();
    const std::string id = id_of(sessions.create_menu_session(host_, {.kind = "super"}));
    struct Case {
        std::string node;
        MenuNodeFields fields;
    };
    const std::vector<Case> cases = {
        {"folder",
         {.title = "Folder",
          .role = "folder",
          .has_children = true,
          .payload = Json{{"path", "/x"}},
          .kind = "Folder"}},
        {"copy",
         {.title = "Copy",
          .role = "file-copy",
          .payload = Json{{"path", "/x/a"}},
          .kind = "Command"}},
        {"separator", {.payload = nullptr, .kind = "Separator", .is_enabled = false}},
        {"slider",
         {.title = "Opacity",
          .role = "window-opacity",
          .payload = Json{{"windowHandle", 5}},
          .value = 128.0,
          .kind = "Value"}},
        {"topmost",
         {.title = "On top",
          .role = "window-topmost",
          .payload = Json{{"windowHandle", 5}},
          .kind = "Check",
          .is_checked = true}},
    };
    for (const Case& c : cases) {
        const auto fields = sessions.find_menu_session_node(id, c.node);
        ASSERT_TRUE(fields.has_value()) << c.node;
        EXPECT_EQ(*fields, c.fields) << c.node;
    }
}

TEST_F(HostMenuSessionsTest, ChildrenPageByTheCursorAndContextMenusComeWhole) {
    const HostMenuSessions sessions = make();
    const std::string id = id_of(sessions.create_menu_session(host_, {.kind = "super"}));
    const auto page = [&](std::optional<std::string_view> cursor) {
        auto result =
            sessions.load_node_children(host_, id, "folder", MenuNodeRequest::Children, cursor);
        EXPECT_TRUE(result.has_value()) << error_of(result);
        return result.value_or(Json::object());
    };
    const Json first = page(std::nullopt);
    EXPECT_EQ(first["items"].size(), 5u);
    EXPECT_EQ(first["nextCursor"], "more");
    EXPECT_EQ(page("more")["items"].size(), 5u);
    const Json last = page("more");
    EXPECT_EQ(last["items"].size(), 2u);
    EXPECT_EQ(last["hasMore"], false);
    EXPECT_EQ(last["nextCursor"], nullptr);
    EXPECT_EQ(page("  ")["items"].size(), 5u);  // blank: the first page again

    // The seam's expansion is a fresh first page.
    const auto expanded = sessions.expand_menu_node(id, "folder");
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ((*expanded)["items"].size(), 5u);

    const auto context =
        sessions.load_node_children(host_, id, "copy", MenuNodeRequest::ContextMenu, std::nullopt);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ((*context)["items"].size(), 2u);
    EXPECT_EQ(sessions.find_menu_session_node(id, "copy")->has_children, false);

    EXPECT_EQ(error_of(sessions.load_node_children(host_, id, "missing", MenuNodeRequest::Children,
                                                   std::nullopt)),
              "Node not found");
    EXPECT_TRUE(sessions.close_menu_session(id));
    EXPECT_EQ(error_of(sessions.load_node_children(host_, id, "folder", MenuNodeRequest::Children,
                                                   std::nullopt)),
              "Session not found");
}

TEST_F(HostMenuSessionsTest, OnlyTheFirstPageOfAnOpenTabsNodeGoesToTheRefresh) {
    std::vector<std::string> refreshed;
    HostMenuSessionParts parts;
    parts.refresh_open_tabs = [&](const HostCore&, MenuSessionRegistry& registry,
                                  std::string_view session_id, std::string_view node_id,
                                  const MenuNodeLoadFunction&) -> Expected<Json, std::string> {
        EXPECT_EQ(&registry, registry_.get());
        refreshed.emplace_back(node_id);
        return Json{{"refreshed", std::string(session_id)}};
    };
    const HostMenuSessions sessions = make(std::move(parts));
    const std::string id = id_of(sessions.create_menu_session(host_, {.kind = "super"}));
    const auto tabs =
        sessions.load_node_children(host_, id, "tabs", MenuNodeRequest::Children, std::nullopt);
    EXPECT_EQ(tabs.value(), (Json{{"refreshed", id}}));
    // A later page, another node, the root and a context menu page what the session holds.
    EXPECT_TRUE(sessions.load_node_children(host_, id, "tabs", MenuNodeRequest::Children, "more"));
    EXPECT_TRUE(
        sessions.load_node_children(host_, id, "folder", MenuNodeRequest::Children, std::nullopt));
    EXPECT_TRUE(
        sessions.load_node_children(host_, id, "root", MenuNodeRequest::Children, std::nullopt));
    EXPECT_TRUE(
        sessions.load_node_children(host_, id, "tabs", MenuNodeRequest::ContextMenu, std::nullopt));
    EXPECT_EQ(refreshed, std::vector<std::string>{"tabs"});
    EXPECT_EQ(error_of(sessions.load_node_children(host_, id, "gone", MenuNodeRequest::Children,
                                                   std::nullopt)),
              "Node not found");

    // Without the refresh the node loads like any other.
    const HostMenuSessions plain = make();
    const std::string other = id_of(plain.create_menu_session(host_, {.kind = "super"}));
    const auto loaded =
        plain.load_node_children(host_, other, "tabs", MenuNodeRequest::Children, std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << error_of(loaded);
    EXPECT_EQ((*loaded)["items"].size(), 5u);
}

TEST_F(HostMenuSessionsTest, CheckAndValuePatchTheNodeAndAnswerItsJson) {
    const HostMenuSessions sessions = make();
    const std::string id = id_of(sessions.create_menu_session(host_, {.kind = "super"}));
    const auto checked = sessions.set_menu_node_checked(id, "copy", true);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ((*checked)["check"], (Json{{"isChecked", true}}));
    const auto value = sessions.set_menu_node_value(id, "slider", 10);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)["value"]["current"], 10.0);
    EXPECT_EQ(sessions.find_menu_session_node(id, "slider")->value, 10.0);
    // A node without a slider is answered unchanged.
    const auto plain = sessions.set_menu_node_value(id, "folder", 10);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->contains("value"));
    EXPECT_EQ(error_of(sessions.set_menu_node_checked(id, "missing", true)), "Node not found");
    EXPECT_EQ(error_of(sessions.set_menu_node_value("made-up", "slider", 1)), "Session not found");
}

TEST(HostMenuSessionThumbnails, PicturesComeFromTheDesktopsWindows) {
    platform::SimDesktop sim;
    sim.add_window(platform::SimWindow{
        .handle = 21, .rect = {0, 0, 400, 300}, .title = "window", .fill = 0x2040E0});
    auto thumbnails = std::make_shared<WindowThumbnails>(WindowDesktop::of(*sim.platform(), false));
    const HostMenuSessions sessions(HostMenuSessionParts{.thumbnails = thumbnails});
    const std::optional<std::string> jpeg = sessions.window_thumbnail_jpeg(21, 10);
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_TRUE(jpeg->starts_with("\xFF\xD8"));
    EXPECT_EQ(sessions.window_thumbnail_jpeg(0, 360), std::nullopt);
    EXPECT_EQ(sessions.window_thumbnail_jpeg(22, 360), std::nullopt);

    // A window that went is dropped from the cache when the menu opens.
    thumbnails->store(23, "kept");
    sessions.prune_window_thumbnails(HostCore{});
    EXPECT_EQ(thumbnails->cached_entry(23), std::nullopt);
    EXPECT_TRUE(thumbnails->cached_entry(21).has_value());

    // Without a cache no window has a picture.
    const HostMenuSessions none(HostMenuSessionParts{});
    EXPECT_EQ(none.window_thumbnail_jpeg(21, 360), std::nullopt);
    none.prune_window_thumbnails(HostCore{});
}

}  // namespace
}  // namespace qm
