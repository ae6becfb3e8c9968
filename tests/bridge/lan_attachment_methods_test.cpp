// The LAN attachment methods through the router: the attachment's file found in the stored
// messages, then opened or shown by the same desktop steps as the shell methods.
#include "bridge/lan_attachment_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/router.h"
#include "core/model/tables/payload_tables.h"
#include "core/util/json.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/lan_test_context.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Holds one stored message "m1" whose attachments have different kinds of paths, and a fake
// desktop that writes each open or reveal into log_ instead of doing it. A test sends a request
// with call() and then compares the reply and log_, so it sees both what the client is told and
// what the desktop was asked to do.
class LanAttachmentMethods : public ::testing::Test {
protected:
    LanAttachmentMethods() {
        (void)test::install_lan_test_context(fixture_.core);
        // canonical() resolves symbolic links in the temporary folder's path, so the expected
        // strings also match a path that was resolved on its way to the desktop.
        file_ = fs::canonical(fixture_.folder.path()) / "Photo.png";
        // The unnamed stream is closed at the end of the statement, so the file is on disk before
        // any request looks for it.
        std::ofstream(file_) << "x";
        // "a1" points at the file just written, "gone" at a name ending in .old that is never
        // created, and "rel" at a relative path.
        store("m1", Json::array({Json{{"id", "a1"}, {"localPath", file_.string()}},
                                 Json{{"id", "gone"}, {"localPath", (file_.string() + ".old")}},
                                 Json{{"id", "rel"}, {"localPath", "Photo.png"}}}));
        auto& desktop = *fixture_.fakes.shell_desktop;
        // The empty return value means success. The method then reports success to the client, and
        // the log line is the only trace of the step.
        desktop.on_open_target = [this](std::string_view target) -> Expected<void, std::string> {
            log_.push_back("open " + std::string(target));
            return {};
        };
        desktop.on_reveal_item = [this](std::string_view path) -> Expected<void, std::string> {
            log_.push_back("reveal " + std::string(path));
            return {};
        };
    }

    void store(std::string id, Json attachments) {
        const Json message{{"id", id}, {"attachments", std::move(attachments)}};
        // A failed ASSERT returns from store() alone; the caller goes on. The id is written twice,
        // as the row's key and inside the message JSON.
        ASSERT_TRUE(insert_lan_message_row(*fixture_.core.store->lock(), id, "all",
                                           dump_json_compact(message))
                        .has_value());
    }

    Json call(std::string_view method, const Json& params) {
        // The request goes in as text, so the router's parsing is part of what is tested.
        return run_host_request(fixture_.core,
                                Json{{"id", "r"}, {"method", method}, {"params", params}}.dump());
    }

    test::ClipItemTestHost fixture_;
    fs::path file_;
    std::vector<std::string> log_;
};

Json attachment_failure(std::string_view message, std::string_view code = "INTERNAL_ERROR") {
    return Json{{"code", code}, {"message", message}};
}

TEST_F(LanAttachmentMethods, RequestsAndTheirReplies) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const Json ok{{"ok", true}};
    const std::string file = file_.string();
    // log lists the desktop steps a case may cause. An empty one shows that the request was
    // refused before the desktop was reached. In the third case the path decides, although the
    // attachmentId beside it names a missing file.
    const struct {
        std::string method;
        Json params;
        Json expected;  // the result, or the error object
        std::vector<std::string> log;
    } cases[] = {
        {"lan.attachment.open", Json{{"attachmentId", "a1"}}, ok, {"open " + file}},
        {"lan.attachment.reveal", Json{{"attachmentId", "a1"}}, ok, {"reveal " + file}},
        // A path is used as sent, with the shell method's own checks.
        {"lan.attachment.open",
         Json{{"path", file}, {"attachmentId", "gone"}},
         ok,
         {"open " + file}},
        {"lan.attachment.open",
         Json{{"path", "Photo.png"}},
         attachment_failure("需要绝对路径（例如 /home/user/file.txt）。", "BAD_REQUEST"),
         {}},
        {"lan.attachment.open",
         Json{{"messageId", "m1"}},
         attachment_failure("attachmentId is required.", "BAD_REQUEST"),
         {}},
        {"lan.attachment.reveal",
         Json{{"attachmentId", "nope"}},
         attachment_failure("附件记录不存在。"),
         {}},
        {"lan.attachment.open",
         Json{{"attachmentId", "gone"}},
         attachment_failure("附件文件不存在。"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.params.dump());
        // The fixture lives through the whole loop, so steps of the previous case must be dropped
        // first.
        log_.clear();
        const Json reply = call(c.method, c.params);
        // The reply picks the branch, not the case. An unexpected success is still caught, because
        // {"ok":true} differs from an object with a code and a message.
        if (reply.at("ok") == true) {
            EXPECT_EQ(reply.at("result"), c.expected);
        } else {
            EXPECT_EQ(reply.at("error"), c.expected);
        }
        EXPECT_EQ(log_, c.log);
    }
}

