// The settings search: the index (the text of a value, the entries a field yields, groups and
// re-indexing, the matching rule, the scope test) and the window's side of it (the preload and
// its late results, the query, its guard and its scope, the forms a search shows).

#include "ui/settings/settings_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/service/settings_form_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"
#include "tests/core/config/service/settings_test_host.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_pages.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_search.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using SearchTexts = std::vector<std::string>;

Json search_json(std::string_view text) {
    return Json::parse(text);
}

// ----- The text of a value

TEST(SettingsSearchText, EachJsonKindHasItsText) {
    struct Case {
        Json value;
        std::string text;
    };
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
    for (const double number : {0.5, -0.25, 0.1, 1.0 / 3.0, 1e-7, 123456.789, 1e300, 2.0}) {
        const std::string text = search_text_of_value(Json(number));
        ASSERT_FALSE(text.empty()) << number;
        EXPECT_EQ(std::stod(text), number) << text;
    }
    EXPECT_EQ(search_text_of_value(Json(0.5)), "0.5");
    EXPECT_EQ(search_text_of_value(search_json("[0.5, 1]")), "0.5,1");
}

// ----- Lower-casing and trimming

TEST(SettingsSearchText, LowerCasingIsTheFullUnicodeMapping) {
    struct Case {
        std::string text;
        std::string lowered;
    };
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

TEST(SettingsSearchText, TrimmingRemovesUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(search_trim("  a b \t\n"), "a b");
    EXPECT_EQ(search_trim("\u3000全角\u00A0"), "全角");
    EXPECT_EQ(search_trim("\u2028x\u2029"), "x");
    EXPECT_EQ(search_trim(" \u3000 "), "");
    // a zero-width space is not white space
    EXPECT_EQ(search_trim("\u200Bx"), "\u200Bx");
}

// ----- Entries

struct SearchEntryCase {
    std::string name;
    std::string field;  // JSON
    std::optional<SearchTexts> texts;
};

// The group label of every entry case: its lower-cased form is always the first text.
constexpr std::string_view kSearchGroupLabel = "Clip Board";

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
        ASSERT_EQ(entry.has_value(), c.texts.has_value()) << c.name;
        if (!entry)
            continue;
        EXPECT_EQ(entry->texts, *c.texts) << c.name;
        EXPECT_EQ(entry->key, search_json(c.field).at("key").get<std::string>()) << c.name;
    }
}

TEST(SettingsSearchEntry, ChoiceFieldsIndexTheirItemsOrOptions) {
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
        ASSERT_TRUE(index.contains("clip")) << c.document;
        EXPECT_EQ(index.at("clip").label, c.label) << c.document;
    }
}

TEST(SettingsSearchGroup, EntriesKeepTheFieldOrderAndSkipUnusableFields) {
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "Fallback", search_json(R"({
        "configLabel": "Clip",
        "fields": [{"key": "b", "label": "B"}, {"label": "no key"}, 7, {"key": "a"}]})"));
    const SettingsSearchGroup expected{"Clip", {{"b", {"clip", "b", "b"}}, {"a", {"clip", "a"}}}};
    EXPECT_EQ(index.at("clip"), expected);

    // fields that are not an array give an empty group; a new group replaces the old one
    index_settings_form_for_search(index, "clip", "Fallback", search_json(R"({"fields": {}})"));
    EXPECT_EQ(index.at("clip"), (SettingsSearchGroup{"Fallback", {}}));
    EXPECT_EQ(index.size(), 1u);

    drop_settings_search_index(index, "clip");
    drop_settings_search_index(index, "absent");
    EXPECT_TRUE(index.empty());
}

