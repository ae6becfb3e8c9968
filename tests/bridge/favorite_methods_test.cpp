// The favorites methods as a client calls them through the router: each reaches its operation,
// and failures come back with the code of their kind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/method_table.h"
#include "bridge/router.h"
#include "core/config/data_layout.h"
#include "core/config/files/global_config_set.h"
#include "core/model/favor_item_views.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

class FavoriteMethods : public ::testing::Test {
protected:
    void SetUp() override {
        for (const FavorRecord& record :
             {test::favorite("F", std::nullopt, true, 1000), test::favorite("a", "F", false, 2000),
              test::favorite("b", "F", false, 3000)}) {
            ASSERT_TRUE(insert_favor_item_row(*host_.store->lock(), record, -1).has_value());
        }
    }

    Json call(std::string_view method, const Json& params = Json()) {
        Json body = Json{{"id", "r"}, {"method", method}};
        if (!params.is_null()) {
            body["params"] = params;
        }
        return run_host_request(host_, body.dump());
    }
    Json result_of(std::string_view method, const Json& params = Json()) {
        const Json reply = call(method, params);
        EXPECT_EQ(reply.at("ok"), true) << method << ": " << reply.dump();
        return reply.value("result", Json());
    }
    Json error_of(std::string_view method, const Json& params) {
        const Json reply = call(method, params);
        EXPECT_EQ(reply.at("ok"), false) << method << ": " << reply.dump();
        return reply.value("error", Json());
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
};

// The RPC endpoint writes the tree's reply straight to text: the same bytes as the reply value
// serialised, in every envelope form, and a failure of the read is the serialised failure.
TEST_F(FavoriteMethods, TheTreesTextReplyIsTheSerialisedReply) {
    FavorRecord odd = test::favorite("\xe6\x94\xb6 \"odd\" \\", "F", false, 4000);
    odd.name = "tab\there\x02 \xf0\x9f\x98\x80 bad\xfe";
    ASSERT_TRUE(insert_favor_item_row(*host_.store->lock(), odd, -1).has_value());
    for (const std::string_view body :
         {R"({"id":"r","method":"favor.tree.get"})",
          R"({"method":"favor.tree.get","params":{"x":1},"id":"\u00e9\"q"})",
          R"(["7","favor.tree.get",null])", R"({"id":"r","method":"favor.search"})",
          R"({"id":"r","method":"favor.tree.gets"})", R"({"id":" ","method":"favor.tree.get"})",
          R"({"id":"r","method":"favor.tree.get",)", "null"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(run_host_request_text(host_, body),
                  dump_json_compact(run_host_request(host_, body)));
    }
    // A configuration that cannot be read fails the read: the failure's reply, nothing else.
    std::filesystem::create_directories(favor_config_file(*host_.layout) / "in-the-way");
    const std::string_view body = R"({"id":"r","method":"favor.tree.get"})";
    const std::string failed = run_host_request_text(host_, body);
    EXPECT_TRUE(failed.starts_with(R"({"id":"r","ok":false,"error":)")) << failed;
    EXPECT_EQ(failed, dump_json_compact(run_host_request(host_, body)));
}

TEST_F(FavoriteMethods, ReadingMethodsAnswerTheTreePagesAndRows) {
    const Json tree = result_of("favor.tree.get", Json{{"ignored", true}});
    EXPECT_EQ(tree.at("orderedRootItems"), Json::array({"F"}));
    EXPECT_EQ(tree.at("childrenById").at("F"), Json::array({"a", "b"}));

    const Json page =
        result_of("favor.search", Json{{"parentId", "F"}, {"projection", "IDSMATCH"}});
    EXPECT_EQ(page.at("total"), 2);
    EXPECT_EQ(page.at("hits").size(), 2U);

    const Json rows = result_of("favor.item.getByIds", Json{{"ids", {"b", "a", "b"}}});
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows.at(1).at("id"), "b");

    const Json detail = result_of("favor.item.get", Json{{"id", "a"}});
    auto stored = select_favor_item_by_id(*host_.store->lock(), "a");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(detail, build_favor_item_detail(*stored));
}

