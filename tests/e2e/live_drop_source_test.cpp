// What the program tells the other side of a drop and what it records of it, on a private X
// server with real pointer events (xdotool) and XDND: a GTK peer (tests/support/xdnd_peer.py)
// drags onto the history window and prints what its XdndFinished said; the stored item is read
// back over the loopback API, the window's notice from its report. Screenshots of each step stay
// under the test root's artefacts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/live_drag_fixture.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

using test::XdndPeer;

class LiveDropSource : public test::LiveDrag {
protected:
    // The window's error line and notice, where a refused drop is told.
    std::string shown_messages() {
        const auto last = report();
        if (!last)
            return {};
        return last->value("error", Json(nullptr)).dump() + " " +
               last->value("notice", Json(nullptr)).dump();
    }
    // Where the peer goes: the half of the screen the history window leaves free, low enough
    // that a row's preview beside the window does not cover it.
    static std::string peer_place(const Json& report) { return peer_beside_history(report, 420); }
};

// A drop the program stores is finished as accepted; one it cannot store (a picture that is no
// picture, a file list over its limit) is finished as refused, and the window says why, naming
// the limit that was passed. Nothing is stored of a refused drop.
TEST_F(LiveDropSource, TheSourceLearnsWhetherItsDropWasTaken) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "older clip"}});
    ASSERT_TRUE(show_history(1, last));

    std::string many_files;
    for (int i = 0; i <= 4096; ++i)
        many_files += "file:///tmp/dropped-" + std::to_string(i) + ".txt\r\n";
    struct Case {
        std::string name;
        std::string mime;
        std::string bytes;
        bool taken;
        std::string shown;          // what the window's message holds for a refusal
        std::string language = {};  // the UI language the drop is made in (none: as it is)
    };
    const std::vector<Case> cases = {
        {"picture", "image/png", test::one_pixel_png(), true, ""},
        {"broken-picture", "image/png", std::string("\x89PNG\r\n\x1A\nnot a picture at all"), false,
         "PNG"},
        {"too-many-files", "text/uri-list", many_files, false, "4096"},
        {"too-many-files-in-chinese", "text/uri-list", many_files, false,
         "文件太多：一次投放最多 4096", "zh-CN"},
    };
    std::size_t stored = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.language.empty()) {
            host_->ok("clip.config.update", {{"uiLanguage", c.language}});
            ASSERT_TRUE(wait_for_report(
                [&](const Json& r) { return r.value("language", "") == c.language; }, &last))
                << last.dump(2);
        }
        const auto offered = make_file(c.name, c.bytes);
        XdndPeer source(
            {"source", "--offer", c.mime + "=" + offered.string(), "--at", peer_place(last)});
        const auto peer = source.mapped();
        ASSERT_TRUE(peer) << source.log();
        ASSERT_TRUE(drop_from(source, *peer, row_middle(last, 0), c.name + "-over"));
        if (c.taken) {
            ++stored;
            EXPECT_TRUE(source.printed("finished accepted")) << source.log();
            EXPECT_TRUE(test::poll_until([&] { return items().size() == stored; }))
                << dump_json_compact(Json(items())) << "\npeer: " << source.log()
                << program_state();
        } else {
            EXPECT_TRUE(source.printed("finished refused")) << source.log() << program_state();
            EXPECT_TRUE(test::poll_until([&] {
                return shown_messages().find(c.shown) != std::string::npos;
            })) << program_state();
        }
        screenshot(c.name + "-dropped");
        EXPECT_EQ(items().size(), stored) << dump_json_compact(Json(items()));
    }
}

// The editor comes to the front while the peer's drag is under way (as when a drag starts in a
// window behind the one in front): the item dropped comes from the peer's program all the same.
TEST_F(LiveDropSource, ADroppedItemIsCreditedToTheProgramItWasDraggedFrom) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "older clip"}});
    start_editor("");
    ASSERT_TRUE(show_history(1, last));
    // Above the peer, clear of the history window.
    const std::string editor = std::to_string(editor_window_);
    ASSERT_TRUE(test::command_succeeds("xdotool windowsize " + editor + " 460 260 windowmove " +
                                       editor + " 760 60"));
    const auto editor_in_front = [&]() -> ::testing::AssertionResult {
        if (!test::command_succeeds("xdotool windowactivate " + editor) ||
            !test::poll_until([&] { return active_window() == editor_window_; }))
            return ::testing::AssertionFailure() << "the editor never came to the front";
        return ::testing::AssertionSuccess();
    };
    const auto text = make_file("words", "dragged from the peer");
    XdndPeer source({"source", "--offer", "text/plain=" + text.string(), "--at", peer_place(last)});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    ASSERT_TRUE(drop_from(source, *peer, row_middle(last, 0), "over-history", {"status copy"},
                          editor_in_front));
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; }))
        << dump_json_compact(Json(items())) << program_state();
    const Json newest = items().front();
    EXPECT_EQ(newest.value("displayText", ""), "dragged from the peer") << newest.dump();
    EXPECT_TRUE(newest.value("sourceProcessName", "").starts_with("python")) << newest.dump();
    screenshot("dropped");
}

