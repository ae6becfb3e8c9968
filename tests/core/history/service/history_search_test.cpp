#include "core/history/service/history_search.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/ui_language/unavailable.h"
#include "core/history/history_index.h"
#include "core/history/history_index_keeping.h"
#include "core/history/history_search_cache.h"
#include "core/history/pending_history_clear.h"
#include "core/history/service/history_item_removal.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/host_fakes.h"
#include "tests/support/system_program.h"

namespace qm {
namespace {

ClipRecord text_clip(std::string id, std::string text, std::int64_t created_ms,
                     std::int32_t sub_index = 0) {
    ClipRecord record = new_text_clip(std::move(text), "editor.exe");
    record.id = std::move(id);
    record.create_time = from_unix_millis(created_ms);
    record.update_time = record.create_time;
    record.sub_index = sub_index;
    return record;
}

using Strings = std::vector<std::string>;

// A host around a native store in the test's folder, on an 8-processor simulated desktop whose
// foreground application the test sets.
class HistorySearch : public test::StoreFixture {
protected:
    void SetUp() override {
        host_ = assemble_host_core(HostState{}, 0);
        host_.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        desktop_.set_processor_count(8);
        host_.platform = desktop_.platform();
        fakes_.paste->on_foreground_process_name = [foreground = foreground_](const HostCore&) {
            return *foreground;
        };
        fakes_.install(host_);
        // Each reload's candidate index is built as soon as it is asked for, so that every
        // search after a reload goes through the index (tests that need otherwise say so).
        host_.history_search_cache->index_builds.set_runner(
            [](std::move_only_function<void()> step) { step(); });
    }

    void insert(const std::vector<ClipRecord>& records) {
        const SharedStore store = host_.store;
        auto connection = store->lock();
        ASSERT_TRUE(insert_clip_item_rows(*connection, records).has_value());
    }
    void exec(std::string_view sql) {
        const SharedStore store = host_.store;
        auto connection = store->lock();
        test::exec_sql(connection->handle(), sql);
    }

    OperationResult<Json> raw_search(Json params) {
        if (params.is_object() && !params.contains("webSessionId") &&
            !params.contains("sessionId")) {
            params["webSessionId"] = "w";
        }
        return search_clip_items(host_, &params);
    }
    Json search(Json params) {
        auto reply = raw_search(std::move(params));
        EXPECT_TRUE(reply.has_value()) << reply.error().message;
        return reply.value_or(Json());
    }

    static std::vector<std::string> ids(const Json& reply) {
        std::vector<std::string> out;
        const Json& list = reply.at("items").empty() ? reply.at("hits") : reply.at("items");
        for (const Json& item : list) {
            out.push_back(item.at("id").get<std::string>());
        }
        return out;
    }

    HistorySearchSlot slot() { return *host_.history_search_cache->slot.lock(); }
    // Forgets the last reply, so that the next search goes through the slot and the copies.
    void forget_reply() { *host_.history_search_cache->last_reply.lock() = HistoryReplyMemo{}; }
    // Puts ids into the slot in place of what it ranked (same key and stamp); the last reply is
    // forgotten, as it would answer a repeated request before the slot.
    void set_slot_ids(Strings ids) {
        forget_reply();
        auto slot = host_.history_search_cache->slot.lock();
        slot->by_position = false;
        slot->ranking = LazyRanking{};
        slot->ranked_ids = std::move(ids);
    }

    platform::SimDesktop desktop_;
    std::shared_ptr<std::string> foreground_ = std::make_shared<std::string>("");
    test::FakeServices fakes_;
    HostCore host_;
};

TEST_F(HistorySearch, RefusesMissingBodyAndSession) {
    auto absent = search_clip_items(host_, nullptr);
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error(), OperationError::invalid_params("Request body is required."));
    const Json null_params = nullptr;
    EXPECT_EQ(search_clip_items(host_, &null_params).error(),
              OperationError::invalid_params("Request body is required."));
    const Json blank_session = {{"webSessionId", "  "}, {"sessionId", "s"}};
    EXPECT_EQ(search_clip_items(host_, &blank_session).error(),
              OperationError::invalid_params("webSessionId is required."));
}

TEST_F(HistorySearch, WithoutThePasteServiceOnlyAHeadlessProcessSearches) {
    insert({text_clip("a", "one", 1000)});
    test::replace_service(host_, &HostServices::paste, std::make_shared<UnavailableClipPaste>());
    const Json params = {{"webSessionId", "w"}};
    auto refused = search_clip_items(host_, &params);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              OperationError::failed(operation_unavailable_message("foreground_process_name")));

    host_.process_mode = std::make_shared<ProcessMode>(desktop_.platform()->system);
    EXPECT_FALSE(search_clip_items(host_, &params).has_value());
    host_.process_mode->set_headless();
    auto headless = search_clip_items(host_, &params);
    ASSERT_TRUE(headless.has_value()) << headless.error().message;
    EXPECT_EQ(ids(*headless), Strings{"a"});
}

TEST_F(HistorySearch, PagingValuesAreClampedAndEchoed) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 120; ++i) {
        records.push_back(text_clip("c" + std::to_string(i), "clip", 1000 + i));
    }
    insert(records);
    struct Case {
        Json params;
        std::int32_t skip;
        std::int32_t take;
        std::size_t count;
        bool has_more;
        std::int32_t next_skip;
    };
    const Case cases[] = {
        {Json::object(), 0, 100, 100, true, 100},
        {{{"take", 0}}, 0, 100, 100, true, 100},
        {{{"take", -4}}, 0, 100, 100, true, 100},
        {{{"take", 1000}, {"skip", 10}}, 10, 500, 110, false, 120},
        {{{"skip", -5}, {"take", 10}}, 0, 10, 10, true, 10},
        {{{"skip", 115}, {"take", 10}}, 115, 10, 5, false, 120},
        {{{"skip", 200}, {"take", 10}}, 200, 10, 0, false, 200},
        // Unreadable: the default request (first page of 100).
        {{{"skip", "10"}, {"take", 5}}, 0, 100, 100, true, 100},
        {{{"skip", 115}, {"take", 10}, {"query", "clip"}}, 115, 10, 5, false, 120},
    };
    for (const Case& c : cases) {
        const Json reply = search(c.params);
        EXPECT_EQ(reply.at("skip"), c.skip) << c.params;
        EXPECT_EQ(reply.at("take"), c.take) << c.params;
        EXPECT_EQ(reply.at("total"), 120) << c.params;
        EXPECT_EQ(reply.at("items").size(), c.count) << c.params;
        EXPECT_EQ(reply.at("hasMore"), c.has_more) << c.params;
        EXPECT_EQ(reply.at("nextSkip"), c.next_skip) << c.params;
    }
    // The unreadable request still needs a session among the raw params.
    const Json no_session = {{"skip", "10"}};
    EXPECT_EQ(search_clip_items(host_, &no_session).error(),
              OperationError::invalid_params("webSessionId is required."));
    const Json session_only = {{"skip", "10"}, {"sessionId", "s"}};
    EXPECT_TRUE(search_clip_items(host_, &session_only).has_value());
}

TEST_F(HistorySearch, ReplyKeysAndListingOrder) {
    ClipRecord pinned = text_clip("pinned", "old but pinned", 1000);
    pinned.is_top = true;
    insert({pinned, text_clip("old", "old", 2000), text_clip("new", "new", 3000)});
    const Json reply = search(Json::object());
    Strings keys;
    for (const auto& [key, value] : reply.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (Strings{"items", "hits", "total", "skip", "take", "hasMore", "nextSkip"}));
    EXPECT_EQ(ids(reply), (Strings{"pinned", "new", "old"}));
    EXPECT_TRUE(reply.at("hits").empty());
    // A blank query takes the listing and gives the same page.
    EXPECT_EQ(search({{"query", " \u3000 "}}).dump(), reply.dump());
}

