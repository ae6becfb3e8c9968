#include "core/favorites/service/collect_drafts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/favorites/drafts/collect_draft_table.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/host/host_favorites_context.h"
#include "tests/core/favorites/adding/adding_test_host.h"
#include "tests/support/favorites_test_context.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::Ids;

// Drafts on a host whose draft table runs on a clock the test moves.
class CollectDrafts : public test::AddingOnEachStore {
protected:
    void SetUp() override {
        test::AddingOnEachStore::SetUp();
        test::install_favorites_test_context(
            host, std::make_shared<CollectDraftTable>([this] { return now; }));
    }

    std::string park(ClipKind kind = ClipKind::TextClipItem) {
        FavorRecord record = build_text_favor_record("drafted text", std::nullopt);
        record.kind = kind;
        record.icon = "draft-icon";
        if (kind == ClipKind::ImageClipItem) {
            record.image_path = "Image/drafted.png";
        }
        return create_collect_draft(favorites_context(host), record);
    }

    std::chrono::steady_clock::time_point now{};
};

TEST_P(CollectDrafts, ADraftLivesThirtyMinutesFromItsLastUse) {
    const std::string id = park();
    EXPECT_EQ(id.size(), 32U);
    now += 29min;
    ASSERT_TRUE(get_collect_draft(favorites_context(host), Json{{"draftId", id}}).has_value());
    now += 29min;  // 58 minutes after creation, 29 after the read
    ASSERT_TRUE(get_collect_draft(favorites_context(host), Json{{"id", id}}).has_value());
    now += 30min;
    EXPECT_EQ(get_collect_draft(favorites_context(host), Json{{"draftId", id}}).error(),
              OperationError::not_found("Draft not found or expired."));

    const std::string untouched = park();
    now += 30min;
    EXPECT_EQ(commit_collect_draft(favorites_context(host),
                                   Json{{"draftId", untouched}, {"parentId", "f"}})
                  .error(),
              OperationError::not_found("Draft not found or expired."));
    EXPECT_TRUE(events().empty());
}

TEST_P(CollectDrafts, TheFolderChoicesAreTheTreeDepthFirstWithSiblingsByNameIgnoringCase) {
    insert(test::favorite("beta", "top", true, 1'700'000'000'010));
    insert(test::favorite("Alpha", "top", true, 1'700'000'000'011));
    insert(test::favorite("alpha", "top", true, 1'700'000'000'012));
    insert(test::favorite("deep", "Alpha", true, 1'700'000'000'013));
    insert(test::favorite("lost", "nobody", true, 1'700'000'000'014));
    const auto rename = [&](const std::string& id, const std::string& name) {
        FavorRecord record = *read(id);
        record.name = name;
        ASSERT_TRUE(update_favor_item_row(*host.store->lock(), record).has_value());
    };
    rename("beta", "beta");
    rename("Alpha", "Alpha");
    rename("alpha", "alpha");
    rename("deep", "Deep");
    const FavorRecord folder_f = *read("f");
    const FavorRecord folder_top = *read("top");

    auto reply = get_collect_draft(favorites_context(host), Json{{"draftId", park()}});

    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ((*reply)["detail"]["title"], "drafted text");
    std::vector<std::string> listed;
    for (const Json& choice : (*reply)["folderChoices"]) {
        listed.push_back(choice["id"].get<std::string>() + "@" + choice["depth"].dump() + ":" +
                         (choice["pathLabel"].is_null() ? "null"
                                                        : choice["pathLabel"].get<std::string>()));
    }
    // The top level sorts "F"/"name of f" and "T"/"name of top" by their names too.
    std::vector<std::string> top = {"f@0:null", "top@0:null"};
    if (folder_top.name < folder_f.name) {
        std::swap(top[0], top[1]);
    }
    const std::string t = folder_top.name;
    std::vector<std::string> expected;
    for (const std::string& entry : top) {
        expected.push_back(entry);
        if (entry.starts_with("top")) {
            expected.push_back("Alpha@1:" + t + " / Alpha");
            expected.push_back("deep@2:" + t + " / Alpha / Deep");
            expected.push_back("alpha@1:" + t + " / alpha");
            expected.push_back("beta@1:" + t + " / beta");
        }
    }
    EXPECT_EQ(listed, expected);
}

