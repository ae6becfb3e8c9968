/*
 * Checks the logic behind the process filter editor without drawing it: preset labels, drafts,
 * renames and ids, then the catalogue of source processes. The catalogue is followed from the
 * host's JSON reply, through the reader that accepts or refuses it as a whole, to the step that
 * puts a result into the editor's state. Most cases are tables of input and expected result.
 * Labels depend on the language set for the whole process, so tests that switch it use a fixture
 * that puts English back.
 */
#include "ui/process_filters/process_preset_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/history/service/source_processes.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/store_connection.h"
#include "core/util/hash.h"
#include "tests/support/blank_host.h"
#include "tests/support/temp_folder.h"
#include "ui/app/window_hosts/core_process_filter_host.h"
#include "ui/lists/process_presets.h"

namespace qm {
namespace {

using process_filters::SourceProcess;

// Every test here reads labels in both languages and leaves English behind.
class PresetModelLanguage : public ::testing::Test {
protected:
    // Restoring in the destructor also works when an assertion ends the test early; otherwise
    // Chinese would leak into later tests of the same process.
    ~PresetModelLanguage() override { set_process_resolved_ui_language(UiLanguageCode::English); }
    static void use(UiLanguageCode code) { set_process_resolved_ui_language(code); }
};

struct PresetLabelCase {
    ProcessPreset preset;
    const char* english;
    const char* chinese;
};

// A name that is blank after trimming counts as no name. The label is then the ordinary members
// joined by ", ", with the foreground word in the current language after " · ": {"chrome", "code",
// " foreground "} gives "chrome, code" and then " · Foreground". If foreground is the only member,
// there is no separator.
TEST_F(PresetModelLanguage, LabelsFollowTheNameOrTheMembers) {
    const std::vector<PresetLabelCase> cases = {
        {{"a", "  ", {"Code.EXE", "foreground"}}, "Code · Foreground", "Code · 前台"},
        {{"b", "", {"FOREGROUND"}}, "Foreground", "前台"},
        {{"c", "", {}}, "Process filter", "进程筛选"},
        {{"d", "", {"chrome", "code", " foreground "}},
         "chrome, code · Foreground",
         "chrome, code · 前台"},
        // A named preset keeps its name, trimmed, in both languages.
        {{"e", "\u3000Work\t", {"code"}}, "Work", "Work"},
        // ".exe" is dropped once, in any case; a member that is only ".exe" shows empty but
        // still counts as a member.
        {{"f", "", {"notepad.exe.exe"}}, "notepad.exe", "notepad.exe"},
        {{"g", "", {".exe"}}, "", ""},
        {{"h", "", {".EXE", "foreground"}}, " · Foreground", " · 前台"},
        // "fore ground" is an ordinary member.
        {{"i", "", {"fore ground"}}, "fore ground", "fore ground"},
    };
    for (const PresetLabelCase& c : cases) {
        use(UiLanguageCode::English);
        EXPECT_EQ(process_preset_label(c.preset), c.english) << c.preset.id;
        use(UiLanguageCode::Chinese);
        EXPECT_EQ(process_preset_label(c.preset), c.chinese) << c.preset.id;
    }
}

// Trimming covers Unicode spaces such as U+3000 and U+00A0, but only at the ends. What is left
// must be the whole word, so "foregroundx" and "foreground.exe" are ordinary members.
TEST(PresetForegroundToken, IsTheWordTrimmedOfUnicodeSpaceInAnyAsciiCase) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"foreground", true},
        {"FOREGROUND", true},
        {" Foreground\t", true},
        {"\u3000foreground\u00A0", true},
        {"fore ground", false},
        {"foreground.exe", false},
        {"", false},
        {"foregroundx", false},
        // Non-ASCII letters are not folded.
        {"foregro\u00FCnd", false},
    };
    for (const auto& [member, expected] : cases)
        EXPECT_EQ(is_foreground_token(member), expected) << member;
}

// Names are compared exactly, so "code" and "Code" are two selections. Ticking appends, so
// "chrome", unticked and ticked again, moves from second place to the end.
TEST(PresetDraft, TickingKeepsTheOrderAndUntickingRemovesOnlyThatName) {
    ProcessPresetDraft draft;
    for (const char* name : {"code", "chrome", "Code", "vim"})
        toggle_source_process(draft, name);
    EXPECT_EQ(draft.selected_exe_names,
              (std::vector<std::string>{"code", "chrome", "Code", "vim"}));
    toggle_source_process(draft, "chrome");
    EXPECT_EQ(draft.selected_exe_names, (std::vector<std::string>{"code", "Code", "vim"}));
    toggle_source_process(draft, "chrome");
    EXPECT_EQ(draft.selected_exe_names,
              (std::vector<std::string>{"code", "Code", "vim", "chrome"}));
}

