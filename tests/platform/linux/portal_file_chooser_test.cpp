// The desktop portal's file chooser over a private session bus (dbus-daemon) with a stand-in
// portal written with python3-dbus: what the OpenFile call carries, how the Response becomes
// items, that only the portal itself can answer, and the fall-back when no portal is there.
#include "platform/linux/portal_file_chooser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/linux/desktop_file_dialogs.h"
#include "platform/sim/sim_desktop.h"
#include "tests/platform/linux/fake_portal.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/json_lines.h"

namespace qm::platform {
namespace {

using nlohmann::json;

// Each test has its own folder and bus, starts the fake portal with a JSON answer, calls
// run_portal_open_file on that bus, and compares the returned items or error with what it expects,
// in some tests also with the calls the portal wrote to its record. The members are declared in
// the order they depend on each other: the bus keeps its configuration in the folder, and the
// address is copied from the bus. Destruction runs the other way, so the portal ends before its
// bus and the folder goes last.
class PortalFileChooserTest : public ::testing::Test {
protected:
    PortalFileChooserTest() : bus_(folder_.path()), address_(bus_.address()) {
        test::write_test_file(folder_ / "fake_portal.py", test::kFakePortal);
    }

    // Starts the stand-in portal with its answer and waits until it owns its name.
    void start_portal(const json& answer) {
        // The new child starts before the assignment drops an old one, so a test that starts
        // several portals has to reset portal_ in between.
        portal_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", (folder_ / "fake_portal.py").string(),
                                     record().string(), answer.dump()},
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + address_});
        // read_line waits for the script and gives "" if it ends early, so a script that fails to
        // start is reported here instead of hanging the test.
        ASSERT_EQ(portal_->read_line(), "ready");
    }

    std::filesystem::path record() const { return folder_ / "calls.jsonl"; }

    // The calls the portal recorded.
    std::vector<json> calls() const {
        return test::read_json_lines(record());
    }

    test::TempFolder folder_;
    test::PrivateBus bus_;
    std::unique_ptr<test::ChildProcess> portal_;
    std::string address_;
};

TEST_F(PortalFileChooserTest, OpenFileCarriesTheRequestAndTheChosenUrisBecomePaths) {
    // Two local files, with a space as %20 and the UTF-8 bytes of 中 as %E4%B8%AD, and one URI that
    // has no local path.
    start_portal({{"response", 0},
                  {"uris",
                   {"file:///home/u/a%20b.png", "file:///home/u/%E4%B8%AD.jpg",
                    "https://example.org/c.png"}}});
    OpenDialogRequest request;
    request.title = "选择背景图片";
    request.file_types = {{"图片文件", "*.png;*.jpg"}, {"所有文件", "*.*"}};
    request.start_folder = "/home/u";
    request.owner = 0x1e00003;
    const auto answer = run_portal_open_file(address_, request);
    ASSERT_TRUE(answer) << answer.error().message;
    // There are two layers: the outer one tells an answer from a failure, the inner one is empty
    // when the user cancelled.
    ASSERT_TRUE(*answer);
    // The https URI keeps its place as nullopt and is not dropped, so three URIs give three items.
    EXPECT_EQ(**answer,
              (std::vector<DialogItem>{"/home/u/a b.png", "/home/u/中.jpg", std::nullopt}));

    const auto recorded = calls();
    ASSERT_EQ(recorded.size(), 1U);
    const json& call = recorded[0];
    // The owner window 0x1e00003 goes as hexadecimal digits after "x11:", without the 0x.
    EXPECT_EQ(call["parent"], "x11:1e00003");
    EXPECT_EQ(call["title"], "选择背景图片");
    const json& options = call["options"];
    // Every option is recorded as a pair of its D-Bus type and its value, so a wrong type fails
    // the test as well as a wrong value.
    EXPECT_EQ(options["modal"], json::parse(R"(["b", true])"));
    EXPECT_EQ(options["multiple"], json::parse(R"(["b", false])"));
    EXPECT_EQ(options["directory"], json::parse(R"(["b", false])"));
    // Portal globs are case-sensitive, so each letter becomes a pair: "*.png" turns into
    // "*.[pP][nN][gG]". A pattern list is split at the semicolon, and "*.*" becomes "*", since as
    // a glob it would miss names without a dot.
    EXPECT_EQ(options["filters"], json::parse(R"J(["a(sa(us))", [
        ["图片文件", [[0, "*.[pP][nN][gG]"], [0, "*.[jJ][pP][gG]"]]],
        ["所有文件", [[0, "*"]]]]])J"));
    // The folder goes as bytes ending in a NUL.
    EXPECT_EQ(options["current_folder"],
              json::parse(R"(["ay", [47, 104, 111, 109, 101, 47, 117, 0]])"));
    EXPECT_EQ(options["handle_token"][0], "s");
}

