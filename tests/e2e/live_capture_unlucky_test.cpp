// Copies a user makes at unlucky moments, on the real desktop: the same text from two programs
// in a row, one program setting the clipboard in quick steps, a copy made while the owner before
// it was still answering, an owner that never answers, a huge copy right before a small one, the
// program's own paste between two copies, and a PRIMARY selection that changes beside them.
// After each, the history holds every copy once, in the order it was made, and nothing of the
// program's own writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::kHangGuard;
using test::LiveCapture;
using test::write_file;

class LiveCaptureUnlucky : public LiveCapture {
protected:
    // Waits until the newest row is `text`; false after the hang guard.
    bool wait_for_newest(const std::string& text) {
        return wait_for_items([&](const std::vector<Json>& rows) {
            return !rows.empty() && rows.front().value("displayText", "") == text;
        });
    }
    std::string history() { return dump_json_compact(Json(items())); }
};

TEST_F(LiveCaptureUnlucky, TheSameTextCopiedByTwoProgramsInARowIsOneItem) {
    ASSERT_TRUE(copy_text_held("copied twice"));
    // The second program copies the same text while the first copy still settles.
    ASSERT_TRUE(copy_text_held("copied twice"));
    ASSERT_TRUE(copy_text_held("copied after"));
    ASSERT_TRUE(wait_for_newest("copied after")) << history();
    EXPECT_EQ(texts_oldest_first(), (std::vector<std::string>{"copied twice", "copied after"}))
        << history();
}

// An application that puts one copy on the clipboard in steps takes the selection again for
// each step: only the last step is the copy.
TEST_F(LiveCaptureUnlucky, OneProgramSettingTheClipboardThreeTimesIn50MsIsOneItem) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string last = "step three " + std::to_string(round);
        Child owner({"/usr/bin/python3", test::source_file(QM_REPEATED_COPY), "20",
                     "step one " + std::to_string(round), "step two " + std::to_string(round),
                     last});
        ASSERT_TRUE(owner.wait_for_out("done\n")) << owner.err();
        ASSERT_TRUE(wait_for_newest(last)) << history() << owner.out();
        const std::string after = "copied after the steps " + std::to_string(round);
        ASSERT_TRUE(copy_text_held(after));
        ASSERT_TRUE(wait_for_newest(after)) << history();
    }
    EXPECT_EQ(texts_oldest_first(),
              (std::vector<std::string>{"step three 0", "copied after the steps 0", "step three 1",
                                        "copied after the steps 1", "step three 2",
                                        "copied after the steps 2"}))
        << history();
}

TEST_F(LiveCaptureUnlucky, AHugeCopyRightBeforeASmallOneKeepsBothInOrder) {
    // The longest text an item holds, then one far beyond it (whose owner hands it over in INCR
    // chunks), each followed at once by a small copy: the long one is kept, the one beyond the
    // limit is not an item, and neither holds up the small copy after it.
    const auto text_of_length = [](std::size_t length) {
        std::string text;
        while (text.size() < length) {
            text += "huge copy line " + std::to_string(text.size()) + "\n";
        }
        text.resize(length);
        return text;
    };
    // The small copy comes as soon as the program was answered: a copy replaced before the
    // program could ask for it is gone with its owner.
    {
        const auto longest = offer({{"UTF8_STRING", text_of_length(100000)}});
        ASSERT_TRUE(longest->wait_for_out("sent UTF8_STRING\n")) << longest->out();
        ASSERT_TRUE(copy_text_held("small copy after 100000"));
        ASSERT_TRUE(wait_for_newest("small copy after 100000")) << host_->process().err();
    }
    const auto file = folder_ / "huge.txt";
    write_file(file, text_of_length(std::size_t{12} << 20));
    test::xclip_copy(file);
    // Its list of targets, short, tells that it owns the clipboard, without taking the text.
    // xclip answers no one else while it hands the program the long text in chunks, so each ask
    // has a deadline of its own and is made again.
    ASSERT_TRUE(test::poll_until([&] {
        return test::output_of("timeout 2 xclip -selection clipboard -o -t TARGETS 2>/dev/null")
                   .find("UTF8_STRING") != std::string::npos;
    }));
    ASSERT_TRUE(copy_text_held("small copy after 12582912"));
    ASSERT_TRUE(wait_for_newest("small copy after 12582912")) << host_->process().err();
    std::vector<std::string> stored = texts_oldest_first();
    for (std::string& text : stored) {
        if (text.starts_with("huge copy line 0")) {
            text = "huge copy line 0";
        }
    }
    EXPECT_EQ(stored, (std::vector<std::string>{"huge copy line 0", "small copy after 100000",
                                                "small copy after 12582912"}));
}

// The program asked the owner for its text, and the next copy came before the answer: an owner
// answers what it was asked while it held the clipboard, so that answer is its copy, kept before
// the next one.
TEST_F(LiveCaptureUnlucky, ACopyWhoseAnswerComesAfterTheNextCopyIsKept) {
    const auto late = offer({{"UTF8_STRING", "answered after the next copy"}}, "UTF8_STRING");
    ASSERT_TRUE(late->wait_for_out("asked UTF8_STRING\n")) << late->err();
    ASSERT_TRUE(copy_text_held("copied before the answer"));
    ASSERT_TRUE(wait_for_newest("copied before the answer")) << history();
    EXPECT_EQ(texts_oldest_first(), (std::vector<std::string>{"answered after the next copy",
                                                              "copied before the answer"}))
        << history() << late->out();
}

