/*
 * Exercises the list of stored text actions, from editing it in memory to its file on disk. An
 * action has no id of its own: its id is its position as decimal text, which upsert, remove and
 * find all take, and which the catalog hands out again for every listed action. Requests and views
 * use camelCase keys while stored actions use PascalCase ones, so most tables pin how one form
 * turns into the other. Messages and labels depend on the process-wide UI language, which is why
 * fixtures or single blocks set it before calling. The file tests write a list, load it back and
 * compare the two.
 */
#include "core/text_actions/text_actions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/files/config_loaders.h"
#include "core/text_actions/internal_text_actions.h"
#include "core/util/json.h"
#include "tests/support/one_language.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// Three stored actions, told apart by their titles.
std::vector<Json> three_actions() {
    // Only "b" carries the further key "Tips", so replacing position 1 shows whether old keys
    // survive. Each call builds a new list, which lets a test compare its own list with another
    // three_actions() to prove that nothing changed.
    return {
        Json::parse(R"({"Title":"a","Type":"Send","Data":{"ObjType":7,"Text":"A"}})"),
        Json::parse(R"({"Title":"b","Type":"Send","Data":{"ObjType":7,"Text":"B"},"Tips":"old"})"),
        Json::parse(R"({"Title":"c","Type":"Send","Data":{"ObjType":7,"Text":"C"}})"),
    };
}

// Every action passed here needs a text "Title": at() throws when the key is absent and get()
// throws when the value is no string.
std::vector<std::string> titles(const std::vector<Json>& actions) {
    std::vector<std::string> out;
    for (const Json& action : actions) {
        out.push_back(action.at("Title").get<std::string>());
    }
    return out;
}

// These cases pin the Chinese wording of the messages (the one the log keeps): they run in
// the Chinese UI.
class TextActionsInChinese : public ::testing::Test {
    // As a member it is set before the test body runs and lasts until the body is over. Tests may
    // put an English scope inside a block; once that block ends the Chinese wording applies again,
    // and the loops below depend on this in their next round.
    test::ScopedProcessLanguage language_{UiLanguageCode::Chinese};
};
class TextActionPosition : public TextActionsInChinese {};
class UpsertTextAction : public TextActionsInChinese {};
class TextActionView : public TextActionsInChinese {};
class TextActionSummary : public TextActionsInChinese {};
class RemoveTextAction : public TextActionsInChinese {};
class FindTextAction : public TextActionsInChinese {};
class TextActionsCatalog : public TextActionsInChinese {};

// The id is trimmed, may start with a single '+', and must then consist of ASCII digits whose
// value is below the count. With three actions "2" is the last valid id and "3" has no position;
// with none, even "0" fails. A minus sign is refused whatever the number, so "-0" is not position
// 0.
TEST_F(TextActionPosition, DecimalDigitsBelowTheCount) {
    struct Case {
        std::string_view id;
        std::size_t count;
        std::optional<std::size_t> position;
    };
    // The two longest near-limit ids test different things. 18446744073709551615 still fits in 64
    // unsigned bits and fails because it is not below 3, while 18446744073709551616 would wrap to
    // 0, a valid position, if the overflow went unnoticed.
    const std::vector<Case> cases = {
        {"0", 3, 0},
        {"2", 3, 2},
        {"+2", 3, 2},
        {" 2 ", 3, 2},
        {"\u30001\t\n", 3, 1},  // Unicode white space is trimmed
        {"002", 3, 2},
        {"3", 3, std::nullopt},
        {"0", 0, std::nullopt},
        {"-1", 3, std::nullopt},
        {"-0", 3, std::nullopt},
        {"+", 3, std::nullopt},
        {"++1", 3, std::nullopt},
        {"", 3, std::nullopt},
        {"   ", 3, std::nullopt},
        {"x", 3, std::nullopt},
        {"1x", 3, std::nullopt},
        {"1 2", 3, std::nullopt},
        {"1.0", 3, std::nullopt},
        {"\u0661", 3, std::nullopt},  // an Arabic-Indic one is no ASCII digit
        {"18446744073709551615", 3, std::nullopt},
        {"18446744073709551616", 3, std::nullopt},  // beyond 64 unsigned bits
        {"99999999999999999999999", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " of " + std::to_string(c.count));
        EXPECT_EQ(text_action_position(c.id, c.count), c.position);
    }
}

