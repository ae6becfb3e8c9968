// The replace action as a whole, run over the table in data/regex_conformance.json: every case
// gives a pattern, its options, a replacement and an input (or a raw data object), and expects
// either the output or the error text. A failing case is reported by its name with what was
// expected and what came out. Also the text-action store file's round trip.
//
// A case holds "name", then either "data" (the action's data object as it is, for cases about
// the data keys themselves) or "pattern", "replacement" and optionally "options", "useRegex"
// (true when missing), "escapePattern", "escapeReplacement"; then "input", or "inputRepeat"
// {"text", "count", "suffix"} for inputs too large to write out; then exactly one of "output",
// "outputRepeat" (like "inputRepeat"), "error" (the exact text) or "errorPrefix" (the text the
// error begins with, for engine errors whose rest is the engine's own); "note" says why an
// expected value is what it is where that is not obvious.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/files/config_loaders.h"
#include "core/text_actions/regex_replace.h"
#include "core/text_actions/text_actions.h"
#include "core/util/json.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

const std::filesystem::path kConformanceTable =
    std::filesystem::path(QM_TEXT_ACTIONS_TEST_DATA) / "regex_conformance.json";

// A text built from {"text", "count", "suffix"}.
std::string repeated_text(const Json& repeat) {
    std::string out;
    const std::string unit = repeat.at("text").get<std::string>();
    const auto count = repeat.at("count").get<std::size_t>();
    out.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += unit;
    }
    out += repeat.value("suffix", std::string());
    return out;
}

// The action's data object of a case.
Json case_data(const Json& entry) {
    if (entry.contains("data")) {
        return entry.at("data");
    }
    Json data = Json::object();
    data["Pattern"] = entry.at("pattern");
    data["ReplaceMent"] = entry.at("replacement");
    data["UseRegex"] = entry.value("useRegex", true);
    if (entry.contains("options")) {
        data["Options"] = entry.at("options");
    }
    if (entry.contains("escapePattern")) {
        data["EscapePattern"] = entry.at("escapePattern");
    }
    if (entry.contains("escapeReplacement")) {
        data["EscapeReplaceMent"] = entry.at("escapeReplacement");
    }
    return data;
}

