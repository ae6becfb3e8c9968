// The pickers of the loopback API on a desktop with a portal: the real server, the host's pickers
// and the live file dialogs (platform/linux) on a private session bus, where a stand-in portal
// answers the file chooser; curl is the client. The route must answer with the folder the portal
// chose, a path with a space and non-ASCII letters included, and the portal must have been asked
// for the dialog the route stands for.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/host/host_handle.h"
#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "http/loopback/api_server.h"
#include "platform/linux/desktop_file_dialogs.h"
#include "tests/core/shell/service/files_test_host.h"
#include "tests/platform/linux/fake_portal.h"
#include "tests/support/host_state_access.h"
#include "tests/support/shell_test_context.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/json_lines.h"

namespace qm {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using nlohmann::json;

constexpr platform::WindowId kPickerOwnerWindow = 0x2a00005;

// "file://" and the path with every byte outside the unreserved set and "/" percent-escaped.
std::string portal_file_uri(std::string_view path) {
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || std::string_view("-._~/").find(c) != std::string::npos) {
            uri += c;
        } else {
            constexpr std::string_view kHex = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

class PickerRoutesPortalTest : public ::testing::Test {
protected:
    PickerRoutesPortalTest() : bus_(host_.folder.path()) {
        test::write_test_file(host_.folder / "fake_portal.py", test::kFakePortal);
        // The desktop process of a live start: dialogs allowed, the session bus known, no dialog
        // program on PATH to fall back to.
        host_.allow_dialogs();
        host_.desktop.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        host_.desktop.set_environment_variable("PATH", (host_.folder / "no-programs").string());
        auto live = std::make_shared<platform::Platform>(*host_.host.platform);
        live->file_dialogs = std::make_shared<platform::DesktopFileDialogs>(
            live->system, [this](const std::string& line) { warnings_.push_back(line); });
        host_.host.platform = live;
        // The shell's context carries the desktop it was built over: built again over this one.
        (void)test::install_shell_test_context(host_.host);
        test::set_history_window_handle(host_.host, kPickerOwnerWindow);
    }

    void SetUp() override {
        auto started = runtime::AsyncRuntime::start();
        ASSERT_TRUE(started.has_value()) << started.error();
        runtime_ = std::move(*started);
        auto acceptor = std::make_shared<tcp::acceptor>(
            runtime_->executor(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port_ = acceptor->local_endpoint().port();
        host_.host.api_port = port_;
        events_ = runtime::create_host_event_channel();
        ui_events_ = runtime::create_ui_event_channel();
        runtime::ApiServerState state{host_.host, *events_};
        runtime::UiEventSender ui_events = *ui_events_;
        runtime::AsyncRuntime* rt = runtime_.get();
        server_ = runtime_->spawn([acceptor, state, ui_events, rt]() {
            return http::serve_loopback_api(std::move(*acceptor), state, ui_events, *rt);
        });
    }

    void TearDown() override {
        if (runtime_) {
            runtime_->shutdown();
        }
    }

    void start_portal(const json& answer) {
        portal_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", (host_.folder / "fake_portal.py").string(),
                                     record().string(), answer.dump()},
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
        ASSERT_EQ(portal_->read_line(), "ready");
    }
    std::filesystem::path record() const { return host_.folder / "calls.jsonl"; }
    std::vector<json> calls() const {
        return test::read_json_lines(record());
    }

    // POSTs the body to the route with curl: the reply's body, then its status on a line of its
    // own.
    std::pair<std::string, std::string> post(std::string_view path, const std::string& body) {
        test::ChildProcess curl({"/usr/bin/curl", "-sS", "--max-time", "60", "-X", "POST",
                                 "--data-binary", body, "-w", "\n%{http_code}\n",
                                 "http://127.0.0.1:" + std::to_string(port_) + std::string(path)});
        std::string reply = curl.read_line();
        std::string status = curl.read_line();
        return {reply, status};
    }

    std::string make_dir(const std::string& name) {
        const auto path = std::filesystem::canonical(host_.folder.path()) / name;
        std::filesystem::create_directories(path);
        return path.string();
    }

    test::FilesHost host_;
    test::PrivateBus bus_;
    std::vector<std::string> warnings_;
    std::unique_ptr<test::ChildProcess> portal_;
    std::unique_ptr<runtime::AsyncRuntime> runtime_;
    std::optional<runtime::EventTextSender> events_;
    std::optional<runtime::UiEventSender> ui_events_;
    runtime::TaskHandle server_;
    std::uint16_t port_ = 0;
};

TEST_F(PickerRoutesPortalTest, TheRouteAnswersTheFoldersThePortalChose) {
    const std::string start = make_dir("start");
    const std::string chosen = make_dir("中文 folder");
    const std::string dashed = make_dir("-dash");
    start_portal({{"response", 0},
                  {"uris", {portal_file_uri(chosen), portal_file_uri(dashed), "file:///nowhere/at/all"}}});

    const auto [reply, status] =
        post("/api/clip/ui/pick-directories", json{{"initialPath", " " + start + " "}}.dump());
    EXPECT_EQ(status, "200");
    EXPECT_EQ(json::parse(reply), (json{{"paths", {chosen, dashed}}, {"cancelled", false}}));

    const std::vector<json> recorded = calls();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0]["parent"], "x11:2a00005");
    const json& options = recorded[0]["options"];
    EXPECT_EQ(options["directory"], json::parse(R"(["b", true])"));
    EXPECT_EQ(options["multiple"], json::parse(R"(["b", true])"));
    std::vector<int> folder_bytes(start.begin(), start.end());
    folder_bytes.push_back(0);
    EXPECT_EQ(options["current_folder"], (json{"ay", folder_bytes}));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(PickerRoutesPortalTest, TheFolderBrowserRouteAnswersOneFolderAndACancel) {
    const std::string chosen = make_dir("one");
    start_portal({{"response", 0}, {"uris", {portal_file_uri(chosen)}}});
    auto [reply, status] = post("/api/clip/ui/pick-folder", "");
    EXPECT_EQ(status, "200");
    EXPECT_EQ(json::parse(reply), (json{{"path", chosen}, {"cancelled", false}}));
    const std::vector<json> recorded = calls();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0]["options"]["multiple"], json::parse(R"(["b", false])"));
    EXPECT_EQ(recorded[0]["options"]["directory"], json::parse(R"(["b", true])"));

    start_portal({{"response", 1}, {"uris", json::array()}});
    std::tie(reply, status) = post("/api/clip/ui/pick-folder", "");
    EXPECT_EQ(status, "200");
    EXPECT_EQ(reply, R"({"path":null,"cancelled":true})");
}

TEST_F(PickerRoutesPortalTest, APortalThatFailsIsACancelAndTheReasonIsLogged) {
    start_portal({{"response", 0}, {"uris", json::array()}, {"vanish", true}});
    const auto [reply, status] = post("/api/clip/ui/pick-files", "");
    EXPECT_EQ(status, "200");
    EXPECT_EQ(reply, R"({"paths":[],"cancelled":true})");
    ASSERT_EQ(warnings_.size(), 1U);
    EXPECT_NE(warnings_[0].find("left the session bus"), std::string::npos) << warnings_[0];
}

}  // namespace
}  // namespace qm
