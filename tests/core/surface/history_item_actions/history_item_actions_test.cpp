// The history window's session-bound actions over a store of clips and the in-memory desktop.
// The window's session check is played by the test, which ends the session at a chosen check as
// the user hides or re-shows the window between the click and the action's steps; the paste
// actions run the real paste session checks, paste input and write-then-paste on a test clock.

#include "core/surface/service/history_item_actions/history_item_actions.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/write/gif_file_export.h"
#include "core/clipboard/write/item_payloads.h"
#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "core/model/tables/favor_table.h"
#include "core/util/image/gif_image.h"
#include "core/util/image/rgba_image.h"
#include "platform/api/clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/scoped_ui_language.h"

// Named so that the unity build's batches keep these helpers apart from other files' ones.
namespace qm::test::item_actions {
namespace {

namespace fs = std::filesystem;

// This is the scripted check's own text. The tests compare it in full, because the actions must
// not swap it for their general "Operation failed.".
const std::string kSessionEnded = "剪贴板操作会话已失效，已停止复制。";

// The window and process numbers only have to differ from one another, so that a test can tell
// which window came to the front and whose text is on the clipboard.
constexpr platform::WindowId kEditor = 0x200;
constexpr platform::WindowId kBrowser = 0x300;
constexpr platform::WindowId kHistoryWindow = 0x100;
constexpr platform::ProcessId kEditorProcess = 4242;
constexpr platform::ProcessId kOtherProgram = 7;

// The history window's session: live until the check numbered `end_at` (0: never).
struct SessionScript {
    // The counter also lets a test place the end of the session exactly: each numbered check sits
    // between two known steps of an action, so the number chosen decides which steps have already
    // run.
    std::atomic<int> checks{0};
    std::atomic<int> end_at{0};
    std::atomic<bool> live{true};
};

std::shared_ptr<const ClipboardSessions> scripted_sessions(std::shared_ptr<SessionScript> script) {
    auto sessions = std::make_shared<FakeClipboardSessions>();
    sessions->on_check_clipboard_copy_session =
        [script = std::move(script)](
            const HostCore&, const HostState&,
            const ClipboardSessionSnapshot&) -> Expected<void, std::string> {
        // The increment and the comparison use one and the same value. With end_at 2 the first
        // check passes, the second clears the flag and fails, and the flag keeps the later ones
        // failing.
        if (++script->checks == script->end_at.load()) {
            script->live.store(false);
        }
        if (!script->live.load()) {
            return std::unexpected(kSessionEnded);
        }
        return {};
    };
    return sessions;
}

ClipRecord text_clip(std::string id, std::string body) {
    ClipRecord record = test_clip(std::move(id), ClipKind::TextClipItem);
    record.body_text = std::move(body);
    return record;
}

// A 2 x 2 picture of three colours, one pixel transparent, as PNG bytes.
std::string small_png() {
    // The length is given because the data holds zero bytes. Without it the string would end at
    // the first of them, after a single byte. Four bytes for each pixel make 2 x 2 x 4 = 16.
    const std::string pixels(
        "\xFF\x00\x00\xFF"
        "\x00\xFF\x00\xFF"
        "\x00\x00\xFF\xFF"
        "\x00\x00\x00\x00",
        16);
    // A failed encoding gives an empty string, which shows up later in the test that uses the
    // picture.
    return png_from_rgba({2, 2, pixels}).value_or("");
}

// The history window before an editor, a store of clips, the clipboard holding what another
// program copied, and opens and reveals logged instead of reaching the desktop.
struct ActionsHost : ClipItemTestHost {
    // The desktop's open and reveal calls are answered with success and a log line, so a test can
    // check both that something was opened and by which route, without leaving the process.
    ActionsHost() {
        core.process_mode = std::make_shared<ProcessMode>(nullptr);
        replace_service(core, &HostServices::clipboard_sessions, scripted_sessions(sessions));
        replace_service(core, &HostServices::gif_export, std::make_shared<const GifFileExport>());
        desktop.add_window(
            {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess});
        desktop.clipboard().copy_from(
            kOtherProgram, {{std::string(platform::kUnicodeTextFormat), wide_nul("before")}});
        // The log is captured as a shared pointer by value, so it stays valid for as long as the
        // desktop keeps the callback.
        fakes.shell_desktop->on_open_target = [log = log](std::string_view target) {
            log->push_back("open " + std::string(target));
            return Expected<void, std::string>{};
        };
        fakes.shell_desktop->on_reveal_item = [log = log](std::string_view path) {
            log->push_back("reveal " + std::string(path));
            return Expected<void, std::string>{};
        };
        insert(text_clip("a", "first"));
        insert(text_clip("b", "second"));
    }

    std::string clipboard_text() { return read_clipboard_unicode_text(desktop.clipboard(), false); }
    // Tests compare this number as well as the text, which would also reveal a write that happened
    // to leave the same text behind.
    std::uint32_t clipboard_sequence() { return desktop.clipboard().sequence_number(); }

