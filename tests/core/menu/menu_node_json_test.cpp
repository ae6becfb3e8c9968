// The node record's JSON form, its constructors, the node page and the display settings: the
// contract with the super-menu window and the loopback menu routes, checked byte for byte.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/menu/nodes/menu_display_settings.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/nodes/menu_node_page.h"
#include "core/menu/nodes/menu_settings_node.h"
#include "tests/support/json_keys.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::keys_of;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool is_v4_hex_id(const std::string& id) {
    if (id.size() != 32) {
        return false;
    }
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return id[12] == '4' && std::string("89ab").find(id[16]) != std::string::npos;
}

MenuNode node_with_id(std::string id) {
    MenuNode node = new_menu_node();
    node.id = std::move(id);
    return node;
}

TEST(MenuNodeJson, DefaultNodeWritesExactlyTheTwelveFixedKeys) {
    const MenuNode node = new_menu_node();
    EXPECT_TRUE(is_v4_hex_id(node.id)) << node.id;
    EXPECT_EQ(dump_json_compact(write_menu_node_json(node_with_id("n1"))),
              R"({"id":"n1","kind":"Command","title":"","description":"","icon":"",)"
              R"("isEnabled":true,"invokeMode":"Invoke","keepOpenOnInvoke":false,)"
              R"("hasChildren":false,"hasContextMenu":false,"role":null,"payload":null})");
}

TEST(MenuNodeJson, OptionalMembersAppearOnlyWhenPresentAndInFixedOrder) {
    const std::vector<std::string> fixed = {
        "id",          "kind",           "title",      "description",
        "icon",        "isEnabled",      "invokeMode", "keepOpenOnInvoke",
        "hasChildren", "hasContextMenu", "role",       "payload"};
    struct Case {
        const char* name;
        bool check;
        bool slider;
        bool visual;
    };
    const Case cases[] = {
        {"none", false, false, false},       {"check", true, false, false},
        {"slider", false, true, false},      {"visual", false, false, true},
        {"check+visual", true, false, true}, {"all", true, true, true},
    };
    for (const Case& c : cases) {
        MenuNode node = node_with_id("n");
        // Internal bookkeeping is never written, whatever it holds.
        node.loader = menu_loaders::FolderListing{"/tmp"};
        node.children = {"a", "b"};
        node.context_items = {"c"};
        node.pending_children = {"p"};
        node.page_offset = 7;
        std::vector<std::string> expected = fixed;
        if (c.check) {
            node.is_checked = true;
            expected.push_back("check");
        }
        if (c.slider) {
            node.slider = MenuSlider{1, 2, 1, 2};
            expected.push_back("value");
        }
        if (c.visual) {
            node.visual = Json::object({{"opacity", 0.5}});
            expected.push_back("visual");
        }
        EXPECT_EQ(keys_of(write_menu_node_json(node)), expected) << c.name;
    }
}

TEST(MenuNodeJson, CheckAndSliderObjects) {
    MenuNode node = node_with_id("n");
    node.is_checked = false;
    EXPECT_EQ(dump_json_compact(write_menu_node_json(node)["check"]), R"({"isChecked":false})");

    node.is_checked.reset();
    node.slider = MenuSlider{26, 255, 1, 255};
    const Json value = write_menu_node_json(node)["value"];
    EXPECT_EQ(keys_of(value), (std::vector<std::string>{"min", "max", "step", "current"}));
    EXPECT_EQ(value["min"], 26.0);
    EXPECT_EQ(value["max"], 255.0);
    EXPECT_EQ(value["step"], 1.0);
    EXPECT_EQ(value["current"], 255.0);

    node.slider = MenuSlider{-kInf, kInf, 1, kNaN};
    const Json odd = write_menu_node_json(node)["value"];
    EXPECT_TRUE(odd["min"].is_null());
    EXPECT_TRUE(odd["max"].is_null());
    EXPECT_EQ(odd["step"], 1.0);
    EXPECT_TRUE(odd["current"].is_null());
}

TEST(MenuNodeJson, RolePayloadAndVisualAreWrittenAsGiven) {
    MenuNode node = new_command_node("标题", "window-copy",
                                     Json::object({{"windowHandle", 42}, {"path", "/a \"b\""}}));
    node.id = "n";
    node.visual = Json::object({{"opacity", 0.5}});
    EXPECT_EQ(dump_json_compact(write_menu_node_json(node)),
              R"({"id":"n","kind":"Command","title":"标题","description":"","icon":"",)"
              R"("isEnabled":true,"invokeMode":"Invoke","keepOpenOnInvoke":false,)"
              R"("hasChildren":false,"hasContextMenu":false,"role":"window-copy",)"
              R"("payload":{"windowHandle":42,"path":"/a \"b\""},"visual":{"opacity":0.5}})");
}

