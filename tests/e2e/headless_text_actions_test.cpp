// The text actions over the loopback API of the real program, started headless and driven with
// curl: an action added, listed, replaced and deleted, TextActionData.json checked on disk after
// every step, the refusals that change nothing, and the list read back at the next start.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::kHangGuard;

class TextActionsHost : public test::ProgramHost {
public:
    // In English whatever the machine's language: the labels and refusals follow it.
    explicit TextActionsHost(std::filesystem::path data_root)
        : ProgramHost(std::move(data_root), {"--headless"}, {},
                      {{"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", "C.UTF-8"}, {"LANG", "C.UTF-8"}}) {}

    // A call whose request body is given as it is, for params that rpc() would leave out.
    Json raw_rpc(const std::string& body) {
        const std::string reply =
            test::curl({"-X", "POST", url("/api/rpc"), "-H", "Content-Type: application/json",
                        "--data-binary", body});
        try {
            return Json::parse(reply);
        } catch (const Json::exception&) {
            ADD_FAILURE() << body << " answered " << reply;
            return Json();
        }
    }
};

// The refusal of a call: its error code and message.
std::string refusal(const Json& reply) {
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
    return reply.contains("error") ? dump_json_compact(reply.at("error")) : reply.dump();
}

class HeadlessTextActions : public ::testing::Test {
protected:
    // The stored actions on disk, each written compactly; empty when there is no file.
    std::vector<std::string> stored_actions() const {
        std::vector<std::string> out;
        if (!std::filesystem::exists(file)) {
            return out;
        }
        const Json document = Json::parse(test::read_test_file(file));
        EXPECT_EQ(document.size(), 1u) << document.dump();
        for (const Json& action : document.at("Actions")) {
            out.push_back(dump_json_compact(action));
        }
        return out;
    }

    // The titles and ids the catalogue lists, "id:title" each.
    static std::vector<std::string> listed(TextActionsHost& host) {
        std::vector<std::string> out;
        const Json catalog = host.ok("textAction.list.get");
        for (const Json& view : catalog.at("actions")) {
            out.push_back(view.at("id").get<std::string>() + ":" +
                          view.at("title").get<std::string>());
        }
        return out;
    }

    test::TempFolder folder;
    std::filesystem::path data = folder / "data";
    std::filesystem::path file = data / "Configs" / "TextActionData.json";
};

const std::string kStoredDates =
    R"json({"Title":"Dates","Description":"","Type":"SingleReplace","Simulate":false,)json"
    R"json("SimulateDelay":0,"Group":"Text","Data":{"ObjType":2,"Pattern":"(?<y>\\d{4})-(\\d\\d)",)json"
    R"json("ReplaceMent":"${y}/$1","EscapePattern":false,"EscapeReplaceMent":true,"UseRegex":true,)json"
    R"json("Options":64}})json";
const std::string kStoredQuotes =
    R"json({"Title":"Quotes","Description":"wrap","Type":"Pair","Simulate":true,)json"
    R"json("SimulateDelay":100,"Group":"","Data":{"ObjType":6,"Prefix":"「","Suffix":"」",)json"
    R"json("MultiLines":false,"Trim":true}})json";
const std::string kStoredSend =
    R"json({"Title":"Sign","Description":"","Type":"Send","Simulate":false,"SimulateDelay":0,)json"
    R"json("Group":"","Data":{"ObjType":7,"Text":"-- me"}})json";

