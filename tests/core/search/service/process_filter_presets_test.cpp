/*
 * Drives the get, save and legacy-import calls against a host whose store is the fixture's own,
 * and checks the reply, the stored row and the queued events against each other. A write that
 * succeeds returns a fresh revision, and the next call has to present it, so the tests thread the
 * revision from reply to reply. Calls expected to succeed often go through save_ok, and most
 * refusals go through failure_of, which also proves that nothing was written or queued. Some tests
 * plant a damaged row or a trigger in the store to reach failures that no request could cause.
 */
#include "core/search/service/process_filter_presets.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/search/presets/process_filter_document.h"
#include "core/util/text.h"
#include "tests/core/search/presets/presets_test_support.h"

namespace qm {
namespace {

using test::document_text;
using test::is_v4_revision;
using test::kBadId;
using test::kBadMembers;
using test::kDamagedStore;

// These texts are compared in full, so a change of wording in the handlers has to be repeated
// here. The last one is a prefix: the parser's own message follows it.
constexpr std::string_view kConflict = "进程筛选预设已在另一窗口更新，请重新加载后再保存。";
constexpr std::string_view kUnconfirmedOrigin = "未确认旧 WebView 来源，未迁移进程筛选预设。";
constexpr std::string_view kLegacyDamaged = "旧进程筛选预设损坏，未迁移或覆盖：";

// The display name is written even when empty, because that is the form the replies carry. A
// preset built here can therefore be compared directly with one from a reply.
Json preset_json(std::string_view id, std::vector<std::string> names,
                 std::string_view display_name = "") {
    return Json{{"id", id}, {"displayName", display_name}, {"includeExeNames", std::move(names)}};
}

// The presets are taken as any JSON value, not just a list, so that a test can also send the wrong
// shape.
Json save_params(std::string_view revision, Json presets) {
    return Json{{"expectedRevision", revision}, {"presets", std::move(presets)}};
}

// The source is passed on as text and not as parsed JSON: the import parses it itself, and the
// tests depend on its exact characters being stored.
Json import_params(std::string_view revision, std::string_view origin,
                   std::string_view source_json) {
    return Json{{"expectedRevision", revision}, {"origin", origin}, {"sourceJson", source_json}};
}

// Keeps the order of the reply, so a comparison with the result checks the position of the presets
// as well as which ones are there.
std::vector<std::string> ids_in(const Json& state) {
    std::vector<std::string> ids;
    for (const Json& preset : state.at("presets")) {
        ids.push_back(preset.at("id").get<std::string>());
    }
    return ids;
}

// The test framework builds a new fixture object for each test, so a test may change the host,
// even remove its store, without affecting the next one.
class ProcessFilterPresets : public test::PresetStoreTest {
protected:
    // The base class is constructed first, so store_ is ready here. Sharing it with the host lets
    // the tests inspect and damage the same row that the calls read and write.
    ProcessFilterPresets() {
        host_ = assemble_host_core(HostState{}, 0);
        host_.store = store_;
    }

    // Draining empties the queue. Tests call this once before the step they examine, to drop the
    // events of their setup, and again after it to see what that step queued.
    std::vector<HostEvent> take_events() {
        auto state = host_.state->lock();
        return drain_host_events(*state);
    }

    // Saves and expects success; the reply.
    Json save_ok(std::string_view revision, Json presets) {
        // The text after the expectation is evaluated only when it fails, so error() is not called
        // on a successful reply. A failed call is recorded without stopping the test, and a null
        // value is returned.
        auto reply = save_process_filter_presets(host_, save_params(revision, std::move(presets)));
        EXPECT_TRUE(reply.has_value()) << reply.error().message;
        return reply.value_or(Json());
    }

