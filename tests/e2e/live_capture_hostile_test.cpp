// Copies another program makes that a capture must survive: huge, broken, lying or abandoned
// content. After each one a plain copy must still be captured (the monitor goes on), and what the
// hostile copy left in the history is only what its readable part allows. And an item the
// program announced survives the program being killed.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"

namespace qm {
namespace {

using test::Child;
using test::kHangGuard;
using test::LiveCapture;
using test::write_file;

std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void append_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void append_chunk(std::string& png, std::string_view type, std::string_view data) {
    append_be32(png, static_cast<std::uint32_t>(data.size()));
    std::string typed(type);
    typed.append(data);
    png += typed;
    append_be32(png, crc32_of(typed));
}

// A whole 16 x 16 grey RGB PNG (its pixels in one stored deflate block), larger than the
// one-pixel one so that a cut can fall inside its pixel data.
std::string grey_square_png() {
    constexpr std::uint32_t kSide = 16;
    std::string raw;
    for (std::uint32_t row = 0; row < kSide; ++row) {
        raw.push_back('\0');  // no filter
        raw.append(kSide * 3, static_cast<char>(0x80));
    }
    std::string zlib = {'\x78', '\x01', '\x01'};
    const auto length = static_cast<std::uint16_t>(raw.size());
    for (const std::uint16_t half : {length, static_cast<std::uint16_t>(~length)}) {
        zlib.push_back(static_cast<char>(half & 0xFF));
        zlib.push_back(static_cast<char>(half >> 8));
    }
    zlib += raw;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    append_be32(zlib, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    append_be32(header, kSide);
    append_be32(header, kSide);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    append_chunk(png, "IHDR", header);
    append_chunk(png, "IDAT", zlib);
    append_chunk(png, "IEND", "");
    return png;
}

std::string kinds_of(const std::vector<Json>& rows) {
    std::string kinds;
    for (const Json& row : rows) {
        kinds += row.value("kind", "?") + " ";
    }
    return kinds;
}

class LiveCaptureHostile : public LiveCapture {
protected:
    // Copies a plain text and waits until it is in the history: whatever the copy before it
    // did, the monitor is still capturing.
    ::testing::AssertionResult capture_goes_on(const std::string& text) {
        copy_text(text);
        if (wait_for_items([&](const std::vector<Json>& rows) { return has_text(rows, text); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "\"" << text << "\" never captured; history: " << dump_json_compact(Json(items()))
               << "\nprogram: " << host_->process().err();
    }
};

TEST_F(LiveCaptureHostile, HostileCopiesLeaveOnlyWhatIsReadableAndCaptureGoesOn) {
    const auto real_file = folder_ / "kept file.txt";
    write_file(real_file, "kept");
    const std::string real_uri = "file://" + (folder_ / "kept%20file.txt").string();
    const std::vector<std::string> junk_uris = {
        "# a comment line",
        "https://example.org/not-a-file",
        "not a uri at all",
        "file:relative/path",
        "file://otherhost/etc/hostname",
        "\xFF\xFE\x01 binary junk",
        "%%%",
    };
    std::string junk_only;
    for (const std::string& line : junk_uris) {
        junk_only += line + "\r\n";
    }
    const std::string junk_and_file =
        junk_uris[1] + "\r\n" + junk_uris[2] + "\r\n" + real_uri + "\r\n" + junk_uris[5] + "\n";

    const std::string cut_png = grey_square_png().substr(0, 100);

    using Check = std::function<void(const std::vector<Json>& added)>;
    const Check nothing_stored = [](const std::vector<Json>& added) {
        EXPECT_TRUE(added.empty()) << dump_json_compact(Json(added));
    };
    // A copy of a single target made by xclip, or of several at once by an owner that stays.
    struct Case {
        const char* name;
        std::string target;  // xclip's; empty: the owner's targets below
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> owner_targets;
        Check check;
    };
    const auto html_case = [](const char* name, std::string html, std::string text) {
        std::vector<std::pair<std::string, std::string>> targets = {
            {"text/html", std::move(html)},
            {"UTF8_STRING", text},
            {"text/plain;charset=utf-8", text},
        };
        return Case{name, "", "", std::move(targets), [text](const std::vector<Json>& added) {
                        ASSERT_EQ(added.size(), 1u) << dump_json_compact(Json(added));
                        EXPECT_EQ(added.front().value("displayText", ""), text)
                            << added.front().dump();
                    }};
    };
    const std::vector<Case> cases = {
        {"PNG cut after 100 bytes", "image/png", cut_png, {}, nothing_stored},
        {"uri-list with junk around one real file",
         "text/uri-list",
         junk_and_file,
         {},
         [&](const std::vector<Json>& added) {
             ASSERT_EQ(added.size(), 1u) << dump_json_compact(Json(added));
             EXPECT_EQ(added.front().value("kind", ""), "FileClipItem") << added.front().dump();
             EXPECT_EQ(added.front().at("filePaths"), Json::array({real_file.string()}))
                 << added.front().dump();
         }},
        {"uri-list of junk only", "text/uri-list", junk_only, {}, nothing_stored},
        html_case("HTML whose header offsets lie",
                  "Version:0.9\r\nStartHTML:999999\r\nEndHTML:12\r\nStartFragment:-40\r\n"
                  "EndFragment:99999999\r\n<html><body><!--StartFragment--><p>lying offsets",
                  "lying offsets"),
        html_case("HTML never closed", "<div><p><b>unclosed <i>markup <table><tr><td",
                  "unclosed markup"),
        html_case("HTML with a false charset and broken bytes",
                  "<meta charset=\"utf-16\"><p>bad \xC3\x28 bytes \xF0\x9F</p></p></div>>",
                  "bad bytes"),
        html_case("HTML of comment and script only", "<!-- <p>hidden</p><script>x</script>",
                  "shown text"),
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Json> before = items();
        std::unique_ptr<Child> owner;
        if (c.owner_targets.empty()) {
            // xclip in the foreground tells when it answered a request: once the list of
            // targets went out, the monitor is reading this copy.
            const auto file = folder_ / "hostile-payload";
            write_file(file, c.bytes);
            owner = std::make_unique<Child>(
                std::vector<std::string>{"xclip", "-selection", "clipboard", "-verbose", "-t",
                                         c.target, "-i", file.string()});
            ASSERT_TRUE(owner->wait_for_err("selection request number 2\n")) << owner->err();
            if (c.target == "text/uri-list" && c.bytes.find(real_uri) != std::string::npos) {
                ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
                    return rows.size() > before.size();
                })) << host_->process().err();
            }
        } else {
            owner = offer(c.owner_targets);
            // The owner's content is readable: the copy is read once its item is there.
            ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
                return has_text(rows, c.owner_targets[1].second);
            })) << owner->out()
                << host_->process().err();
        }
        const std::string next = "plain copy after hostile " + std::to_string(++round);
        ASSERT_TRUE(capture_goes_on(next)) << (owner ? owner->out() : "");
        std::vector<Json> added;
        for (const Json& row : items()) {
            const bool old = std::any_of(before.begin(), before.end(), [&](const Json& seen) {
                return seen.at("id") == row.at("id");
            });
            if (!old && row.value("displayText", "") != next) {
                added.push_back(row);
            }
        }
        SCOPED_TRACE("added: " + kinds_of(added));
        c.check(added);
    }
}