TEST(MenuNodeConstructors, EachSetsItsFieldsAndDrawsAFreshId) {
    std::string owned_title = "owned";
    const MenuNode command = new_command_node("c", "setting", Json::object({{"page", "x"}}));
    const MenuNode with_icon = new_command_node_with_icon("c", "setting", nullptr, "fa:Light_Cog");
    const MenuNode owned = new_command_node_owned(std::move(owned_title), "text", nullptr);
    const MenuNode owned_icon =
        new_command_node_owned_with_icon(std::string("o"), "text", nullptr, "icon:/bin/sh");
    const MenuNode separator = new_separator_node();
    const MenuNode folder = new_folder_node("f", "opened-folder", Json::object(),
                                            "fa:Light_FolderOpen", menu_loaders::OpenedFolders{});
    const MenuNode folder_owned =
        new_folder_node_owned(std::string("g"), "window", nullptr, "", std::nullopt);

    for (const MenuNode* node :
         {&command, &with_icon, &owned, &owned_icon, &separator, &folder, &folder_owned}) {
        EXPECT_TRUE(is_v4_hex_id(node->id)) << node->id;
    }
    EXPECT_NE(command.id, with_icon.id);

    EXPECT_EQ(command.kind, MenuNodeKind::Command);
    EXPECT_EQ(command.role, "setting");
    EXPECT_EQ(command.payload, Json::object({{"page", "x"}}));
    EXPECT_EQ(command.invoke_mode, MenuInvokeMode::Invoke);
    EXPECT_TRUE(command.icon.empty());
    EXPECT_EQ(with_icon.icon, "fa:Light_Cog");
    EXPECT_EQ(owned.title, "owned");
    EXPECT_EQ(owned.role, "text");
    EXPECT_EQ(owned_icon.icon, "icon:/bin/sh");

    const Json separator_json = write_menu_node_json(separator);
    EXPECT_EQ(separator_json["kind"], "Separator");
    EXPECT_EQ(separator_json["isEnabled"], false);
    EXPECT_EQ(separator_json["invokeMode"], "None");
    EXPECT_TRUE(separator_json["role"].is_null());
    EXPECT_TRUE(separator_json["payload"].is_null());

    const Json folder_json = write_menu_node_json(folder);
    EXPECT_EQ(folder_json["kind"], "Folder");
    EXPECT_EQ(folder_json["invokeMode"], "None");
    EXPECT_EQ(folder_json["keepOpenOnInvoke"], true);
    EXPECT_EQ(folder_json["hasChildren"], true);
    EXPECT_EQ(folder_json["role"], "opened-folder");
    EXPECT_EQ(folder_json["icon"], "fa:Light_FolderOpen");
    ASSERT_TRUE(folder.loader.has_value());
    EXPECT_EQ(menu_node_loader_kind(*folder.loader), MenuNodeLoaderKind::OpenedFolders);
    EXPECT_FALSE(folder_owned.loader.has_value());
    EXPECT_EQ(folder_owned.title, "g");
}

TEST(MenuNodeLoader, KindNumbersFollowTheFixedOrder) {
    EXPECT_EQ(menu_node_loader_kind(menu_loaders::FolderListing{}), MenuNodeLoaderKind{0});
    EXPECT_EQ(menu_node_loader_kind(menu_loaders::WindowList{}), MenuNodeLoaderKind{6});
    EXPECT_EQ(menu_node_loader_kind(menu_loaders::OpenTabs{}), MenuNodeLoaderKind{9});
    EXPECT_EQ(menu_node_loader_kind(menu_loaders::WindowMoreActions{}), MenuNodeLoaderKind{11});
    EXPECT_EQ(menu_node_loader_kind(menu_loaders::TextActions{}), MenuNodeLoaderKind{16});
    std::vector<int> slow;
    for (int kind = 0; kind <= 16; ++kind) {
        if (is_slow_menu_node_loader(static_cast<MenuNodeLoaderKind>(kind))) {
            slow.push_back(kind);
        }
    }
    EXPECT_EQ(slow, (std::vector<int>{0, 2, 5, 6, 11}));
    // A copy carries everything the loader holds.
    const MenuNodeLoader loader = menu_loaders::WindowList{{1, 2, 3}};
    const MenuNodeLoader copy = loader;
    EXPECT_EQ(std::get<menu_loaders::WindowList>(copy).windows,
              (std::vector<WindowHandle>{1, 2, 3}));
}