// Split items share a creation time; their order comes from subIndex, which the light rows do
// not carry: the page is widened to the whole tie group before records are sorted.
TEST_F(HistorySearch, TiesAcrossAPageBoundaryKeepSubIndexOrder) {
    ClipRecord late = text_clip("second", "split two", 5000, 1);
    ClipRecord early = text_clip("first", "split one", 5000, 0);
    // Same millisecond, later nanoseconds: newer, so first in the full order.
    ClipRecord finer = text_clip("finer", "finer", 5000);
    finer.create_time.nanos += 500;
    insert({late, early, text_clip("newest", "n", 9000), finer, text_clip("oldest", "o", 1000)});
    Strings paged;
    for (int skip = 0; skip < 5; ++skip) {
        const Json reply = search({{"skip", skip}, {"take", 1}});
        ASSERT_EQ(reply.at("items").size(), 1u) << skip;
        paged.push_back(ids(reply)[0]);
    }
    const Strings expected = {"newest", "finer", "first", "second", "oldest"};
    EXPECT_EQ(paged, expected);
    EXPECT_EQ(ids(search({{"take", 2}, {"skip", 2}})), (Strings{"first", "second"}));
    EXPECT_EQ(ids(search({{"take", 10}})), expected);
}

TEST_F(HistorySearch, SortType1OrdersByRecentUseWithPinsFirst) {
    const std::int64_t now = unix_millis(now_utc());
    ClipRecord used = text_clip("used", "report one", now - 30LL * 86'400'000);
    ClipRecord fresh = text_clip("fresh", "report two", now - 3'600'000);
    ClipRecord pinned = text_clip("pinned", "report six", now - 90LL * 86'400'000);
    pinned.is_top = true;
    insert({used, fresh, pinned});
    exec("INSERT OR REPLACE INTO usage_info VALUES ('clip_item_used', " +
         std::to_string(now - 60'000) + ", 1);");
    EXPECT_EQ(ids(search({{"sortType", 1}})), (Strings{"pinned", "used", "fresh"}));
    EXPECT_EQ(ids(search({{"sortType", 0}})), (Strings{"pinned", "fresh", "used"}));
    EXPECT_EQ(ids(search({{"sortType", 1}, {"query", "report"}})),
              (Strings{"pinned", "used", "fresh"}));
    EXPECT_EQ(ids(search({{"sortType", 1}, {"query", "report"}, {"createTimeFilter", 30}})),
              (Strings{"fresh"}));
}

TEST_F(HistorySearch, ItemsOfAPendingClearAreHiddenFromEveryStrategy) {
    insert({text_clip("keep", "apple keep", 1000), text_clip("gone", "apple gone", 2000)});
    host_.state->lock()->pending_history_clear = PendingHistoryClear{"c1", false, {"gone"}, {}, {}};
    for (const Json& params : {Json::object(), Json{{"query", "apple"}},
                               Json{{"query", "apple"}, {"createTimeFilter", -1}},
                               Json{{"type", "url"}}, Json{{"type", "text"}}}) {
        const Json reply = search(params);
        const bool urls = params.contains("type") && params.at("type") == "url";
        EXPECT_EQ(reply.at("total"), urls ? 0 : 1) << params;
        for (const std::string& id : ids(reply)) {
            EXPECT_NE(id, "gone") << params;
        }
    }
    // The hidden ids are part of the ranked-id key: ending the clear shows the item again.
    host_.state->lock()->pending_history_clear.reset();
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"gone", "keep"}));
}

TEST_F(HistorySearch, IdsMatchProjectionInAnyLetterCase) {
    insert({text_clip("a", "hello world", 1000), text_clip("b", "other", 2000)});
    const Json hits = search({{"query", "world"}, {"projection", "IDSMATCH"}});
    EXPECT_TRUE(hits.at("items").empty());
    ASSERT_EQ(hits.at("hits").size(), 1u);
    const Json& hit = hits.at("hits")[0];
    Strings keys;
    for (const auto& [key, value] : hit.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (Strings{"id", "highlightedText", "highlightHitRanges"}));
    EXPECT_EQ(hit.at("id"), "a");
    EXPECT_EQ(hit.at("highlightedText"), "hello world");
    EXPECT_EQ(hit.at("highlightHitRanges").dump(), R"([{"start":6,"end":11}])");
    EXPECT_EQ(hits.at("nextSkip"), 1);

    const Json plain = search({{"projection", "idsmatch"}});
    EXPECT_EQ(plain.at("hits").dump(), R"([{"id":"b"},{"id":"a"}])");
    EXPECT_EQ(plain.at("nextSkip"), 2);
    EXPECT_FALSE(search({{"projection", "ids"}}).at("items").empty());
}

TEST_F(HistorySearch, RankedSearchCachesIdsAndRepeatsFromTheSlot) {
    insert({text_clip("a", "apple pie", 1000), text_clip("b", "apple", 2000),
            text_clip("c", "pear", 3000)});
    const Json first = search({{"query", "apple"}});
    const HistorySearchSlot filled = slot();
    EXPECT_EQ(filled.key, R"(["apple","all",0,null,null,null,[],""])");
    EXPECT_EQ(slot_ranked_ids(filled), ids(first));
    EXPECT_EQ(ids(first).size(), 2u);

    // A repeated query is answered from the slot (whatever it holds), page by page.
    set_slot_ids({"c", "a"});
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"c", "a"}));
    EXPECT_EQ(ids(search({{"query", "apple"}, {"skip", 1}})), (Strings{"a"}));
    EXPECT_EQ(search({{"query", "apple"}, {"skip", 1}}).at("total"), 2);

    // Another foreground application is another key.
    *foreground_ = "code.exe";
    EXPECT_EQ(ids(search({{"query", "apple"}})), ids(first));
    EXPECT_EQ(slot().key, R"(["apple","all",0,null,null,null,[],"code.exe"])");

    // A creation window scans every record and leaves the slot alone; window 0 does not.
    set_slot_ids({"c"});
    EXPECT_EQ(ids(search({{"query", "apple"}, {"createTimeFilter", 0}})), (Strings{"c"}));
    EXPECT_EQ(ids(search({{"query", "apple"}, {"createTimeFilter", -1}})), ids(first));
    EXPECT_EQ(slot_ranked_ids(slot()), (Strings{"c"}));
}

// Ranked from the in-memory records, the slot holds positions in them; once those records are
// dropped, the slot cannot be read and the ranking is computed again.
TEST_F(HistorySearch, SlotOfDroppedRecordsCountsAsEmpty) {
    insert({text_clip("a", "apple pie", 1000), text_clip("b", "apple", 2000)});
    const Json first = search({{"query", "apple"}});
    ASSERT_TRUE(slot().by_position);
    publish_records(*host_.history_search_cache, nullptr);
    forget_reply();
    EXPECT_FALSE(slot_ranked_ids(slot()).has_value());
    EXPECT_EQ(search({{"query", "apple"}}).dump(), first.dump());
    EXPECT_EQ(slot_ranked_ids(slot()), ids(first));
}

TEST_F(HistorySearch, KeyWritesEveryFilterOfTheRequest) {
    insert({text_clip("a", "apple", 1000)});
    host_.state->lock()->pending_history_clear =
        PendingHistoryClear{"c", false, {"z", "b"}, {}, {}};
    search({{"query", "apple"},
            {"filterItem", {{"type", "Text"}, {"starType", 2}}},
            {"processFilter", {{"includeExeNames", {"x.exe"}}}},
            {"usageFilter", 1},
            {"sortType", 1}});
    EXPECT_EQ(slot().key, R"(["apple","text",2,{"includeExeNames":["x.exe"]},1,1,["b","z"],""])");
}

TEST_F(HistorySearch, AWriteThroughTheHostsConnectionIsSeenByTheNextSearch) {
    insert({text_clip("a", "apple", 1000)});
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"a"}));
    EXPECT_EQ(ids(search(Json::object())), (Strings{"a"}));
    insert({text_clip("b", "apple", 2000)});
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"b", "a"}));
    EXPECT_EQ(ids(search(Json::object())), (Strings{"b", "a"}));
    exec("DELETE FROM clip_item WHERE id='a'");
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"b"}));
    EXPECT_EQ(ids(search({{"query", "apple"}, {"createTimeFilter", -1}})), (Strings{"b"}));
    EXPECT_EQ(ids(search(Json::object())), (Strings{"b"}));
}