    // Opens go to the log through the host's own open hook.
    void hook_opens() {
        // The prefix "hook" sets these opens apart from "open", which the desktop itself logs.
        // With the hook installed a test can thus prove which of the two got the request.
        core.operation_hooks = OperationHooks(
            ActionHooks{.open = std::make_shared<const OpenHook>(
                            [log = log](std::string_view text) -> Expected<void, std::string> {
                                log->push_back("hook " + std::string(text));
                                return {};
                            })});
    }

    // An image clip whose picture (PNG) lies in the data root's Image folder.
    void image_clip(const std::string& id, const std::string& bytes) {
        fs::create_directories(core.layout->images);
        const fs::path path = core.layout->images / (id + ".png");
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the record that points to it is stored. Binary mode keeps the picture's bytes unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        ClipRecord record = test_clip(id, ClipKind::ImageClipItem);
        record.image_path = path.string();
        insert(record);
    }

    // The context the window remembered for a locate action: its session and the editor.
    SurfacePasteContext remembered(std::optional<InputTarget> target = InputTarget{
                                       .window = kEditor, .process_id = kEditorProcess}) {
        // The lease is built from the locked state, so the lock is held until the whole context
        // has been put together.
        auto state = core.state->lock();
        return SurfacePasteContext{
            .target = target, .session = snapshot, .lease = ClipboardOperationLease(core, *state)};
    }

    std::shared_ptr<SessionScript> sessions = std::make_shared<SessionScript>();
    ClipboardSessionSnapshot snapshot{.host = core.state.get()};
    // This is declared after the session members but still initialised before the constructor
    // body, which hands it to the desktop's callbacks.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

class HistoryItemActions : public ::testing::Test, protected ActionsHost {};

// Text clips are joined with a line break in the order of the request, not in the order they were
// stored: "b" then "a" gives "second" above "first".
TEST_F(HistoryItemActions, ACopyWritesTheStoredClipsInRequestOrder) {
    struct Case {
        Json request;
        std::optional<std::string> text;  // none: refused with `error`
        std::string error;
    };
    // An id that is blank or not text is skipped, so a list of only such ids counts as empty. Ids
    // that are well formed but not in the store get the general failure instead, and a request
    // with no body at all has its own text.
    const std::vector<Case> cases = {
        {Json{{"ids", {"b", "a"}}}, "second\nfirst", ""},
        // "gone" was deleted after the user chose it: the others still go, in order.
        {Json{{"ids", {"a", "gone", "b"}}}, "first\nsecond", ""},
        {Json{{"ids", {"gone", "lost"}}}, std::nullopt, "Operation failed."},
        {Json{{"ids", Json::array({" ", 3})}}, std::nullopt, "ids is empty."},
        {Json(), std::nullopt, "Request body is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        // A successful copy replaces the clipboard text, so each case starts on a new host that
        // holds "before" again.
        ActionsHost h;
        const auto reply = copy_items_in_session(h.core, c.request, h.snapshot);
        if (c.text) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(*reply, Json({{"ok", true}}));
            EXPECT_EQ(h.clipboard_text(), *c.text);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), c.error);
            EXPECT_EQ(h.clipboard_text(), "before");
        }
    }
}

TEST_F(HistoryItemActions, ACopyStopsWithTheSessionTextAtEveryCheckBeforeTheWrite) {
    // 1: before anything is read; 2: after the store read; 3 and 4: around the payload (4 is
    // between the payload and the write); 5 and 6: the write's own checks. Each ends the copy with
    // the session's text, never "Operation failed.", and the clipboard keeps what it had.
    for (int at = 1; at <= 6; ++at) {
        SCOPED_TRACE(at);
        ActionsHost h;
        h.sessions->end_at.store(at);
        // The number is taken after the host has put "before" on the clipboard, so any later
        // difference would come from the action.
        const std::uint32_t sequence = h.clipboard_sequence();
        const auto reply = copy_items_in_session(h.core, Json{{"ids", {"a", "b"}}}, h.snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSessionEnded);
        EXPECT_EQ(h.clipboard_sequence(), sequence);
        EXPECT_EQ(h.clipboard_text(), "before");
    }
}

TEST_F(HistoryItemActions, AFailedWriteIsOperationFailedNotTheWritersText) {
    // The action runs on a host whose clipboard write is replaced by one that fails with a text of
    // its own. That text must not reach the caller, while the session's text in the test above
    // must.
    const HostCore action = host_for_action(
        core, ActionHooks{.clipboard_write = std::make_shared<const OperationHook>(
                              [](const OneShotOperation&) -> Expected<void, std::string> {
                                  return std::unexpected(std::string("clipboard busy"));
                              })});
    const auto reply = copy_items_in_session(action, Json{{"ids", {"a"}}}, snapshot);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Operation failed.");
    EXPECT_EQ(clipboard_text(), "before");
}

TEST_F(HistoryItemActions, AGifCopyPutsTheExportedFileOnTheClipboard) {
    // The same picture is used for the clip and, further down, to work out the expected GIF.
    const std::string png = small_png();
    image_clip("img", png);
    const auto reply = copy_item_as_gif(core, Json{{"itemId", "img"}}, snapshot);
    ASSERT_TRUE(reply) << reply.error();

    // The expected bytes are made here separately. The export's file name is derived from those
    // bytes, so the test can work out where the file must lie without searching the folder.
    const auto gif = gif_from_image(png);
    ASSERT_TRUE(gif) << gif.error();
    const fs::path file = core.layout->images / "ClipboardExports" / gif_export_file_name(*gif);
    std::ifstream in(file, std::ios::binary);
    // The file is read back whole and compared byte for byte, so a truncated export would not
    // pass.
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, *gif);
    // The clipboard gets a list with the file's path, not the picture's data, so a program that
    // pastes it receives a GIF file. That is why the file has to exist before the clipboard is
    // written.
    EXPECT_EQ(desktop.clipboard().read_format("CF_HDROP").value().value_or(""),
              file_drop_of({file.string()}));
}

