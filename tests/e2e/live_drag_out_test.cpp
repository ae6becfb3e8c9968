// Rows dragged out of the program's windows into real programs on a private X server, as a hand
// drags them one after the other: press on the row, out of the window, over the other program,
// a rest there until the program reports that the desktop has the drag, and let go. Each drag has
// to arrive, every time: a text row into the mousepad and gedit editors, a favorite and a
// favorite panel's tile into mousepad, a file row and an image row into a Thunar window showing
// a folder, as their files, with the mode the user's new files have. Screenshots of each step
// stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/live_drag_fixture.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/thunar_window.h"
#include "tests/platform/linux/private_bus.h"

namespace qm {
namespace {

// How many times each row is dragged out.
constexpr int kDrags = 10;

class LiveDragOut : public test::LiveDrag {
protected:
    // Puts the window `xid` at (x, 80), 480 by 360.
    static ::testing::AssertionResult place(std::uint64_t xid, long x) {
        if (!test::command_succeeds("xdotool windowsize " + std::to_string(xid) +
                                    " 480 360 windowmove " + std::to_string(xid) + " " +
                                    std::to_string(x) + " 80"))
            return ::testing::AssertionFailure() << "xdotool cannot place " << xid;
        if (!test::poll_until([&] { return geometry_value(xid, "X") >= x; }))
            return ::testing::AssertionFailure() << "the window " << xid << " never moved";
        return ::testing::AssertionSuccess();
    }
    // Whether the report says the history window's drag runs as the desktop's, and a favorite
    // panel's.
    static bool history_drag_running(const Json& r) { return r.value("systemDragRunning", false); }
    static bool panel_drag_running(const Json& r) {
        return r.contains("panel") && r.at("panel").is_object() &&
               r.at("panel").value("systemDragRunning", false);
    }
    // One drag as a hand makes it: press on `from`, out of the window, on over `to` in small
    // steps, a rest of small moves there until the program reports (`running`) that the desktop
    // has the drag (a release before would end the drag inside the program), and let go.
    ::testing::AssertionResult drag(
        std::pair<long, long> from, std::pair<long, long> to,
        const std::function<bool(const Json&)>& running = history_drag_running) {
        if (auto moved = press_and_move(from, {from.first + 30, from.second}); !moved)
            return moved;
        // A busy editor: it answers the drag's arrival only after the release.
        if (busy_editor_)
            editor_->send_signal(SIGSTOP);
        if (auto moved = glide({from.first + 30, from.second}, to, 16); !moved)
            return moved;
        // Only a report written after the pointer got there counts: an older one may still show
        // the last drag.
        const auto before = report();
        const double written = before ? before->value("elapsedMs", 0.0) : 0.0;
        int rest = 0;
        const bool handed = test::poll_until([&] {
            ++rest;
            move_to({to.first + rest % 2, to.second + rest % 3});
            const auto now = report();
            return now && now->value("elapsedMs", 0.0) > written && running(*now);
        });
        const bool released = release();
        if (busy_editor_)
            editor_->send_signal(SIGCONT);
        if (!released)
            return ::testing::AssertionFailure() << "xdotool cannot release";
        if (!handed)
            return ::testing::AssertionFailure() << "the desktop never got the drag";
        return ::testing::AssertionSuccess();
    }
    // Makes the favorites folder "Drag" holding the one favorite "Q" (one letter: wherever in
    // the editor's text a drop lands, it is counted whole); the folder's id.
    std::string folder_with_one_letter() {
        const std::string folder =
            host_->ok("favor.folder.create", {{"title", "Drag"}}).at("id").get<std::string>();
        host_->ok("favor.textItems.add",
                  {{"parentId", folder}, {"text", "Q"}, {"lineByLine", false}});
        return folder;
    }
    // Drags from `from` into the editor `kDrags` times, one drag after the other as fast as a
    // hand repeats them (`running` as for drag), with a screenshot `shot`-n after each. Where
    // the window shows its drag differently (`shown_at_rest`: the report says the window shows
    // `from` as it was before the drags, no longer as during one), the next press waits until
    // it does, as a hand presses only where it sees the row.
    ::testing::AssertionResult drag_into_editor_every_time(
        std::pair<long, long> from, const std::string& shot,
        const std::function<bool(const Json&)>& running = history_drag_running,
        const std::function<bool(const Json&)>& shown_at_rest = {}) {
        const std::pair<long, long> into_editor{geometry_value(editor_window_, "X") + 200,
                                                geometry_value(editor_window_, "Y") + 180};
        for (int n = 0; n < kDrags; ++n) {
            Json last;
            if (shown_at_rest && !wait_for_report(shown_at_rest, &last))
                return ::testing::AssertionFailure()
                       << "the window never showed the row at rest again (before drag " << n
                       << "): " << last.dump(2);
            if (auto dragged = drag(from, into_editor, running); !dragged)
                return dragged << " (drag " << n << ")";
            screenshot(shot + "-" + std::to_string(n));
        }
        return ::testing::AssertionSuccess();
    }
    // Brings the editor to the front, where it saves its text, and checks that it saved
    // `expected`.
    ::testing::AssertionResult editor_in_front_saved(std::string_view expected) {
        if (!test::command_succeeds("xdotool windowactivate --sync " +
                                    std::to_string(editor_window_)))
            return ::testing::AssertionFailure() << "xdotool cannot activate the editor";
        if (auto saved = editor_saved(expected); !saved)
            return saved << program_state();
        return ::testing::AssertionSuccess();
    }
    // Starts gedit on an empty file as the editor (in place of mousepad) and brings it to the
    // front: a process of its own, not the instance of another test's session, its settings in
    // memory.
    void start_gedit() {
        editor_file_ = folder_ / "gedit notes.txt";
        test::write_file(editor_file_, "");
        editor_ = std::make_unique<test::Child>(
            std::vector<std::string>{"gedit", "--standalone", editor_file_.string()},
            std::map<std::string, std::string>{{"GSETTINGS_BACKEND", "memory"},
                                               {"NO_AT_BRIDGE", "1"}});
        const std::string search = "xdotool search --onlyvisible --pid " +
                                   std::to_string(editor_->pid()) + " 2>/dev/null | head -1";
        ASSERT_TRUE(test::poll_until([&] {
            editor_window_ = std::strtoull(test::output_of(search).c_str(), nullptr, 10);
            return editor_window_ != 0 ||
                   editor_->exit_status(std::chrono::milliseconds(0)).has_value();
        })) << "gedit's window never showed: "
            << editor_->err();
        ASSERT_NE(editor_window_, 0U) << "gedit ended: " << editor_->err();
        ASSERT_TRUE(test::command_succeeds("xdotool windowactivate --sync " +
                                           std::to_string(editor_window_)));
        ASSERT_TRUE(test::poll_until([&] { return active_window() == editor_window_; }))
            << "gedit is not in front";
    }
    // Whether the editor is held still from the drag's arrival over it until the release.
    bool busy_editor_ = false;

