// The management window's LAN page in a real program on a private X server, used as a user uses
// it, with a second real instance on a LAN of network namespaces (tests/e2e/live_lan_fixture.h):
// sharing switched on with the page's switch, the other device found in the devices drawer and
// paired with its code typed into the device's code field, a text typed into the composer and
// sent with Ctrl+Enter, a picture picked through the attach menu's image entry in the desktop's
// file dialog and sent, and a send to a stopped device that fails, offers Retry and is delivered
// by it once the device is back. The page's elements are read from the report's
// "managementControls", its state from "managementLan", the other side's through its API;
// screenshots are kept at each step, at 96 and at 144 dpi.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_lan_fixture.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::lan::kLanPatience;
using test::lan::LanInstance;
using test::lan::messages_with_text;

class LiveLanPage : public test::LiveWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LiveWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (::geteuid() != 0)
            GTEST_SKIP() << "making network namespaces and veth links needs root";
        ASSERT_NO_FATAL_FAILURE(keep_desktop_resources());
        ASSERT_NO_FATAL_FAILURE(set_dpi(GetParam()));
        // The desktop's file dialog (GTK) opens in the working folder, not on its recent files,
        // where a typed path is not taken: its settings come from a file of the test's.
        test::write_test_file(folder_ / "config" / "glib-2.0" / "settings" / "keyfile",
                              "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
        env_.push_back(std::make_unique<test::ScopedEnv>("GSETTINGS_BACKEND", "keyfile"));
        bridge_ = std::make_unique<test::lan::NetNamespace>();
        ASSERT_TRUE(bridge_->ready());
        ASSERT_TRUE(bridge_->run({"ip", "link", "add", "qmbr", "type", "bridge"}));
        ASSERT_TRUE(bridge_->run({"ip", "link", "set", "qmbr", "up"}));
    }

    // An instance on the LAN; the first one (`windowed`) runs in the test's session with its
    // report and its windows are the ones the test drives. Every instance starts in the
    // background as at sign-in: the others share the test's X server, where a history window of
    // theirs would open over the windows the test drives.
    LanInstance& add_instance(std::string name, bool windowed) {
        const int index = static_cast<int>(instances_.size()) + 1;
        test::lan::LanProgramStart how{.args = {"--background"}};
        if (windowed)
            how = {.args = {"--report", report_path().string(), "--background"},
                   .in_test_session = true};
        instances_.push_back(std::make_unique<LanInstance>(*bridge_, lan_folder_.path(), index,
                                                           std::move(name), true, std::move(how)));
        return *instances_.back();
    }

    static const Json* lan_of(const Json& report) { return report_object(report, "managementLan"); }
    static std::optional<Json> peer_row(const Json& report, const std::string& device_id) {
        if (const Json* lan = lan_of(report)) {
            for (const Json& peer : lan->at("peers")) {
                if (peer.value("deviceId", "") == device_id)
                    return peer;
            }
        }
        return std::nullopt;
    }
    static std::optional<Json> message_row(const Json& report, const std::string& text) {
        if (const Json* lan = lan_of(report)) {
            for (const Json& message : lan->at("messages")) {
                if (message.value("outgoing", false) && message.value("text", "") == text)
                    return message;
            }
        }
        return std::nullopt;
    }

    ::testing::AssertionResult click(const std::string& id) {
        return click_part_control(&management_controls, id);
    }
    // Waits (with the LAN's patience: discovery and presence take periods of their own) until
    // the report shows the LAN page and passes `done`; the last report seen stays in last_.
    bool wait_for_lan(const std::function<bool(const Json& report)>& done) {
        return test::poll_until(
            [&] {
                const auto current = report();
                if (!current)
                    return false;
                last_ = *current;
                try {
                    return lan_of(last_) != nullptr && done(last_);
                } catch (const Json::exception&) {
                    return false;
                }
            },
            kLanPatience);
    }
    static const Json& lan(const Json& report) { return *lan_of(report); }
    // The report, with the instance's stderr tail, for failure messages.
    std::string seen(LanInstance& instance) {
        const std::string err = instance.program().err();
        return last_.dump(2) + "\nstderr: " + err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
    }

    // Types `text` into the composer (a click into it first gives it the keyboard) and sends it
    // with Ctrl+Enter.
    void type_into_composer_and_send(const std::string& text) {
        ASSERT_TRUE(click("lan-composer-input")) << last_.dump(2);
        if (!text.empty())
            type(text);
        press("ctrl+Return");
    }

    // Sends `text` from the composer and waits until this side's row of it is delivered (its
    // status line a check mark) and `receiver` holds it in `conversation`; the statuses the row
    // went through are kept in `statuses`.
    void send_and_see_delivered(const std::string& text, LanInstance& sender, LanInstance& receiver,
                                const std::string& conversation, std::set<std::string>& statuses) {
        ASSERT_NO_FATAL_FAILURE(type_into_composer_and_send(text));
        EXPECT_TRUE(wait_for_lan([&](const Json& r) {
            const auto row = message_row(r, text);
            if (row)
                statuses.insert(row->value("status", ""));
            return row && row->value("status", "") == "delivered";
        })) << seen(sender);
        const auto row = message_row(last_, text);
        ASSERT_TRUE(row) << last_.dump(2);
        EXPECT_EQ(row->value("statusLine", ""), "✓");
        EXPECT_FALSE(row->value("retry", true));
        EXPECT_TRUE(test::poll_until(
            [&] { return messages_with_text(receiver, conversation, text).size() == 1; },
            kLanPatience))
            << receiver.ok("lan.conversations.list").dump();
    }
    // Sends the attached picture with a text and checks both sides: the other side holds it
    // byte for byte, this side's row shows it from its local copy.
    void send_picture(const std::string& picture_bytes, LanInstance& a, LanInstance& b,
                      const std::string& a_id, std::set<std::string>& statuses) {
        const std::string with_picture = "a picture";
        ASSERT_NO_FATAL_FAILURE(send_and_see_delivered(with_picture, a, b, "dm:" + a_id, statuses));
        // The other side holds the picture byte for byte.
        const auto arrived = messages_with_text(b, "dm:" + a_id, with_picture);
        ASSERT_EQ(arrived.size(), 1U);
        ASSERT_EQ(arrived[0].value("attachments", Json::array()).size(), 1U) << arrived[0].dump();
        const fs::path received = arrived[0].at("attachments")[0].value("localPath", "");
        EXPECT_TRUE(test::poll_until([&] {
            return fs::exists(received) && test::file_content(received) == picture_bytes;
        })) << received;
        // This side's row shows the picture from its local copy.
        const auto row = message_row(last_, with_picture);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->at("attachments").size(), 1U) << row->dump();
        const std::string attachment = row->at("attachments")[0].value("id", "");
        EXPECT_TRUE(wait_for_report(
            [&](const Json& r) { return management_shows(r, "lan-image:" + attachment); }, &last_))
            << last_.dump(2);
        screenshot("lan-image-delivered");
    }

    test::TempFolder lan_folder_;
    std::unique_ptr<test::lan::NetNamespace> bridge_;
    std::vector<std::unique_ptr<LanInstance>> instances_;
    Json last_;
};

