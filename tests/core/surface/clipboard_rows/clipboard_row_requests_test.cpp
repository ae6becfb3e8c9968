// The history window's row requests over a store of favorites and the in-memory desktop, with
// the history window's session check played by the test: the session ends between the click
// and the request as the user hides or re-shows the window.

#include "core/surface/service/clipboard_rows/clipboard_row_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/host/process_mode.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm::test {
namespace {

// The scripted check returns this text and the tests expect it back unchanged, which shows that
// the row requests pass the check's own error on instead of replacing it.
const std::string kSessionEnded = "剪贴板操作会话已失效，已停止复制。";

// The history window's session: live until the test ends it; counts its checks.
struct SessionScript {
    // Once this is false, later checks fail too, since the script has no way back to true. A test
    // may also clear it directly to start with an ended session.
    std::atomic<bool> live{true};
    std::atomic<int> checks{0};
    // Ends the session at this check (0: never).
    std::atomic<int> end_at{0};
};

// Taking a snapshot succeeds regardless of the script, and only the check follows it. The lambda
// shares ownership of the script, so the test and the service see the same counter and flag.
std::shared_ptr<const ClipboardSessions> scripted_sessions(std::shared_ptr<SessionScript> script) {
    auto sessions = std::make_shared<FakeClipboardSessions>();
    sessions->on_snapshot_clipboard_session = [](const HostCore& host,
                                                 const std::optional<SurfaceRequest>& request) {
        // The record holds a bare pointer to the host's state and does not keep it alive, so the
        // host must outlast the record.
        return Expected<ClipboardSessionSnapshot, std::string>(
            ClipboardSessionSnapshot{.request = request, .host = host.state.get()});
    };
    sessions->on_check_clipboard_copy_session =
        [script = std::move(script)](
            const HostCore&, const HostState&,
            const ClipboardSessionSnapshot&) -> Expected<void, std::string> {
        // Counting starts at 1, so an end_at of 0 matches no check. With end_at 3, checks 1 and 2
        // pass, the third clears the flag and fails at once, and those after it fail on the flag.
        const int n = ++script->checks;
        if (n == script->end_at.load()) {
            script->live.store(false);
        }
        if (!script->live.load()) {
            return std::unexpected(kSessionEnded);
        }
        return {};
    };
    return sessions;
}

// The members at the end have their own initialisers, which run before the constructor body, so
// the script already exists when it is handed to the service there.
struct RowsHost : ClipItemTestHost {
    RowsHost() {
        core.process_mode = std::make_shared<ProcessMode>(nullptr);
        replace_service(core, &HostServices::clipboard_sessions, scripted_sessions(sessions));
        // The clipboard starts with text from another process. Finding "before" afterwards is how
        // the tests tell that a refused copy wrote nothing.
        desktop.clipboard().copy_from(
            7, {{std::string(platform::kUnicodeTextFormat), wide_nul("before")}});
    }

    void favorite(FavorRecord record) {
        auto stored = insert_favor_item_row(*store->lock(), record, -1);
        // ASSERT_ leaves only this helper, not the test that called it, so a failed insert is
        // reported here and the test then runs on without the row.
        ASSERT_TRUE(stored) << display_core_error(stored.error());
    }
    // Opens go to the test, not to the desktop.
    void hook_opens() {
        // The whole set of hooks is replaced, not added to. The opener holds the list through a
        // shared pointer, so the list stays valid for as long as a copy of the hook exists.
        core.operation_hooks = OperationHooks(ActionHooks{
            .open = std::make_shared<const OpenHook>(
                [opened = opened](std::string_view text) -> Expected<void, std::string> {
                    opened->emplace_back(text);
                    return {};
                })});
    }
    std::string clipboard_text() { return read_clipboard_unicode_text(desktop.clipboard(), false); }

    std::shared_ptr<SessionScript> sessions = std::make_shared<SessionScript>();
    // The record points at this host's own state. It can be set here because the base class, which
    // holds the core, is built before the members.
    ClipboardSessionSnapshot snapshot{.host = core.state.get()};
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
};

// The fixture is itself a rows host, so tests use its members directly. Tests that need a new
// session for each round build further hosts of their own.
class ClipboardRowRequestsTest : public ::testing::Test, protected RowsHost {};

FavorRecord text_favorite(std::string id, std::string text) {
    FavorRecord record;
    record.id = std::move(id);
    record.name = "n";
    record.body_text = std::move(text);
    return record;
}

TEST_F(ClipboardRowRequestsTest, AFavoriteIsCopiedWhileTheSessionLives) {
    favorite(text_favorite("t1", "row text"));
    // The id is given as "endId" here and as "id" in the next test, and both are accepted.
    const auto reply = copy_favor_item_to_clipboard(core, Json{{"endId", "t1"}}, snapshot);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Json({{"ok", true}}));
    EXPECT_EQ(clipboard_text(), "row text");
}

