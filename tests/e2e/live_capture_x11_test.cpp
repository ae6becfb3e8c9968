// The capture as X11 programs copy: every plain-text target they offer, decoded by its charset;
// a file manager's copy of files beside their names as text; an owner that exits just before
// the next copy; the copies right after the program kept an ended owner's clipboard; and the
// owner's process as the source of a copy. The real program runs live on a
// private X server (the desktop run of this binary sets QM_LIVE_E2E) with an xterm in front.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/thunar_window.h"
#include "tests/platform/linux/private_bus.h"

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

TEST_F(LiveCaptureX11, AFileManagersCopyIsAFileItemWhateverTextStandsBesideIt) {
    // File managers offer the names of the copied files as text beside the file targets.
    const auto first = folder_ / "first file.txt";
    const auto second = folder_ / "second.txt";
    write_file(first, "1");
    write_file(second, "2");
    const std::string uris = "file://" + (folder_ / "first%20file.txt").string() + "\r\nfile://" +
                             second.string() + "\r\n";
    const std::string names = first.string() + "\n" + second.string();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> targets;
    };
    const std::vector<Case> cases = {
        {"uri list and text",
         {{"text/uri-list", uris}, {"UTF8_STRING", names}, {"text/plain", names}}},
        {"copied files and text",
         {{"x-special/gnome-copied-files", "copy\nfile://" +
                                               (folder_ / "first%20file.txt").string() +
                                               "\nfile://" + second.string()},
          {"UTF8_STRING", names}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another copy in between, so that each case is stored as an item of its own.
        copy_text(std::string("before ") + c.name);
        stored_row(std::string("before ") + c.name);
        auto owner = offer(c.targets);
        ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
            return !rows.empty() && rows.front().value("kind", "") == "FileClipItem";
        })) << dump_json_compact(Json(items()));
        EXPECT_EQ(items().front().at("filePaths"), Json::array({first.string(), second.string()}))
            << items().front().dump();
    }
    // Links that are not local files are the text beside them.
    auto links = offer({{"text/uri-list", "https://example.com/page\r\n"},
                        {"UTF8_STRING", "https://example.com/page"}});
    const Json row = stored_row("https://example.com/page");
    EXPECT_EQ(row.value("kind", ""), "TextClipItem") << row.dump();
}

TEST_F(LiveCaptureX11, AThunarCopyIsAFileItemThatPastesBackIntoAnotherFolder) {
    const auto source = folder_ / "source";
    const auto target = folder_ / "target";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(target);
    write_file(source / "alpha file.txt", "alpha");
    write_file(source / "beta.txt", "beta");

    test::ThunarWindow copying(source, folder_ / "thunar-copying");
    ASSERT_TRUE(copying.activate());
    ASSERT_TRUE(copying.press_in_view("ctrl+a ctrl+c"));
    ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
        return !rows.empty() && rows.front().value("kind", "") == "FileClipItem";
    })) << dump_json_compact(Json(items()))
        << host_->process().err() << test::output_of("import -window root /tmp/hA-thunar-fail.png");
    const Json copied = items().front();
    EXPECT_EQ(copied.at("filePaths"),
              Json::array({(source / "alpha file.txt").string(), (source / "beta.txt").string()}))
        << copied.dump();
    EXPECT_EQ(copied.value("sourceProcessName", ""), "thunar.exe") << copied.dump();

    // The item put back on the clipboard by the program, pasted by Thunar in another folder.
    host_->ok("clip.items.copy", {{"ids", {copied.at("id")}}});
    test::ThunarWindow pasting(target, folder_ / "thunar-pasting");
    ASSERT_TRUE(pasting.activate());
    ASSERT_TRUE(pasting.press_in_view("ctrl+v"));
    EXPECT_TRUE(test::poll_until([&] {
        return test::file_content(target / "alpha file.txt") == "alpha" &&
               test::file_content(target / "beta.txt") == "beta";
    })) << "the folder holds: "
        << test::output_of("ls -A '" + target.string() + "'");
    // Nothing new was captured from the program's own write.
    EXPECT_EQ(items().front().value("id", ""), copied.value("id", ""))
        << dump_json_compact(Json(items()));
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

TEST_F(LiveCaptureX11, CopiesEachMadeAsThePreviousOwnerQuitsAreAllRecorded) {
    // Each xclip serves its copy until the next one takes the clipboard over, then exits; the
    // next copy is made as soon as the one before is in the history.
    constexpr int kCopies = 20;
    for (int i = 0; i < kCopies; ++i) {
        const std::string text = "chained copy " + std::to_string(i);
        copy_text(text);
        ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
            return rows.size() == static_cast<std::size_t>(i + 1) &&
                   rows.front().value("displayText", "") == text;
        })) << dump_json_compact(Json(items()))
            << host_->process().err();
    }
}

TEST_F(LiveCaptureX11, AClipboardItsOwnerLeftStillPastesTheLastItem) {
    const auto paste = [](const std::string& target) {
        return test::output_of("xclip -selection clipboard -o -t '" + target + "' 2>/dev/null");
    };
    auto owner = offer({{"UTF8_STRING", "copied before it closed"}});
    stored_row("copied before it closed");
    owner->send_signal(SIGTERM);
    ASSERT_TRUE(owner->exit_status(kHangGuard).has_value());
    // The program that copied is gone; the program serves its copy, as an item's copy does.
    EXPECT_TRUE(test::poll_until([&] { return paste("UTF8_STRING") == "copied before it closed"; }))
        << host_->process().err();
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "copied before it closed");
    // Its own taking is no copy of its own.
    EXPECT_EQ(items().size(), 1u) << dump_json_compact(Json(items()));

    // The next copy takes the clipboard from the program, which leaves it there.
    copy_text("copied by the next program");
    stored_row("copied by the next program");
    EXPECT_EQ(paste("UTF8_STRING"), "copied by the next program");
    EXPECT_EQ(paste("TARGETS").find("text/plain;charset=utf-8"), std::string::npos)
        << paste("TARGETS");
    EXPECT_EQ(items().size(), 2u) << dump_json_compact(Json(items()));
}

// After the program kept the clipboard of an owner that ended, the copies that follow take it
// from the program one after another; each is kept, and the program's own taking is none.
TEST_F(LiveCaptureX11, CopiesRightAfterTheProgramKeptAnEndedOwnersClipboardAreAllKept) {
    const auto paste = [] {
        return test::output_of("xclip -selection clipboard -o -t UTF8_STRING 2>/dev/null");
    };
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string closed = "copied before it closed " + std::to_string(round);
        auto owner = offer({{"UTF8_STRING", closed}});
        stored_row(closed);
        expected.push_back(closed);
        owner->send_signal(SIGTERM);
        ASSERT_TRUE(owner->exit_status(kHangGuard).has_value());
        ASSERT_TRUE(test::poll_until([&] { return paste() == closed; })) << host_->process().err();
        for (int i = 0; i < 5; ++i) {
            const std::string text =
                "copy " + std::to_string(i) + " after keeping " + std::to_string(round);
            ASSERT_TRUE(copy_text_held(text)) << text;
            expected.push_back(text);
            // The spacing is the scenario: a user copying one thing after another.
            std::this_thread::sleep_for(300ms);
        }
        stored_row(expected.back());
        EXPECT_EQ(texts_oldest_first(), expected) << host_->process().err();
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

}  // namespace
}  // namespace qm