TEST_F(HistoryItemActions, AGifCopyChecksTheSessionBeforeEachStep) {
    // 1: before the id is read; 2: before the image is read; 3: before the export; 4: before
    // the payload; 5: before the write; 6 and 7: the write's own checks. A GIF file made before
    // the session ended stays in the folder.
    for (int at = 1; at <= 7; ++at) {
        SCOPED_TRACE(at);
        ActionsHost h;
        h.image_clip("img", small_png());
        h.sessions->end_at.store(at);
        // The GIF file may be left behind by a stopped copy, but the clipboard may not change, so
        // the two are checked apart.
        const std::uint32_t sequence = h.clipboard_sequence();
        const auto reply = copy_item_as_gif(h.core, Json{{"id", "img"}}, h.snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSessionEnded);
        EXPECT_EQ(h.clipboard_sequence(), sequence);
        const fs::path exports = h.core.layout->images / "ClipboardExports";
        // The folder is tested for existence first, because is_empty throws when the path is
        // missing.
        const bool exported = fs::exists(exports) && !fs::is_empty(exports);
        // The export lies between checks 3 and 4. Ending the session at 3 therefore leaves no
        // file, while ending it at 4 leaves the GIF although the copy is refused.
        EXPECT_EQ(exported, at >= 4);
    }
}