    // The failure text of a call that must fail, after checking that it left the row as it was,
    // queued nothing and failed with the kind: a refusal of the request, or a plain failure (a
    // stale revision, the store).
    template <typename Call>
    std::string failure_of(Call call, OperationErrorKind kind = OperationErrorKind::Failed) {
        // The row and the queue are both settled before the call runs. Without the drain, an event
        // left over from an earlier save would be blamed on the failing call.
        const std::optional<std::string> before = stored_row();
        take_events();
        OperationResult<Json> reply = call();
        EXPECT_FALSE(reply.has_value()) << reply->dump();
        EXPECT_EQ(stored_row(), before) << "a failure writes nothing";
        EXPECT_TRUE(take_events().empty()) << "a failure queues no event";
        // The expectation above does not end the function, so an unexpected success has to leave
        // here, before error() is asked of a reply that holds a value.
        if (reply.has_value()) {
            return std::string();
        }
        EXPECT_EQ(reply.error().kind, kind) << reply.error().message;
        return reply.error().message;
    }

    HostCore host_;
};

TEST_F(ProcessFilterPresets, GetAnswersTheStateAndNeitherWritesNorAnnounces) {
    // Null parameters are accepted here and an empty object further down, so a caller may send
    // either for a call that takes no arguments.
    auto empty = get_process_filter_presets(host_, Json());
    ASSERT_TRUE(empty.has_value()) << empty.error().message;
    // Comparing the dumped text fixes the order of the keys too. Revision "0" stands for a store
    // with no row yet, and it is the revision the first save has to present.
    EXPECT_EQ(empty->dump(),
              R"({"revision":"0","initialized":false,"presets":[],"importedOrigins":[]})");
    EXPECT_EQ(stored_row(), std::nullopt);

    const Json saved = save_ok("0", Json::array({preset_json("a", {"x"})}));
    take_events();
    auto state = get_process_filter_presets(host_, Json::object());
    ASSERT_TRUE(state.has_value()) << state.error().message;
    EXPECT_EQ(*state, saved);
    EXPECT_TRUE(take_events().empty());

    // A lone brace is not complete JSON. Only the start of the message is compared, which leaves
    // the parser's detail after it free to change.
    put_row("{");
    auto damaged = get_process_filter_presets(host_, Json());
    ASSERT_FALSE(damaged.has_value());
    EXPECT_TRUE(damaged.error().message.starts_with(kDamagedStore)) << damaged.error().message;
}

TEST_F(ProcessFilterPresets, FirstSaveOfAnEmptyListInitializesIt) {
    // The list is empty before and after, yet this save must not count as unchanged: it turns
    // initialized from false to true and replaces revision "0" with a generated one.
    auto reply = save_process_filter_presets(host_, save_params("0", Json::array()));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const std::string revision = reply->at("revision").get<std::string>();
    EXPECT_TRUE(is_v4_revision(revision)) << revision;
    // The revision cannot be predicted, so it is taken from the reply and checked for its form
    // alone; everything else is compared exactly.
    EXPECT_EQ(*reply, (Json{{"revision", revision},
                            {"initialized", true},
                            {"presets", Json::array()},
                            {"importedOrigins", Json::array()}}));
    EXPECT_EQ(stored_row(), document_text(revision));

    const std::vector<HostEvent> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "processFilterPresetsChanged");
    // The event carries the whole new state, equal to the reply, so a window that receives it has
    // no need to ask again.
    EXPECT_EQ(events[0].payload, *reply);
}

TEST_F(ProcessFilterPresets, SavingTheSameListWritesNothingButStillAnnounces) {
    // The first preset repeats an executable name and the second has no display name. The repeat
    // has to survive, and the missing name has to count as equal to an empty one in the later
    // save.
    const Json list = Json::array({preset_json("a", {"x.exe", "x.exe"}, "名"),
                                   Json{{"id", "b"}, {"includeExeNames", {"y"}}}});
    const Json first = save_ok("0", list);
    const std::string revision = first.at("revision").get<std::string>();
    // The row is valid JSON ending in a brace. That brace is cut off below and added back after
    // the extra member, so the changed text still loads.
    const std::optional<std::string> row = stored_row();
    // Make any rewrite visible: the stored text gets an unknown member that a write would drop.
    put_row(row->substr(0, row->size() - 1) + R"(,"marker":1})");
    const std::optional<std::string> marked = stored_row();
    take_events();

    // The same list, with the missing display name now spelled out as empty.
    const Json again =
        save_ok(revision,
                Json::array({preset_json("a", {"x.exe", "x.exe"}, "名"), preset_json("b", {"y"})}));
    // Equality covers the revision as well: an unchanged save keeps the old one, so other windows
    // holding it can still save.
    EXPECT_EQ(again, first);
    EXPECT_EQ(stored_row(), marked) << "an unchanged list is not rewritten";
    const std::vector<HostEvent> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, again);
}