TEST(SettingsSearchGroup, LiveFormsAreReindexedFromTheirFields) {
    const std::vector<Json> fields = {search_json(R"({"key": "k", "label": "Label"})")};
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "Old",
                                   search_json(R"({"configLabel": "Doc", "fields": []})"));

    // an unloaded form leaves the group alone
    update_settings_search_index(index, "clip", "Page", false, fields);
    EXPECT_EQ(index.at("clip"), (SettingsSearchGroup{"Doc", {}}));

    // a loaded form has no config label of its own: the page label is used
    update_settings_search_index(index, "clip", "Page", true, fields);
    EXPECT_EQ(index.at("clip"), (SettingsSearchGroup{"Page", {{"k", {"page", "k", "label"}}}}));

    // the text-actions and phone-sync pages are dropped, loaded or not
    for (const std::string id : {"textAction", "mobileSync"}) {
        index_settings_form_for_search(index, id, "X", search_json(R"({"fields": []})"));
        update_settings_search_index(index, id, "X", false, fields);
        EXPECT_FALSE(index.contains(id)) << id;
    }
    // the id is compared exactly
    update_settings_search_index(index, "textaction", "Y", true, fields);
    EXPECT_TRUE(index.contains("textaction"));
}

// ----- Matching

std::vector<SettingsCategory> search_pages_of(const std::vector<std::string>& ids) {
    std::vector<SettingsCategory> pages;
    for (const std::string& id : ids)
        pages.push_back({id, id + " page"});
    return pages;
}