// The type of a request is trimmed and matched without regard to letter case, then stored in its
// fixed spelling: " PAIR " becomes "Pair". Here a number never selects a type, although running or
// viewing a stored action accepts type numbers. "MultiReplace" is refused as well, while a view of
// a stored one falls back to SingleReplace.
TEST_F(UpsertTextAction, TypeTextSelectsOrRefuses) {
    struct Case {
        Json request;
        std::optional<std::string_view> stored_type;  // none: refused
        // The English wording; the type text after the colon is trimmed but keeps the letter case
        // of the request.
        std::string error;
    };
    const std::vector<Case> cases = {
        {Json{{"type", " PAIR "}}, "Pair", ""},
        {Json{{"type", "send"}}, "Send", ""},
        {Json{{"type", "internal"}}, "Internal", ""},
        {Json{{"type", "zexpression"}}, "ZExpression", ""},
        {Json{{"type", "ulvoranaction"}}, "UlvoranAction", ""},
        {Json{{"Type", "SingleReplace"}}, "SingleReplace", ""},
        {Json{{"type", "multireplace"}}, std::nullopt,
         "Unsupported text action type: multireplace"},
        {Json{{"type", " MultiReplace "}}, std::nullopt,
         "Unsupported text action type: MultiReplace"},
        {Json{{"type", "na"}}, std::nullopt, "Unsupported text action type: na"},
        {Json{{"type", "NA"}}, std::nullopt, "Unsupported text action type: NA"},
        {Json{{"type", ""}}, std::nullopt, "Unsupported text action type: "},
        {Json{{"type", 3}}, std::nullopt, "Unsupported text action type: "},
        {Json{{"type", 6}}, std::nullopt, "Unsupported text action type: "},
        {Json{{"type", "Pair2"}}, std::nullopt, "Unsupported text action type: Pair2"},
        // The first of the two keys present decides, even when it holds no text.
        {Json{{"type", 6}, {"Type", "Pair"}}, std::nullopt, "Unsupported text action type: "},
        {Json::object(), std::nullopt, "Unsupported text action type: "},
        {Json::array({"Pair"}), std::nullopt, "Unsupported text action type: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        std::vector<Json> actions = three_actions();
        const auto view = upsert_text_action(actions, c.request);
        if (c.stored_type) {
            ASSERT_TRUE(view.has_value()) << view.error();
            // None of these requests has an id, so an accepted one is appended to the three
            // existing actions.
            ASSERT_EQ(actions.size(), 4u);
            EXPECT_EQ(actions.back().at("Type"), std::string(*c.stored_type));
            EXPECT_EQ(view->at("type"), std::string(*c.stored_type));
        } else {
            ASSERT_FALSE(view.has_value());
            // The refusal in the Chinese UI; the English one is what the table says.
            const std::string named(c.error.substr(c.error.find(':') + 2));
            // The name is cut from the English text by skipping the colon and one space. For a
            // message that ends in "type: " the cut starts exactly at the end of the string, where
            // substr gives an empty text instead of throwing, so the Chinese message is expected
            // to end at its own colon.
            EXPECT_EQ(view.error(), "不支持的文本操作类型：" + named);
            {
                test::ScopedProcessLanguage english(UiLanguageCode::English);
                std::vector<Json> again = three_actions();
                // The error is read without a check of its own; this relies on the assertion above
                // having shown that the same request is refused.
                EXPECT_EQ(upsert_text_action(again, c.request).error(), c.error);
            }
            EXPECT_EQ(actions, three_actions());  // nothing changed
        }
    }
}

// An id that names an existing position replaces that action; anything else appends. "+2" replaces
// "c", whereas "3" equals the count and so adds a fourth action. An unusable id such as "x" or
// "-1" is therefore no error here, unlike in remove_text_action.
TEST_F(UpsertTextAction, IdReplacesOrAppends) {
    struct Case {
        Json id;  // null: no "id" member
        // The position where the action ended up, not the id as sent: "+2" is answered with "2",
        // and "x" with "3", the place of the appended action.
        std::string view_id;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"1", "1", {"a", "new", "c"}},         {"+2", "2", {"a", "b", "new"}},
        {" 2 ", "2", {"a", "b", "new"}},       {"0", "0", {"new", "b", "c"}},
        {"3", "3", {"a", "b", "c", "new"}},    {"x", "3", {"a", "b", "c", "new"}},
        {"-1", "3", {"a", "b", "c", "new"}},   {"", "3", {"a", "b", "c", "new"}},
        {1, "3", {"a", "b", "c", "new"}},  // a number does not place the action
        {Json(), "3", {"a", "b", "c", "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.dump());
        std::vector<Json> actions = three_actions();
        Json request{{"type", "Send"}, {"title", "new"}};
        // A null in the table stands for leaving the member out, so the request never contains a
        // null id.
        if (!c.id.is_null()) {
            request["id"] = c.id;
        }
        const auto view = upsert_text_action(actions, request);
        ASSERT_TRUE(view.has_value()) << view.error();
        EXPECT_EQ(view->at("id"), c.view_id);
        EXPECT_EQ(titles(actions), c.titles);
    }
    // Only the lower-case "id" places an action.
    std::vector<Json> actions = three_actions();
    const auto view = upsert_text_action(actions, Json{{"type", "Send"}, {"Id", "1"}});
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->at("id"), "3");
    EXPECT_EQ(actions.size(), 4u);
}

// The request mixes both key spellings and surrounds its texts with blanks, a tab and an
// ideographic space, all of which are trimmed before storing. Comparing the compact dump instead
// of the parsed objects pins the order of the keys too.
TEST_F(UpsertTextAction, StoresTheWholeObjectInKeyOrder) {
    std::vector<Json> actions = three_actions();
    const Json request = Json::parse(R"({
        "id": "1", "type": "SingleReplace", "title": "  Trim me ", "Description": "\tdesc\u3000",
        "simulate": true, "simulateDelay": 40, "group": " G ", "data": {"Pattern": "a"},
        "summary": "ignored", "Tips": "not kept"})");
    const auto view = upsert_text_action(actions, request);
    ASSERT_TRUE(view.has_value()) << view.error();
    // The replaced action's further keys ("Tips") are gone, and nothing else of the request is
    // stored.
    EXPECT_EQ(dump_json_compact(actions[1]),
              R"({"Title":"Trim me","Description":"desc","Type":"SingleReplace","Simulate":true,)"
              R"("SimulateDelay":40,"Group":"G","Data":{"ObjType":2,"Pattern":"a",)"
              R"("ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,)"
              R"("UseRegex":false,"Options":0}})");
    // The view carries members that are worked out and not stored: the id, the label of the type,
    // the summary and whether input is needed. The summary is "a", taken from the pattern, and not
    // the "ignored" that the request sent.
    EXPECT_EQ(dump_json_compact(*view),
              R"({"id":"1","title":"Trim me","description":"desc","type":"SingleReplace",)"
              R"("typeLabel":"单次替换","simulate":true,"simulateDelay":40,"group":"G",)"
              R"("summary":"a","needInput":true,"data":{"ObjType":2,"Pattern":"a",)"
              R"("ReplaceMent":"","EscapePattern":false,"EscapeReplaceMent":true,)"
              R"("UseRegex":false,"Options":0}})");
}