TEST_F(ProcessFilterPresets, AnyDifferenceInTheListIsWritten) {
    const Json base =
        save_ok("0", Json::array({preset_json("a", {"x"}, "A"), preset_json("b", {"y", "z"})}));
    // Each entry departs from the base list in one respect. The fourth repeats an executable name,
    // so y, z becomes y, z, z, and the fifth leaves out preset b.
    const std::vector<Json> changed = {
        Json::array({preset_json("b", {"y", "z"}), preset_json("a", {"x"}, "A")}),  // order
        Json::array({preset_json("a", {"x"}, "a"), preset_json("b", {"y", "z"})}),  // name case
        Json::array({preset_json("a", {"x"}, "A"), preset_json("b", {"z", "y"})}),  // exe order
        Json::array({preset_json("a", {"x"}, "A"), preset_json("b", {"y", "z", "z"})}),
        Json::array({preset_json("a", {"x"}, "A")}),
    };
    // Carried from round to round, since each save needs the latest value. In the first round the
    // reset matches what is stored and keeps the revision; in later rounds the reset is itself a
    // write.
    std::string revision = base.at("revision").get<std::string>();
    for (const Json& list : changed) {
        SCOPED_TRACE(list.dump());
        // Go back to the base list first, so that each change is measured against it.
        const Json reset = save_ok(revision, base.at("presets"));
        const Json reply = save_ok(reset.at("revision").get<std::string>(), list);
        // Only a write produces a new revision, so the inequality shows that the change was
        // noticed and stored.
        EXPECT_NE(reply.at("revision"), reset.at("revision"));
        EXPECT_EQ(reply.at("presets"), list);
        revision = reply.at("revision").get<std::string>();
    }
}

TEST_F(ProcessFilterPresets, RemovedPresetsAreTombstonedUntilSavedAgain) {
    Json state = save_ok("0", Json::array({preset_json("a", {"x"}), preset_json("b", {"y"}),
                                           preset_json("c", {"z"})}));
    state =
        save_ok(state.at("revision").get<std::string>(), Json::array({preset_json("b", {"y"})}));
    // The stored list was a, b, c and the new one is b alone, so a and c are what the save has to
    // remember as deleted. The reply does not show them, hence the look at the row itself.
    EXPECT_EQ(
        stored_row(),
        document_text(state.at("revision").get<std::string>(),
                      R"([{"id":"b","displayName":"","includeExeNames":["y"]}])", R"(["a","c"])"));

    // "a" is tombstoned: an import cannot bring it back, but adds what is new.
    state = import_legacy_process_filter_presets(
                host_, import_params(state.at("revision").get<std::string>(), "app://old",
                                     R"([{"id":"a","includeExeNames":["old"]},)"
                                     R"({"id":"d","includeExeNames":["w"]}])"))
                .value();
    // The source offered a and d. The tombstone blocks a, while d is unknown and goes to the end,
    // after the stored b.
    EXPECT_EQ(ids_in(state), (std::vector<std::string>{"b", "d"}));

    // Saving "a" again takes it out of the tombstones and keeps the others in order.
    state = save_ok(state.at("revision").get<std::string>(),
                    Json::array({preset_json("a", {"x"}), preset_json("b", {"y"})}));
    // Before this save the list was b, d and the tombstones a, c. The new list a, b brings a back
    // and drops d, so the tombstones become c, d. The import record stays through the save, with
    // its source kept as an escaped string.
    const std::string revision = state.at("revision").get<std::string>();
    EXPECT_EQ(stored_row(), document_text(revision,
                                          R"([{"id":"a","displayName":"","includeExeNames":["x"]},)"
                                          R"({"id":"b","displayName":"","includeExeNames":["y"]}])",
                                          R"(["c","d"])",
                                          R"([{"origin":"app://old","sourceJson":"[{\"id\":\"a\",)"
                                          R"(\"includeExeNames\":[\"old\"]},{\"id\":\"d\",)"
                                          R"(\"includeExeNames\":[\"w\"]}]"}])"));
}

