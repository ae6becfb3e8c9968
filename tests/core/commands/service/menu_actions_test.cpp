#include "core/commands/menu_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/json.h"

namespace qm {
namespace {

TEST(BuildMenuActionResult, KeysInOrderWithTheEmptyMessage) {
    EXPECT_EQ(dump_json_compact(build_menu_action_result(true, kMenuRefreshNone, nullptr)),
              R"({"closeMenu":true,"refresh":"None","patchedItem":null,"message":""})");
    const Json item = Json{{"id", "n1"}, {"title", "Renamed"}};
    EXPECT_EQ(dump_json_compact(build_menu_action_result(false, kMenuRefreshNode, item)),
              R"({"closeMenu":false,"refresh":"Node","patchedItem":{"id":"n1","title":"Renamed"},)"
              R"("message":""})");
}

std::string choices_of(const FolderTree& tree) {
    std::vector<Json> out;
    append_folder_choices("", 0, {}, tree, out);
    return dump_json_compact(Json(out));
}

TEST(AppendFolderChoices, EachFolderIsFollowedByItsSubtree) {
    const FolderTree tree = {
        {"", {{"a", "A"}, {"b", "B"}}},
        {"a", {{"c", "C"}}},
        {"c", {{"d", "D"}}},
        {"unreached", {{"x", "X"}}},
    };
    EXPECT_EQ(choices_of(tree), R"([{"id":"a","title":"A","depth":0,"pathLabel":null},)"
                                R"({"id":"c","title":"C","depth":1,"pathLabel":"A / C"},)"
                                R"({"id":"d","title":"D","depth":2,"pathLabel":"A / C / D"},)"
                                R"({"id":"b","title":"B","depth":0,"pathLabel":null}])");
}

TEST(AppendFolderChoices, ParentsWithoutChildrenAppendNothing) {
    std::vector<Json> out{Json("kept")};
    append_folder_choices("leaf", 3, {"T"}, FolderTree{{"", {{"leaf", "Leaf"}}}}, out);
    EXPECT_EQ(dump_json_compact(Json(out)), R"(["kept"])");
    EXPECT_EQ(choices_of(FolderTree{}), "[]");
}

TEST(AppendFolderChoices, EmptyTitlesStillSeparateTheLabel) {
    const FolderTree tree = {{"", {{"a", ""}}}, {"a", {{"b", "B"}}}};
    EXPECT_EQ(choices_of(tree), R"([{"id":"a","title":"","depth":0,"pathLabel":null},)"
                                R"({"id":"b","title":"B","depth":1,"pathLabel":" / B"}])");
}

}  // namespace
}  // namespace qm