// Two forms: "clip" labelled "Clipboard" and "global" labelled "General".
SettingsSearchIndex two_form_search_index() {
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

TEST(SettingsSearchMatch, QueriesMatchByTrimmedLowerCasedContainment) {
    const SettingsSearchIndex index = two_form_search_index();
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

TEST(SettingsSearchMatch, NonAsciiQueriesAreLowerCasedLikeTheTexts) {
    SettingsSearchIndex index;
    index_settings_form_for_search(index, "clip", "", search_json(R"({
        "configLabel": "剪贴板",
        "fields": [{"key": "a", "label": "ΟΔΟΣ"}, {"key": "b", "label": "Größe"}]})"));
    const auto pages = search_pages_of({"clip"});
    EXPECT_EQ(match_settings_search(index, pages, "ΟΔΟΣ"),
              (std::vector<SearchMatch>{{"clip", "剪贴板", {"a"}}}));
    EXPECT_EQ(match_settings_search(index, pages, "GRÖSSE").size(), 0u);
    EXPECT_EQ(match_settings_search(index, pages, "GRÖ"),
              (std::vector<SearchMatch>{{"clip", "剪贴板", {"b"}}}));
    EXPECT_EQ(match_settings_search(index, pages, "贴"),
              (std::vector<SearchMatch>{{"clip", "剪贴板", {"a", "b"}}}));
}

TEST(SettingsSearchMatch, PagesAreWalkedOnceInPageOrder) {
    SettingsSearchIndex index = two_form_search_index();
    for (const std::string id : {"textAction", "mobileSync"}) {
        index[id] = SettingsSearchGroup{"Maximum", {{"f", {"maximum"}}}};
    }
    // two pages naming one config id give one match; pages without a group are skipped
    const auto pages = search_pages_of(
        {"clip", "textAction", "missing", "clip", "mobileSync", "global", "global"});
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
    EXPECT_EQ(match_settings_search(index, search_pages_of({"clip"}), "o"),
              (std::vector<SearchMatch>{{"clip", "Clip", {"k"}}}));
}

// Every form the core serves can be indexed, and a field label of it is found again.
TEST(SettingsSearchMatch, TheCoresFormsAreSearchable) {
    const UiLanguageCode saved = process_resolved_ui_language();
    set_process_resolved_ui_language(UiLanguageCode::English);
    test::SettingsTestHost host;
    // the data page's form needs a default data root
    host.core.state->lock()->data_location.default_root = host.folder / "default";
    SettingsSearchIndex index;
    std::vector<SettingsCategory> pages;
    for (const std::string id : {"clip", "quickPaste", "trigger", "global", "homeGlobal",
                                 "dataLocation", "panel", "user", "menu_global", "menu_file"}) {
        auto document = get_settings_form(host.core, Json{{"configId", id}});
        ASSERT_TRUE(document.has_value()) << id;
        index_settings_form_for_search(index, id, id, *document);
        pages.push_back({id, id});
        const SettingsSearchGroup& group = index.at(id);
        ASSERT_FALSE(group.entries.empty()) << id;
        const auto fields = document->at("fields");
        const auto labelled = std::ranges::find_if(fields, [](const Json& field) {
            return field.contains("label") && field.at("label").is_string() &&
                   field.value("key", "") != "" &&
                   !search_trim(field.at("label").get<std::string>()).empty();
        });
        ASSERT_NE(labelled, fields.end()) << id;
        const std::string label = labelled->at("label").get<std::string>();
        const auto matches = match_settings_search(index, pages, search_text_of_value(label));
        const auto match = std::ranges::find(matches, id, &SearchMatch::config_id);
        ASSERT_NE(match, matches.end()) << id << ": " << label;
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

// A process without the management view: the data page is refused with this text.
SettingsDataPageFactory no_data_pages() {
    return [](const HostCore&, const DesignTokens&, bool, uikit::Window&,
              uikit::App&) -> Expected<std::shared_ptr<SettingsDataPage>, std::string> {
        return std::unexpected(std::string("no data page in this test"));
    };
}

// A settings window whose state is built here rather than by the window's opening: the given
// pages over a real host, an empty current form, the search input, no data page.
class SettingsSearchWindowTest : public ::testing::Test {
protected:
    SettingsSearchWindowTest() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value());
        if (tokens)
            tokens_ = *tokens;
        saved_language_ = process_resolved_ui_language();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    ~SettingsSearchWindowTest() override {
        window_.reset();
        app_.reset();
        set_process_resolved_ui_language(saved_language_);
    }

    void open(std::vector<SettingsCategory> pages, std::string active_category) {
        app_.emplace();
        uikit::WindowOptions options;
        options.show = false;
        options.focus = false;
        auto opened =
            app_->open_window<SettingsWindow>(options, [&](uikit::Window& w, uikit::App& app) {
                auto form =
                    new_settings_form(app, w.handle(), host_.core, tokens_, false, std::nullopt);
                auto input =
                    app.make<widgets::SearchInput>([&](uikit::Context<widgets::SearchInput>&) {
                        return widgets::new_search_input(app);
                    });
                return app.make<SettingsWindow>([&](uikit::Context<SettingsWindow>&) {
                    return SettingsWindow{
                        .environment = {clone_host_handle(host_.core), no_data_pages()},
                        .base_tokens = tokens_,
                        .effective_tokens = tokens_,
                        .categories = std::move(pages),
                        .active_category = std::move(active_category),
                        .current_form = form,
                        .search_input = input,
                    };
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
    }

    template <class F>
    auto with_window(F&& fn) {
        return window_
            ->update(*app_, [&](SettingsWindow& s, uikit::Window& w,
                                uikit::Context<SettingsWindow>& cx) { return fn(s, w, cx); })
            .value();
    }
    const SettingsWindow& window() { return window_->root_view(*app_).value().read(*app_); }

    // A form of this window that is not in its forms map yet, loaded from the core unless
    // `config_id` is empty.
    uikit::Entity<SettingsForm> make_form(const std::string& config_id) {
        return with_window([&](SettingsWindow&, uikit::Window& w,
                               uikit::Context<SettingsWindow>& cx) {
            auto form =
                new_settings_form(cx.app(), w.handle(), host_.core, tokens_, false, std::nullopt);
            if (!config_id.empty()) {
                form.update(cx.app(), [&](SettingsForm& f, uikit::Context<SettingsForm>& fcx) {
                    EXPECT_TRUE(load_settings_form(f, config_id, w, fcx).has_value());
                });
            }
            return form;
        });
    }

    // Waits until the preload task has finished and no background job is left.
    void settle_preload() {
        ASSERT_TRUE(app_->foreground().run_until([&] {
            return app_->background().jobs_in_flight() == 0 &&
                   (!window().schema_load_task.is_valid() || window().schema_load_task.is_done());
        })) << "the preload never finished";
    }

    void compose_in_search_input(std::string_view text) {
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            s.search_input.update(cx.app(), [&](widgets::SearchInput& input,
                                                uikit::Context<widgets::SearchInput>& icx) {
                input.ime_replace_and_mark(std::nullopt, text, std::nullopt, w, icx);
            });
        });
    }
    // A form loaded from the core and wired into the window as the window does with its own.
    uikit::Entity<SettingsForm> insert_loaded_form(const std::string& config_id) {
        auto form = make_form(config_id);
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            insert_settings_form(s, config_id, form, w, cx);
        });
        return form;
    }
    // Starts or ends an input-method composition in the form's first text input.
    void compose_in_form(const uikit::Entity<SettingsForm>& form, bool composing) {
        with_window([&](SettingsWindow&, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            const SettingsForm& f = form.read(cx.app());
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
    // Runs the loop until `condition` holds (false after the bound).
    bool wait_until(const std::function<bool()>& condition) {
        return app_->foreground().run_until(condition, std::chrono::seconds(10));
    }
    std::string search_input_text() { return window().search_input.read(*app_).text(); }

    test::SettingsTestHost host_;
    DesignTokens tokens_;
    std::optional<uikit::App> app_;
    std::optional<uikit::WindowHandle<SettingsWindow>> window_;
    UiLanguageCode saved_language_ = UiLanguageCode::English;
};

std::vector<SettingsCategory> search_window_pages() {
    return {{"global", "General"},  {"homeGlobal", "System"}, {"clip", "Clipboard"},
            {"textAction", "Text"}, {"mobileSync", "Phone"},  {"dataLocation", "Data"}};
}

// What a preload result may change; equal before and after a result that must be dropped.
struct SearchPreloadState {
    SettingsSearchIndex index;
    std::map<std::string, Json> cache;
    std::map<std::string, std::string> errors;
    bool loading = false;
    bool complete = false;
    bool operator==(const SearchPreloadState&) const = default;
};

SearchPreloadState search_preload_state(const SettingsWindow& window) {
    return {window.search_index, window.schema_cache, window.schema_errors, window.schema_loading,
            window.schema_complete};
}

std::vector<SettingsSchemaLoadResult> clip_preload_results() {
    std::vector<SettingsSchemaLoadResult> results;
    results.push_back(
        {"clip", "Clipboard", search_json(R"({"configLabel": "Clip", "fields": [{"key": "k"}]})")});
    results.push_back({"global", "General", std::unexpected(std::string("read failed"))});
    return results;
}

TEST_F(SettingsSearchWindowTest, PreloadResultsThatAreNoLongerCurrentChangeNothing) {
    struct Case {
        std::string name;
        std::function<void(SettingsWindow&, uikit::Window&, uikit::Context<SettingsWindow>&)>
            after_start;
    };
    const std::vector<Case> cases = {
        {"another preload started",
         [](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
             start_settings_schema_load(s, w, cx);
         }},
        {"the window began closing", [](SettingsWindow& s, uikit::Window&,
                                        uikit::Context<SettingsWindow>&) { s.closing = true; }},
        {"the UI language changed",
         [](SettingsWindow&, uikit::Window&, uikit::Context<SettingsWindow>&) {
             set_process_resolved_ui_language(UiLanguageCode::Chinese);
         }},
    };
    for (const Case& c : cases) {
        set_process_resolved_ui_language(UiLanguageCode::English);
        ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            // The matches are not recomputed while a leave is pending: the results alone show.
            s.leave = SettingsLeavePage{"clip"};
            start_settings_schema_load(s, w, cx);
            const std::uint64_t started = s.load_generation;
            c.after_start(s, w, cx);
            const SearchPreloadState before = search_preload_state(s);
            apply_settings_schema_load(s, started, 2, clip_preload_results(), w, cx);
            EXPECT_EQ(search_preload_state(s), before) << c.name;
            EXPECT_TRUE(s.schema_loading) << c.name;
            s.schema_load_task = {};
        });
    }
}

TEST_F(SettingsSearchWindowTest, ACurrentResultFillsIndexCacheAndErrors) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        s.leave = SettingsLeavePage{"clip"};
        // a group left from an earlier preload stays when its page fails to load now
        s.search_index["global"] = SettingsSearchGroup{"General", {{"old", {"general"}}}};
        // an id that left the page list loses its group
        s.search_index["gone"] = SettingsSearchGroup{"Gone", {}};
        s.search_index["textAction"] = SettingsSearchGroup{"Text", {}};
        s.schema_errors["panel"] = "an older failure";
        start_settings_schema_load(s, w, cx);
        std::vector<SettingsSchemaLoadResult> results = clip_preload_results();
        results.push_back({"gone", "Gone", search_json(R"({"fields": []})")});
        results.push_back({"textAction", "Text", search_json(R"({"fields": [{"key": "t"}]})")});
        apply_settings_schema_load(s, s.load_generation, 2, std::move(results), w, cx);
        s.schema_load_task = {};

        EXPECT_FALSE(s.schema_loading);
        EXPECT_TRUE(s.schema_complete);
        EXPECT_EQ(s.schema_errors, (std::map<std::string, std::string>{{"global", "read failed"}}));
        EXPECT_EQ(s.search_index,
                  (SettingsSearchIndex{{"clip", {"Clip", {{"k", {"clip", "k"}}}}},
                                       {"global", {"General", {{"old", {"general"}}}}}}));
        std::set<std::string> cached;
        for (const auto& [id, document] : s.schema_cache)
            cached.insert(id);
        EXPECT_EQ(cached, (std::set<std::string>{"clip", "textAction"}));
    });
}

// The whole preload over the core: one document per page, in the background.
TEST_F(SettingsSearchWindowTest, PreloadReadsEveryPageButPhoneSyncAndTextActions) {
    struct Case {
        std::string active_category;
        std::string query;
        bool text_actions_read;
    };
    const std::vector<Case> cases = {
        {"global", "", false},
        {"textAction", "", true},
        {"textAction", "  ", true},
        {"textAction", "clip", false},
    };
    for (const Case& c : cases) {
        auto pages = search_window_pages();
        pages.push_back({"noSuchConfig", "Nowhere"});
        ASSERT_NO_FATAL_FAILURE(open(pages, c.active_category));
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            s.leave = SettingsLeavePage{"clip"};
            s.query = c.query;
            start_settings_schema_load(s, w, cx);
            EXPECT_TRUE(s.schema_loading);
        });
        ASSERT_NO_FATAL_FAILURE(settle_preload());
        const SettingsWindow& s = window();
        EXPECT_FALSE(s.schema_loading);
        std::set<std::string> read;
        for (const auto& [id, document] : s.schema_cache)
            read.insert(id);
        for (const auto& [id, error] : s.schema_errors)
            read.insert(id);
        std::set<std::string> expected = {"global", "homeGlobal", "clip", "dataLocation",
                                          "noSuchConfig"};
        if (c.text_actions_read)
            expected.insert("textAction");
        EXPECT_EQ(read, expected) << c.active_category << " / '" << c.query << "'";
        EXPECT_EQ(s.schema_errors.count("noSuchConfig"), 1u);
        // the documents are indexed under their own labels; the text-actions page never is
        EXPECT_TRUE(s.search_index.contains("clip"));
        EXPECT_FALSE(s.search_index.contains("textAction"));
        EXPECT_FALSE(s.search_index.contains("noSuchConfig"));
        EXPECT_EQ(s.search_index.at("clip").label,
                  s.schema_cache.at("clip").at("configLabel").get<std::string>());
    }
}