TEST_F(ProcessFilterPresets, AStaleRevisionIsAConflictAndChangesNothing) {
    // The second save replaces the revision the first one returned, which makes that earlier value
    // a real stale one and not merely an invented string.
    const Json first = save_ok("0", Json::array({preset_json("a", {"x"})}));
    const Json second = save_ok(first.at("revision").get<std::string>(), Json::array());
    const std::string old = first.at("revision").get<std::string>();
    // Besides the superseded value, this tries the revision of a missing row, an empty string, and
    // the current revision in upper case. The last shows that revisions are compared exactly,
    // letter case included.
    const std::array<std::string, 4> stale = {
        old, "0", "", ascii_upper(second.at("revision").get<std::string>())};
    for (const std::string& revision : stale) {
        SCOPED_TRACE(revision);
        EXPECT_EQ(failure_of([&] {
                      return save_process_filter_presets(host_,
                                                         save_params(revision, Json::array()));
                  }, OperationErrorKind::WriteConflict),
                  kConflict);
        // The origin is new and its source is a valid empty list, so the revision is the only
        // thing that can cause the refusal.
        EXPECT_EQ(failure_of([&] {
                      return import_legacy_process_filter_presets(
                          host_, import_params(revision, "app://x", "[]"));
                  }, OperationErrorKind::WriteConflict),
                  kConflict);
    }
}

TEST_F(ProcessFilterPresets, MalformedSaveRequestsAreRefusedByTheReader) {
    // A list that would be accepted by itself, so that a case using it fails for its other fault.
    const Json good = Json::array({preset_json("a", {"x"})});
    struct Case {
        const char* name;
        Json params;
        std::string expected;
    };
    // The case with a blank id has two faults. The unknown key is the one reported, which shows
    // that the shape of the request is checked before the content of the presets.
    const std::vector<Case> cases = {
        {"extra key", Json{{"expectedRevision", "0"}, {"presets", good}, {"force", true}},
         "unknown field `force`, expected `expectedRevision` or `presets`"},
        {"missing presets", Json{{"expectedRevision", "0"}}, "missing field `presets`"},
        {"missing revision", Json{{"presets", good}}, "missing field `expectedRevision`"},
        {"revision not a string", Json{{"expectedRevision", 0}, {"presets", good}},
         "invalid type: an integer, expected a string at `expectedRevision`"},
        {"presets not a list", save_params("0", Json{{"id", "a"}}),
         "invalid type: an object, expected a sequence at `presets`"},
        {"preset without names", save_params("0", Json::array({Json{{"id", "a"}}})),
         "missing field `includeExeNames` at `presets[0]`"},
        {"extra key beside a blank id",
         Json{{"expectedRevision", "0"},
              {"presets", Json::array({preset_json(" ", {})})},
              {"force", true}},
         "unknown field `force`, expected `expectedRevision` or `presets`"},
        {"no params", Json(), "invalid type: null, expected struct SaveRequest"},
        {"params a list", Json::array(), "invalid type: an array, expected struct SaveRequest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of([&] { return save_process_filter_presets(host_, c.params); },
                             OperationErrorKind::InvalidParams),
                  c.expected);
    }
    // failure_of only compares the row before and after each call. This adds that no row was there
    // to begin with, so no refused request created one.
    EXPECT_EQ(stored_row(), std::nullopt);
}