TEST_F(HistorySearch, ACommitOfAnotherConnectionIsSeenByTheNextSearch) {
    insert({text_clip("a", "apple", 1000)});
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"a"}));
    EXPECT_EQ(ids(search(Json::object())), (Strings{"a"}));
    {
        auto other = open_store_connection(database_path());
        ASSERT_TRUE(other.has_value());
        const std::vector<ClipRecord> added = {text_clip("b", "apple", 2000)};
        ASSERT_TRUE(insert_clip_item_rows(*other, added).has_value());
    }
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"b", "a"}));
    EXPECT_EQ(ids(search(Json::object())), (Strings{"b", "a"}));
    {
        SqliteDatabase other = test::open_other_connection(database_path());
        test::exec_sql(other.get(), "DELETE FROM clip_item WHERE id='b'");
    }
    EXPECT_EQ(ids(search(Json::object())), (Strings{"a"}));
    EXPECT_EQ(ids(search({{"query", "apple"}})), (Strings{"a"}));
}

TEST_F(HistorySearch, StoreFailuresAnswerTheirDisplayText) {
    insert({text_clip("a", "apple", 1000)});
    exec("UPDATE clip_item SET extra_json='{' WHERE id='a'");
    for (const Json& params : {Json{{"query", "apple"}}, Json{{"createTimeFilter", 1}}}) {
        auto reply = raw_search(params);
        ASSERT_FALSE(reply.has_value()) << params;
        EXPECT_TRUE(reply.error().message.starts_with("json: ")) << reply.error().message;
    }
    EXPECT_TRUE(slot().key.empty());
    exec("UPDATE clip_item SET create_time='x' WHERE id='a'");
    auto listing = raw_search(Json::object());
    ASSERT_FALSE(listing.has_value());
    EXPECT_TRUE(listing.error().message.starts_with("sqlite: ")) << listing.error().message;
}

// Searches racing writes and snapshot rebuilds each answer one consistent state of the store.
TEST_F(HistorySearch, SearchesRacingWritesStayConsistent) {
    std::vector<ClipRecord> seed;
    for (int i = 0; i < 300; ++i) {
        seed.push_back(text_clip("s" + std::to_string(i), "apple " + std::to_string(i), 1000 + i));
    }
    insert(seed);
    // The index is built on the queue's own thread, racing the searches too.
    host_.history_search_cache->index_builds.set_runner({});
    std::atomic<bool> failed{false};
    std::vector<std::jthread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                Json params = {{"webSessionId", "w"}, {"take", 500}};
                if (t != 0) {
                    params["query"] = t == 1 ? "apple" : "apple " + std::to_string(round);
                }
                auto reply = search_clip_items(host_, &params);
                if (!reply) {
                    failed = true;
                    continue;
                }
                const auto total = reply->at("total").get<std::size_t>();
                if (t < 2 && (total < 300 || total > 320 || reply->at("items").size() != total)) {
                    failed = true;
                }
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        insert({text_clip("n" + std::to_string(i), "apple new", 5000 + i)});
    }
    readers.clear();
    EXPECT_FALSE(failed);
    EXPECT_EQ(search({{"query", "apple"}, {"take", 500}}).at("total"), 320);
}

// On the older edition's file, a document written by the other program is projected when the
// file's data version moves, and the next search sees it.
class LegacyHistorySearch : public test::LegacyStoreFixture {};

TEST_F(LegacyHistorySearch, SeesDocumentsTheOtherProgramWrites) {
    test::LegacyFile legacy = create_legacy_file();
    legacy.insert_row("clip_item", "c1",
                      test::legacy_text_clip_document("c1", "apple one", "2024-01-02T03:04:05Z"),
                      "t1");
    HostCore host = assemble_host_core(HostState{}, 0);
    host.store = std::make_shared<Guarded<StoreConnection>>(open_legacy_store());
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    host.process_mode->set_headless();
    const auto search_ids = [&](Json params) {
        params["webSessionId"] = "w";
        auto reply = search_clip_items(host, &params);
        EXPECT_TRUE(reply.has_value()) << reply.error().message;
        Strings out;
        const Json page = reply.value_or(Json{{"items", Json::array()}});
        for (const Json& item : page.at("items")) {
            out.push_back(item.at("id").get<std::string>());
        }
        return out;
    };
    EXPECT_EQ(search_ids({{"query", "apple"}}), (Strings{"c1"}));
    EXPECT_EQ(search_ids(Json::object()), (Strings{"c1"}));
    legacy.insert_row("clip_item", "c2",
                      test::legacy_text_clip_document("c2", "apple two", "2024-01-03T03:04:05Z"),
                      "t2");
    EXPECT_EQ(search_ids({{"query", "apple"}}), (Strings{"c2", "c1"}));
    EXPECT_EQ(search_ids(Json::object()), (Strings{"c2", "c1"}));
    EXPECT_EQ(search_ids({{"query", "apple"}, {"createTimeFilter", -1}}), (Strings{"c2", "c1"}));
}

// The cached search answers byte for byte what the plain store path answers.
TEST_F(HistorySearch, CachedRepliesEqualThePlainPath) {
    const char* const words[] = {"apple",    "report",   "Meeting",
                                 "invoice",  "中国",     "银行",
                                 "北京天气", "zhongguo", "https://example.org/x",
                                 "PNG",      "Δelta",    "ｆｕｌｌ"};
    std::vector<ClipRecord> records;
    for (int i = 0; i < 400; ++i) {
        std::string text =
            std::string(words[i % 12]) + " " + words[(i * 7) % 12] + " #" + std::to_string(i % 50);
        // Creation times repeat so that ties across pages are common.
        ClipRecord record = text_clip("r" + std::to_string(1000 + i), text,
                                      1'700'000'000'000LL + (i % 90) * 1000, i % 3);
        switch (i % 9) {
            case 1:
                record.kind = ClipKind::HtmlClipItem;
                record.html_data = "<b>" + text + "</b>";
                break;
            case 2:
                record.kind = ClipKind::ImageClipItem;
                record.body_text.reset();
                record.image_path = "/pics/shot_" + std::to_string(i) + ".png";
                record.title = i % 2 == 0 ? std::optional<std::string>("(No Title)") : text;
                break;
            case 3:
                record.kind = ClipKind::FileClipItem;
                record.file_paths = {"/home/u/report_" + std::to_string(i) + ".pdf"};
                break;
            case 4:
                record.kind = ClipKind::LinkClipItem;
                record.title = "https://example.org/" + std::to_string(i);
                break;
            default:
                break;
        }
        record.is_top = i % 23 == 0;
        record.description = i % 5 == 0 ? "invoice meeting" : "";
        record.source_process_name = i % 4 == 0 ? "Code.exe" : "notepad.exe";
        if (i % 6 == 0) {
            record.last_access = from_unix_millis(1'700'000'050'000LL + i * 10);
            record.usage_count = i % 3;
        }
        records.push_back(std::move(record));
    }
    // Texts as written that differ from their NFKC forms in a few units (as a text, an action's
    // data and a file's path), and texts whose full stops start no link, a bare domain or a
    // domain cut by emphasis.
    const char* const extra_texts[] = {"报告，最终，版本", "see example.com, then",
                                       "The end. Next 3.14", "example.**com** here",
                                       "Ｒeport，draft"};
    for (int i = 0; i < 15; ++i) {
        const std::string text = extra_texts[i % 5];
        ClipRecord record =
            text_clip("x" + std::to_string(i), text, 1'700'000'000'000LL + (i % 3) * 1000, 0);
        if (i >= 5) {
            record.kind = i < 10 ? ClipKind::ActionClipItem : ClipKind::FileClipItem;
            Json data = Json::object();
            data["id"] = "act-1";
            data["description"] = text;
            record.body_text = data.dump();
            record.title = "go";
            if (record.kind == ClipKind::FileClipItem) {
                record.file_paths = {"/home/u/" + text + ".txt"};
            }
        }
        records.push_back(std::move(record));
    }
    insert(records);
    *foreground_ = "code.exe";

    const Json variants[] = {
        Json::object(),
        Json{{"sortType", 1}},
        Json{{"type", "text"}},
        Json{{"type", "image"}},
        Json{{"type", "url"}},
        Json{{"type", "mask:12"}},
        Json{{"filterItem", {{"type", "star"}}}},
        Json{{"filterItem", {{"starType", 2}}}},
        Json{{"usageFilter", 1}},
        Json{{"usageFilter", 2}, {"sortType", 1}},
        Json{{"processFilter", {{"includeExeNames", {"foreground"}}}}},
        Json{{"createTimeFilter", -1}, {"createTimeFilterStart", "2023-11-14T22:13:40Z"}},
        Json{{"createTimeFilter", 7}},
        Json{{"projection", "idsMatch"}},
    };
    const char* const queries[] = {"",   "apple",   "app", "zg",   "zhongguo", "中国",
                                   "bj", "PNG",     "pdf", "http", "full",     "δ",
                                   "#1", "nothing", "，",  "bg",   "report",   "t,d"};
    int compared = 0;
    int non_empty = 0;
    for (const Json& variant : variants) {
        for (const char* query : queries) {
            for (const auto& [skip, take] : {std::pair{0, 50}, std::pair{37, 25}}) {
                Json params = variant;
                params["webSessionId"] = "w";
                params["query"] = query;
                params["skip"] = skip;
                params["take"] = take;
                auto plain = search_clip_items_uncached(host_, &params);
                auto cached = search_clip_items(host_, &params);
                auto again = search_clip_items(host_, &params);
                ASSERT_TRUE(plain.has_value()) << plain.error().message;
                ASSERT_TRUE(cached.has_value()) << cached.error().message;
                ASSERT_TRUE(again.has_value()) << again.error().message;
                EXPECT_EQ(cached->dump(), plain->dump()) << params;
                EXPECT_EQ(again->dump(), plain->dump()) << params;
                ++compared;
                if (!plain->at("items").empty() || !plain->at("hits").empty()) {
                    ++non_empty;
                }
            }
        }
    }
    EXPECT_EQ(compared, 14 * 18 * 2);
    // Most combinations find something, so the comparison covers real pages.
    EXPECT_GT(non_empty, compared / 3);
}

