// The program's life on the desktop, end to end: a restart hands the data root over to a new
// process that waits for the old one, and the start-at-sign-in setting writes and removes the
// autostart entry.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {
namespace {

// The process started with the restart-parent argument on this data root; none while there is
// none.
std::optional<pid_t> replacement_on(const std::filesystem::path& data_root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string cmdline = file_content(entry.path() / "cmdline");
        if (cmdline.find(data_root.string()) != std::string::npos &&
            cmdline.find("--stowlark-restart-parent=") != std::string::npos) {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return std::nullopt;
}

class LiveLifecycle : public LiveWindow {};

TEST_F(LiveLifecycle, RestartHandsTheDataRootToANewProcess) {
    ASSERT_TRUE(start({"--background"}));
    host_->ok("clip.items.addText", {{"text", "kept across the restart"}});
    const std::filesystem::path data_root = folder_ / "data";

    const RouteReply reply = host_->request("POST", "/api/health/restart", "{}");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Json::parse(reply.body).value("ok", false), true) << reply.body;

    // The old process ends normally; the new one, started by it, then answers on the same port
    // with the same history.
    const auto status = host_->process().exit_status(kExitBound + 30s);
    ASSERT_TRUE(status) << "the old process did not exit: " << host_->process().err();
    EXPECT_EQ(*status, 0) << host_->process().err();
    std::optional<pid_t> replacement;
    ASSERT_TRUE(
        poll_until([&] { return (replacement = replacement_on(data_root)).has_value(); }, 30s));
    std::string texts;
    const bool answered = poll_until(
        [&] {
            const Json session = host_->rpc("clip.webSession.create");
            if (!session.value("ok", false)) {
                return false;
            }
            const std::string id = session.at("result").value("sessionId", "");
            const Json found = host_->rpc("clip.items.search", {{"webSessionId", id}});
            texts = found.dump();
            return found.value("ok", false);
        },
        30s);
    ::kill(*replacement, SIGTERM);
    ASSERT_TRUE(answered) << texts;
    EXPECT_NE(texts.find("kept across the restart"), std::string::npos) << texts;
    EXPECT_TRUE(poll_until([&] { return !replacement_on(data_root); }, 10s))
        << "the new process did not end after SIGTERM";
}

TEST_F(LiveLifecycle, LaunchAtSignInWritesAndRemovesTheAutostartEntry) {
    // The setting is on by default, so the first start writes the entry.
    ASSERT_TRUE(start({"--background"}));
    const auto entry = folder_ / "config" / "autostart" / "Galvorine.StowLark.desktop";
    const auto written = [&entry] {
        const std::string text = file_content(entry);
        return text.find("\nExec=\"") != std::string::npos &&
               text.find("quillmarsh\" --background\n") != std::string::npos;
    };
    EXPECT_TRUE(written()) << file_content(entry);

    host_->ok("settings.form.update",
              {{"configId", "homeGlobal"}, {"values", {{"LaunchAtStartup", false}}}});
    EXPECT_FALSE(std::filesystem::exists(entry));

    host_->ok("settings.form.update",
              {{"configId", "homeGlobal"}, {"values", {{"LaunchAtStartup", true}}}});
    EXPECT_TRUE(written()) << file_content(entry);
}

}  // namespace
}  // namespace qm::test
