// The text category's list: one folder per group in first-occurrence order, the ungrouped
// actions in the list or (with five groups or more) in a folder of their own, then the
// settings entry; the nodes inside folders as extra nodes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/menu/text_nodes/text_action_groups.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

std::vector<Json> text_actions_of(const char* text) {
    return Json::parse(text).get<std::vector<Json>>();
}

// One line per item: "F:<group>[<actionIds>]" for a folder, "A:<actionId>" for an action,
// "-" for a separator, "S:<page>" for the settings entry.
std::vector<std::string> text_outline(const MenuBuildResult& result) {
    std::vector<std::string> lines;
    for (const MenuNode& item : result.items) {
        if (item.kind == MenuNodeKind::Separator) {
            lines.push_back("-");
        } else if (item.role == "setting") {
            lines.push_back("S:" + item.payload["page"].get<std::string>());
        } else if (item.kind == MenuNodeKind::Folder) {
            std::string line = "F:" + item.title + "[";
            for (std::size_t i = 0; i < item.children.size(); ++i) {
                const auto child = result.extra_nodes.find(item.children[i]);
                line += (i > 0 ? "," : "") +
                        (child == result.extra_nodes.end()
                             ? std::string("?")
                             : child->second.payload["actionId"].get<std::string>());
            }
            lines.push_back(line + "]");
        } else {
            lines.push_back("A:" + item.payload["actionId"].get<std::string>());
        }
    }
    return lines;
}

struct TextGroupCase {
    const char* name;
    const char* actions;
    std::vector<std::string> outline;
};

TEST(TextActionRoot, GroupsAndUngroupedActions) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const TextGroupCase cases[] = {
        {"no actions", "[]", {"-", "S:textAction"}},
        {"two of one group and one without",
         R"([{"Group": "A"}, {"Title": "x"}, {"Group": "A"}])",
         {"F:A[0,2]", "A:1", "-", "S:textAction"}},
        {"groups in order of first occurrence",
         R"([{"Group": "B"}, {"Group": "A"}, {"Group": "B"}])",
         {"F:B[0,2]", "F:A[1]", "-", "S:textAction"}},
        {"exactly four groups: ungrouped stand in the list after them",
         R"([{"Group": "A"}, {}, {"Group": "B"}, {"Group": "C"}, {"Group": "D"}, {}])",
         {"F:A[0]", "F:B[2]", "F:C[3]", "F:D[4]", "A:1", "A:5", "-", "S:textAction"}},
        {"five groups and one ungrouped: the ungrouped folder",
         R"([{"Group": "A"}, {"Group": "B"}, {}, {"Group": "C"}, {"Group": "D"}, {"Group": "E"}])",
         {"F:A[0]", "F:B[1]", "F:C[3]", "F:D[4]", "F:E[5]", "F:*未分组*[2]", "-", "S:textAction"}},
        {"five groups and no ungrouped: no ungrouped folder",
         R"([{"Group": "A"}, {"Group": "B"}, {"Group": "C"}, {"Group": "D"}, {"Group": "E"}])",
         {"F:A[0]", "F:B[1]", "F:C[2]", "F:D[3]", "F:E[4]", "-", "S:textAction"}},
        {"an empty Group is no group, its group not tried",
         R"([{"Group": "", "group": "A"}, {"group": "A"}])",
         {"F:A[1]", "A:0", "-", "S:textAction"}},
        {"a Group of the wrong kind is no group",
         R"([{"Group": 3, "group": "A"}, {"Group": null, "group": "A"}])",
         {"A:0", "A:1", "-", "S:textAction"}},
        {"names compared as stored: a trailing space makes another group",
         R"([{"Group": "A"}, {"Group": "A "}])",
         {"F:A[0]", "F:A [1]", "-", "S:textAction"}},
        {"an action that is not an object is ungrouped and keeps its position",
         R"([{"Group": "A"}, "text", 7, {"Group": "A"}])",
         {"F:A[0,3]", "A:1", "A:2", "-", "S:textAction"}},
    };
    for (const TextGroupCase& c : cases) {
        const std::vector<Json> actions = text_actions_of(c.actions);
        const MenuBuildResult result = build_text_action_root(actions);
        EXPECT_EQ(text_outline(result), c.outline) << c.name;
        EXPECT_EQ(result.message, "") << c.name;
        std::size_t in_folders = 0;
        for (const MenuNode& item : result.items) {
            in_folders += item.children.size();
        }
        EXPECT_EQ(result.extra_nodes.size(), in_folders) << c.name;
    }
}

TEST(TextActionRoot, FolderAndSettingsFields) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::vector<Json> actions = text_actions_of(R"([{"Group": "Code", "Title": "Upper"}])");
    const MenuBuildResult result = build_text_action_root(actions);
    ASSERT_EQ(result.items.size(), 3u);
    const MenuNode& folder = result.items[0];
    EXPECT_EQ(folder.kind, MenuNodeKind::Folder);
    EXPECT_EQ(folder.title, "Code");
    EXPECT_EQ(folder.icon, "fa:Light_Text");
    EXPECT_EQ(folder.invoke_mode, MenuInvokeMode::None);
    EXPECT_EQ(folder.role, "text");
    EXPECT_EQ(folder.payload, Json::parse(R"({"group": "Code"})"));
    EXPECT_TRUE(folder.has_children);
    EXPECT_FALSE(folder.keep_open_on_invoke);
    EXPECT_FALSE(folder.has_context_menu);
    EXPECT_FALSE(folder.loader.has_value());
    ASSERT_EQ(folder.children.size(), 1u);
    const MenuNode& child = result.extra_nodes.at(folder.children[0]);
    EXPECT_EQ(child.id, folder.children[0]);
    EXPECT_EQ(child.title, "Upper");
    EXPECT_EQ(child.role, "text");

    EXPECT_EQ(result.items[1].kind, MenuNodeKind::Separator);
    EXPECT_EQ(result.items[2].title, "文本操作设置");
    EXPECT_EQ(result.items[2].payload, Json::parse(R"({"page": "textAction"})"));
}

TEST(TextActionRoot, UngroupedFolderCarriesItsNameInThePayload) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    MenuNodeTable extra;
    const Json action = Json::object();
    const TextActionMember members[] = {{4, &action}};
    const MenuNode folder =
        build_text_action_group_node(ungrouped_text_actions_name(), members, extra);
    EXPECT_EQ(folder.title, "*未分组*");
    EXPECT_EQ(folder.payload, Json::parse(R"({"group": "*未分组*"})"));
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra.begin()->second.payload, Json::parse(R"({"actionId": "4"})"));

    MenuNodeTable none;
    EXPECT_FALSE(build_text_action_group_node("Empty", {}, none).has_children);
    EXPECT_TRUE(none.empty());
}

TEST(TextActionRoot, TheTextMenuRootReadsTheContextsActions) {
    MenuBuildContext context;
    context.text_actions = text_actions_of(R"([{"Title": "a"}, {"Title": "b"}])");
    EXPECT_EQ(text_outline(build_text_menu_root(context)),
              (std::vector<std::string>{"A:0", "A:1", "-", "S:textAction"}));
}

}  // namespace
}  // namespace qm