TEST_F(ProcessFilterPresets, UnknownKeysInsideAPresetAreIgnored) {
    // An unknown key is dropped inside a preset, whereas beside the list it is refused. The
    // missing display name is filled in as empty in both the reply and the row.
    const Json reply =
        save_ok("0", Json::array({Json{{"id", "a"}, {"includeExeNames", {"x"}}, {"pinned", 1}}}));
    EXPECT_EQ(reply.at("presets"), Json::array({preset_json("a", {"x"})}));
    EXPECT_EQ(stored_row(),
              document_text(reply.at("revision").get<std::string>(),
                            R"([{"id":"a","displayName":"","includeExeNames":["x"]}])"));
}

TEST_F(ProcessFilterPresets, BadPresetsAreRefusedBeforeTheStoredDocumentIsRead) {
    // The stored document is damaged, so a save that got as far as loading would say so.
    put_row(R"({"version":1})");
    struct Case {
        const char* name;
        Json presets;
        std::string_view expected;
    };
    // The first id is an ideographic space, so blank means more than the ASCII space. In the last
    // case one blank name refuses the preset although the name beside it is good.
    const std::vector<Case> cases = {
        {"blank id", Json::array({preset_json("\u3000", {"x"})}), kBadId},
        {"repeated id", Json::array({preset_json("a", {"x"}), preset_json("a", {"y"})}), kBadId},
        {"no names", Json::array({preset_json("a", {})}), kBadMembers},
        {"blank name", Json::array({preset_json("a", {"x", " "})}), kBadMembers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            failure_of(
                [&] { return save_process_filter_presets(host_, save_params("0", c.presets)); },
                OperationErrorKind::InvalidParams),
            c.expected);
    }
    // An empty list has nothing to refuse, so this save gets as far as loading and meets the
    // damage. That confirms the cases above stopped earlier. The kind is a plain failure, since
    // the request itself was in order.
    const std::string damaged = failure_of(
        [&] { return save_process_filter_presets(host_, save_params("0", Json::array())); });
    EXPECT_EQ(damaged, std::string(kDamagedStore) + "missing field `revision`");
}

TEST_F(ProcessFilterPresets, ImportAppendsNewLegacyPresetsAndRecordsTheOrigin) {
    const Json saved = save_ok("0", Json::array({preset_json("a", {"x"}, "mine")}));
    take_events();
    // The leading space, the trailing newline and the unknown color key would all be lost if the
    // source were parsed and written out again, so they reveal whether the text is kept verbatim.
    const std::string source =
        " [{\"id\":\"a\",\"displayName\":\"theirs\",\"includeExeNames\":[\"other\"]},"
        "{\"id\":\"n\",\"displayName\":\"新\",\"includeExeNames\":[\"N.EXE\",\"N.EXE\"],"
        "\"color\":1}]\n";
    auto reply = import_legacy_process_filter_presets(
        host_, import_params(saved.at("revision").get<std::string>(), " app://old", source));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    // Preset a exists on both sides and the stored one wins, name and executables alike. Only n is
    // appended, with its letter case and its repeated name intact.
    EXPECT_NE(reply->at("revision"), saved.at("revision"));
    EXPECT_EQ(reply->at("presets"), Json::array({preset_json("a", {"x"}, "mine"),
                                                 preset_json("n", {"N.EXE", "N.EXE"}, "新")}))
        << "stored presets keep their content and place";
    EXPECT_EQ(reply->at("importedOrigins"), Json::array({" app://old"}));

    // The connection is held until the test ends. The calls under test need the store as well, so
    // none of them is made after this point.
    auto connection = store_->lock();
    // The reply lists only the imported origins, so the stored source text has to be read from the
    // document itself.
    auto document = load_process_filter_document(*connection);
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ(document->imports, (std::vector<LegacyImport>{{" app://old", source}}))
        << "origin and source are kept exactly as received";
    EXPECT_TRUE(document->deleted_ids.empty());

    const std::vector<HostEvent> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "processFilterPresetsChanged");
    EXPECT_EQ(events[0].payload, *reply);
}

