// The capture as X11 programs copy: every plain-text target they offer, decoded by its charset;
// an owner that exits just before the next copy; the owner's process as the source of a copy;
// and a clipboard that changes faster than the settle time. The real program runs live on a
// private X server (the desktop run of this binary sets QM_LIVE_E2E) with an xterm in front.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::kHangGuard;
using test::write_file;
using test::xclip_copy;

class LiveCaptureX11 : public test::LiveCapture {
protected:
    // The newest row, once one with the text is stored.
    Json stored_row(const std::string& text) {
        EXPECT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
            return has_text(rows, text);
        })) << dump_json_compact(Json(items()))
            << host_->process().err();
        for (const Json& row : items()) {
            if (row.value("displayText", "") == text) {
                return row;
            }
        }
        return Json::object();
    }
};

TEST_F(LiveCaptureX11, EveryPlainTextTargetIsRecordedDecodedByItsCharset) {
    struct Case {
        const char* target;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"text/plain", "plain café", "plain café"},
        {"STRING", "latin caf\xE9", "latin café"},
        {"text/plain;charset=utf-8", "utf-8 café", "utf-8 café"},
        {"text/plain;charset=UTF-8", "upper utf-8 café", "upper utf-8 café"},
        {"text/plain;charset=ISO-8859-1", "iso caf\xE9", "iso café"},
        {"text/plain;charset=windows-1252", "cp1252 \x93quoted\x94 \x80", "cp1252 “quoted” €"},
        {"TEXT", "text café", "text café"},
        {"UTF8_STRING", "utf8 string café", "utf8 string café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto file = folder_ / "payload";
        write_file(file, c.bytes);
        xclip_copy(file, c.target);
        const Json row = stored_row(c.text);
        EXPECT_EQ(row.value("kind", ""), "TextClipItem") << row.dump();
    }
    EXPECT_EQ(items().size(), cases.size());
}

TEST_F(LiveCaptureX11, UtfEightTargetWinsOverLatinOneAndBadBytesTryTheNext) {
    // A program that offers both: the UTF-8 form holds what Latin-1 cannot.
    auto both = offer({{"STRING", "both ?"}, {"UTF8_STRING", "both ✓"}});
    stored_row("both ✓");
    // A UTF-8 target whose bytes are not UTF-8 is passed over for the next one.
    auto broken = offer({{"UTF8_STRING", "broken \xC3\x28"}, {"STRING", "broken caf\xE9"}});
    stored_row("broken café");
    // When nothing else is offered the bad bytes become U+FFFD, never dropped or kept raw.
    auto only = offer({{"text/plain;charset=utf-8", "only \xFF bad"}});
    stored_row("only \xEF\xBF\xBD bad");
}

TEST_F(LiveCaptureX11, CopyRightAfterTheOwnerExitedIsRecorded) {
    // Three rounds of each: the copy once the owner is gone, and the copy started as the owner
    // is told to end (either may come first).
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::string first = "owner that exits " + std::to_string(round);
        auto owner = offer({{"UTF8_STRING", first}});
        stored_row(first);
        owner->send_signal(SIGTERM);
        if (round < 3) {
            ASSERT_TRUE(owner->exit_status(kHangGuard).has_value());
        }
        const std::string next = "copied at once " + std::to_string(round);
        copy_text(next);
        const Json row = stored_row(next);
        EXPECT_EQ(row.value("displayText", ""), next);
    }
}

TEST_F(LiveCaptureX11, SourceIsTheOwnersProcessNotTheWindowInFront) {
    copy_text("copied by xclip behind the xterm");
    const Json row = stored_row("copied by xclip behind the xterm");
    EXPECT_EQ(row.value("sourceProcessName", ""), "xclip.exe") << row.dump();
    auto owner = offer({{"UTF8_STRING", "copied by a script"}});
    const Json scripted = stored_row("copied by a script");
    EXPECT_TRUE(scripted.value("sourceProcessName", "").starts_with("python3")) << scripted.dump();
}

TEST_F(LiveCaptureX11, ClipboardChangingFasterThanTheSettleTimeIsStillCaptured) {
    constexpr int kCopies = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCopies; ++i) {
        copy_text("rapid copy " + std::to_string(i));
        // The spacing is the scenario: a stream of copies 100 ms apart.
        std::this_thread::sleep_for(100ms);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stored_row("rapid copy " + std::to_string(kCopies - 1));
    // A change waits at most about a second, so the stream stores about one item a second;
    // half that rate leaves room for a loaded machine, and a starved capture stores one.
    const auto minimum = static_cast<std::size_t>(seconds / 2.0);
    EXPECT_GE(items().size(), std::max<std::size_t>(minimum, 2))
        << "stream of " << seconds << " s: " << dump_json_compact(Json(items()));
}

}  // namespace
}  // namespace qm
