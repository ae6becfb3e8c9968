// Drag and drop between the real program and other programs on a private X server, with real
// pointer events (xdotool) and XDND: a GTK peer (tests/support/xdnd_peer.py) drags a file list
// and a picture onto the history window and a file list onto a favorites folder; a text row is
// dragged out onto the mousepad editor and a file row onto the peer's drop target. What the
// program stored is read back over the loopback API, what the others received from their files.
// Screenshots of each step stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cstdio>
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

// This suite's drops count as taken whether the program answers copy or move.
const std::vector<std::string> kCopyOrMove = {"status copy", "status move"};

class LiveDragDrop : public test::LiveDrag {};

TEST_F(LiveDragDrop, AFileListFromAnotherProgramIsStoredOnceInTheHistory) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "older clip"}});
    ASSERT_TRUE(show_history(1, last));
    const auto first = make_file("first.txt", "one");
    const auto second = make_file("with space.txt", "two");
    const auto uris = make_file("uris", file_uri(first) + "\r\n" + file_uri(second) + "\r\n");
    XdndPeer source({"source", "--offer", "text/uri-list=" + uris.string(), "--at",
                     peer_beside_history(last, 60)});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    screenshot("before");

    ASSERT_TRUE(drop_from(source, *peer, row_middle(last, 0), "over-history", kCopyOrMove));
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; }))
        << dump_json_compact(Json(items())) << program_state();
    const Json newest = items().front();
    EXPECT_EQ(newest.value("kind", ""), "FileClipItem") << newest.dump();
    EXPECT_EQ(newest.at("filePaths"), Json::array({first.string(), second.string()}))
        << newest.dump();
    ASSERT_TRUE(wait_for_report([](const Json& r) { return r.value("total", 0u) == 2; }, &last))
        << last.dump(2);
    screenshot("dropped");
    // One drop, one item: nothing more arrives later.
    EXPECT_EQ(items().size(), 2u);
}

TEST_F(LiveDragDrop, APictureFromAnotherProgramIsStoredAsAnImage) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "older clip"}});
    ASSERT_TRUE(show_history(1, last));
    const auto png = make_file("dot.png", test::one_pixel_png());
    XdndPeer source(
        {"source", "--offer", "image/png=" + png.string(), "--at", peer_beside_history(last, 60)});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    ASSERT_TRUE(drop_from(source, *peer, row_middle(last, 0), "over-history", kCopyOrMove));
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; }))
        << dump_json_compact(Json(items())) << "\npeer: " << source.log() << program_state();
    EXPECT_EQ(items().front().value("kind", ""), "ImageClipItem") << items().front().dump();
    ASSERT_TRUE(wait_for_report([](const Json& r) { return r.value("total", 0u) == 2; }, &last))
        << last.dump(2);
    screenshot("dropped");
}

TEST_F(LiveDragDrop, AFileListDroppedOnAnOpenFavoritesFolderGoesIntoThatFolder) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string inbox =
        host_->ok("favor.folder.create", {{"title", "Inbox"}}).at("id").get<std::string>();
    const std::string other =
        host_->ok("favor.folder.create", {{"title", "Other"}}).at("id").get<std::string>();
    ASSERT_TRUE(show_pinned_history(last));
    ASSERT_TRUE(turn_to_favorites({"Inbox"}, last));
    const auto report_file = make_file("report.txt", "quarterly");
    const auto uris = make_file("uris", file_uri(report_file) + "\r\n");
    XdndPeer source({"source", "--offer", "text/uri-list=" + uris.string(), "--at",
                     peer_beside_history(last, 60)});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();

    // The folder opened, the drop on its list goes into it.
    ASSERT_TRUE(click_at(point_in(*favorites_entry_bounds(last, "rows", "Inbox"), 0.5), 1));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) && r.at("favorites").at("rows").empty() &&
                   !favorites_entry_bounds(r, "rows", "Other").has_value();
        },
        &last))
        << last.dump(2);
    screenshot("folder");
    const std::uint64_t window = window_of(last);
    const std::pair<long, long> on_list{
        geometry_value(window, "X") + geometry_value(window, "WIDTH") * 2 / 3,
        geometry_value(window, "Y") + geometry_value(window, "HEIGHT") / 2};
    ASSERT_TRUE(drop_from(source, *peer, on_list, "over-folder", kCopyOrMove));
    ASSERT_TRUE(test::poll_until([&] { return children(inbox).size() == 1; }))
        << host_->ok("favor.tree.get").dump(2) << program_state();
    const Json tree = host_->ok("favor.tree.get");
    const Json& stored = tree.at("items").at(children(inbox).front());
    EXPECT_NE(stored.dump().find(report_file.string()), std::string::npos) << stored.dump(2);
    EXPECT_TRUE(children(other).empty());
    // The history itself got nothing.
    EXPECT_TRUE(items().empty()) << dump_json_compact(Json(items()));
    // The page shows the new favorite in the folder, selected.
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) && r.at("favorites").at("rows").size() == 1;
        },
        &last))
        << last.dump(2);
    screenshot("dropped");
}