TEST_F(SettingsSearchWindowTest, NoPreloadStartsWhileClosing) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        s.closing = true;
        start_settings_schema_load(s, w, cx);
        EXPECT_EQ(s.load_generation, 0u);
        EXPECT_FALSE(s.schema_loading);
        EXPECT_FALSE(s.schema_load_task.is_valid());
    });
}

// The preload's documents reach the forms the window holds: a loaded form takes the new texts
// but keeps its values, an empty one takes the document, one being left is not touched.
TEST_F(SettingsSearchWindowTest, PreloadedDocumentsReachTheWindowsForms) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
    auto loaded = make_form("clip");
    auto empty = make_form("");
    auto leaving = make_form("");
    leaving.update(*app_, [](SettingsForm& f, uikit::Context<SettingsForm>&) { f.locked = true; });
    std::string key;
    Json value;
    loaded.update(*app_, [&](SettingsForm& f, uikit::Context<SettingsForm>&) {
        ASSERT_FALSE(f.fields.empty());
        key = f.fields.front().at("key").get<std::string>();
        value = f.fields.front().value("value", Json());
        f.language = 1;
    });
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
        s.forms.emplace("clip", loaded);
        s.forms.emplace("global", empty);
        s.forms.emplace("homeGlobal", leaving);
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
    });
    const SettingsForm& clip = loaded.read(*app_);
    const Json* field = find_form_field(clip, key);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->at("label"), "Fresh label");
    EXPECT_EQ(field->value("value", Json()), value);
    EXPECT_EQ(clip.language, 2);
    EXPECT_TRUE(empty.read(*app_).loaded);
    EXPECT_EQ(empty.read(*app_).config_id, "global");
    EXPECT_FALSE(leaving.read(*app_).loaded);
    EXPECT_TRUE(leaving.read(*app_).fields.empty());
}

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
        ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
        auto form = make_form("clip");
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            s.leave = SettingsLeavePage{"clip"};
            s.forms.emplace("clip", form);
            s.query = c.query;
            if (c.loading)
                start_settings_schema_load(s, w, cx);
            s.schema_cache["clip"] = Json::object();
            s.schema_complete = true;
            const std::uint64_t before = s.load_generation;
            invalidate_settings_schemas(s, w, cx);
            EXPECT_TRUE(s.schema_cache.empty()) << c.name;
            EXPECT_FALSE(s.schema_complete) << c.name;
            EXPECT_EQ(s.load_generation, before + 1) << c.name;
            EXPECT_EQ(s.schema_loading, c.restarts) << c.name;
            EXPECT_EQ(s.schema_load_task.is_valid(), c.restarts) << c.name;
        });
        EXPECT_TRUE(form.read(*app_).refresh_all) << c.name;
        if (c.restarts) {
            ASSERT_NO_FATAL_FAILURE(settle_preload());
            EXPECT_TRUE(window().schema_cache.contains("clip")) << c.name;
        }
    }
}