TEST_F(ProcessFilterPresets, AnOriginIsImportedOnce) {
    // Starts from a store without a row, which shows that an import can create the document and
    // need not follow a save.
    const Json first =
        import_legacy_process_filter_presets(
            host_, import_params("0", "x", R"([{"id":"a","includeExeNames":["y"]}])"))
            .value();
    const std::string revision = first.at("revision").get<std::string>();
    const std::optional<std::string> row = stored_row();
    take_events();

    // The same origin again: nothing is read or written, even a source that would not parse.
    auto again =
        import_legacy_process_filter_presets(host_, import_params(revision, "x", "not json"));
    ASSERT_TRUE(again.has_value()) << again.error().message;
    // The repeat succeeds with the state as it stands, revision included. It still queues an
    // event, just as an unchanged save does.
    EXPECT_EQ(*again, first);
    EXPECT_EQ(stored_row(), row);
    const std::vector<HostEvent> events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, first);

    // " x" is another source.
    auto other = import_legacy_process_filter_presets(
        host_, import_params(revision, " x", R"([{"id":"b","includeExeNames":["z"]}])"));
    ASSERT_TRUE(other.has_value()) << other.error().message;
    // Origins are compared character for character, so one leading space makes a second origin.
    // Spaces matter in another way only when nothing else is there: such an origin is refused.
    EXPECT_EQ(other->at("importedOrigins"), Json::array({"x", " x"}));
    EXPECT_EQ(ids_in(*other), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ProcessFilterPresets, AnImportThatAddsNothingStillRecordsItsOrigin) {
    // The two saves leave a stored and b tombstoned, so the import below finds each of its presets
    // blocked for a different reason.
    Json state = save_ok("0", Json::array({preset_json("a", {"x"}), preset_json("b", {"y"})}));
    state =
        save_ok(state.at("revision").get<std::string>(), Json::array({preset_json("a", {"x"})}));
    const std::string before = state.at("revision").get<std::string>();
    auto reply = import_legacy_process_filter_presets(
        host_, import_params(
                   before, "app://old",
                   R"([{"id":"a","includeExeNames":["p"]},{"id":"b","includeExeNames":["q"]}])"));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    // Recording the origin is a write of its own, so the revision changes although the list does
    // not, and a window holding the earlier one has to reload.
    EXPECT_NE(reply->at("revision").get<std::string>(), before);
    EXPECT_EQ(reply->at("presets"), Json::array({preset_json("a", {"x"})}));
    EXPECT_EQ(reply->at("importedOrigins"), Json::array({"app://old"}));
}