TEST(MenuNodePage, ItemsStateMessageAndCursor) {
    MenuNodeTable nodes;
    nodes.emplace("a", node_with_id("a"));
    nodes.emplace("b", node_with_id("b"));
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::string message;
        bool has_more;
        std::vector<std::string> items;
        const char* state;
    };
    const Case cases[] = {
        {"listed in id order", {"b", "a"}, "", false, {"b", "a"}, "Ready"},
        {"unknown ids left out", {"a", "zz", "b"}, "", true, {"a", "b"}, "Ready"},
        {"only unknown", {"zz"}, "", false, {}, "Empty"},
        {"only unknown with message", {"zz"}, "failed", false, {}, "Error"},
        {"no ids with message", {}, "书签为空", false, {}, "Error"},
        {"items keep the message", {"a"}, "note", false, {"a"}, "Ready"},
    };
    for (const Case& c : cases) {
        const Json page =
            write_menu_node_page(nodes, c.ids, c.message, c.has_more,
                                 c.has_more ? std::optional(kMenuPageMoreCursor) : std::nullopt);
        EXPECT_EQ(keys_of(page),
                  (std::vector<std::string>{"items", "state", "message", "hasMore", "nextCursor"}))
            << c.name;
        std::vector<std::string> ids;
        for (const Json& item : page["items"]) {
            ids.push_back(item["id"].get<std::string>());
        }
        EXPECT_EQ(ids, c.items) << c.name;
        EXPECT_EQ(page["state"], c.state) << c.name;
        EXPECT_EQ(page["message"], c.message) << c.name;
        EXPECT_EQ(page["hasMore"], c.has_more) << c.name;
        EXPECT_EQ(page["nextCursor"], c.has_more ? Json("more") : Json(nullptr)) << c.name;
    }
    EXPECT_EQ(dump_json_compact(write_menu_node_page(nodes, {}, "", false, std::nullopt)),
              R"({"items":[],"state":"Empty","message":"","hasMore":false,"nextCursor":null})");
}

TEST(MenuDisplaySettings, LocationCodes) {
    const std::pair<const char*, int> cases[] = {
        {"MouseAround", 10},
        {"mousearound", 10},
        {"MOUSERIGHTBOTTOM", 11},
        {"CenterScreen", 5},
        {"", 0},
        {"NA", 0},
        {" CenterScreen", 0},
    };
    for (const auto& [location, code] : cases) {
        MenuGlobalSettings settings;
        settings.show_menu_location = location;
        EXPECT_EQ(menu_display_settings_json(settings)["showMenuLocation"], code) << location;
    }
}

TEST(MenuDisplaySettings, IconSizeAndNumbers) {
    struct Case {
        double font;
        Json icon;
        Json font_json;
    };
    const Case cases[] = {
        {12, 20.0, 12.0},      {16, 20.8, 16.0},         {30, 39.0, 30.0},
        {kNaN, 20.0, nullptr}, {kInf, nullptr, nullptr}, {-kInf, 20.0, nullptr},
    };
    for (const Case& c : cases) {
        MenuGlobalSettings settings;
        settings.menu_font_size = c.font;
        const Json style = menu_display_settings_json(settings);
        EXPECT_EQ(style["iconSize"], c.icon) << c.font;
        EXPECT_EQ(style["menuFontSize"], c.font_json) << c.font;
    }
    MenuGlobalSettings settings;
    settings.menu_font_size = 16;
    settings.menu_max_width = kNaN;
    settings.show_menu_location = "MouseAround";
    EXPECT_EQ(dump_json_compact(menu_display_settings_json(settings)),
              R"({"menuFontSize":16.0,"iconSize":20.8,"menuMaxWidth":null,"showMenuLocation":10})");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(MenuSettingsNode, IsTitledByItsPageComparedExactlyAndCarriesThePageUnchanged) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const struct {
        const char* page;
        const char* title;
    } cases[] = {
        {"menu", "全局菜单设置"},
        {"menu_global", "全局菜单设置"},
        {"menu_window", "全局菜单设置"},
        {"menu_file", "文件菜单设置"},
        {"textAction", "文本操作设置"},
        {"textaction", "文本操作设置"},
        {"Menu", "设置"},
        {"TEXTACTION", "设置"},
        {"", "设置"},
        {"menu_global ", "设置"},
    };
    for (const auto& c : cases) {
        const MenuNode node = build_menu_settings_node(c.page);
        const Json json = write_menu_node_json(node);
        EXPECT_EQ(json["title"], c.title) << c.page;
        EXPECT_EQ(json["kind"], "Command") << c.page;
        EXPECT_EQ(json["role"], "setting") << c.page;
        EXPECT_EQ(json["icon"], "fa:Light_Cog") << c.page;
        EXPECT_EQ(json["payload"], Json({{"page", c.page}})) << c.page;
        EXPECT_TRUE(is_v4_hex_id(node.id)) << c.page;
    }
    EXPECT_NE(build_menu_settings_node("menu").id, build_menu_settings_node("menu").id);
}

}  // namespace
}  // namespace qm
