// The settings search: the index (the text of a value, the entries a field yields, groups and
// re-indexing, the matching rule, the scope test) and the window's side of it (the preload and
// its late results, the query, its guard and its scope, the forms a search shows).

#include "ui/settings/settings_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/config/service/settings_form_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/host_handle.h"
#include "core/util/text.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/settings/settings_window_test_support.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_search.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using SearchTexts = std::vector<std::string>;

// The cases write fields and documents as JSON text, so a null, an empty array or 0.0 reaches the
// code under test as the kind the parser gives it, not as one picked by a C++ initializer list.
Json search_json(std::string_view text) {
    return Json::parse(text);
}

// ----- The text of a value

TEST(SettingsSearchText, EachJsonKindHasItsText) {
    struct Case {
        Json value;
        std::string text;
    };
    // A null has the empty text, but inside an array its comma stays, so ["a", null, "b"] gives
    // "a,,b". Nested arrays flatten because the inner text has commas as well: "1,2" and "3" join
    // to "1,2,3". The largest unsigned 64-bit value must come out digit for digit; a detour
    // through double would round it up by one.
    const std::vector<Case> cases = {
        {Json(), ""},
        {Json(true), "true"},
        {Json(false), "false"},
        {Json(0), "0"},
        {Json(-42), "-42"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json("Text 文字"), "Text 文字"},
        {Json(""), ""},
        {search_json(R"([1, "a", true])"), "1,a,true"},
        {search_json(R"(["a", null, "b"])"), "a,,b"},
        {search_json(R"([null])"), ""},
        {search_json(R"([])"), ""},
        {search_json(R"([[1, 2], [3]])"), "1,2,3"},
        {search_json(R"([{"a": 1}, "x"])"), "[object Object],x"},
        {search_json(R"({"a": 1})"), "[object Object]"},
        {search_json(R"({})"), "[object Object]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search_text_of_value(c.value), c.text) << c.value.dump();
}

// A fraction may be written in any decimal form, as long as it reads back as the same number.
TEST(SettingsSearchText, FractionsReadBackAsTheSameNumber) {
    // The list mixes values with an exact binary form, such as 0.5, with ones that have none, such
    // as 0.1 and 1.0 / 3.0. The latter fail when the text carries too few digits to restore the
    // number.
    for (const double number : {0.5, -0.25, 0.1, 1.0 / 3.0, 1e-7, 123456.789, 1e300, 2.0}) {
        const std::string text = search_text_of_value(Json(number));
        // Stops here on an empty text, because std::stod throws on one.
        ASSERT_FALSE(text.empty()) << number;
        EXPECT_EQ(std::stod(text), number) << text;
    }
    // One half is pinned to its exact spelling, unlike the numbers above, because an entry case
    // below expects the text "0.5".
    EXPECT_EQ(search_text_of_value(Json(0.5)), "0.5");
    // A number inside an array gets the same text as one on its own.
    EXPECT_EQ(search_text_of_value(search_json("[0.5, 1]")), "0.5,1");
}

// ----- Lower-casing and trimming

TEST(SettingsSearchText, LowerCasingIsTheFullUnicodeMapping) {
    struct Case {
        std::string text;
        std::string lowered;
    };
    // Lower-casing needs the surrounding letters and may change the length. In "ΣΑΣ ΣΟΦΟΣ" the
    // sigma that opens each word becomes σ and the one that closes it becomes ς, and the single
    // U+0130 becomes an i followed by a combining dot. A mapping from one character to one
    // character cannot produce either result.
    const std::vector<Case> cases = {
        {"Hotkey ABC", "hotkey abc"},
        {"ÄÖÜ Ñ", "äöü ñ"},
        // a capital sigma ending a word becomes the final sigma, elsewhere the small one
        {"ΟΔΟΣ", "οδος"},
        {"ΣΑΣ ΣΟΦΟΣ", "σας σοφος"},
        // one character lower-cases to two
        {"\u0130", "i\u0307"},
        {"快捷键", "快捷键"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search_lower(c.text), c.lowered) << c.text;
}

// The wide and no-break spaces take several bytes in UTF-8, so the trimming has to work on decoded
// characters and not on bytes.
TEST(SettingsSearchText, TrimmingRemovesUnicodeWhiteSpaceAtBothEnds) {
    // White space between other characters stays; only the two ends are cut.
    EXPECT_EQ(search_trim("  a b \t\n"), "a b");
    EXPECT_EQ(search_trim("\u3000全角\u00A0"), "全角");
    EXPECT_EQ(search_trim("\u2028x\u2029"), "x");
    // A text of nothing but white space trims to the empty text, which is how a blank label or
    // query is recognised.
    EXPECT_EQ(search_trim(" \u3000 "), "");
    // a zero-width space is not white space
    EXPECT_EQ(search_trim("\u200Bx"), "\u200Bx");
}

// ----- Entries

struct SearchEntryCase {
    // Printed with a failed comparison, since the field's JSON is not.
    std::string name;
    std::string field;  // JSON
    // An empty optional means that the field gives no entry at all. That differs from an entry
    // whose texts hold little more than the group label.
    std::optional<SearchTexts> texts;
};

// The group label of every entry case: its lower-cased form is always the first text.
constexpr std::string_view kSearchGroupLabel = "Clip Board";

// The order of texts is group label, group, key, label, description, whatever the order of the
// JSON members. A group, label or description that is null, false, zero or the empty string adds
// no text, while an empty array or object counts as a value. So "label": "" adds nothing, but
// "label": [] adds one empty text.
TEST(SettingsSearchEntry, FieldsYieldTheirTextsInOrder) {
    const std::vector<SearchEntryCase> cases = {
        {"key, label and an empty description",
         R"({"key": "MaxItems", "label": "Max Items", "description": ""})",
         SearchTexts{"clip board", "maxitems", "max items"}},
        {"group, key, label, description in this order",
         R"({"description": "D", "label": "L", "key": "K", "group": "G"})",
         SearchTexts{"clip board", "g", "k", "l", "d"}},
        {"false group and numeric-zero label are not indexed",
         R"({"key": "k", "group": false, "label": 0, "description": 0.0})",
         SearchTexts{"clip board", "k"}},
        {"null and empty values add nothing",
         R"({"key": "k", "group": null, "label": "", "description": null})",
         SearchTexts{"clip board", "k"}},
        {"one half is indexed as its number text", R"({"key": "k", "label": 0.5})",
         SearchTexts{"clip board", "k", "0.5"}},
        {"true values", R"({"key": "k", "group": true, "label": 12})",
         SearchTexts{"clip board", "true", "k", "12"}},
        {"arrays join with commas, a null leaving an empty piece",
         R"({"key": "k", "label": ["A", null, "B"]})", SearchTexts{"clip board", "k", "a,,b"}},
        {"an empty array is true and indexed as the empty text", R"({"key": "k", "label": []})",
         SearchTexts{"clip board", "k", ""}},
        {"objects", R"({"key": "k", "description": {"x": 1}})",
         SearchTexts{"clip board", "k", "[object object]"}},
        {"an empty object is true", R"({"key": "k", "label": {}})",
         SearchTexts{"clip board", "k", "[object object]"}},
        {"the key is kept as it is, its text lower-cased", R"({"key": " Mixed Key "})",
         SearchTexts{"clip board", " mixed key "}},
        {"no key", R"({"label": "L"})", std::nullopt},
        {"an empty key", R"({"key": "", "label": "L"})", std::nullopt},
        {"a key that is not a string", R"({"key": 5, "label": "L"})", std::nullopt},
        {"not an object", R"("key")", std::nullopt},
        {"null", "null", std::nullopt},
    };
    for (const SearchEntryCase& c : cases) {
        const auto entry = build_search_entry(kSearchGroupLabel, search_json(c.field));
        // Both sides must agree on whether there is an entry before either is dereferenced below.
        ASSERT_EQ(entry.has_value(), c.texts.has_value()) << c.name;
        // Both are empty here, so the case has nothing further to compare.
        if (!entry)
            continue;
        EXPECT_EQ(entry->texts, *c.texts) << c.name;
        // The key itself stays as the document wrote it, because matches hand it on as the name of
        // the field. Only its copy among the texts is lower-cased.
        EXPECT_EQ(entry->key, search_json(c.field).at("key").get<std::string>()) << c.name;
    }
}

// For an enum field the texts of its choices follow the ordinary ones. The list is looked for
// under selectionItems, then selectionitems, then selectionitem, where null passes on to the next
// name. Each item with a usable key adds the trimmed key, the name or else the key again, and des
// when that member exists. So {"key": "A", "des": null} adds "a", "a" and an empty text.
TEST(SettingsSearchEntry, ChoiceFieldsIndexTheirItemsOrOptions) {
    // Item names follow another rule than field labels: a null name counts as missing, but false
    // is indexed as "false", whereas a false group adds nothing. In the options list null and
    // blank values are skipped, so [" One ", "", "  ", 2, null, "TWO"] leaves "one", "2" and
    // "two".
    const std::vector<SearchEntryCase> cases = {
        {"items: key, name, description",
         R"({"key": "k", "inputType": "enum", "selectionItems": [
             {"key": "Dark", "name": "Dark Mode", "des": "Night"},
             {"key": "Light", "name": "Light Mode"}]})",
         SearchTexts{"clip board", "k", "dark", "dark mode", "night", "light", "light mode"}},
        {"selectionitems when there is no selectionItems",
         R"({"key": "k", "inputType": "enum", "selectionitems": [{"key": "A", "name": "N"}]})",
         SearchTexts{"clip board", "k", "a", "n"}},
        {"selectionitem last",
         R"({"key": "k", "inputType": "enum", "selectionitem": [{"key": "A", "name": "N"}]})",
         SearchTexts{"clip board", "k", "a", "n"}},
        {"a null selectionItems tries the next key",
         R"({"key": "k", "inputType": "enum", "selectionItems": null,
             "selectionitems": [{"key": "B"}]})",
         SearchTexts{"clip board", "k", "b", "b"}},
        {"the first present key wins over later ones",
         R"({"key": "k", "inputType": "enum", "selectionItems": [{"key": "A"}],
             "selectionitems": [{"key": "B"}]})",
         SearchTexts{"clip board", "k", "a", "a"}},
        {"a padded key: trimmed, twice without a name, no description",
         R"({"key": "k", "inputType": "enum", "selectionItems": [{"key": "  Pad  "}]})",
         SearchTexts{"clip board", "k", "pad", "pad"}},
        {"a null name counts as none", R"({"key": "k", "inputType": "enum",
             "selectionItems": [{"key": "A", "name": null}]})",
         SearchTexts{"clip board", "k", "a", "a"}},
        {"a null des adds one empty text",
         R"({"key": "k", "inputType": "enum", "selectionItems": [{"key": "A", "des": null}]})",
         SearchTexts{"clip board", "k", "a", "a", ""}},
        {"names and descriptions of any kind",
         R"({"key": "k", "inputType": "enum",
             "selectionItems": [{"key": 3, "name": false, "des": [1, 2]}]})",
         SearchTexts{"clip board", "k", "3", "false", "1,2"}},
        {"unreadable items are skipped",
         R"({"key": "k", "inputType": "enum", "selectionItems": [
             "x", {"name": "no key"}, {"key": "   "}, {"key": null}, {"key": "Ok"}]})",
         SearchTexts{"clip board", "k", "ok", "ok"}},
        {"an empty selectionItems array falls back to options",
         R"({"key": "k", "inputType": "enum", "selectionItems": [],
             "options": [" One ", "", "  ", 2, null, "TWO"]})",
         SearchTexts{"clip board", "k", "one", "2", "two"}},
        {"selectionItems that are not an array fall back to options",
         R"({"key": "k", "inputType": "enum", "selectionItems": {"key": "A"},
             "options": ["O"]})",
         SearchTexts{"clip board", "k", "o"}},
        {"options that are not an array add nothing",
         R"({"key": "k", "inputType": "enum", "options": "abc"})", SearchTexts{"clip board", "k"}},
        {"items whose texts are all unreadable still win over options",
         R"({"key": "k", "inputType": "enum", "selectionItems": [{"key": " "}],
             "options": ["O"]})",
         SearchTexts{"clip board", "k"}},
        {"a field that is not enum: options and items not indexed",
         R"({"key": "k", "inputType": "text", "options": ["O"], "selectionItems": [{"key": "A"}]})",
         SearchTexts{"clip board", "k"}},
        {"no inputType: not enum",
         R"({"key": "k", "options": ["O"], "selectionItems": [{"key": "A"}]})",
         SearchTexts{"clip board", "k"}},
        {"inputType must be exactly enum", R"({"key": "k", "inputType": "Enum", "options": ["O"]})",
         SearchTexts{"clip board", "k"}},
    };
    for (const SearchEntryCase& c : cases) {
        const auto entry = build_search_entry(kSearchGroupLabel, search_json(c.field));
        // The rows of this table describe fields that have a key, so each must give an entry. A
        // new row has to set its texts as well, since they are dereferenced without a check.
        ASSERT_TRUE(entry.has_value()) << c.name;
        EXPECT_EQ(entry->texts, *c.texts) << c.name;
    }
}