TEST_F(PortalFileChooserTest, FoldersSeveralAndNoOwner) {
    start_portal({{"response", 0}, {"uris", {"file:///srv/a", "file:///srv/b"}}});
    OpenDialogRequest request;
    request.title = "选择文件夹";
    request.pick_folders = true;
    request.multiple_selection = true;
    // Given on purpose, to see below that file types are left out when folders are picked.
    request.file_types = {{"ignored", "*.txt"}};
    const auto answer = run_portal_open_file(address_, request);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, DialogAnswer(std::vector<DialogItem>{"/srv/a", "/srv/b"}));
    const std::vector<json> recorded = calls();
    ASSERT_EQ(recorded.size(), 1U);
    const json& options = recorded[0]["options"];
    // With no owner the parent is the empty string, not "x11:0".
    EXPECT_EQ(recorded[0]["parent"], "");
    EXPECT_EQ(options["multiple"], json::parse(R"(["b", true])"));
    EXPECT_EQ(options["directory"], json::parse(R"(["b", true])"));
    EXPECT_FALSE(options.contains("filters"));
    EXPECT_FALSE(options.contains("current_folder"));
}

TEST_F(PortalFileChooserTest, EndingsOtherThanAChoice) {
    struct Case {
        const char* what;
        json answer;
        const char* error;  // none: a cancel
    };
    // Response 1 is a cancel, which counts as success with no items. Response 2 and a portal that
    // leaves the bus before answering are errors.
    const std::vector<Case> cases = {
        {"cancelled", {{"response", 1}, {"uris", json::array()}}, nullptr},
        {"ended otherwise", {{"response", 2}, {"uris", json::array()}}, "response 2"},
        {"portal gone",
         {{"response", 0}, {"uris", json::array()}, {"vanish", true}},
         "left the session bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_portal(c.answer);
        const auto answer = run_portal_open_file(address_, {.title = "t"});
        if (c.error != nullptr) {
            ASSERT_FALSE(answer);
            // The portal had taken the call, so this must not look like a missing portal, which is
            // what sends the dialogs to another program.
            EXPECT_FALSE(answer.error().unanswered);
            EXPECT_NE(answer.error().message.find(c.error), std::string::npos)
                << answer.error().message;
        } else {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(*answer, DialogAnswer());
        }
        // Ends and reaps this portal before the next case starts one that needs the same bus name.
        portal_.reset();
    }
}

TEST_F(PortalFileChooserTest, OnlyThePortalCanAnswer) {
    start_portal({{"response", 0}, {"uris", {"file:///real"}}, {"spoof", true}});
    const auto answer = run_portal_open_file(address_, {.title = "t"});
    ASSERT_TRUE(answer) << answer.error().message;
    // The whole answer is compared, so an extra or different item fails the test just as a missing
    // one does.
    EXPECT_EQ(*answer, DialogAnswer(std::vector<DialogItem>{"/real"}));
}

TEST_F(PortalFileChooserTest, AnswerOnAnotherRequestPathIsFollowed) {
    start_portal({{"response", 0}, {"uris", {"file:///moved"}}, {"moved", true}});
    // Succeeds only if the client listens on the request path the portal really uses, not just on
    // one worked out from its handle_token.
    const auto answer = run_portal_open_file(address_, {.title = "t"});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, DialogAnswer(std::vector<DialogItem>{"/moved"}));
}

