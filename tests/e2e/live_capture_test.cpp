// The real program started live on a private X server (the desktop run of this binary sets
// QM_LIVE_E2E), with xclip (one target per copy) and multi_target_copy.py (several at once) as the
// programs that copy (each the source of its copies) and an xterm in the foreground; what it
// captured is read back through the loopback API.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::LiveCapture;
using test::one_pixel_png;
using test::write_file;
using test::xclip_copy;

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
        // The program that owns the clipboard is the source, not the xterm in front.
        EXPECT_EQ(newest.value("sourceProcessName", ""), "xclip.exe") << newest.dump();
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
        EXPECT_TRUE(newest.value("sourceProcessName", "").starts_with("python3")) << newest.dump();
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
        const std::string text = "spaced copy " + std::to_string(i);
        ASSERT_TRUE(copy_text_held(text)) << text;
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

// Each copy is made by a program of its own (an xclip), so a change of owner is a new copy
// however soon it follows the one before: every copy is kept, once, in the order it was made.
TEST_F(LiveCapture, CopiesByOneProgramEachInQuickSuccessionAreAllKeptInOrder) {
    constexpr int kCopies = 30;
    std::vector<std::string> expected;
    for (const auto gap : {100ms, 20ms}) {
        SCOPED_TRACE(gap.count());
        for (int i = 0; i < kCopies; ++i) {
            const std::string text =
                "quick copy " + std::to_string(gap.count()) + " ms " + std::to_string(i);
            ASSERT_TRUE(copy_text_held(text)) << text;
            expected.push_back(text);
            // The gap is the scenario: copies made one right after another.
            std::this_thread::sleep_for(gap);
        }
        ASSERT_TRUE(wait_for_items(
            [&](const std::vector<Json>& rows) { return has_text(rows, expected.back()); }));
        EXPECT_EQ(texts_oldest_first(), expected);
    }
}

}  // namespace
}  // namespace qm