TEST_F(HistoryItemActions, AGifCopyRefusalsKeepTheirOwnText) {
    // The data begins with a proper PNG signature and goes on with text that is no picture, so it
    // is the decoding that fails and not the search for the clip.
    image_clip("broken", "\x89PNG\r\n\x1A\nnot really");
    struct Case {
        Json request;
        std::string error;
    };
    const std::vector<Case> cases = {
        {Json{{"id", "a"}}, "Not an image."},
        {Json{{"id", "gone"}}, "Item not found."},
        {Json::object(), "endId is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        const auto reply = copy_item_as_gif(core, c.request, snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
    }
    // A picture the decoder cannot read: the decoder's message, not "Operation failed.".
    const auto broken = copy_item_as_gif(core, Json{{"id", "broken"}}, snapshot);
    ASSERT_FALSE(broken);
    // The decoder's wording is left open. The test only asks that some text arrives and that it is
    // not the general one.
    EXPECT_NE(broken.error(), "Operation failed.");
    EXPECT_FALSE(broken.error().empty());
    EXPECT_EQ(clipboard_text(), "before");
}

TEST_F(HistoryItemActions, APinChecksTheSessionAndItsRequest) {
    struct Case {
        bool live;
        Json request;
        std::string error;
    };
    // The first case has a valid request, so only the ended session can refuse it. The last two
    // show that a tool that is not running and a provider name the action does not know end in the
    // same text.
    const std::vector<Case> cases = {
        {false, Json{{"ids", {"a"}}}, kSessionEnded},
        {true, Json{{"ids", Json::array()}}, "ids is empty."},
        // No screenshot tool runs on this desktop.
        {true, Json{{"ids", {"a"}}, {"provider", "pixpin"}}, "Operation failed."},
        {true, Json{{"ids", {"a"}}, {"provider", "paint"}}, "Operation failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        // The flag is set for each case, because the first one ends the session and nothing else
        // would bring it back.
        sessions->live.store(c.live);
        const auto reply = pin_items_in_session(core, c.request, snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
    }
    EXPECT_EQ(clipboard_text(), "before");
}

// A file clip whose stored paths are a blank entry, an existing file (with spaces around it) and
// a file that has been deleted; an image clip, a text clip, and clips of other first paths.
struct PathsHost : ActionsHost {
    PathsHost() {
        // The temporary folder's path is resolved first, so the paths built from it hold no
        // symbolic links and keep one fixed spelling.
        root = fs::canonical(folder.path());
        docs = root / "docs";
        fs::create_directories(docs);
        file = (docs / "Report.txt").string();
        std::ofstream(file) << "x";
        // This file is not created. The clips below that list it stand for files deleted after
        // they were copied.
        gone = (docs / "gone.txt").string();

        ClipRecord files = test_clip("f1", ClipKind::FileClipItem);
        // The spaces around the first entry must be trimmed before the path is used: the tests
        // find this clip by the clean path and expect the clean path in the log.
        files.file_paths = {" " + file + " ", gone, "  "};
        insert(files);
        ClipRecord listed_gone = test_clip("g1", ClipKind::FileClipItem);
        // The missing file comes first and an existing one second. Locating goes by the first
        // path, so this clip has to report the missing file and not slip on to the second.
        listed_gone.file_paths = {gone, file};
        insert(listed_gone);
        ClipRecord blank_first = test_clip("blank", ClipKind::FileClipItem);
        // The same holds for a blank first entry: the good path behind it is not used, and the
        // clip counts as having no path.
        blank_first.file_paths = {"  ", file};
        insert(blank_first);
        ClipRecord folder_item = test_clip("dir", ClipKind::FileClipItem);
        folder_item.file_paths = {docs.string()};
        insert(folder_item);
        ClipRecord at_root = test_clip("root", ClipKind::FileClipItem);
        // The root has no parent, which makes it the case where no folder can be worked out.
        at_root.file_paths = {"/"};
        insert(at_root);
        ClipRecord relative = test_clip("rel", ClipKind::FileClipItem);
        relative.file_paths = {"docs/Report.txt"};
        insert(relative);
        ClipRecord image = test_clip("i1", ClipKind::ImageClipItem);
        // The image clip points at a plain text file. That is enough, since locating needs only a
        // path that exists and does not read the picture.
        image.image_path = file;
        insert(image);
    }

    fs::path root;
    fs::path docs;
    std::string file;
    std::string gone;
};

class HistoryItemPaths : public ::testing::Test, protected PathsHost {};

TEST_F(HistoryItemPaths, OnlyAStoredPathOfAFileClipOpens) {
    hook_opens();
    std::string upper = file;
    // Each capital R becomes a small one, so "Report.txt" turns into "report.txt". That name is
    // not in the clip's list.
    std::ranges::transform(upper, upper.begin(), [](char ch) { return ch == 'R' ? 'r' : ch; });
    struct Case {
        Json request;
        std::string result;  // "hook <path>" for an open, else the error
    };
    // The list is consulted before the disk. A path outside it is refused as not listed whether or
    // not it exists, and only a listed path such as the deleted file gets as far as the message
    // about the disk. An image clip is refused although its picture has the very same path.
    const std::vector<Case> cases = {
        {Json{{"id", "f1"}, {"path", file}}, "hook " + file},
        {Json{{"endId", "f1"}, {"path", "\t" + file + "  "}}, "hook " + file},
        // A POSIX name in another letter case is another file.
        {Json{{"id", "f1"}, {"path", upper}}, "The path is not in this clip's list of files."},
        {Json{{"id", "f1"}, {"path", "/etc/passwd"}},
         "The path is not in this clip's list of files."},
        {Json{{"id", "f1"}, {"path", gone}},
         "The path does not exist on disk or cannot be reached: " + gone},
        {Json{{"id", "i1"}, {"path", file}},
         "This clip holds no files, so none of its paths can be opened."},
        {Json{{"id", "a"}, {"path", file}},
         "This clip holds no files, so none of its paths can be opened."},
        {Json{{"id", "nope"}, {"path", file}}, "The clip no longer exists."},
        {Json{{"id", "f1"}}, "path is required."},
        {Json{{"id", "f1"}, {"path", " "}}, "path is required."},
        {Json{{"id", "f1"}, {"path", 3}}, "path is required."},
        {Json{{"path", file}}, "endId is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        // The log is emptied so that the comparison sees this case's open and nothing from the
        // case before.
        log->clear();
        const auto reply = open_item_path_in_session(core, c.request, snapshot);
        // The expected text does double duty: with the prefix it is a log line and the open must
        // succeed, otherwise it is the error and nothing may be logged.
        if (c.result.starts_with("hook ")) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(*log, std::vector<std::string>{c.result});
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), c.result);
            EXPECT_TRUE(log->empty());
        }
    }
}

TEST_F(HistoryItemPaths, AnOpenStopsAtEveryCheckOnceTheSessionEnded) {
    // Before the request is read, after the store read, after the path was resolved, and inside
    // the open itself.
    for (int at = 1; at <= 4; ++at) {
        SCOPED_TRACE(at);
        // A new host restarts the check counter and the session. The path has to come from that
        // host, because each one has its own folder and its own stored list.
        PathsHost h;
        h.hook_opens();
        h.sessions->end_at.store(at);
        const auto reply =
            open_item_path_in_session(h.core, Json{{"id", "f1"}, {"path", h.file}}, h.snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSessionEnded);
        EXPECT_TRUE(h.log->empty());
    }
    // A missing item and a refused path are reported only while the session lives.
    sessions->live.store(false);
    // With a live session these two requests would be told that the clip is gone or that the path
    // does not exist. After it has ended they get the session's text, so the check comes before
    // those answers.
    for (const Json& request :
         {Json{{"id", "nope"}, {"path", file}}, Json{{"id", "f1"}, {"path", gone}}}) {
        const auto reply = open_item_path_in_session(core, request, snapshot);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSessionEnded);
    }
}