TEST_F(SettingsSearchWindowTest, TypingWhileTheSearchBoxComposesWaits) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
    compose_in_search_input("zh");
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        s.query = "old";
        set_settings_search_query(s, "new", w, cx);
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
    EXPECT_EQ(search_input_text(), "zh");

    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        set_settings_search_query(s, "x", w, cx);
        EXPECT_EQ(s.message, "请先完成输入法组合，再切换搜索结果。");
    });
}

TEST_F(SettingsSearchWindowTest, NothingChangesWhileALeaveIsPendingOrTheWindowCloses) {
    for (const bool closing : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
        with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            if (closing)
                s.closing = true;
            else
                s.leave = SettingsLeaveClose{};
            s.query = "old";
            set_settings_search_query(s, "new", w, cx);
            clear_settings_search(s, w, cx);
            show_all_search_results(s, w, cx);
            refresh_search_matches(s, w, cx);
            s.search_refresh = DeferredSearchRefresh{SearchRefreshKind::Plain, {}};
            run_deferred_search_refresh(s, w, cx);
            EXPECT_EQ(s.query, "old");
            EXPECT_EQ(s.search_refresh.kind, SearchRefreshKind::Plain);
            EXPECT_FALSE(s.message.has_value());
            EXPECT_FALSE(s.schema_loading);
        });
    }
}

