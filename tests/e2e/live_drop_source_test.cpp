// What the program tells the other side of a drop and what it records of it, on a private X
// server with real pointer events (xdotool) and XDND: a GTK peer (tests/support/xdnd_peer.py)
// drags onto the history window and prints what its XdndFinished said; the stored item is read
// back over the loopback API, the window's notice from its report. Screenshots of each step stay
// under the test root's artefacts.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// One run of the peer's drag source, ended with the test.
class XdndSource {
public:
    explicit XdndSource(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/python3",
                                   test::source_file("tests/support/xdnd_peer.py"), "source"});
        // No accessibility bus on the test's private session bus.
        child_ = std::make_unique<test::Child>(
            args, std::map<std::string, std::string>{{"NO_AT_BRIDGE", "1"}});
    }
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
    bool printed(const std::string& line) {
        const std::string out = child_->out();
        return out.starts_with(line + "\n") || out.find("\n" + line + "\n") != std::string::npos;
    }
    std::string log() { return child_->out() + child_->err(); }

private:
    std::unique_ptr<test::Child> child_;
};

class LiveDropSource : public test::LiveWindow {
protected:
    // Opens the history window at the screen's upper left (the hotkey opens it near the
    // pointer), pins it and waits until it lists `rows` rows.
    ::testing::AssertionResult show_history(std::size_t rows, Json& last) {
        if (!move_to({60, 40}))
            return ::testing::AssertionFailure() << "xdotool cannot move";
        press(test::kHistoryHotkey);
        if (!wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
            return ::testing::AssertionFailure() << "the window never showed: " << last.dump(2);
        if (auto clicked = click_history_control("pin"); !clicked)
            return clicked;
        if (!wait_for_report(
                [&](const Json& r) {
                    return shown(r) && r.contains("windowState") &&
                           r.at("windowState").is_object() &&
                           r.at("windowState").value("isPinned", false) &&
                           r.value("total", 0u) == rows && r.contains("rowBounds") &&
                           r.at("rowBounds").size() >= rows;
                },
                &last))
            return ::testing::AssertionFailure()
                   << "the window is not pinned with " << rows << " rows: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // The screen point in the middle of the first history row of the report.
    static std::pair<long, long> first_row_middle(const Json& report) {
        const Json& row = report.at("rowBounds").at(0);
        const double scale = report.value("scaleFactor", 1.0);
        return {geometry_value(window_of(report), "X") +
                    std::lround((row.value("x", 0.0) + row.value("width", 0.0) / 2) * scale),
                geometry_value(window_of(report), "Y") +
                    std::lround((row.value("y", 0.0) + row.value("height", 0.0) / 2) * scale)};
    }
    // Where the peer goes: the half of the screen (1280 wide) the history window leaves free,
    // low enough that a row's preview beside the window does not cover it.
    static std::string beside_history(const Json& report) {
        return std::to_string(geometry_value(window_of(report), "X") >= 500 ? 20 : 760) + ",420";
    }

    static ::testing::AssertionResult glide(std::pair<long, long> from, std::pair<long, long> to,
                                            int steps = 12) {
        for (int step = 1; step <= steps; ++step) {
            if (!move_to({from.first + (to.first - from.first) * step / steps,
                          from.second + (to.second - from.second) * step / steps}))
                return ::testing::AssertionFailure() << "xdotool cannot move";
        }
        return ::testing::AssertionSuccess();
    }

    // Drags from the peer onto `to` (`while_dragging` runs once the drag began), releases once
    // the program answered that it takes the drag there, and waits until the drag ended.
    ::testing::AssertionResult drop_from(
        XdndSource& source, const PeerWindow& from, std::pair<long, long> to,
        const std::string& shot,
        const std::function<::testing::AssertionResult()>& while_dragging = {}) {
        const auto start = from.middle();
        if (!move_to(start) || !test::command_succeeds("xdotool mousedown 1"))
            return ::testing::AssertionFailure() << "xdotool cannot press";
        const std::pair<long, long> past_threshold{start.first + 20, start.second + 12};
        if (auto moved = glide(start, past_threshold, 4); !moved)
            return moved;
        if (!source.wait_for("begin")) {
            release();
            return ::testing::AssertionFailure() << "no drag began: " << source.log();
        }
        if (while_dragging) {
            if (auto done = while_dragging(); !done) {
                release();
                return done;
            }
        }
        if (auto moved = glide(past_threshold, to); !moved)
            return moved;
        const bool taken = test::poll_until([&] {
            move_to({to.first + 1, to.second + 1});
            move_to(to);
            return source.printed("status copy");
        });
        screenshot(shot);
        release();
        if (!taken)
            return ::testing::AssertionFailure()
                   << "the program never took the drag: " << source.log() << program_state();
        if (!source.wait_for("end"))
            return ::testing::AssertionFailure() << "the drag never ended: " << source.log();
        return ::testing::AssertionSuccess();
    }

    // The window's error line and notice, where a refused drop is told.
    std::string shown_messages() {
        const auto last = report();
        if (!last)
            return {};
        return last->value("error", Json(nullptr)).dump() + " " +
               last->value("notice", Json(nullptr)).dump();
    }
    std::string program_state() {
        const std::string err = host_->process().err();
        return "; shown: " + shown_messages() +
               "; stderr: " + err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    }

    std::filesystem::path make_file(const std::string& name, std::string_view bytes) {
        const auto path = folder_ / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        test::write_file(path, bytes);
        return path;
    }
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
        XdndSource source(
            {"--offer", c.mime + "=" + offered.string(), "--at", beside_history(last)});
        const auto peer = source.mapped();
        ASSERT_TRUE(peer) << source.log();
        ASSERT_TRUE(drop_from(source, *peer, first_row_middle(last), c.name + "-over"));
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
    XdndSource source({"--offer", "text/plain=" + text.string(), "--at", beside_history(last)});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    ASSERT_TRUE(drop_from(source, *peer, first_row_middle(last), "over-history", editor_in_front));
    ASSERT_TRUE(test::poll_until([&] { return items().size() == 2; }))
        << dump_json_compact(Json(items())) << program_state();
    const Json newest = items().front();
    EXPECT_EQ(newest.value("displayText", ""), "dragged from the peer") << newest.dump();
    EXPECT_TRUE(newest.value("sourceProcessName", "").starts_with("python")) << newest.dump();
    screenshot("dropped");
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
    XdndSource source({"--offer", "ulvoran-action-item-json=" + action.string(), "--offer",
                       "text/plain=" + text.string(), "--at", beside_history(last)});
    const auto peer = source.mapped();
    ASSERT_TRUE(peer) << source.log();
    ASSERT_TRUE(drop_from(source, *peer, first_row_middle(last), "over-history"));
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