// Between searches the store changes: by our own writes (the copies are advanced over them,
// not reloaded), and by what the journal does not see (reloaded). Either way the cached search
// answers byte for byte what the plain store path answers.
// 120 clips of five words, links among them, some pinned, from two programs.
std::vector<ClipRecord> varied_history() {
    const char* const words[] = {"apple", "中国", "report", "https://example.org/x", "zhongguo"};
    std::vector<ClipRecord> records;
    for (int i = 0; i < 120; ++i) {
        ClipRecord record = text_clip(
            "w" + std::to_string(100 + i),
            std::string(words[i % 5]) + " " + words[(i * 3) % 5] + " #" + std::to_string(i),
            1'700'000'000'000LL + (i % 30) * 1000, i % 2);
        if (i % 7 == 1) {
            record.kind = ClipKind::LinkClipItem;
            record.title = "https://example.org/" + std::to_string(i);
        }
        record.is_top = i % 17 == 0;
        record.source_process_name = i % 3 == 0 ? "Code.exe" : "notepad.exe";
        records.push_back(std::move(record));
    }
    return records;
}

// Every filter variant and query of varied_history's words, on two pages: the cached reply
// equals the plain path's.
void compare_variants_with_the_plain_path(const HostCore& host, const std::string& after) {
    const Json variants[] = {
        Json::object(),
        Json{{"sortType", 1}},
        Json{{"type", "url"}},
        Json{{"filterItem", {{"starType", 1}}}},
        Json{{"usageFilter", 1}},
        Json{{"processFilter", {{"includeExeNames", {"foreground"}}}}},
        Json{{"createTimeFilter", -1}, {"createTimeFilterStart", "2023-11-14T22:13:40Z"}},
    };
    const char* const queries[] = {"", "apple", "zg", "中国", "#1", "fresh"};
    for (const Json& variant : variants) {
        for (const char* query : queries) {
            for (const auto& [skip, take] : {std::pair{0, 50}, std::pair{30, 20}}) {
                Json params = variant;
                params["webSessionId"] = "w";
                params["query"] = query;
                params["skip"] = skip;
                params["take"] = take;
                auto cached = search_clip_items(host, &params);
                auto plain = search_clip_items_uncached(host, &params);
                ASSERT_TRUE(plain.has_value()) << plain.error().message;
                ASSERT_TRUE(cached.has_value()) << cached.error().message;
                EXPECT_EQ(cached->dump(), plain->dump()) << after << ": " << params;
            }
        }
    }
}

TEST_F(HistorySearch, CachedRepliesEqualThePlainPathAcrossWrites) {
    const std::vector<ClipRecord> records = varied_history();
    insert(records);
    *foreground_ = "code.exe";
    const auto compare_all = [&](const std::string& after) {
        compare_variants_with_the_plain_path(host_, after);
    };
    const auto lineage = [&] {
        const auto snapshot = current_records(*host_.history_search_cache);
        return snapshot ? snapshot->names : nullptr;
    };
    const auto with_store = [&](const auto& write) {
        const SharedStore store = host_.store;
        auto connection = store->lock();
        write(*connection);
    };

    // A typed query loads the history rows once; our own writes then only advance them.
    search({{"query", "apple"}});
    const auto loaded = lineage();
    ASSERT_NE(loaded, nullptr);
    compare_all("the first load");

    struct OwnWrite {
        const char* name;
        std::function<void(StoreConnection&)> write;
    };
    const OwnWrite own_writes[] = {
        {"an added clip",
         [&](StoreConnection& store) {
             ClipRecord added = text_clip("fresh-1", "fresh apple 中国", 1'700'000'015'000LL, 1);
             ASSERT_TRUE(insert_clip_item_row(store, added, true).has_value());
         }},
        {"a changed text",
         [&](StoreConnection& store) {
             ClipRecord changed = records[4];
             changed.body_text = "fresh report";
             ASSERT_TRUE(update_clip_item_row(store, changed).has_value());
         }},
        {"a pinned clip",
         [&](StoreConnection& store) {
             ClipRecord pinned = records[9];
             pinned.is_top = true;
             ASSERT_TRUE(update_clip_item_row(store, pinned).has_value());
         }},
        {"deleted clips",
         [&](StoreConnection& store) {
             const std::vector<std::string> ids = {"w100", "w133", "fresh-1"};
             ASSERT_TRUE(delete_clip_items(store, ids).has_value());
         }},
        {"a use",
         [&](StoreConnection& store) {
             ASSERT_TRUE(record_item_usage(store, "clip_item_w150").has_value());
             ASSERT_TRUE(record_item_usage(store, "clip_item_w101").has_value());
         }},
        {"a batch",
         [&](StoreConnection& store) {
             const std::vector<ClipRecord> batch = {
                 text_clip("fresh-2", "fresh zhongguo", 1'700'000'029'000LL),
                 text_clip("fresh-3", "fresh https://example.org/y", 1'700'000'029'000LL)};
             ASSERT_TRUE(insert_clip_item_rows(store, batch).has_value());
         }},
    };
    for (const OwnWrite& own : own_writes) {
        with_store(own.write);
        compare_all(own.name);
        EXPECT_EQ(lineage(), loaded) << own.name << " reloaded the history rows";
    }

    // A delete through the items API is one of our own writes too.
    ASSERT_TRUE(delete_clip_item(host_, Json{{"id", "w105"}}).has_value());
    compare_all("a clip deleted through the API");
    EXPECT_EQ(lineage(), loaded) << "a delete through the API reloaded the history rows";

    // A commit by another connection is not ours to advance over: reloaded.
    {
        SqliteDatabase other = test::open_other_connection(database_path());
        test::exec_sql(other.get(), "DELETE FROM clip_item WHERE id='w102'");
    }
    compare_all("a foreign commit");
    const auto after_foreign = lineage();
    EXPECT_NE(after_foreign, loaded);

    // A write through other code on our connection: reloaded.
    exec("UPDATE clip_item SET is_top=1 WHERE id='w103'");
    compare_all("a write the journal did not see");
    const auto after_raw = lineage();
    EXPECT_NE(after_raw, after_foreign);

    // More writes than the journal keeps: reloaded.
    with_store([&](StoreConnection& store) {
        for (std::size_t i = 0; i <= StoreChangeJournal::kMaxEntries; ++i) {
            ASSERT_TRUE(record_item_usage(store, "clip_item_w104").has_value());
        }
    });
    compare_all("a journal overflow");
    EXPECT_NE(lineage(), after_raw);
}