TEST_F(ProcessFilterPresets, RefusedImportsStoreNothing) {
    const Json saved = save_ok("0", Json::array({preset_json("a", {"x"})}));
    const std::string revision = saved.at("revision").get<std::string>();
    struct Case {
        const char* name;
        Json params;
        std::string expected;
    };
    // A source that cannot be read gets the damaged-source prefix, while one that reads well but
    // holds bad presets gets the same texts as a save. Where one good preset stands beside a bad
    // one, the good one is not imported either. The error path names presets even though the
    // source is a bare list.
    const std::vector<Case> cases = {
        {"origin of spaces", import_params(revision, " \u3000 ", "[]"),
         std::string(kUnconfirmedOrigin)},
        {"empty origin", import_params(revision, "", "[]"), std::string(kUnconfirmedOrigin)},
        {"source an object", import_params(revision, "o", "{}"),
         std::string(kLegacyDamaged) + "invalid type: an object, expected a sequence at `presets`"},
        {"source not JSON", import_params(revision, "o", "presets"),
         std::string(kLegacyDamaged) + "expected a JSON value, found `p` at line 1, column 1"},
        {"source with a PascalCase key",
         import_params(revision, "o", R"([{"Id":"b","includeExeNames":["y"]}])"),
         std::string(kLegacyDamaged) + "missing field `id` at `presets[0]`"},
        {"legacy preset without names",
         import_params(revision, "o",
                       R"([{"id":"b","includeExeNames":["y"]},{"id":"c","includeExeNames":[]}])"),
         std::string(kBadMembers)},
        {"legacy ids repeated",
         import_params(
             revision, "o",
             R"([{"id":"b","includeExeNames":["y"]},{"id":"b","includeExeNames":["z"]}])"),
         std::string(kBadId)},
        {"extra key",
         Json{{"expectedRevision", revision}, {"origin", "o"}, {"sourceJson", "[]"}, {"x", 1}},
         "unknown field `x`, expected one of `expectedRevision`, `origin`, `sourceJson`"},
        {"missing source", Json{{"expectedRevision", revision}, {"origin", "o"}},
         "missing field `sourceJson`"},
        {"source already parsed",
         Json{{"expectedRevision", revision}, {"origin", "o"}, {"sourceJson", Json::array()}},
         "invalid type: an array, expected a string at `sourceJson`"},
    };
    // The cases share the current revision, which stays valid because no refused import writes
    // anything. A refusal therefore cannot be a conflict in disguise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of([&] { return import_legacy_process_filter_presets(host_, c.params); },
                             OperationErrorKind::InvalidParams),
                  c.expected);
    }
}

// The import's checks run in order: request, origin, stored document, revision, recorded
// origin, legacy source; each case is built so that a later check would answer otherwise.
TEST_F(ProcessFilterPresets, ImportChecksRunInTheirOrder) {
    // Records origin o with an empty source. This also moves the revision away from "0", so that
    // "0" is stale in the calls below.
    const Json imported =
        import_legacy_process_filter_presets(host_, import_params("0", "o", "[]")).value();
    const std::string revision = imported.at("revision").get<std::string>();
    EXPECT_EQ(failure_of([&] {
                  return import_legacy_process_filter_presets(host_, import_params("0", "o", "[]"));
              }, OperationErrorKind::WriteConflict),
              kConflict)
        << "a stale revision is refused even for an origin already recorded";
    // Origin p is not recorded and its source is an object, so a check of the source would answer
    // with invalid parameters and not with a conflict.
    EXPECT_EQ(failure_of([&] {
                  return import_legacy_process_filter_presets(host_, import_params("0", "p", "{}"));
              }, OperationErrorKind::WriteConflict),
              kConflict)
        << "a stale revision is refused before the legacy source is read";

    // From here on, any call that gets as far as loading reports a damaged store, which makes the
    // checks before and after that step distinguishable.
    put_row(R"({"version":1})");
    // Three faults meet here: an unknown key, a blank origin and the damaged row. The shape of the
    // request is reported first.
    EXPECT_EQ(failure_of(
                  [&] {
                      return import_legacy_process_filter_presets(
                          host_, Json{{"expectedRevision", revision},
                                      {"origin", " "},
                                      {"sourceJson", "[]"},
                                      {"x", 1}});
                  },
                  OperationErrorKind::InvalidParams),
              "unknown field `x`, expected one of `expectedRevision`, `origin`, `sourceJson`");
    EXPECT_EQ(failure_of(
                  [&] {
                      return import_legacy_process_filter_presets(
                          host_, import_params(revision, " ", "[]"));
                  },
                  OperationErrorKind::InvalidParams),
              kUnconfirmedOrigin)
        << "a blank origin is refused before the stored document is read";
    // With the request in order and the origin not blank, loading comes next. Its failure has the
    // plain kind, although the revision would not match and the source is not a list.
    EXPECT_EQ(failure_of([&] {
                  return import_legacy_process_filter_presets(host_,
                                                              import_params("stale", "o", "{}"));
              }),
              std::string(kDamagedStore) + "missing field `revision`")
        << "the stored document is read before the revision is compared";
}

