// The shell methods through the router: requests and the replies they get, with a desktop
// that logs what it was asked to open or reveal.
#include "bridge/shell_methods.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/router.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/model/clip_record.h"
#include "core/surface/service/history_item_actions/item_file_paths.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const std::string kRelative = "需要绝对路径（例如 /home/user/file.txt）。";

// Every test starts from a fresh fixture: a real folder with one real file, a few stored items
// that point at it or at nothing, and a desktop whose callbacks write to log_ instead of starting
// a program.
class ShellMethods : public ::testing::Test {
protected:
    ShellMethods() {
        // canonical resolves symbolic links in the temporary folder's path, so the strings built
        // from root_ below can be compared as text with the paths that reach the desktop.
        root_ = fs::canonical(fixture_.folder.path());
        folder_ = root_ / "docs";
        fs::create_directories(folder_);
        file_ = folder_ / "Report.txt";
        std::ofstream(file_) << "x";

        ClipRecord files = test::test_clip("f1", ClipKind::FileClipItem);
        // Three kinds of entry: blank, the real file padded with spaces, and a file that was never
        // created. Revealing f1 is expected to fail although its second entry exists, while
        // openPath must match the padded entry by its trimmed text.
        files.file_paths = {"  ", " " + file_.string() + " ", (folder_ / "gone.txt").string()};
        fixture_.insert(files);
        ClipRecord windows = test::test_clip("w1", ClipKind::FileClipItem);
        windows.file_paths = {"C:\\Docs\\A.txt"};
        fixture_.insert(windows);
        ClipRecord image = test::test_clip("i1", ClipKind::ImageClipItem);
        // A text file is enough here: the reveal rows for i1 depend on the path, not on decodable
        // image content.
        image.image_path = file_.string();
        fixture_.insert(image);
        fixture_.insert(new_text("t1"));
        fixture_.insert(test::test_clip("rootfile", ClipKind::FileClipItem));

        auto& desktop = *fixture_.fakes.shell_desktop;
        // The prefixes "open" and "reveal" let a test tell which of the two desktop calls was
        // made, which matters because revealing a folder is expected to open it.
        desktop.on_open_target = [this](std::string_view target) -> Expected<void, std::string> {
            log_.push_back("open " + std::string(target));
            return {};
        };
        desktop.on_reveal_item = [this](std::string_view path) -> Expected<void, std::string> {
            log_.push_back("reveal " + std::string(path));
            return {};
        };
    }

    static ClipRecord new_text(std::string id) {
        ClipRecord record = new_text_clip(std::string("words"), std::string("editor"));
        record.id = std::move(id);
        return record;
    }

    // Sends the request as JSON text, so parsing is exercised too, and returns the whole reply
    // with "ok" and either "result" or "error". Null params leave the member out altogether, which
    // differs from sending an empty object.
    Json call(std::string_view method, const Json& params) {
        Json body{{"id", "r"}, {"method", method}};
        if (!params.is_null()) {
            body["params"] = params;
        }
        return run_host_request(fixture_.core, body.dump());
    }

    test::ClipItemTestHost fixture_;
    fs::path root_;
    fs::path folder_;
    fs::path file_;
    std::vector<std::string> log_;
};

// The default code fits requests that are well formed but fail when carried out, such as a path
// that does not exist. Rows for missing or malformed parameters pass BAD_REQUEST.
Json failure(std::string_view message, std::string_view code = "INTERNAL_ERROR") {
    return Json{{"code", code}, {"message", message}};
}