TEST_F(LiveDragDrop, ATextRowDraggedOntoTheEditorArrivesAsItsText) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "dragged words"}});
    start_editor("");
    ASSERT_TRUE(show_history(1, last));
    // The editor beside the window, so that the drag can reach it.
    const long editor_x = beside_history(last);
    ASSERT_TRUE(test::command_succeeds("xdotool windowsize " + std::to_string(editor_window_) +
                                       " 480 360 windowmove " + std::to_string(editor_window_) +
                                       " " + std::to_string(editor_x) + " 80"));
    ASSERT_TRUE(test::poll_until([&] { return geometry_value(editor_window_, "X") >= editor_x; }));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return shown(r); }, &last)) << last.dump(2);
    const std::size_t clips = items().size();
    const std::pair<long, long> into_editor{geometry_value(editor_window_, "X") + 200,
                                            geometry_value(editor_window_, "Y") + 180};
    const auto from = row_middle(last, 0);
    ASSERT_TRUE(press_and_move(from, {from.first + 30, from.second}));
    ASSERT_TRUE(glide({from.first + 30, from.second}, into_editor, 16));
    // The editor sees the drag only once the program handed it to the desktop, and the
    // program drops only once it has the editor's answer to a position: the pointer moves on
    // over the editor until the window has written its report twice more, each write a turn of
    // its event loop in which the answers were read.
    for (int report_writes = 0; report_writes < 2; ++report_writes) {
        const double written = report() ? report()->value("elapsedMs", 0.0) : 0.0;
        int step = 0;
        ASSERT_TRUE(test::poll_until([&] {
            ++step;
            move_to({into_editor.first + (step % 3), into_editor.second + (step % 5)});
            const auto now = report();
            return now && now->value("elapsedMs", 0.0) > written;
        }));
    }
    screenshot("over-editor");
    ASSERT_TRUE(release());
    ASSERT_TRUE(test::poll_until([&] { return editor_changed(); }))
        << "the editor got no text" << program_state();
    screenshot("dropped");
    // The shown window takes the keys the hooks route to it: it goes before the editor saves.
    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    ASSERT_TRUE(
        test::command_succeeds("xdotool windowactivate --sync " + std::to_string(editor_window_)));
    EXPECT_TRUE(editor_saved("dragged words")) << program_state();
    // A drag out writes nothing to the clipboard: no new clip came of it.
    EXPECT_EQ(items().size(), clips);
}

TEST_F(LiveDragDrop, AFileRowDraggedOntoAnotherProgramCarriesItsFiles) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const auto first = make_file("a.txt", "a");
    const auto second = make_file("b c.txt", "b");
    const auto uris = make_file("copied", file_uri(first) + "\r\n" + file_uri(second) + "\r\n");
    test::xclip_copy(uris, "text/uri-list");
    ASSERT_TRUE(test::poll_until([&] {
        const auto rows = items();
        return rows.size() == 1 && rows.front().value("kind", "") == "FileClipItem";
    })) << dump_json_compact(Json(items()));
    ASSERT_TRUE(show_history(1, last));
    const auto received = folder_ / "received.json";
    XdndPeer target({"target", "--out", received.string(), "--at", peer_beside_history(last, 100),
                     "--size", "400,300"});
    const auto peer = target.mapped();
    ASSERT_TRUE(peer) << target.log();

    const auto from = row_middle(last, 0);
    ASSERT_TRUE(press_and_move(from, {from.first + 30, from.second}));
    ASSERT_TRUE(glide({from.first + 30, from.second}, peer->middle(), 16));
    // A second position from the program means it has the peer's answer to the first.
    const bool over = test::poll_until([&] {
        move_to({peer->middle().first + 1, peer->middle().second + 1});
        move_to(peer->middle());
        return target.count("motion") >= 2;
    });
    screenshot("over-peer");
    ASSERT_TRUE(release());
    ASSERT_TRUE(over) << target.log() << program_state();
    ASSERT_TRUE(target.wait_for("dropped")) << target.log() << program_state();
    const Json got = Json::parse(test::file_content(received));
    ASSERT_TRUE(got.at("data").contains("text/uri-list")) << got.dump(2);
    const std::string list = got.at("data").at("text/uri-list").value("text", "");
    EXPECT_NE(list.find(file_uri(first)), std::string::npos) << list;
    EXPECT_NE(list.find(file_uri(second)), std::string::npos) << list;
    screenshot("dropped");
    EXPECT_EQ(items().size(), 1u);
}

}  // namespace
}  // namespace qm