TEST_F(ProcessFilterPresets, AStoreWriteFailureIsAnsweredAndAnnouncesNothing) {
    // Puts the row in place before the trigger exists. The trigger fires on updates only, so a
    // first insert would pass it by.
    const Json saved = save_ok("0", Json::array());
    run_sql(
        "CREATE TRIGGER refuse_kv BEFORE UPDATE ON kv BEGIN SELECT RAISE(ABORT, 'disk says no'); "
        "END;");
    const std::string revision = saved.at("revision").get<std::string>();
    // The list has to differ from the stored empty one, because an unchanged save writes nothing
    // and would never reach the trigger.
    EXPECT_EQ(failure_of([&] {
                  return save_process_filter_presets(
                      host_, save_params(revision, Json::array({preset_json("a", {"x"})})));
              }),
              "sqlite: disk says no");
    // An empty source adds no preset, but the origin still has to be recorded, so this import
    // attempts a write and meets the same refusal.
    EXPECT_EQ(failure_of([&] {
                  return import_legacy_process_filter_presets(host_,
                                                              import_params(revision, "o", "[]"));
              }),
              "sqlite: disk says no");
}

TEST_F(ProcessFilterPresets, AHostWithoutAStoreSaysSo) {
    // The requests below are well formed, so the missing store is all they can fail on. The whole
    // error is compared, its kind as well as its text.
    host_.store = nullptr;
    const OperationError expected =
        OperationError::failed("The store is not available in this process.");
    EXPECT_EQ(get_process_filter_presets(host_, Json()).error(), expected);
    EXPECT_EQ(save_process_filter_presets(host_, save_params("0", Json::array())).error(),
              expected);
    EXPECT_EQ(import_legacy_process_filter_presets(host_, import_params("0", "o", "[]")).error(),
              expected);
    EXPECT_TRUE(take_events().empty());
}

// Two windows save at once from the same state: the store lock is held from the load through
// the write, so exactly one of them wins and the other is told to reload.
TEST_F(ProcessFilterPresets, ConcurrentSavesFromTheSameRevisionLetExactlyOneWin) {
    // Gives the rounds a stored row to start from, and the drain keeps its event out of the count
    // in the first round.
    save_ok("0", Json::array());
    take_events();
    // Whether the two saves really overlap depends on scheduling, so the race is repeated; a
    // single round could pass by luck.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string current =
            get_process_filter_presets(host_, Json()).value().at("revision").get<std::string>();
        // Each thread writes only its own slot, and the slots are read after the joins, so the
        // array needs no lock.
        std::array<OperationResult<Json>, 2> replies;
        std::latch start(2);
        std::vector<std::thread> threads;
        // The index is captured by value because it changes while the threads run. What is
        // captured by reference outlives them, since they are joined within the same round.
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                // The request is built before the latch so that little but the save follows it.
                // The ids, such as p3-0 and p3-1, differ by round and thread, so neither list
                // equals the stored one and the winner must change the revision.
                const Json params = save_params(
                    current, Json::array({preset_json(
                                 "p" + std::to_string(round) + "-" + std::to_string(i), {"x"})}));
                start.arrive_and_wait();
                replies[static_cast<std::size_t>(i)] = save_process_filter_presets(host_, params);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        const int winners = (replies[0].has_value() ? 1 : 0) + (replies[1].has_value() ? 1 : 0);
        // Stops the test if it fails, because the lines below take one reply for a success and the
        // other for an error.
        ASSERT_EQ(winners, 1);
        const auto& winner = replies[0].has_value() ? replies[0] : replies[1];
        const auto& loser = replies[0].has_value() ? replies[1] : replies[0];
        EXPECT_EQ(loser.error(), OperationError::write_conflict(std::string(kConflict)));
        // The stored state has to be the winner's reply in full, with no trace of the loser's
        // preset.
        EXPECT_EQ(get_process_filter_presets(host_, Json()).value(), *winner);
        // One event for two calls shows that the refused save announced nothing. Draining in each
        // round keeps the count from building up.
        const std::vector<HostEvent> events = take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].payload, *winner);
    }
}

}  // namespace
}  // namespace qm
