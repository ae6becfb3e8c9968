/*
 * Drives the text action list, upsert and delete requests through the router against a host that
 * keeps its actions both in memory and in a JSON file. An action's id is its position in the list,
 * so a deletion renumbers what follows. Each test starts with the same three actions in both
 * places, and the checks demand that a successful edit reaches both and a failed one neither. The
 * last test skips the router and calls the host's upsert function from several threads at once.
 */
#include "core/text_actions/service/text_action_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/router.h"
#include "core/config/data_layout.h"
#include "core/config/files/config_loaders.h"
#include "core/host/host_handle.h"
#include "core/text_actions/text_actions.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// A host whose Configs folder lies in a fresh test folder and whose list (and file) holds three
// Send actions titled a, b and c.
class TextActionMethods : public ::testing::Test {
protected:
    TextActionMethods() {
        auto layout = make_data_layout(folder_.path());
        std::filesystem::create_directories(layout.configs);
        // Taken from the layout before it is moved into the host, after which the local must not
        // be read.
        file_ = layout.configs / "TextActionData.json";
        host_.layout = std::make_shared<const DataLayout>(std::move(layout));
        std::vector<Json> actions;
        for (const char* title : {"a", "b", "c"}) {
            // EXPECT rather than ASSERT, since GoogleTest's fatal assertions cannot be used in a
            // constructor.
            EXPECT_TRUE(
                upsert_text_action(actions, Json{{"type", "Send"}, {"title", title}}).has_value());
        }
        // The file is written from the same vector that is then moved into the host, so both agree
        // before the first request.
        EXPECT_TRUE(write_text_action_data(file_, actions).has_value());
        test::set_host_text_actions(host_, std::move(actions));
    }

    Json call(std::string_view method, const Json& params) {
        Json body = Json{{"id", "t"}, {"method", method}};
        if (!params.is_null()) {
            body["params"] = params;
        }
        return run_host_request(host_, body.dump());
    }

    Json listed() {
        // The extra members show that the list request ignores parameters it does not know.
        const Json reply = call("textAction.list.get", Json{{"id", "0"}, {"junk", 1}});
        EXPECT_EQ(reply.at("ok"), true) << reply.dump();
        return reply.at("result");
    }

    // The titles of the listed actions, each checked to carry its position as id.
    std::vector<std::string> listed_titles() {
        std::vector<std::string> titles;
        const Json catalog = listed();
        for (std::size_t i = 0; i < catalog.at("actions").size(); ++i) {
            const Json& view = catalog.at("actions").at(i);
            // Ids have to run 0, 1, 2 without gaps after every edit, because later requests name
            // actions by them.
            EXPECT_EQ(view.at("id"), std::to_string(i));
            titles.push_back(view.at("title").get<std::string>());
        }
        return titles;
    }

    // The host's list equals what the file holds.
    void expect_file_matches_list() {
        const auto loaded = load_text_action_data(file_);
        // A fatal failure leaves only this helper; the calling test carries on.
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(*loaded, test::host_text_actions(host_));
    }

    // Declared before host_, so it is destroyed after it and the folder outlasts the host that
    // writes there.
    test::TempFolder folder_;
    std::filesystem::path file_;
    HostCore host_ = test::blank_host_core(28965);
};

TEST_F(TextActionMethods, ListServesTheCatalogueOfTheHostsList) {
    const Json catalog = listed();
    EXPECT_EQ(catalog, text_actions_catalog_json(test::host_text_actions(host_)));
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(catalog.at("types").size(), 6u);
    EXPECT_EQ(catalog.at("internalTypes").size(), 5u);
    EXPECT_EQ(catalog.at("regexOptions").size(), 4u);
}

TEST_F(TextActionMethods, UpsertReplacesTheNamedPositionOrAppends) {
    struct Case {
        Json id;  // null: no "id" member
        std::string answered_id;
        std::vector<std::string> titles;
    };
    // Only a string that reads as an existing position replaces: "+2" and " 2 " both mean 2. "3"
    // is one past the end, and it appends, as do "-1", "abc", the number 1 and a missing id; each
    // of these is answered with the new position 3.
    const std::vector<Case> cases = {
        {"1", "1", {"a", "new", "c"}},       {"+2", "2", {"a", "b", "new"}},
        {" 2 ", "2", {"a", "b", "new"}},     {"3", "3", {"a", "b", "c", "new"}},
        {"-1", "3", {"a", "b", "c", "new"}}, {"abc", "3", {"a", "b", "c", "new"}},
        {1, "3", {"a", "b", "c", "new"}},    {Json(), "3", {"a", "b", "c", "new"}},
    };
    const std::vector<Json> original = test::host_text_actions(host_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.dump());
        // Only the list in memory is reset; the file still holds the previous row's result. The
        // match at the end of the row therefore shows that an upsert writes out the host's whole
        // list.
        test::set_host_text_actions(host_, original);
        Json params{{"type", "pair"}, {"title", "new"}, {"data", {{"Prefix", "<"}}}};
        if (!c.id.is_null()) {
            params["id"] = c.id;
        }
        const Json reply = call("textAction.item.upsert", params);
        ASSERT_EQ(reply.at("ok"), true) << reply.dump();
        EXPECT_EQ(reply.at("result").at("id"), c.answered_id);
        // The type was sent as "pair": it is matched without regard to case and answered in its
        // standard spelling.
        EXPECT_EQ(reply.at("result").at("type"), "Pair");
        EXPECT_EQ(reply.at("result").at("summary"), "<…");
        EXPECT_EQ(listed_titles(), c.titles);
        expect_file_matches_list();
    }
}