TEST_F(HistoryItemPaths, LocatingShowsTheFileOrOpensTheFolder) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::string folder_text = docs.string();
    struct Case {
        Json request;
        std::string result;  // the desktop's log line, else the error
    };
    // Without a target the file itself is shown. The words for a folder are read in any letter
    // case and lead to the folder that holds the file, here docs for both the file clip and the
    // image clip.
    const std::vector<Case> cases = {
        {Json{{"id", "f1"}}, "reveal " + file},
        {Json{{"id", "i1"}, {"target", "file"}}, "reveal " + file},
        {Json{{"id", "f1"}, {"target", "Folder"}}, "open " + folder_text},
        {Json{{"itemId", "i1"}, {"target", "DIRECTORY"}}, "open " + folder_text},
        // The first path is a folder: it is opened.
        {Json{{"id", "dir"}}, "open " + folder_text},
        {Json{{"id", "blank"}}, "该剪贴项没有可用的文件路径。"},
        {Json{{"id", "a"}}, "该剪贴项没有可用的文件路径。"},
        {Json{{"id", "root"}, {"target", "folder"}}, "无法解析目标文件夹路径。"},
        {Json{{"id", "g1"}}, "路径不存在或无法访问：" + gone},
        {Json{{"id", "rel"}}, "需要绝对路径（例如 /home/user/file.txt）。"},
        {Json{{"id", "nope"}}, "剪贴项不存在。"},
        {Json::object(), "endId is required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        log->clear();
        // A new context is taken for each case, with the session live and the editor still open,
        // so a refusal comes from the clip or its path.
        const auto reply = reveal_item_in_session(core, c.request, remembered());
        if (c.result.starts_with("reveal ") || c.result.starts_with("open ")) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(*log, std::vector<std::string>{c.result});
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), c.result);
            EXPECT_TRUE(log->empty());
        }
    }
}

TEST_F(HistoryItemPaths, LocatingStopsWhenTheSessionOrItsTargetWindowEnded) {
    // Before the item is read, after it, after the path check, and (folder route) in the open's
    // own checks before and right before the desktop opens.
    for (int at = 1; at <= 5; ++at) {
        SCOPED_TRACE(at);
        PathsHost h;
        h.sessions->end_at.store(at);
        // The folder clip is used because its route ends in an open, which makes checks of its
        // own. That is what brings the count to five.
        const auto reply = reveal_item_in_session(h.core, Json{{"id", "dir"}}, h.remembered());
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSessionEnded);
        EXPECT_TRUE(h.log->empty());
    }
    // The window the user came from was closed.
    const SurfacePasteContext context = remembered();
    desktop.remove_window(kEditor);
    const auto closed = reveal_item_in_session(core, Json{{"id", "f1"}}, context);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), kTargetChangedText);
    EXPECT_TRUE(log->empty());
}

TEST_F(HistoryItemPaths, AFileDialogTheUserCameFromIsSentToTheFolder) {
    std::vector<std::pair<std::uint64_t, DialogTarget>> sent;
    // The dialog callback reads this through a reference, so changing it later in the test changes
    // the answer of the callback already installed.
    bool accepts = true;
    // Only the editor's window passes for a file dialog, so the remembered target decides that
    // this route is taken.
    fakes.shell_desktop->on_is_file_dialog_window = [](std::uint64_t window) {
        return window == kEditor;
    };
    fakes.shell_desktop->on_send_path_to_dialog =
        [&](std::uint64_t dialog, const DialogTarget& target) -> Expected<bool, DialogStop> {
        sent.emplace_back(dialog, target);
        return accepts;
    };
    // The file's folder, opened in the dialog (so the name typed there stays), and nothing shown
    // in the file manager.
    ASSERT_TRUE(reveal_item_in_session(core, Json{{"id", "f1"}}, remembered()));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, kEditor);
    // The clip names a file, yet the dialog is sent to docs, the folder that holds it, with
    // names_file false.
    EXPECT_EQ(sent[0].second, (DialogTarget{.path = docs.string(), .names_file = false}));
    EXPECT_TRUE(log->empty());

    // A dialog that did not move: the navigation message in the UI language.
    accepts = false;
    struct Case {
        UiLanguageCode language;
        std::string text;
    };
    for (const Case& c : {Case{UiLanguageCode::English,
                               "The file dialog could not navigate to the folder. Please retry."},
                          Case{UiLanguageCode::Chinese, "文件窗口未能完成目录跳转，请重试。"}}) {
        // The language belongs to the whole process, so it is put back to English after the loop.
        // Otherwise the tests that run later would see Chinese texts.
        set_process_resolved_ui_language(c.language);
        const auto refused = reveal_item_in_session(core, Json{{"id", "dir"}}, remembered());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.text);
    }
    set_process_resolved_ui_language(UiLanguageCode::English);
    // A refused dialog does not fall back to the file manager: nothing was opened in its place.
    EXPECT_TRUE(log->empty());

    // Headless the dialog is never driven, a file is shown without any window and a folder is
    // opened only by an installed open hook.
    sent.clear();
    // Headless mode stays on for the rest of the test, while the dialog callback is still
    // installed, so an empty list afterwards means that it was not asked.
    core.process_mode->set_headless();
    ASSERT_TRUE(reveal_item_in_session(core, Json{{"id", "f1"}}, remembered()));
    // The request is reported as done although nothing was opened. Once the hook is installed, the
    // same request reaches it.
    ASSERT_TRUE(reveal_item_in_session(core, Json{{"id", "dir"}}, remembered()));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(log->empty());
    hook_opens();
    ASSERT_TRUE(reveal_item_in_session(core, Json{{"id", "dir"}}, remembered()));
    EXPECT_EQ(*log, std::vector<std::string>{"hook " + docs.string()});
}