// ----- Groups

TEST(SettingsSearchGroup, LabelComesFromANonBlankConfigLabel) {
    struct Case {
        std::string document;
        std::string label;
    };
    // Trimming only decides whether configLabel is blank; a label that is kept keeps its outer
    // spaces. A blank, non-string or missing one gives way to the page label, and a document that
    // is not an object still gets a group under that label.
    const std::vector<Case> cases = {
        {R"({"configLabel": "  剪贴板  ", "fields": []})", "  剪贴板  "},
        {R"({"configLabel": " \u3000", "fields": []})", "Page label"},
        {R"({"configLabel": 5, "fields": []})", "Page label"},
        {R"({"fields": []})", "Page label"},
        {R"([])", "Page label"},
    };
    for (const Case& c : cases) {
        SettingsSearchIndex index;
        index_settings_form_for_search(index, "clip", "Page label", search_json(c.document));
        // Looks for the group before at() reads it, so that a missing group fails with its
        // document printed.
        ASSERT_TRUE(index.contains("clip")) << c.document;
        EXPECT_EQ(index.at("clip").label, c.label) << c.document;
    }
}

// A field without a usable key is passed over and does not end the walk: "a" is still indexed
// behind the two unusable elements.
TEST(SettingsSearchGroup, EntriesKeepTheFieldOrderAndSkipUnusableFields) {
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "Fallback", search_json(R"({
        "configLabel": "Clip",
        "fields": [{"key": "b", "label": "B"}, {"label": "no key"}, 7, {"key": "a"}]})"));
    // Entry "b" has the texts "clip", "b", "b": the lower-cased group label, the key and the
    // label. Equal texts are not merged.
    const SettingsSearchGroup expected{"Clip", {{"b", {"clip", "b", "b"}}, {"a", {"clip", "a"}}}};
    EXPECT_EQ(index.at("clip"), expected);

    // fields that are not an array give an empty group; a new group replaces the old one
    index_settings_form_for_search(index, "clip", "Fallback", search_json(R"({"fields": {}})"));
    // The label is "Fallback" now, as the second document has no configLabel; nothing of the
    // former group is left.
    EXPECT_EQ(index.at("clip"), (SettingsSearchGroup{"Fallback", {}}));
    EXPECT_EQ(index.size(), 1u);

    // Dropping takes one group out; dropping an id the index does not hold leaves the index alone
    // and is no error.
    drop_settings_search_index(index, "clip");
    drop_settings_search_index(index, "absent");
    EXPECT_TRUE(index.empty());
}

TEST(SettingsSearchGroup, LiveFormsAreReindexedFromTheirFields) {
    // A live form hands over its fields as a list without a document around them, so there is no
    // configLabel to take.
    const std::vector<Json> fields = {search_json(R"({"key": "k", "label": "Label"})")};
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "Old",
                                   search_json(R"({"configLabel": "Doc", "fields": []})"));

    // an unloaded form leaves the group alone
    update_settings_search_index(index, "clip", "Page", false, fields);
    EXPECT_EQ(index.at("clip"), (SettingsSearchGroup{"Doc", {}}));

    // a loaded form has no config label of its own: the page label is used
    update_settings_search_index(index, "clip", "Page", true, fields);
    // The texts change along with the label: the first one is "page" now, so a search for the
    // former label "Doc" would no longer find this field.
    EXPECT_EQ(index.at("clip"), (SettingsSearchGroup{"Page", {{"k", {"page", "k", "label"}}}}));

    // the text-actions and phone-sync pages are dropped, loaded or not
    for (const std::string id : {"textAction", "mobileSync"}) {
        // Puts a group in place first, so that the update below has something to remove.
        index_settings_form_for_search(index, id, "X", search_json(R"({"fields": []})"));
        // Passes false for loaded. For "clip" above that left the group as it was, so the removal
        // here depends on the id and comes before the loaded test.
        update_settings_search_index(index, id, "X", false, fields);
        EXPECT_FALSE(index.contains(id)) << id;
    }
    // the id is compared exactly
    update_settings_search_index(index, "textaction", "Y", true, fields);
    // Differing only in case from the dropped id, "textaction" is handled like an ordinary page
    // and gets its group.
    EXPECT_TRUE(index.contains("textaction"));
}