// A start with the index file: the rows kept there serve the searches, brought up to date with
// what any program wrote since; a file that cannot be trusted is refused, the rows are read
// from the store, and the file is written anew. Every reply equals the plain path's.
TEST_F(HistorySearch, RepliesFromTheKeptIndexFileEqualThePlainPath) {
    insert(varied_history());
    *foreground_ = "code.exe";
    const std::filesystem::path file = folder() / "search.index";
    // A start of the process: a new connection to the store and a new cache keeping its rows.
    const auto start = [&] {
        host_.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        host_.history_search_cache = std::make_shared<HistorySearchCache>();
        host_.history_search_cache->index_builds.set_runner(
            [](std::move_only_function<void()> step) { step(); });
        keep_history_rows_in(*host_.history_search_cache, file);
    };
    // The file's identity: a write replaces it by a new file.
    const auto file_id = [&]() -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            return std::nullopt;
        }
        return std::pair{info.st_dev, info.st_ino};
    };
    // Once searching has paused, the rows go to the file.
    const auto pause = [&] {
        return trim_search_memory_when_quiet(
            *host_.history_search_cache,
            std::chrono::steady_clock::now() + kSearchMemoryQuietPeriod);
    };
    start();
    search({{"query", "apple"}});
    ASSERT_FALSE(file_id().has_value()) << "written while searching";
    ASSERT_TRUE(pause());
    ASSERT_TRUE(file_id().has_value());
    // The rows read from the store give way to the same rows mapped from the file just written.
    const auto served = current_records(*host_.history_search_cache);
    ASSERT_NE(served, nullptr);
    EXPECT_NE(served->file, nullptr);
    compare_variants_with_the_plain_path(host_, "the rows mapped from the written file");

    const auto flip_a_byte = [&](std::uintmax_t at) {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekg(std::streamoff(at));
        const char old = char(bytes.get());
        bytes.seekp(std::streamoff(at));
        bytes.put(char(old ^ 0x20));
    };
    struct Start {
        const char* name;
        std::function<void()> before;
        bool file_serves;
    };
    const Start starts[] = {
        {"an unchanged store", [] {}, true},
        {"writes by other programs",
         [&] {
             auto other = open_store_connection(database_path());
             ASSERT_TRUE(other.has_value());
             ClipRecord added = text_clip("fresh-1", "fresh apple 中国", 1'700'000'015'000LL, 1);
             ASSERT_TRUE(insert_clip_item_row(*other, added, true).has_value());
             ASSERT_TRUE(record_item_usage(*other, "clip_item_w150").has_value());
             ClipRecord pinned = varied_history()[9];
             pinned.is_top = true;
             ASSERT_TRUE(update_clip_item_row(*other, pinned).has_value());
             ClipRecord edited = varied_history()[4];
             edited.body_text = "fresh report";
             ASSERT_TRUE(update_clip_item_row(*other, edited).has_value());
             test::exec_sql_as_other_program(database_path(),
                                             "DELETE FROM clip_item WHERE id = 'w102'");
         },
         true},
        {"a damaged file", [&] { flip_a_byte(std::filesystem::file_size(file) / 2); }, false},
        {"a damaged header", [&] { flip_a_byte(20); }, false},
        {"a file of the earlier layout",
         [&] {
             std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
             bytes.seekp(8);
             const std::uint32_t earlier = kHistoryIndexFileVersion - 1;
             bytes.write(reinterpret_cast<const char*>(&earlier), sizeof earlier);
         },
         false},
        {"a store whose log names another clip under the file's number",
         [&] {
             // As after putting back an older copy of the database and writing on it.
             test::exec_sql_as_other_program(
                 database_path(),
                 "UPDATE clip_change_log SET id = 'w999' WHERE seq = (SELECT seq FROM "
                 "sqlite_sequence WHERE name = 'clip_change_log')");
         },
         false},
        {"no file", [&] { std::filesystem::remove(file); }, false},
    };
    for (const Start& next : starts) {
        SCOPED_TRACE(next.name);
        host_.history_search_cache.reset();
        next.before();
        const auto before = file_id();
        start();
        compare_variants_with_the_plain_path(host_, next.name);
        pause();
        const auto kept = *host_.history_search_cache->index_file.lock();
        EXPECT_FALSE(kept.refused);
        EXPECT_TRUE(kept.written.has_value());
        // A file that served stays as it was; one that did not is written anew.
        ASSERT_TRUE(file_id().has_value());
        EXPECT_EQ(file_id() == before, next.file_serves);
    }
}

// A write that fails (here the file's folder is a file) is not tried again at every pause of
// searching, and the searches go on from the rows in memory.
TEST_F(HistorySearch, AFailedIndexFileWriteWaitsForTheRewriteInterval) {
    insert(varied_history());
    const std::filesystem::path not_a_folder = folder() / "not-a-folder";
    std::ofstream(not_a_folder) << "x";
    HistorySearchCache& cache = *host_.history_search_cache;
    keep_history_rows_in(cache, not_a_folder / "search.index");
    const auto pause = [&] {
        return trim_search_memory_when_quiet(
            cache, std::chrono::steady_clock::now() + kSearchMemoryQuietPeriod);
    };
    search({{"query", "apple"}});
    ASSERT_TRUE(pause());
    const auto failed = cache.index_file.lock()->failed_at;
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(cache.index_file.lock()->written.has_value());
    EXPECT_EQ(search({{"query", "zg"}}).at("total"), 48);
    ASSERT_TRUE(pause());
    EXPECT_EQ(cache.index_file.lock()->failed_at, failed) << "tried again at once";
}

// The older edition's file has no change log: its rows are never kept in the index file.
TEST_F(LegacyHistorySearch, RowsAreNotKeptInTheIndexFile) {
    test::LegacyFile legacy = create_legacy_file();
    legacy.insert_row("clip_item", "c1",
                      test::legacy_text_clip_document("c1", "apple one", "2024-01-02T03:04:05Z"),
                      "t1");
    HostCore host = assemble_host_core(HostState{}, 0);
    host.store = std::make_shared<Guarded<StoreConnection>>(open_legacy_store());
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    host.process_mode->set_headless();
    host.history_search_cache->index_builds.set_runner(
        [](std::move_only_function<void()> step) { step(); });
    const std::filesystem::path file = folder() / "search.index";
    keep_history_rows_in(*host.history_search_cache, file);
    Json params{{"webSessionId", "w"}, {"query", "apple"}};
    ASSERT_TRUE(search_clip_items(host, &params).has_value());
    EXPECT_TRUE(snapshot_index_ready(*current_records(*host.history_search_cache)));
    EXPECT_TRUE(trim_search_memory_when_quiet(
        *host.history_search_cache, std::chrono::steady_clock::now() + kSearchMemoryQuietPeriod));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Browsing only (no query yet, so no history rows): the light rows follow our own writes, and
// the listing still answers what the plain store path answers.
TEST_F(HistorySearch, ListingEqualsThePlainPathAcrossOwnWritesBeforeAnyQuery) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 60; ++i) {
        records.push_back(text_clip("b" + std::to_string(i), "text " + std::to_string(i),
                                    1'700'000'000'000LL + (i % 20) * 1000, i % 2));
    }
    insert(records);
    const auto compare = [&](const std::string& after) {
        for (const Json& variant :
             {Json::object(), Json{{"sortType", 1}}, Json{{"filterItem", {{"starType", 2}}}}}) {
            Json params = variant;
            params["webSessionId"] = "w";
            params["take"] = 25;
            auto cached = search_clip_items(host_, &params);
            auto plain = search_clip_items_uncached(host_, &params);
            ASSERT_TRUE(cached.has_value() && plain.has_value());
            EXPECT_EQ(cached->dump(), plain->dump()) << after << ": " << params;
        }
    };
    compare("the first load");
    const SharedStore store = host_.store;
    {
        auto connection = store->lock();
        ASSERT_TRUE(
            insert_clip_item_row(*connection, text_clip("n1", "new", 1'700'000'030'500LL), true));
    }
    compare("an added clip");
    {
        auto connection = store->lock();
        ClipRecord pinned = records[11];
        pinned.is_top = true;
        ASSERT_TRUE(update_clip_item_row(*connection, pinned).has_value());
        ASSERT_TRUE(record_item_usage(*connection, "clip_item_b12").has_value());
    }
    compare("a pin and a use");
    {
        // Same creation time as another clip: placed by a reload.
        auto connection = store->lock();
        ASSERT_TRUE(
            insert_clip_item_row(*connection, text_clip("n2", "twin", 1'700'000'005'000LL), true));
    }
    compare("a tie");
    EXPECT_EQ(current_records(*host_.history_search_cache), nullptr);
}