// The history window shown and focused in front of the editor the user came from, a browser
// behind; the real paste input sends the keys on a test clock.
struct PasteHost {
    PasteHost() {
        fixture.desktop.add_window(
            {.handle = kBrowser, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess + 1});
        fixture.desktop.add_window(
            {.handle = kEditor, .rect = {0, 0, 800, 600}, .process_id = kEditorProcess});
        fixture.desktop.add_window({.handle = kHistoryWindow,
                                    .rect = {900, 0, 1300, 600},
                                    .process_id = platform::SimDesktop::kOwnProcessId});
        // The history window is in front when the session is taken, so a paste has to bring the
        // editor forward before it sends the keys.
        fixture.desktop.set_foreground(kHistoryWindow);
        fixture.desktop.clipboard().copy_from(kOtherProgram,
                                              {{"CF_UNICODETEXT", wide_nul("before")}});
        host.process_mode = std::make_shared<ProcessMode>(nullptr);
        // The editor is remembered as the window to return to, and the state below names it again
        // as the current and the last outside window, so all sources agree on the target.
        host.foreground->remember_foreground_window(kEditor);
        // The input service gets the manual clock, so the waits of a paste are recorded instead of
        // slept through and the tests can look at their exact lengths.
        replace_service(host, &HostServices::paste_input,
                        std::make_shared<const DesktopPasteInput>(
                            std::make_shared<const FakeWindowFacts>("editor"), nullptr, clock));
        replace_service(host, &HostServices::clipboard_paste,
                        std::make_shared<const HostClipboardPaste>());
        {
            // The lock is confined to this block, so it has been released when the clips are added
            // below.
            auto state = host.state->lock();
            state->history_window = kHistoryWindow;
            state->history_window_active = true;
            state->history_window_focused = true;
            state->input_routing.history_window_visible = true;
            state->input_routing.clipboard_page_ready = true;
            state->input_routing.current_foreground_window = kEditor;
            state->input_routing.last_external_window = kEditor;
            state->input_routing.clipboard_pinned = true;  // the window stays after the paste
        }
        // Created at minutes 0, 5 and 1; "c2" shares "c"'s minute with a higher sub-index.
        add("a", "one", 0, 0);
        add("b", "two", 5, 0);
        add("c", "three", 1, 0);
        add("c2", "three-b", 1, 1);
    }

    void add(std::string id, std::string body, std::int64_t minute, std::int32_t sub_index) {
        ClipRecord record = text_clip(std::move(id), std::move(body));
        // Minutes are turned into seconds on a fixed base, so minute 5 gives 1714550700, 300
        // seconds after minute 0. Fixed times keep the ordering tests independent of the real
        // clock.
        record.create_time = Instant{1714550400 + minute * 60, 0};
        record.update_time = record.create_time;
        // The sub-index settles the order of clips that were created at the same instant.
        record.sub_index = sub_index;
        fixture.insert(record);
    }

    ClipboardPasteSession session() {
        auto resolved = resolve_clipboard_paste_target(host, std::nullopt);
        // EXPECT_ is used because ASSERT_ cannot leave a function that returns a value. After a
        // failure an empty session is handed back and the test goes on to fail at its own checks.
        EXPECT_TRUE(resolved.has_value()) << resolved.error();
        return resolved.value_or(ClipboardPasteSession{});
    }
    std::string clipboard_text() {
        return read_clipboard_unicode_text(fixture.desktop.clipboard(), false);
    }
    // The Ctrl+V chords sent so far.
    std::size_t chords() {
        // A batch adds at most one, and only if it holds a V key going down. Leaving out the key's
        // release keeps one chord from being taken for two if its events were sent in separate
        // batches.
        std::size_t count = 0;
        for (const auto& batch : fixture.desktop.sent_input()) {
            count += std::ranges::any_of(batch.events, [](const auto& event) {
                return event.virtual_key == vk::kV && (event.flags & platform::kKeyEventKeyUp) == 0;
            });
        }
        return count;
    }

    // The order of these members matters: the host reference is bound to the core inside the
    // fixture, so the fixture has to be built first.
    ClipItemTestHost fixture;
    HostCore& host = fixture.core;
    std::shared_ptr<ManualInputClock> clock = std::make_shared<ManualInputClock>();
};