// The owner is gone between its list of targets and the content the monitor asks for next.
TEST_F(LiveCaptureHostile, OwnerKilledMidTransferDoesNotStopTheCapture) {
    const std::string offered = "text of an owner that dies";
    const auto owner = offer({{"UTF8_STRING", offered}, {"text/plain;charset=utf-8", offered}});
    ASSERT_TRUE(owner->wait_for_out("sent TARGETS\n")) << owner->out();
    owner->send_signal(SIGKILL);
    ASSERT_TRUE(owner->exit_status(kHangGuard).has_value());
    ASSERT_TRUE(capture_goes_on("plain copy after the owner died"));
    // If the content got out before the kill it is stored whole, never cut.
    for (const Json& row : items()) {
        const std::string text = row.value("displayText", "");
        if (text != "plain copy after the owner died") {
            EXPECT_EQ(text, offered) << row.dump();
        }
    }
}

// An item announced through the API is already on disk: a kill right after it loses nothing.
TEST_F(LiveCaptureHostile, AnnouncedItemSurvivesAKillOfTheProgram) {
    const std::string text = "stored before the kill";
    copy_text(text);
    ASSERT_TRUE(
        wait_for_items([&](const std::vector<Json>& rows) { return has_text(rows, text); }));
    host_->process().send_signal(SIGKILL);
    ASSERT_TRUE(host_->process().exit_status(kHangGuard).has_value());

    host_ = std::make_unique<test::ProgramHost>(folder_ / "data",
                                                std::vector<std::string>{"--test-instance"});
    ASSERT_TRUE(host_->ready());
    session_ = host_->ok("clip.webSession.create").at("sessionId");
    const std::vector<Json> rows = items();
    ASSERT_TRUE(has_text(rows, text)) << dump_json_compact(Json(rows));
    EXPECT_EQ(rows.size(), 1u) << dump_json_compact(Json(rows));
}

}  // namespace
}  // namespace qm