    static unsigned permissions_of(const std::filesystem::path& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : ~0u;
    }
    // 0666 less this process's umask, which the program it starts inherits.
    static unsigned user_file_mode() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666u & ~unsigned(mask);
    }
    // Drags the only row of the shown window into a Thunar window on an empty folder `kDrags`
    // times; each drag has to leave the file `arrives` (its name and bytes) in the folder,
    // which is emptied again for the next.
    void drag_into_file_manager_every_time(const std::filesystem::path& arrives,
                                           const std::string& bytes) {
        Json last;
        const auto folder = folder_ / "target";
        std::filesystem::create_directories(folder);
        test::ThunarWindow manager(folder, folder_ / "thunar-home");
        ASSERT_NE(manager.window(), 0U) << "no Thunar window: " << manager.log();
        ASSERT_TRUE(show_history(1, last));
        ASSERT_TRUE(place(manager.window(), beside_history(last)));
        ASSERT_TRUE(wait_for_report([](const Json& r) { return shown(r); }, &last)) << last.dump(2);
        // The empty part of the folder view, right of the side pane and below the toolbar.
        const std::pair<long, long> into_folder{geometry_value(manager.window(), "X") + 330,
                                                geometry_value(manager.window(), "Y") + 250};
        const auto copy = folder / arrives.filename();
        for (int n = 0; n < kDrags; ++n) {
            ASSERT_TRUE(drag(row_middle(last, 0), into_folder)) << "drag " << n;
            ASSERT_TRUE(test::poll_until([&] { return test::file_content(copy) == bytes; }))
                << "drag " << n + 1 << " of " << kDrags << " left nothing in the folder: "
                << test::output_of("ls -A '" + folder.string() + "'") << manager.log()
                << program_state();
            // The copy has the mode the user's new files have, whatever the program keeps.
            EXPECT_EQ(permissions_of(copy), user_file_mode())
                << "drag " << n + 1 << ": " << test::output_of("ls -l '" + copy.string() + "'");
            screenshot("dropped-" + std::to_string(n));
            std::filesystem::remove(copy);
        }
    }
};

TEST_F(LiveDragOut, ATextRowDraggedIntoAnEditorArrivesEveryTime) {
    // Two GTK editors; gedit ends the file it saves with a line feed.
    struct Case {
        const char* editor;
        std::string saved;
    };
    const std::vector<Case> cases = {{"mousepad", std::string(kDrags, 'Q')},
                                     {"gedit", std::string(kDrags, 'Q') + "\n"}};
    Json last;
    ASSERT_TRUE(start_in_background(last));
    // One letter: wherever in the editor's text a drop lands, it is counted whole.
    host_->ok("clip.items.addText", {{"text", "Q"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        if (std::string_view(c.editor) == "mousepad")
            ASSERT_NO_FATAL_FAILURE(start_editor(""));
        else
            ASSERT_NO_FATAL_FAILURE(start_gedit());
        ASSERT_TRUE(show_history(1, last));
        ASSERT_TRUE(place(editor_window_, beside_history(last)));
        ASSERT_TRUE(wait_for_report([](const Json& r) { return shown(r); }, &last)) << last.dump(2);
        ASSERT_TRUE(
            drag_into_editor_every_time(row_middle(last, 0), std::string(c.editor) + "-dropped"));
        press(test::kHistoryHotkey);
        ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last))
            << last.dump(2);
        EXPECT_TRUE(editor_in_front_saved(c.saved));
        editor_->send_signal(SIGTERM);
        (void)editor_->exit_status(std::chrono::seconds(10));
    }
}

// An editor too busy to answer the drag before the user lets go still gets the drop.
TEST_F(LiveDragOut, ATextRowDroppedOnAnEditorThatAnswersLateArrivesEveryTime) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "Q"}});
    ASSERT_NO_FATAL_FAILURE(start_editor(""));
    ASSERT_TRUE(show_history(1, last));
    ASSERT_TRUE(place(editor_window_, beside_history(last)));
    ASSERT_TRUE(wait_for_report([](const Json& r) { return shown(r); }, &last)) << last.dump(2);
    busy_editor_ = true;
    ASSERT_TRUE(drag_into_editor_every_time(row_middle(last, 0), "late-dropped"));
    busy_editor_ = false;
    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    EXPECT_TRUE(editor_in_front_saved(std::string(kDrags, 'Q')));
}