class HistoryItemPaste : public ::testing::Test, protected PasteHost {};

// The configured delay has a floor of 50 ms: 0 is raised to 50, 50 stays, and 51 is used as it is.
// The three values sit on both sides of that limit.
TEST_F(HistoryItemPaste, OneClipIsPastedIntoTheTargetWithTheConfiguredDelay) {
    struct Case {
        std::int32_t setting;
        std::chrono::milliseconds wait;
    };
    for (const Case& c :
         {Case{0, std::chrono::milliseconds(50)}, Case{50, std::chrono::milliseconds(50)},
          Case{51, std::chrono::milliseconds(51)}}) {
        SCOPED_TRACE(c.setting);
        host.state->lock()->clip_config.default_paste_delay = c.setting;
        // The case before left the editor in front. The history window is put back so that each
        // paste starts from the same place and has to change the foreground itself.
        fixture.desktop.set_foreground(kHistoryWindow);
        clock->pauses.clear();
        // The desktop keeps the batches of all earlier cases, so the chords are counted as a
        // difference.
        const std::size_t before = chords();

        const auto reply = paste_item_to_target(host, Json{{"id", "b"}}, session());

        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, Json({{"ok", true}}));
        EXPECT_EQ(clipboard_text(), "two");
        EXPECT_EQ(chords(), before + 1);
        EXPECT_EQ(fixture.desktop.platform()->windows->foreground_window(), kEditor);
        // Other pauses may occur as well. The test asks that the expected one is among them and,
        // just below, that none is longer, so a setting of 0 cannot lead to a wait beyond 50 ms.
        EXPECT_NE(std::ranges::find(clock->pauses, c.wait), clock->pauses.end());
        EXPECT_EQ(std::ranges::count_if(clock->pauses, [&](auto pause) { return pause > c.wait; }),
                  0);
    }
}