// Long texts are shown by their start and length, so that a failing 10 MiB case stays readable.
std::string shown(std::string_view text) {
    constexpr std::size_t kShown = 200;
    if (text.size() <= kShown) {
        return json_quote(text);
    }
    return json_quote(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::vector<Json> conformance_cases() {
    const std::string bytes = test::read_test_file(kConformanceTable);
    auto parsed = parse_json_strict(bytes);
    if (!parsed.has_value() || !parsed->is_array()) {
        ADD_FAILURE() << kConformanceTable << " is no JSON array";
        return {};
    }
    return std::vector<Json>(parsed->begin(), parsed->end());
}

// These cases pin the Chinese wording of the messages (the one the log keeps): they run in
// the Chinese UI.
class ConformanceInChinese : public ::testing::Test {
    test::ScopedProcessLanguage language_{UiLanguageCode::Chinese};
};
class RegexConformance : public ConformanceInChinese {};
class TextActionDataFile : public ConformanceInChinese {};

TEST_F(RegexConformance, TheTableIsWellFormed) {
    const std::vector<Json> cases = conformance_cases();
    EXPECT_GE(cases.size(), 150u);
    std::set<std::string> names;
    for (const Json& entry : cases) {
        ASSERT_TRUE(entry.is_object() && entry.contains("name")) << entry.dump();
        const std::string name = entry.at("name").get<std::string>();
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "a second case of this name";
        int expectations = 0;
        for (const char* key : {"output", "outputRepeat", "error", "errorPrefix"}) {
            expectations += entry.contains(key) ? 1 : 0;
        }
        EXPECT_EQ(expectations, 1) << "one of output, outputRepeat, error, errorPrefix";
        EXPECT_NE(entry.contains("input"), entry.contains("inputRepeat"));
        EXPECT_NE(entry.contains("data"), entry.contains("pattern"));
        if (entry.contains("pattern")) {
            EXPECT_TRUE(entry.at("pattern").is_string() && entry.at("replacement").is_string());
        }
    }
}

TEST_F(RegexConformance, EveryCaseGivesItsOutputOrError) {
    for (const Json& entry : conformance_cases()) {
        const std::string name = entry.value("name", std::string("?"));
        const std::string input = entry.contains("inputRepeat")
                                      ? repeated_text(entry.at("inputRepeat"))
                                      : entry.at("input").get<std::string>();
        const auto result = run_single_replace_action(case_data(entry), input);
        const std::string actual =
            result.has_value() ? "output " + shown(*result) : "error " + shown(result.error());

        if (entry.contains("output") || entry.contains("outputRepeat")) {
            const std::string expected = entry.contains("output")
                                             ? entry.at("output").get<std::string>()
                                             : repeated_text(entry.at("outputRepeat"));
            if (!result.has_value() || *result != expected) {
                ADD_FAILURE() << name << "\n  expected output " << shown(expected) << "\n  got "
                              << actual;
            }
        } else if (entry.contains("error")) {
            const std::string expected = entry.at("error").get<std::string>();
            if (result.has_value() || result.error() != expected) {
                ADD_FAILURE() << name << "\n  expected error " << shown(expected) << "\n  got "
                              << actual;
            }
        } else {
            const std::string prefix = entry.at("errorPrefix").get<std::string>();
            if (result.has_value() || !result.error().starts_with(prefix) ||
                result.error().size() == prefix.size()) {
                ADD_FAILURE() << name << "\n  expected an error beginning " << shown(prefix)
                              << " and naming the engine's reason\n  got " << actual;
            }
        }
    }
}

// What a file written by this program holds is what the next write of the list it loads to
// writes again: nothing is reordered, re-encoded or dropped on the way through.
TEST_F(TextActionDataFile, RoundTripsByteForByte) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "TextActionData.json";
    std::vector<Json> actions;
    for (const char* request : {
             R"json({"type":"SingleReplace","title":" 日期 ","group":"文本",
                     "data":{"Pattern":"(?<y>\\d{4})-(\\d\\d)","ReplaceMent":"${y}年$1\\t",
                     "UseRegex":true,"Options":66,"Extra":[1,2.5,null,{"b":1,"a":2}]}})json",
             R"json({"type":"Pair","simulate":true,"simulateDelay":40,
                     "data":{"Prefix":"\"<\u00e9\ud83d\ude00","Suffix":"/\u0001"}})json",
             R"json({"type":"Internal","data":{"Type":"FormatJson"}})json",
         }) {
        ASSERT_TRUE(upsert_text_action(actions, Json::parse(request)).has_value()) << request;
    }
    // A stored action written elsewhere keeps the keys this program does not write.
    actions.push_back(Json::parse(R"json({"Title":"old","Id":"7","Type":"SingleReplace","Tips":"t",
                                         "Data":{"ObjType":2,"Zeta":1,"Alpha":-0.5}})json"));

    ASSERT_TRUE(write_text_action_data(path, actions).has_value());
    const std::string first = test::read_test_file(path);
    auto loaded = load_text_action_data(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded, actions);
    ASSERT_TRUE(write_text_action_data(path, *loaded).has_value());
    EXPECT_EQ(test::read_test_file(path), first);
}

// A file written elsewhere (the list and the keys in other letter cases, a type given by its
// number) is settled by the first load and write: the actions' known keys and types take their
// canonical form, the file's own spelling of the list's key and its other keys stay, and from
// then on every load and write gives the same bytes again.
TEST_F(TextActionDataFile, AForeignFileSettlesAfterOneWrite) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "TextActionData.json";
    test::write_test_file(path, R"json({"actions":[{"title":"a","TYPE":2,"tips":"t",
        "data":{"Pattern":"x"}},{"Title":"b","Type":"pair","Data":{"Prefix":"<"}}],"Other":1})json");
    auto loaded = load_text_action_data(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_TRUE(write_text_action_data(path, *loaded).has_value());
    const std::string settled = test::read_test_file(path);
    const Json document = Json::parse(settled);
    ASSERT_TRUE(document.contains("actions")) << settled;
    EXPECT_EQ(document.size(), 2u) << settled;
    EXPECT_EQ(document.at("Other"), 1);
    EXPECT_EQ(dump_json_compact(document.at("actions")),
              R"json([{"Title":"a","Type":"SingleReplace","tips":"t","Data":{"Pattern":"x"}},)json"
              R"json({"Title":"b","Type":"Pair","Data":{"Prefix":"<"}}])json");
    for (int round = 0; round < 2; ++round) {
        loaded = load_text_action_data(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        ASSERT_TRUE(write_text_action_data(path, *loaded).has_value());
        EXPECT_EQ(test::read_test_file(path), settled) << "round " << round;
    }
}

}  // namespace
}  // namespace qm