// A row let go where nothing takes it (the bare desktop, a program that refuses it) is dropped
// nowhere, and the next row the user drags right after it is the one that arrives in the
// editor: the first drag must not carry on into the next gesture and drop its row there.
TEST_F(LiveDragOut, ARowLetGoWhereNothingTakesItIsDroppedNowhereAndTheNextOneArrives) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "A"}});
    host_->ok("clip.items.addText", {{"text", "B"}});
    ASSERT_NO_FATAL_FAILURE(start_editor(""));
    ASSERT_TRUE(show_history(2, last));
    ASSERT_TRUE(place(editor_window_, beside_history(last)));
    test::XdndPeer refusing({"target", "--refuse", "--out", (folder_ / "refused.json").string(),
                             "--at", peer_beside_history(last, 520)});
    const auto peer = refusing.mapped();
    ASSERT_TRUE(peer) << refusing.log();
    ASSERT_TRUE(wait_for_report([](const Json& r) { return shown(r); }, &last)) << last.dump(2);
    const std::pair<long, long> into_editor{geometry_value(editor_window_, "X") + 200,
                                            geometry_value(editor_window_, "Y") + 180};
    struct Case {
        const char* name;
        std::pair<long, long> to;
    };
    const std::vector<Case> cases = {
        {"bare desktop", {beside_history(last) + 400, 600}},
        {"refusing program", peer->middle()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The older row, "A", where nothing takes it; at once the newest, "B", into the editor.
        ASSERT_TRUE(drag(row_middle(last, 1), c.to));
        ASSERT_TRUE(drag(row_middle(last, 0), into_editor));
        screenshot(std::string("let-go-") + c.name);
    }
    EXPECT_FALSE(refusing.printed("dropped")) << refusing.log();
    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    EXPECT_TRUE(editor_in_front_saved("BB"));
}