TEST_F(HeadlessTextActions, AddListReplaceAndDeleteThroughTheApi) {
    {
        TextActionsHost host(data);
        ASSERT_TRUE(host.ready());

        // A fresh data root has no actions, and the catalogue still offers its vocabularies.
        const Json empty = host.ok("textAction.list.get");
        EXPECT_TRUE(empty.at("actions").empty()) << empty.dump();
        EXPECT_EQ(empty.at("types").size(), 6u);
        EXPECT_EQ(empty.at("internalTypes").size(), 5u);
        EXPECT_EQ(empty.at("regexOptions").size(), 4u);

        // Added: the answer is the view with its position as id; the file holds the stored form.
        const Json added =
            host.ok("textAction.item.upsert", {{"type", " singlereplace "},
                                               {"title", " Dates "},
                                               {"group", "Text"},
                                               {"data",
                                                {{"Pattern", R"((?<y>\d{4})-(\d\d))"},
                                                 {"ReplaceMent", "${y}/$1"},
                                                 {"UseRegex", true},
                                                 {"Options", 64}}}});
        EXPECT_EQ(added.value("id", ""), "0") << added.dump();
        EXPECT_EQ(added.value("type", ""), "SingleReplace");
        EXPECT_EQ(added.value("typeLabel", ""), "Find and replace");
        EXPECT_EQ(added.value("summary", ""), R"((?<y>\d{4})-(\d\d))");
        EXPECT_EQ(stored_actions(), std::vector<std::string>{kStoredDates});

        host.ok("textAction.item.upsert",
                {{"Type", "Send"}, {"Title", "Sign"}, {"Data", {{"Text", "-- me"}}}});
        EXPECT_EQ(stored_actions(), (std::vector<std::string>{kStoredDates, kStoredSend}));
        EXPECT_EQ(listed(host), (std::vector<std::string>{"0:Dates", "1:Sign"}));
        const Json listed_view = host.ok("textAction.list.get").at("actions").at(0);
        EXPECT_EQ(dump_json_compact(listed_view), dump_json_compact(added));

        // Replaced by id: the same position, the old object dropped whole.
        const Json replaced =
            host.ok("textAction.item.upsert",
                    {{"id", " +1 "},
                     {"type", "Pair"},
                     {"title", "Quotes"},
                     {"description", "wrap"},
                     {"simulate", true},
                     {"simulateDelay", 250},
                     {"data", {{"Prefix", "「"}, {"Suffix", "」"}, {"Trim", true}}}});
        EXPECT_EQ(replaced.value("id", ""), "1") << replaced.dump();
        EXPECT_EQ(replaced.value("summary", ""), "「…」");
        EXPECT_EQ(stored_actions(), (std::vector<std::string>{kStoredDates, kStoredQuotes}));

        // An id that names no position appends.
        EXPECT_EQ(host.ok("textAction.item.upsert", {{"id", "7"},
                                                     {"type", "Send"},
                                                     {"title", "Sign"},
                                                     {"data", {{"Text", "-- me"}}}})
                      .value("id", ""),
                  "2");
        EXPECT_EQ(stored_actions(),
                  (std::vector<std::string>{kStoredDates, kStoredQuotes, kStoredSend}));

        // Refusals change neither the list nor the file.
        const std::vector<std::string> before = stored_actions();
        const std::string bytes_before = test::read_test_file(file);
        EXPECT_EQ(refusal(host.rpc("textAction.item.upsert", {{"type", "Bogus"}, {"id", "0"}})),
                  R"({"code":"BAD_REQUEST","message":"Unsupported text action type: Bogus"})");
        EXPECT_EQ(
            refusal(host.rpc("textAction.item.upsert", {{"type", " multireplace "}})),
            R"({"code":"BAD_REQUEST","message":"Unsupported text action type: multireplace"})");
        EXPECT_EQ(refusal(host.rpc("textAction.item.upsert")),
                  R"({"code":"BAD_REQUEST","message":"Request body is required."})");
        EXPECT_EQ(
            refusal(host.raw_rpc(R"({"id":"n","method":"textAction.item.upsert","params":null})")),
            R"({"code":"BAD_REQUEST","message":"Request body is required."})");
        for (const Json& params :
             {Json{{"title", "no id"}}, Json{{"id", "3"}}, Json{{"id", 0}}, Json{{"id", "-1"}}}) {
            EXPECT_EQ(refusal(host.rpc("textAction.item.delete", params)),
                      R"({"code":"NOT_FOUND","message":"Text action not found."})")
                << params.dump();
        }
        EXPECT_EQ(
            refusal(host.raw_rpc(R"({"id":"n","method":"textAction.item.delete","params":null})")),
            R"({"code":"NOT_FOUND","message":"Text action not found."})");
        EXPECT_EQ(test::read_test_file(file), bytes_before);
        EXPECT_EQ(listed(host), (std::vector<std::string>{"0:Dates", "1:Quotes", "2:Sign"}));

        // Deleted: the later actions move down one place.
        EXPECT_EQ(dump_json_compact(host.ok("textAction.item.delete", {{"id", "0"}})),
                  R"({"ok":true})");
        EXPECT_EQ(stored_actions(), (std::vector<std::string>{kStoredQuotes, kStoredSend}));
        EXPECT_EQ(listed(host), (std::vector<std::string>{"0:Quotes", "1:Sign"}));
        EXPECT_EQ(dump_json_compact(host.ok("textAction.item.delete", {{"Id", "1"}})),
                  R"({"ok":true})");
        EXPECT_EQ(stored_actions(), std::vector<std::string>{kStoredQuotes});

        host.process().send_signal(SIGKILL);
        ASSERT_TRUE(host.process().exit_status(kHangGuard).has_value());
    }
    // What was answered was on disk: the next start serves it.
    TextActionsHost restarted(data);
    ASSERT_TRUE(restarted.ready());
    const Json catalog = restarted.ok("textAction.list.get");
    ASSERT_EQ(catalog.at("actions").size(), 1u) << catalog.dump();
    const Json& view = catalog.at("actions").at(0);
    EXPECT_EQ(view.value("id", ""), "0");
    EXPECT_EQ(view.value("title", ""), "Quotes");
    EXPECT_EQ(view.value("simulateDelay", -1), 100);
    EXPECT_EQ(view.value("needInput", false), true);
}

