// Dragging history items out of the real program onto another program's window on a private X
// server (run under scripts/with-xvfb): the loopback API's drag route starts the drag while the
// button is held (xdotool), the pointer moves onto a drop target of the tests' own
// (tests/support/xdnd_drop_peer.py) and lets go there. The target records what it was offered
// and what it read: a file item arrives as its files' URIs, a text item as its text, and the
// clipboard is never touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Puts the file's bytes on the clipboard under the target, as another program does; xclip
// stays behind to serve them (its output goes nowhere, so that nothing waits for it).
void xclip_copy(const std::filesystem::path& file, std::string_view target) {
    test::Child xclip(
        {"sh", "-c",
         "xclip -selection clipboard -i -t '" + std::string(target) + "' \"$1\" >/dev/null 2>&1",
         "sh", file.string()});
    EXPECT_EQ(xclip.exit_code(), 0) << xclip.err();
}

std::string base64_decode(std::string_view text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t at = kAlphabet.find(c);
        if (at == std::string::npos) {
            continue;
        }
        value = (value << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return out;
}

class DesktopDragOut : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server: run under scripts/with-xvfb";
        }
        host_ = std::make_unique<test::ProgramHost>(
            folder_.path() / "data", std::vector<std::string>{"--test-instance", "--background"});
        ASSERT_TRUE(host_->ready());
        session_ = host_->ok("clip.webSession.create").at("sessionId");
        window_ = show_history_window();
        ASSERT_FALSE(window_.empty()) << host_->process().err();
        // The drop target beside the history window (which shows where the pointer last was),
        // on the side of the screen that has room.
        const std::string shell = test::output_of("xdotool getwindowgeometry --shell " + window_);
        const auto value = [&](std::string_view key) {
            const std::size_t at = shell.find(std::string(key) + "=");
            return at == std::string::npos
                       ? 0L
                       : std::strtol(shell.c_str() + at + key.size() + 1, nullptr, 10);
        };
        const long left = value("X");
        const long right = left + value("WIDTH");
        peer_x_ = left >= 360 ? 40 : right + 40;
        peer_ = std::make_unique<test::Child>(std::vector<std::string>{
            "/usr/bin/python3", test::source_file("tests/support/xdnd_drop_peer.py"), "--title",
            "qm-drop-peer", "--geometry", std::to_string(peer_x_) + ",150,300,300", "--out",
            peer_out().string()});
        ASSERT_TRUE(peer_->wait_for_out("ready ")) << peer_->err();
    }

    std::filesystem::path peer_out() const { return folder_.path() / "dropped.json"; }

    std::vector<Json> items() {
        const Json found = host_->ok("clip.items.search", {{"webSessionId", session_}});
        return found.at("items").get<std::vector<Json>>();
    }
    // The id of the newest row whose display text satisfies `match`, once there is one.
    std::string wait_for_row(const std::function<bool(const Json&)>& match) {
        std::string id;
        test::poll_until([&] {
            for (const Json& row : items()) {
                if (match(row)) {
                    id = row.value("id", "");
                    return true;
                }
            }
            return false;
        });
        return id;
    }

    // Waits until the peer wrote its `step` line `count` times.
    bool wait_for_peer(std::string_view step, std::size_t count) {
        const std::string line = "\n" + std::string(step) + " ";
        return test::poll_until([&] {
            const std::string out = "\n" + peer_->out();
            std::size_t seen = 0;
            for (std::size_t at = out.find(line); at != std::string::npos;
                 at = out.find(line, at + 1)) {
                ++seen;
            }
            return seen >= count;
        });
    }

    // The history window's X window, shown.
    std::string show_history_window() {
        test::curl({"-s", "-X", "POST", host_->url("/api/host/verb"), "-H",
                    "Content-Type: application/json", "--data-binary", R"({"line":"clip show"})"});
        std::string window;
        test::poll_until([&] {
            window = test::output_of(
                "xdotool search --onlyvisible --class quillmarsh 2>/dev/null "
                "| head -1");
            return !window.empty();
        });
        while (!window.empty() && window.back() == '\n') {
            window.pop_back();
        }
        return window;
    }

    // One drag of the ids from the history window onto the peer: the button goes down over the
    // window, the route starts the drag, the pointer moves onto the peer once the drag owns the
    // drag selection, and the button goes up there. The route's reply and what the peer read.
    std::pair<Json, Json> drag_onto_peer(const std::vector<std::string>& ids, std::size_t round) {
        const std::string window = window_;
        EXPECT_TRUE(test::command_succeeds("xdotool mousemove --window " + window +
                                           " 150 300 mousedown 1"));
        const std::string body = dump_json_compact(Json{{"ids", ids}});
        auto reply = std::async(std::launch::async, [&, body] {
            return test::curl({"-s", "-X", "POST", host_->url("/api/clip/ole-drag"), "-H",
                               "Content-Type: application/json", "--data-binary", body});
        });
        EXPECT_TRUE(wait_for_peer("source", round)) << peer_->out() << host_->process().err();
        // Into the drop target, whose window manager frame may sit around it.
        EXPECT_TRUE(
            test::command_succeeds("xdotool mousemove " + std::to_string(peer_x_ + 150) + " 320"));
        EXPECT_TRUE(wait_for_peer("position", round)) << peer_->out();
        EXPECT_TRUE(test::command_succeeds("xdotool mouseup 1"));
        const std::string answered = reply.get();
        Json dropped;
        EXPECT_TRUE(test::poll_until([&] {
            const std::string text = test::file_content(peer_out());
            if (text.empty()) {
                return false;
            }
            dropped = Json::parse(text);
            return true;
        })) << "the drop target read nothing: "
            << peer_->out() << "\nthe route answered " << answered;
        return {Json::parse(answered), dropped};
    }

    test::TempFolder folder_;
    std::unique_ptr<test::ProgramHost> host_;
    std::unique_ptr<test::Child> peer_;
    Json session_;
    std::string window_;  // the history window
    long peer_x_ = 0;     // where the drop target's window begins
};

