// Drag and drop between the real program and other programs on a private X server, with real
// pointer events (xdotool) and XDND: a GTK peer (tests/support/xdnd_peer.py) drags a file list
// and a picture onto the history window and a file list onto a favorites folder; a text row is
// dragged out onto the mousepad editor and a file row onto the peer's drop target. What the
// program stored is read back over the loopback API, what the others received from their files.
// Screenshots of each step stay under the test root's artefacts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

// The peer's window: its X window and the client area on the screen.
struct PeerWindow {
    std::uint64_t xid = 0;
    long x = 0, y = 0, width = 0, height = 0;

    std::pair<long, long> middle() const { return {x + width / 2, y + height / 2}; }
};

// One run of the peer (source or target), ended with the test.
class XdndPeer {
public:
    explicit XdndPeer(std::vector<std::string> args) {
        args.insert(args.begin(),
                    {"/usr/bin/python3", test::source_file("tests/support/xdnd_peer.py")});
        // No accessibility bus on the test's private session bus.
        child_ = std::make_unique<test::Child>(
            args, std::map<std::string, std::string>{{"NO_AT_BRIDGE", "1"}});
    }
    // The window once the peer says it is mapped; none when it never is.
    std::optional<PeerWindow> mapped() {
        if (!child_->wait_for_out("mapped "))
            return std::nullopt;
        const std::string out = child_->out();
        const auto at = out.find("mapped ");
        if (out.find('\n', at) == std::string::npos && !child_->wait_for_out("\n"))
            return std::nullopt;
        std::istringstream line(out.substr(at + 7));
        PeerWindow w;
        if (!(line >> w.xid >> w.x >> w.y >> w.width >> w.height))
            return std::nullopt;
        return w;
    }
    bool wait_for(const std::string& line) { return child_->wait_for_out(line + "\n"); }
    // How many times the peer printed `line`.
    std::size_t count(const std::string& line) {
        const std::string out = child_->out();
        std::size_t n = 0;
        for (auto at = out.find(line + "\n"); at != std::string::npos;
             at = out.find(line + "\n", at + 1))
            if (at == 0 || out[at - 1] == '\n')
                ++n;
        return n;
    }
    std::string log() { return child_->out() + child_->err(); }

private:
    std::unique_ptr<test::Child> child_;
};

