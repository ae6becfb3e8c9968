// Every method of the router's table, called as a careless or hostile client would call it:
// without params, with an empty object, and with an id or ids of the wrong kind. What the client
// got wrong is its own fault, so the reply's code is never INTERNAL_ERROR, which is kept for
// the faults of the program and of what it relies on.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "bridge/method_table.h"
#include "bridge/router.h"
#include "core/config/data_root.h"
#include "core/host/host_core.h"
#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/support/lan_test_context.h"

namespace qm {
namespace {

// The methods whose answer to such a call is a real fault of this host, with the message that
// fault gives. Each reaches something this host does not have before it reads what it was
// sent, or reads nothing of it. No method of the table restarts or ends the process, so every
// one is called.
const std::map<std::string_view, std::string_view> kFaultsOfThisHost = {
    // Take no params; this host has no windows to hide or show.
    {"clip.window.hide", "hide_clip_window is not available in this process."},
    {"panel.show", "The favorite panel's showing is not available in this process."},
    // Reads the browser's tabs through the launcher, which is not connected here.
    {"favor.link.add", "Could not get the browser's tabs"},
    // Every member is optional; the change reaches the phone sync this process lacks.
    {"mobileSync.config.update", "Phone clipboard sync is not available in this process."},
};

TEST(ClientFaultCodes, NoMethodAnswersAClientsMalformedRequestAsAnInternalError) {
    // A store with one clip and a LAN context, so that each method gets as far as its request.
    test::ClipItemTestHost fixture;
    (void)test::install_lan_test_context(fixture.core);
    ClipRecord record = new_text_clip("alpha", "editor");
    record.id = "t1";
    fixture.insert(record);

    const Json malformed[] = {
        Json(),
        Json::object(),
        Json{{"id", 5}},
        Json{{"ids", "t1"}},
        Json{{"ids", Json::array({5, Json::object()})}},
    };
    std::size_t faults_seen = 0;
    for (const HostMethod& method : host_methods()) {
        const auto fault = kFaultsOfThisHost.find(method.name);
        for (const Json& params : malformed) {
            const Json body{{"id", "c"}, {"method", method.name}, {"params", params}};
            const HostResponse reply = dispatch_host_request(fixture.core, dump_json_compact(body));
            if (reply.ok) {
                continue;
            }
            ASSERT_TRUE(reply.error.has_value()) << method.name;
            const std::string_view code = host_error_code_name(reply.error->code);
            if (fault != kFaultsOfThisHost.end()) {
                EXPECT_EQ(code, "INTERNAL_ERROR") << method.name << " " << params.dump();
                EXPECT_TRUE(reply.error->message.starts_with(fault->second))
                    << method.name << " " << params.dump() << ": " << reply.error->message;
                ++faults_seen;
                continue;
            }
            EXPECT_NE(code, "INTERNAL_ERROR")
                << method.name << " " << params.dump() << ": " << reply.error->message;
        }
    }
    // Every listed method is still in the table and still fails so.
    EXPECT_EQ(faults_seen, kFaultsOfThisHost.size() * std::size(malformed));
}

// The shared readers' texts reach the client unchanged, with the client's code.
TEST(ClientFaultCodes, AMissingParameterIsABadRequestWithItsOwnText) {
    const test::ScopedUiLanguage english{UiLanguageCode::English};
    test::ClipItemTestHost fixture;
    (void)test::install_lan_test_context(fixture.core);
    struct Row {
        std::string_view method;
        Json params;
        std::string_view message;
    };
    const Row rows[] = {
        {"clip.items.detail.get", Json::object(), "endId is required."},
        {"clip.items.copy", Json(), "Request body is required."},
        {"clip.items.copy", Json{{"ids", Json::array({" "})}}, "ids is empty."},
        {"clip.items.paste", Json{{"id", ""}}, "id is required."},
        {"clip.items.search", Json::object(), "webSessionId is required."},
        {"clip.fifo.arm", Json{{"ids", Json::array({5})}}, "Unable to arm FIFO paste."},
        {"clip.webSession.delete", Json::object(), "sessionId is required."},
        {"favor.item.get", Json::object(), "endId is required."},
        {"panel.move", Json{{"itemId", "x"}}, "parentId is required."},
        {"lan.clipItems.send", Json{{"ids", Json::array()}}, "At least one clip item is required."},
        {"mobileSync.client.forget", Json{{"deviceId", 5}}, "deviceId is required"},
        {"textAction.item.upsert", Json{{"type", "nope"}}, "Unsupported text action type: nope"},
    };
    for (const Row& row : rows) {
        const Json body{{"id", "c"}, {"method", row.method}, {"params", row.params}};
        const Json reply = run_host_request(fixture.core, dump_json_compact(body));
        EXPECT_EQ(reply.value("error", Json()),
                  (Json{{"code", "BAD_REQUEST"}, {"message", row.message}}))
            << row.method << " " << row.params.dump();
    }
}

// The data management page's update (settings.form.update "dataLocation"): a value of the wrong
// type or a folder the rules refuse is the client's, as is asking to move a folder that the
// environment fixes or the older edition's folder where there is none. Each keeps its text and
// leaves the data-root file unwritten.
TEST(ClientFaultCodes, DataLocationRefusalsAreTheClientsWithTheirOwnText) {
    test::SettingsTestHost host;
    const std::filesystem::path base = host.folder.path();
    DataLocationSettings located;
    located.default_root = base / "default";
    located.program_folder = base / "program";
    located.documents_folder = base / "documents";
    DataLocationSettings fixed = located;
    fixed.override_root = (base / "elsewhere").string();
    struct Row {
        const DataLocationSettings* settings;
        Json values;
        std::string_view code;
        std::string_view message;
    };
    const Row rows[] = {
        {&located, Json{{"useLegacyDataRoot", "yes"}}, "BAD_REQUEST", "旧版数据目录选项必须是布尔值。"},
        {&located, Json{{"useLegacyDataRoot", 1}, {"dataFolder", "/x"}}, "BAD_REQUEST",
         "旧版数据目录选项必须是布尔值。"},
        {&located, Json{{"useLegacyDataRoot", nullptr}}, "BAD_REQUEST",
         "旧版数据目录选项必须是布尔值。"},
        {&located, Json{{"dataFolder", 5}}, "BAD_REQUEST", "数据文件夹必须是路径文本。"},
        {&located, Json{{"dataFolder", "relative/dir"}}, "BAD_REQUEST",
         "数据文件夹必须是有效的绝对路径。"},
        {&located, Json{{"dataFolder", (base / "program" / "data").string()}}, "BAD_REQUEST",
         "数据文件夹不能使用程序所在目录或其子目录。"},
        {&located, Json{{"useLegacyDataRoot", true}}, "NOT_FOUND",
         "没有检测到含 userdata.db 的旧版数据目录。"},
        {&fixed, Json{{"dataFolder", (base / "new").string()}}, "NOT_SUPPORTED",
         "环境变量已覆盖数据路径，无法在界面修改。"},
    };
    for (const Row& row : rows) {
        host.core.state->lock()->data_location = *row.settings;
        const Json body{{"id", "d"},
                        {"method", "settings.form.update"},
                        {"params", Json{{"configId", "dataLocation"}, {"values", row.values}}}};
        const Json reply = run_host_request(host.core, dump_json_compact(body));
        EXPECT_EQ(reply.value("error", Json()),
                  (Json{{"code", row.code}, {"message", row.message}}))
            << row.values.dump();
        EXPECT_FALSE(std::filesystem::exists(base / "default" / std::string(kDataRootFileName)))
            << row.values.dump();
    }
}

}  // namespace
}  // namespace qm