// Members of the request are laid over the defaults of the type. Known keys keep the place they
// have in the defaults, so Prefix precedes Suffix although the request sends them the other way
// round, and unknown keys follow at the end, even with a null value. "ObjType" cannot be
// overridden: the 9 sent for a Send action is stored as 7.
TEST_F(UpsertTextAction, DataStartsFromTheDefaultsAndKeepsTheTypeNumber) {
    struct Case {
        Json request;
        std::string data;
    };
    // A null "data" gives the defaults and still hides a "Data" beside it, so "hi" is not stored.
    // Inside the data of an Internal action the order is reversed: "Type" wins over "type", which
    // is why ZipJson is kept and not FormatJson.
    const std::vector<Case> cases = {
        {Json::parse(R"({"type":"Send","data":{"ObjType":9,"Extra":1}})"),
         R"({"ObjType":7,"Text":"","Extra":1})"},
        {Json::parse(R"~({"type":"Pair","data":{"Suffix":")","Prefix":"(","Z":null}})~"),
         R"~({"ObjType":6,"Prefix":"(","Suffix":")","MultiLines":false,"Trim":false,"Z":null})~"},
        {Json::parse(R"({"type":"Send","Data":{"Text":"hi"}})"), R"({"ObjType":7,"Text":"hi"})"},
        // A null "data" is no data.
        {Json::parse(R"({"type":"Send","data":null,"Data":{"Text":"hi"}})"),
         R"({"ObjType":7,"Text":""})"},
        // An Internal action stores the operation it names, under its stored name.
        {Json::parse(R"({"type":"Internal","data":{"Type":"StandardText"}})"),
         R"({"ObjType":1,"Type":"StandardText"})"},
        {Json::parse(R"({"type":"Internal","data":{"type":" formatjson "}})"),
         R"({"ObjType":1,"Type":"FormatJson"})"},
        {Json::parse(R"({"type":"Internal","Data":{"Type":"ZipJson","type":"FormatJson"}})"),
         R"({"ObjType":1,"Type":"ZipJson"})"},
        {Json::parse(R"({"type":"Internal","data":{"Extra":1}})"),
         R"({"ObjType":1,"Type":"RemoveEmptyLine","Extra":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        // Starting from an empty list puts the new action at position 0, where the check below
        // reads it.
        std::vector<Json> actions;
        ASSERT_TRUE(upsert_text_action(actions, c.request).has_value());
        EXPECT_EQ(dump_json_compact(actions.at(0).at("Data")), c.data);
    }
}

// Data that is no object, or an Internal operation that does not exist, is refused and nothing
// is stored: the defaults would make another action than the one asked for.
TEST_F(UpsertTextAction, DataItCannotStoreAsGivenIsRefused) {
    struct Case {
        Json request;
        std::string error;
    };
    // The messages quote the refused value differently. Data that is no object appears as JSON, so
    // a text keeps its quotation marks, while an operation name appears bare. An operation that is
    // present but empty or a number is refused; only one that is absent gets the default, as the
    // previous test shows.
    const std::vector<Case> cases = {
        {Json::parse(R"({"type":"Internal","data":"StandardText"})"),
         R"(Text action data must be a JSON object: "StandardText")"},
        {Json::parse(R"({"type":"Send","data":"x","Data":{"Text":"hi"}})"),
         R"(Text action data must be a JSON object: "x")"},
        {Json::parse(R"({"type":"Internal","Data":[1]})"),
         "Text action data must be a JSON object: [1]"},
        {Json::parse(R"({"type":"Internal","data":{"Type":"Standard"}})"),
         "Unsupported built-in operation: Standard"},
        {Json::parse(R"({"type":"Internal","data":{"Type":3}})"),
         "Unsupported built-in operation: 3"},
        {Json::parse(R"({"type":"Internal","data":{"type":""}})"),
         "Unsupported built-in operation: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        std::vector<Json> actions = {Json{{"Title", "kept"}}};
        Json request = c.request;
        // The id points at the one existing action, so a replacement made before the data was
        // checked would show up as a lost "kept".
        request["id"] = "0";
        const auto stored = upsert_text_action(actions, request);
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error(), c.error);
        EXPECT_EQ(actions, (std::vector<Json>{Json{{"Title", "kept"}}}));
    }
    // The English scope ended with the loop, so these two calls answer in the fixture's Chinese.
    // They carry no id and would append if accepted, hence the final check that the list is still
    // empty.
    std::vector<Json> actions;
    EXPECT_EQ(upsert_text_action(actions, Json::parse(R"({"type":"Internal","data":"x"})")).error(),
              R"(文本操作的数据必须是 JSON 对象："x")");
    EXPECT_EQ(upsert_text_action(actions, Json::parse(R"({"type":"Internal","data":{"Type":"x"}})"))
                  .error(),
              "不支持的内置操作：x");
    EXPECT_TRUE(actions.empty());
}

// A member of the wrong kind does not refuse the request; that member alone gets its default. The
// camelCase key decides as soon as it is present, so a "title" of 5 gives an empty title although
// "Title" holds a usable text.
TEST_F(UpsertTextAction, MembersOfTheWrongKindGiveTheDefaults) {
    struct Case {
        Json members;
        std::string stored;  // Title .. Group of the stored action
    };
    // What a request with nothing but a type stores; the cases whose member is discarded expect
    // exactly this.
    const std::string none =
        R"("Title":"","Description":"","Type":"Send","Simulate":false,"SimulateDelay":0,)"
        R"("Group":"")";
    // A delay must be an integer and is limited to 0 through 100: 250 becomes 100, 7 stays 7 and
    // -5 becomes 0. Numbers written as fractions count as the wrong kind, so even 20.0 gives 0.
    // The value 2^63 does not fit a signed 64-bit integer; it has to end at 100 and must not turn
    // negative on the way, which would give 0.
    const std::vector<Case> cases = {
        {Json{{"simulateDelay", 250}}, R"("Title":"","Description":"","Type":"Send",)"
                                       R"("Simulate":false,"SimulateDelay":100,"Group":"")"},
        {Json{{"SimulateDelay", 100}}, R"("Title":"","Description":"","Type":"Send",)"
                                       R"("Simulate":false,"SimulateDelay":100,"Group":"")"},
        {Json{{"simulateDelay", 7}}, R"("Title":"","Description":"","Type":"Send",)"
                                     R"("Simulate":false,"SimulateDelay":7,"Group":"")"},
        {Json{{"simulateDelay", std::uint64_t{1} << 63}},
         R"("Title":"","Description":"","Type":"Send","Simulate":false,"SimulateDelay":100,)"
         R"("Group":"")"},
        {Json{{"simulateDelay", -5}}, none},
        {Json{{"simulateDelay", 12.5}}, none},
        {Json{{"simulateDelay", 20.0}}, none},
        {Json{{"simulateDelay", "20"}}, none},
        {Json{{"simulateDelay", "x"}, {"SimulateDelay", 5}}, none},
        {Json{{"simulate", "true"}}, none},
        {Json{{"simulate", 1}}, none},
        {Json{{"simulate", false}, {"Simulate", true}}, none},
        {Json{{"title", 5}, {"Title", "T"}}, none},
        {Json{{"description", Json::array()}}, none},
        {Json{{"group", Json::object()}}, none},
        {Json{{"Title", " T "}, {"Group", "g"}, {"Simulate", true}},
         R"("Title":"T","Description":"","Type":"Send","Simulate":true,"SimulateDelay":0,)"
         R"("Group":"g")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members.dump());
        Json request = c.members;
        // Fixing the type to Send keeps the "Data" part the same in every case, so the table needs
        // to spell out only the members before it.
        request["type"] = "Send";
        std::vector<Json> actions;
        ASSERT_TRUE(upsert_text_action(actions, request).has_value());
        EXPECT_EQ(dump_json_compact(actions.at(0)),
                  "{" + c.stored + R"(,"Data":{"ObjType":7,"Text":""}})");
    }
}

// Viewing takes stored actions as they are and never refuses one. Here the PascalCase key comes
// first, the reverse of the order used for requests. The limits of upserting do not apply either:
// " t " stays untrimmed and a delay of -7 is shown as it is.
TEST_F(TextActionView, ReadsEitherSpellingAndFallsBackPerMember) {
    struct Case {
        std::string stored;
        std::string view;  // the view without "id"
    };
    // Defaults fill in only for data that is absent. Data that is present goes out untouched,
    // whether incomplete like {"Pattern":"p"} or no object at all like "raw". The delays mark the
    // signed 64-bit limit: 9223372036854775807 passes through, while 18446744073709551615 does not
    // fit and gives 0.
    const std::vector<Case> cases = {
        // A file written elsewhere: a type number that has no type, no data.
        {R"({"Title":"t","Type":3})",
         R"("title":"t","description":"","type":"SingleReplace","typeLabel":"单次替换",)"
         R"("simulate":false,"simulateDelay":0,"group":"","summary":"单次替换","needInput":true,)"
         R"("data":{"ObjType":2,"Pattern":"","ReplaceMent":"","EscapePattern":false,)"
         R"("EscapeReplaceMent":true,"UseRegex":false,"Options":0})"},
        {R"({"Type":"multireplace","Data":{"Pattern":"p"}})",
         R"("title":"","description":"","type":"SingleReplace","typeLabel":"单次替换",)"
         R"("simulate":false,"simulateDelay":0,"group":"","summary":"p","needInput":true,)"
         R"("data":{"Pattern":"p"})"},
        // camelCase keys, untrimmed texts, a negative delay passes through.
        {R"({"title":" t ","description":"d","type":"send","simulate":true,"simulateDelay":-7,)"
         R"("group":"g","data":{"Text":"x"}})",
         R"("title":" t ","description":"d","type":"Send","typeLabel":"发送文本",)"
         R"("simulate":true,"simulateDelay":-7,"group":"g","summary":"x","needInput":false,)"
         R"("data":{"Text":"x"})"},
        // The PascalCase key decides when present, even with a value of the wrong kind.
        {R"({"Title":1,"title":"t","Simulate":"yes","simulate":true,"SimulateDelay":2.5,)"
         R"("simulateDelay":3,"Group":null,"group":"g","Type":6,"Data":"raw","data":{}})",
         R"("title":"","description":"","type":"Pair","typeLabel":"对符（前后缀）",)"
         R"("simulate":false,"simulateDelay":0,"group":"","summary":"…","needInput":true,)"
         R"("data":"raw")"},
        {R"({"Type":7,"SimulateDelay":18446744073709551615})",
         R"("title":"","description":"","type":"Send","typeLabel":"发送文本",)"
         R"("simulate":false,"simulateDelay":0,"group":"","summary":"","needInput":false,)"
         R"("data":{"ObjType":7,"Text":""})"},
        {R"({"Type":"ZExpression","SimulateDelay":9223372036854775807})",
         R"("title":"","description":"","type":"ZExpression","typeLabel":"表达式",)"
         R"("simulate":false,"simulateDelay":9223372036854775807,"group":"","summary":"表达式",)"
         R"("needInput":true,"data":{"ObjType":4,"Expresstion":"$={text}"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The id comes from the caller and not from the stored action, so the expected text begins
        // with the "5" passed here.
        EXPECT_EQ(dump_json_compact(text_action_view_json(Json::parse(c.stored), "5")),
                  R"({"id":"5",)" + c.view + "}");
    }
}

// Each type draws its summary from another member of the data. Pair puts "…" between prefix and
// suffix and treats a value that is no text as empty. Expressions and launcher actions show just
// their label, whatever their data holds.
TEST_F(TextActionSummary, ByType) {
    struct Case {
        std::string data;
        std::string_view type;
        std::string summary;
    };
    // An empty text is not handled alike everywhere: Send shows it as an empty summary and falls
    // back to its label only when the text is absent or no string, while an empty Pattern does
    // give the label. Operation names are matched exactly here, so "formatjson" is shown as
    // written, although upserting would accept it; an absent or non-text operation reads as
    // RemoveEmptyLine.
    const std::vector<Case> cases = {
        {R"~({"Prefix":"(","Suffix":")"})~", "Pair", "(…)"},
        {R"({"Prefix":5})", "Pair", "…"},
        {R"("not an object")", "Pair", "…"},
        {R"({"Text":""})", "Send", ""},
        {R"({"Text":"hi"})", "Send", "hi"},
        {R"({})", "Send", "发送文本"},
        {R"({"Text":null})", "Send", "发送文本"},
        {R"({"Pattern":""})", "SingleReplace", "单次替换"},
        {R"({"Pattern":"\\d+"})", "SingleReplace", "\\d+"},
        {R"({"Pattern":1})", "SingleReplace", "单次替换"},
        {R"({"Type":"FormatJson"})", "Internal", "格式化Json"},
        {R"({"Type":"ZipJson"})", "Internal", "压缩Json"},
        {R"({"Type":"StandardText"})", "Internal", "规范粘贴"},
        {R"({"Type":"RemoveWhiteSpaceLine"})", "Internal", "去除空白行"},
        {R"({"Type":"formatjson"})", "Internal", "formatjson"},
        {R"({"Type":""})", "Internal", ""},
        {R"({"Type":2})", "Internal", "去除空行"},
        {R"({})", "Internal", "去除空行"},
        {R"({"Expresstion":"$=1"})", "ZExpression", "表达式"},
        {R"({"Id":"x"})", "UlvoranAction", "自定义动作"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data + " " + std::string(c.type));
        // The label is handed in by the caller and serves as the fallback, so it has to belong to
        // the same type.
        EXPECT_EQ(text_action_summary(Json::parse(c.data), c.type, text_action_type_label(c.type)),
                  c.summary);
    }
}

// Since ids are positions, removing an action changes the id of every later one: "c" moves from
// "2" to "1". An id obtained before a removal may afterwards name another action, or none.
TEST_F(RemoveTextAction, LaterActionsMoveDown) {
    std::vector<Json> actions = three_actions();
    ASSERT_TRUE(remove_text_action(actions, " +0 ").has_value());
    EXPECT_EQ(titles(actions), (std::vector<std::string>{"b", "c"}));
    const Json catalog = text_actions_catalog_json(actions);
    EXPECT_EQ(catalog.at("actions").at(1).at("id"), "1");
    EXPECT_EQ(catalog.at("actions").at(1).at("title"), "c");

    // "2" was valid until the removal above and now equals the count. The last id would wrap to 0
    // and delete "b" if its overflow went unnoticed.
    for (const std::string_view id : {"2", "-1", "", "x", "+", "18446744073709551616"}) {
        SCOPED_TRACE(id);
        const auto removed = remove_text_action(actions, id);
        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(removed.error(), "未找到该文本操作。");
        // This scope lasts to the end of the round, so the Chinese message has to be checked
        // before it. The repeated call also shows that a refused removal leaves the list
        // unchanged.
        test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(remove_text_action(actions, id).error(), "Text action not found.");
        EXPECT_EQ(actions.size(), 2u);
    }
}

// Ids follow the same rules as for removing, but a miss is a null pointer and not an error text,
// so callers must test the result before using it. The first assertion stops the test before a
// null could be dereferenced.
TEST_F(FindTextAction, ByPosition) {
    const std::vector<Json> actions = three_actions();
    ASSERT_NE(find_text_action(actions, "2"), nullptr);
    EXPECT_EQ(find_text_action(actions, "2")->at("Title"), "c");
    EXPECT_EQ(find_text_action(actions, " +1")->at("Title"), "b");
    EXPECT_EQ(find_text_action(actions, "3"), nullptr);
    EXPECT_EQ(find_text_action(actions, "one"), nullptr);
    // The list is a temporary that ends with this statement; the result is only compared with null
    // and not kept.
    EXPECT_EQ(find_text_action({}, "0"), nullptr);
}

// The tail of the catalog, without the outer braces, which the test adds. It is compared as text,
// so the order of the entries counts as well as their content. The labels are Chinese, so it
// matches only under the Chinese fixture. Send is the one type that needs no input.
constexpr std::string_view kVocabularies =
    R"("types":[{"id":"Internal","label":"内置操作","needInput":true},)"
    R"({"id":"SingleReplace","label":"单次替换","needInput":true},)"
    R"({"id":"ZExpression","label":"表达式","needInput":true},)"
    R"({"id":"UlvoranAction","label":"自定义动作","needInput":true},)"
    R"({"id":"Pair","label":"对符（前后缀）","needInput":true},)"
    R"({"id":"Send","label":"发送文本","needInput":false}],)"
    R"("internalTypes":[{"id":"RemoveEmptyLine","label":"去除空行"},)"
    R"({"id":"RemoveWhiteSpaceLine","label":"去除空白行"},{"id":"StandardText","label":"规范粘贴"},)"
    R"({"id":"FormatJson","label":"格式化Json"},{"id":"ZipJson","label":"压缩Json"}],)"
    R"("regexOptions":[{"id":"IgnoreCase","label":"忽略大小写"},)"
    R"({"id":"Multiline","label":"多行模式"},{"id":"Singleline","label":"单行模式"},)"
    R"({"id":"RightToLeft","label":"从右向左"}])";

// An empty list still yields the full vocabularies, so a caller can offer every type before any
// action exists.
TEST_F(TextActionsCatalog, ViewsWithPositionsAndTheVocabularies) {
    EXPECT_EQ(dump_json_compact(text_actions_catalog_json({})),
              R"({"actions":[],)" + std::string(kVocabularies) + "}");

    std::vector<Json> actions = three_actions();
    // A type number without a type shows that the catalog lists an action through the view: it
    // comes out as SingleReplace with label and defaults, and is not dropped from the list.
    actions[2] = Json::parse(R"({"Type":3})");
    const Json catalog = text_actions_catalog_json(actions);
    ASSERT_EQ(catalog.at("actions").size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(catalog.at("actions").at(i),
                  text_action_view_json(actions[i], std::to_string(i)));
    }
    const Json& listed = catalog.at("actions").at(2);
    EXPECT_EQ(listed.at("type"), "SingleReplace");
    EXPECT_EQ(listed.at("typeLabel"), "单次替换");
    EXPECT_EQ(listed.at("needInput"), true);
    // The vocabularies are built fresh: changing one answer leaves the next one whole.
    Json types = text_action_types_json();
    types.clear();
    // Six entries again, although the copy made before was emptied.
    EXPECT_EQ(text_action_types_json().size(), 6u);
}

class TextActionFile : public ::testing::Test {
protected:
    test::TempFolder folder_;
    // Initialised from folder_, so it must stay declared after it: members are set up in the order
    // of their declaration. Nothing exists at this path until a test writes it.
    std::filesystem::path path_ = folder_ / "TextActionData.json";
};

// The first write meets no file and has to create one holding the single top-level key "Actions".
// Loading then has to give back a list equal to the one in memory.
TEST_F(TextActionFile, WritesTheListAndReadsItBack) {
    std::vector<Json> actions;
    ASSERT_TRUE(upsert_text_action(actions, Json::parse(R"({"type":"Pair","data":{"Prefix":"<"}})"))
                    .has_value());
    ASSERT_TRUE(
        upsert_text_action(actions, Json::parse(R"({"type":"Send","title":"s"})")).has_value());
    ASSERT_TRUE(write_text_action_data(path_, actions).has_value());

    const Json file = Json::parse(test::read_test_file(path_));
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file.at("Actions"), Json(actions));
    const auto loaded = load_text_action_data(path_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, actions);
    // The word struct is needed because stat is also the name of a function.
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600);
}

// Writing has to take over what the file already holds, so it works on the existing content and
// not on the list alone. The list is found under "actions" as well, whatever letter case the file
// uses.
TEST_F(TextActionFile, KeepsOtherTopLevelKeysButReplacesTheActionsWhole) {
    // A file written elsewhere: a top-level key of its own, an action with keys this program
    // does not write, the list under another letter case.
    test::write_test_file(path_, R"({"Version":3,"actions":[)"
                                 R"({"Title":"a","Type":2,"Tips":"t","Id":"x",)"
                                 R"("Data":{"ObjType":2,"Pattern":"p","Old":1}},)"
                                 R"({"Title":"b","Type":"Send"}]})");
    auto loaded = load_text_action_data(path_);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // A copy to edit; what was loaded stays apart from the list that is changed and written.
    std::vector<Json> actions = *loaded;

    // Replacing the first action drops everything it held before, in memory and on disk.
    ASSERT_TRUE(upsert_text_action(actions, Json::parse(R"({"id":"0","type":"Pair","title":"n"})"))
                    .has_value());
    ASSERT_TRUE(write_text_action_data(path_, actions).has_value());
    const Json file = Json::parse(test::read_test_file(path_));
    // "Version" is not part of the loaded list, so it can only have come from the file as it was
    // before the write.
    EXPECT_EQ(file.at("Version"), 3);
    auto reloaded = load_text_action_data(path_);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    // The second action was not edited and has no "Data"; it must come back just as it was loaded,
    // without defaults filled in.
    EXPECT_EQ(*reloaded, actions);
    EXPECT_EQ(dump_json_compact(reloaded->at(0)),
              R"({"Title":"n","Description":"","Type":"Pair","Simulate":false,)"
              R"("SimulateDelay":0,"Group":"","Data":{"ObjType":6,"Prefix":"","Suffix":"",)"
              R"("MultiLines":false,"Trim":false}})");

    // Removing one leaves exactly the others.
    ASSERT_TRUE(remove_text_action(actions, "0").has_value());
    // The shorter list replaces the longer one in the file; a merge by position would leave the
    // old second action behind.
    ASSERT_TRUE(write_text_action_data(path_, actions).has_value());
    reloaded = load_text_action_data(path_);
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    EXPECT_EQ(*reloaded, actions);
}

// Writing fails when the existing file cannot be read as a JSON object, since its other top-level
// keys could not be kept. An empty file counts as damaged, unlike a missing one, which is simply
// created.
TEST_F(TextActionFile, ADamagedFileIsReportedAndKept) {
    const std::vector<std::string> damaged = {
        R"({"Actions":[)",     // cut short
        R"([{"Title":"a"}])",  // not an object
        "",
    };
    const std::vector<Json> actions = three_actions();
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        test::write_test_file(path_, bytes);
        const auto written = write_text_action_data(path_, actions);
        ASSERT_FALSE(written.has_value());
        // Only the file name is looked for, so the test does not depend on the UI language or on
        // the parser's wording.
        EXPECT_NE(written.error().find("TextActionData.json"), std::string::npos)
            << written.error();
        // The bytes must be exactly the old ones, so whoever owns the file can still repair it by
        // hand.
        EXPECT_EQ(test::read_test_file(path_), bytes);
    }
}

