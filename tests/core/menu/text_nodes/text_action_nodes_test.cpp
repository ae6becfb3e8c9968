// The node of one text action: title and description read tolerantly from the stored record,
// the type summary when the record describes nothing itself, and the position as its id.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/menu/text_nodes/text_action_nodes.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

struct TextActionTextCase {
    const char* name;
    const char* action;  // JSON text
    std::string title;
    std::string description;
};

TEST(TextActionNode, TitleAndDescriptionFromTheRecord) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const TextActionTextCase cases[] = {
        {"pascal title and description", R"({"Title": "Upper", "Description": "Makes it loud"})",
         "Upper", "Makes it loud"},
        {"camel keys when the pascal ones are absent",
         R"({"title": "lower", "description": "quiet"})", "lower", "quiet"},
        {"an empty Title hides title: the description's first line",
         R"({"Title": "", "title": "Name", "Description": "Desc line"})", "Desc line", "Desc line"},
        {"a Title of the wrong kind hides title",
         R"({"Title": 5, "title": "Name", "Description": "From desc"})", "From desc", "From desc"},
        {"CR LF: the first line without the CR, the description whole",
         R"({"Description": "first\r\nsecond"})", "first", "first\r\nsecond"},
        {"a lone CR at the end of a single line stays", R"({"Description": "one\r"})", "one\r",
         "one\r"},
        {"tips when the description is empty, description not tried",
         R"({"Description": "", "description": "hidden", "Tips": "a tip"})", "a tip", "a tip"},
        {"camel tips", R"({"tips": "small tip"})", "small tip", "small tip"},
        {"a description of the wrong kind falls to tips",
         R"({"Description": ["x"], "Tips": "tip"})", "tip", "tip"},
        {"a description starting with a line feed gives an empty title",
         R"({"Description": "\nbody"})", "", "\nbody"},
        {"an unknown type is summarised as a single replacement",
         R"({"Type": "Bogus", "Data": {"Pattern": "abc"}})", "abc", "abc"},
        {"an unknown type without data: the default data, the replacement label",
         R"({"Type": "Bogus"})", "单次替换", "单次替换"},
        {"a type number (7, Send) with its text",
         R"({"Type": 7, "Data": {"Text": "hello\nworld"}})", "hello", "hello\nworld"},
        {"camel type and data (Pair)",
         R"({"type": "pair", "data": {"Prefix": "<", "Suffix": ">"}})", "<…>", "<…>"},
        {"a built-in operation without data: its default operation", R"({"Type": "Internal"})",
         "去除空行", "去除空行"},
        {"a built-in operation named by the data",
         R"({"Type": "Internal", "Data": {"Type": "FormatJson"}})", "格式化Json", "格式化Json"},
        {"an empty description: the fallback title",
         R"({"Type": "Internal", "Data": {"Type": ""}})", "文本操作", ""},
        {"a label-only type (expression)", R"({"Type": "ZExpression"})", "表达式", "表达式"},
        {"not an object", R"(42)", "单次替换", "单次替换"},
    };
    for (const TextActionTextCase& c : cases) {
        const Json action = Json::parse(c.action);
        EXPECT_EQ(text_action_title(action), c.title) << c.name;
        EXPECT_EQ(text_action_description(action), c.description) << c.name;
        const MenuNode node = build_text_action_node(0, action);
        EXPECT_EQ(node.title, c.title) << c.name;
        EXPECT_EQ(node.description, c.description) << c.name;
    }
}

TEST(TextActionNode, NodeFieldsAndPayload) {
    const Json action = Json::parse(R"({"Id": "77", "Title": "Upper", "Type": "Send"})");
    const MenuNode node = build_text_action_node(9, action);
    EXPECT_EQ(node.kind, MenuNodeKind::Command);
    EXPECT_EQ(node.invoke_mode, MenuInvokeMode::Invoke);
    EXPECT_EQ(node.role, "text");
    EXPECT_EQ(node.icon, "");
    EXPECT_TRUE(node.has_context_menu);
    EXPECT_FALSE(node.has_children);
    EXPECT_FALSE(node.keep_open_on_invoke);
    EXPECT_TRUE(node.is_enabled);
    EXPECT_FALSE(node.loader.has_value());
    // The tenth action is "9", whatever id it stores itself.
    EXPECT_EQ(node.payload, Json::parse(R"({"actionId": "9"})"));
    EXPECT_EQ(node.id.size(), 32u);
    EXPECT_NE(build_text_action_node(9, action).id, node.id);
}

}  // namespace
}  // namespace qm