// A request asked again at the same store stamp gets the reply it got before, without building
// it again; another page, another projection or any write builds a new one.
TEST_F(HistorySearch, ARepeatedRequestGetsTheLastReplyUntilTheStoreChanges) {
    insert({text_clip("a", "apple pie", 1000), text_clip("b", "apple", 2000)});
    const auto remembered = [&] { return host_.history_search_cache->last_reply.lock()->reply; };
    int written = 0;
    for (const Json& request : {Json{{"query", "apple"}}, Json{{"query", ""}}}) {
        const Json first = search(request);
        const auto kept = remembered();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(search(request).dump(), first.dump());
        EXPECT_EQ(remembered(), kept) << request;

        Json other_page = request;
        other_page["skip"] = 1;
        const Strings all = ids(first);
        const Strings rest(all.begin() + 1, all.end());
        EXPECT_EQ(ids(search(other_page)), rest);
        EXPECT_NE(remembered(), kept);
        Json hits = request;
        hits["projection"] = "idsMatch";
        EXPECT_TRUE(search(hits).at("items").empty());

        const std::string added = "n" + std::to_string(++written);
        insert({text_clip(added, "apple new", 3000 + written)});
        EXPECT_EQ(ids(search(request)).front(), added) << request;
    }
}

// The memory searches leave behind is trimmed only once searching has paused, and once.
TEST_F(HistorySearch, SearchMemoryIsTrimmedOnceSearchingHasPaused) {
    insert({text_clip("a", "apple pie", 1000)});
    HistorySearchCache& cache = *host_.history_search_cache;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(trim_search_memory_when_quiet(cache, start)) << "nothing searched yet";
    search({{"query", "apple"}});
    const auto searched = std::chrono::steady_clock::now();
    EXPECT_FALSE(trim_search_memory_when_quiet(cache, searched + kSearchMemoryQuietPeriod / 2));
    EXPECT_TRUE(trim_search_memory_when_quiet(cache, searched + kSearchMemoryQuietPeriod));
    EXPECT_FALSE(trim_search_memory_when_quiet(cache, searched + 2 * kSearchMemoryQuietPeriod));
}

// Typing further: the next keystroke's search looks only at what the previous one found, and
// still answers what testing every record answers, under every filter, across writes.
TEST_F(HistorySearch, TypingFurtherEqualsThePlainPath) {
    const char* const words[] = {"report",       "repose",  "zhongguo", "中国人",
                                 "Ｒｅｐｏｒｔ", "re port", "zg",       "中华"};
    std::vector<ClipRecord> records;
    for (int i = 0; i < 96; ++i) {
        ClipRecord record = text_clip(
            "t" + std::to_string(100 + i),
            std::string(words[i % 8]) + " " + words[(i * 5) % 8] + " " + std::to_string(i),
            1'700'000'000'000LL + (i % 24) * 1000, i % 3);
        record.is_top = i % 11 == 0;
        record.source_process_name = i % 2 == 0 ? "Code.exe" : "notepad.exe";
        records.push_back(std::move(record));
    }
    insert(records);
    *foreground_ = "code.exe";
    const std::vector<std::vector<std::string>> typings = {
        {"r", "re", "rep", "repo", "repor", "report", "reports"},
        {"re", "re ", "re p", "re po"},
        {"z", "zh", "zho", "zhon", "zhongguo"},
        {"中", "中国", "中国人"},
        {"ｒｅ", "ｒｅｐ", "ｒｅｐｏ"},
    };
    int written = 0;
    for (const Json& variant : {Json::object(), Json{{"type", "text"}},
                                Json{{"processFilter", {{"includeExeNames", {"foreground"}}}}}}) {
        for (const auto& typing : typings) {
            for (const std::string& query : typing) {
                Json params = variant;
                params["webSessionId"] = "w";
                params["query"] = query;
                params["take"] = 200;
                auto cached = search_clip_items(host_, &params);
                auto plain = search_clip_items_uncached(host_, &params);
                ASSERT_TRUE(cached.has_value() && plain.has_value());
                EXPECT_EQ(cached->dump(), plain->dump()) << params;
            }
            // A write between two keystrokes: the next search works on the advanced rows.
            const SharedStore store = host_.store;
            auto connection = store->lock();
            ClipRecord added = text_clip("n" + std::to_string(written++),
                                         typing.back() + " reported", 1'700'000'030'000LL);
            ASSERT_TRUE(insert_clip_item_row(*connection, added, true).has_value());
        }
    }
}

// Only the pages asked for are put in rank order, the rest when a later page is asked: every
// page, first, middle, across and past the end, asked in any order, with and without a write
// in between, is the page of the full sort of every match (the uncached search ranks every
// record). The history ties often: equal texts score alike, times repeat, sub-indices and pin
// states mix.
TEST_F(HistorySearch, PagesOfTheLazyRankingAreThoseOfTheFullSort) {
    const char* const words[] = {"report", "reporter", "re port", "zhongguo", "中国", "repo"};
    std::vector<ClipRecord> records;
    for (int i = 0; i < 180; ++i) {
        ClipRecord record =
            text_clip("p" + std::to_string(100 + i),
                      std::string(words[i % 6]) + (i % 4 == 0 ? "" : " " + std::to_string(i % 5)),
                      1'700'000'000'000LL + (i % 9) * 1000, i % 2);
        record.is_top = i % 13 == 0;
        records.push_back(std::move(record));
    }
    insert(records);
    const std::vector<std::pair<int, int>> pages = {{0, 10},  {60, 10},  {0, 10}, {170, 50},
                                                    {400, 5}, {35, 200}, {5, 1},  {90, 45}};
    int written = 0;
    for (const char* query : {"re", "rep", "repo", "z", "zg", "zgr", "中国", "report"}) {
        for (const auto& [skip, take] : pages) {
            const Json params{
                {"webSessionId", "w"}, {"query", query}, {"skip", skip}, {"take", take}};
            auto cached = search_clip_items(host_, &params);
            auto plain = search_clip_items_uncached(host_, &params);
            ASSERT_TRUE(cached.has_value() && plain.has_value());
            EXPECT_EQ(cached->dump(), plain->dump()) << params;
        }
        if (written % 3 == 0) {
            const SharedStore store = host_.store;
            auto connection = store->lock();
            ClipRecord added =
                text_clip("w" + std::to_string(written), "report zhongguo", 1'700'000'004'000LL, 1);
            ASSERT_TRUE(insert_clip_item_row(*connection, added, true).has_value());
        }
        ++written;
    }
}