// ----- Matching

std::vector<SettingsCategory> search_pages_of(const std::vector<std::string>& ids) {
    // The labels made here, such as "clip page", differ from the groups' labels, so a match that
    // took its label from the page list would fail the comparisons.
    std::vector<SettingsCategory> pages;
    for (const std::string& id : ids)
        pages.push_back({id, id + " page"});
    return pages;
}

// Two forms: "clip" labelled "Clipboard" and "global" labelled "General".
SettingsSearchIndex two_form_search_index() {
    // The word "maximum" stands in a label of one form and in a description of the other, so one
    // query can reach both forms through different texts.
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "", search_json(R"({
        "configLabel": "Clipboard",
        "fields": [{"key": "MaxItems", "label": "Maximum items", "description": "History size"},
                   {"key": "Sound", "label": "Play a sound"}]})"));
    index_settings_form_for_search(index, "global", "", search_json(R"({
        "configLabel": "General",
        "fields": [{"key": "UiLanguage", "label": "Language"},
                   {"key": "Theme", "label": "Dark or light", "description": "Maximum contrast"}]})"));
    return index;
}

// The query is trimmed and lower-cased, then has to be contained in a single text of an entry. "
// MAXIMUM  " becomes "maximum", which is in "maximum items" and "maximum contrast". "maximum size"
// fails although both words belong to one field, since they stand in its label and its
// description. A blank query gives no match, although an empty text is contained in every string.
TEST(SettingsSearchMatch, QueriesMatchByTrimmedLowerCasedContainment) {
    const SettingsSearchIndex index = two_form_search_index();
    // Global comes first here, the reverse of the order the forms were indexed in, so the first
    // case shows that the page list sets the order of the matches.
    const auto pages = search_pages_of({"global", "clip"});
    struct Case {
        std::string query;
        std::vector<SearchMatch> matches;
    };
    const std::vector<Case> cases = {
        {"  MAXIMUM  ", {{"global", "General", {"Theme"}}, {"clip", "Clipboard", {"MaxItems"}}}},
        {"\u3000sound\t", {{"clip", "Clipboard", {"Sound"}}}},
        // a query in a form's label matches every field of that form
        {"clipb", {{"clip", "Clipboard", {"MaxItems", "Sound"}}}},
        // the key is searchable too
        {"uilang", {{"global", "General", {"UiLanguage"}}}},
        // no tokenising: the words must stand together
        {"maximum size", {}},
        {"nothing like this", {}},
        {"", {}},
        {" \t\u3000 ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_settings_search(index, pages, c.query), c.matches) << c.query;
}

// Query and texts have to go through the same lower-casing. The capital sigma at the end of "ΟΔΟΣ"
// becomes the final form on both sides, so the two still meet.
TEST(SettingsSearchMatch, NonAsciiQueriesAreLowerCasedLikeTheTexts) {
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "", search_json(R"({
        "configLabel": "剪贴板",
        "fields": [{"key": "a", "label": "ΟΔΟΣ"}, {"key": "b", "label": "Größe"}]})"));
    const auto pages = search_pages_of({"clip"});
    EXPECT_EQ(match_settings_search(index, pages, "ΟΔΟΣ"),
              (std::vector<SearchMatch>{{"clip", "剪贴板", {"a"}}}));
    // Lower-casing is not case folding: "GRÖSSE" becomes "grösse", and the ß of the stored "größe"
    // is not spelled out as ss.
    EXPECT_EQ(match_settings_search(index, pages, "GRÖSSE").size(), 0u);
    EXPECT_EQ(match_settings_search(index, pages, "GRÖ"),
              (std::vector<SearchMatch>{{"clip", "剪贴板", {"b"}}}));
    // The character is only in the form's label, which is the first text of each entry, so both
    // fields match.
    EXPECT_EQ(match_settings_search(index, pages, "贴"),
              (std::vector<SearchMatch>{{"clip", "剪贴板", {"a", "b"}}}));
}

TEST(SettingsSearchMatch, PagesAreWalkedOnceInPageOrder) {
    SettingsSearchIndex index = two_form_search_index();
    for (const std::string id : {"textAction", "mobileSync"}) {
        // Written straight into the index, past the functions that would drop these two ids. Their
        // text fits the query, so the matching itself has to skip them.
        index[id] = SettingsSearchGroup{"Maximum", {{"f", {"maximum"}}}};
    }
    // two pages naming one config id give one match; pages without a group are skipped
    const auto pages = search_pages_of(
        {"clip", "textAction", "missing", "clip", "mobileSync", "global", "global"});
    // Of the seven pages the first clip and the first global count. The repeated ones are passed
    // over, textAction and mobileSync are left out, and "missing" has no group.
    EXPECT_EQ(match_settings_search(index, pages, "maximum"),
              (std::vector<SearchMatch>{{"clip", "Clipboard", {"MaxItems"}},
                                        {"global", "General", {"Theme"}}}));
    // an id that is not in the page list is never searched
    EXPECT_TRUE(match_settings_search(index, search_pages_of({"global"}), "clipboard").empty());
}

TEST(SettingsSearchMatch, FieldsSharingAKeyGiveTheKeyOnce) {
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "Clip", search_json(R"({
        "fields": [{"key": "k", "label": "one"}, {"key": "k", "label": "two"}]})"));
    // The letter o is in both "one" and "two", so both entries match, yet the set of field keys
    // holds "k" once.
    EXPECT_EQ(match_settings_search(index, search_pages_of({"clip"}), "o"),
              (std::vector<SearchMatch>{{"clip", "Clip", {"k"}}}));
}

// Every form the core serves can be indexed, and a field label of it is found again.
TEST(SettingsSearchMatch, TheCoresFormsAreSearchable) {
    // The resolved language is state of the whole process, so it is remembered here and put back
    // at the end.
    const UiLanguageCode saved = process_resolved_ui_language();
    set_process_resolved_ui_language(UiLanguageCode::English);
    test::SettingsTestHost host;
    // the data page's form needs a default data root
    test::set_default_data_root(host.core, host.folder / "default");
    SettingsSearchIndex index;
    std::vector<SettingsCategory> pages;
    for (const std::string id : {"clip", "quickPaste", "trigger", "global", "homeGlobal",
                                 "dataLocation", "panel", "user", "menu_global", "menu_file"}) {
        auto document = get_settings_form(host.core, Json{{"configId", id}});
        ASSERT_TRUE(document.has_value()) << id;
        // The id doubles as the fallback label, so a form without a label of its own still gets a
        // group with a name.
        index_settings_form_for_search(index, id, id, *document);
        pages.push_back({id, id});
        const SettingsSearchGroup& group = index.at(id);
        ASSERT_FALSE(group.entries.empty()) << id;
        // A copy of the fields that has to outlive the iterator taken from it below.
        const auto fields = document->at("fields");
        // Takes the first field with a non-blank string label and a non-empty key; a blank label
        // would make a blank query, and that matches nothing.
        const auto labelled = std::ranges::find_if(fields, [](const Json& field) {
            return field.contains("label") && field.at("label").is_string() &&
                   field.value("key", "") != "" &&
                   !search_trim(field.at("label").get<std::string>()).empty();
        });
        ASSERT_NE(labelled, fields.end()) << id;
        const std::string label = labelled->at("label").get<std::string>();
        const auto matches = match_settings_search(index, pages, search_text_of_value(label));
        // Looked up by id instead of taking the first match, because forms indexed in earlier
        // rounds are searched too and may contain the same label.
        const auto match = std::ranges::find(matches, id, &SearchMatch::config_id);
        ASSERT_NE(match, matches.end()) << id << ": " << label;
        // Asks only that the field is among the matched ones, as its label can also be part of
        // another field's texts.
        EXPECT_TRUE(match->field_keys.contains(labelled->at("key").get<std::string>()))
            << id << ": " << label;
    }
    set_process_resolved_ui_language(saved);
}

// ----- Scope

TEST(SettingsSearchScope, SystemAndGlobalShareTheirScope) {
    struct Case {
        std::optional<std::string> scope;
        std::string config_id;
        bool included;
    };
    // No scope lets every listed id through, while the empty string is a scope that fits none of
    // the ids tried here. "global", "homeGlobal" and "system" stand for one another in both
    // directions; other ids are compared exactly, so "Clip" does not include "clip".
    const std::vector<Case> cases = {
        {std::nullopt, "clip", true},   {std::nullopt, "homeGlobal", true},
        {"clip", "clip", true},         {"clip", "global", false},
        {"homeGlobal", "global", true}, {"homeGlobal", "homeGlobal", true},
        {"global", "homeGlobal", true}, {"system", "homeGlobal", true},
        {"global", "system", true},     {"global", "clip", false},
        {"Clip", "clip", false},        {"", "clip", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scope_includes_config(c.scope, c.config_id), c.included)
            << c.scope.value_or("(none)") << " / " << c.config_id;
    }
}

