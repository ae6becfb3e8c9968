/*
 * Checks which text is typed for a clip, the typing of that text one character at a time, and the
 * wait for held modifier keys beforehand. The typing tests run against a simulated desktop: a
 * guard callback is asked once before typing and again before each character, the target window
 * must keep the focus, and the recorded input shows how far the typing got. Pauses are recorded by
 * the fixture's clock, so time limits are asserted from that record. Blocks that change the key
 * state or the foreground window build a fixture of their own, so that nothing carries over.
 */
#include "core/surface/service/surface_typing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/input/simulated/simulated_input.h"
#include "core/model/clip_kind.h"
#include "platform/api/input_sender.h"
#include "tests/core/input/target/input_test_desktop.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// A link's body is typed with its spaces, but a body of blanks alone gives way to the title. A
// text clip's empty body stays empty although the title "T" is there, so the fallback must not be
// applied to both kinds alike.
TEST(ClipTextForTyping, ByKind) {
    struct Case {
        const char* name;
        ClipKind kind;
        std::optional<std::string> body;
        std::optional<std::string> title;
        std::vector<std::string> files;
        std::string typed;
    };
    const std::vector<Case> cases = {
        {"link body",
         ClipKind::LinkClipItem,
         " https://a.example ",
         "A",
         {},
         " https://a.example "},
        {"blank link body types the title", ClipKind::LinkClipItem, " \t", "Title", {}, "Title"},
        {"link with nothing", ClipKind::LinkClipItem, std::nullopt, std::nullopt, {}, ""},
        {"text body", ClipKind::TextClipItem, "words", "T", {}, "words"},
        {"empty body is typed as it is", ClipKind::TextClipItem, "", "T", {}, ""},
        {"file without body types its summary",
         ClipKind::FileClipItem,
         std::nullopt,
         std::nullopt,
         {"/tmp/a.txt"},
         "/tmp/a.txt"},
        {"file without paths", ClipKind::FileClipItem, std::nullopt, std::nullopt, {}, "[files]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRecord item;
        item.kind = c.kind;
        item.body_text = c.body;
        item.title = c.title;
        item.file_paths = c.files;
        EXPECT_EQ(clip_text_for_typing(item), c.typed);
    }
}

TEST(SurfaceTyping, CrLfIsOneReturnAndEachCharacterIsGuarded) {
    test::InputDesktopFixture fixture;
    int guard_calls = 0;
    const SurfaceGuard guard = [&]() -> Expected<void, std::string> {
        ++guard_calls;
        return {};
    };
    ASSERT_TRUE(type_text_with_guard(fixture.desktop, "a\r\nb\rc\n", guard, fixture.editor()));
    // A lone CR is typed as a return too, so CR LF, CR and LF each leave a single \n in the
    // recorded text.
    EXPECT_EQ(test::typed_text(fixture.sim), u"a\nb\nc\n");
    // Once before typing, then once per character typed (CR LF is one).
    EXPECT_EQ(guard_calls, 1 + 6);
}

TEST(SurfaceTyping, StopsWhereTheSessionOrTheFocusEnds) {
    {
        test::InputDesktopFixture fixture;
        int calls = 0;
        const SurfaceGuard guard = [&]() -> Expected<void, std::string> {
            // Call 1 comes before any typing, calls 2 and 3 let "a" and "b" through, and call 4,
            // made for "c", fails. What has been typed by then stays typed, and the guard's
            // message is returned unchanged.
            if (++calls > 3) {
                return std::unexpected(std::string("粘贴目标已变化，已停止输入。"));
            }
            return {};
        };
        const auto typed = type_text_with_guard(fixture.desktop, "abcd", guard, fixture.editor());
        ASSERT_FALSE(typed);
        EXPECT_EQ(typed.error(), "粘贴目标已变化，已停止输入。");
        EXPECT_EQ(test::typed_text(fixture.sim), u"ab");
    }
    {
        // The user switches to the program's own window after two characters.
        test::InputDesktopFixture fixture;
        int calls = 0;
        const SurfaceGuard guard = [&]() -> Expected<void, std::string> {
            // The guard itself still succeeds on call 4, so "c" can be held back by nothing but
            // the focus check. That check therefore has to run after the guard, for every
            // character; made before it, it would miss this switch.
            if (++calls == 4) {
                fixture.sim.set_foreground(test::InputDesktopFixture::kOwnWindow);
            }
            return {};
        };
        const auto typed = type_text_with_guard(fixture.desktop, "abcd", guard, fixture.editor());
        ASSERT_FALSE(typed);
        EXPECT_EQ(typed.error(), kTargetNotFocusedText);
        EXPECT_EQ(test::typed_text(fixture.sim), u"ab");
    }
}

TEST(SurfaceTyping, HostFormTypesIntoTheTargetAndNothingWhenHeadless) {
    test::InputTestHost fixture;
    test::add_editor_browser_and_history_window(fixture.desktop);
    fixture.desktop.set_foreground(test::kEditor);
    const InputTarget editor{test::kEditor, test::kOtherProcess};
    // A null guard is accepted and means that no guard is asked.
    ASSERT_TRUE(type_text_into_target(fixture.host, "ok", nullptr, editor));
    EXPECT_EQ(fixture.desktop.sent_input().size(), 2U);  // one batch per character

    // Headless typing reports success without sending anything, so the count stays at the two
    // batches of "ok". The guard is still asked: its error "ended" comes back even where nothing
    // would have been typed.
    fixture.host.process_mode->set_headless();
    ASSERT_TRUE(type_text_into_target(fixture.host, "more", nullptr, editor));
    EXPECT_EQ(fixture.desktop.sent_input().size(), 2U);
    EXPECT_EQ(type_text_into_target(
                  fixture.host, "more",
                  [] { return Expected<void, std::string>(std::unexpected("ended")); }, editor)
                  .error(),
              "ended");
}

TEST(PrepareTargetForTyping, WaitsForTheModifiersAtMostTwoSeconds) {
    {
        test::InputDesktopFixture fixture;
        fixture.sim.set_key_down(vk::kShift, true);
        const auto prepared = prepare_target_for_typing(fixture.desktop, nullptr, fixture.editor());
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error(), kModifiersStillHeldText);
        // The wait gives up at exactly 2000 ms, in pauses that start at 10 ms, and it leaves the
        // held key alone: no event is sent to release it.
        EXPECT_EQ(fixture.clock->elapsed(), 2000ms);
        EXPECT_EQ(fixture.clock->pauses.front(), 10ms);
        EXPECT_TRUE(fixture.sent_events().empty());
    }
    {
        // The right Win key is released after 500 ms: typing may start then.
        test::InputDesktopFixture fixture;
        fixture.sim.set_key_down(vk::kRightWin, true);
        // The hook runs on the clock's pauses, which ties the key's release to the recorded time.
        // An elapsed time of exactly 500 ms shows that the release is noticed without a further
        // pause.
        fixture.clock->on_pause = [&](std::chrono::milliseconds elapsed) {
            if (elapsed >= 500ms) {
                fixture.sim.set_key_down(vk::kRightWin, false);
            }
        };
        EXPECT_TRUE(prepare_target_for_typing(fixture.desktop, nullptr, fixture.editor()));
        EXPECT_EQ(fixture.clock->elapsed(), 500ms);
    }
    {
        // Nothing held: no pause; a guard that ends is returned before anything else.
        test::InputDesktopFixture fixture;
        EXPECT_TRUE(prepare_target_for_typing(fixture.desktop, nullptr, fixture.editor()));
        EXPECT_TRUE(fixture.clock->pauses.empty());
        EXPECT_EQ(prepare_target_for_typing(
                      fixture.desktop,
                      [] { return Expected<void, std::string>(std::unexpected("ended")); },
                      fixture.editor())
                      .error(),
                  "ended");
    }
    {
        // Headless no key state is polled and no pause is made.
        test::InputDesktopFixture fixture;
        fixture.desktop.target.headless = true;
        // With the same key held, the first block fails after two seconds, so success without a
        // pause here comes from the headless flag alone.
        fixture.sim.set_key_down(vk::kShift, true);
        EXPECT_TRUE(prepare_target_for_typing(fixture.desktop, nullptr, fixture.editor()));
        EXPECT_TRUE(fixture.clock->pauses.empty());
    }
}

}  // namespace
}  // namespace qm
