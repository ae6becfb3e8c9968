#include "ui/text_actions/text_actions_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using Kind = TextActionSelection::Kind;

TextActionSelection page_route_id(std::string id) {
    return TextActionSelection{Kind::ActionId, std::move(id)};
}

const TextActionSelection kPageRouteCreate{Kind::NewAction, {}};

struct PageRouteCase {
    const char* route;
    std::optional<TextActionSelection> expected;
};

TEST(TextActionsRoute, ReadsTheQueryOfARoute) {
    const std::vector<PageRouteCase> cases = {
        {"textaction?actionId=3", page_route_id("3")},
        {"textaction?create=1", kPageRouteCreate},
        {"textaction", std::nullopt},
        {"textaction?", std::nullopt},
        {"textaction?create=true", std::nullopt},
        {"textaction?create=1&x", kPageRouteCreate},
        {"textaction?create", std::nullopt},
        // The id wins over create, whichever comes first.
        {"textaction?actionId=1&create=1", page_route_id("1")},
        {"textaction?create=1&actionId=1", page_route_id("1")},
        // The first actionId pair decides.
        {"textaction?actionId=1&actionId=2", page_route_id("1")},
        // Form decoding of the id: %XX bytes, "+" a space, a lone "%" stays.
        {"textaction?actionId=%31", page_route_id("1")},
        {"textaction?actionId=a+b", page_route_id("a b")},
        {"textaction?actionId=%", page_route_id("%")},
        {"textaction?actionId=%4", page_route_id("%4")},
        {"textaction?actionId=%E6%96%87", page_route_id("文")},
        // Bytes that are not UTF-8 become the replacement character.
        {"textaction?actionId=%FF", page_route_id("\xEF\xBF\xBD")},
        // An empty id is still an id request.
        {"textaction?actionId=", page_route_id("")},
        // Keys are compared as written: not decoded, case kept.
        {"textaction?action%49d=3", std::nullopt},
        {"textaction?actionid=3", std::nullopt},
        {"textaction?create=%31", std::nullopt},
        // The fragment ends the query; only the first "?" starts it.
        {"textaction?actionId=2#create=1", page_route_id("2")},
        {"textaction?x=1#actionId=2", std::nullopt},
        {"textaction?actionId=2?x", page_route_id("2?x")},
        // Only the first "=" splits a pair.
        {"textaction?actionId=a=b", page_route_id("a=b")},
        {"textaction?=1&actionId=4", page_route_id("4")},
    };
    for (const PageRouteCase& c : cases) {
        EXPECT_EQ(parse_text_actions_route(c.route), c.expected) << c.route;
    }
}

struct PageDelayCase {
    Json value;
    std::optional<std::uint32_t> expected;
};

TEST(TextActionsInputDelay, AcceptsIntegersFromZeroToOneHundred) {
    const std::vector<PageDelayCase> cases = {
        {Json(0), 0u},
        {Json(100), 100u},
        {Json(std::uint64_t{7}), 7u},
        {Json(101), std::nullopt},
        {Json(-1), std::nullopt},
        {Json(5.0), std::nullopt},
        {Json(true), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
        {Json("7"), 7u},
        {Json(" 7 "), 7u},
        {Json("\u00A07\u3000"), 7u},
        {Json("+7"), 7u},
        {Json("007"), 7u},
        {Json("100"), 100u},
        {Json("101"), std::nullopt},
        {Json(""), std::nullopt},
        {Json("  "), std::nullopt},
        {Json("+"), std::nullopt},
        {Json("-"), std::nullopt},
        {Json("-1"), std::nullopt},
        {Json("-0"), std::nullopt},
        {Json("++7"), std::nullopt},
        {Json("7.0"), std::nullopt},
        {Json("7a"), std::nullopt},
        {Json("abc"), std::nullopt},
        {Json("1 2"), std::nullopt},
        {Json("\xEF\xBC\x97"), std::nullopt},  // a full-width digit is no ASCII digit
        // Too large for 64 bits, and a value past 100 with leading zeros.
        {Json("99999999999999999999999"), std::nullopt},
        {Json("0000000000000000000000050"), 50u},
    };
    for (const PageDelayCase& c : cases) {
        EXPECT_EQ(parse_input_delay(c.value), c.expected) << c.value.dump();
    }
}

TEST(TextActionsDefaultData, GivesEachTypeItsObjectAndEveryOtherNameSingleReplace) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Pair", R"({"ObjType":6,"Prefix":"","Suffix":"","MultiLines":false,"Trim":false})"},
        {"Send", R"({"ObjType":7,"Text":""})"},
        {"Internal", R"({"ObjType":1,"Type":"RemoveEmptyLine"})"},
        {"ZExpression", R"({"ObjType":4,"Expresstion":"$={text}"})"},
        {"UlvoranAction", R"({"ObjType":5,"Id":"","WaitResult":false})"},
        {"SingleReplace",
         R"({"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
        {"pair",
         R"({"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
        {"",
         R"({"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
    };
    for (const auto& [type, expected] : cases) {
        // Compared as text so that the key order counts.
        EXPECT_EQ(page_default_text_action_data(type).dump(), expected) << type;
    }
}

}  // namespace
}  // namespace qm