TEST_P(CollectDrafts, CommitChecksComeInOrderAndAFailedCommitKeepsTheDraft) {
    const std::string id = park();
    struct Case {
        Json request;
        OperationError error;
    };
    const Case cases[] = {
        {Json::object(), OperationError::invalid_params("endId is required.")},
        {Json::array({id}), OperationError::invalid_params("endId is required.")},
        {Json{{"draftId", "unknown"}}, OperationError::invalid_params("parentId is required.")},
        {Json{{"draftId", id}, {"parentId", "  "}},
         OperationError::invalid_params("parentId is required.")},
        {Json{{"draftId", "unknown"}, {"parentId", "f"}},
         OperationError::not_found("Draft not found or expired.")},
        {Json{{"draftId", id}, {"parentId", "a"}}, OperationError::failed("Invalid parent folder.")},
        {Json{{"draftId", id}, {"parentId", "nothing"}},
         OperationError::failed("Invalid parent folder.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commit_collect_draft(favorites_context(host), c.request).error(), c.error)
            << c.request.dump();
    }
    EXPECT_TRUE(events().empty());

    // Letter case aside the folder is found, under its stored id; the draft goes once.
    auto committed = commit_collect_draft(
        favorites_context(host),
        Json{{"draftId", id}, {"parentId", " F "}, {"title", " Named "}, {"content", "new"}});
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    EXPECT_EQ(committed->dump(), R"({"ok":true})");
    const Ids changed = changed_ids();
    ASSERT_EQ(changed.size(), 1U);
    const FavorRecord stored = *read(changed[0]);
    EXPECT_EQ(stored.parent_id, "f");
    EXPECT_EQ(stored.name, "Named");
    EXPECT_EQ(stored.body_text, "new");
    EXPECT_EQ(stored.icon, "draft-icon");
    EXPECT_EQ(children_of("f"), (Ids{stored.id, "a", "b"}));
    if (GetParam()) {
        EXPECT_TRUE(has_document(stored.id));
    }
    EXPECT_EQ(
        commit_collect_draft(favorites_context(host), Json{{"draftId", id}, {"parentId", "f"}})
            .error(),
        OperationError::not_found("Draft not found or expired."));
}

TEST_P(CollectDrafts, CommitEditsAndPositions) {
    struct Case {
        Json edits;
        ClipKind kind;
        std::string name;
        std::string icon;
        std::string body;
        Ids children;  // "n" for the new favorite
    };
    const Case cases[] = {
        {Json{{"icon", nullptr}}, ClipKind::TextClipItem, "", "draft-icon", "", {"n", "a", "b"}},
        {Json{{"icon", 5}, {"insertIndex", -1}}, ClipKind::TextClipItem, "", "", "",
         {"a", "b", "n"}},
        {Json{{"icon", "i"}, {"content", "c"}, {"insertIndex", 4294967297LL}},
         ClipKind::HtmlClipItem, "", "i", "c", {"a", "n", "b"}},
        {Json{{"content", "ignored"}, {"InsertIndex", 2.5}}, ClipKind::ImageClipItem, "",
         "draft-icon", "drafted text", {"n", "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits.dump());
        open_host(GetParam());
        Json request{{"draftId", park(c.kind)}, {"parentId", "f"}};
        request.update(c.edits);
        auto committed = commit_collect_draft(favorites_context(host), request);
        ASSERT_TRUE(committed.has_value()) << committed.error().message;
        const Ids changed = changed_ids();
        ASSERT_EQ(changed.size(), 1U);
        const FavorRecord stored = *read(changed[0]);
        EXPECT_EQ(stored.name, c.name);
        EXPECT_EQ(stored.icon, c.icon);
        EXPECT_EQ(stored.body_text.value_or(""), c.body);
        Ids expected;
        for (const std::string& child : c.children) {
            expected.push_back(child == "n" ? stored.id : child);
        }
        EXPECT_EQ(children_of("f"), expected);
    }
}

TEST_P(CollectDrafts, DiscardDropsTheDraftAndAnswersOkForAnyId) {
    const std::string id = park();
    EXPECT_EQ(discard_collect_draft(favorites_context(host), Json{{"draftId", id}})->dump(),
              R"({"ok":true})");
    EXPECT_EQ(get_collect_draft(favorites_context(host), Json{{"draftId", id}}).error().message,
              "Draft not found or expired.");
    EXPECT_EQ(discard_collect_draft(favorites_context(host), Json{{"itemId", "never"}})->dump(),
              R"({"ok":true})");
    EXPECT_EQ(discard_collect_draft(favorites_context(host), Json()).error().message,
              "endId is required.");
}

INSTANTIATE_TEST_SUITE_P(Stores, CollectDrafts, ::testing::Bool(), test::store_kind_name);

}  // namespace
}  // namespace qm