// ----- The window's search

using settings_test::FakeDataPage;
using settings_test::SettingsWindowFixture;
using settings_test::SettingsWindowOptions;

// The settings window as the program opens it, with the helpers of its search: forms made for
// the window, compositions in the search box and in a form's first text input, and the end of a
// preload task whatever its result did.
class SettingsSearchWindowTest : public SettingsWindowFixture {
protected:
    // ASSERT_NO_FATAL_FAILURE leaves only this helper when opening fails, so callers wrap their
    // call in it as well to end the test itself.
    void open_at(std::string page, std::shared_ptr<FakeDataPage> data_page = nullptr) {
        SettingsWindowOptions options;
        options.page = std::move(page);
        options.data_page = std::move(data_page);
        ASSERT_NO_FATAL_FAILURE(open(options));
    }
    // A form of this window that is not in its forms map, loaded from the core unless
    // `config_id` is empty.
    uikit::Entity<SettingsForm> make_form(const std::string& config_id) {
        // The form is created inside a window update, because the construction needs the window
        // and its context. It is not entered in the window's forms map; a test does that where it
        // needs it.
        return with_window(
            [&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
                auto made = new_window_settings_form(s, w, cx);
                // With an empty id the form stays unloaded and without fields, as the tests need
                // for a form that a preload has still to fill.
                if (!config_id.empty())
                    load_settings_form_config(made, config_id, w, cx.app());
                return made;
            });
    }
    // A form loaded from the core and wired into the window as the window does with its own.
    uikit::Entity<SettingsForm> insert_loaded_form(const std::string& config_id) {
        // The document is loaded before the form is entered, in two separate window updates, so
        // the window receives a form that already has its fields.
        auto made = make_form(config_id);
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            insert_settings_form(s, config_id, made, w, cx);
        });
        return made;
    }
    // Waits until the preload task has ended (applied or dropped) and no background job is left.
    void wait_for_preload_task() {
        // Waits for the task and not for schema_loading, because a dropped result leaves that flag
        // set. The job count alone is not enough either: the result is still to be handled on the
        // UI thread when the background work is over.
        ASSERT_TRUE(wait_until([&] {
            return app().background().jobs_in_flight() == 0 &&
                   (!window().schema_load_task.is_valid() || window().schema_load_task.is_done());
        })) << "the preload never finished";
    }
    void compose_in_search_input(std::string_view text) {
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            s.search_input.update(cx.app(), [&](widgets::SearchInput& input,
                                                uikit::Context<widgets::SearchInput>& icx) {
                // Replaces and marks the text as a composition, so the box counts as composing
                // until the marked text is committed.
                input.ime_replace_and_mark(std::nullopt, text, std::nullopt, w, icx);
            });
        });
    }
    // Starts or ends an input-method composition in the form's first text input.
    void compose_in_form(const uikit::Entity<SettingsForm>& target, bool composing) {
        with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            const SettingsForm& f = target.read(cx.app());
            // Inside the lambda an ASSERT ends only the lambda, so callers wrap this helper in
            // ASSERT_NO_FATAL_FAILURE. The form used has to have at least one text input.
            ASSERT_FALSE(f.text_inputs.empty());
            f.text_inputs.begin()->second.update(
                cx.app(),
                [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                    if (composing)
                        input.ime_replace_and_mark(std::nullopt, "zh", std::nullopt, w, icx);
                    else
                        input.ime_commit_marked(w, icx);
                });
        });
    }
    // Text typed into the search input, one character at a time, as the input method delivers it.
    void type_into_search(std::string_view text) {
        // Walks bytes, so the text has to be ASCII: a character of several bytes would be
        // delivered in pieces.
        for (const char c : text) {
            // Each character gets a window update of its own, as separate key strokes would, so
            // the window sees a text that grows.
            with_window(
                [&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
                    s.search_input.update(cx.app(), [&](widgets::SearchInput& input,
                                                        uikit::Context<widgets::SearchInput>& icx) {
                        input.ime_replace(std::nullopt, std::string(1, c), w, icx);
                    });
                });
        }
        draw();
    }
    // The search input reports Enter or Escape.
    void report_search_key(widgets::SearchInputEvent::Kind kind) {
        with_window([&](SettingsWindow& s, uikit::Window&, uikit::Context<SettingsWindow>& cx) {
            s.search_input.update(
                cx.app(), [&](widgets::SearchInput&, uikit::Context<widgets::SearchInput>& icx) {
                    // Emits the event directly instead of pressing a key, so what is tested is the
                    // window's answer to the report and not how the box produces it.
                    icx.emit(widgets::SearchInputEvent{kind, {}});
                });
        });
        draw();
    }
    bool search_input_focused() {
        return with_window(
            [](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
                return w.contains_focus(s.search_input.read(cx.app()).focus_handle);
            });
    }
    // The pointer leads into the window's own matches and holds only until they are recomputed. It
    // is null when the page has no match.
    const SearchMatch* match_of(std::string_view config_id) {
        const auto& matches = window().matches;
        const auto found = std::ranges::find(matches, config_id, &SearchMatch::config_id);
        return found == matches.end() ? nullptr : &*found;
    }
    // Every form of the window shows exactly the fields of its match (none without one).
    void expect_forms_show_their_matches() {
        for (const auto& [id, entity] : window().forms) {
            const SearchMatch* match = match_of(id);
            // An empty set and an empty optional are different answers: the set hides every field,
            // as for a form without a match, while the optional without a value shows them all, as
            // after a cleared search.
            EXPECT_EQ(app().read(entity).visible_keys,
                      match != nullptr ? match->field_keys : std::set<std::string>())
                << id;
        }
    }
};

// The page list of the catalogue with a phone-sync page and a page the core does not know.
std::vector<SettingsCategory> pages_with_phone_sync_and_unknown(
    std::vector<SettingsCategory> pages) {
    // The two added pages test opposite things: the phone-sync page must not be read at all, while
    // the unknown one is read and has to end up among the errors.
    pages.push_back({"mobileSync", "Phone"});
    pages.push_back({"noSuchConfig", "Nowhere"});
    return pages;
}

// What a preload result may change; equal before and after a result that must be dropped.
struct SearchPreloadState {
    SettingsSearchIndex index;
    std::map<std::string, Json> cache;
    std::map<std::string, std::string> errors;
    bool loading = false;
    bool complete = false;
    // The defaulted comparison covers each member above, so a new member takes part at once,
    // provided search_preload_state fills it too.
    bool operator==(const SearchPreloadState&) const = default;
};

SearchPreloadState search_preload_state(const SettingsWindow& window) {
    // Filled by position in the order of the struct's members. The last two are both bool, so
    // exchanging them would still compile.
    return {window.search_index, window.schema_cache, window.schema_errors, window.schema_loading,
            window.schema_complete};
}

std::set<std::string> search_indexed_ids(const SettingsWindow& window) {
    std::set<std::string> ids;
    for (const auto& [id, group] : window.search_index)
        ids.insert(id);
    return ids;
}

std::set<std::string> search_cached_ids(const SettingsWindow& window) {
    std::set<std::string> ids;
    for (const auto& [id, document] : window.schema_cache)
        ids.insert(id);
    return ids;
}

// One success and one failure, so a single application takes both paths. The page label
// "Clipboard" differs from the document's "Clip", which shows which of the two the index uses.
std::vector<SettingsSchemaLoadResult> clip_preload_results() {
    std::vector<SettingsSchemaLoadResult> results;
    results.push_back(
        {"clip", "Clipboard", search_json(R"({"configLabel": "Clip", "fields": [{"key": "k"}]})")});
    results.push_back({"global", "General", std::unexpected(std::string("read failed"))});
    return results;
}

// What happened to the window after a preload started, and before its result came back.
struct SearchPreloadOvertaken {
    std::string name;
    // Runs in the same window update that started the preload, so the preload's own result cannot
    // come in between.
    std::function<void(SettingsWindow&, uikit::Window&, uikit::Context<SettingsWindow>&)> after;
};

// Three independent reasons to drop a result: a newer start moves the load generation on, the
// closing flag is set, or the result belongs to a language that is no longer in use.
std::vector<SearchPreloadOvertaken> search_preload_overtakers() {
    return {
        {"another preload started",
         [](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
             start_settings_schema_load(s, w, cx);
         }},
        {"the window began closing", [](SettingsWindow& s, uikit::Window&,
                                        uikit::Context<SettingsWindow>&) { s.closing = true; }},
        {"the UI language changed",
         [](SettingsWindow&, uikit::Window&, uikit::Context<SettingsWindow>&) {
             set_process_ui_language(UiLanguageCode::Chinese);
             set_process_resolved_ui_language(UiLanguageCode::Chinese);
         }},
    };
}