TEST_F(TextActionFile, MissingOrMalformedListsOnLoad) {
    // This fixture does not derive from the Chinese one, so the test sets the language for the
    // messages it pins.
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    // No file has been written yet: that loads as an empty list and is no error. A file that
    // exists but has no array under "Actions", even a bare {}, is refused.
    auto loaded = load_text_action_data(path_);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->empty());
    for (const std::string_view bytes : {R"({})", R"({"Actions":{}})", R"({"Actions":null})"}) {
        SCOPED_TRACE(bytes);
        test::write_test_file(path_, std::string(bytes));
        loaded = load_text_action_data(path_);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), "TextActionData.Actions 必须是数组。");
    }
    // One entry that is no object refuses the whole list; the valid {} before it is not returned
    // alone.
    test::write_test_file(path_, R"({"Actions":[{},1]})");
    loaded = load_text_action_data(path_);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "TextActionData 包含非对象操作。");
}

// The labels, the summaries and the refusals follow the UI language of the moment they are made:
// the Chinese ones are the wording the cases above pin, the English ones hold no Chinese.
TEST(TextActionsInTheUiLanguage, LabelsSummariesAndRefusals) {
    struct Case {
        UiLanguageCode language;
        // In the order of the catalog's "types", which the checks below use by index: 4 is Pair
        // and 5 is Send.
        std::vector<std::string> types;
        std::string format_json;
        std::string ignore_case;
        std::string not_found;
    };
    const std::vector<Case> cases = {
        {UiLanguageCode::Chinese,
         {"内置操作", "单次替换", "表达式", "自定义动作", "对符（前后缀）", "发送文本"},
         "格式化Json",
         "忽略大小写",
         "未找到该文本操作。"},
        {UiLanguageCode::English,
         {"Built-in", "Find and replace", "Expression", "Custom action", "Wrap (prefix and suffix)",
          "Send text"},
         "Format JSON",
         "Ignore case",
         "Text action not found."},
    };
    for (const Case& c : cases) {
        // Set anew in each round and before the catalog is built, because the labels are put into
        // the JSON at that moment and would not change with a later switch.
        test::ScopedProcessLanguage language(c.language);
        const Json catalog = text_actions_catalog_json({});
        std::vector<std::string> labels;
        for (const Json& type : catalog.at("types"))
            labels.push_back(type.at("label").get<std::string>());
        EXPECT_EQ(labels, c.types);
        EXPECT_EQ(text_action_type_label("Pair"), c.types.at(4));
        EXPECT_EQ(internal_text_action_label("FormatJson"), c.format_json);
        EXPECT_EQ(regex_option_label("IgnoreCase"), c.ignore_case);
        // "x" is passed as the label to show that the summary of an Internal action comes from its
        // operation and not from this fallback.
        EXPECT_EQ(text_action_summary(Json{{"Type", "FormatJson"}}, "Internal", "x"),
                  c.format_json);
        EXPECT_EQ(text_action_view_json(Json{{"Type", "Send"}}, "0").at("typeLabel"),
                  c.types.at(5));
        EXPECT_EQ(text_action_not_found_text(), c.not_found);
        for (const Json& vocabulary :
             {catalog.at("types"), catalog.at("internalTypes"), catalog.at("regexOptions")}) {
            for (const Json& entry : vocabulary) {
                const std::string label = entry.at("label").get<std::string>();
                // The comparison works both ways: a Chinese label must contain Chinese characters
                // and an English one must contain none, so a label missing its translation fails
                // in one of the two rounds.
                EXPECT_EQ(test::has_cjk(label), c.language == UiLanguageCode::Chinese) << label;
            }
        }
        std::vector<Json> none;
        // Three different refusals: an unknown action type, an unknown built-in operation, and a
        // text that is not valid JSON for FormatJson. Each error is read directly, so all three
        // calls have to fail.
        const std::vector<std::string> refusals = {
            upsert_text_action(none, Json{{"type", "x"}}).error(),
            run_internal_text_action(Json{{"Type", "Shout"}}, "a").error(),
            run_internal_text_action(Json{{"Type", "FormatJson"}}, "{").error(),
        };
        for (const std::string& refusal : refusals)
            EXPECT_EQ(test::has_cjk(refusal), c.language == UiLanguageCode::Chinese) << refusal;
    }
}

}  // namespace
}  // namespace qm