TEST_F(TextActionMethods, UpsertFailuresChangeNeitherListNorFile) {
    const std::vector<Json> before = test::host_text_actions(host_);
    const std::string file_before = test::read_test_file(file_);
    struct Case {
        Json params;
        std::string error;
    };
    // The type is trimmed before it is quoted in the message, and a valid id "0" does not rescue
    // an unsupported one. The number 2 is treated like an empty type, so nothing follows the
    // colon.
    const std::vector<Case> cases = {
        {Json(), R"({"code":"BAD_REQUEST","message":"Request body is required."})"},
        {Json{{"type", " MultiReplace "}, {"id", "0"}},
         R"({"code":"BAD_REQUEST","message":"Unsupported text action type: MultiReplace"})"},
        {Json{{"type", 2}}, R"({"code":"BAD_REQUEST","message":"Unsupported text action type: "})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        EXPECT_EQ(call("textAction.item.upsert", c.params).at("error").dump(), c.error);
        EXPECT_EQ(test::host_text_actions(host_), before);
        EXPECT_EQ(test::read_test_file(file_), file_before);
    }
}

TEST_F(TextActionMethods, DeleteRemovesTheNamedPosition) {
    Json reply = call("textAction.item.delete", Json{{"id", "0"}});
    EXPECT_EQ(reply.at("result").dump(), R"({"ok":true})");
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"b", "c"}));
    expect_file_matches_list();

    // "Id" counts when there is no "id".
    reply = call("textAction.item.delete", Json{{"Id", "+1"}});
    // After the first deletion b is 0 and c is 1, so "+1" removes c and leaves b.
    EXPECT_EQ(reply.at("result").dump(), R"({"ok":true})");
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"b"}));
    expect_file_matches_list();
}

TEST_F(TextActionMethods, DeleteOfNoPositionIsNotFoundAndChangesNothing) {
    const std::string file_before = test::read_test_file(file_);
    // Stricter than upsert, which appends when the id names nothing. "-0" is refused although "+1"
    // is accepted above, and a numeric "id" hides a usable "Id" beside it. "ID" is not a
    // recognised spelling.
    for (const Json& params :
         {Json{{"id", "3"}}, Json{{"id", "-0"}}, Json{{"id", 0}}, Json{{"id", 0}, {"Id", "0"}},
          Json(), Json::array({"0"}), Json{{"ID", "0"}}}) {
        SCOPED_TRACE(params.dump());
        EXPECT_EQ(call("textAction.item.delete", params).at("error").dump(),
                  R"({"code":"NOT_FOUND","message":"Text action not found."})");
        EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(test::read_test_file(file_), file_before);
    }
}

TEST_F(TextActionMethods, AFailedWriteKeepsTheOldListAndFile) {
    // A file this program cannot understand is reported and left as it is.
    test::write_test_file(file_, R"(["not", "an", "object"])");
    Json reply = call("textAction.item.upsert", Json{{"type", "Send"}, {"title", "d"}});
    ASSERT_EQ(reply.at("ok"), false);
    EXPECT_EQ(reply.at("error").at("code"), "INTERNAL_ERROR");
    // The message must name the file, so that a user can tell which one to look at.
    EXPECT_NE(reply.at("error").at("message").get<std::string>().find("TextActionData.json"),
              std::string::npos)
        << reply.dump();
    // A deletion has to respect the unreadable file as well, even though position 0 exists in
    // memory.
    reply = call("textAction.item.delete", Json{{"id", "0"}});
    EXPECT_EQ(reply.at("ok"), false);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(test::read_test_file(file_), R"(["not", "an", "object"])");

    // No Configs folder to write into (a plain file stands in its place).
    std::filesystem::remove_all(host_.layout->configs);
    // With a plain file at that path the folder cannot simply be created again, so the write has
    // to fail.
    test::write_test_file(host_.layout->configs, "in the way");
    reply = call("textAction.item.upsert", Json{{"type", "Send"}});
    EXPECT_EQ(reply.at("ok"), false) << reply.dump();
    // Only checked for being non-empty, as the wording may come from the operating system.
    EXPECT_FALSE(reply.at("error").at("message").get<std::string>().empty());
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(TextActionMethods, ConcurrentWritesNeverLoseAnEdit) {
    // Each writer appends its own actions; were two writes to work on copies of the same list,
    // one of them would be lost.
    constexpr int kWriters = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop changes it while the thread runs.
        writers.emplace_back([this, w] {
            for (int i = 0; i < kEach; ++i) {
                // Titles stay distinct as long as kEach is at most 100: writer 2 at step 7 adds
                // "207".
                const auto view = upsert_host_text_action(
                    host_, Json{{"type", "Send"}, {"title", std::to_string(w * 100 + i)}});
                EXPECT_TRUE(view.has_value());
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // 3 + 4 * 10 = 43 actions; listed_titles also checks that their ids run from 0 to 42.
    EXPECT_EQ(listed_titles().size(), 3u + kWriters * kEach);
    // Catches a file left with an older list than memory, which could happen if writes landed in
    // another order than the edits.
    expect_file_matches_list();
}

}  // namespace
}  // namespace qm