TEST_F(SettingsSearchWindowTest, PreloadResultsThatAreNoLongerCurrentChangeNothing) {
    for (const SearchPreloadOvertaken& c : search_preload_overtakers()) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that a closing flag or a raised generation from the
        // former case does not decide this one.
        ASSERT_NO_FATAL_FAILURE(open());
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            // The matches are not recomputed while a leave is pending: the results alone show.
            s.leave = SettingsLeavePage{"clip"};
            start_settings_schema_load(s, w, cx);
            // Taken before the window is overtaken. After a second start s.load_generation has
            // moved on, and the result applied below carries the older number.
            const std::uint64_t started = s.load_generation;
            c.after(s, w, cx);
            // Taken after the overtaking step, since that step may change the state itself; only
            // what the late result does is compared.
            const SearchPreloadState before = search_preload_state(s);
            apply_settings_schema_load(s, started, 2, clip_preload_results(), w, cx);
            EXPECT_EQ(search_preload_state(s), before);
            // A dropped result must not clear the flag either: in the first case it belongs to the
            // newer preload, which is still running.
            EXPECT_TRUE(s.schema_loading);
            s.schema_load_task = {};
            s.leave.reset();
        });
    }
}

// The same through the preload's own task: its result comes back on the UI thread after the
// update that moved the window on.
TEST_F(SettingsSearchWindowTest, ARunningPreloadOvertakenByAStartIsDroppedForTheNewOne) {
    // On its own page without a query, the text-actions page is read; once searching it is not.
    ASSERT_NO_FATAL_FAILURE(open_at("textAction"));
    // Both starts are made in one update, so the first result can only come back when the second
    // preload is already the current one.
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        start_settings_schema_load(s, w, cx);
        s.query = "x";
        start_settings_schema_load(s, w, cx);
    });
    ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    EXPECT_TRUE(window().schema_complete);
    EXPECT_TRUE(window().schema_cache.contains("clip"));
    // The first preload was entitled to read the text-actions page and the second was not. Its
    // absence from the cache shows that the first result was dropped and not merged.
    EXPECT_FALSE(window().schema_cache.contains("textAction"));
}

TEST_F(SettingsSearchWindowTest, ARunningPreloadBackAfterTheCloseOrALanguageChangeIsDropped) {
    for (const SearchPreloadOvertaken& c : search_preload_overtakers()) {
        // A second start finishes normally and clears the flags, so the expectations below do not
        // fit it; the test above covers that case.
        if (c.name == "another preload started")
            continue;
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open());
        // The index may already hold groups from the opened forms, so it is compared with its own
        // earlier ids and not with an empty set.
        const std::set<std::string> indexed = search_indexed_ids(window());
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            start_settings_schema_load(s, w, cx);
            c.after(s, w, cx);
            // The ticker has seen the language: it starts no preload of its own.
            s.ticker_language = current_form_language();
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_preload_task());
        const SettingsWindow& s = window();
        // The flag stays set for good here, which is why the wait above looks at the task.
        EXPECT_TRUE(s.schema_loading);
        EXPECT_FALSE(s.schema_complete);
        EXPECT_TRUE(s.schema_cache.empty());
        EXPECT_TRUE(s.schema_errors.empty());
        EXPECT_EQ(search_indexed_ids(s), indexed);
    }
}

TEST_F(SettingsSearchWindowTest, ACurrentResultFillsIndexCacheAndErrors) {
    ASSERT_NO_FATAL_FAILURE(open());
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        s.leave = SettingsLeavePage{"clip"};
        // Starts from an empty index, so the groups expected below come from this test alone.
        s.search_index.clear();
        // a group left from an earlier preload stays when its page fails to load now
        s.search_index["global"] = SettingsSearchGroup{"General", {{"old", {"general"}}}};
        // an id that left the page list loses its group
        s.search_index["gone"] = SettingsSearchGroup{"Gone", {}};
        // Its document arrives with a usable field, yet the group must go: the page is cached
        // without being indexed.
        s.search_index["textAction"] = SettingsSearchGroup{"Text", {}};
        // The panel page is not among the results, so its old error can only disappear if the
        // errors are replaced as a whole.
        s.schema_errors["panel"] = "an older failure";
        start_settings_schema_load(s, w, cx);
        std::vector<SettingsSchemaLoadResult> results = clip_preload_results();
        results.push_back({"gone", "Gone", search_json(R"({"fields": []})")});
        results.push_back({"textAction", "Text", search_json(R"({"fields": [{"key": "t"}]})")});
        // Carries the generation that the start has just set, so the result counts as current and
        // is applied.
        apply_settings_schema_load(s, s.load_generation, 2, std::move(results), w, cx);
        s.schema_load_task = {};
        s.leave.reset();

        EXPECT_FALSE(s.schema_loading);
        EXPECT_TRUE(s.schema_complete);
        EXPECT_EQ(s.schema_errors, (std::map<std::string, std::string>{{"global", "read failed"}}));
        // Clip has a new group from its document, global keeps the old one because its read
        // failed, and "gone" and "textAction" have lost theirs.
        EXPECT_EQ(s.search_index,
                  (SettingsSearchIndex{{"clip", {"Clip", {{"k", {"clip", "k"}}}}},
                                       {"global", {"General", {{"old", {"general"}}}}}}));
        // The document of "gone" is not cached either, since that id is not in the page list; the
        // failed global page has no document to cache.
        EXPECT_EQ(search_cached_ids(s), (std::set<std::string>{"clip", "textAction"}));
    });
}

// The whole preload over the core: one document per page, in the background.
TEST_F(SettingsSearchWindowTest, PreloadReadsEveryPageButPhoneSyncAndTextActions) {
    struct Case {
        std::string active_category;
        std::string query;
        // True only when the text-actions page is the open one and nothing is searched for. Two
        // spaces count as no search, while "clip" does not.
        bool text_actions_read;
    };
    const std::vector<Case> cases = {
        {"global", "", false},
        {"textAction", "", true},
        {"textAction", "  ", true},
        {"textAction", "clip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active_category + " / '" + c.query + "'");
        ASSERT_NO_FATAL_FAILURE(open_at(c.active_category));
        std::set<std::string> expected;
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            // Replaced before the start, so that the preload picks its pages from the extended
            // list.
            s.categories = pages_with_phone_sync_and_unknown(s.categories);
            for (const SettingsCategory& page : s.categories) {
                if (page.id != "mobileSync" && (page.id != "textAction" || c.text_actions_read))
                    expected.insert(page.id);
            }
            s.query = c.query;
            start_settings_schema_load(s, w, cx);
            EXPECT_TRUE(s.schema_loading);
        });
        ASSERT_NO_FATAL_FAILURE(wait_for_preload());
        const SettingsWindow& s = window();
        EXPECT_FALSE(s.schema_loading);
        // A page that was read ends either in the cache or in the errors, so the two together are
        // the pages the preload asked for.
        std::set<std::string> read = search_cached_ids(s);
        for (const auto& [id, error] : s.schema_errors)
            read.insert(id);
        EXPECT_EQ(read, expected);
        // The core has no such configuration: the page gets an error and no group, and the
        // remaining pages are still loaded.
        EXPECT_EQ(s.schema_errors.count("noSuchConfig"), 1u);
        // the documents are indexed under their own labels; the text-actions page never is
        EXPECT_TRUE(s.search_index.contains("clip"));
        EXPECT_FALSE(s.search_index.contains("textAction"));
        EXPECT_FALSE(s.search_index.contains("noSuchConfig"));
        // The group's name is the document's configLabel and not the label in the page list.
        EXPECT_EQ(s.search_index.at("clip").label,
                  s.schema_cache.at("clip").at("configLabel").get<std::string>());
    }
}

TEST_F(SettingsSearchWindowTest, NoPreloadStartsWhileClosing) {
    ASSERT_NO_FATAL_FAILURE(open());
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        const std::uint64_t generation = s.load_generation;
        s.closing = true;
        start_settings_schema_load(s, w, cx);
        // An unchanged generation shows that the call turned back before it began a load, instead
        // of starting one and dropping it.
        EXPECT_EQ(s.load_generation, generation);
        EXPECT_FALSE(s.schema_loading);
        EXPECT_FALSE(s.schema_load_task.is_valid());
    });
}