// The narrowed search reads the previous keystroke's ranking: with that ranking emptied, the
// extended query finds nothing, while a query that does not extend it is tested on every row.
TEST_F(HistorySearch, AQueryTypedFurtherLooksOnlyAtThePreviousMatches) {
    insert({text_clip("a", "report one", 1'700'000'001'000LL),
            text_clip("b", "report two", 1'700'000'002'000LL)});
    EXPECT_EQ(search({{"query", "rep"}}).at("total"), 2);
    host_.history_search_cache->slot.lock()->ranking = LazyRanking{};
    EXPECT_EQ(search({{"query", "repo"}}).at("total"), 0);
    EXPECT_EQ(search({{"query", "one"}}).at("total"), 1);
    // Another filter with the same query text start is not narrowed from it.
    host_.history_search_cache->slot.lock()->ranking = LazyRanking{};
    EXPECT_EQ(search({{"query", "onex"}, {"type", "text"}}).at("total"), 0);
    EXPECT_EQ(search({{"query", "report"}, {"type", "text"}}).at("total"), 2);
}

// From one letter to two the search tests the letter's matches and the rows it missed whose
// kind's texts are written apart from their NFKC form: an image named in full-width letters
// matches "re" by the word initials of its name's NFKC form but not "r". With the letter's
// ranking emptied, only that row is left to find; replies equal the plain path's otherwise.
TEST_F(HistorySearch, FromOneLetterToTwoTheNarrowedSearchKeepsTextsWrittenApart) {
    ClipRecord image = text_clip("img", "", 1'700'000'003'000LL);
    image.kind = ClipKind::ImageClipItem;
    image.body_text.reset();
    image.image_path = "/home/u/Ｒｅｐｏｒｔ.png";
    insert({text_clip("a", "report one", 1'700'000'001'000LL),
            text_clip("b", "other", 1'700'000'002'000LL), image});
    for (const char* query : {"r", "re", "r", "rep"}) {
        const Json params{{"webSessionId", "w"}, {"query", query}};
        auto cached = search_clip_items(host_, &params);
        auto plain = search_clip_items_uncached(host_, &params);
        ASSERT_TRUE(cached.has_value() && plain.has_value());
        EXPECT_EQ(cached->dump(), plain->dump()) << query;
    }
    EXPECT_EQ(search({{"query", "r"}}).at("total"), 2);
    {
        auto slot = host_.history_search_cache->slot.lock();
        ASSERT_TRUE(slot->written_apart_misses.has_value());
        EXPECT_EQ(slot->written_apart_misses->size(), 1u);
        slot->ranking = LazyRanking{};
    }
    const Json narrowed = search({{"query", "re"}});
    EXPECT_EQ(narrowed.at("total"), 1) << narrowed;
    // Without the misses kept, two letters are not narrowed from one: every row is tested.
    EXPECT_EQ(search({{"query", "o"}}).at("total"), 2);
    host_.history_search_cache->slot.lock()->written_apart_misses.reset();
    host_.history_search_cache->slot.lock()->ranking = LazyRanking{};
    EXPECT_EQ(search({{"query", "on"}}).at("total"), 1);
}

// A runner that keeps the build steps it is given until the test runs them.
struct HeldSteps {
    std::vector<std::move_only_function<void()>> steps;
    SearchJobRunner runner() {
        return [this](std::move_only_function<void()> step) { steps.push_back(std::move(step)); };
    }
    void run_all() {
        auto taken = std::move(steps);
        steps.clear();
        for (auto& step : taken) {
            step();
        }
    }
};

// Searches start while the candidate index is still being built, and go on after it is
// attached: every reply equals the plain path's either way, an advance made meanwhile uses the
// index once it is there, and no search waits for it.
TEST_F(HistorySearch, RepliesEqualThePlainPathBeforeAndAfterTheIndexIsBuilt) {
    HeldSteps held;
    host_.history_search_cache->index_builds.set_runner(held.runner());
    const char* const words[] = {"apple", "中国", "report", "zhongguo", "Meeting notes"};
    std::vector<ClipRecord> records;
    for (int i = 0; i < 90; ++i) {
        ClipRecord record = text_clip(
            "b" + std::to_string(100 + i),
            std::string(words[i % 5]) + " " + words[(i * 3) % 5] + " #" + std::to_string(i),
            1'700'000'000'000LL + (i % 20) * 1000, i % 2);
        record.is_top = i % 13 == 0;
        records.push_back(std::move(record));
    }
    insert(records);
    const char* const queries[] = {"apple", "app", "zg", "中国", "mn", "rep", "#1", "none"};
    const auto compare_all = [&](const std::string& when) {
        for (const char* query : queries) {
            for (const Json& variant : {Json::object(), Json{{"sortType", 1}}}) {
                Json params = variant;
                params["webSessionId"] = "w";
                params["query"] = query;
                auto cached = search_clip_items(host_, &params);
                auto plain = search_clip_items_uncached(host_, &params);
                ASSERT_TRUE(cached.has_value() && plain.has_value());
                EXPECT_EQ(cached->dump(), plain->dump()) << when << ": " << params;
            }
        }
    };
    const auto current = [&] { return current_records(*host_.history_search_cache); };

    compare_all("before the index is built");
    const auto loaded = current();
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(snapshot_index_ready(*loaded));
    ASSERT_EQ(held.steps.size(), 1U) << "the reload asks for one build";

    // Our own write advances the rows; the advanced snapshot has no index yet either.
    {
        const SharedStore store = host_.store;
        auto connection = store->lock();
        ASSERT_TRUE(
            insert_clip_item_row(*connection,
                                 text_clip("fresh", "apple 中国 fresh", 1'700'000'030'000LL), true)
                .has_value());
    }
    compare_all("an advance before the index is built");
    const auto advanced = current();
    ASSERT_NE(advanced, loaded);
    EXPECT_EQ(advanced->names, loaded->names) << "the write reloaded the rows";
    EXPECT_FALSE(snapshot_index_ready(*advanced));

    const ClipSearchQuery absent = make_clip_search_query("qqqxyz");
    EXPECT_FALSE(snapshot_candidates(*advanced, absent).has_value()) << "every row is tested";
    held.run_all();
    EXPECT_TRUE(snapshot_index_ready(*advanced));
    EXPECT_TRUE(snapshot_index_ready(*loaded)) << "the reload and its advance share the index";
    const auto candidates = snapshot_candidates(*advanced, absent);
    ASSERT_TRUE(candidates.has_value());
    EXPECT_LT(candidates->size(), advanced->rows.size()) << "the index leaves rows out";
    compare_all("after the index is attached");

    // A later write advances over the attached index and indexes its own rows on the side.
    {
        const SharedStore store = host_.store;
        auto connection = store->lock();
        ClipRecord changed = records[3];
        changed.body_text = "report zhongguo changed";
        ASSERT_TRUE(update_clip_item_row(*connection, changed).has_value());
    }
    compare_all("an advance after the index is attached");
    EXPECT_TRUE(snapshot_index_ready(*current()));
    EXPECT_TRUE(held.steps.empty()) << "an advance builds no reload index";
}

// A flood of reloads (commits by another connection) leaves one build waiting, for the newest
// reload: a build whose snapshot was replaced before it ran is skipped, and one replaced while
// it ran is dropped.
TEST_F(HistorySearch, AReplacedSnapshotsIndexBuildIsAbandoned) {
    HeldSteps held;
    host_.history_search_cache->index_builds.set_runner(held.runner());
    std::vector<ClipRecord> records;
    for (int i = 0; i < 40; ++i) {
        records.push_back(text_clip("r" + std::to_string(i), "apple report " + std::to_string(i),
                                    1'700'000'000'000LL + i * 1000));
    }
    insert(records);
    const auto foreign_delete = [&](const std::string& id) {
        SqliteDatabase other = test::open_other_connection(database_path());
        test::exec_sql(other.get(), "DELETE FROM clip_item WHERE id='" + id + "'");
    };
    const auto current = [&] { return current_records(*host_.history_search_cache); };
    const auto search_and_compare = [&](const char* query) {
        Json params = {{"webSessionId", "w"}, {"query", query}};
        auto cached = search_clip_items(host_, &params);
        auto plain = search_clip_items_uncached(host_, &params);
        ASSERT_TRUE(cached.has_value() && plain.has_value());
        EXPECT_EQ(cached->dump(), plain->dump()) << query;
    };

    search_and_compare("apple");
    const auto first = current();
    ASSERT_EQ(held.steps.size(), 1U);
    foreign_delete("r1");
    search_and_compare("report");
    const auto second = current();
    foreign_delete("r2");
    search_and_compare("apple");
    const auto third = current();
    ASSERT_NE(first->names, second->names);
    ASSERT_NE(second->names, third->names);
    EXPECT_EQ(held.steps.size(), 1U) << "a newer build takes the waiting one's place";

    held.run_all();
    EXPECT_FALSE(snapshot_index_ready(*first));
    EXPECT_FALSE(snapshot_index_ready(*second));
    EXPECT_TRUE(snapshot_index_ready(*third));
    search_and_compare("apple");

    // A build whose snapshot is replaced while it runs (still wanted before its work, no longer
    // after it) attaches nothing.
    bool still_current = true;
    EXPECT_FALSE(
        second->index.reload->build(1, [&] { return std::exchange(still_current, false); }));
    EXPECT_FALSE(still_current) << "asked again after the build";
    EXPECT_FALSE(snapshot_index_ready(*second));
}