TEST_P(LiveLanPage, SharingPairingTextPictureAndARetriedSendFromTheWindow) {
    LanInstance& a = add_instance("Alpha", true);
    LanInstance& b = add_instance("Bravo", false);
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(b.ready());
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("mode", "") == "live" && r.contains("keyboard"); },
        &last_))
        << seen(a);
    // The other device shares; this one does not yet.
    EXPECT_EQ(b.ok("lan.config.update", {{"enabled", true}}).value("enabled", false), true);
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();

    // The management window from the tray, then its LAN tab.
    ASSERT_NO_FATAL_FAILURE(choose_tray_entry("Open main window"));
    ASSERT_TRUE(click("management:lan")) << last_.dump(2) << seen(a);
    ASSERT_TRUE(wait_for_lan([](const Json& r) {
        return lan(r).value("active", false) && !lan(r).value("busy", true);
    })) << seen(a);
    EXPECT_FALSE(lan_of(last_)->value("enabled", true));
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return management_shows(r, "lan-enabled"); }, &last_));
    screenshot("lan-sharing-off");

    // The switch turns sharing on: the host serves and the page says so.
    ASSERT_TRUE(click("lan-enabled"));
    EXPECT_TRUE(wait_for_lan([](const Json& r) {
        return lan(r).value("enabled", false) && lan(r).value("running", false) &&
               !lan(r).value("busy", true);
    })) << seen(a);
    EXPECT_EQ(a.ok("lan.status.get").value("enabled", false), true);
    screenshot("lan-sharing-on");

    // The devices drawer lists the other device, unpaired, with a code field and Pair.
    ASSERT_TRUE(click("lan-devices"));
    EXPECT_TRUE(wait_for_lan([&](const Json& r) {
        return lan(r).value("devicesDrawerOpen", false) && peer_row(r, b_id).has_value() &&
               management_shows(r, "lan-pair-input:" + b_id);
    })) << seen(a);
    EXPECT_FALSE(peer_row(last_, b_id)->value("paired", true));
    screenshot("lan-devices-drawer");

    // The other side's code typed into the field; Pair pairs, and the device shows paired and
    // online.
    const std::string code = b.ok("lan.status.get").at("pairingCode").value("code", std::string());
    ASSERT_EQ(code.size(), 6U) << code;
    ASSERT_TRUE(click("lan-pair-input:" + b_id));
    type(code);
    screenshot("lan-code-typed");
    ASSERT_TRUE(click("lan-pair:" + b_id));
    EXPECT_TRUE(wait_for_lan([&](const Json& r) {
        const auto peer = peer_row(r, b_id);
        return peer && peer->value("paired", false) && peer->value("online", false);
    })) << seen(a);
    EXPECT_TRUE(test::poll_until([&] { return b.peer(a_id).value("paired", false); }, kLanPatience))
        << b.peer(a_id).dump();
    EXPECT_TRUE(wait_for_report(
        [&](const Json& r) { return management_shows(r, "lan-forget:" + b_id); }, &last_));
    screenshot("lan-paired");
    ASSERT_TRUE(click("lan-devices-close"));
    ASSERT_TRUE(wait_for_lan([](const Json& r) {
        return !lan(r).value("devicesDrawerOpen", true);
    })) << seen(a);

    // The direct conversation with the other device.
    const std::string conversation = "dm:" + b_id;
    ASSERT_TRUE(wait_for_lan([&](const Json& r) {
        return management_shows(r, "lan-conversation:" + conversation);
    })) << seen(a);
    ASSERT_TRUE(click("lan-conversation:" + conversation));
    ASSERT_TRUE(wait_for_lan([&](const Json& r) {
        return lan(r).value("selectedConversationId", "") == conversation;
    })) << seen(a);

    // A text from the composer reaches the other side; this side's row ends delivered.
    std::set<std::string> statuses;
    const std::string text = "hello from the window";
    ASSERT_NO_FATAL_FAILURE(send_and_see_delivered(text, a, b, "dm:" + a_id, statuses));
    for (const std::string& status : statuses)
        EXPECT_TRUE(status == "sending" || status == "queued" || status == "delivered") << status;
    screenshot("lan-text-delivered");

    // A picture through the attach menu's image entry and the desktop's file dialog.
    const fs::path picture = fs::canonical(folder_.path()) / "a picture.png";
    ASSERT_TRUE(
        test::command_succeeds("convert -size 64x48 gradient:red-blue '" + picture.string() + "'"));
    const std::string picture_bytes = test::file_content(picture);
    ASSERT_FALSE(picture_bytes.empty());
    ASSERT_TRUE(click("lan-attach"));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            const Json* lan = lan_of(r);
            return lan != nullptr && lan->value("attachMenuOpen", false) &&
                   management_shows(r, "lan-pick-image");
        },
        &last_))
        << seen(a);
    screenshot("lan-attach-menu");
    ASSERT_TRUE(click("lan-pick-image"));
    std::uint64_t dialog = 0;
    ASSERT_TRUE(test::poll_until([&] {
        dialog = std::strtoull(
            test::output_of("xdotool search --onlyvisible --class zenity 2>/dev/null | tail -1")
                .c_str(),
            nullptr, 10);
        return dialog != 0;
    })) << "no file dialog: "
        << seen(a);
    screenshot("lan-image-dialog");
    ASSERT_TRUE(test::command_succeeds("xdotool windowactivate --sync " + std::to_string(dialog)));
    ASSERT_TRUE(test::command_succeeds("xdotool key --clearmodifiers ctrl+l"));
    ASSERT_TRUE(test::command_succeeds("xdotool type --clearmodifiers --delay 30 '" +
                                       picture.string() + "'"));
    screenshot("lan-image-path-typed");
    ASSERT_TRUE(test::command_succeeds("xdotool key --clearmodifiers Return"));
    EXPECT_TRUE(test::poll_until([&] {
        return test::output_of("xdotool search --onlyvisible --class zenity 2>/dev/null").empty();
    })) << "the file dialog stayed open";
    // The pick outlives its own dialog taking the keyboard and the user's typing into it.
    ASSERT_TRUE(wait_for_lan([&](const Json& r) {
        const Json files = lan(r).value("composerFiles", Json::array());
        return files.size() == 1 && !lan(r).value("busy", true);
    })) << seen(a);
    screenshot("lan-image-attached");
    ASSERT_NO_FATAL_FAILURE(send_picture(picture_bytes, a, b, a_id, statuses));

    // With the other side stopped a send fails and offers Retry.
    b.stop();
    const std::string while_away = "while you were away";
    ASSERT_NO_FATAL_FAILURE(type_into_composer_and_send(while_away));
    std::string failed_id;
    EXPECT_TRUE(wait_for_lan([&](const Json& r) {
        const auto mine = message_row(r, while_away);
        if (!mine || !mine->value("retry", false))
            return false;
        failed_id = mine->value("id", "");
        return true;
    })) << seen(a);
    ASSERT_FALSE(failed_id.empty());
    EXPECT_EQ(message_row(last_, while_away)->value("status", ""), "failed") << last_.dump(2);
    ASSERT_TRUE(wait_for_report(
        [&](const Json& r) { return management_shows(r, "lan-retry:" + failed_id); }, &last_))
        << last_.dump(2);
    screenshot("lan-send-failed");

    // The other side back (still sharing) and seen online again: Retry delivers.
    b.restart();
    ASSERT_TRUE(b.ready());
    EXPECT_TRUE(wait_for_lan([&](const Json& r) {
        const auto peer = peer_row(r, b_id);
        return peer && peer->value("online", false);
    })) << seen(a);
    ASSERT_TRUE(click("lan-retry:" + failed_id));
    EXPECT_TRUE(wait_for_lan([&](const Json& r) {
        const auto mine = message_row(r, while_away);
        return mine && mine->value("status", "") == "delivered";
    })) << seen(a);
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(b, "dm:" + a_id, while_away).size() == 1; }, kLanPatience));
    screenshot("lan-retry-delivered");
}

INSTANTIATE_TEST_SUITE_P(Dpi, LiveLanPage, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return "At" + std::to_string(param_info.param);
                         });

}  // namespace
}  // namespace qm