// The preload's documents reach the forms the window holds: a loaded form takes the new texts
// but keeps its values, an empty one takes the document, one being left is not touched.
TEST_F(SettingsSearchWindowTest, PreloadedDocumentsReachTheWindowsForms) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    auto loaded = make_form("clip");
    auto empty = make_form("");
    auto leaving = make_form("");
    // A locked form stands for one that is being left. It is also unloaded, so a document applied
    // to it by mistake would show as loaded.
    app().update(leaving, [](SettingsForm& f, uikit::Context<SettingsForm>&) { f.locked = true; });
    std::string key;
    Json value;
    app().update(loaded, [&](SettingsForm& f, uikit::Context<SettingsForm>&) {
        ASSERT_FALSE(f.fields.empty());
        // Remembers one key and its value, to tell later whether the new document's value got into
        // the loaded form.
        key = f.fields.front().at("key").get<std::string>();
        value = f.fields.front().value("value", Json());
        // Differs from the 2 that is passed when the results are applied, so the update of the
        // form's language can be seen.
        f.language = 1;
    });
    // Changes both label and value in each field. A form that took over the whole document would
    // show the foreign value, and one that ignored it would keep the old label.
    const auto document_with = [&](std::string_view label) {
        Json document = get_settings_form(host_.core, Json{{"configId", "clip"}}).value();
        for (Json& field : document.at("fields")) {
            field["label"] = std::string(label);
            field["value"] = "not the form's value";
        }
        return document;
    };
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        s.leave = SettingsLeavePage{"clip"};
        // Written into the map directly, replacing what the window held for these ids, so that
        // each of the three states sits under the id of one result.
        s.forms.insert_or_assign("clip", loaded);
        s.forms.insert_or_assign("global", empty);
        s.forms.insert_or_assign("homeGlobal", leaving);
        start_settings_schema_load(s, w, cx);
        std::vector<SettingsSchemaLoadResult> results;
        results.push_back({"clip", "Clipboard", document_with("Fresh label")});
        results.push_back({"global", "General",
                           get_settings_form(host_.core, Json{{"configId", "global"}}).value()});
        results.push_back(
            {"homeGlobal", "System",
             get_settings_form(host_.core, Json{{"configId", "homeGlobal"}}).value()});
        apply_settings_schema_load(s, s.load_generation, 2, std::move(results), w, cx);
        s.schema_load_task = {};
        s.leave.reset();
    });
    const SettingsForm& clip = app().read(loaded);
    const Json* field = find_form_field(clip, key);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->at("label"), "Fresh label");
    // Labels are refreshed but the value stays the form's own, so a late preload cannot overwrite
    // what the user has in the form.
    EXPECT_EQ(field->value("value", Json()), value);
    EXPECT_EQ(clip.language, 2);
    EXPECT_TRUE(app().read(empty).loaded);
    EXPECT_EQ(app().read(empty).config_id, "global");
    EXPECT_FALSE(app().read(leaving).loaded);
    EXPECT_TRUE(app().read(leaving).fields.empty());
}

// Cached documents are dropped in each case, but a new load begins only if one was running or a
// non-blank query needs the index. Otherwise the cache just stays empty.
TEST_F(SettingsSearchWindowTest, InvalidatingDropsTheCacheAndRestartsOnlyARunningOrNeededPreload) {
    struct Case {
        std::string name;
        std::string query;
        bool loading;
        bool restarts;
    };
    const std::vector<Case> cases = {
        {"idle, no search", "", false, false},
        {"idle, blank query", " ", false, false},
        {"idle, searching", "clip", false, true},
        {"loading", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open());
        (void)insert_loaded_form("clip");
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            s.query = c.query;
            if (c.loading)
                start_settings_schema_load(s, w, cx);
            s.schema_cache["clip"] = Json::object();
            s.schema_complete = true;
            const std::uint64_t before = s.load_generation;
            invalidate_settings_schemas(s, w, cx);
            EXPECT_TRUE(s.schema_cache.empty());
            EXPECT_FALSE(s.schema_complete);
            // The generation rises by exactly one whether or not a preload restarts. Even the idle
            // case therefore outdates a result that is still on its way.
            EXPECT_EQ(s.load_generation, before + 1);
            EXPECT_EQ(s.schema_loading, c.restarts);
            EXPECT_EQ(s.schema_load_task.is_valid(), c.restarts);
        });
        for (const auto& [id, entity] : window().forms)
            EXPECT_TRUE(app().read(entity).refresh_all) << id;
        if (c.restarts) {
            ASSERT_NO_FATAL_FAILURE(wait_for_preload());
            EXPECT_TRUE(window().schema_cache.contains("clip"));
        }
    }
}

TEST_F(SettingsSearchWindowTest, TypingWhileTheSearchBoxComposesWaits) {
    ASSERT_NO_FATAL_FAILURE(open());
    compose_in_search_input("zh");
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        // Set directly, past the guard, so that a query that got through would be seen as a change
        // from "old".
        s.query = "old";
        set_settings_search_query(s, "new", w, cx);
        // Changing the query could rebuild what is shown in the middle of a composition, so the
        // text is parked in search_refresh and the user gets a message.
        EXPECT_EQ(s.query, "old");
        EXPECT_EQ(s.search_refresh,
                  (DeferredSearchRefresh{SearchRefreshKind::Query, std::string("new")}));
        EXPECT_EQ(s.message, "Finish composing text before changing search results.");
        EXPECT_FALSE(s.schema_loading);

        // a later text replaces the waiting one
        set_settings_search_query(s, "newer", w, cx);
        EXPECT_EQ(s.search_refresh.text, "newer");

        // clearing while the box itself composes leaves everything as it is
        s.message.reset();
        clear_settings_search(s, w, cx);
        EXPECT_EQ(s.query, "old");
        EXPECT_EQ(s.search_refresh.text, "newer");
        EXPECT_EQ(s.message, "Finish composing text before changing search results.");
    });
    // Clearing was refused as a whole, so the composed text is still in the box.
    EXPECT_EQ(search_text(), "zh");

    // The message is worded in the language in use when the request is refused, so after the
    // switch the same refusal reads in Chinese.
    set_language(UiLanguageCode::Chinese);
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        set_settings_search_query(s, "x", w, cx);
        EXPECT_EQ(s.message, "请先完成输入法组合，再切换搜索结果。");
    });
}

TEST_F(SettingsSearchWindowTest, NothingChangesWhileALeaveIsPendingOrTheWindowCloses) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "leave pending");
        ASSERT_NO_FATAL_FAILURE(open());
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            // The two guards are tried one at a time, so that each has to hold back the calls on
            // its own.
            if (closing)
                s.closing = true;
            else
                s.leave = SettingsLeaveClose{};
            s.query = "old";
            set_settings_search_query(s, "new", w, cx);
            clear_settings_search(s, w, cx);
            show_all_search_results(s, w, cx);
            refresh_search_matches(s, w, cx);
            // A refresh that is already waiting has to survive the call: it may be taken out only
            // when it is really run.
            s.search_refresh = DeferredSearchRefresh{SearchRefreshKind::Plain, {}};
            run_deferred_search_refresh(s, w, cx);
            EXPECT_EQ(s.query, "old");
            EXPECT_EQ(s.search_refresh.kind, SearchRefreshKind::Plain);
            // Unlike a composition, which tells the user to finish it, these two states refuse
            // without a message.
            EXPECT_FALSE(s.message.has_value());
            EXPECT_FALSE(s.schema_loading);
            s.leave.reset();
        });
    }
}

TEST_F(SettingsSearchWindowTest, AScopeIsSetOnlyWhileSearching) {
    ASSERT_NO_FATAL_FAILURE(open());
    with_window([&](SettingsWindow& s, uikit::Window&, uikit::Context<SettingsWindow>&) {
        // With an empty query there are no results to narrow, so the scope is refused and stays
        // unset.
        set_settings_search_scope(s, "clip");
        EXPECT_EQ(s.scope, std::nullopt);
        s.query = " \t";
        set_settings_search_scope(s, "clip");
        EXPECT_EQ(s.scope, std::nullopt);
        s.query = " max ";
        // Searching means a query that is not blank: " max " counts, the " \t" above does not.
        EXPECT_TRUE(settings_searching(s));
        set_settings_search_scope(s, "clip");
        EXPECT_EQ(s.scope, "clip");
        // An empty page id is turned into no scope. Stored as it is, it would be a scope that
        // takes in neither "clip" nor its like.
        set_settings_search_scope(s, "");
        EXPECT_EQ(s.scope, std::nullopt);
        set_settings_search_scope(s, "global");
        set_settings_search_scope(s, std::nullopt);
        EXPECT_EQ(s.scope, std::nullopt);
    });
}