TEST_F(HistoryItemPaste, APasteThatCannotGoOnSendsNothing) {
    struct Case {
        const char* name;
        Json request;
        // An empty function means that nothing changes after the session was taken, so the request
        // itself must be what is refused.
        std::function<void(PasteHost&)> change;  // after the session was taken
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a deleted clip", Json{{"id", "gone"}}, nullptr, "Item not found."},
        {"no id", Json{{"ids", {"a"}}}, nullptr, "id is required."},
        {"an empty id", Json{{"id", ""}}, nullptr, "id is required."},
        {"an id that is no text", Json{{"id", 7}}, nullptr, "id is required."},
        {"a third application in front", Json{{"id", "a"}},
         [](PasteHost& t) { t.fixture.desktop.set_foreground(kBrowser); },
         "粘贴目标已变化，已停止输入。"},
        {"the window shown anew", Json{{"id", "a"}},
         [](PasteHost& t) { ++t.host.state->lock()->clipboard_presentation_revision; },
         std::string(kPasteSessionStaleText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteHost t;
        // The session is taken while everything is in order, and the change comes after it. The
        // paste therefore has to compare the session with the present state and cannot rely on the
        // check made when it was taken.
        const ClipboardPasteSession taken = t.session();
        if (c.change) {
            c.change(t);
        }
        const auto reply = paste_item_to_target(t.host, c.request, taken);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
        // The clipboard still holds the other program's text, so the refusal came before the write
        // and not merely before the keys.
        EXPECT_EQ(t.clipboard_text(), "before");
        EXPECT_TRUE(t.fixture.desktop.sent_input().empty());
    }
}

TEST_F(HistoryItemPaste, AFavoriteIsPastedIntoTheTargetWithoutCountingAUse) {
    // The folder is inserted before the favorite that names it as its parent.
    for (const FavorRecord& record :
         {favorite("folder", std::nullopt, true), favorite("fav", "folder", false)}) {
        ASSERT_TRUE(insert_favor_item_row(*host.store->lock(), record, -1).has_value());
    }
    // The history is kept before the paste and compared whole afterwards, so a change to any
    // stored clip would show, not just a use count.
    const std::vector<ClipRecord> history = fixture.history();
    const auto reply = paste_favor_item_to_target(host, Json{{"id", "fav"}}, session());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Json({{"ok", true}}));
    EXPECT_EQ(clipboard_text(), "text of fav");
    EXPECT_EQ(chords(), 1u);
    EXPECT_EQ(fixture.desktop.platform()->windows->foreground_window(), kEditor);
    // No use is counted: the history is as it was.
    EXPECT_EQ(fixture.history(), history);
}

TEST_F(HistoryItemPaste, AFavoriteThatCannotBePastedSendsNothing) {
    struct Case {
        const char* name;
        Json request;
        bool stale_session;
        std::string error;
    };
    // A folder is answered like a missing favorite, as in the copy of a favorite. The text for a
    // missing id names "endId" here, while the paste of a clip names "id".
    const std::vector<Case> cases = {
        {"a missing favorite", Json{{"id", "gone"}}, false, "Item not found."},
        {"a folder", Json{{"id", "folder"}}, false, "Item not found."},
        {"no id", Json{{"ids", {"fav"}}}, false, "endId is required."},
        {"the window shown anew", Json{{"id", "fav"}}, true, std::string(kPasteSessionStaleText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteHost t;
        for (const FavorRecord& record :
             {favorite("folder", std::nullopt, true), favorite("fav", "folder", false)}) {
            ASSERT_TRUE(insert_favor_item_row(*t.host.store->lock(), record, -1).has_value());
        }
        // The session is taken after the favorites are stored and before the window's revision
        // moves, so in the last case the revision is the only thing that no longer matches.
        const ClipboardPasteSession taken = t.session();
        if (c.stale_session) {
            ++t.host.state->lock()->clipboard_presentation_revision;
        }
        const auto reply = paste_favor_item_to_target(t.host, c.request, taken);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
        // As with clips, the stale session is found before the favorite's text reaches the
        // clipboard.
        EXPECT_EQ(t.clipboard_text(), "before");
        EXPECT_TRUE(t.fixture.desktop.sent_input().empty());
    }
}

TEST_F(HistoryItemPaste, SeveralClipsArePastedInTheAskedOrderOrMergedAsPlainText) {
    struct Case {
        const char* name;
        Json request;
        bool plain;
        std::string text;  // what the clipboard holds when the chord goes out
    };
    // Creation order is a at minute 0, c and c2 at minute 1 with sub-indexes 0 and 1, and b at
    // minute 5. Ascending therefore gives one, three, three-b, two, and descending is the exact
    // reverse, sub-index included. The ids are asked for in another order, so an ignored mode
    // would show.
    const std::vector<Case> cases = {
        {"selection order", Json{{"ids", {"b", "a", "c"}}}, false, "two\none\nthree"},
        {"an unknown mode keeps the selection", Json{{"ids", {"b", "a"}}, {"mode", "newest"}},
         false, "two\none"},
        {"ascending by creation, then sub-index",
         Json{{"ids", {"c2", "b", "a", "c"}}, {"mode", "ascending"}}, false,
         "one\nthree\nthree-b\ntwo"},
        {"descending, any letter case",
         Json{{"ids", {"a", "c", "b", "c2"}}, {"mode", "DESCENDING"}}, false,
         "two\nthree-b\nthree\none"},
        // A repeated id goes where it first appears.
        {"a repeated id", Json{{"ids", {"b", "a", "b"}}}, false, "two\ntwo\none"},
        {"a deleted id among them", Json{{"ids", {"c", "gone", "a"}}}, false, "three\none"},
        {"plain: one merged text", Json{{"ids", {"b", "gone", "c"}}}, true, "two\nthree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case pastes on a new host, so the count of one chord below needs no earlier value
        // to compare with.
        PasteHost t;
        // The last argument chooses the merged plain text. Both ways leave out deleted clips and
        // join the rest with line breaks.
        const auto reply = paste_items_to_target(t.host, c.request, t.session(), c.plain);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*reply, Json({{"ok", true}}));
        EXPECT_EQ(t.clipboard_text(), c.text);
        // Several clips still go out as a single paste: the texts are joined on the clipboard
        // first and one chord delivers them.
        EXPECT_EQ(t.chords(), 1u);
        EXPECT_EQ(t.fixture.desktop.platform()->windows->foreground_window(), kEditor);
    }
}

TEST_F(HistoryItemPaste, SeveralClipsThatCannotBePastedSendNothing) {
    struct Case {
        const char* name;
        Json request;
        bool plain;
        bool move_target;
        std::string error;
    };
    // One missing clip among others is skipped, but when none is left the paste fails in both
    // modes. A bad request is refused with the same texts as in the copy of several clips.
    const std::vector<Case> cases = {
        {"none found", Json{{"ids", {"gone", "lost"}}}, false, false, "Operation failed."},
        {"none found, plain", Json{{"ids", {"gone"}}}, true, false, "Operation failed."},
        {"no ids", Json{{"ids", Json::array()}}, false, false, "ids is empty."},
        {"no request", Json(), true, false, "Request body is required."},
        {"the target changed", Json{{"ids", {"a", "b"}}}, false, true,
         "粘贴目标已变化，已停止输入。"},
        {"the target changed, plain", Json{{"ids", {"a"}}}, true, true,
         "粘贴目标已变化，已停止输入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteHost t;
        const ClipboardPasteSession taken = t.session();
        if (c.move_target) {
            // Another application is brought to the front after the session was taken. The keys
            // would go to whatever window is in front, so the paste must stop instead of typing
            // into the browser.
            t.fixture.desktop.set_foreground(kBrowser);
        }
        const auto reply = paste_items_to_target(t.host, c.request, taken, c.plain);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
        // Neither the clipboard nor the input was touched, so the user's own clipboard content
        // outlives a refused paste.
        EXPECT_EQ(t.clipboard_text(), "before");
        EXPECT_TRUE(t.fixture.desktop.sent_input().empty());
    }
}

}  // namespace
}  // namespace qm::test::item_actions
