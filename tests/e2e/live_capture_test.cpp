// The real program started live on a private X server (the desktop run of this binary sets
// QM_LIVE_E2E), with xclip (one target per copy) and multi_target_copy.py (several at once) as the
// programs that copy and an xterm in the foreground as the application the copies come from;
// what it captured is read back through the loopback API.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Clock;
using test::kHangGuard;

constexpr std::string_view kSourceTitle = "qm-capture-source";

// The smallest whole PNG: one white pixel.
std::string one_pixel_png() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
        0xD7, 0x63, 0xF8, 0xFF, 0xFF, 0x3F, 0x00, 0x05, 0xFE, 0x02, 0xFE, 0xDC, 0xCC, 0x59,
        0xE7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Puts the file's bytes on the clipboard under the target, as another program does. xclip
// stays behind to serve them until the next copy takes over, so its output goes nowhere (our
// readers would wait for it to close).
void xclip_copy(const std::filesystem::path& file, std::string_view target = {}) {
    const std::string target_option = target.empty() ? "" : " -t '" + std::string(target) + "'";
    Child xclip({"sh", "-c",
                 "xclip -selection clipboard -i" + target_option + " \"$1\" >/dev/null 2>&1", "sh",
                 file.string()});
    EXPECT_EQ(xclip.exit_code(), 0) << xclip.err();
}

class LiveCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QM_LIVE_E2E") == nullptr) {
            GTEST_SKIP() << "runs only on the private X server of the desktop run";
        }
        // The application in the foreground is the source of every copy.
        source_ = std::make_unique<Child>(
            std::vector<std::string>{"xterm", "-T", std::string(kSourceTitle), "-e", "cat"});
        Child activate({"xdotool", "search", "--sync", "--name", std::string(kSourceTitle),
                        "windowactivate", "--sync"});
        ASSERT_EQ(activate.exit_code(), 0) << activate.err();
        host_ = std::make_unique<test::ProgramHost>(folder_ / "data",
                                                    std::vector<std::string>{"--test-instance"});
        ASSERT_TRUE(host_->ready());
        session_ = host_->ok("clip.webSession.create").at("sessionId");
    }
    void TearDown() override {
        if (source_) {
            source_->send_signal(SIGTERM);
        }
    }

    // The history's rows, newest first.
    std::vector<Json> items() {
        const Json found = host_->ok("clip.items.search", {{"webSessionId", session_}});
        return found.at("items").get<std::vector<Json>>();
    }
    // Polls the history until `done` holds for its rows; false after the hang guard.
    bool wait_for_items(const std::function<bool(const std::vector<Json>&)>& done) {
        const auto deadline = Clock::now() + kHangGuard;
        while (Clock::now() < deadline) {
            if (done(items())) {
                return true;
            }
        }
        return false;
    }
    static bool has_text(const std::vector<Json>& rows, std::string_view text) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const Json& row) { return row.value("displayText", "") == text; });
    }
    void copy_text(std::string_view text) {
        const auto file = folder_ / "copy.txt";
        write_file(file, text);
        xclip_copy(file);
    }

    // Takes the clipboard with every target at once, as a browser or a password manager does:
    // the owner serves its targets until the next copy takes over, and writes a line for each
    // conversion it answered ("sent TARGET").
    std::unique_ptr<Child> offer(const std::vector<std::pair<std::string, std::string>>& targets) {
        std::vector<std::string> args = {"/usr/bin/python3", QM_MULTI_TARGET_COPY};
        for (const auto& [target, bytes] : targets) {
            const auto file = folder_ / ("offer-" + std::to_string(offered_files_++));
            write_file(file, bytes);
            args.push_back(target);
            args.push_back(file.string());
        }
        auto owner = std::make_unique<Child>(args);
        EXPECT_TRUE(owner->wait_for_out("ready\n")) << owner->err();
        return owner;
    }

    test::TempFolder folder_;
    int offered_files_ = 0;
    std::unique_ptr<Child> source_;
    std::unique_ptr<test::ProgramHost> host_;
    std::string session_;
};

TEST_F(LiveCapture, EachKindOfCopyBecomesOneItemWithItsSource) {
    const auto image = folder_ / "pixel.png";
    write_file(image, one_pixel_png());
    const auto listed = folder_ / "listed file.txt";
    write_file(listed, "listed");
    struct Case {
        const char* name;
        std::string bytes;
        std::string target;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {"text", "plain words from xclip", "", "TextClipItem"},
        {"image", one_pixel_png(), "image/png", "ImageClipItem"},
        {"file list", "file://" + std::string(folder_ / "listed%20file.txt") + "\r\n",
         "text/uri-list", "FileClipItem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = items().size();
        const auto file = folder_ / "payload";
        write_file(file, c.bytes);
        xclip_copy(file, c.target);
        ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
            return rows.size() == before + 1;
        })) << dump_json_compact(Json(items()));
        const Json newest = items().front();
        EXPECT_EQ(newest.value("kind", ""), c.kind) << newest.dump();
        EXPECT_EQ(newest.value("sourceProcessName", ""), "xterm.exe") << newest.dump();
        if (c.kind == "FileClipItem") {
            EXPECT_EQ(newest.at("filePaths"), Json::array({listed.string()})) << newest.dump();
        } else if (c.kind == "TextClipItem") {
            EXPECT_EQ(newest.value("displayText", ""), c.bytes);
        }
    }
    // The same text again moves its item to the top instead of adding one.
    const std::size_t before = items().size();
    copy_text("plain words from xclip");
    ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
        return !rows.empty() && rows.front().value("kind", "") == "TextClipItem";
    }));
    EXPECT_EQ(items().size(), before);
}

