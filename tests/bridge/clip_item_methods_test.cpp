/*
 * Calls the clip item methods directly with JSON params, without the router, and checks three
 * things: the answer, the rows left in the store and the events queued for clients. A test stores
 * its clips through the fixture, calls a method, then reads the clip back or takes the queued
 * events. Tests that count events empty the queue just before the call, so that the count covers
 * the method's own events. Failures are compared as whole errors, kind and text together.
 */
#include "bridge/clip_item_methods.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/model/clipboard_item_dto.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

class ClipItemMethods : public ::testing::Test {
protected:
    // Returns the clip as read back from the store, not the record built here, so later
    // comparisons are between two stored states. Both times start at the same early instant, which
    // lets a test see that a change moved update_time and left create_time alone.
    ClipRecord add_text(std::string id, std::string text, std::int64_t created = 1000) {
        ClipRecord record = new_text_clip(std::move(text), std::string("editor"));
        record.id = std::move(id);
        record.create_time = Instant{created, 0};
        record.update_time = record.create_time;
        fixture_.insert(record);
        return fixture_.read(record.id);
    }
    // The expected row comes from the same DTO functions the program uses, so the tests that
    // compare with it check which clips are answered and where, not how a row is laid out.
    static Json row_of(const ClipRecord& record) {
        return clipboard_item_dto_to_json(build_clipboard_item_dto(record, std::nullopt));
    }
    std::vector<std::string> ids_of(const Json& rows) {
        std::vector<std::string> ids;
        for (const Json& row : rows) {
            ids.push_back(row.at("id").get<std::string>());
        }
        return ids;
    }

    test::ClipItemTestHost fixture_;
    // Refers into fixture_, which must therefore stay declared before it.
    HostCore& host_ = fixture_.core;
};

TEST_F(ClipItemMethods, GetByIdsAnswersRowsInRequestOrderWithRepeatsAtTheFirstPlace) {
    const ClipRecord a = add_text("a", "alpha");
    const ClipRecord b = add_text("b", "beta");
    const Json params = Json{{"ids", {"b", "missing", " a ", "b"}}};

    const auto rows = get_clip_items_by_ids(host_, params);
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    // The last b of the request moves up beside the first, so b fills places 0 and 1 and a is at
    // 2. The unknown id leaves no gap, and " a " is found as a.
    EXPECT_EQ(ids_of(*rows), (std::vector<std::string>{"b", "b", "a"}));
    EXPECT_EQ(rows->at(0), row_of(b));
    EXPECT_EQ(rows->at(2), row_of(a));
    EXPECT_TRUE(fixture_.take_events().empty());
}

TEST_F(ClipItemMethods, GetByIdsLooksUpTrimmedStringIdsOnly) {
    add_text("b", "beta");
    // No clip a is stored here, so the padded id finds nothing. The empty string and the number
    // are passed over without failing the call, and b is still answered.
    const auto rows =
        get_clip_items_by_ids(host_, Json::parse(R"({"ids": ["  a  ", "", 5, "b"]})"));
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(ids_of(*rows), std::vector<std::string>{"b"});
}

TEST_F(ClipItemMethods, GetByIdsWithoutUsableIdsIsAnEmptyListButNullParamsFail) {
    add_text("a", "alpha");
    // A bare string, an object without ids, an empty list, a string in place of the list and a
    // bare array all count as naming no clips: the call succeeds with an empty array. Null params,
    // below, are the one shape refused.
    for (const Json& params : {Json("a"), Json::object(), Json{{"ids", Json::array()}},
                               Json{{"ids", "a"}}, Json::array({"a"})}) {
        const auto rows = get_clip_items_by_ids(host_, params);
        ASSERT_TRUE(rows.has_value()) << params.dump();
        EXPECT_EQ(*rows, Json::array()) << params.dump();
    }
    const auto refused = get_clip_items_by_ids(host_, Json(nullptr));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), OperationError::invalid_params("Request body is required."));
}

TEST_F(ClipItemMethods, PinToggleTwiceRestoresThePinAndQueuesTwoChanges) {
    const ClipRecord original = add_text("a", "alpha");
    fixture_.take_events();

    ASSERT_EQ(toggle_clip_pin(host_, Json{{"id", "a"}}), (Json{{"ok", true}}));
    const ClipRecord pinned = fixture_.read("a");
    EXPECT_TRUE(pinned.is_top);
    EXPECT_GT(pinned.update_time, original.update_time);
    EXPECT_EQ(pinned.body_text, original.body_text);
    EXPECT_EQ(pinned.create_time, original.create_time);

    // The second toggle names the clip by endId where the first used id; both must reach the same
    // row.
    ASSERT_EQ(toggle_clip_pin(host_, Json{{"endId", "a"}}), (Json{{"ok", true}}));
    const ClipRecord unpinned = fixture_.read("a");
    EXPECT_FALSE(unpinned.is_top);
    // Not strictly greater, as two toggles in quick succession can get the same clock reading. The
    // first toggle could be checked strictly because the clip was stored with a time long past.
    EXPECT_GE(unpinned.update_time, pinned.update_time);

    const std::vector<HostEvent> events = fixture_.take_events();
    ASSERT_EQ(events.size(), 2u);
    // Each event must carry the state its own toggle left, true and then false, and not the state
    // at the time the events are taken. The changed row travels in items, so ids stays empty.
    for (const auto& [event, is_top] : {std::pair{events[0], true}, std::pair{events[1], false}}) {
        EXPECT_EQ(event.name, "clipChanged");
        EXPECT_EQ(event.payload.at("op"), "delta");
        ASSERT_EQ(event.payload.at("items").size(), 1u);
        EXPECT_EQ(event.payload.at("items")[0].at("id"), "a");
        EXPECT_EQ(event.payload.at("items")[0].at("isTop"), is_top);
        EXPECT_EQ(event.payload.at("ids"), Json::array());
    }
}