TEST_F(LiveDragOut, AFavoriteDraggedIntoTheEditorArrivesEveryTime) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string folder = folder_with_one_letter();
    ASSERT_NO_FATAL_FAILURE(start_editor(""));
    ASSERT_TRUE(show_history(0, last));
    ASSERT_TRUE(place(editor_window_, beside_history(last)));
    // Tab turns the window to the favorites page; a click opens the folder.
    ASSERT_TRUE(turn_to_favorites({"Drag"}, last));
    ASSERT_TRUE(click_at(point_in(*favorites_entry_bounds(last, "rows", "Drag"), 0.5), 1));
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) && favorites_entry_bounds(r, "rows", "Q").has_value() &&
                   !favorites_entry_bounds(r, "rows", "Drag").has_value();
        },
        &last))
        << last.dump(2);
    const auto from = point_in(*favorites_entry_bounds(last, "rows", "Q"), 0.5);
    ASSERT_TRUE(drag_into_editor_every_time(from, "favorite-dropped"));
    press(test::kHistoryHotkey);
    ASSERT_TRUE(wait_for_report([](const Json& r) { return !shown(r); }, &last)) << last.dump(2);
    EXPECT_TRUE(editor_in_front_saved(std::string(kDrags, 'Q')));
}

TEST_F(LiveDragOut, AFavoritePanelsTileDraggedIntoTheEditorArrivesEveryTime) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const std::string folder = folder_with_one_letter();
    ASSERT_NO_FATAL_FAILURE(start_editor(""));
    host_->ok("panel.show", {{"favorId", folder}});
    const auto tile = [](const Json& r) -> std::optional<std::pair<long, long>> {
        if (!r.contains("panel") || !r.at("panel").is_object() ||
            !r.at("panel").value("ready", false) || r.at("panel").value("loading", true))
            return std::nullopt;
        for (const Json& item : r.at("panel").at("items"))
            if (item.value("title", "") == "Q")
                return middle(r.at("panel").at("controls"), "panel-item-" + item.value("id", ""));
        return std::nullopt;
    };
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return tile(r).has_value(); }, &last))
        << last.dump(2);
    const auto from = *tile(last);
    // The editor on the other half of the screen (1280 wide) from the panel.
    ASSERT_TRUE(place(editor_window_, from.first >= 640 ? 20 : 760));
    ASSERT_TRUE(wait_for_report([&](const Json& r) { return tile(r) == from; }, &last))
        << last.dump(2);
    // While the panel handles a drag it draws a hint above its tiles, which moves them down;
    // once a drag is over it draws them where they were only a moment later (a press before
    // lands where the tile is not drawn).
    const auto at_rest = [&](const Json& r) {
        return tile(r) == from && !r.at("panel").value("dragHandling", true) &&
               !panel_drag_running(r);
    };
    ASSERT_TRUE(drag_into_editor_every_time(from, "tile-dropped", panel_drag_running, at_rest));
    EXPECT_TRUE(editor_in_front_saved(std::string(kDrags, 'Q')));
}

TEST_F(LiveDragOut, AFileRowDraggedIntoTheFileManagerIsCopiedThereEveryTime) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const auto file = folder_ / "source" / "dragged notes.txt";
    std::filesystem::create_directories(file.parent_path());
    test::write_file(file, "notes");
    const auto uris = folder_ / "uris";
    test::write_file(uris, "file://" + (folder_ / "source").string() + "/dragged%20notes.txt\r\n");
    test::xclip_copy(uris, "text/uri-list");
    ASSERT_TRUE(test::poll_until([&] {
        const auto rows = items();
        return rows.size() == 1 && rows.front().value("kind", "") == "FileClipItem";
    })) << dump_json_compact(Json(items()));
    drag_into_file_manager_every_time(file, "notes");
}

TEST_F(LiveDragOut, AnImageRowDraggedIntoTheFileManagerIsCopiedThereAsItsFileEveryTime) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    const auto png = folder_ / "picture.png";
    test::write_file(png, test::one_pixel_png());
    test::xclip_copy(png, "image/png");
    ASSERT_TRUE(test::poll_until([&] {
        const auto rows = items();
        return rows.size() == 1 && rows.front().value("kind", "") == "ImageClipItem";
    })) << dump_json_compact(Json(items()));
    // The stored picture is the file the desktop gets; a file manager copies it.
    const Json row = items().front();
    ASSERT_EQ(row.at("filePaths").size(), 1U) << row.dump();
    const std::filesystem::path stored = row.at("filePaths").at(0).get<std::string>();
    drag_into_file_manager_every_time(stored, test::file_content(stored));
}

}  // namespace
}  // namespace qm