TEST_F(FavoriteMethods, FailuresCarryTheCodeOfTheirKind) {
    struct Case {
        const char* method;
        Json params;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"favor.item.get", Json{{"id", "zz"}}, "NOT_FOUND", "Favorite not found."},
        {"favor.item.get", Json{{"id", ""}}, "BAD_REQUEST", "endId is required."},
        {"favor.item.getByIds", Json(), "BAD_REQUEST", "Request body is required."},
        {"favor.item.delete", Json{{"id", "zz"}}, "NOT_FOUND", "Item not found."},
        {"favor.item.update", Json{{"id", "zz"}}, "NOT_FOUND", "Favorite not found."},
        {"favor.item.update", Json{{"id", "a"}, {"title", "t"}, {"expectedRevision", "sha256:0"}},
         "WRITE_CONFLICT",
         "The item was changed in another window; nothing was saved. Reload and try again."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.method, c.params), (Json{{"code", c.code}, {"message", c.message}}))
            << c.method << " " << c.params.dump();
    }
    auto kept = select_favor_item_by_id(*host_.store->lock(), "a");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->name, "name of a");
}

TEST_F(FavoriteMethods, WritingMethodsUpdateAndDelete) {
    const Json updated = result_of("favor.item.update", Json{{"id", "a"}, {"title", " New "}});
    EXPECT_EQ(updated.at("title"), "New");
    // F is the default folder (the only one) and stays; its items go one by one.
    EXPECT_EQ(result_of("favor.item.delete", Json{{"itemId", "a"}}), (Json{{"ok", true}}));
    EXPECT_EQ(result_of("favor.batchDelete", Json{{"ids", {"b", "zz"}}}),
              (Json{{"ok", true}, {"count", 1}}));
    EXPECT_EQ(result_of("favor.batchDelete", Json{{"ids", {"F"}}}),
              (Json{{"ok", true}, {"count", 0}}));
    EXPECT_EQ(result_of("favor.batchDelete"), (Json{{"ok", true}, {"count", 0}}));
    auto left = select_all_favor_items(*host_.store->lock());
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(test::ids_of(*left), std::vector<std::string>{"F"});
}

TEST_F(FavoriteMethods, ActionMetadataAsksTheLauncherAndFallsBackToAnEmptyList) {
    // No launcher connected: [] at once, the launcher is not called.
    bool called = false;
    fixture_.fakes.launcher_sessions->on_call_launcher_method =
        [&](std::string_view, std::string_view, const Json&, std::chrono::milliseconds) {
            called = true;
            return Expected<Json, std::string>(Json::array());
        };
    EXPECT_EQ(result_of("ulvoran.action.metadata.batch.get", Json{{"ids", {"x"}}}), Json::array());
    EXPECT_FALSE(called);

    fixture_.fakes.launcher_sessions->on_pick_launcher_session = []() {
        return std::optional<std::string>("pipe");
    };
    struct Sent {
        std::string method;
        Json payload;
        std::chrono::milliseconds limit{};
    };
    std::vector<Sent> sent;
    Expected<Json, std::string> answer =
        Json::parse(R"([{"Id":"x","Title":"T","Meta":{"Icon":1}}])");
    fixture_.fakes.launcher_sessions->on_call_launcher_method =
        [&](std::string_view, std::string_view method, const Json& payload,
            std::chrono::milliseconds limit) {
            sent.push_back({std::string(method), payload, limit});
            return answer;
        };

    EXPECT_EQ(result_of("ulvoran.action.metadata.batch.get",
                        Json{{"actionIds", {"x", 2}}, {"ids", {"y"}}}),
              Json::parse(R"([{"id":"x","title":"T","meta":{"icon":1}}])"));
    result_of("ulvoran.action.metadata.batch.get", Json{{"actionIds", "x"}, {"ids", {"y"}}});
    result_of("ulvoran.action.metadata.batch.get", Json());
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[0].method, "ulvoran.getActionMetadataBatch");
    EXPECT_EQ(sent[0].payload, Json::parse(R"({"Items":["x",2]})"));
    EXPECT_EQ(sent[0].limit, std::chrono::milliseconds(2000));
    EXPECT_EQ(sent[1].payload, Json::parse(R"({"Items":["y"]})"));
    EXPECT_EQ(sent[2].payload, Json::parse(R"({"Items":[]})"));

    // A failed call or a result that is no list gives [].
    for (Expected<Json, std::string> other :
         {Expected<Json, std::string>(std::unexpected("Ulvoran RPC 连接已断开。")),
          Expected<Json, std::string>(Json::object())}) {
        answer = other;
        EXPECT_EQ(result_of("ulvoran.action.metadata.batch.get", Json::object()), Json::array());
    }
}

}  // namespace
}  // namespace qm