TEST_F(ShellMethods, RequestsAndTheirReplies) {
    // The guard selects the Chinese messages expected in the table. Texts such as "path is
    // required." are expected in English even so.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const Json ok{{"ok", true}};
    // There is no flag for success: the reply's own "ok" selects what expected is compared with,
    // and log holds the exact desktop calls, empty when nothing may be opened.
    struct Case {
        std::string method;
        Json params;
        Json expected;  // the result, or the error object
        std::vector<std::string> log;
    };
    const std::string file = file_.string();
    // Near-identical rows mark boundaries. An empty path counts as missing, a single space as
    // blank, with another message. "docs/x/../Report.txt" must open although no folder x exists,
    // so the dots are folded as text before the disk is consulted. A web address keeps its
    // spelling after trimming, but "MailTo:" becomes "mailto:". The w1 row asks for
    // "c:\docs\a.TXT" and the error names "C:\Docs\A.txt", which shows that the stored entry is
    // the one used after the match.
    const std::vector<Case> cases = {
        {"clip.shell.openPath", Json(), failure("path is required.", "BAD_REQUEST"), {}},
        {"clip.shell.openPath",
         Json{{"path", ""}},
         failure("path is required.", "BAD_REQUEST"),
         {}},
        {"clip.shell.openPath", Json{{"path", 3}}, failure("path is required.", "BAD_REQUEST"), {}},
        {"clip.shell.openPath", Json{{"path", " "}}, failure("路径不能为空。", "BAD_REQUEST"), {}},
        {"clip.shell.openPath",
         Json{{"path", "docs/Report.txt"}},
         failure(kRelative, "BAD_REQUEST"),
         {}},
        {"clip.shell.openPath", Json{{"path", "file://" + file}}, ok, {"open " + file}},
        {"clip.shell.openPath",
         Json{{"path", folder_.string() + "/x/../Report.txt"}},
         ok,
         {"open " + file}},
        {"clip.shell.openPath",
         Json{{"path", (folder_ / "gone").string()}},
         failure("路径不存在或无法访问：" + (folder_ / "gone").string()),
         {}},
        {"clip.shell.openUri", Json{{"path", "x"}}, failure("uri is required.", "BAD_REQUEST"), {}},
        {"clip.shell.openUri",
         Json{{"uri", "ftp://example.com"}},
         failure("仅支持 mailto、http、https 协议。"),
         {}},
        {"clip.shell.openUri",
         Json{{"uri", "javascript:alert(1)"}},
         failure("仅支持 mailto、http、https 协议。"),
         {}},
        {"clip.shell.openUri",
         Json{{"uri", "example.com"}},
         failure("需要绝对 URI（例如 mailto:someone@example.com）。"),
         {}},
        {"clip.shell.openUri",
         Json{{"uri", " HTTPS://Example.com/a "}},
         ok,
         {"open HTTPS://Example.com/a"}},
        {"clip.shell.openUri", Json{{"uri", "MailTo:a@b.c"}}, ok, {"open mailto:a@b.c"}},
        {"clip.shell.revealPath",
         Json{{"path", folder_.string()}},
         ok,
         {"open " + folder_.string()}},
        {"clip.shell.revealPath", Json{{"path", file}}, ok, {"reveal " + file}},
        {"clip.shell.revealPath",
         Json{{"path", "Report.txt"}},
         failure(kRelative, "BAD_REQUEST"),
         {}},
        {"clip.pathExistence.get", Json{{"path", file}}, Json{{"ok", true}, {"exists", true}}, {}},
        {"clip.pathExistence.get",
         Json{{"path", "rel"}},
         Json{{"ok", false}, {"exists", false}},
         {}},
        {"clip.pathExistence.get", Json::object(), failure("path is required.", "BAD_REQUEST"), {}},
        // The items' paths.
        {"clip.items.reveal", Json::object(), failure("endId is required.", "BAD_REQUEST"), {}},
        {"clip.items.reveal", Json{{"id", "nope"}}, failure("剪贴项不存在。", "NOT_FOUND"), {}},
        {"clip.items.reveal", Json{{"id", "t1"}}, failure("该剪贴项没有可用的文件路径。"), {}},
        {"clip.items.reveal", Json{{"id", "f1"}}, failure("该剪贴项没有可用的文件路径。"), {}},
        {"clip.items.reveal", Json{{"id", "i1"}}, ok, {"reveal " + file}},
        {"clip.items.reveal",
         Json{{"itemId", "i1"}, {"target", "Folder"}},
         ok,
         {"open " + folder_.string()}},
        {"clip.items.reveal",
         Json{{"id", "i1"}, {"target", "DIRECTORY"}},
         ok,
         {"open " + folder_.string()}},
        {"clip.items.openPath",
         Json{{"id", "f1"}},
         failure("path is required.", "BAD_REQUEST"),
         {}},
        {"clip.items.openPath",
         Json{{"id", "f1"}, {"path", "  "}},
         failure("path is required.", "BAD_REQUEST"),
         {}},
        {"clip.items.openPath",
         Json{{"path", file}},
         failure("endId is required.", "BAD_REQUEST"),
         {}},
        {"clip.items.openPath",
         Json{{"id", "nope"}, {"path", file}},
         failure("剪贴项不存在。", "NOT_FOUND"),
         {}},
        {"clip.items.openPath",
         Json{{"id", "t1"}, {"path", file}},
         failure("该剪贴项不是文件类，无法按路径列表打开。"),
         {}},
        {"clip.items.openPath",
         Json{{"id", "f1"}, {"path", "\t" + file + "  "}},
         ok,
         {"open " + file}},
        // A POSIX name in another case is another file: not in the list.
        {"clip.items.openPath",
         Json{{"id", "f1"}, {"path", (folder_ / "report.txt").string()}},
         failure("该路径不在当前剪贴项的文件列表中。"),
         {}},
        {"clip.items.openPath",
         Json{{"id", "f1"}, {"path", "/etc/passwd"}},
         failure("该路径不在当前剪贴项的文件列表中。"),
         {}},
        {"clip.items.openPath",
         Json{{"id", "f1"}, {"path", (folder_ / "gone.txt").string()}},
         failure("路径在磁盘上不存在或无法访问：" + (folder_ / "gone.txt").string()),
         {}},
        // Windows-style entries compare without ASCII case (and are not on this disk).
        {"clip.items.openPath",
         Json{{"id", "w1"}, {"path", "c:\\docs\\a.TXT"}},
         failure("路径在磁盘上不存在或无法访问：C:\\Docs\\A.txt"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.params.dump());
        // All rows share one fixture, so a call logged by the previous row must not count for this
        // one.
        log_.clear();
        const Json reply = call(c.method, c.params);
        // If a request that should fail succeeds, its result is compared with an error object and
        // the row fails. The outer "ok" is not the inner one: pathExistence for "rel" succeeds as
        // a request while its result says ok false.
        if (reply.at("ok") == true) {
            EXPECT_EQ(reply.at("result"), c.expected);
        } else {
            EXPECT_EQ(reply.at("error"), c.expected);
        }
        // Checked for failing rows too, where an empty log proves that the refusal came before any
        // desktop call.
        EXPECT_EQ(log_, c.log);
    }
    EXPECT_TRUE(fixture_.take_events().empty());
}

// Calls the resolver directly, not through the router. These paths are not created on disk, so the
// folder has to come from the text of the path alone.
TEST_F(ShellMethods, ParentFolderOfAnItemPath) {
    int next = 0;
    const auto folder_of = [&](std::string path) {
        // A new id for each call (p0, p1, ...) keeps the inserted items apart within the one
        // fixture.
        const std::string id = "p" + std::to_string(next++);
        ClipRecord record = test::test_clip(id, ClipKind::FileClipItem);
        record.file_paths = {std::move(path)};
        fixture_.insert(record);
        return resolve_locate_path(fixture_.core, Json{{"id", id}, {"target", "folder"}});
    };
    EXPECT_EQ(folder_of("/a/b/c.txt"), std::string("/a/b"));
    // A trailing separator does not count as an empty last name: "/a/b/" is read as "/a/b", whose
    // parent is "/a".
    EXPECT_EQ(folder_of("/a/b/"), std::string("/a"));
    // Cutting "/c.txt" at its last separator would leave an empty string, so the root has to keep
    // its slash.
    EXPECT_EQ(folder_of("/c.txt"), std::string("/"));
    EXPECT_EQ(folder_of("C:\\a\\c.txt"), std::string("C:\\a"));
    // The backslash stays for a drive root, since "C:" alone means the current directory on that
    // drive in Windows.
    EXPECT_EQ(folder_of("C:\\c.txt"), std::string("C:\\"));
    // The two roots have nothing above them, and "c.txt" has no separator to cut at.
    for (const std::string none : {"/", "c.txt", "C:\\"}) {
        SCOPED_TRACE(none);
        const auto folder = folder_of(none);
        // ASSERT, because error() may not be read from an Expected that holds a value.
        ASSERT_FALSE(folder.has_value());
        EXPECT_EQ(folder.error().message, "The folder of the path could not be worked out.");
    }
}

TEST_F(ShellMethods, AnInstalledOpenHookTakesEveryOpen) {
    std::vector<std::string> hooked;
    // The hook holds a reference to the local vector, so hooked must outlive every request made
    // while the hook is installed.
    fixture_.core.operation_hooks =
        OperationHooks(ActionHooks{.open = std::make_shared<const OpenHook>(
                                       [&](std::string_view target) -> Expected<void, std::string> {
                                           // The target is recorded before the decision, so a
                                           // refused open also appears in the list checked at the
                                           // end.
                                           hooked.emplace_back(target);
                                           if (target.starts_with("https:")) {
                                               return std::unexpected(std::string("会话已结束。"));
                                           }
                                           return {};
                                       })});
    EXPECT_EQ(call("clip.shell.openPath", Json{{"path", file_.string()}}).at("result"),
              (Json{{"ok", true}}));
    // The hook's own text becomes the error message, with the general code INTERNAL_ERROR.
    EXPECT_EQ(call("clip.shell.openUri", Json{{"uri", "https://x"}}).at("error"),
              failure("会话已结束。"));
    // A folder is used because revealing one is an open; the table above shows a file going to the
    // reveal callback instead.
    EXPECT_EQ(call("clip.shell.revealPath", Json{{"path", folder_.string()}}).at("result"),
              (Json{{"ok", true}}));
    EXPECT_EQ(hooked, (std::vector<std::string>{file_.string(), "https://x", folder_.string()}));
    // The hook replaces the desktop rather than running beside it, and a refusal does not fall
    // back to the desktop either.
    EXPECT_TRUE(log_.empty());
}

TEST_F(ShellMethods, PinRequestsCheckTheirIdsAndStatusNeedsNoParams) {
    // Neither a blank string nor a number counts as an id, so a list of two entries is still
    // reported as empty.
    EXPECT_EQ(call("clip.items.pinOverlay", Json{{"ids", Json::array({" ", 3})}}).at("error"),
              failure("ids is empty.", "BAD_REQUEST"));
    Json eleven = Json::array();
    for (int i = 0; i < 11; ++i) {
        eleven.push_back("t1");
    }
    // Eleven non-blank ids, all the same, get past the emptiness check and end in the general
    // error instead.
    EXPECT_EQ(call("clip.items.pinOverlay", Json{{"ids", eleven}}).at("error"),
              failure("Operation failed."));
    EXPECT_EQ(
        call("clip.items.pinOverlay", Json{{"ids", {"i1"}}, {"provider", "paint"}}).at("error"),
        failure("Operation failed."));
    // A new process mode is put in place and made headless before the status request; both tools
    // are then expected to be reported as unavailable. The unknown member "x" must not disturb the
    // reply.
    fixture_.core.process_mode = std::make_shared<ProcessMode>(nullptr);
    fixture_.core.process_mode->set_headless();
    EXPECT_EQ(call("clip.pinOverlay.status.get", Json{{"x", 1}}).at("result"),
              (Json{{"snipasteAvailable", false}, {"pixPinAvailable", false}}));
}

}  // namespace
}  // namespace qm