TEST_F(SettingsSearchWindowTest, VisibleFormsFollowTheMatchesAndTheScope) {
    ASSERT_NO_FATAL_FAILURE(open());
    const auto global = form_entity("global");
    const auto system = form_entity("homeGlobal");
    ASSERT_TRUE(global && system);
    // An unloaded form is enough, as the function under test picks entities and does not look at
    // their fields.
    auto clip = make_form("");
    // Names forms by comparing entities, so the expectations can be written as page ids; a form
    // from elsewhere would show up as "other".
    const auto ids = [&](const std::vector<uikit::Entity<SettingsForm>>& forms) {
        std::vector<std::string> names;
        for (const auto& shown : forms) {
            names.push_back(shown == *global   ? "global"
                            : shown == *system ? "homeGlobal"
                            : shown == clip    ? "clip"
                                               : "other");
        }
        return names;
    };
    with_window([&](SettingsWindow& s, uikit::Window&, uikit::Context<SettingsWindow>&) {
        s.forms.insert_or_assign("clip", clip);

        // without a search: the page's form, and the System form on the global page
        EXPECT_EQ(ids(visible_settings_forms(s)),
                  (std::vector<std::string>{"global", "homeGlobal"}));
        s.active_category = "clip";
        s.current_form = clip;
        EXPECT_EQ(ids(visible_settings_forms(s)), (std::vector<std::string>{"clip"}));
        s.active_category = "dataLocation";
        // The current form is still the clip form at this point, so the empty answer comes from
        // the page: the data page is not made of a settings form.
        EXPECT_TRUE(visible_settings_forms(s).empty());

        // searching: the matched forms in match order, within the scope; a match without a
        // form (the data page's) shows none
        s.query = "x";
        // System stands before Global here, against the order of the page list, so the result
        // shows that the order of the matches is kept.
        s.matches = {{"homeGlobal", "System", {"a"}},
                     {"clip", "Clipboard", {"b"}},
                     {"dataLocation", "Data", {"c"}},
                     {"global", "General", {"d"}}};
        EXPECT_EQ(ids(visible_settings_forms(s)),
                  (std::vector<std::string>{"homeGlobal", "clip", "global"}));
        // The three spellings of the shared scope give the same two forms, still in match order;
        // clip drops out.
        for (const std::string scope : {"homeGlobal", "global", "system"}) {
            s.scope = scope;
            EXPECT_EQ(ids(visible_settings_forms(s)),
                      (std::vector<std::string>{"homeGlobal", "global"}))
                << scope;
        }
        s.scope = "clip";
        EXPECT_EQ(ids(visible_settings_forms(s)), (std::vector<std::string>{"clip"}));
        // The scope does fit a match, but that match has no form, so nothing is shown and no other
        // form takes its place.
        s.scope = "dataLocation";
        EXPECT_TRUE(visible_settings_forms(s).empty());
    });
}

// The first field of a core form that has a non-blank label: its key and its label.
std::pair<std::string, std::string> first_labelled_search_field(const HostCore& host,
                                                                const std::string& config_id) {
    const Json document = get_settings_form(host, Json{{"configId", config_id}}).value();
    for (const Json& field : document.at("fields")) {
        const std::string label = field.value("label", "");
        if (!is_blank(label) && !field.value("key", "").empty())
            return {field.at("key").get<std::string>(), label};
    }
    // Marks the test as failed without ending it; the caller goes on with an empty key and label.
    ADD_FAILURE() << config_id << " has no labelled field";
    return {};
}

// From the first typed text to the cleared box: the preload fills the index, the matched forms
// are made from its cache and show their matched fields only, clearing shows every field again.
TEST_F(SettingsSearchWindowTest, ASearchShowsTheMatchedFieldsOfTheMatchedForms) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto [key, label] = first_labelled_search_field(host_.core, "clip");
    (void)insert_loaded_form("global");
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        // The padding is kept in the stored query and trimmed only for the matching, so the window
        // remembers exactly what was typed.
        set_settings_search_query(s, "  " + label + " ", w, cx);
        EXPECT_TRUE(s.schema_loading);
        EXPECT_EQ(s.query, "  " + label + " ");
    });
    // Waits for both conditions: the end of the load alone would not show that the matches were
    // computed from the new index.
    ASSERT_TRUE(wait_until([&] { return !window().schema_loading && match_of("clip") != nullptr; }))
        << "no match for " << label;
    EXPECT_TRUE(match_of("clip")->field_keys.contains(key));
    // The matched page needs a form to show its fields in, so one has to be in the map and loaded
    // by now.
    ASSERT_TRUE(window().forms.contains("clip"));
    EXPECT_TRUE(form("clip").loaded);
    expect_forms_show_their_matches();

    with_window([&](SettingsWindow& sw, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        // Set directly so that the clearing has a scope to remove along with the query.
        sw.scope = "clip";
        clear_settings_search(sw, w, cx);
    });
    // Clearing gives the focus back to the box, so the user can type the next query at once.
    EXPECT_TRUE(search_input_focused());
    EXPECT_EQ(window().query, "");
    EXPECT_EQ(window().scope, std::nullopt);
    EXPECT_TRUE(window().matches.empty());
    EXPECT_EQ(search_text(), "");
    // Each form is back to no filter at all. An empty set here would hide all of its fields.
    for (const auto& [id, entity] : window().forms)
        EXPECT_EQ(app().read(entity).visible_keys, std::nullopt) << id;
}

// What the search input reports reaches the window: each text it takes is applied as the query,
// its Enter means nothing, its Escape clears the search and keeps the focus in the box.
TEST_F(SettingsSearchWindowTest, TheSearchInputsTextAndEscapeReachTheWindow) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    type_into_search("delay");
    EXPECT_EQ(window().query, "delay");
    EXPECT_EQ(search_text(), "delay");
    ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    ASSERT_NE(match_of("clip"), nullptr);
    // The key matches through its lower-cased text: "defaultpastedelay" contains "delay".
    EXPECT_TRUE(match_of("clip")->field_keys.contains("DefaultPasteDelay"));
    expect_forms_show_their_matches();
    // A copy, to compare with the window's matches after Enter.
    const std::vector<SearchMatch> matches = window().matches;

    // The query is applied as it is typed, so Enter has nothing left to do and must change neither
    // query nor matches.
    report_search_key(widgets::SearchInputEvent::Kind::Submit);
    EXPECT_EQ(window().query, "delay");
    EXPECT_EQ(window().matches, matches);

    report_search_key(widgets::SearchInputEvent::Kind::Escape);
    EXPECT_EQ(window().query, "");
    EXPECT_EQ(search_text(), "");
    EXPECT_TRUE(window().matches.empty());
    EXPECT_TRUE(search_input_focused());
    for (const auto& [id, entity] : window().forms)
        EXPECT_EQ(app().read(entity).visible_keys, std::nullopt) << id;
}

TEST_F(SettingsSearchWindowTest, TypingWhileAFormComposesWaitsUntilTheCompositionEnds) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto clip = form_entity("clip");
    ASSERT_TRUE(clip.has_value());
    const auto [key, label] = first_labelled_search_field(host_.core, "clip");
    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, true));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        // The box itself is not composing here; a composition in one of the forms is enough to
        // hold the query back.
        set_settings_search_query(s, label, w, cx);
        EXPECT_EQ(s.query, "");
        EXPECT_EQ(s.search_refresh, (DeferredSearchRefresh{SearchRefreshKind::Query, label}));
        EXPECT_EQ(s.message, "Finish composing text before changing search results.");
        // the deferred refresh waits as long as the form composes
        run_deferred_search_refresh(s, w, cx);
        EXPECT_EQ(s.query, "");
    });
    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, false));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        run_deferred_search_refresh(s, w, cx);
        EXPECT_EQ(s.query, label);
        // The waiting request is used up and the message goes with it, so the same text is not
        // applied a second time.
        EXPECT_EQ(s.search_refresh.kind, SearchRefreshKind::None);
        EXPECT_FALSE(s.message.has_value());
    });
}

// Text typed into the search box while a form composes: the box shows it, the window waits and
// its ticker applies it once the composition ends.
TEST_F(SettingsSearchWindowTest, TextTypedWhileAFormComposesAppliesOnceTheCompositionEnds) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto clip = form_entity("clip");
    ASSERT_TRUE(clip.has_value());
    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, true));
    type_into_search("delay");
    EXPECT_EQ(search_text(), "delay");
    EXPECT_EQ(window().query, "");
    // The text was typed in five steps, and what waits is the last state of the box and not a
    // queue of five requests.
    EXPECT_EQ(window().search_refresh,
              (DeferredSearchRefresh{SearchRefreshKind::Query, std::string("delay")}));
    EXPECT_EQ(window().message, "Finish composing text before changing search results.");
    // Still composing: a tick of the ticker keeps the text waiting.
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        settings_window_tick(s, w, cx);
        EXPECT_EQ(s.query, "");
    });

    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, false));
    // Nothing here runs the waiting refresh by hand, so only the window's own ticker can apply the
    // text.
    ASSERT_TRUE(wait_until([&] { return window().query == "delay"; }))
        << "the waiting text was never applied";
    EXPECT_EQ(window().search_refresh.kind, SearchRefreshKind::None);
    EXPECT_FALSE(window().message.has_value());
    ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    EXPECT_NE(match_of("clip"), nullptr);
}