TEST_F(DesktopDragOut, AFileItemArrivesAsItsFilesAndATextItemAsItsText) {
    // A file list copied in another program becomes a file item.
    const auto first = folder_.path() / "report.txt";
    const auto second = folder_.path() / "two words.txt";
    write_file(first, "one");
    write_file(second, "two");
    const auto list = folder_.path() / "list.uri";
    write_file(list, "file://" + first.string() + "\r\nfile://" +
                         std::string(folder_.path().string()) + "/two%20words.txt\r\n");
    xclip_copy(list, "text/uri-list");
    const std::string files =
        wait_for_row([](const Json& row) { return row.value("kind", "") == "FileClipItem"; });
    ASSERT_FALSE(files.empty()) << dump_json_compact(Json(items()));
    const std::string clipboard_before =
        test::output_of("xclip -selection clipboard -o -t text/uri-list 2>/dev/null");

    auto [reply, dropped] = drag_onto_peer({files}, 1);
    EXPECT_EQ(reply, (Json{{"ok", true}, {"started", true}, {"count", 1}}));
    const Json& types = dropped.at("types");
    EXPECT_NE(std::find(types.begin(), types.end(), "text/uri-list"), types.end()) << types;
    EXPECT_NE(std::find(types.begin(), types.end(), "x-special/gnome-copied-files"), types.end());
    EXPECT_EQ(base64_decode(dropped.at("data").value("text/uri-list", "")),
              "file://" + first.string() + "\r\nfile://" + folder_.path().string() +
                  "/two%20words.txt\r\n");
    EXPECT_EQ(base64_decode(dropped.at("data").value("x-special/gnome-copied-files", "")),
              "copy\nfile://" + first.string() + "\nfile://" + folder_.path().string() +
                  "/two%20words.txt");
    // The drag wrote nothing to the clipboard: the other program still owns it.
    EXPECT_EQ(test::output_of("xclip -selection clipboard -o -t text/uri-list 2>/dev/null"),
              clipboard_before);

    // A text item.
    std::filesystem::remove(peer_out());
    const std::string text_id =
        host_->ok("clip.items.addText", {{"text", "dragged words é"}}).at("createdIds")[0];
    auto [text_reply, text_dropped] = drag_onto_peer({text_id}, 2);
    EXPECT_EQ(text_reply, (Json{{"ok", true}, {"started", true}, {"count", 1}}));
    for (const char* mime : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}) {
        EXPECT_EQ(base64_decode(text_dropped.at("data").value(mime, "")), "dragged words é")
            << mime;
    }
    EXPECT_EQ(test::output_of("xclip -selection clipboard -o -t text/uri-list 2>/dev/null"),
              clipboard_before);
}

}  // namespace
}  // namespace qm
