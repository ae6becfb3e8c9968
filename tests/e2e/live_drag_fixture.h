#pragma once
// The drag and drop live tests' fixture: the history window shown and pinned at the screen's
// upper left, a GTK peer (tests/support/xdnd_peer.py) as the other side of a drop, and a held
// pointer moved in small steps as a hand does, so that every step is a real XDND position.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm::test {

// The peer's window: its X window and the client area on the screen.
struct PeerWindow {
    std::uint64_t xid = 0;
    long x = 0, y = 0, width = 0, height = 0;

    std::pair<long, long> middle() const { return {x + width / 2, y + height / 2}; }
};

// One run of the peer (its first argument says source or target), ended with the test.
class XdndPeer {
public:
    explicit XdndPeer(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/python3", source_file("tests/support/xdnd_peer.py")});
        // No accessibility bus on the test's private session bus.
        child_ = std::make_unique<Child>(args,
                                         std::map<std::string, std::string>{{"NO_AT_BRIDGE", "1"}});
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
    // Waits until the peer printed the line `line`.
    bool wait_for(const std::string& line) { return child_->wait_for_out(line + "\n"); }
    // How many times the peer printed the line `line`.
    std::size_t count(const std::string& line) {
        const std::string out = child_->out();
        std::size_t n = 0;
        for (auto at = out.find(line + "\n"); at != std::string::npos;
             at = out.find(line + "\n", at + 1))
            if (at == 0 || out[at - 1] == '\n')
                ++n;
        return n;
    }
    // Whether the peer printed the line `line` at all.
    bool printed(const std::string& line) { return count(line) > 0; }
    // What the peer printed and wrote to stderr (for failures).
    std::string log() { return child_->out() + child_->err(); }

private:
    std::unique_ptr<Child> child_;
};

class LiveDrag : public LiveWindow {
protected:
    // The hotkey opens the history window near the pointer: the pointer goes to the screen's
    // upper left first, so that the window opens there, whole, and leaves the right half to the
    // other program.
    void open_history() {
        ASSERT_TRUE(move_to({60, 40}));
        press(kHistoryHotkey);
    }
    static bool pinned(const Json& report) {
        return report.contains("windowState") && report.at("windowState").is_object() &&
               report.at("windowState").value("isPinned", false);
    }
    // Pins the shown window, as a user does before turning to another program to drag from
    // or to: a click elsewhere would put it away otherwise.
    ::testing::AssertionResult pin_history(Json& last) {
        if (auto clicked = click_history_control("pin"); !clicked)
            return clicked;
        if (!wait_for_report([](const Json& r) { return pinned(r); }, &last))
            return ::testing::AssertionFailure() << "the window is not pinned: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // Shows the history window and pins it (unless it is pinned already).
    ::testing::AssertionResult show_pinned_history(Json& last) {
        if (!move_to({60, 40}))
            return ::testing::AssertionFailure() << "xdotool cannot move";
        press(kHistoryHotkey);
        if (!wait_for_report([](const Json& r) { return shown(r) && mapped(window_of(r)); }, &last))
            return ::testing::AssertionFailure() << "the window never showed: " << last.dump(2);
        return pinned(last) ? ::testing::AssertionSuccess() : pin_history(last);
    }
    // Shows the history window, pins it and waits until it lists `rows` rows.
    ::testing::AssertionResult show_history(std::size_t rows, Json& last) {
        if (auto done = show_pinned_history(last); !done)
            return done;
        if (!wait_for_report(
                [&](const Json& r) {
                    return shown(r) && pinned(r) && r.value("total", 0u) == rows &&
                           r.contains("rowBounds") && r.at("rowBounds").size() >= rows;
                },
                &last))
            return ::testing::AssertionFailure()
                   << "the window shows no " << rows << " pinned rows: " << last.dump(2);
        return ::testing::AssertionSuccess();
    }
    // The screen point in the middle of the history row `index` of the report.
    static std::pair<long, long> row_middle(const Json& report, std::size_t index) {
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
    // The peer's --at beside the history window, `y` down the screen.
    static std::string peer_beside_history(const Json& report, long y) {
        return std::to_string(beside_history(report)) + "," + std::to_string(y);
    }

    // Moves the held pointer from `from` to `to` in small steps, as a hand does.
    static ::testing::AssertionResult glide(std::pair<long, long> from, std::pair<long, long> to,
                                            int steps = 12) {
        for (int step = 1; step <= steps; ++step) {
            if (!move_to({from.first + (to.first - from.first) * step / steps,
                          from.second + (to.second - from.second) * step / steps}))
                return ::testing::AssertionFailure() << "xdotool cannot move";
        }
        return ::testing::AssertionSuccess();
    }

    // Drags from the peer source's window onto `to` (`while_dragging` runs once the drag
    // began), releases once the program answered one of `taken_by` (the peer's status lines)
    // there, and waits until the drag ended; a failure carries the peer's log.
    ::testing::AssertionResult drop_from(
        XdndPeer& source, const PeerWindow& from, std::pair<long, long> to, const std::string& shot,
        const std::vector<std::string>& taken_by = {"status copy"},
        const std::function<::testing::AssertionResult()>& while_dragging = {}) {
        const auto start = from.middle();
        if (!move_to(start) || !command_succeeds("xdotool mousedown 1"))
            return ::testing::AssertionFailure() << "xdotool cannot press";
        // Past GTK's drag threshold inside the peer first.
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
        // A little further inside, so that the program answers a position over the target.
        const bool taken = poll_until([&] {
            move_to({to.first + 1, to.second + 1});
            move_to(to);
            for (const std::string& status : taken_by)
                if (source.printed(status))
                    return true;
            return false;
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

    // The window's error line and notices, which say why a drop was refused, and whether the
    // program still runs (for failures).
    std::string program_state() {
        std::string shown;
        if (const auto last = report())
            shown = "; error line: " + last->value("error", Json(nullptr)).dump() +
                    "; notice: " + last->value("notice", Json(nullptr)).dump() +
                    (last->contains("favorites") && last->at("favorites").is_object()
                         ? "; favorites notice: " +
                               last->at("favorites").value("notice", Json(nullptr)).dump()
                         : std::string());
        return shown + "; " + LiveWindow::program_state();
    }

    // A file of the test's folder with `text`; its path.
    std::filesystem::path make_file(const std::string& name, std::string_view text) {
        const auto path = folder_ / "files" / name;
        std::filesystem::create_directories(path.parent_path());
        write_file(path, text);
        return path;
    }
    // The file URI of a path, its space written %20 as file managers do.
    static std::string file_uri(const std::filesystem::path& path) {
        std::string uri = "file://";
        for (const char c : path.string())
            uri += c == ' ' ? std::string("%20") : std::string(1, c);
        return uri;
    }
    // The favorites in the folder `folder`, in order.
    std::vector<std::string> children(const std::string& folder) {
        const Json tree = host_->ok("favor.tree.get");
        const Json& by_id = tree.at("childrenById");
        return by_id.contains(folder) ? by_id.at(folder).get<std::vector<std::string>>()
                                      : std::vector<std::string>{};
    }
};

}  // namespace qm::test