// The foreground flag becomes a last member, "foreground", and is enough on its own to make a
// preset. With no members at all, or with an empty id, there is no preset; the draft's name is
// trimmed on the way.
TEST(PresetDraft, BecomesAPresetOnlyWithMembersAndAnId) {
    struct Case {
        ProcessPresetDraft draft;
        const char* id;
        std::optional<ProcessPreset> expected;
    };
    const std::vector<Case> cases = {
        {{"  Work ", {"code", "vim"}, true},
         "pf_1",
         ProcessPreset{"pf_1", "Work", {"code", "vim", "foreground"}}},
        {{"", {}, true}, "pf_2", ProcessPreset{"pf_2", "", {"foreground"}}},
        {{"", {}, false}, "pf_3", std::nullopt},
        {{"x", {"code"}, false}, "", std::nullopt},
        {{"", {"code"}, false}, "pf_4", ProcessPreset{"pf_4", "", {"code"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preset_from_draft(c.draft, c.id), c.expected) << c.id;
}

// The typed text is trimmed and compared with the label built from the members in the current
// language. A match is stored as an empty name, so the label goes on following the language and
// the members. The result says whether the stored name changed: typing "code · Foreground" over
// "Work" gives true, but over an already empty name gives false.
TEST_F(PresetModelLanguage, RenamingToTheAutomaticLabelStoresAnEmptyName) {
    struct Case {
        UiLanguageCode language;
        const char* stored_name;
        const char* typed;
        bool changed;
        const char* expected_name;
    };
    const std::vector<Case> cases = {
        {UiLanguageCode::English, "", " Work ", true, "Work"},
        {UiLanguageCode::English, "Work", "Work", false, "Work"},
        {UiLanguageCode::English, "Work", " Work\u3000", false, "Work"},
        {UiLanguageCode::English, "Work", "code · Foreground", true, ""},
        {UiLanguageCode::English, "", "  code · Foreground ", false, ""},
        // The automatic label of the other language is an ordinary name.
        {UiLanguageCode::English, "", "code · 前台", true, "code · 前台"},
        {UiLanguageCode::Chinese, "Work", "code · 前台", true, ""},
        {UiLanguageCode::English, "Work", "   ", true, ""},
    };
    for (const Case& c : cases) {
        use(c.language);
        // The list is built anew for each case because the rename edits it in place. Two entries
        // share the id "p" to show that only the first match is renamed.
        std::vector<ProcessPreset> presets = {{"other", "Other", {"vim"}},
                                              {"p", c.stored_name, {"code.exe", "foreground"}},
                                              {"p", "second with the same id", {"x"}}};
        EXPECT_EQ(rename_preset_in_list(presets, "p", c.typed), c.changed) << c.typed;
        EXPECT_EQ(presets[1].display_name, c.expected_name) << c.typed;
        EXPECT_EQ(presets[0].display_name, "Other");
        EXPECT_EQ(presets[2].display_name, "second with the same id");
    }
    std::vector<ProcessPreset> presets = {{"p", "Work", {"code"}}};
    // An unknown id is reported as no change, not as an error.
    EXPECT_FALSE(rename_preset_in_list(presets, "missing", "Anything"));
}

TEST(PresetIds, AreTheDigestOfTheSeedWithXAppendedWhileTaken) {
    const std::string seed = "1700000000000000000:4242:2";
    const std::string plain = "pf_" + blake3_hex(seed);
    EXPECT_EQ(new_process_preset_id(seed), plain);
    // Three characters for "pf_" and 64 hex digits for the 32 byte digest.
    EXPECT_EQ(plain.size(), 3u + 64u);
    EXPECT_EQ(unique_process_preset_id({{"p1", "", {"a"}}}, seed), plain);
    // Both the plain id and the one with a single "x" are taken, so the search goes on to "xx".
    // The seed is not hashed again.
    EXPECT_EQ(unique_process_preset_id({{plain, "", {"a"}}, {plain + "x", "", {"b"}}}, seed),
              plain + "xx");

    // The seed is "<nanoseconds>:<process id>:<count>".
    const std::string made = process_preset_id_seed(7);
    const auto first = made.find(':');
    // If there were no colon at all, first + 1 would wrap to 0 and this search would fail too, so
    // the assertion below covers both separators.
    const auto second = made.find(':', first + 1);
    ASSERT_NE(second, std::string::npos) << made;
    // The bound is a moment in 2020 counted in nanoseconds; a clock value in microseconds or
    // milliseconds would be far below it.
    EXPECT_GT(std::stoll(made.substr(0, first)), 1'600'000'000'000'000'000LL) << made;
    EXPECT_EQ(made.substr(first + 1, second - first - 1), std::to_string(::getpid()));
    EXPECT_EQ(made.substr(second + 1), "7");
}

struct CatalogueCase {
    const char* reply;
    std::optional<std::vector<SourceProcess>> expected;  // none: the load fails
};

// Only exeName is required in an object: a missing lastSeen reads as empty, a missing itemCount as
// 0, and unknown keys are ignored. A null or a value of the wrong type is refused, not treated as
// missing. An array must have exactly three elements. The count must fit 32 bits without a sign,
// so 4294967295 passes and 4294967296 fails instead of wrapping to 0.
TEST(SourceProcessCatalogue, ReadsObjectsOrTriplesAndFailsWhollyOnABadEntry) {
    const std::vector<CatalogueCase> cases = {
        {R"([])", std::vector<SourceProcess>{}},
        {R"([{"exeName":"code","lastSeen":"2026-12-30T10:00:00Z","itemCount":3}])",
         std::vector<SourceProcess>{{"code", "2026-12-30T10:00:00Z", 3}}},
        {R"([["vim","2026-01-01",4294967295],{"exeName":"x"}])",
         std::vector<SourceProcess>{{"vim", "2026-01-01", 4294967295u}, {"x", "", 0}}},
        {R"([{"exeName":"code","extra":true}])", std::vector<SourceProcess>{{"code", "", 0}}},
        // Failures: the whole catalogue, not the one entry.
        {R"([{"exeName":"ok"},{"lastSeen":"x"}])", std::nullopt},
        {R"([{"exeName":7}])", std::nullopt},
        {R"([{"exeName":"code","itemCount":-1}])", std::nullopt},
        {R"([{"exeName":"code","itemCount":4294967296}])", std::nullopt},
        {R"([{"exeName":"code","itemCount":1.5}])", std::nullopt},
        {R"([{"exeName":"code","lastSeen":null}])", std::nullopt},
        {R"([["code","x"]])", std::nullopt},
        {R"([["code","x",1,2]])", std::nullopt},
        {R"(["code"])", std::nullopt},
        {R"({"exeName":"code"})", std::nullopt},
    };
    for (const CatalogueCase& c : cases) {
        auto read = read_source_processes(Json::parse(c.reply));
        if (c.expected) {
            // This has to stop the test, since the next line dereferences the result.
            ASSERT_TRUE(read.has_value()) << c.reply << ": " << read.error();
            EXPECT_EQ(*read, *c.expected) << c.reply;
        } else {
            EXPECT_FALSE(read.has_value()) << c.reply;
            // The expectation above does not stop the test, and error() may only be called when
            // there is no value.
            if (!read) {
                EXPECT_FALSE(read.error().empty()) << c.reply;
            }
        }
    }
}

TEST(SourceProcessCatalogue, LoadsTheHostsStatisticsInItsOrder) {
    test::TempFolder folder;
    auto opened = open_store_connection(folder.path() / "userdata.db");
    ASSERT_TRUE(opened.has_value());
    HostCore host = test::blank_host_core(0);
    host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    // "Code" and "code" differ only in case, so that the count at the end can show whether they
    // are taken as one process.
    const std::vector<ClipRecord> clips = {new_text_clip(std::string("a"), std::string("Code")),
                                           new_text_clip(std::string("b"), std::string("vim")),
                                           new_text_clip(std::string("c"), std::string("code"))};
    // The result of lock() is a temporary that ends with this statement, so it is not held while
    // the statistics are read below.
    ASSERT_TRUE(insert_clip_item_rows(*host.store->lock(), clips).has_value());

    auto loaded = load_source_processes(*core_process_filter_host(host));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // The service is asked directly and its reply is the reference. Comparing index by index
    // checks that loading keeps the order without fixing here what that order is.
    const Json reply = list_clip_source_processes(host, Json()).value();
    // The loop below uses one index for both lists, so unequal sizes must stop the test first.
    ASSERT_EQ(loaded->size(), reply.size());
    for (std::size_t i = 0; i < reply.size(); ++i) {
        EXPECT_EQ(loaded->at(i).exe_name, reply[i].at("exeName").get<std::string>());
        EXPECT_EQ(loaded->at(i).last_seen, reply[i].at("lastSeen").get<std::string>());
        EXPECT_EQ(loaded->at(i).item_count, reply[i].at("itemCount").get<std::uint32_t>());
    }
    // Starting from 0 makes a missing "code" entry fail as well. The two clips recorded as "Code"
    // and "code" must be counted together, giving 2.
    std::uint32_t code_items = 0;
    for (const SourceProcess& process : *loaded) {
        if (process.exe_name == "code")
            code_items = process.item_count;
    }
    EXPECT_EQ(code_items, 2u);
}

// An editor's host that answers the catalogue with the reply it was made with.
class ReplyingProcessFilterHost final : public ProcessFilterHost {
public:
    // Takes either a JSON reply or an error text, so one class serves the successful and the
    // failing host.
    explicit ReplyingProcessFilterHost(Expected<Json, std::string> reply)
        : reply_(std::move(reply)) {}
    Expected<Json, std::string> source_processes() const override {
        ++calls;
        return reply_;
    }
    // Mutable because source_processes() is const and still has to count its calls.
    mutable int calls = 0;

private:
    Expected<Json, std::string> reply_;
};

TEST(SourceProcessCatalogue, IsReadFromTheHostsReplyAndKeepsItsFailureText) {
    // One reply mixes both accepted forms, an object and a triple, and the order of the entries
    // must survive.
    const ReplyingProcessFilterHost listing(Json::parse(
        R"([{"exeName":"code","lastSeen":"2026-12-30","itemCount":2},["vim","2026-12-29",1]])"));
    auto loaded = load_source_processes(listing);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(*loaded,
              (std::vector<SourceProcess>{{"code", "2026-12-30", 2}, {"vim", "2026-12-29", 1}}));
    // One load asks the host exactly once.
    EXPECT_EQ(listing.calls, 1);

    // The host's text is what the editor shows, word for word.
    const ReplyingProcessFilterHost failing(
        std::unexpected(std::string("the history cannot be read")));
    auto failed = load_source_processes(failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "the history cannot be read");

    // A reply the reader refuses fails the whole catalogue.
    const ReplyingProcessFilterHost odd(Json::parse(R"([{"exeName":7}])"));
    EXPECT_FALSE(load_source_processes(odd).has_value());
}

// The editor's generation decides whether a result still belongs to it. A success writes the list,
// a failure writes the error text, and neither clears what the other wrote.
TEST(SourceProcessCatalogue, AResultReplacesOnlyItsOwnPartAndAStaleOneIsDropped) {
    ProcessFilterEditor editor;
    editor.loading = true;
    editor.generation = 4;
    const std::vector<SourceProcess> first = {{"code", "2026-12-30", 2}};

    // A result of an earlier generation (the editor was reset since) changes nothing.
    apply_source_process_load(editor, 3, first);
    // Still loading, because the result of generation 3 says nothing about the load that
    // generation 4 is waiting for.
    EXPECT_TRUE(editor.loading);
    EXPECT_TRUE(editor.catalogue.empty());

    apply_source_process_load(editor, 4, first);
    EXPECT_FALSE(editor.loading);
    EXPECT_EQ(editor.catalogue, first);

    // A failure keeps the list it has; a later success keeps the error it has.
    apply_source_process_load(editor, 4, std::unexpected(std::string("store is gone")));
    EXPECT_EQ(editor.catalogue, first);
    EXPECT_EQ(editor.catalogue_error, "store is gone");
    // An empty list is a real result and replaces the entries; it is not taken as "nothing
    // loaded".
    apply_source_process_load(editor, 4, std::vector<SourceProcess>{});
    EXPECT_TRUE(editor.catalogue.empty());
    EXPECT_EQ(editor.catalogue_error, "store is gone");

    // A closed editor takes nothing.
    editor.closed = true;
    // Loading is switched on again so the check can tell that the result was ignored altogether:
    // the generation matches, and only the closed flag stops it.
    editor.loading = true;
    apply_source_process_load(editor, 4, first);
    EXPECT_TRUE(editor.loading);
    EXPECT_TRUE(editor.catalogue.empty());
}

}  // namespace
}  // namespace qm