// An owner that never answers holds each read of it until the owner timeout; the copies made
// meanwhile by other programs are each kept, in order.
TEST_F(LiveCaptureUnlucky, CopiesAfterAnOwnerThatNeverAnswersAreAllKept) {
    Child hung({"/usr/bin/python3", test::source_file(QM_SILENT_OWNER)});
    ASSERT_TRUE(hung.wait_for_out("ready\n")) << hung.err();
    // The program's read of it is under way and will not be answered.
    ASSERT_TRUE(hung.wait_for_out("asked ")) << hung.err();
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
        const std::string text = "copy " + std::to_string(i) + " after the hung owner";
        ASSERT_TRUE(copy_text_held(text)) << text;
        expected.push_back(text);
        // The gap is the scenario: a user copying one thing after another.
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
        return has_text(rows, expected.back());
    })) << history();
    EXPECT_EQ(texts_oldest_first(), expected) << history() << hung.out();
}

// The program's own write of an item (a paste into the application in front) between two
// copies is no copy: the history holds the two copies and the item once each.
TEST_F(LiveCaptureUnlucky, TheProgramsOwnPasteBetweenTwoCopiesIsNoCopy) {
    const std::string pasted_id =
        host_->ok("clip.items.addText", {{"text", "pasted by the program"}}).at("createdIds")[0];
    for (const bool at_once : {false, true}) {
        SCOPED_TRACE(at_once ? "at once" : "each stored first");
        const std::string first = std::string("user copy one ") + (at_once ? "fast" : "slow");
        const std::string second = std::string("user copy two ") + (at_once ? "fast" : "slow");
        ASSERT_TRUE(copy_text_held(first));
        if (!at_once) {
            ASSERT_TRUE(wait_for_newest(first)) << history();
        }
        host_->ok("clip.items.paste", {{"id", pasted_id}});
        if (!at_once) {
            ASSERT_TRUE(test::poll_until([&] {
                return test::output_of("xclip -selection clipboard -o 2>/dev/null") ==
                       "pasted by the program";
            }));
        }
        ASSERT_TRUE(copy_text_held(second));
        ASSERT_TRUE(wait_for_newest(second)) << history();
    }
    const std::vector<Json> rows = items();
    std::vector<std::string> texts;
    for (const Json& row : rows) {
        texts.push_back(row.value("displayText", ""));
        EXPECT_NE(row.value("sourceProcessName", ""), "quillmarsh.exe") << row.dump();
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"pasted by the program", "user copy one fast",
                                               "user copy one slow", "user copy two fast",
                                               "user copy two slow"}))
        << history();
    const std::vector<std::string> order = texts_oldest_first();
    const auto at = [&](const std::string& text) {
        return std::find(order.begin(), order.end(), text) - order.begin();
    };
    EXPECT_LT(at("user copy one slow"), at("user copy two slow")) << history();
    EXPECT_LT(at("user copy two slow"), at("user copy one fast")) << history();
    EXPECT_LT(at("user copy one fast"), at("user copy two fast")) << history();
}

// Only the clipboard is the history's: a PRIMARY selection changing between two copies adds
// nothing and loses neither. The first copy is stored before the selection and the second copy
// come: a copy replaced before its owner answered is lost on X11 whatever comes between (the
// README's limits), which is not what this test is about.
TEST_F(LiveCaptureUnlucky, APrimarySelectionBetweenTwoCopiesAddsNothing) {
    ASSERT_TRUE(copy_text_held("clipboard copy one"));
    ASSERT_TRUE(wait_for_newest("clipboard copy one")) << history();
    const auto file = folder_ / "selected.txt";
    write_file(file, "only selected");
    test::BackgroundProgram selector(
        {"xclip", "-selection", "primary", "-quiet", "-i", file.string()});
    ASSERT_TRUE(test::poll_until([&] {
        return test::output_of("xclip -selection primary -o 2>/dev/null") == "only selected";
    }));
    ASSERT_TRUE(copy_text_held("clipboard copy two"));
    ASSERT_TRUE(wait_for_newest("clipboard copy two")) << history();
    EXPECT_EQ(texts_oldest_first(),
              (std::vector<std::string>{"clipboard copy one", "clipboard copy two"}))
        << history();
}

// xclip -loops 1 serves the one conversion a reader asks for and ends: the copy was handed over
// whole, so it is kept, and the next copy too.
TEST_F(LiveCaptureUnlucky, ACopyByAProgramThatEndsRightAfterServingItIsKept) {
    const auto file = folder_ / "brief.txt";
    write_file(file, "served once");
    Child brief({"xclip", "-selection", "clipboard", "-verbose", "-loops", "1", "-quiet", "-i",
                 file.string()});
    ASSERT_TRUE(brief.exit_status(kHangGuard).has_value()) << brief.err();
    ASSERT_TRUE(copy_text_held("copied after the brief owner"));
    ASSERT_TRUE(wait_for_newest("copied after the brief owner")) << history();
    EXPECT_EQ(texts_oldest_first(),
              (std::vector<std::string>{"served once", "copied after the brief owner"}))
        << history() << brief.err();
}

}  // namespace
}  // namespace qm