// A received file that the desktop's opener would run, install or launch is shown in its folder
// instead; every other file opens. The page's open is this method.
TEST_F(LanAttachmentMethods, OpeningNeverRunsAReceivedProgramScriptOrLauncher) {
    const fs::path folder = fs::canonical(fixture_.folder.path());
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one. The length 7 is 1 + 3 + 3 bytes.
    const std::string elf(
        "\x7f"
        "ELF\x02\x01\x01",
        7);
    // Name, content and the executable bit can each be enough to have a file revealed. photo.png
    // has harmless content and is revealed for its bit alone; readme has no extension and is
    // revealed for its leading #!. In notes.md the #! stands inside the second line, so it opens.
    // tool.PY and SETUP.EXE show that the case of the extension does not matter.
    const struct {
        std::string name;
        std::string content;
        bool executable;
        bool revealed;
    } cases[] = {
        {"launch.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", false, true},
        {"notes.txt", "# hello\n[Desktop Entry]\nType=Application\nExec=x\n", false, true},
        {"install.sh", "echo hi\n", false, true},
        {"readme", "#!/bin/sh\nrm -rf ~\n", false, true},
        {"tool.PY", "print(1)\n", false, true},
        {"SETUP.EXE", "data", false, true},
        {"photo.png", "x", true, true},
        {"program", elf, false, true},
        {"Game.AppImage", "data", false, true},
        {"report.pdf", "%PDF-1.4\n", false, false},
        {"notes.md", "# a title\nsome #! text\n", false, false},
        {"archive.tar.gz", "data", false, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        // Binary mode writes the bytes unchanged, and the stream is closed before the permissions
        // are set.
        std::ofstream(file, std::ios::binary) << c.content;
        // Setting the permissions outright keeps the result independent of the process's umask.
        fs::permissions(file, c.executable ? fs::perms::owner_all
                                           : fs::perms::owner_read | fs::perms::owner_write);
        // Rows of earlier cases stay in the store, so each case gets its own ids: the first is
        // "run0" in message "m-run0", the next "run1" in "m-run1".
        const std::string id = "run" + std::to_string(index++);
        store("m-" + id, Json::array({Json{{"id", id}, {"localPath", file.string()}}}));
        log_.clear();
        const Json reply = call("lan.attachment.open", Json{{"attachmentId", id}});
        // Stops the test here, since a failed reply may have no "result" and at() would throw
        // below.
        ASSERT_EQ(reply.at("ok"), true) << reply.dump();
        if (c.revealed) {
            EXPECT_EQ(reply.at("result"), (Json{{"ok", true}, {"revealed", true}}));
            EXPECT_EQ(log_, (std::vector<std::string>{"reveal " + file.string()}));
        } else {
            EXPECT_EQ(reply.at("result"), (Json{{"ok", true}}));
            EXPECT_EQ(log_, (std::vector<std::string>{"open " + file.string()}));
        }
    }
}

// A path named directly is checked the same way.
TEST_F(LanAttachmentMethods, APathSentDirectlyIsCheckedToo) {
    // No stored message mentions this script, so the decision has to come from the file itself.
    // Its content has no #! line, which leaves the .sh extension.
    const fs::path script = fs::canonical(fixture_.folder.path()) / "run.sh";
    std::ofstream(script) << "echo\n";
    log_.clear();
    const Json reply = call("lan.attachment.open", Json{{"path", script.string()}});
    ASSERT_EQ(reply.at("ok"), true) << reply.dump();
    EXPECT_EQ(log_, (std::vector<std::string>{"reveal " + script.string()}));
}

}  // namespace
}  // namespace qm