class LiveDragDrop : public test::LiveWindow {
protected:
    // The hotkey opens the history window near the pointer: the pointer goes to the screen's
    // upper left first, so that the window opens there, whole, and leaves the right half to the
    // other program.
    void open_history() {
        ASSERT_TRUE(move_to({60, 40}));
        press(test::kHistoryHotkey);
    }
    // Pins the shown window, as a user does before turning to another program to drag from
    // or to: a click elsewhere would put it away otherwise.
    ::testing::AssertionResult pin_history(Json& last) {
        if (auto clicked = click_history_control("pin"); !clicked)
            return clicked;
        if (!wait_for_report(
                [](const Json& r) {
                    return r.contains("windowState") && r.at("windowState").is_object() &&
                           r.at("windowState").value("isPinned", false);
                },
                &last))
            return ::testing::AssertionFailure() << "the window is not pinned: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // Shows the history window, pins it and waits until it lists `rows` rows.
    ::testing::AssertionResult show_history(std::size_t rows, Json& last) {
        open_history();
        if (!wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
            return ::testing::AssertionFailure() << "the window never showed: " << last.dump(2);
        if (auto pinned = pin_history(last); !pinned)
            return pinned;
        if (!wait_for_report(
                [&](const Json& r) {
                    return shown(r) && r.value("total", 0u) == rows && r.contains("rowBounds") &&
                           r.at("rowBounds").size() >= rows;
                },
                &last))
            return ::testing::AssertionFailure()
                   << "the window shows no " << rows << " rows: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // The screen point in the middle of the history row `index` of the report.
    static std::pair<long, long> history_row_middle(const Json& report, std::size_t index) {
        const Json& row = report.at("rowBounds").at(index);
        const double scale = report.value("scaleFactor", 1.0);
        const long origin_x = geometry_value(window_of(report), "X");
        const long origin_y = geometry_value(window_of(report), "Y");
        return {
            origin_x + std::lround((row.value("x", 0.0) + row.value("width", 0.0) / 2) * scale),
            origin_y + std::lround((row.value("y", 0.0) + row.value("height", 0.0) / 2) * scale)};
    }
    // Where a window that must not cover the history window goes: the other half of the
    // screen (1280 wide).
    static long beside_history(const Json& report) {
        return geometry_value(window_of(report), "X") >= 500 ? 20 : 760;
    }

    // Moves the held pointer from `from` to `to` in small steps, as a hand does.
    static ::testing::AssertionResult glide(std::pair<long, long> from, std::pair<long, long> to,
                                            int steps = 12) {
        for (int step = 1; step <= steps; ++step) {
            const long x = from.first + (to.first - from.first) * step / steps;
            const long y = from.second + (to.second - from.second) * step / steps;
            if (!move_to({x, y}))
                return ::testing::AssertionFailure() << "xdotool cannot move";
        }
        return ::testing::AssertionSuccess();
    }

    // Drags from the peer source's window onto `to` and releases once the program answered
    // that it takes the drop; false (with the peer's log) when it never did.
    ::testing::AssertionResult drop_from(XdndPeer& source, const PeerWindow& from,
                                         std::pair<long, long> to, const std::string& shot) {
        const auto start = from.middle();
        if (!move_to(start) || !test::command_succeeds("xdotool mousedown 1"))
            return ::testing::AssertionFailure() << "xdotool cannot press";
        // Past GTK's drag threshold inside the peer first.
        if (auto moved = glide(start, {start.first + 20, start.second + 12}, 4); !moved)
            return moved;
        if (!source.wait_for("begin")) {
            release();
            return ::testing::AssertionFailure() << "no drag began: " << source.log();
        }
        if (auto moved = glide({start.first + 20, start.second + 12}, to); !moved)
            return moved;
        // A little further inside, so that the program answers a position over the target.
        const bool taken = test::poll_until([&] {
            move_to({to.first + 1, to.second + 1});
            move_to(to);
            return source.count("status copy") + source.count("status move") > 0;
        });
        screenshot(shot);
        release();
        if (!taken)
            return ::testing::AssertionFailure()
                   << "the program never took the drop: " << source.log() << program_state();
        if (!source.wait_for("end"))
            return ::testing::AssertionFailure() << "the drag never ended: " << source.log();
        return ::testing::AssertionSuccess();
    }

    std::string program_state() {
        // The window's error line and notice say why a drop was refused.
        std::string shown;
        if (const auto last = report())
            shown = "; error line: " + last->value("error", Json(nullptr)).dump() +
                    "; notice: " + last->value("notice", Json(nullptr)).dump() +
                    (last->contains("favorites") && last->at("favorites").is_object()
                         ? "; favorites notice: " +
                               last->at("favorites").value("notice", Json(nullptr)).dump()
                         : std::string());
        const auto status = host_->process().exit_status(std::chrono::milliseconds(0));
        const std::string err = host_->process().err();
        return shown +
               (status ? "; ended with status " + std::to_string(*status)
                       : std::string("; running")) +
               "; stderr: " + err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    }

    // A file of the test's folder with `text`; its path.
    std::filesystem::path make_file(const std::string& name, std::string_view text) {
        const auto path = folder_ / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        test::write_file(path, text);
        return path;
    }
    // The file URI of a path, its space written %20 as file managers do.
    static std::string file_uri(const std::filesystem::path& path) {
        std::string uri = "file://";
        for (const char c : path.string())
            uri += c == ' ' ? std::string("%20") : std::string(1, c);
        return uri;
    }

    std::vector<std::string> children(const std::string& folder) {
        const Json tree = host_->ok("favor.tree.get");
        const Json& by_id = tree.at("childrenById");
        return by_id.contains(folder) ? by_id.at(folder).get<std::vector<std::string>>()
                                      : std::vector<std::string>{};
    }
};

TEST_F(LiveDragDrop, AFileListFromAnotherProgramIsStoredOnceInTheHistory) {
    Json last;
    ASSERT_TRUE(start_in_background(last));
    host_->ok("clip.items.addText", {{"text", "older clip"}});
    ASSERT_TRUE(show_history(1, last));
    const auto first = make_file("first.txt", "one");
    const auto second = make_file("with space.txt", "two");
    const auto uris = make_file("uris", file_uri(first) + "\r\n" + file_uri(second) + "\r\n");
    XdndPeer source({"source", "--offer", "text/uri-list=" + uris.string(), "--at",
                     std::to_string(beside_history(last)) + ",60"});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    screenshot("before");

    ASSERT_TRUE(drop_from(source, *peer, history_row_middle(last, 0), "over-history"));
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
    XdndPeer source({"source", "--offer", "image/png=" + png.string(), "--at",
                     std::to_string(beside_history(last)) + ",60"});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    ASSERT_TRUE(drop_from(source, *peer, history_row_middle(last, 0), "over-history"));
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
    open_history();
    ASSERT_TRUE(
        wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
        << last.dump(2);
    ASSERT_TRUE(pin_history(last));
    press("Tab");
    ASSERT_TRUE(wait_for_report(
        [](const Json& r) {
            return favorites_page_ready(r) &&
                   favorites_entry_bounds(r, "rows", "Inbox").has_value();
        },
        &last))
        << last.dump(2);
    const auto report_file = make_file("report.txt", "quarterly");
    const auto uris = make_file("uris", file_uri(report_file) + "\r\n");
    XdndPeer source({"source", "--offer", "text/uri-list=" + uris.string(), "--at",
                     std::to_string(beside_history(last)) + ",60"});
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
    ASSERT_TRUE(drop_from(source, *peer, on_list, "over-folder"));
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
    const auto from = history_row_middle(last, 0);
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
    XdndPeer target({"target", "--out", received.string(), "--at",
                     std::to_string(beside_history(last)) + ",100", "--size", "400,300"});
    const auto peer = target.mapped();
    ASSERT_TRUE(peer) << target.log();

    const auto from = history_row_middle(last, 0);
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