// The read and the write of a toggle are one step under the store lock: concurrent toggles of
// one item each flip it, none is lost.
TEST_F(ClipItemMethods, ConcurrentPinTogglesAreNeverLost) {
    add_text("a", "alpha");
    fixture_.take_events();
    constexpr int kThreads = 4;
    constexpr int kTogglesPerThread = 5;  // 20 toggles in all: the pin ends where it began
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < kTogglesPerThread; ++i) {
                EXPECT_TRUE(toggle_clip_pin(host_, Json{{"id", "a"}}).has_value());
            }
        });
    }
    // The checks below need every toggle finished, so all threads are joined before the clip and
    // the events are read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(fixture_.read("a").is_top);
    std::size_t pinned_events = 0;
    const std::vector<HostEvent> events = fixture_.take_events();
    for (const HostEvent& event : events) {
        pinned_events += event.payload.at("items")[0].at("isTop").get<bool>() ? 1 : 0;
    }
    EXPECT_EQ(events.size(), std::size_t{kThreads * kTogglesPerThread});
    // Toggles that run one after another alternate, so 20 of them give 10 events with the pin set.
    // Two that read the same state would both report the same value and upset that half, even if
    // the final pin happened to be right.
    EXPECT_EQ(pinned_events, events.size() / 2);
}

TEST_F(ClipItemMethods, PinToggleReadsTheFirstNonEmptyIdMember) {
    add_text("b", "beta");
    // Only b is stored, so the call would end as not found if endId were taken ahead of itemId.
    ASSERT_TRUE(toggle_clip_pin(host_, Json{{"itemId", "b"}, {"endId", "a"}}).has_value());
    EXPECT_TRUE(fixture_.read("b").is_top);
}

TEST_F(ClipItemMethods, PinToggleFailuresChangeNothingAndQueueNothing) {
    add_text("a", "alpha");
    // The raw row is kept so that the end of the test can show that no column changed, update_time
    // included.
    const std::string row = fixture_.raw_row("a");
    fixture_.take_events();

    for (const Json& params : {Json(nullptr), Json::object(), Json{{"id", 5}}}) {
        const auto refused = toggle_clip_pin(host_, params);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), OperationError::invalid_params("endId is required."));
    }
    const auto missing = toggle_clip_pin(host_, Json{{"id", "nope"}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), OperationError::not_found("Item not found."));

    // The trigger aborts updates of the table while reads still work, so this toggle finds its
    // clip and fails at the write. SQLite's own text has to reach the error, and no event may be
    // queued for a change that was not stored.
    fixture_.run_sql(
        "CREATE TRIGGER refuse BEFORE UPDATE ON clip_item "
        "BEGIN SELECT RAISE(ABORT, 'update refused'); END;");
    const auto failed = toggle_clip_pin(host_, Json{{"id", "a"}});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), OperationError::failed("sqlite: update refused"));

    EXPECT_EQ(fixture_.raw_row("a"), row);
    EXPECT_TRUE(fixture_.take_events().empty());
}

TEST_F(ClipItemMethods, FiltersAreTheConfiguredTabsInOrder) {
    // f2 stands before f1 on purpose: sorting by id would show. The state's lock is a temporary
    // that ends with this statement, before the method is called.
    host_.state->lock()->clip_filter_items = {
        ClipFilterItemDto{"f2", "Second", "mask:6", 6, 0, "fa:Image"},
        ClipFilterItemDto{"f1", "", "all", 1, 2, ""},
    };
    const auto tabs = get_clip_filters(host_);
    ASSERT_TRUE(tabs.has_value());
    // Comparing the dumped text also fixes the order of the members, and shows that an empty
    // displayName or icon is sent as an empty string and not left out.
    EXPECT_EQ(dump_json_compact(*tabs),
              R"([{"id":"f2","displayName":"Second","type":"mask:6","itemType":6,"starType":0,)"
              R"("icon":"fa:Image"},{"id":"f1","displayName":"","type":"all","itemType":1,)"
              R"("starType":2,"icon":""}])");
}

TEST_F(ClipItemMethods, FiltersOfAnEmptyListAreAnEmptyArray) {
    // Cleared explicitly, so the result does not depend on the tabs a new host starts with.
    host_.state->lock()->clip_filter_items.clear();
    EXPECT_EQ(get_clip_filters(host_), Json::array());
}

}  // namespace
}  // namespace qm