// Words selected in mousepad and dragged onto the history window: the row they make holds the
// lines as the editor has them, broken by LF (GTK's text/plain forms of a drag break them with
// CR LF; its UTF8_STRING carries the text as it is), and names mousepad as its source, as a row
// copied from it does.
TEST_F(LiveDropSource, TextDraggedFromAnEditorNamesTheEditorAsItsSource) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "older clip"}});
    // Eight lines, all selected: wherever the menu and the notices above the text end, a press
    // a few lines down lands on the selection.
    constexpr std::string_view kWords = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight";
    start_editor(kWords);
    ASSERT_TRUE(show_history(1, last));
    const std::string editor = std::to_string(editor_window_);
    ASSERT_TRUE(test::command_succeeds("xdotool windowsize --sync " + editor +
                                       " 460 260 windowmove --sync " + editor + " " +
                                       std::to_string(beside_history(last)) + " 300"));
    ASSERT_TRUE(test::command_succeeds("xdotool windowactivate --sync " + editor));
    ASSERT_TRUE(test::poll_until([&] { return active_window() == editor_window_; }));
    const std::pair<long, long> words{geometry_value(editor_window_, "X") + 12,
                                      geometry_value(editor_window_, "Y") + 130};
    // A click into the text gives the editor the keyboard from the history window; away from
    // where the drag begins, so that the press there is no double click.
    ASSERT_TRUE(click_at({words.first + 300, words.second + 60}, 1));
    press("ctrl+a");
    // Selected: the editor holds the primary selection with the whole text.
    ASSERT_TRUE(test::poll_until([&] {
        return test::output_of("xclip -o -selection primary -t UTF8_STRING 2>/dev/null") == kWords;
    })) << test::output_of("xclip -o -selection primary -t TARGETS 2>&1");
    screenshot("selected");
    ASSERT_TRUE(press_and_move(words, {words.first + 25, words.second + 4}));
    const auto to = row_middle(last, 0);
    ASSERT_TRUE(glide({words.first + 25, words.second + 4}, to, 16));
    // A small move over the row, so that the window answers a position there.
    ASSERT_TRUE(move_to({to.first + 1, to.second + 1}) && move_to(to));
    screenshot("over-history");
    ASSERT_TRUE(release());
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; }))
        << dump_json_compact(Json(items())) << program_state();
    const Json dropped = items().front();
    EXPECT_TRUE(dropped.value("displayText", "").starts_with("one")) << dropped.dump();
    const Json stored = host_->ok("clip.items.detail.get", {{"id", dropped.at("id")}});
    EXPECT_EQ(stored.value("bodyText", ""), kWords) << stored.dump();
    // The last line copied in the editor: the captured row names its source the same way.
    ASSERT_TRUE(test::command_succeeds("xdotool windowactivate --sync " + editor));
    press("ctrl+End shift+Home ctrl+c");
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 3; }))
        << dump_json_compact(Json(items())) << program_state();
    const Json copied = items().front();
    EXPECT_FALSE(copied.value("sourceProcessName", "").empty()) << copied.dump();
    EXPECT_EQ(dropped.value("sourceProcessName", ""), copied.value("sourceProcessName", ""))
        << dropped.dump() << "\n" << copied.dump();
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) { return r.value("rowBounds", Json::array()).size() == 3; }, &last));
    screenshot("dropped-and-copied");
}

// The launcher drags an action with its text beside it; the row it becomes puts text on the
// clipboard that a program pasting it can use, not the action's id.
TEST_F(LiveDropSource, ALauncherActionDroppedCopiesItsTextNotItsId) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "older clip"}});
    ASSERT_TRUE(show_history(1, last));
    const auto action = make_file("action", R"({"Id":"act-hello","Title":"Say hello"})");
    const auto text = make_file("action-text", "hello there");
    XdndPeer source({"source", "--offer", "ulvoran-action-item-json=" + action.string(), "--offer",
                     "text/plain=" + text.string(), "--at", peer_place(last)});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    ASSERT_TRUE(drop_from(source, *peer, row_middle(last, 0), "over-history"));
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; }))
        << dump_json_compact(Json(items())) << "\npeer: " << source.log() << program_state();
    const Json newest = items().front();
    EXPECT_EQ(newest.value("kind", ""), "ActionClipItem") << newest.dump();
    host_->ok("clip.items.copy", {{"ids", {newest.at("id")}}});
    std::string pasted;
    EXPECT_TRUE(test::poll_until([&] {
        pasted = test::output_of("xclip -selection clipboard -o -t UTF8_STRING 2>/dev/null");
        return !pasted.empty();
    })) << newest.dump();
    EXPECT_NE(pasted, "act-hello") << newest.dump();
    EXPECT_EQ(pasted, "Say hello") << newest.dump();
    screenshot("dropped");
}

}  // namespace
}  // namespace qm