TEST_F(SettingsSearchWindowTest, ClearingWhileAFormComposesEmptiesTheBoxAndClearsLater) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto clip = form_entity("clip");
    ASSERT_TRUE(clip.has_value());
    const auto [key, label] = first_labelled_search_field(host_.core, "clip");
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        // Gives the box the text of the query, so that its emptying below can be observed apart
        // from the query.
        s.search_input.update(
            cx.app(), [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                set_input_text(input, label, icx);
            });
        set_settings_search_query(s, label, w, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !window().matches.empty(); }));
    const std::vector<SearchMatch> matches = window().matches;
    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, true));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        clear_settings_search(s, w, cx);
        // Query and matches go on describing the results on screen until the composition ends,
        // although the box is emptied at once.
        EXPECT_EQ(s.query, label);
        EXPECT_EQ(s.matches, matches);
        // What waits is a query with an empty text. Running it is the same as clearing the search,
        // so no extra kind of request is needed.
        EXPECT_EQ(s.search_refresh,
                  (DeferredSearchRefresh{SearchRefreshKind::Query, std::string()}));
        EXPECT_EQ(s.message, "Finish composing text before changing search results.");
    });
    EXPECT_EQ(search_text(), "");
    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, false));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        run_deferred_search_refresh(s, w, cx);
        EXPECT_EQ(s.query, "");
        EXPECT_TRUE(s.matches.empty());
        EXPECT_EQ(s.search_refresh.kind, SearchRefreshKind::None);
    });
    // The clip form lost its filter when the waiting request ran, not when the clearing was asked
    // for.
    EXPECT_EQ(app().read(*clip).visible_keys, std::nullopt);
}

// Escape from the search box while a form composes: the box empties at once, the results stay,
// and the ticker clears the search once nothing composes any more.
TEST_F(SettingsSearchWindowTest, EscapeWhileAFormComposesEmptiesTheBoxAndTheTickerClearsLater) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    const auto clip = form_entity("clip");
    ASSERT_TRUE(clip.has_value());
    type_into_search("delay");
    ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    ASSERT_NE(match_of("clip"), nullptr);
    const std::vector<SearchMatch> matches = window().matches;
    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, true));

    // Goes through the box's own event, whereas the test above calls the clearing directly; both
    // have to end in the same waiting state.
    report_search_key(widgets::SearchInputEvent::Kind::Escape);
    EXPECT_EQ(search_text(), "");
    EXPECT_EQ(window().query, "delay");
    EXPECT_EQ(window().matches, matches);
    EXPECT_EQ(window().message, "Finish composing text before changing search results.");

    ASSERT_NO_FATAL_FAILURE(compose_in_form(*clip, false));
    // The ticker has to notice the end of the composition by itself, as no further event comes
    // from the box.
    ASSERT_TRUE(wait_until([&] { return window().query.empty(); }))
        << "the search was never cleared";
    EXPECT_TRUE(window().matches.empty());
    EXPECT_EQ(window().search_refresh.kind, SearchRefreshKind::None);
    EXPECT_EQ(app().read(*clip).visible_keys, std::nullopt);
}

// A page row during a search narrows the results in place; the data page's row leaves the
// search for its page through the page leave, which waits for the write still on its way.
TEST_F(SettingsSearchWindowTest, APageRowNarrowsTheResultsButTheDataPageRowLeavesTheSearch) {
    const auto data_page = std::make_shared<FakeDataPage>();
    ASSERT_NO_FATAL_FAILURE(open_at("clip", data_page));
    // The test later writes the opposite of this value, so the write is a real change whatever the
    // setting was.
    const bool duplicate = field_value("clip", "AllowDuplicateCopy").get<bool>();
    type_into_search("a");
    ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    const std::vector<SearchMatch> matches = window().matches;
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        narrow_search_to_page(s, "homeGlobal", w, cx);
        EXPECT_EQ(s.scope, "homeGlobal");
        EXPECT_EQ(s.query, "a");
        // Narrowing sets only the scope; the matches stay complete, so showing all results again
        // needs no new search.
        EXPECT_EQ(s.matches, matches);
        EXPECT_EQ(s.active_category, "clip");
        EXPECT_FALSE(s.leaving());
        show_all_search_results(s, w, cx);
        EXPECT_EQ(s.scope, std::nullopt);
        narrow_search_to_page(s, "global", w, cx);
        EXPECT_EQ(s.scope, "global");
        EXPECT_EQ(s.active_category, "clip");

        // Changes a field right before the data page's row is used, so the page leave finds a
        // write that is not finished yet.
        cx.app().update(
            s.forms.at("clip"), [&](SettingsForm& f, uikit::Context<SettingsForm>& fcx) {
                update_settings_field_value(f, "AllowDuplicateCopy", Json(!duplicate), w, fcx);
            });
        narrow_search_to_page(s, "dataLocation", w, cx);
        // The switch is only requested at this point. The active page stays clip, and its form is
        // locked so that it cannot be edited while the write is on its way.
        EXPECT_EQ(s.leave,
                  (std::optional<SettingsLeaveRequest>(SettingsLeavePage{"dataLocation"})));
        EXPECT_EQ(s.active_category, "clip");
        EXPECT_TRUE(s.forms.at("clip").read(cx.app()).locked);
    });
    ASSERT_TRUE(wait_until([&] { return window().active_category == "dataLocation"; }))
        << "the data page's row never switched the page";
    EXPECT_FALSE(window().leaving());
    // The page has switched by now, so finding the new value in the store shows that the leave did
    // not lose the write.
    EXPECT_EQ(stored_value("clip", "AllowDuplicateCopy"), Json(!duplicate));
    // The lock lasted only for the leave; a form left locked could not be edited when the user
    // returns to it.
    EXPECT_FALSE(form("clip").locked);
    EXPECT_EQ(window().query, "");
    EXPECT_EQ(window().scope, std::nullopt);
    EXPECT_TRUE(window().matches.empty());
    EXPECT_EQ(search_text(), "");
    EXPECT_TRUE(visible_settings_forms(window()).empty());
    // The window uses the very object that was passed in when it was opened, and does not make
    // another one for the page.
    EXPECT_EQ(window().data_page, data_page);
}

// A search whose results hold both the Global and the System forms: narrowing to either page
// keeps both, another page shows its own form only, and the matches stay what they were.
TEST_F(SettingsSearchWindowTest, NarrowingToTheSystemOrGlobalPageKeepsBothForms) {
    ASSERT_NO_FATAL_FAILURE(open_at("clip"));
    // A single common letter, so that Global, System and clip can all have matches; the three
    // assertions below make sure of it.
    type_into_search("e");
    ASSERT_NO_FATAL_FAILURE(wait_for_preload());
    ASSERT_NE(match_of("global"), nullptr);
    ASSERT_NE(match_of("homeGlobal"), nullptr);
    ASSERT_NE(match_of("clip"), nullptr);
    const std::vector<SearchMatch> matches = window().matches;
    const auto global = form_entity("global");
    const auto system = form_entity("homeGlobal");
    const auto clip = form_entity("clip");
    ASSERT_TRUE(global && system && clip);
    for (const std::string page : {"homeGlobal", "global"}) {
        SCOPED_TRACE(page);
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            narrow_search_to_page(s, page, w, cx);
            EXPECT_EQ(s.scope, page);
            EXPECT_EQ(s.matches, matches);
            // Entities are compared in order: Global comes before System for either scope, so the
            // scope filters the matches and does not move the chosen page to the front.
            EXPECT_EQ(visible_settings_forms(s),
                      (std::vector<uikit::Entity<SettingsForm>>{*global, *system}));
            // Removes the scope again, so that the next page narrows the full results and not
            // those already narrowed.
            show_all_search_results(s, w, cx);
        });
    }
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        narrow_search_to_page(s, "clip", w, cx);
        EXPECT_EQ(visible_settings_forms(s), (std::vector<uikit::Entity<SettingsForm>>{*clip}));
        EXPECT_EQ(s.matches, matches);
        EXPECT_EQ(s.active_category, "clip");
    });
    // The forms outside the scope keep the filter of their matches as well, so they are ready when
    // the scope is removed.
    expect_forms_show_their_matches();
}

}  // namespace
}  // namespace qm
