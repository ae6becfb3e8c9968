#include "core/model/launcher_action_data.h"
#include "core/util/expected.h"
#include "tests/support/scoped_ui_language.h"

#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Tests run in the English UI.
constexpr std::string_view kInvalidFormat = "The Ulvoran action data is not valid.";
constexpr std::string_view kNotAnObject = "The Ulvoran action data must be an object.";
constexpr std::string_view kMissingId = "No Ulvoran launcher action ID is set.";
constexpr std::string_view kInvalidIdCharacter =
    "The Ulvoran action ID holds a character that is not allowed.";

ActionItemData with_id(std::string id) {
    ActionItemData data;
    data.id = std::move(id);
    return data;
}

TEST(LauncherActionData, ParsesTheLaunchersShapes) {
    struct Case {
        const char* name;
        std::string text;
        ActionItemData expected;
    };
    const auto data =
        [](std::string id, std::optional<std::string> title,
           std::optional<std::string> description = {}, std::optional<std::string> icon = {},
           std::optional<std::string> template_id = {}, std::optional<std::string> shared = {}) {
            return ActionItemData{std::move(id),   std::move(title),       std::move(description),
                                  std::move(icon), std::move(template_id), std::move(shared)};
        };
    const Case cases[] = {
        {"bare id, trimmed, no JSON read", "  abc-123 \u3000", with_id("abc-123")},
        {"bare id that merely contains braces", "a{\"Title\":\"x\"}",
         with_id("a{\"Title\":\"x\"}")},
        {"empty text", "", with_id("")},
        {"white space only", " \t\r\n\u00a0", with_id("")},
        {"keys in any case", R"({"ID":"x","TITLE":"T"})", data("x", "T")},
        {"Action envelope", R"({"Kind":1,"Action":{"Id":"a","Title":"t"}})", data("a", "t")},
        {"ActionItem envelope", R"({"ActionItem":{"Id":"a","Title":"t"}})", data("a", "t")},
        {"id key wins over an action member", R"({"id":"outer","action":{"id":"inner"}})",
         with_id("outer")},
        {"action member wins over actionItem", R"({"actionitem":{"id":"b"},"ACTION":{"id":"a"}})",
         with_id("a")},
        {"object without id or envelope is the action", R"({"Title":"t"})", data("", "t")},
        {"id that is not a string", R"({"Id":5,"Title":"t"})", data("", "t")},
        {"title that is a number falls to the name", R"({"Id":"i","Title":5,"Name":"n"})",
         data("i", "n")},
        {"nested presentation",
         R"({"Id":"i","Presentation":{"Title":"p","Description":"d","Icon":"c"}})",
         data("i", "p", "d", "c")},
        {"presentation that is a string gives nothing", R"({"Id":"i","Presentation":"p"})",
         with_id("i")},
        {"presentation key in another case", R"({"Id":"i","presentation":{"title":"p"}})",
         data("i", "p")},
        {"template and shared ids from nested infos",
         R"({"Id":"i","SourceActionInfo":{"Id":"tpl"},"SharedActionInfo":{"SharedActionId":"sh"}})",
         data("i", std::nullopt, std::nullopt, std::nullopt, "tpl", "sh")},
        {"direct fields win over nested ones",
         R"({"Id":"i","Description":"D","Icon":"I","TemplateId":"T","SharedActionId":"S",)"
         R"("Presentation":{"Description":"d","Icon":"c"},"SourceActionInfo":{"Id":"t"},)"
         R"("SharedActionInfo":{"SharedActionId":"s"}})",
         data("i", std::nullopt, "D", "I", "T", "S")},
        {"only Id is trimmed", R"({"Id":"  sp  ","Title":"  T  "})", data("sp", "  T  ")},
        {"only the first matching key is looked at",
         R"({"Id":"i","title":5,"Title":"later","name":"n"})", data("i", "n")},
        {"a repeated key keeps its first value", R"({"id":"first","id":"second"})",
         with_id("first")},
        {"keys must match in length", R"({"ids":"x","Id ":"y","titles":"t"})", with_id("")},
        {"a non-string field counts as missing",
         R"({"Id":"i","Presentation":{"Title":["x"],"Icon":null}})", with_id("i")},
    };
    for (const Case& c : cases) {
        const auto result = parse_action_item_data(c.text);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

TEST(LauncherActionData, RefusesDataThatIsNotAnActionObject) {
    struct Case {
        std::string text;
        std::string_view message;
    };
    const Case cases[] = {
        {R"({"Action":"xyz"})", kNotAnObject},
        {R"({"ActionItem":[{"Id":"a"}]})", kNotAnObject},
        {R"({"action":5,"actionItem":{"Id":"a"}})", kNotAnObject},
        {R"("abc")", kNotAnObject},
        {"[1, 2]", kNotAnObject},
        {"{bad", kInvalidFormat},
        {R"({"Id":"a"} trailing)", kInvalidFormat},
        {std::string(R"({"Id":"a"})") + '\0' + "tail", kInvalidFormat},
        {"[", kInvalidFormat},
        {"\"unterminated", kInvalidFormat},
        {"{\"Id\":\"\xff\"}", kInvalidFormat},
    };
    for (const Case& c : cases) {
        const auto result = parse_action_item_data(c.text);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error(), c.message) << c.text;
    }
}

TEST(LauncherActionData, FindsNestedText) {
    const Json object = Json::parse(R"({"Outer":{"Inner":"v","Other":1},"Text":"s"})");
    EXPECT_EQ(find_nested_action_text(object, "outer", "INNER"), "v");
    EXPECT_EQ(find_nested_action_text(object, "Outer", "Other"), std::nullopt);
    EXPECT_EQ(find_nested_action_text(object, "Outer", "Missing"), std::nullopt);
    EXPECT_EQ(find_nested_action_text(object, "Text", "x"), std::nullopt);
    EXPECT_EQ(find_nested_action_text(object, "Missing", "Inner"), std::nullopt);
    EXPECT_EQ(find_nested_action_text(Json::array(), "Outer", "Inner"), std::nullopt);
}

TEST(LauncherActionData, ValidatesActionIds) {
    struct Case {
        std::string id;
        std::optional<std::string_view> message;  // none: accepted
    };
    const Case cases[] = {
        {"", kMissingId},
        {"a\tb", kInvalidIdCharacter},
        {"a\u0085b", kInvalidIdCharacter},
        {std::string("a\0b", 3), kInvalidIdCharacter},
        {"\x1f", kInvalidIdCharacter},
        {"\x7f", kInvalidIdCharacter},
        {"\u009f", kInvalidIdCharacter},
        {"a b", std::nullopt},
        {" ", std::nullopt},
        {"\u00a0", std::nullopt},
        {"动作-1", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = validate_action_id(c.id);
        if (c.message) {
            ASSERT_FALSE(result.has_value()) << c.id;
            EXPECT_EQ(result.error(), *c.message) << c.id;
        } else {
            EXPECT_TRUE(result.has_value()) << c.id;
        }
    }
}

TEST(LauncherActionData, LauncherActionIdIsTheValidatedId) {
    struct Case {
        std::string data;
        Expected<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"  abc  ", "abc"},
        {R"({"Action":{"Id":" inner "}})", "inner"},
        {"", std::unexpected(std::string(kMissingId))},
        {R"({"Title":"no id"})", std::unexpected(std::string(kMissingId))},
        {R"({"Id":"   "})", std::unexpected(std::string(kMissingId))},
        {R"({"Id":"a\u0001b"})", std::unexpected(std::string(kInvalidIdCharacter))},
        {"{bad", std::unexpected(std::string(kInvalidFormat))},
        {R"("abc")", std::unexpected(std::string(kNotAnObject))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_launcher_action_id(c.data), c.expected) << c.data;
    }
}

TEST(LauncherActionData, MessagesAreInTheUiLanguage) {
    struct Case {
        UiLanguageCode language;
        std::string data;
        std::string_view expected;
    };
    const Case cases[] = {
        {UiLanguageCode::Chinese, "{bad", "Ulvoran 动作数据格式无效。"},
        {UiLanguageCode::Chinese, R"("abc")", "Ulvoran 动作数据必须是对象。"},
        {UiLanguageCode::Chinese, R"({"Id":" "})", "未设置 Ulvoran 动作 ID。"},
        {UiLanguageCode::Chinese, R"({"Id":"a\u0001b"})", "Ulvoran 动作 ID 包含无效字符。"},
        {UiLanguageCode::English, "{bad", kInvalidFormat},
        {UiLanguageCode::English, R"("abc")", kNotAnObject},
        {UiLanguageCode::English, R"({"Id":" "})", kMissingId},
        {UiLanguageCode::English, R"({"Id":"a\u0001b"})", kInvalidIdCharacter},
    };
    for (const Case& c : cases) {
        const test::ScopedProcessLanguage lang(c.language);
        EXPECT_EQ(parse_launcher_action_id(c.data), std::unexpected(std::string(c.expected)))
            << c.data;
    }
}

}  // namespace
}  // namespace qm