TEST_F(PortalFileChooserTest, APortalThatNeverTakesTheCallCountsAsNone) {
    start_portal({{"response", 0}, {"uris", {"file:///never"}}, {"hang", true}});
    // The third argument limits the wait for the portal to take the call, so the hang costs 300 ms
    // here.
    const auto unanswered =
        run_portal_open_file(address_, {.title = "t"}, std::chrono::milliseconds(300));
    ASSERT_FALSE(unanswered);
    EXPECT_TRUE(unanswered.error().unanswered);
    EXPECT_NE(unanswered.error().message.find("no desktop portal file chooser answers"),
              std::string::npos)
        << unanswered.error().message;
    // The call did reach the portal; "unanswered" therefore also covers a call that was delivered
    // but got no reply in time.
    EXPECT_EQ(calls().size(), 1U);

    // The dialogs then go to the dialog program.
    SimDesktop desktop;
    desktop.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", address_);
    desktop.set_environment_variable("DISPLAY", ":42");
    // PATH holds only this folder, so an installed dialog program cannot stand in for the stub
    // written below.
    desktop.set_environment_variable("PATH", (folder_ / "bin").string());
    std::filesystem::create_directories(folder_ / "bin");
    test::write_test_file(folder_ / "bin" / "zenity", "#!/bin/sh\necho /from/zenity\n");
    std::filesystem::permissions(folder_ / "bin" / "zenity", std::filesystem::perms::owner_all);
    std::vector<std::string> warnings;
    DesktopFileDialogs dialogs(
        desktop.platform()->system, [&](const std::string& line) { warnings.push_back(line); },
        std::chrono::milliseconds(300));
    EXPECT_EQ(dialogs.browse_for_folder({"t", std::nullopt, 0}), "/from/zenity");
    // Falling back is normal operation and gives no warning.
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PortalFileChooserTest, WithoutAPortalTheDialogProgramsServe) {
    const auto unanswered = run_portal_open_file(address_, {.title = "t"});
    ASSERT_FALSE(unanswered);
    EXPECT_TRUE(unanswered.error().unanswered);
    // The private bus activates nothing, so a call to a name nobody owns fails with this error and
    // needs no time limit.
    EXPECT_NE(unanswered.error().message.find("ServiceUnknown"), std::string::npos)
        << unanswered.error().message;

    SimDesktop desktop;
    desktop.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", address_);
    desktop.set_environment_variable("DISPLAY", ":42");
    desktop.set_environment_variable("PATH", (folder_ / "bin").string());
    std::vector<std::string> warnings;
    // One object serves all three stages below, so it has to notice a program or portal that
    // appears after an earlier attempt failed.
    DesktopFileDialogs dialogs(desktop.platform()->system,
                               [&](const std::string& line) { warnings.push_back(line); });
    std::filesystem::create_directories(folder_ / "bin");
    // The bin folder exists but is still empty, so neither a portal nor a program can serve, and
    // the error names the portal.
    const auto none = dialogs.run({.title = "t"});
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().find("no desktop portal file chooser answers"), std::string::npos)
        << none.error();

    test::write_test_file(folder_ / "bin" / "zenity", "#!/bin/sh\necho /from/zenity\n");
    std::filesystem::permissions(folder_ / "bin" / "zenity", std::filesystem::perms::owner_all);
    EXPECT_EQ(dialogs.browse_for_folder({"t", std::nullopt, 0}), "/from/zenity");

    // Once a portal answers, it is asked first.
    start_portal({{"response", 0}, {"uris", {"file:///from/portal"}}});
    // The zenity stub is still in place, so this path shows that the portal is preferred.
    EXPECT_EQ(dialogs.browse_for_folder({"t", std::nullopt, 0}), "/from/portal");
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace qm::platform
