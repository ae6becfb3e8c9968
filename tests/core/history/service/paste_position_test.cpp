#include "core/history/service/paste_position.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

// A host on a native store whose item paste is a double that records its params.
class PastePosition : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_.fakes.paste->on_paste_clip_item = [this](const HostCore&, const Json& params) {
            pasted_.push_back(params);
            return paste_reply_;
        };
    }

    void add(std::string id, std::int64_t created, bool pinned = false,
             std::int32_t sub_index = 0) {
        ClipRecord record = new_text_clip("text " + id, "editor");
        record.id = std::move(id);
        record.create_time = Instant{created, 0};
        record.update_time = record.create_time;
        record.is_top = pinned;
        record.sub_index = sub_index;
        fixture_.insert(record);
    }
    // The id pasted for the position, or "-" when nothing was pasted.
    std::string pasted_id(std::int32_t index, bool pinned_first) {
        pasted_.clear();
        const auto reply = paste_clip_item_at_position(host_, index, pinned_first, false);
        EXPECT_TRUE(reply.has_value()) << reply.error();
        if (pasted_.empty()) {
            return "-";
        }
        EXPECT_EQ(pasted_.size(), 1u);
        return pasted_[0].at("id").get<std::string>();
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
    std::vector<Json> pasted_;
    Expected<Json, std::string> paste_reply_ = Json{{"ok", true}};
};

TEST_F(PastePosition, AnEmptyHistoryPastesNothing) {
    const auto reply = paste_clip_item_at_position(host_, 0, false, true);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->dump(), R"({"executed":false,"next":true,"pinnedFirst":false})");
    EXPECT_TRUE(pasted_.empty());
}

TEST_F(PastePosition, PastesTheItemByIdAndAnswersWhatItUsed) {
    add("old", 100);
    add("new", 200);
    const auto reply = paste_clip_item_at_position(host_, 1, true, false);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->dump(),
              R"({"ok":true,"id":"old","index":1,"pinnedFirst":true,"next":false,"count":1})");
    ASSERT_EQ(pasted_.size(), 1u);
    EXPECT_EQ(pasted_[0].dump(), R"({"id":"old"})");

    const auto beyond = paste_clip_item_at_position(host_, 2, true, true);
    ASSERT_TRUE(beyond.has_value());
    EXPECT_EQ(beyond->dump(), R"({"executed":false,"next":true,"pinnedFirst":true})");
    EXPECT_EQ(pasted_.size(), 1u);
}

TEST_F(PastePosition, PinnedItemsCountFirstOnlyWhenAskedWithAPosition) {
    add("pinned-old", 100, true);
    add("new", 300);
    add("middle", 200);
    struct Case {
        std::int32_t index;
        bool pinned_first;
        std::string id;
    };
    const Case cases[] = {
        {0, true, "pinned-old"},
        {1, true, "new"},
        {2, true, "middle"},
        {0, false, "new"},
        {1, false, "middle"},
        {2, false, "pinned-old"},
        // A negative index is the top item in time order, whatever pinnedFirst says.
        {-5, true, "new"},
        {-1, false, "new"},
        {3, true, "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pasted_id(c.index, c.pinned_first), c.id)
            << c.index << " pinnedFirst " << c.pinned_first;
    }
}

TEST_F(PastePosition, ANegativeIndexAnswersPositionZero) {
    add("only", 100);
    const auto reply = paste_clip_item_at_position(host_, -5, true, true);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->at("index"), 0);
    EXPECT_EQ(reply->at("id"), "only");
    EXPECT_EQ(reply->at("pinnedFirst"), true);
}

TEST_F(PastePosition, EqualCreationTimesFollowTheSubIndex) {
    add("second", 100, false, 1);
    add("first", 100, false, 0);
    add("older", 50);
    for (const bool pinned_first : {true, false}) {
        EXPECT_EQ(pasted_id(0, pinned_first), "first");
        EXPECT_EQ(pasted_id(1, pinned_first), "second");
        EXPECT_EQ(pasted_id(2, pinned_first), "older");
    }
}

TEST_F(PastePosition, FailuresAnswerTheirOwnMessage) {
    add("a", 100);
    paste_reply_ = std::unexpected("No clipboard data to copy.");
    const auto failed = paste_clip_item_at_position(host_, 0, true, false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "No clipboard data to copy.");

    fixture_.fakes.paste->on_paste_clip_item = nullptr;
    const auto unavailable = paste_clip_item_at_position(host_, 0, true, false);
    ASSERT_FALSE(unavailable.has_value());
    EXPECT_EQ(unavailable.error(), "paste_clip_item is not available in this process.");
}

TEST_F(PastePosition, AStoreFailureAnswersItsDisplayText) {
    add("a", 100);
    fixture_.run_sql("UPDATE clip_item SET extra_json = 'not json'");
    const auto expected = select_all_clip_items(*fixture_.store->lock());
    ASSERT_FALSE(expected.has_value());
    const auto failed = paste_clip_item_at_position(host_, 0, true, false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), display_core_error(expected.error()));
    EXPECT_TRUE(pasted_.empty());
}

}  // namespace
}  // namespace qm
