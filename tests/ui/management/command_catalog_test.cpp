// The command reference: the embedded catalogue as the page parses it (both editions), the
// object-literal conversion with its failures, and the search over the entries.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tests/support/scoped_ui_language.h"
#include "ui/management/command_catalog.h"

namespace qm {
namespace {

// Keeps the catalogue's own order, so a comparison with a list checks order as well as content.
// The catalogue must hold entries: std::get throws std::bad_variant_access when it holds the error
// text, which is why the tests assert the alternative first. An entry without "command" yields an
// empty name instead of throwing.
std::vector<std::string> commands_of(const CommandCatalog& catalog) {
    std::vector<std::string> commands;
    for (const Json& entry : std::get<std::vector<Json>>(catalog))
        commands.push_back(entry.value("command", ""));
    return commands;
}

// Returns a reference into the catalogue, which must therefore outlive the result; the first entry
// with the name wins.
const Json& entry_of(const CommandCatalog& catalog, std::string_view command) {
    for (const Json& entry : std::get<std::vector<Json>>(catalog)) {
        if (entry.value("command", "") == command)
            return entry;
    }
    // Static, so that the returned reference stays valid after the call. ADD_FAILURE records the
    // failure without returning; the null value then makes the caller's at("exampleSections")
    // throw, which ends the test there.
    static const Json kNone;
    ADD_FAILURE() << "no entry " << command;
    return kNone;
}

// What differs between the editions: a hint and a label.
struct EditionCase {
    help::HelpEdition edition;
    std::string_view paste_hint;
    std::string_view menu_label;
};

// A void function of its own because a failed ASSERT returns from the function it stands in: one
// edition's failure ends that edition's check only, and the loop in the test below goes on to the
// next.
void check_embedded_catalogue(const EditionCase& edition, const CommandCatalog& chinese);

TEST(CommandCatalog, BothEditionsHoldTheEightCommandsWithTheSameExamples) {
    const CommandCatalog chinese =
        parse_command_catalog(embedded_command_catalog(help::HelpEdition::Chinese));
    // The helper reads this catalogue with std::get, so a parse failure has to stop the test here.
    // The streamed std::get<std::string> runs only on failure, when the variant does hold the
    // text.
    ASSERT_TRUE(std::holds_alternative<std::vector<Json>>(chinese))
        << std::get<std::string>(chinese);
    for (const EditionCase& edition :
         {EditionCase{help::HelpEdition::Chinese, "粘贴第 1 条（同索引 0）", "超级菜单"},
          EditionCase{help::HelpEdition::English, "Paste the 1st item (same as index 0)",
                      "Super Menu"}}) {
        check_embedded_catalogue(edition, chinese);
    }
}

void check_embedded_catalogue(const EditionCase& edition, const CommandCatalog& chinese) {
    const CommandCatalog catalog = parse_command_catalog(embedded_command_catalog(edition.edition));
    ASSERT_TRUE(std::holds_alternative<std::vector<Json>>(catalog))
        << std::get<std::string>(catalog);
    EXPECT_EQ(commands_of(catalog), (std::vector<std::string>{"paste", "clip", "favor", "collect",
                                                              "setting", "menu", "panel", "winp"}));
    // Sections and rows per command, as the reference lists them.
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> shape = {
        {"paste", {8, 3}},    {"clip", {9, 5, 6, 6}}, {"favor", {8}}, {"collect", {7}},
        {"setting", {11, 4}}, {"menu", {11}},         {"panel", {4}}, {"winp", {6}}};
    // One number per section, its value being the row count: paste {8, 3} means two sections, the
    // first with 8 rows and the second with 3.
    for (const auto& [command, rows] : shape) {
        const Json& sections = entry_of(catalog, command).at("exampleSections");
        // An ASSERT, since the loop below indexes sections by the expected count and must not run
        // past the real one.
        ASSERT_EQ(sections.size(), rows.size()) << command;
        for (std::size_t s = 0; s < rows.size(); ++s)
            EXPECT_EQ(sections[s].at("rows").size(), rows[s]) << command << " " << s;
    }
    // String escapes are the source's: the file paths hold one backslash each.
    const Json& menu_rows = entry_of(catalog, "menu").at("exampleSections")[0].at("rows");
    // The C++ literal doubles each backslash, so the expected text is C:\a.txt;C:\b.txt. An escape
    // left undecoded would show up here as two backslashes.
    EXPECT_EQ(menu_rows[5].at("line"), "menu file -f C:\\a.txt;C:\\b.txt");
    EXPECT_EQ(entry_of(catalog, "paste").at("exampleSections")[0].at("rows")[4].at("hint"),
              edition.paste_hint);
    EXPECT_EQ(entry_of(catalog, "menu").at("label"), edition.menu_label);
    // at() throws on a missing key, so the title has to be present and null, not left out.
    EXPECT_TRUE(entry_of(catalog, "paste").at("exampleSections")[0].at("title").is_null());
    // The example lines are the Chinese edition's, but for the title and content the collect
    // example makes up.
    for (const auto& [command, rows] : shape) {
        // Rows are paired by section and row position. For the Chinese edition this compares the
        // catalogue with an equal parse of itself; the comparison tells something only for the
        // English one.
        const Json& ours = entry_of(catalog, command).at("exampleSections");
        const Json& theirs = entry_of(chinese, command).at("exampleSections");
        for (std::size_t s = 0; s < rows.size(); ++s) {
            for (std::size_t r = 0; r < rows[s]; ++r) {
                const std::string line = ours[s].at("rows")[r].at("line");
                if (line != "collect text -t Title -d Content") {
                    EXPECT_EQ(line, theirs[s].at("rows")[r].at("line")) << command;
                }
            }
        }
    }
}

TEST(CommandCatalog, ParsesObjectLiteralsAndReportsBrokenDeclarations) {
    // The type annotation carries brackets of its own, so the array has to be looked for after the
    // equals sign and not at the first bracket.
    constexpr std::string_view kHead = "// c\nexport const commandDocCatalogItems: X[] = ";
    struct Case {
        std::string source;
        // Holds the whole expected array when the source must parse.
        std::optional<Json> parsed;  // none: an error text
        // Left empty when the exact wording is not fixed; any non-empty error text then passes.
        std::string error = {};
    };
    // The first case joins unquoted keys, a trailing comma in the object, two semicolons and
    // trailing spaces. In the second, the comma after the string is dropped while the similar " ,
    // ]" inside it must survive.
    const std::vector<Case> cases = {
        {std::string(kHead) + "[{ command: \"a\", label: \"b\", n: null, t: true, },];;  ",
         Json::parse(R"([{"command":"a","label":"b","n":null,"t":true}])")},
        // A key word inside a string stays as it is; escaped quotes do not end the string.
        {std::string(kHead) + "[{ line: \"x: \\\"y\\\" , ]\" , }]",
         Json::parse(R"([{"line":"x: \"y\" , ]"}])")},
        // Only trailing semicolons go: a line break after one is left to the JSON reader.
        {std::string(kHead) + "[];\n;", std::nullopt},
        {std::string(kHead) + "[\n  // a comment\n  { command: \"a\" },\n]", std::nullopt},
        {std::string(kHead) + "[{ command: 'a' }]", std::nullopt},
        {"const other = [];", std::nullopt, "Command catalogue declaration is missing."},
        {"export const commandDocCatalogItems: X[];", std::nullopt,
         "Command catalogue declaration is missing."},
    };
    for (const Case& c : cases) {
        const CommandCatalog catalog = parse_command_catalog(c.source);
        if (c.parsed) {
            ASSERT_TRUE(std::holds_alternative<std::vector<Json>>(catalog))
                << c.source << ": " << std::get<std::string>(catalog);
            // Wrapping the vector gives a JSON array, so one comparison covers the number of
            // entries, their order and their values.
            EXPECT_EQ(Json(std::get<std::vector<Json>>(catalog)), *c.parsed) << c.source;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::string>(catalog)) << c.source;
        if (!c.error.empty()) {
            EXPECT_EQ(std::get<std::string>(catalog), c.error);
        } else {
            EXPECT_FALSE(std::get<std::string>(catalog).empty()) << c.source;
        }
    }
}

TEST(CommandCatalog, SearchTrimsFoldsCaseAndLooksIntoExamples) {
    const CommandCatalog catalog =
        parse_command_catalog(embedded_command_catalog(help::HelpEdition::Chinese));
    ASSERT_TRUE(std::holds_alternative<std::vector<Json>>(catalog));
    // Gives the matching commands in catalogue order, which the expected lists below rely on.
    const auto matching = [&](std::string_view query) {
        std::vector<std::string> found;
        for (const Json& entry : std::get<std::vector<Json>>(catalog)) {
            if (catalog_item_matches(entry, query))
                found.push_back(entry.value("command", ""));
        }
        return found;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(matching("  PASTE  "), (List{"paste"}));
    EXPECT_EQ(matching("hwnd"), (List{"winp"}));
    // No command has this name, so the match must come from other text in the clip entry.
    EXPECT_EQ(matching("focus-search"), (List{"clip"}));
    // A query of blanks is empty once trimmed, and an empty query matches every entry.
    EXPECT_EQ(matching("  "), commands_of(catalog));
    EXPECT_EQ(matching("收藏夹"), (List{"favor", "collect"}));
    EXPECT_EQ(matching("no such text"), List{});
    // Non-objects and non-string members never match a query.
    EXPECT_FALSE(catalog_item_matches(Json(3), "3"));
    // The number 3 is not turned into the text "3" for the search.
    EXPECT_FALSE(catalog_item_matches(Json{{"command", 3}}, "3"));
    // An empty query matches even a value that is no object, so it is settled before the entry's
    // type matters.
    EXPECT_TRUE(catalog_item_matches(Json(3), ""));
    // Unicode case folding.
    EXPECT_TRUE(catalog_item_matches(Json{{"label", "ÉCRAN"}}, "écran"));
}

TEST(CommandCatalog, TheEnglishEditionIsSearchedInEnglish) {
    const CommandCatalog catalog =
        parse_command_catalog(embedded_command_catalog(help::HelpEdition::English));
    ASSERT_TRUE(std::holds_alternative<std::vector<Json>>(catalog));
    const auto matching = [&](std::string_view query) {
        std::vector<std::string> found;
        for (const Json& entry : std::get<std::vector<Json>>(catalog)) {
            if (catalog_item_matches(entry, query))
                found.push_back(entry.value("command", ""));
        }
        return found;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(matching("  PASTE  "), (List{"paste"}));
    EXPECT_EQ(matching("hwnd"), (List{"winp"}));
    EXPECT_EQ(matching("side panel"), (List{"favor"}));
    // The same query finds favor and collect in the Chinese edition, so a result here would mean
    // Chinese text left in the English one.
    EXPECT_EQ(matching("收藏夹"), List{});
}

TEST(CommandCatalog, TheShownEditionFollowsTheUiLanguage) {
    for (const auto& [language, edition] :
         {std::pair{UiLanguageCode::Chinese, help::HelpEdition::Chinese},
          std::pair{UiLanguageCode::English, help::HelpEdition::English}}) {
        // Named so that it lives until the end of the round; an unnamed temporary would be gone
        // before the comparison, which depends on the language being in force.
        const test::ScopedProcessLanguage scope(language);
        EXPECT_EQ(embedded_command_catalog(), embedded_command_catalog(edition));
    }
}

}  // namespace
}  // namespace qm