TEST_F(SettingsSearchWindowTest, AScopeIsSetOnlyWhileSearching) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
    with_window([&](SettingsWindow& s, uikit::Window&, uikit::Context<SettingsWindow>&) {
        set_settings_search_scope(s, "clip");
        EXPECT_EQ(s.scope, std::nullopt);
        s.query = " \t";
        set_settings_search_scope(s, "clip");
        EXPECT_EQ(s.scope, std::nullopt);
        s.query = " max ";
        EXPECT_TRUE(settings_searching(s));
        set_settings_search_scope(s, "clip");
        EXPECT_EQ(s.scope, "clip");
        set_settings_search_scope(s, "");
        EXPECT_EQ(s.scope, std::nullopt);
        set_settings_search_scope(s, "global");
        set_settings_search_scope(s, std::nullopt);
        EXPECT_EQ(s.scope, std::nullopt);
    });
}

TEST_F(SettingsSearchWindowTest, VisibleFormsFollowTheMatchesAndTheScope) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "global"));
    auto global = make_form("");
    auto system = make_form("");
    auto clip = make_form("");
    const auto ids = [&](const std::vector<uikit::Entity<SettingsForm>>& forms) {
        std::vector<std::string> names;
        for (const auto& form : forms) {
            names.push_back(form == global   ? "global"
                            : form == system ? "homeGlobal"
                            : form == clip   ? "clip"
                                             : "other");
        }
        return names;
    };
    with_window([&](SettingsWindow& s, uikit::Window&, uikit::Context<SettingsWindow>&) {
        s.current_form = global;
        s.forms = {{"global", global}, {"homeGlobal", system}, {"clip", clip}};

        // without a search: the page's form, and the System form on the global page
        EXPECT_EQ(ids(visible_settings_forms(s)),
                  (std::vector<std::string>{"global", "homeGlobal"}));
        s.active_category = "clip";
        s.current_form = clip;
        EXPECT_EQ(ids(visible_settings_forms(s)), (std::vector<std::string>{"clip"}));
        s.active_category = "dataLocation";
        EXPECT_TRUE(visible_settings_forms(s).empty());

        // searching: the matched forms in match order, within the scope; a match without a
        // form (the data page's) shows none
        s.query = "x";
        s.matches = {{"homeGlobal", "System", {"a"}},
                     {"clip", "Clipboard", {"b"}},
                     {"dataLocation", "Data", {"c"}},
                     {"global", "General", {"d"}}};
        EXPECT_EQ(ids(visible_settings_forms(s)),
                  (std::vector<std::string>{"homeGlobal", "clip", "global"}));
        for (const std::string scope : {"homeGlobal", "global", "system"}) {
            s.scope = scope;
            EXPECT_EQ(ids(visible_settings_forms(s)),
                      (std::vector<std::string>{"homeGlobal", "global"}))
                << scope;
        }
        s.scope = "clip";
        EXPECT_EQ(ids(visible_settings_forms(s)), (std::vector<std::string>{"clip"}));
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
    ADD_FAILURE() << config_id << " has no labelled field";
    return {};
}

// From the first typed text to the cleared box: the preload fills the index, the matched forms
// are made from its cache and show their matched fields only, clearing shows every field again.
TEST_F(SettingsSearchWindowTest, ASearchShowsTheMatchedFieldsOfTheMatchedForms) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "clip"));
    const auto [key, label] = first_labelled_search_field(host_.core, "clip");
    auto global = insert_loaded_form("global");
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        set_settings_search_query(s, "  " + label + " ", w, cx);
        EXPECT_TRUE(s.schema_loading);
        EXPECT_EQ(s.query, "  " + label + " ");
    });
    ASSERT_TRUE(wait_until([&] {
        const auto& matches = window().matches;
        return !window().schema_loading &&
               std::ranges::find(matches, "clip", &SearchMatch::config_id) != matches.end();
    })) << "no match for "
        << label;
    const SettingsWindow& s = window();
    const SearchMatch& match = *std::ranges::find(s.matches, "clip", &SearchMatch::config_id);
    EXPECT_TRUE(match.field_keys.contains(key));
    ASSERT_TRUE(s.forms.contains("clip"));
    const SettingsForm& clip = s.forms.at("clip").read(*app_);
    EXPECT_TRUE(clip.loaded);
    EXPECT_EQ(clip.visible_keys, match.field_keys);
    // every other form shows its own matched fields, none without a match
    const auto global_match = std::ranges::find(s.matches, "global", &SearchMatch::config_id);
    EXPECT_EQ(global.read(*app_).visible_keys,
              global_match != s.matches.end() ? global_match->field_keys : std::set<std::string>());

    with_window([&](SettingsWindow& sw, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        sw.scope = "clip";
        clear_settings_search(sw, w, cx);
        EXPECT_TRUE(w.contains_focus(sw.search_input.read(cx.app()).focus_handle));
    });
    EXPECT_EQ(window().query, "");
    EXPECT_EQ(window().scope, std::nullopt);
    EXPECT_TRUE(window().matches.empty());
    EXPECT_EQ(search_input_text(), "");
    for (const auto& [id, form] : window().forms)
        EXPECT_EQ(form.read(*app_).visible_keys, std::nullopt) << id;
}