// A built-in action stores the operation its data names, whatever the letter case, and answers
// it; data that names none as it should is refused and the file is left as it was.
TEST_F(HeadlessTextActions, ABuiltInActionStoresTheOperationItNamesOrIsRefused) {
    TextActionsHost host(data);
    ASSERT_TRUE(host.ready());
    struct Stored {
        Json data;
        std::string operation;  // as stored
        std::string summary;    // as answered
    };
    for (const Stored& c : {Stored{{{"Type", "StandardText"}}, "StandardText", "Normalize text"},
                            Stored{{{"type", " formatjson "}}, "FormatJson", "Format JSON"},
                            Stored{Json::object(), "RemoveEmptyLine", "Remove empty lines"}}) {
        SCOPED_TRACE(c.data.dump());
        const Json view =
            host.ok("textAction.item.upsert",
                    {{"id", "0"}, {"type", "Internal"}, {"title", "Tidy"}, {"data", c.data}});
        EXPECT_EQ(view.value("summary", ""), c.summary) << view.dump();
        EXPECT_EQ(stored_actions(),
                  std::vector<std::string>{
                      R"({"Title":"Tidy","Description":"","Type":"Internal","Simulate":false,)"
                      R"("SimulateDelay":0,"Group":"","Data":{"ObjType":1,"Type":")" +
                      c.operation + R"("}})"});
        EXPECT_EQ(host.ok("textAction.list.get").at("actions").at(0).value("summary", ""),
                  c.summary);
    }

    const std::string bytes_before = test::read_test_file(file);
    struct Refused {
        Json data;
        std::string message;
    };
    for (const Refused& c :
         {Refused{"StandardText", R"(Text action data must be a JSON object: \"StandardText\")"},
          Refused{Json::array({"StandardText"}),
                  R"(Text action data must be a JSON object: [\"StandardText\"])"},
          Refused{{{"Type", "Standard"}}, "Unsupported built-in operation: Standard"},
          Refused{{{"Type", 2}}, "Unsupported built-in operation: 2"}}) {
        SCOPED_TRACE(c.data.dump());
        for (const std::string id : {"0", "9"}) {
            EXPECT_EQ(
                refusal(host.rpc(
                    "textAction.item.upsert",
                    {{"id", id}, {"type", "Internal"}, {"title", "Other"}, {"data", c.data}})),
                R"({"code":"BAD_REQUEST","message":")" + c.message + R"("})");
        }
    }
    EXPECT_EQ(test::read_test_file(file), bytes_before);
    EXPECT_EQ(listed(host), std::vector<std::string>{"0:Tidy"});
}

}  // namespace
}  // namespace qm