TEST_F(LiveCapture, BrowserCopyOfHtmlAndTextBecomesOneHtmlItem) {
    struct Case {
        const char* name;
        std::string text;
        std::string fragment;
        std::string source_url;
    };
    const std::vector<Case> cases = {
        {"with the page's address", "Hello bold world", "<p>Hello <b>bold</b> world</p>",
         "https://example.org/article"},
        {"without an address", "Second list entry", "<ul><li>Second list entry</li></ul>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = items().size();
        std::vector<std::pair<std::string, std::string>> targets = {
            {"text/html", "<meta charset=\"utf-8\">" + c.fragment},
            {"UTF8_STRING", c.text},
            {"text/plain;charset=utf-8", c.text},
        };
        if (!c.source_url.empty()) {
            targets.emplace_back("chromium/x-source-url", c.source_url);
        }
        const auto owner = offer(targets);
        ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
            return has_text(rows, c.text);
        })) << owner->out();
        const std::vector<Json> rows = items();
        ASSERT_EQ(rows.size(), before + 1) << dump_json_compact(Json(rows));
        const Json& newest = rows.front();
        EXPECT_EQ(newest.value("kind", ""), "HtmlClipItem") << newest.dump();
        EXPECT_EQ(newest.value("sourceProcessName", ""), "xterm.exe") << newest.dump();
        const Json detail = host_->ok("clip.items.detail.get", {{"id", newest.at("id")}});
        EXPECT_NE(detail.value("htmlData", "").find(c.fragment), std::string::npos)
            << detail.dump();
        if (c.source_url.empty()) {
            EXPECT_TRUE(detail.at("htmlSourceUrl").is_null()) << detail.dump();
        } else {
            EXPECT_EQ(detail.value("htmlSourceUrl", ""), c.source_url) << detail.dump();
        }
    }
}

// A password manager marks its copies with a hint; only the value that asks monitors to leave
// the content alone keeps a copy out, and the copies after it are recorded as before.
TEST_F(LiveCapture, PasswordManagerHintKeepsOutOnlySecretCopies) {
    struct Case {
        std::string hint;
        std::string password;
        bool recorded;
    };
    const std::vector<Case> cases = {
        {"secret", "hunter2-first", false},
        {"public", "shared-second", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        const auto owner = offer({{"UTF8_STRING", c.password},
                                  {"text/plain;charset=utf-8", c.password},
                                  {"x-kde-passwordManagerHint", c.hint}});
        if (c.recorded) {
            ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
                return has_text(rows, c.password);
            })) << owner->out();
        } else {
            // The monitor has seen the hint; what it does with the copy is decided then.
            ASSERT_TRUE(owner->wait_for_out("sent x-kde-passwordManagerHint\n")) << owner->out();
        }
        const std::string next = "copied after the " + c.hint + " one";
        copy_text(next);
        ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
            return has_text(rows, next);
        })) << owner->out();
        EXPECT_EQ(has_text(items(), c.password), c.recorded) << dump_json_compact(Json(items()));
        if (!c.recorded) {
            // Left alone means not read either: the password never left its owner.
            for (const std::string text_target : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
                EXPECT_EQ(owner->out().find("sent " + text_target + "\n"), std::string::npos)
                    << owner->out();
            }
        }
    }
}

TEST_F(LiveCapture, CopiesAFewHundredMillisecondsApartAreAllKeptInOrder) {
    constexpr int kCopies = 30;
    for (int i = 0; i < kCopies; ++i) {
        copy_text("spaced copy " + std::to_string(i));
        // The spacing is the scenario: a user copying one thing after another.
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
        return has_text(rows, "spaced copy " + std::to_string(kCopies - 1));
    }));
    const std::vector<Json> rows = items();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCopies));
    for (int i = 0; i < kCopies; ++i) {
        EXPECT_EQ(rows[kCopies - 1 - i].value("displayText", ""),
                  "spaced copy " + std::to_string(i));
    }
}

TEST_F(LiveCapture, CopiesInQuickSuccessionKeepOnlyTheLast) {
    copy_text("burst 1");
    std::this_thread::sleep_for(20ms);  // the scenario: copies 20 ms apart
    copy_text("burst 2");
    std::this_thread::sleep_for(20ms);
    copy_text("burst 3");
    ASSERT_TRUE(
        wait_for_items([&](const std::vector<Json>& rows) { return has_text(rows, "burst 3"); }));
    const std::vector<Json> rows = items();
    EXPECT_FALSE(has_text(rows, "burst 1"));
    EXPECT_FALSE(has_text(rows, "burst 2"));
}

}  // namespace
}  // namespace qm