// At a start the rows kept in the index file are loaded before any search asks for them; a
// search that comes first reads them itself, and the load then finds them there.
TEST_F(HistorySearch, AStartLoadsTheKeptRowsBeforeTheFirstSearch) {
    insert(varied_history());
    *foreground_ = "code.exe";
    const std::filesystem::path file = folder() / "search.index";
    {
        HistorySearchCache& first = *host_.history_search_cache;
        keep_history_rows_in(first, file);
        // Nothing to load without the file.
        HeldSteps held;
        first.index_builds.set_runner(held.runner());
        preload_index_file(first, host_.store, 8);
        EXPECT_TRUE(held.steps.empty());
        first.index_builds.set_runner([](std::move_only_function<void()> step) { step(); });
        search({{"query", "apple"}});
        ASSERT_TRUE(trim_search_memory_when_quiet(
            first, std::chrono::steady_clock::now() + kSearchMemoryQuietPeriod));
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    for (const bool search_first : {false, true}) {
        SCOPED_TRACE(search_first ? "a search before the load" : "the load first");
        host_.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        host_.history_search_cache = std::make_shared<HistorySearchCache>();
        HistorySearchCache& cache = *host_.history_search_cache;
        HeldSteps held;
        cache.index_builds.set_runner(held.runner());
        keep_history_rows_in(cache, file);
        preload_index_file(cache, host_.store, 8);
        ASSERT_EQ(held.steps.size(), 1U);
        EXPECT_EQ(current_records(cache), nullptr) << "read before its job ran";
        if (search_first) {
            compare_variants_with_the_plain_path(host_, "before the load");
        }
        const auto searched = current_records(cache);
        held.run_all();
        const auto loaded = current_records(cache);
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(snapshot_index_ready(*loaded));
        if (search_first) {
            EXPECT_EQ(loaded, searched) << "the load read the file again";
        }
        compare_variants_with_the_plain_path(host_, "after the load");
        EXPECT_TRUE(held.steps.empty()) << "the kept rows need no build";
        cache.index_builds.set_runner({});
    }
}


// Another program cuts or rewrites the kept index file in place, at the start's read or after
// it, while this process searches the rows it loaded from there: the searches go on answering
// what the store holds, through pages of the rows' texts and index read again after each
// search gave them back. The next start refuses the damaged file, says so in the log, answers
// from the store and writes the file anew.
TEST_F(HistorySearch, AnIndexFileChangedInPlaceByAnotherProgramNeitherFaultsNorChangesReplies) {
    insert(varied_history());
    *foreground_ = "code.exe";
    const std::filesystem::path file = folder() / "search.index";
    std::ostringstream log_lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_lines);
    const auto log = std::make_shared<spdlog::logger>("index-file-test", sink);
    // A start of the process, its load of the file held until `load` runs it.
    HeldSteps held;
    const auto start = [&] {
        host_.history_search_cache.reset();
        host_.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        host_.history_search_cache = std::make_shared<HistorySearchCache>();
        HistorySearchCache& cache = *host_.history_search_cache;
        cache.index_builds.set_runner(held.runner());
        keep_history_rows_in(cache, file, log);
        preload_index_file(cache, host_.store, 8);
        cache.index_builds.set_runner([](std::move_only_function<void()> step) { step(); });
    };
    const auto pause = [&] {
        return trim_search_memory_when_quiet(
            *host_.history_search_cache,
            std::chrono::steady_clock::now() + kSearchMemoryQuietPeriod);
    };
    const auto file_id = [&]() -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            return std::nullopt;
        }
        return std::pair{info.st_dev, info.st_ino};
    };
    start();
    search({{"query", "apple"}});
    ASSERT_TRUE(pause());
    ASSERT_TRUE(file_id().has_value());
    const std::string size = std::to_string(std::filesystem::file_size(file));
    const std::string half = std::to_string(std::filesystem::file_size(file) / 2);

    struct Damage {
        const char* name;
        std::vector<std::string> program;
        bool while_the_start_reads;
    };
    const Damage damages[] = {
        {"truncated to nothing", {"truncate", "-s", "0", file.string()}, false},
        {"cut in half", {"truncate", "-s", half, file.string()}, false},
        {"overwritten in place at its size",
         {"dd", "if=/dev/zero", "of=" + file.string(), "bs=" + size, "count=1", "conv=notrunc",
          "status=none"},
         false},
        {"truncated while the start reads it", {"truncate", "-s", "0", file.string()}, true},
        {"overwritten while the start reads it",
         {"dd", "if=/dev/zero", "of=" + file.string(), "bs=" + size, "count=1", "conv=notrunc",
          "status=none"},
         true},
    };
    const char* const queries[] = {"apple", "zg", "中国", "report", "#1"};
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        start();
        ASSERT_EQ(held.steps.size(), 1U) << "the start reads the file";
        pid_t child = -1;
        if (damage.while_the_start_reads) {
            child = test::start_system_program(damage.program);
            ASSERT_GT(child, 0);
        }
        held.run_all();
        const auto loaded = current_records(*host_.history_search_cache);
        if (!damage.while_the_start_reads) {
            // The start read the file whole before anything changed it.
            ASSERT_NE(loaded, nullptr);
            ASSERT_NE(loaded->file, nullptr) << "the rows come from the file";
            child = test::start_system_program(damage.program);
            ASSERT_GT(child, 0);
        }
        // Searches while the other program works, each one's pages given back after it.
        std::size_t searched = 0;
        std::optional<bool> ended;
        while (!(ended = test::system_program_ended(child, false))) {
            forget_reply();
            search({{"query", queries[searched++ % std::size(queries)]}});
            if (const auto records = current_records(*host_.history_search_cache)) {
                release_index_file_pages(*records);
            }
        }
        ASSERT_TRUE(*ended) << "the damaging program failed";
        if (const auto records = current_records(*host_.history_search_cache)) {
            release_index_file_pages(*records);
        }
        forget_reply();
        compare_variants_with_the_plain_path(host_, damage.name);
        if (loaded && loaded->file) {
            EXPECT_EQ(current_records(*host_.history_search_cache), loaded)
                << "the rows read at the start serve on";
        }

        // The next start finds the damage, refuses the file and writes it anew.
        log_lines.str("");
        const auto damaged = file_id();
        start();
        held.run_all();
        EXPECT_TRUE(host_.history_search_cache->index_file.lock()->refused);
        EXPECT_NE(log_lines.str().find("search index file"), std::string::npos)
            << "the refusal is logged: " << log_lines.str();
        compare_variants_with_the_plain_path(host_, std::string(damage.name) + ", started again");
        ASSERT_TRUE(pause());
        EXPECT_FALSE(host_.history_search_cache->index_file.lock()->refused);
        ASSERT_TRUE(file_id().has_value());
        EXPECT_NE(file_id(), damaged) << "written anew";
        ASSERT_EQ(std::to_string(std::filesystem::file_size(file)), size);
    }
}

}  // namespace
}  // namespace qm