TEST_F(SettingsSearchWindowTest, TypingWhileAFormComposesWaitsUntilTheCompositionEnds) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "clip"));
    auto clip = insert_loaded_form("clip");
    const auto [key, label] = first_labelled_search_field(host_.core, "clip");
    ASSERT_NO_FATAL_FAILURE(compose_in_form(clip, true));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        set_settings_search_query(s, label, w, cx);
        EXPECT_EQ(s.query, "");
        EXPECT_EQ(s.search_refresh, (DeferredSearchRefresh{SearchRefreshKind::Query, label}));
        EXPECT_EQ(s.message, "Finish composing text before changing search results.");
        // the deferred refresh waits as long as the form composes
        run_deferred_search_refresh(s, w, cx);
        EXPECT_EQ(s.query, "");
    });
    ASSERT_NO_FATAL_FAILURE(compose_in_form(clip, false));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        run_deferred_search_refresh(s, w, cx);
        EXPECT_EQ(s.query, label);
        EXPECT_EQ(s.search_refresh.kind, SearchRefreshKind::None);
        EXPECT_FALSE(s.message.has_value());
    });
}

TEST_F(SettingsSearchWindowTest, ClearingWhileAFormComposesEmptiesTheBoxAndClearsLater) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "clip"));
    auto clip = insert_loaded_form("clip");
    const auto [key, label] = first_labelled_search_field(host_.core, "clip");
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        s.search_input.update(
            cx.app(), [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                set_input_text(input, label, icx);
            });
        set_settings_search_query(s, label, w, cx);
    });
    ASSERT_TRUE(wait_until([&] { return !window().matches.empty(); }));
    const std::vector<SearchMatch> matches = window().matches;
    ASSERT_NO_FATAL_FAILURE(compose_in_form(clip, true));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        clear_settings_search(s, w, cx);
        EXPECT_EQ(s.query, label);
        EXPECT_EQ(s.matches, matches);
        EXPECT_EQ(s.search_refresh,
                  (DeferredSearchRefresh{SearchRefreshKind::Query, std::string()}));
        EXPECT_EQ(s.message, "Finish composing text before changing search results.");
    });
    EXPECT_EQ(search_input_text(), "");
    ASSERT_NO_FATAL_FAILURE(compose_in_form(clip, false));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        run_deferred_search_refresh(s, w, cx);
        EXPECT_EQ(s.query, "");
        EXPECT_TRUE(s.matches.empty());
        EXPECT_EQ(s.search_refresh.kind, SearchRefreshKind::None);
    });
    EXPECT_EQ(clip.read(*app_).visible_keys, std::nullopt);
}

TEST_F(SettingsSearchWindowTest, APageRowNarrowsTheResultsButTheDataPageRowLeavesTheSearch) {
    ASSERT_NO_FATAL_FAILURE(open(search_window_pages(), "clip"));
    with_window([&](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
        set_settings_search_query(s, "a", w, cx);
        narrow_search_to_page(s, "homeGlobal", w, cx);
        EXPECT_EQ(s.scope, "homeGlobal");
        EXPECT_EQ(s.query, "a");
        EXPECT_EQ(s.active_category, "clip");
        show_all_search_results(s, w, cx);
        EXPECT_EQ(s.scope, std::nullopt);
        narrow_search_to_page(s, "global", w, cx);
        EXPECT_EQ(s.scope, "global");
        narrow_search_to_page(s, "dataLocation", w, cx);
    });
    ASSERT_TRUE(wait_until([&] { return window().active_category == "dataLocation"; }))
        << "the data page's row never switched the page";
    EXPECT_EQ(window().query, "");
    EXPECT_EQ(window().scope, std::nullopt);
    EXPECT_EQ(search_input_text(), "");
}

}  // namespace
}  // namespace qm