TEST_F(ClipboardRowRequestsTest, ACopyStopsAtTheFirstCheckThatFindsTheSessionEnded) {
    favorite(text_favorite("t1", "row text"));
    // The first check, the one after reading, the guard before the payload, and the write's own
    // checks: ending the session at any of them leaves the clipboard as it was.
    for (int at = 1; at <= 5; ++at) {
        SCOPED_TRACE(at);
        // Each round needs a new host, because the check counter runs on and an ended session
        // stays ended. Reusing one would make the second round fail at its first check whatever
        // end_at said.
        RowsHost h;
        h.favorite(text_favorite("t1", "row text"));
        h.sessions->end_at.store(at);
        const auto reply = copy_favor_item_to_clipboard(h.core, Json{{"id", "t1"}}, h.snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSessionEnded);
        EXPECT_EQ(h.clipboard_text(), "before");
    }
}

TEST_F(ClipboardRowRequestsTest, WhatCannotBeCopiedIsNotFound) {
    // The folder is in the store, yet it gets the same answer as an id that does not exist,
    // because a folder has no content to copy.
    FavorRecord folder_record = text_favorite("folder", "");
    folder_record.is_folder = true;
    favorite(folder_record);
    for (const Json& request : {Json{{"id", "missing"}}, Json{{"id", "folder"}}}) {
        const auto reply = copy_favor_item_to_clipboard(core, request, snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "Item not found.");
    }
    // A request without an id is told apart from one whose id finds nothing. The text names
    // "endId", although "id" would do as well.
    const auto no_id = copy_favor_item_to_clipboard(core, Json::object(), snapshot);
    ASSERT_FALSE(no_id);
    EXPECT_EQ(no_id.error(), "endId is required.");
    EXPECT_EQ(clipboard_text(), "before");
}

TEST_F(ClipboardRowRequestsTest, OpenRequestsCheckTheirTextThenHandItToTheHostsOpenHook) {
    // The messages about relative paths and protocols depend on the UI language, so it is fixed
    // for this test. The "is required" texts are English even so.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    hook_opens();
    // The space in the name gives percent decoding something to do: the file URI below ends in
    // "a%20b.txt" and must reach the opener as "a b.txt". The block that writes the file closes it
    // at once, so it exists in full before the first request.
    const std::filesystem::path file = folder / "a b.txt";
    { std::ofstream(file) << "x"; }
    struct Case {
        // True sends the request to the path opener, false to the URI opener.
        bool path;
        Json request;
        std::optional<std::string> opened;
        std::string error;
    };
    // The URI loses its outer spaces before it is handed on, and a good address under the key
    // "path" is still refused, since the URI request reads only "uri".
    const Case cases[] = {
        {true, Json{{"path", file.string()}}, file.string(), ""},
        {true, Json{{"path", "file://" + folder.path().string() + "/a%20b.txt"}}, file.string(),
         ""},
        {true, Json::object(), std::nullopt, "path is required."},
        {true, Json{{"path", ""}}, std::nullopt, "path is required."},
        {true, Json{{"path", "relative/file"}}, std::nullopt,
         "需要绝对路径（例如 /home/user/file.txt）。"},
        {false, Json{{"uri", " https://example.org/x "}}, "https://example.org/x", ""},
        {false, Json{{"uri", "ftp://example.org/x"}}, std::nullopt,
         "仅支持 mailto、http、https 协议。"},
        {false, Json{{"path", "https://example.org"}}, std::nullopt, "uri is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        // The list is emptied for each case, so an open left over from the case before can neither
        // pass nor fail this one.
        opened->clear();
        const auto reply = c.path ? open_path_request(core, c.request, snapshot)
                                  : open_uri_request(core, c.request, snapshot);
        if (c.opened) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(*opened, std::vector<std::string>{*c.opened});
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), c.error);
            EXPECT_TRUE(opened->empty());
        }
    }
}

TEST_F(ClipboardRowRequestsTest, TheRowOpenOfAMissingFileFailsWithoutOpening) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::string missing = (folder / "gone.txt").string();
    // A well-formed absolute path is not enough: the file must also exist, and the refusal carries
    // the path so that the user sees which one was meant.
    const auto reply = open_path_request(core, Json{{"path", missing}}, snapshot);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "路径不存在或无法访问：" + missing);
}

TEST_F(ClipboardRowRequestsTest, AnEndedSessionOpensNothing) {
    hook_opens();
    // The file lies in the fixture's folder while the requests go to other hosts. That works
    // because the path is absolute, and because the file exists a refusal can only come from the
    // session.
    const std::filesystem::path file = folder / "doc.txt";
    { std::ofstream(file) << "x"; }
    // Ended before the request, after the text was checked, and inside the opener.
    for (int at = 1; at <= 3; ++at) {
        SCOPED_TRACE(at);
        RowsHost h;
        h.hook_opens();
        h.sessions->end_at.store(at);
        const auto reply = open_path_request(h.core, Json{{"path", file.string()}}, h.snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSessionEnded);
        EXPECT_TRUE(h.opened->empty());
    }
    // A missing "path" is reported only after the session check.
    sessions->live.store(false);
    // With a live session the same empty request is answered with "path is required.", as the
    // table above shows.
    const auto ended = open_path_request(core, Json::object(), snapshot);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), kSessionEnded);
}

}  // namespace
}  // namespace qm::test
